// The one place where SDL's subsystems start and stop.
#include "platform/sdl/sdl_init.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/sdl/sdl_x11.h"

namespace pl {

namespace {
std::mutex g_init_lock;
int g_video = 0;  // 0 not tried, 1 running, -1 failed
int g_input = 0;
int g_audio = 0;
std::string g_video_error;

bool ensure(int &state, Uint32 subsystem) {
    if (state == 0) state = SDL_InitSubSystem(subsystem) == 0 ? 1 : -1;
    return state == 1;
}

// SDL's drivers that show nothing: used only when the environment asks for them by name.
bool invisible(const char *driver) {
    return driver && (!std::strcmp(driver, "dummy") || !std::strcmp(driver, "offscreen"));
}

// The drivers that can show a window, in SDL's order, as a list for SDL's driver hint.
std::string visible_drivers() {
    std::string list;
    for (int i = 0; i < SDL_GetNumVideoDrivers(); i++) {
        const char *d = SDL_GetVideoDriver(i);
        if (!d || invisible(d)) continue;
        // Wayland's socket lies in the runtime folder unless named by a full path; without either
        // its client library only complains.
        const char *runtime = std::getenv("XDG_RUNTIME_DIR");
        const char *wayland = std::getenv("WAYLAND_DISPLAY");
        if (!std::strcmp(d, "wayland") && (!runtime || !*runtime) && !(wayland && wayland[0] == '/'))
            continue;
        if (!list.empty()) list += ',';
        list += d;
    }
    return list;
}

bool start_video() {
    const char *asked = std::getenv("SDL_VIDEODRIVER");
    if (!asked || !*asked) {
        std::string list = visible_drivers();
        if (list.empty()) {
            g_video_error = "this SDL has no video driver that can show a window";
            g_video = -1;
            return false;
        }
        SDL_SetHint(SDL_HINT_VIDEODRIVER, list.c_str());
    }
    // Closing the last window is the window's own close; only signals make SDL's quit event.
#ifdef SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
#endif
    if (!ensure(g_video, SDL_INIT_VIDEO)) {
        const char *display = std::getenv("DISPLAY");
        const char *wayland = std::getenv("WAYLAND_DISPLAY");
        if ((!display || !*display) && (!wayland || !*wayland))
            g_video_error = "neither DISPLAY nor WAYLAND_DISPLAY is set";
        else
            g_video_error = SDL_GetError();
        return false;
    }
    const char *driver = SDL_GetCurrentVideoDriver();
    if (invisible(driver) && !(asked && *asked)) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        g_video = -1;
        g_video_error = std::string("SDL offers only its invisible \"") + driver + "\" driver";
        return false;
    }
    sdl_x11_watch();
    return true;
}
}  // namespace

bool sdl_ensure_video() {
    std::lock_guard<std::mutex> lock(g_init_lock);
    if (g_video == 0) return start_video();
    return g_video == 1;
}

bool sdl_ensure_input() {
    std::lock_guard<std::mutex> lock(g_init_lock);
    const bool fresh = g_input == 0;
    if (!ensure(g_input, SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER)) return false;
    if (fresh) {
        // The devices are read by polling (their update in each poll), never through events; while
        // joystick events are on, SDL's event wait cannot sleep and looks every millisecond instead.
        SDL_JoystickEventState(SDL_IGNORE);
        SDL_GameControllerEventState(SDL_IGNORE);
    }
    return true;
}

bool sdl_ensure_audio() {
    std::lock_guard<std::mutex> lock(g_init_lock);
    return ensure(g_audio, SDL_INIT_AUDIO);
}

void sdl_require_display() {
    if (sdl_ensure_video()) return;
    std::string why;
    {
        std::lock_guard<std::mutex> lock(g_init_lock);
        why = g_video_error.empty() ? "the video driver could not start" : g_video_error;
    }
    std::fprintf(stderr, "no display: %s\n", why.c_str());
    std::fflush(stderr);
    SDL_Quit();
    std::exit(1);
}

void sdl_quit() {
    std::lock_guard<std::mutex> lock(g_init_lock);
    SDL_Quit();
    g_video = 0;
    g_input = 0;
    g_audio = 0;
}

}  // namespace pl
