// The SDL window service: one SDL window per engine window with its renderer, the geometry the
// engine sets turned into SDL's (the window manager's frame learnt once and taken off, fullscreen
// on the desktop and back), and the service's calls, which hand the event pump, the menu bar, the
// dialogs and the pictures to the files of their own.
#include "platform/sdl/sdl_window.h"

#include <SDL.h>

#include <algorithm>
#include <string>

#include "platform/sdl/sdl_box.h"
#include "platform/sdl/sdl_display.h"
#include "platform/sdl/sdl_init.h"
#include "platform/sdl/sdl_keys.h"
#include "platform/sdl/sdl_menu.h"
#include "platform/sdl/sdl_renderer.h"

namespace pl {

// A popup has neither frame nor menu strip, so its client area is all of outer whatever has_menu
// says. For the others, a frame of 4 left, 24 top, 4 right and 4 bottom without a menu turns (100,
// 100, 500, 400) into (104, 124, 496, 396). An outer smaller than the frame gives a negative width
// or height; callers that need a size clamp it.
Rect SdlWindowModel::client_of(Rect outer, std::uint32_t st, bool has_menu) const {
    if (st & ws::popup) return outer;
    return Rect{outer.left + frame.left, outer.top + frame.top + (has_menu ? kSdlMenuBarHeight : 0),
                outer.right - frame.right, outer.bottom - frame.bottom};
}

// The menu handle is looked up rather than compared with zero, so a handle whose menu is no longer
// in the table takes no room. Fullscreen windows and popups have no strip even with a menu set.
int SdlWindowModel::bar_of(const WndRec &w) const {
    return !w.fullscreen && !(w.style & ws::popup) && menu_table().find(w.menu) ? kSdlMenuBarHeight : 0;
}

// Called from show_window after a first show. It takes effect once: when a frame has been learnt,
// later calls return at once.
void SdlWindowModel::learn_frame(WndRec &w) {
    if (frame_known || !w.window || (w.style & ws::popup)) return;
    int top = 0, left = 0, bottom = 0, right = 0;
    if (SDL_GetWindowBordersSize(w.window, &top, &left, &bottom, &right) != 0) return;
    // Four zeros are taken as no answer yet: frame_known stays false, and the next window shown
    // asks again.
    if (!(top | left | bottom | right)) return;
    frame_known = true;
    // This Rect holds four thicknesses, not corners. It must be set before the loop, because
    // apply_geometry reads it through client_of.
    frame = Rect{left, top, right, bottom};
    // Windows made so far had outer rectangles reckoned without a frame. Growing them keeps their
    // client size: with borders of 4, 24, 4 and 4, a 640x480 outer becomes 648x508, from which
    // client_of again gets 640x480. Popups have no frame and stay as they are.
    for (WndRec &r : wnds) {
        if (!r.alive || (r.style & ws::popup)) continue;
        r.outer.right += left + right;
        r.outer.bottom += top + bottom;
        apply_geometry(r);
    }
}

// Carries the record's outer over to SDL. In fullscreen it does nothing, so a change made
// meanwhile stays in outer until sdl_set_fullscreen clears the flag and calls this.
void SdlWindowModel::apply_geometry(WndRec &w) {
    if (!w.window || w.fullscreen) return;
    // No menu is counted here even if the window has one: the strip lies inside the SDL window,
    // whose size is the client area plus the strip.
    Rect c = client_of(w.outer, w.style, false);
    SDL_SetWindowSize(w.window, std::max(1, width(c)), std::max(1, height(c)));
    // A place is given for the client area, and SDL takes the frame off it; right after
    // fullscreen the window manager has not told SDL of the frame yet, but places the frame
    // where it is asked to: the frame we know is taken off here instead.
    int top = 0, left = 0, bottom = 0, right = 0;
    bool unframed = SDL_GetWindowBordersSize(w.window, &top, &left, &bottom, &right) == 0 &&
                    !(top | left | bottom | right);
    // With outer.left 100 and frame.left 4, c.left is 104. A framed window is given 104 and SDL
    // takes the 4 off; an unframed one is given 100 directly. Either way the frame's edge lands on
    // 100.
    if (frame_known && unframed && !(w.style & ws::popup))
        SDL_SetWindowPosition(w.window, c.left - frame.left, c.top - frame.top);
    else
        SDL_SetWindowPosition(w.window, c.left, c.top);
    w.echo_until = SDL_GetTicks() + kEchoMs;
}

// Writes *out on a match and leaves it alone when null is returned. The handle is built from the
// slot's index and its generation, so that callers get the same value the service hands out.
WndRec *SdlWindowModel::by_id(Uint32 id, Wnd *out) {
    for (std::size_t i = 0; i < wnds.size(); i++) {
        WndRec &w = wnds[i];
        // Dead slots stay in the list and a record may have lost its SDL window, so both are
        // tested before SDL is asked for an id.
        if (w.alive && w.window && SDL_GetWindowID(w.window) == id) {
            *out = Wnd{handle_of(i, w.gen)};
            return &w;
        }
    }
    return nullptr;
}

namespace {

// Ties the platform-neutral model to SDL. Handles are resolved again in each call, and one that
// names no window gives a neutral answer (false, an empty rectangle, nothing done) instead of an
// error.
class SdlWindow final : public WindowService {
  public:
    bool register_class(const ClassDesc &desc) override { return model_.add_class(desc); }
    void unregister_class(const char *name) override { model_.remove_class(name); }

