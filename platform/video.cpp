#include "platform/pl_video.h"

namespace pl {

VideoService &video() {
    Backend *b = backend();
    return b->video ? *b->video : *headless_video_service();
}

}  // namespace pl
