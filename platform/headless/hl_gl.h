// Controls of the headless OpenGL service, for tests only: the log of every GL call with its
// arguments, the scripted vendor and renderer strings, the frame that glReadPixels reads and the
// result of the display-settings change.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/pl_gl.h"

namespace hl {

// Fresh state: no context, an empty log, vendor "Headless" and renderer "Headless GL", an empty
// frame, every display-settings change successful.
void gl_reset();

// One call: its name as the GL spells it ("glVertex3f") and its numeric arguments in order
// (glReadPixels and glTexImage2D leave out the pixel pointer).
struct GlCall {
    std::string name;
    std::vector<double> args;
};
const std::vector<GlCall> &gl_calls();
void gl_clear_calls();
// The calls of that name, in order.
std::vector<GlCall> gl_calls_named(const char *name);

// glGetString's answers; a null pointer answers null.
void gl_set_strings(const char *vendor, const char *renderer);
// The frame glReadPixels reads: w x h pixels of red, green, blue bytes, the bottom row first as
// the GL stores it. Pixels outside it read as zeros.
void gl_set_frame(std::int32_t w, std::int32_t h, const std::vector<std::uint8_t> &rgb);
void gl_set_change_result(std::int32_t result);

struct DisplayChange {
    pl::DisplaySettings settings;
    std::uint32_t flags = 0;
};
const std::vector<DisplayChange> &gl_display_changes();
bool gl_context_current();
// Textures uploaded with glTexImage2D, by name: w, h and the bytes given.
struct GlTexture {
    std::int32_t width = 0, height = 0;
    std::uint32_t format = 0;
    std::vector<std::uint8_t> bytes;
};
const GlTexture *gl_texture(std::uint32_t name);

}  // namespace hl
