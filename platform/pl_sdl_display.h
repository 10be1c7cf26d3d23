// The SDL back end's window, video and timer services.
#pragma once

namespace pl {
// Fills the installed back end's window, video and timer members with the SDL services (call after
// install_sdl()).
void install_sdl_display();
}  // namespace pl
