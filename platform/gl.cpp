// opengl(): the installed back end's OpenGL service; a back end without one ends the program
// (missing_service).
#include "platform/pl_backend.h"
#include "platform/pl_gl.h"

namespace pl {

GlService &opengl() {
    Backend *b = backend();
    if (!b->gl) missing_service("gl");
    return *b->gl;
}

}  // namespace pl
