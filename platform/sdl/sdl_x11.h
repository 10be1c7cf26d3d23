// SDL's windows on an X server: a window destroyed by another client (not closed) must not end
// the program through Xlib's default error handler; its destruction arrives as an event instead.
#pragma once

#include <SDL.h>

struct SDL_SysWMmsg;

namespace pl {

// Once SDL video runs on X11: SDL's window-system events are delivered, and errors about windows
// and drawables that no longer exist are ignored (other errors go to the handler that was there).
void sdl_x11_watch();
unsigned long sdl_x11_window_of(SDL_Window *w);  // 0 when not on X11
// True when the window-system event tells of a destroyed X window, which it gives.
bool sdl_x11_destroyed(const SDL_SysWMmsg *m, unsigned long *window);
// For a wait on the X connection of SDL's windows: its file descriptor, and whether Xlib already
// holds events read from it (then there is nothing to wait for). False when not on X11.
bool sdl_x11_connection(SDL_Window *w, int *fd, bool *queued);

}  // namespace pl
