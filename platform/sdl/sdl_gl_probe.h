// What kind of OpenGL the display offers, found out without loading OpenGL into this process: a
// software rasteriser (Mesa's llvmpipe starts a thread per core and maps tens of megabytes, which
// it keeps until the display connection closes) is worth knowing of before any window asks SDL
// for OpenGL.
#pragma once

namespace pl {

enum class GlKind { unknown, hardware, software };

// On an X display: a short-lived child process opens a connection of its own, makes a context and
// reads its renderer's name. Unknown on other video drivers, and when the child gives no answer
// within a few seconds (it is then killed).
GlKind sdl_probe_opengl();

// The renderer string (GL_RENDERER) names a software rasteriser.
bool sdl_software_gl_name(const char *renderer);

// OpenGL's glGetString, as both ways of asking for the renderer string find it.
using SdlGlGetString = const unsigned char *(*)(unsigned);

}  // namespace pl
