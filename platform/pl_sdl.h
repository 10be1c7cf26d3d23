// The SDL2 back end, for play. Linked from zr_platform_sdl.
#pragma once

namespace pl {
void install_sdl();  // installs the SDL back end in place of the headless one

class AudioService;
AudioService *sdl_audio_service();  // the SDL back end's audio service (installed by install_sdl)
}  // namespace pl
