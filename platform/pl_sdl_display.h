// The SDL back end's window, video and timer services.
#pragma once

#include <cstdint>
#include <vector>

namespace pl {
// Fills the installed back end's window, video and timer members with the SDL services (call after
// install_sdl()).
void install_sdl_display();

// Reads back what the renderer draws for the next presented picture (smoke tests): after
// sdl_capture_next() and a present, sdl_captured() gives its pixels as 0xRRGGBB words.
void sdl_capture_next();
bool sdl_captured(std::vector<std::uint32_t> *pixels, int *width, int *height);
}  // namespace pl
