// The one place where SDL's subsystems are started. The display and input code call these instead
// of SDL_Init so that each subsystem starts once, lazily.
#pragma once

namespace pl {

bool sdl_ensure_video();  // SDL video started (once); false when no display can be opened
bool sdl_ensure_input();  // SDL joystick and game-controller input started (once)
bool sdl_ensure_audio();  // SDL audio started (once); false when no driver can be started
// Starts SDL video or ends the program with "no display: <reason>" on standard error and status 1:
// nothing of the program runs without a window that can be seen. Called by everything that needs
// the display (the start-up probes, window creation, the screen's size).
void sdl_require_display();
void sdl_quit();  // shuts SDL down if it was started

}  // namespace pl
