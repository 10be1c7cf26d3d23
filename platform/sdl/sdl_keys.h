// SDL's keys as the engine's virtual-key codes, and the keyboard's state asked for by such a code.
#pragma once

#include <SDL.h>

namespace pl {

int sdl_vk_of(SDL_Keycode k);  // 0 for a key the engine has no code for
// Whether a key of the code is down now, by SDL's keyboard state (either of the two Shift, Ctrl
// or Alt keys).
bool sdl_vk_down(int vk);

}  // namespace pl
