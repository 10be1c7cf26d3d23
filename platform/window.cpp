#include "platform/pl_window.h"

namespace pl {

WindowService &win() {
    Backend *b = backend();
    if (!b->window) missing_service("window");
    return *b->window;
}

}  // namespace pl
