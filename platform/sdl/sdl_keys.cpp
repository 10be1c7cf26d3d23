// SDL's keys as the engine's virtual-key codes.
#include "platform/sdl/sdl_keys.h"

#include "platform/pl_window.h"

namespace pl {

int sdl_vk_of(SDL_Keycode k) {
    if (k >= SDLK_a && k <= SDLK_z) return 'A' + (k - SDLK_a);
    if (k >= SDLK_0 && k <= SDLK_9) return '0' + (k - SDLK_0);
    if (k >= SDLK_F1 && k <= SDLK_F12) return vk::f1 + (k - SDLK_F1);
    switch (k) {
        case SDLK_BACKSPACE:
            return vk::back;
        case SDLK_TAB:
            return vk::tab;
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            return vk::return_;
        case SDLK_LSHIFT:
        case SDLK_RSHIFT:
            return vk::shift;
        case SDLK_LCTRL:
        case SDLK_RCTRL:
            return vk::control;
        case SDLK_LALT:
        case SDLK_RALT:
            return vk::menu;
        case SDLK_PAUSE:
            return vk::pause;
        case SDLK_ESCAPE:
            return vk::escape;
        case SDLK_SPACE:
            return vk::space;
        case SDLK_LEFT:
            return vk::left;
        case SDLK_UP:
            return vk::up;
        case SDLK_RIGHT:
            return vk::right;
        case SDLK_DOWN:
            return vk::down;
        default:
            return 0;
    }
}

}  // namespace pl
