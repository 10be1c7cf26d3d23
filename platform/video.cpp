// video(): the installed back end's video service; a back end without one ends the program
// (missing_service).
#include "platform/pl_video.h"

namespace pl {

VideoService &video() {
    Backend *b = backend();
    if (!b->video) missing_service("video");
    return *b->video;
}

}  // namespace pl
