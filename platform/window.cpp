#include "platform/pl_window.h"

namespace pl {

WindowService &win() {
    Backend *b = backend();
    return b->window ? *b->window : *headless_window_service();
}

}  // namespace pl
