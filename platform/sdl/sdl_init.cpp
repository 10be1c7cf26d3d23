// The one place where SDL's subsystems start and stop.
#include "platform/sdl/sdl_init.h"

#include <SDL.h>

#include <mutex>

namespace pl {

namespace {
std::mutex g_init_lock;
int g_video = 0;  // 0 not tried, 1 running, -1 failed
int g_input = 0;
int g_audio = 0;

bool ensure(int &state, Uint32 subsystem) {
    std::lock_guard<std::mutex> lock(g_init_lock);
    if (state == 0) state = SDL_InitSubSystem(subsystem) == 0 ? 1 : -1;
    return state == 1;
}
}  // namespace

bool sdl_ensure_video() {
    return ensure(g_video, SDL_INIT_VIDEO);
}

bool sdl_ensure_input() {
    return ensure(g_input, SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER);
}

bool sdl_ensure_audio() {
    return ensure(g_audio, SDL_INIT_AUDIO);
}

void sdl_quit() {
    std::lock_guard<std::mutex> lock(g_init_lock);
    SDL_Quit();
    g_video = 0;
    g_input = 0;
    g_audio = 0;
}

}  // namespace pl
