// The SDL input service and what the window service's event pump tells it: keys, mouse motion,
// wheel and buttons, and focus loss. The keyboard's state is kept from the key events the pump
// sees, so synthetic events drive it too.
#pragma once

#include <SDL.h>

#include "platform/pl_input.h"

namespace pl {

InputService *sdl_input_service();

// The scan code of the 256-byte keyboard state for an SDL scancode; 0 for a key it has none for.
int sdl_dik_of(SDL_Scancode s);

void sdl_input_key(SDL_Scancode s, bool down);
void sdl_input_mouse_motion(int dx, int dy);
void sdl_input_mouse_wheel(int notches);
void sdl_input_mouse_button(Uint8 button, bool down);
void sdl_input_focus_lost();      // the keyboard's state is cleared and the mouse let go
bool sdl_input_mouse_acquired();  // clicks then post no button messages

}  // namespace pl
