#include "platform/pl_input.h"

namespace pl {

InputService &inp() {
    Backend *b = backend();
    if (!b->input) missing_service("input");
    return *b->input;
}

}  // namespace pl
