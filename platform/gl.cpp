#include "platform/pl_backend.h"
#include "platform/pl_gl.h"

namespace pl {

GlService &opengl() {
    Backend *b = backend();
    return b->gl ? *b->gl : *headless_gl_service();
}

}  // namespace pl
