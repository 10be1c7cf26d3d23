#include "platform/pl_video.h"

namespace pl {

VideoService &video() {
    Backend *b = backend();
    if (!b->video) missing_service("video");
    return *b->video;
}

}  // namespace pl
