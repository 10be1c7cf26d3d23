// The one place where SDL's subsystems are started. The display and input code call these instead
// of SDL_Init so that each subsystem starts once, lazily.
#pragma once

#include "platform/pl.h"

struct SDL_Window;

namespace pl {

bool sdl_ensure_video();  // SDL video started (once); false when no display can be opened
bool sdl_ensure_input();  // SDL joystick input started (once)
void sdl_quit();          // shuts SDL down if it was started

// The window service registers how a window handle maps to its SDL window, so that message boxes
// get their owner. Until then boxes have no parent.
void sdl_set_window_lookup(SDL_Window *(*lookup)(Wnd));
SDL_Window *sdl_window_of(Wnd owner);  // null for no window or no lookup
}  // namespace pl
