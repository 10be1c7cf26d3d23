// The SDL2 back end, for play. Linked from zr_platform_sdl.
#pragma once

namespace pl {
// Installs the SDL back end, every service it has (system, window, video, timer), in place of the
// headless one.
void install_sdl();
}  // namespace pl