    bool other_instance_raise(const char *class_name) override {
        return model_.instance.other_instance_raise(class_name);
    }

    // SDL's window and renderer are made before the model's record, so a failure at either leaves
    // no record behind and gives back an empty handle. What was already made is destroyed on the
    // way out.
    Wnd create_window(const char *class_name, const char *title, std::uint32_t style, Rect outer,
                      bool topmost) override {
        if (!class_name || !model_.classes.count(class_name)) return Wnd{};
        sdl_require_display();  // a window nobody can see is never made
        Uint32 flags = SDL_WINDOW_HIDDEN;
        if (style & ws::thickframe) flags |= SDL_WINDOW_RESIZABLE;
        if (style & ws::popup) flags |= SDL_WINDOW_BORDERLESS;
        if (topmost) flags |= SDL_WINDOW_ALWAYS_ON_TOP | SDL_WINDOW_SKIP_TASKBAR;
        Rect c = model_.client_of(outer, style, false);
        int w = std::max(1, width(c)), h = std::max(1, height(c));
        std::string t = cp1252_to_utf8(title ? title : "");
        // A window can take an OpenGL context later, whichever renderer draws it now, unless that
        // renderer is SDL's software one (the context's window is then made again for it).
        const Uint32 gl = sdl_windows_use_opengl() ? SDL_WINDOW_OPENGL : 0;
        const Rect &frame = model_.frame;
        // This place is provisional: the window starts hidden, and its first show_window runs
        // apply_geometry before it appears.
        SDL_Window *sw =
            SDL_CreateWindow(t.c_str(), outer.left + frame.left, outer.top + frame.top, w, h, flags | gl);
        if (!sw && gl)
            sw = SDL_CreateWindow(t.c_str(), outer.left + frame.left, outer.top + frame.top, w, h, flags);
        if (!sw) return Wnd{};
        SDL_Surface *canvas = nullptr;
        // canvas stays null when SDL's own renderer draws the window; otherwise it is the window
        // surface that the renderer draws onto.
        SDL_Renderer *r = sdl_create_renderer(sw, &canvas);
        if (!r) {
            SDL_DestroyWindow(sw);
            return Wnd{};
        }
        std::uint32_t hnd = model_.add_window();
        WndRec *rec = handle_find(model_.wnds, hnd);
        if (!rec) {
            SDL_DestroyRenderer(r);
            SDL_DestroyWindow(sw);
            return Wnd{};
        }
        rec->class_name = class_name;
        // The visible bit is kept apart in the record's visible field, and style() puts it back.
        // Storing it here as well would let the two disagree after a hide.
        rec->style = style & ~ws::visible;
        rec->outer = outer;
        rec->topmost = topmost;
        rec->window = sw;
        rec->renderer = r;
        rec->canvas = canvas;
        // The size the canvas was made for, which sdl_renderer_for compares with the window's
        // present one.
        rec->canvas_w = w;
        rec->canvas_h = h;
        model_.give_class_menu(*rec);
        sdl_set_icon(sw, model_.class_icon(rec->class_name));
        // Showing comes after the record is filled, since show_window finds the window, style and
        // outer through the handle. The local variable sw does not hide sw::show: a name before ::
        // is looked up among namespaces and types only.
        if (style & ws::visible) show_window(Wnd{hnd}, sw::show);
        SDL_DisableScreenSaver();
        return Wnd{hnd};
    }

