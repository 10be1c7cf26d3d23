// Synthetic input for the SDL back end's smoke tests: SDL events queued for a window as if the
// user had made them, and a virtual joystick.
#pragma once

#include "platform/pl.h"

namespace pl {

void sdl_push_key(Wnd w, const char *key, bool down);  // SDL's key names: "Left", "Left Alt", "Escape"
void sdl_push_click(Wnd w, int x, int y);              // the left button, down and up, in the SDL window
void sdl_push_focus(Wnd w, bool gained);
int sdl_attach_virtual_joystick();  // its device index; -1 when SDL has none to give
void sdl_set_virtual_axis(int index, int axis, int value);
bool sdl_relative_mouse();          // SDL's relative mouse mode is on
unsigned long sdl_x_window(Wnd w);  // the X window of a window, 0 when not on X11

}  // namespace pl
