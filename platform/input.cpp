#include "platform/pl_input.h"

namespace pl {

InputService &inp() {
    Backend *b = backend();
    return b->input ? *b->input : *headless_input_service();
}

}  // namespace pl