    void destroy_window(Wnd wnd) override {
        if (!handle_find(model_.wnds, wnd.v)) return;
        // Sent while the window is still whole, so its procedure can use it. That procedure may
        // itself destroy the window, hence the second lookup, which then finds nothing and ends
        // the call.
        send_message(wnd, msg::destroy, 0, 0);
        WndRec *w = handle_find(model_.wnds, wnd.v);
        if (!w) return;
        // A renderer of the window's surface is the program's memory alone, and no window frees
        // it, so it goes even when someone else destroyed the X window; one of SDL's own goes with
        // the SDL window.
        if (!w->gone || w->canvas) sdl_drop_renderer(wnd);
        if (!w->gone && w->window) SDL_DestroyWindow(w->window);
        // Cleared here too because a gone window without a canvas skips sdl_drop_renderer and
        // would keep pointers to what went with the SDL window.
        w->window = nullptr;
        w->renderer = nullptr;
        w->canvas = nullptr;
        w->picture = nullptr;
        menu_table().destroy(w->menu);  // a window's menu goes with it
        model_.forget_window(wnd);
    }
    bool is_window(Wnd wnd) override { return handle_find(model_.wnds, wnd.v) != nullptr; }

    // Sizes and places are those of the outer rectangle. The move comes first and the size is
    // measured from the new corner: (10, 10, 110, 60) moved to 50, 50 and sized 200x100 becomes
    // (50, 50, 250, 150). Negative sizes count as 0. The window is told last, when outer already
    // holds the new values.
    bool set_window_pos(Wnd wnd, std::int32_t x, std::int32_t y, std::int32_t cx, std::int32_t cy, bool move,
                        bool size) override {
        WndRec *w = handle_find(model_.wnds, wnd.v);
        if (!w) return false;
        Rect r = w->outer;
        if (move) r = Rect{x, y, x + width(r), y + height(r)};
        if (size) r = Rect{r.left, r.top, r.left + std::max(cx, 0), r.top + std::max(cy, 0)};
        w->outer = r;
        model_.apply_geometry(*w);
        send_geometry(*this, wnd, move, size);
        return true;
    }

    // Hiding clears visible, so the next show counts as a first one and sets the geometry again.
    void show_window(Wnd wnd, int cmd) override {
        WndRec *w = handle_find(model_.wnds, wnd.v);
        if (!w) return;
        if (cmd == sw::hide) {
            SDL_HideWindow(w->window);
            w->visible = false;
            return;
        }
        bool first = !w->visible;
        w->visible = true;
        w->invalid = true;
        // Geometry goes before the show so that the window appears in its place; the frame is
        // asked for afterwards, since the window manager draws none around a hidden window.
        if (first) {
            model_.apply_geometry(*w);
            SDL_ShowWindow(w->window);
            w->echo_until = SDL_GetTicks() + kEchoMs;
            model_.learn_frame(*w);
        }
        if (cmd == sw::minimize || cmd == sw::showminimized) SDL_MinimizeWindow(w->window);
        if (cmd == sw::restore && w->iconic) SDL_RestoreWindow(w->window);
        SDL_RaiseWindow(w->window);
    }
    bool is_iconic(Wnd wnd) override {
        WndRec *w = handle_find(model_.wnds, wnd.v);
        return w && w->iconic;
    }
    Rect window_rect(Wnd wnd) override {
        WndRec *w = handle_find(model_.wnds, wnd.v);
        return w ? w->outer : Rect{};
    }
    // Unlike the size given to SDL, this leaves out the menu strip. A window narrower than its
    // frame, say 5 wide with borders of 4 and 4, would come to -3 and is reported as 0.
    Rect client_rect(Wnd wnd) override {
        WndRec *w = handle_find(model_.wnds, wnd.v);
        if (!w) return Rect{};
        Rect c = model_.client_of(w->outer, w->style, model_.bar_of(*w) > 0);
        return Rect{0, 0, std::max(width(c), 0), std::max(height(c), 0)};
    }
    Point client_to_screen(Wnd wnd, Point p) override {
        WndRec *w = handle_find(model_.wnds, wnd.v);
        if (!w) return p;
        Rect c = model_.client_of(w->outer, w->style, model_.bar_of(*w) > 0);
        return Point{c.left + p.x, c.top + p.y};
    }
    std::uint32_t style(Wnd wnd) override {
        WndRec *w = handle_find(model_.wnds, wnd.v);
        return w ? w->style | (w->visible ? ws::visible : 0) : 0;
    }
    void set_style(Wnd wnd, std::uint32_t st) override {
        WndRec *w = handle_find(model_.wnds, wnd.v);
        if (!w) return;
        w->style = st & ~ws::visible;
        if (w->window && !w->fullscreen)
            SDL_SetWindowResizable(w->window, (st & ws::thickframe) ? SDL_TRUE : SDL_FALSE);
    }
    // The reverse of client_of: with a frame of 4, 24, 4 and 4 and no menu, (0, 0, 640, 480)
    // becomes (-4, -24, 644, 484), and client_of leads back.
    Rect adjust_window_rect(Rect c, std::uint32_t st, bool has_menu) override {
        if (st & ws::popup) return c;
        // The frame the window manager draws around a client area (none under a bare X server)
        // and the menu's bar strip.
        const Rect &frame = model_.frame;
        return Rect{c.left - frame.left, c.top - frame.top - (has_menu ? kSdlMenuBarHeight : 0),
                    c.right + frame.right, c.bottom + frame.bottom};
    }
    // SDL reports a corner and a size, while Rect holds edges, hence the sums. If SDL cannot tell
    // the usable part, the whole screen stands in.
    Rect work_area() override {
        SDL_Rect r{0, 0, 0, 0};
        sdl_require_display();
        if (SDL_GetDisplayUsableBounds(0, &r) == 0) return Rect{r.x, r.y, r.x + r.w, r.y + r.h};
        Point s = screen_size();
        return Rect{0, 0, s.x, s.y};
    }
    Point screen_size() override {
        SDL_DisplayMode m;
        sdl_require_display();
        if (SDL_GetDesktopDisplayMode(0, &m) == 0) return Point{m.w, m.h};
        return Point{640, 480};
    }
    void invalidate(Wnd wnd) override {
        if (WndRec *w = handle_find(model_.wnds, wnd.v)) w->invalid = true;
    }

