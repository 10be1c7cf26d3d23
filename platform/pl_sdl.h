// The SDL2 back end, for play. Linked from zr_platform_sdl.
#pragma once

namespace pl {
// Installs the SDL back end, every service it has (system, window, video, timer, audio), in place
// of the headless one.
void install_sdl();

class AudioService;
AudioService *sdl_audio_service();  // the SDL back end's audio service
}  // namespace pl
