// SDL's keys as the engine's virtual-key codes.
#pragma once

#include <SDL.h>

namespace pl {

int sdl_vk_of(SDL_Keycode k);  // 0 for a key the engine has no code for

}  // namespace pl