    // SDL's events are pumped into the model first, so that the message taken next can be one that
    // has just arrived.
    bool peek_message(Msg *out, bool remove) override {
        sdl_pump(*this);
        return model_.next_message(out, remove);
    }
    // Waits at most once, and only after finding nothing queued. The second look may still find
    // nothing, as the wait can end by time; callers must expect false before max_ms is up.
    bool peek_message_wait(Msg *out, std::uint32_t max_ms) override {
        if (peek_message(out, true)) return true;
        if (max_ms) sdl_wait_event_for(*this, max_ms);
        return peek_message(out, true);
    }
    LResult dispatch_message(const Msg &m) override { return model_.dispatch(*this, m); }
    bool post_message(Wnd wnd, std::uint32_t m, WParam wp, LParam lp) override {
        return model_.post(wnd, m, wp, lp);
    }
    LResult send_message(Wnd wnd, std::uint32_t m, WParam wp, LParam lp) override {
        return model_.send(*this, wnd, m, wp, lp);
    }
    void post_quit_message(int code) override { model_.post_quit(code); }
    LResult def_window_proc(Wnd wnd, std::uint32_t m, WParam wp, LParam lp) override {
        // The model decides when the iconic state changes; this callback does SDL's part. SDL is
        // called on a real change alone, so repeating a state does not minimize or restore twice.
        return model_.default_proc(*this, wnd, m, wp, lp, [](WndRec &w, bool iconic) {
            if (iconic && !w.iconic) SDL_MinimizeWindow(w.window);
            if (!iconic && w.iconic) SDL_RestoreWindow(w.window);
            w.iconic = iconic;
        });
    }
    bool async_key_down(int k) override { return sdl_vk_down(k); }
    void show_cursor(bool shown) override {
        if (sdl_ensure_video()) SDL_ShowCursor(shown ? SDL_ENABLE : SDL_DISABLE);
    }

    Menu create_menu() override { return model_.add_menu(); }
    bool destroy_menu(Menu m) override { return model_.destroy_menu(m); }
    bool set_menu(Wnd wnd, Menu m) override { return model_.set_menu(wnd, m); }
    Menu get_menu(Wnd wnd) override { return model_.get_menu(wnd); }
    void draw_menu_bar(Wnd wnd) override {
        if (handle_find(model_.wnds, wnd.v)) sdl_video_repaint(wnd);
    }

