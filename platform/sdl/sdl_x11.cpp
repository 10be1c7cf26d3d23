// SDL's windows on an X server: destruction from outside.
#include "platform/sdl/sdl_x11.h"

#include <SDL_syswm.h>

#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xlib.h>
#endif

#include <cstring>

namespace pl {

#if defined(SDL_VIDEO_DRIVER_X11)
namespace {

XErrorHandler g_previous = nullptr;

// A window destroyed by another client makes every later request on it fail until the window
// service hears of the destruction; those failures are expected and harmless.
int on_x_error(Display *display, XErrorEvent *e) {
    if (e->error_code == BadWindow || e->error_code == BadDrawable) return 0;
    return g_previous ? g_previous(display, e) : 0;
}

}  // namespace

void sdl_x11_watch() {
    const char *driver = SDL_GetCurrentVideoDriver();
    if (!driver || std::strcmp(driver, "x11") != 0) return;
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    static bool installed = false;
    if (!installed) {
        installed = true;
        g_previous = XSetErrorHandler(on_x_error);
    }
}

unsigned long sdl_x11_window_of(SDL_Window *w) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!w || !SDL_GetWindowWMInfo(w, &info) || info.subsystem != SDL_SYSWM_X11) return 0;
    return info.info.x11.window;
}

bool sdl_x11_destroyed(const SDL_SysWMmsg *m, unsigned long *window) {
    if (!m || m->subsystem != SDL_SYSWM_X11 || m->msg.x11.event.type != DestroyNotify) return false;
    *window = m->msg.x11.event.xdestroywindow.window;
    return true;
}

bool sdl_x11_connection(SDL_Window *w, int *fd, bool *queued) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!w || !SDL_GetWindowWMInfo(w, &info) || info.subsystem != SDL_SYSWM_X11 || !info.info.x11.display)
        return false;
    *fd = ConnectionNumber(info.info.x11.display);
    *queued = XEventsQueued(info.info.x11.display, QueuedAlready) > 0;
    return true;
}

#else

void sdl_x11_watch() {}
unsigned long sdl_x11_window_of(SDL_Window *) {
    return 0;
}
bool sdl_x11_destroyed(const SDL_SysWMmsg *, unsigned long *) {
    return false;
}
bool sdl_x11_connection(SDL_Window *, int *, bool *) {
    return false;
}

#endif

}  // namespace pl
