// The SDL window service's event pump: SDL's events turned into the messages the engine's window
// procedures expect (activation from focus, size and move bursts bracketed as a size-move loop
// that settles after a quiet spell, minimise and maximise as system commands, keys with the menu
// loop's share of them, a window destroyed from outside closed), requests from a second program
// to come forward, and the wait for the next event.
#include <SDL.h>

#include <algorithm>

#include "platform/sdl/sdl_display.h"
#include "platform/sdl/sdl_init.h"
#include "platform/sdl/sdl_input.h"
#include "platform/sdl/sdl_keys.h"
#include "platform/sdl/sdl_wait.h"
#include "platform/sdl/sdl_window.h"
#include "platform/sdl/sdl_x11.h"

namespace pl {

namespace {

constexpr Uint32 kSizeMoveQuietMs = 250;  // a size-move burst ends after this much quiet

SDL_Window *any_window() {
    for (const WndRec &w : sdl_window_model().wnds)
        if (w.alive && !w.gone && w.window) return w.window;
    return nullptr;
}

void accept_raise_requests() {
    SdlWindowModel &model = sdl_window_model();
    if (!model.instance.raise_requested()) return;
    Wnd m = model.main_window(model.instance.class_name());
    if (WndRec *w = handle_find(model.wnds, m.v)) {
        if (w->iconic) SDL_RestoreWindow(w->window);
        SDL_RaiseWindow(w->window);
    }
}

// The window has the focus: it is told that it is active.
void activated(WindowService &service, Wnd wnd) {
    service.send_message(wnd, msg::ncactivate, 1, 0);
    service.send_message(wnd, msg::activate, wa::active, 0);
    service.send_message(wnd, msg::setfocus, 0, 0);
}

void user_geometry(WindowService &service, Wnd wnd) {
    SdlWindowModel &model = sdl_window_model();
    if (!model.sizing.v) {
        model.sizing = wnd;
        service.send_message(wnd, msg::entersizemove, 0, 0);
    }
    WndRec *rec = handle_find(model.wnds, wnd.v);  // after the procedure ran
    if (!rec) return;
    WndRec &w = *rec;
    model.last_size_event = SDL_GetTicks();
    int x, y, cw, ch;
    SDL_GetWindowPosition(w.window, &x, &y);
    SDL_GetWindowSize(w.window, &cw, &ch);
    Rect c{x, y, x + cw, y + ch};
    Rect o = service.adjust_window_rect(c, w.style, false);
    bool moved = o.left != w.outer.left || o.top != w.outer.top;
    bool sized = width(o) != width(w.outer) || height(o) != height(w.outer);
    int bar = model.bar_of(w);
    w.outer = o;
    if (moved) service.send_message(wnd, msg::move, 0, make_lparam(x, y + bar));
    if (sized) service.send_message(wnd, msg::size, 0, make_lparam(cw, std::max(0, ch - bar)));
}

// A size-move burst ends after a quiet spell. The window manager's move or size is no modal loop
// that a click ends: a window that kept the focus is active again as soon as it is over.
void settle_size_move(WindowService &service) {
    SdlWindowModel &model = sdl_window_model();
    if (!model.sizing.v || !SDL_TICKS_PASSED(SDL_GetTicks(), model.last_size_event + kSizeMoveQuietMs))
        return;
    Wnd wnd = model.sizing;
    model.sizing = Wnd{};
    service.send_message(wnd, msg::exitsizemove, 0, 0);
    if (WndRec *w = handle_find(model.wnds, wnd.v); w && w->focused) activated(service, wnd);
}

void window_event(WindowService &service, const SDL_WindowEvent &e) {
    SdlWindowModel &model = sdl_window_model();
    Wnd wnd;
    WndRec *w = model.by_id(e.windowID, &wnd);
    if (!w) return;
    switch (e.event) {
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            w->focused = true;
            if (!SDL_TICKS_PASSED(SDL_GetTicks(), model.swallow_focus_until)) break;  // the dialog's own
            activated(service, wnd);
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            w->focused = false;
            sdl_input_focus_lost();
            model.loop.leave(service);
            if (!SDL_TICKS_PASSED(SDL_GetTicks(), model.swallow_focus_until)) break;
            sdl_video_focus_lost(wnd);
            service.send_message(wnd, msg::ncactivate, 0, 0);
            service.send_message(wnd, msg::activate, wa::inactive, 0);
            service.send_message(wnd, msg::killfocus, 0, 0);
            break;
        case SDL_WINDOWEVENT_MINIMIZED:
            if (!w->iconic) {
                w->iconic = true;
                service.send_message(wnd, msg::syscommand, sc::minimize, 0);
            }
            break;
        case SDL_WINDOWEVENT_RESTORED:
            if (w->iconic) {
                w->iconic = false;
                service.send_message(wnd, msg::syscommand, sc::restore, 0);
            }
            break;
        case SDL_WINDOWEVENT_MAXIMIZED:
            // The display answers 0 when it refuses a maximise; the window goes back. The record
            // is looked up again: the procedure may have made windows and moved the table.
            if (service.send_message(wnd, msg::syscommand, sc::maximize, 0) == 0) {
                WndRec *after = handle_find(model.wnds, wnd.v);
                if (after && !after->fullscreen) SDL_RestoreWindow(after->window);
            }
            break;
        case SDL_WINDOWEVENT_MOVED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            model.learn_frame(*w);
            if (w->fullscreen || SDL_TICKS_PASSED(w->echo_until, SDL_GetTicks()) == SDL_FALSE) {
                if (!w->fullscreen) {
                    // Our own change echoing back, unless the window manager moved it anyway.
                    int x, y, cw, ch;
                    SDL_GetWindowPosition(w->window, &x, &y);
                    SDL_GetWindowSize(w->window, &cw, &ch);
                    Rect c = model.client_of(w->outer, w->style, false);
                    if (x == c.left && y == c.top && cw == width(c) && ch == height(c)) break;
                } else {
                    sdl_video_repaint(wnd);
                    break;
                }
            }
            user_geometry(service, wnd);
            break;
        case SDL_WINDOWEVENT_EXPOSED:
            model.learn_frame(*w);
            w->invalid = true;
            sdl_video_repaint(wnd);
            break;
        case SDL_WINDOWEVENT_CLOSE:
            service.post_message(wnd, msg::syscommand, sc::close, 0);
            break;
        default:
            break;
    }
}

void key_event(WindowService &service, const SDL_KeyboardEvent &e) {
    SdlWindowModel &model = sdl_window_model();
    Wnd wnd;
    if (!model.by_id(e.windowID, &wnd)) return;
    bool down = e.type == SDL_KEYDOWN;
    sdl_input_key(e.keysym.scancode, down);
    int k = sdl_vk_of(e.keysym.sym);
    if (!k) return;
    // While the menu is open its keys go to the menu, not the window; so do their releases,
    // also once a key has closed the menu (Enter picking an item is no Alt+Enter).
    std::size_t sc = static_cast<std::size_t>(e.keysym.scancode) % model.menu_keys.size();
    if (model.loop.state().active) {
        if (down) {
            model.menu_keys.set(sc);
            model.loop.key(service, k);
        }
        if (!down) model.menu_keys.reset(sc);
        return;
    }
    if (model.menu_keys.test(sc)) {
        // Its repeats are the menu's too; a new press (its release was lost) is the window's.
        if (!down || e.repeat) {
            if (!down) model.menu_keys.reset(sc);
            return;
        }
        model.menu_keys.reset(sc);
    }
    bool alt = (e.keysym.mod & KMOD_ALT) != 0 || k == vk::menu;
    LParam lp = static_cast<LParam>(e.keysym.scancode & 0xFF) << 16;
    if (alt) lp |= 1 << 29;
    if (!down) lp |= static_cast<LParam>(3u << 30);
    if (down && e.repeat) lp |= 1 << 30;
    std::uint32_t m =
        alt || k == vk::f10 ? (down ? msg::syskeydown : msg::syskeyup) : (down ? msg::keydown : msg::keyup);
    service.post_message(wnd, m, static_cast<WParam>(k), lp);
}

// The X window under an SDL window was destroyed by someone else: the window closes as if its
// close button was pressed, and nothing draws into it any more.
void window_destroyed(WindowService &service, unsigned long x_window) {
    SdlWindowModel &model = sdl_window_model();
    for (std::size_t i = 0; i < model.wnds.size(); i++) {
        WndRec &w = model.wnds[i];
        if (!w.alive || w.gone || !w.window || sdl_x11_window_of(w.window) != x_window) continue;
        w.gone = true;
        service.post_message(Wnd{handle_of(i, w.gen)}, msg::close, 0, 0);
    }
}

void handle_event(WindowService &service, const SDL_Event &e) {
    SdlWindowModel &model = sdl_window_model();
    switch (e.type) {
        case SDL_QUIT:
            model.close_requested = true;
            break;
        case SDL_SYSWMEVENT: {
            unsigned long x_window = 0;
            if (sdl_x11_destroyed(e.syswm.msg, &x_window)) window_destroyed(service, x_window);
            break;
        }
        case SDL_WINDOWEVENT:
            window_event(service, e.window);
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            key_event(service, e.key);
            break;
        case SDL_MOUSEMOTION:
            sdl_input_mouse_motion(e.motion.xrel, e.motion.yrel);
            if (model.loop.state().active) sdl_menu_hover(e.motion.windowID, e.motion.x, e.motion.y);
            break;
        case SDL_MOUSEWHEEL:
            sdl_input_mouse_wheel(e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y);
            break;
        case SDL_MOUSEBUTTONUP:
            sdl_input_mouse_button(e.button.button, false);
            break;
        case SDL_MOUSEBUTTONDOWN:
            sdl_input_mouse_button(e.button.button, true);
            // The acquired mouse belongs to the game: its clicks are not the window's.
            if (e.button.button == SDL_BUTTON_LEFT && !sdl_input_mouse_acquired())
                sdl_mouse_down(service, e.button.windowID, e.button.x, e.button.y);
            break;
        case SDL_RENDER_TARGETS_RESET:
        case SDL_RENDER_DEVICE_RESET:
            for (std::size_t i = 0; i < model.wnds.size(); i++)
                if (model.wnds[i].alive) sdl_video_focus_lost(Wnd{handle_of(i, model.wnds[i].gen)});
            break;
        default:
            break;
    }
}

}  // namespace

void sdl_pump(WindowService &service) {
    if (!sdl_ensure_video()) return;
    SdlWindowModel &model = sdl_window_model();
    accept_raise_requests();
    SDL_Event e;
    while (SDL_PollEvent(&e)) handle_event(service, e);
    sdl_redraw_changed_menus();
    model.deliver_close_request(model.instance.class_name());
    settle_size_move(service);
}

void sdl_wait_event_for(WindowService &service, std::uint32_t max_ms) {
    SDL_Event e;
    if (sdl_ensure_video() && sdl_wait_event(&e, max_ms, any_window())) handle_event(service, e);
}

}  // namespace pl
