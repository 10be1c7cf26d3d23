// inp(): the installed back end's input service; a back end without one ends the program
// (missing_service).
#include "platform/pl_input.h"

namespace pl {

InputService &inp() {
    Backend *b = backend();
    if (!b->input) missing_service("input");
    return *b->input;
}

}  // namespace pl
