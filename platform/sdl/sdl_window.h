// What the files of the SDL window service share: the window record and the model of every
// window, with the window manager's frame, the size-move burst under way, the keys the menu took
// and the time until which the dialog box's own focus changes are held back. The model's geometry
// lives in sdl_window.cpp beside the service; the event pump (sdl_pump.cpp), the menu bar
// (sdl_menu_bar.cpp), the window's pictures (sdl_splash.cpp) and the dialogs (sdl_box.cpp) work on
// it. All of it runs on the window thread except the model's post (window_model.h).
#pragma once

#include <SDL.h>

#include <bitset>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/pl_window.h"
#include "platform/sdl/sdl_instance.h"
#include "platform/window_model.h"

namespace pl {

class SdlMenuView;

// Events after our own changes of a window's place, size or fullscreen are echoes.
constexpr Uint32 kEchoMs = 400;

struct WndRec {
    std::uint32_t gen = 0;
    bool alive = false, visible = false, iconic = false, topmost = false, invalid = false;
    bool fullscreen = false, focused = false;
    bool gone = false;  // destroyed from outside: nothing may draw into it any more
    std::string class_name;
    std::uint32_t style = 0;
    Rect outer;
    Menu menu;
    SDL_Window *window = nullptr;
    SDL_Renderer *renderer = nullptr;
    SDL_Surface *canvas = nullptr;   // the window's surface that the software renderer draws onto
    int canvas_w = 0, canvas_h = 0;  // the window's size when the canvas was fetched
    bool canvas_stale = false;       // SDL refused to show it: fetched again before the next drawing
    SDL_Texture *picture = nullptr;
    Uint32 echo_until = 0;
    bool gdi_visible = false;  // fullscreen: the menu may be drawn over the picture
    std::shared_ptr<SdlMenuView> menu_view;
};

struct SdlWindowModel : WindowModel<WndRec> {
    Rect frame{0, 0, 0, 0};  // left, top, right, bottom thickness of the window manager's frame
    bool frame_known = false;
    Wnd sizing;  // the window of the size-move burst under way
    Uint32 last_size_event = 0;
    Uint32 swallow_focus_until = 0;  // focus changes the dialog box itself causes are not passed on
    std::uint64_t drawn_menu_key = 0;
    std::bitset<SDL_NUM_SCANCODES> menu_keys;  // keys pressed while the menu was open
    InstanceLock instance;

    // The client area of an outer rectangle; with a menu the bar strip lies above it. Without the
    // menu it is the area of the SDL window itself.
    Rect client_of(Rect outer, std::uint32_t st, bool has_menu) const;
    // The height of the bar strip above the client area: window mode with a live menu.
    int bar_of(const WndRec &w) const;
    // The window manager's frame is known once a framed window is on the screen; each outer
    // rectangle keeps its place and grows around its client area.
    void learn_frame(WndRec &w);
    // The SDL window takes the record's outer rectangle (not in fullscreen).
    void apply_geometry(WndRec &w);
    // The live window of an SDL window id, and its handle.
    WndRec *by_id(Uint32 id, Wnd *out);
};

// The window service's model (sdl_window.cpp).
SdlWindowModel &sdl_window_model();
// Shows what the window's renderer drew (onto the canvas, or its own output) (sdl_window.cpp).
void sdl_present(WndRec &w);

// The event pump (sdl_pump.cpp): every event SDL has, then the menus that changed, a close asked
// for from outside and the end of a size-move burst; and one wait of at most max_ms for an event,
// which is handled.
void sdl_pump(WindowService &service);
void sdl_wait_event_for(WindowService &service, std::uint32_t max_ms);

// The menu bar under the mouse (sdl_menu_bar.cpp): a left click goes to the open menu, the bar
// strip (SC_MOUSEMENU) or the client area; the pointer moving over an open popup highlights its
// item; a window whose menus or highlight changed is shown again with its last picture.
void sdl_mouse_down(WindowService &service, Uint32 id, int x, int y);
void sdl_menu_hover(Uint32 id, int x, int y);
void sdl_redraw_changed_menus();

// The window's own pictures (sdl_splash.cpp): the splash, and the class's icon resource with its
// first colour transparent.
void sdl_paint_picture(WndRec &w, const Picture8 &p);
void sdl_set_icon(SDL_Window *sw, const char *name);

}  // namespace pl