    int show_dialog(const DialogView &view) override { return sdl_show_dialog(view); }

    void paint_picture(Wnd wnd, const Picture8 &p) override {
        sdl_renderer_for(wnd);  // a canvas of the window's present size
        // Looked up after sdl_renderer_for, which may have replaced the renderer and destroyed the
        // old picture texture with it.
        if (WndRec *w = handle_find(model_.wnds, wnd.v)) sdl_paint_picture(*w, p);
    }

    SdlWindowModel model_;
};

// Made on the first call and kept until the program ends, so the pointers and references handed
// out below stay valid and callers do not own them.
SdlWindow &service() {
    static SdlWindow s;
    return s;
}

WndRec *rec(Wnd w) {
    return handle_find(service().model_.wnds, w.v);
}

}  // namespace

SdlWindowModel &sdl_window_model() {
    return service().model_;
}

WindowService *sdl_window_service() {
    return &service();
}

SDL_Window *sdl_window_for(Wnd w) {
    WndRec *r = rec(w);
    return r && !r->gone ? r->window : nullptr;
}

// Callers should ask again for each drawing rather than keep the pointer: for a window with a
// canvas, this call may destroy the old renderer and its textures. A canvas made at 640x480 is
// replaced once the window measures 800x600. The result can be null if making the new one fails.
SDL_Renderer *sdl_renderer_for(Wnd w) {
    WndRec *r = rec(w);
    if (!r || r->gone) return nullptr;
    if (r->canvas) {
        // SDL makes the window's surface again after a change of its size and frees the one the
        // renderer draws onto when it is next fetched: the renderer and its textures go first.
        int cw = 0, ch = 0;
        SDL_GetWindowSize(r->window, &cw, &ch);
        if (r->canvas_stale || cw != r->canvas_w || ch != r->canvas_h) {
            sdl_drop_renderer(w);
            r->renderer = sdl_create_renderer(r->window, &r->canvas);
            r->canvas_w = cw;
            r->canvas_h = ch;
            r->canvas_stale = false;
        }
    }
    return r->renderer;
}

// Null also means that SDL's own renderer draws the window. The canvas is not brought up to date
// here; sdl_renderer_for does that.
SDL_Surface *sdl_canvas_for(Wnd w) {
    WndRec *r = rec(w);
    return r && !r->gone && r->renderer ? r->canvas : nullptr;
}

void sdl_present(WndRec &w) {
    if (w.gone || !w.renderer) return;
    if (!w.canvas) {
        SDL_RenderPresent(w.renderer);
        return;
    }
    // SDL may hold drawing calls back in a batch; without the flush the surface could be shown
    // before they reach it. A failed update marks the canvas stale, and the next sdl_renderer_for
    // makes it anew.
    SDL_RenderFlush(w.renderer);
    if (SDL_UpdateWindowSurface(w.window) != 0) w.canvas_stale = true;
}

void sdl_present(Wnd w) {
    if (WndRec *r = rec(w)) sdl_present(*r);
}

bool sdl_has_focus(Wnd w) {
    WndRec *r = rec(w);
    return r && r->focused;
}

void sdl_set_fullscreen(Wnd w, bool fullscreen) {
    WndRec *r = rec(w);
    if (!r || r->fullscreen == fullscreen) return;
    // Set before apply_geometry runs, which would return at once if the flag still said
    // fullscreen. The place to go back to is outer, which this function leaves untouched.
    r->fullscreen = fullscreen;
    SDL_SetWindowFullscreen(r->window, fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    if (!fullscreen) sdl_window_model().apply_geometry(*r);
    r->echo_until = SDL_GetTicks() + kEchoMs;
}

// The order matters: the video side is told while the renderer still exists, and textures go
// before the renderer that owns them. The canvas belongs to the SDL window, so it is forgotten
// here, not freed. A second call finds no renderer and does nothing.
void sdl_drop_renderer(Wnd w) {
    WndRec *r = rec(w);
    if (!r || !r->renderer) return;
    sdl_video_renderer_gone(w);
    if (r->picture) SDL_DestroyTexture(r->picture);
    r->menu_view.reset();  // its texture belongs to the renderer
    SDL_DestroyRenderer(r->renderer);
    r->picture = nullptr;
    r->renderer = nullptr;
    r->canvas = nullptr;
}

}  // namespace pl
