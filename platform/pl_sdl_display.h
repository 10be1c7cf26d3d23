// What the SDL back end's window and video services show, read back for smoke tests.
#pragma once

#include <cstdint>
#include <vector>

namespace pl {
// Reads back what the renderer draws for the next presented picture (smoke tests): after
// sdl_capture_next() and a present, sdl_captured() gives its pixels as 0xRRGGBB words.
void sdl_capture_next();
bool sdl_captured(std::vector<std::uint32_t> *pixels, int *width, int *height);
}  // namespace pl
