// Synthetic SDL events, the virtual joystick and the X window of the smoke tests.
#include <SDL.h>

#include <map>

#include "platform/pl_sdl_events.h"
#include "platform/sdl/sdl_display.h"
#include "platform/sdl/sdl_init.h"
#include "platform/sdl/sdl_x11.h"

namespace pl {

namespace {
// A handle without an SDL window gives 0, SDL's invalid window id; the pushers below still queue
// their event, addressed to no window.
Uint32 window_id(Wnd w) {
    SDL_Window *sw = sdl_window_for(w);
    return sw ? SDL_GetWindowID(sw) : 0;
}
// Opened handles by device index. They stay open here because SDL sets a virtual axis through a
// handle, not an index.
std::map<int, SDL_Joystick *> &virtual_sticks() {
    static std::map<int, SDL_Joystick *> m;
    return m;
}
}  // namespace

// The key goes by SDL's scancode name, such as "Left Shift"; an unknown name pushes nothing. The
// key symbol follows from the scancode through the current layout.
void sdl_push_key(Wnd w, const char *key, bool down) {
    SDL_Scancode sc = SDL_GetScancodeFromName(key);
    if (sc == SDL_SCANCODE_UNKNOWN) return;
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.windowID = window_id(w);
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.scancode = sc;
    e.key.keysym.sym = SDL_GetKeyFromScancode(sc);
    SDL_PushEvent(&e);
}

// One click is two queued events at the same point, the press first.
void sdl_push_click(Wnd w, int x, int y) {
    for (bool down : {true, false}) {
        SDL_Event e{};
        e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.windowID = window_id(w);
        e.button.button = SDL_BUTTON_LEFT;
        e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.button.clicks = 1;
        e.button.x = x;
        e.button.y = y;
        SDL_PushEvent(&e);
    }
}

void sdl_push_focus(Wnd w, bool gained) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = window_id(w);
    e.window.event = gained ? SDL_WINDOWEVENT_FOCUS_GAINED : SDL_WINDOWEVENT_FOCUS_LOST;
    SDL_PushEvent(&e);
}

// The index returned is the key for sdl_set_virtual_axis; -1 means that input did not start or the
// attach failed.
int sdl_attach_virtual_joystick() {
    if (!sdl_ensure_input()) return -1;
    int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                          SDL_CONTROLLER_BUTTON_MAX, 0);
    if (index < 0) return -1;
    virtual_sticks()[index] = SDL_JoystickOpen(index);
    return index;
}

// An index that was not attached here is ignored. The value is cut to 16 bits, so it must lie
// within -32768..32767.
void sdl_set_virtual_axis(int index, int axis, int value) {
    auto j = virtual_sticks().find(index);
    if (j != virtual_sticks().end() && j->second)
        SDL_JoystickSetVirtualAxis(j->second, axis, static_cast<Sint16>(value));
}

bool sdl_relative_mouse() {
    return SDL_GetRelativeMouseMode() == SDL_TRUE;
}

unsigned long sdl_x_window(Wnd w) {
    return sdl_x11_window_of(sdl_window_for(w));
}

}  // namespace pl
