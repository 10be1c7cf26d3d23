// What the SDL back end's window and video services show, read back for smoke tests.
#pragma once

#include <cstdint>
#include <vector>

namespace pl {
// Reads back what the renderer draws for the next presented picture (smoke tests): after
// sdl_capture_next() and a present, sdl_captured() gives its pixels as 0xRRGGBB words.
void sdl_capture_next();
bool sdl_captured(std::vector<std::uint32_t> *pixels, int *width, int *height);
// SDL's own nearest-pixel stretch of a picture of w x h 0xRRGGBB pixels into the rectangle at
// (x, y) of size rw x rh of an output of ow x oh pixels, black elsewhere: what SDL's software
// renderer shows of a scaled picture.
std::vector<std::uint32_t> sdl_stretched(const std::vector<std::uint32_t> &picture, int w, int h, int ow,
                                         int oh, int x, int y, int rw, int rh);
}  // namespace pl
