// win(): the installed back end's window service; a back end without one ends the program
// (missing_service).
#include "platform/pl_window.h"

namespace pl {

WindowService &win() {
    Backend *b = backend();
    if (!b->window) missing_service("window");
    return *b->window;
}

}  // namespace pl
