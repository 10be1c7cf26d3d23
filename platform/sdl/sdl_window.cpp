// The SDL window service: one SDL window per engine window, SDL's events turned into the messages
// the engine's window procedures expect (activation from focus, size and move bursts bracketed as
// a size-move loop, minimise and maximise as system commands), and the splash picture.
#include <SDL.h>

#include <algorithm>
#include <bitset>
#include <memory>
#include <string>
#include <vector>

#include "platform/pl_resources.h"
#include "platform/pl_timer.h"
#include "platform/pl_video.h"
#include "platform/sdl/sdl_box.h"
#include "platform/sdl/sdl_display.h"
#include "platform/sdl/sdl_init.h"
#include "platform/sdl/sdl_input.h"
#include "platform/sdl/sdl_instance.h"
#include "platform/sdl/sdl_keys.h"
#include "platform/sdl/sdl_menu.h"
#include "platform/sdl/sdl_renderer.h"
#include "platform/sdl/sdl_text.h"
#include "platform/sdl/sdl_wait.h"
#include "platform/sdl/sdl_x11.h"
#include "platform/window_model.h"

namespace pl {

namespace {

constexpr Uint32 kSizeMoveQuietMs = 250;  // a size-move burst ends after this much quiet
constexpr Uint32 kEchoMs = 400;           // events after our own changes are echoes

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
    SDL_Texture *picture = nullptr;
    Uint32 echo_until = 0;
    bool gdi_visible = false;  // fullscreen: the menu may be drawn over the picture
    std::shared_ptr<SdlMenuView> menu_view;
};

class SdlWindow final : public WindowService {
  public:
    bool register_class(const ClassDesc &desc) override { return model_.add_class(desc); }
    void unregister_class(const char *name) override { model_.remove_class(name); }

    bool other_instance_raise(const char *class_name) override {
        return instance_.other_instance_raise(class_name);
    }

    Wnd create_window(const char *class_name, const char *title, std::uint32_t style, Rect outer,
                      bool topmost) override {
        if (!class_name || !model_.classes.count(class_name)) return Wnd{};
        sdl_require_display();  // a window nobody can see is never made
        Uint32 flags = SDL_WINDOW_HIDDEN;
        if (style & ws::thickframe) flags |= SDL_WINDOW_RESIZABLE;
        if (style & ws::popup) flags |= SDL_WINDOW_BORDERLESS;
        if (topmost) flags |= SDL_WINDOW_ALWAYS_ON_TOP | SDL_WINDOW_SKIP_TASKBAR;
        Rect c = client_of(outer, style, false);
        int w = std::max(1, width(c)), h = std::max(1, height(c));
        std::string t = cp1252_to_utf8(title ? title : "");
        // A window can take an OpenGL context later, whichever renderer draws it now, unless that
        // renderer is SDL's software one (the context's window is then made again for it).
        const Uint32 gl = sdl_windows_use_opengl() ? SDL_WINDOW_OPENGL : 0;
        SDL_Window *sw =
            SDL_CreateWindow(t.c_str(), outer.left + frame_.left, outer.top + frame_.top, w, h, flags | gl);
        if (!sw && gl)
            sw = SDL_CreateWindow(t.c_str(), outer.left + frame_.left, outer.top + frame_.top, w, h, flags);
        if (!sw) return Wnd{};
        SDL_Renderer *r = sdl_create_renderer(sw);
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
        rec->style = style & ~ws::visible;
        rec->outer = outer;
        rec->topmost = topmost;
        rec->window = sw;
        rec->renderer = r;
        model_.give_class_menu(*rec);
        set_icon(sw, model_.class_icon(rec->class_name));
        if (style & ws::visible) show_window(Wnd{hnd}, sw::show);
        SDL_DisableScreenSaver();
        return Wnd{hnd};
    }

    void destroy_window(Wnd wnd) override {
        if (!handle_find(model_.wnds, wnd.v)) return;
        send_message(wnd, msg::destroy, 0, 0);
        WndRec *w = handle_find(model_.wnds, wnd.v);
        if (!w) return;
        if (!w->gone) {
            if (w->picture) SDL_DestroyTexture(w->picture);
            w->menu_view.reset();  // its texture belongs to the renderer
            if (w->renderer) SDL_DestroyRenderer(w->renderer);
            if (w->window) SDL_DestroyWindow(w->window);
        }
        w->window = nullptr;
        w->renderer = nullptr;
        w->picture = nullptr;
        menu_table().destroy(w->menu);  // a window's menu goes with it
        model_.forget_window(wnd);
    }
    bool is_window(Wnd wnd) override { return handle_find(model_.wnds, wnd.v) != nullptr; }

    bool set_window_pos(Wnd wnd, std::int32_t x, std::int32_t y, std::int32_t cx, std::int32_t cy, bool move,
                        bool size) override {
        WndRec *w = handle_find(model_.wnds, wnd.v);
        if (!w) return false;
        Rect r = w->outer;
        if (move) r = Rect{x, y, x + width(r), y + height(r)};
        if (size) r = Rect{r.left, r.top, r.left + std::max(cx, 0), r.top + std::max(cy, 0)};
        w->outer = r;
        apply_geometry(*w);
        send_geometry(*this, wnd, move, size);
        return true;
    }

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
        if (first) {
            apply_geometry(*w);
            SDL_ShowWindow(w->window);
            w->echo_until = SDL_GetTicks() + kEchoMs;
            learn_frame(*w);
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
    Rect client_rect(Wnd wnd) override {
        WndRec *w = handle_find(model_.wnds, wnd.v);
        if (!w) return Rect{};
        Rect c = client_of(w->outer, w->style, bar_of(*w) > 0);
        return Rect{0, 0, std::max(width(c), 0), std::max(height(c), 0)};
    }
    Point client_to_screen(Wnd wnd, Point p) override {
        WndRec *w = handle_find(model_.wnds, wnd.v);
        if (!w) return p;
        Rect c = client_of(w->outer, w->style, bar_of(*w) > 0);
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
    Rect adjust_window_rect(Rect c, std::uint32_t st, bool has_menu) override {
        if (st & ws::popup) return c;
        // The frame the window manager draws around a client area (none under a bare X server)
        // and the menu's bar strip.
        return Rect{c.left - frame_.left, c.top - frame_.top - (has_menu ? kSdlMenuBarHeight : 0),
                    c.right + frame_.right, c.bottom + frame_.bottom};
    }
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

    bool peek_message(Msg *out, bool remove) override {
        pump();
        return model_.next_message(out, remove);
    }
    bool peek_message_wait(Msg *out, std::uint32_t max_ms) override {
        if (peek_message(out, true)) return true;
        SDL_Event e;
        if (max_ms && sdl_ensure_video() && sdl_wait_event(&e, max_ms, any_window())) handle_event(e);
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
        return model_.default_proc(*this, wnd, m, wp, lp, [](WndRec &w, bool iconic) {
            if (iconic && !w.iconic) SDL_MinimizeWindow(w.window);
            if (!iconic && w.iconic) SDL_RestoreWindow(w.window);
            w.iconic = iconic;
        });
    }
    bool async_key_down(int k) override {
        int n = 0;
        const Uint8 *keys = SDL_GetKeyboardState(&n);
        auto down = [&](SDL_Scancode s) { return s < n && keys[s]; };
        switch (k) {
            case vk::shift:
                return down(SDL_SCANCODE_LSHIFT) || down(SDL_SCANCODE_RSHIFT);
            case vk::control:
                return down(SDL_SCANCODE_LCTRL) || down(SDL_SCANCODE_RCTRL);
            case vk::menu:
                return down(SDL_SCANCODE_LALT) || down(SDL_SCANCODE_RALT);
            default:
                break;
        }
        for (int s = 0; s < n; s++)
            if (keys[s] && sdl_vk_of(SDL_GetKeyFromScancode(static_cast<SDL_Scancode>(s))) == k) return true;
        return false;
    }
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

    // One message box: the caption, the controls' texts in layout order and an OK button (Enter:
    // IDOK; Escape or closing: IDCANCEL). The dialog's position is not applied.
    int show_dialog(const DialogView &view) override {
        std::string text;
        for (std::size_t i = 0; i < view.texts.size(); i++) {
            if (i < view.ids.size() && (view.ids[i] == id::ok || view.ids[i] == id::cancel)) continue;
            if (view.texts[i].empty()) continue;
            if (!text.empty()) text += "\n";
            text += cp1252_to_utf8(view.texts[i].c_str());
        }
        std::string caption = cp1252_to_utf8(view.caption.c_str());
        SDL_MessageBoxButtonData ok{SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, id::ok, "OK"};
        SDL_MessageBoxData data{};
        data.flags = SDL_MESSAGEBOX_INFORMATION;
        WndRec *owner = handle_find(model_.wnds, view.owner.v);
        data.window = owner ? owner->window : nullptr;
        data.title = caption.c_str();
        data.message = text.c_str();
        data.numbuttons = 1;
        data.buttons = &ok;
        int pressed = -1;
        swallow_focus_until_ = SDL_GetTicks() + 60000;
        int r = SDL_ShowMessageBox(&data, &pressed);
        swallow_focus_until_ = SDL_GetTicks() + 300;
        if (r != 0) return id::ok;  // no display: nothing to press
        // Without an Escape button, Escape and closing answer -1.
        return pressed == id::ok ? id::ok : id::cancel;
    }

    void paint_picture(Wnd wnd, const Picture8 &p) override {
        WndRec *w = handle_find(model_.wnds, wnd.v);
        if (!w || w->gone || !p.pixels || !p.palette || p.width <= 0 || p.height <= 0) return;
        std::vector<Uint32> argb(static_cast<std::size_t>(p.width) * p.height);
        for (std::size_t i = 0; i < argb.size(); i++) {
            const Rgb &c = p.palette[p.pixels[i]];
            argb[i] = 0xFF000000u | Uint32(c.r) << 16 | Uint32(c.g) << 8 | c.b;
        }
        SDL_Surface *s = SDL_CreateRGBSurfaceWithFormatFrom(argb.data(), p.width, p.height, 32, p.width * 4,
                                                            SDL_PIXELFORMAT_ARGB8888);
        if (!s) return;
        if (p.text && *p.text) sdl_draw_text(s, p);
        if (w->picture) SDL_DestroyTexture(w->picture);
        w->picture = SDL_CreateTextureFromSurface(w->renderer, s);
        SDL_FreeSurface(s);
        SDL_RenderClear(w->renderer);
        if (w->picture) {
            SDL_Rect d{0, 0, p.width, p.height};
            SDL_RenderCopy(w->renderer, w->picture, nullptr, &d);
        }
        SDL_RenderPresent(w->renderer);
    }

    // The menu's part of a window's picture: the bar strip in window mode, and in fullscreen the
    // bar over the picture while the GDI surface is visible or the menu is open; then the popups.
    int menu_offset(Wnd wnd) {
        WndRec *w = handle_find(model_.wnds, wnd.v);
        return w ? bar_of(*w) : 0;
    }
    void draw_menu(Wnd wnd, SDL_Renderer *r) {
        WndRec *w = handle_find(model_.wnds, wnd.v);
        if (!w || !menu_shown(wnd, *w)) return;
        if (!w->menu_view) w->menu_view = std::make_shared<SdlMenuView>();
        const MenuLoopState &loop = model_.loop.state();
        MenuLoopState none;
        w->menu_view->draw(r, *this, w->menu, loop.wnd.v == wnd.v ? loop : none,
                           menu_table().version * 2654435761u + model_.loop.version());
    }
    void set_gdi_visible(Wnd wnd, bool on) {
        if (WndRec *w = handle_find(model_.wnds, wnd.v)) w->gdi_visible = on;
    }

    // Window helpers for the video service.
    WndRec *rec(Wnd wnd) { return handle_find(model_.wnds, wnd.v); }
    void set_fullscreen(Wnd wnd, bool on) {
        WndRec *w = handle_find(model_.wnds, wnd.v);
        if (!w || w->fullscreen == on) return;
        w->fullscreen = on;
        SDL_SetWindowFullscreen(w->window, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
        if (!on) apply_geometry(*w);
        w->echo_until = SDL_GetTicks() + kEchoMs;
    }

  private:
    SDL_Window *any_window() {
        for (const WndRec &w : model_.wnds)
            if (w.alive && !w.gone && w.window) return w.window;
        return nullptr;
    }
    bool menu_shown(Wnd wnd, const WndRec &w) {
        if (!menu_table().find(w.menu) || (w.style & ws::popup)) return false;
        if (!w.fullscreen) return true;
        return w.gdi_visible || (model_.loop.state().active && model_.loop.state().wnd.v == wnd.v);
    }

    // A left click: the open menu's, the bar strip's (SC_MOUSEMENU) or the client area's.
    void mouse_down(Uint32 id, int x, int y) {
        Wnd wnd;
        WndRec *w = by_id(id, &wnd);
        if (!w) return;
        const MenuLoopState &loop = model_.loop.state();
        MenuHit h = w->menu_view && menu_shown(wnd, *w) ? w->menu_view->hit(x, y) : MenuHit{};
        if (loop.active && loop.wnd.v == wnd.v) {
            if (h.level == -1 && h.pos >= 0)
                model_.loop.click_bar(*this, h.pos);
            else if (h.level >= 0 && h.pos >= 0)
                model_.loop.click_item(*this, h.level, h.pos);
            else if (h.level == -2)
                model_.loop.click_bar(*this, -1);  // outside the menus
            return;
        }
        if (h.level == -1) {
            if (h.pos >= 0) send_message(wnd, msg::syscommand, sc::mousemenu, h.pos);
            return;
        }
        int bar = bar_of(*w);
        post_message(wnd, msg::lbuttondown, 1, make_lparam(x, y - bar));
    }

    void hover(Uint32 id, int x, int y) {
        Wnd wnd;
        WndRec *w = by_id(id, &wnd);
        if (!w || !w->menu_view) return;
        MenuHit h = w->menu_view->hit(x, y);
        if (h.level >= 0 && h.pos >= 0) model_.loop.hover_item(h.level, h.pos);
    }

    // A window whose menus or highlight changed is shown again with its last picture.
    void redraw_changed_menus() {
        std::uint64_t key = (std::uint64_t(menu_table().version) << 32) | model_.loop.version();
        if (key == drawn_menu_key_) return;
        drawn_menu_key_ = key;
        for (std::size_t i = 0; i < model_.wnds.size(); i++) {
            WndRec &r = model_.wnds[i];
            if (r.alive && r.visible && menu_table().find(r.menu))
                sdl_video_repaint(Wnd{handle_of(i, r.gen)});
        }
    }

    // The class's icon resource, its first colour transparent.
    static void set_icon(SDL_Window *sw, const char *name) {
        const res::IconDef *icon = res::find_icon(name);
        if (!icon) return;
        SDL_Surface *s = SDL_LoadBMP_RW(SDL_RWFromConstMem(icon->bmp, static_cast<int>(icon->size)), 1);
        if (!s) return;
        SDL_SetColorKey(s, SDL_TRUE, 0);
        SDL_SetWindowIcon(sw, s);
        SDL_FreeSurface(s);
    }

    // The client area of an outer rectangle; with a menu the bar strip lies above it. Without the
    // menu it is the area of the SDL window itself.
    Rect client_of(Rect outer, std::uint32_t st, bool has_menu) {
        if (st & ws::popup) return outer;
        return Rect{outer.left + frame_.left, outer.top + frame_.top + (has_menu ? kSdlMenuBarHeight : 0),
                    outer.right - frame_.right, outer.bottom - frame_.bottom};
    }
    // The height of the bar strip above the client area: window mode with a live menu.
    int bar_of(const WndRec &w) const {
        return !w.fullscreen && !(w.style & ws::popup) && menu_table().find(w.menu) ? kSdlMenuBarHeight : 0;
    }

    // The window manager's frame is known once a framed window is on the screen; each outer
    // rectangle keeps its place and grows around its client area.
    void learn_frame(WndRec &w) {
        if (frame_known_ || !w.window || (w.style & ws::popup)) return;
        int top = 0, left = 0, bottom = 0, right = 0;
        if (SDL_GetWindowBordersSize(w.window, &top, &left, &bottom, &right) != 0) return;
        if (!(top | left | bottom | right)) return;
        frame_known_ = true;
        frame_ = Rect{left, top, right, bottom};
        for (WndRec &r : model_.wnds) {
            if (!r.alive || (r.style & ws::popup)) continue;
            r.outer.right += left + right;
            r.outer.bottom += top + bottom;
            apply_geometry(r);
        }
    }

    void apply_geometry(WndRec &w) {
        if (!w.window || w.fullscreen) return;
        Rect c = client_of(w.outer, w.style, false);
        SDL_SetWindowSize(w.window, std::max(1, width(c)), std::max(1, height(c)));
        // A place is given for the client area, and SDL takes the frame off it; right after
        // fullscreen the window manager has not told SDL of the frame yet, but places the frame
        // where it is asked to: the frame we know is taken off here instead.
        int top = 0, left = 0, bottom = 0, right = 0;
        bool unframed = SDL_GetWindowBordersSize(w.window, &top, &left, &bottom, &right) == 0 &&
                        !(top | left | bottom | right);
        if (frame_known_ && unframed && !(w.style & ws::popup))
            SDL_SetWindowPosition(w.window, c.left - frame_.left, c.top - frame_.top);
        else
            SDL_SetWindowPosition(w.window, c.left, c.top);
        w.echo_until = SDL_GetTicks() + kEchoMs;
    }

    WndRec *by_id(Uint32 id, Wnd *out) {
        for (std::size_t i = 0; i < model_.wnds.size(); i++) {
            WndRec &w = model_.wnds[i];
            if (w.alive && w.window && SDL_GetWindowID(w.window) == id) {
                *out = Wnd{handle_of(i, w.gen)};
                return &w;
            }
        }
        return nullptr;
    }

    void accept_raise_requests() {
        if (!instance_.raise_requested()) return;
        Wnd m = model_.main_window(instance_.class_name());
        if (WndRec *w = handle_find(model_.wnds, m.v)) {
            if (w->iconic) SDL_RestoreWindow(w->window);
            SDL_RaiseWindow(w->window);
        }
    }

    // The window has the focus: it is told that it is active.
    void activated(Wnd wnd) {
        send_message(wnd, msg::ncactivate, 1, 0);
        send_message(wnd, msg::activate, wa::active, 0);
        send_message(wnd, msg::setfocus, 0, 0);
    }

    void user_geometry(Wnd wnd) {
        if (!sizing_.v) {
            sizing_ = wnd;
            send_message(wnd, msg::entersizemove, 0, 0);
        }
        WndRec *rec = handle_find(model_.wnds, wnd.v);  // after the procedure ran
        if (!rec) return;
        WndRec &w = *rec;
        last_size_event_ = SDL_GetTicks();
        int x, y, cw, ch;
        SDL_GetWindowPosition(w.window, &x, &y);
        SDL_GetWindowSize(w.window, &cw, &ch);
        Rect c{x, y, x + cw, y + ch};
        Rect o = adjust_window_rect(c, w.style, false);
        bool moved = o.left != w.outer.left || o.top != w.outer.top;
        bool sized = width(o) != width(w.outer) || height(o) != height(w.outer);
        int bar = bar_of(w);
        w.outer = o;
        if (moved) send_message(wnd, msg::move, 0, make_lparam(x, y + bar));
        if (sized) send_message(wnd, msg::size, 0, make_lparam(cw, std::max(0, ch - bar)));
    }

    void window_event(const SDL_WindowEvent &e) {
        Wnd wnd;
        WndRec *w = by_id(e.windowID, &wnd);
        if (!w) return;
        switch (e.event) {
            case SDL_WINDOWEVENT_FOCUS_GAINED:
                w->focused = true;
                if (!SDL_TICKS_PASSED(SDL_GetTicks(), swallow_focus_until_)) break;  // the dialog's own
                activated(wnd);
                break;
            case SDL_WINDOWEVENT_FOCUS_LOST:
                w->focused = false;
                sdl_input_focus_lost();
                model_.loop.leave(*this);
                if (!SDL_TICKS_PASSED(SDL_GetTicks(), swallow_focus_until_)) break;
                sdl_video_focus_lost(wnd);
                send_message(wnd, msg::ncactivate, 0, 0);
                send_message(wnd, msg::activate, wa::inactive, 0);
                send_message(wnd, msg::killfocus, 0, 0);
                break;
            case SDL_WINDOWEVENT_MINIMIZED:
                if (!w->iconic) {
                    w->iconic = true;
                    send_message(wnd, msg::syscommand, sc::minimize, 0);
                }
                break;
            case SDL_WINDOWEVENT_RESTORED:
                if (w->iconic) {
                    w->iconic = false;
                    send_message(wnd, msg::syscommand, sc::restore, 0);
                }
                break;
            case SDL_WINDOWEVENT_MAXIMIZED:
                // The display answers 0 when it refuses a maximise; the window goes back. The record
                // is looked up again: the procedure may have made windows and moved the table.
                if (send_message(wnd, msg::syscommand, sc::maximize, 0) == 0) {
                    WndRec *after = handle_find(model_.wnds, wnd.v);
                    if (after && !after->fullscreen) SDL_RestoreWindow(after->window);
                }
                break;
            case SDL_WINDOWEVENT_MOVED:
            case SDL_WINDOWEVENT_SIZE_CHANGED:
                learn_frame(*w);
                if (w->fullscreen || SDL_TICKS_PASSED(w->echo_until, SDL_GetTicks()) == SDL_FALSE) {
                    if (!w->fullscreen) {
                        // Our own change echoing back, unless the window manager moved it anyway.
                        int x, y, cw, ch;
                        SDL_GetWindowPosition(w->window, &x, &y);
                        SDL_GetWindowSize(w->window, &cw, &ch);
                        Rect c = client_of(w->outer, w->style, false);
                        if (x == c.left && y == c.top && cw == width(c) && ch == height(c)) break;
                    } else {
                        sdl_video_repaint(wnd);
                        break;
                    }
                }
                user_geometry(wnd);
                break;
            case SDL_WINDOWEVENT_EXPOSED:
                learn_frame(*w);
                w->invalid = true;
                sdl_video_repaint(wnd);
                break;
            case SDL_WINDOWEVENT_CLOSE:
                post_message(wnd, msg::syscommand, sc::close, 0);
                break;
            default:
                break;
        }
    }

    void key_event(const SDL_KeyboardEvent &e) {
        Wnd wnd;
        if (!by_id(e.windowID, &wnd)) return;
        bool down = e.type == SDL_KEYDOWN;
        sdl_input_key(e.keysym.scancode, down);
        int k = sdl_vk_of(e.keysym.sym);
        if (!k) return;
        // While the menu is open its keys go to the menu, not the window; so do their releases,
        // also once a key has closed the menu (Enter picking an item is no Alt+Enter).
        std::size_t sc = static_cast<std::size_t>(e.keysym.scancode) % menu_keys_.size();
        if (model_.loop.state().active) {
            if (down) {
                menu_keys_.set(sc);
                model_.loop.key(*this, k);
            }
            if (!down) menu_keys_.reset(sc);
            return;
        }
        if (menu_keys_.test(sc)) {
            // Its repeats are the menu's too; a new press (its release was lost) is the window's.
            if (!down || e.repeat) {
                if (!down) menu_keys_.reset(sc);
                return;
            }
            menu_keys_.reset(sc);
        }
        bool alt = (e.keysym.mod & KMOD_ALT) != 0 || k == vk::menu;
        LParam lp = static_cast<LParam>(e.keysym.scancode & 0xFF) << 16;
        if (alt) lp |= 1 << 29;
        if (!down) lp |= static_cast<LParam>(3u << 30);
        if (down && e.repeat) lp |= 1 << 30;
        std::uint32_t m = alt || k == vk::f10 ? (down ? msg::syskeydown : msg::syskeyup)
                                              : (down ? msg::keydown : msg::keyup);
        post_message(wnd, m, static_cast<WParam>(k), lp);
    }

    // The X window under an SDL window was destroyed by someone else: the window closes as if its
    // close button was pressed, and nothing draws into it any more.
    void window_destroyed(unsigned long x_window) {
        for (std::size_t i = 0; i < model_.wnds.size(); i++) {
            WndRec &w = model_.wnds[i];
            if (!w.alive || w.gone || !w.window || sdl_x11_window_of(w.window) != x_window) continue;
            w.gone = true;
            post_message(Wnd{handle_of(i, w.gen)}, msg::close, 0, 0);
        }
    }

    void handle_event(const SDL_Event &e) {
        switch (e.type) {
            case SDL_QUIT:
                model_.close_requested = true;
                break;
            case SDL_SYSWMEVENT: {
                unsigned long x_window = 0;
                if (sdl_x11_destroyed(e.syswm.msg, &x_window)) window_destroyed(x_window);
                break;
            }
            case SDL_WINDOWEVENT:
                window_event(e.window);
                break;
            case SDL_KEYDOWN:
            case SDL_KEYUP:
                key_event(e.key);
                break;
            case SDL_MOUSEMOTION:
                sdl_input_mouse_motion(e.motion.xrel, e.motion.yrel);
                if (model_.loop.state().active) hover(e.motion.windowID, e.motion.x, e.motion.y);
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
                    mouse_down(e.button.windowID, e.button.x, e.button.y);
                break;
            case SDL_RENDER_TARGETS_RESET:
            case SDL_RENDER_DEVICE_RESET:
                for (std::size_t i = 0; i < model_.wnds.size(); i++)
                    if (model_.wnds[i].alive) sdl_video_focus_lost(Wnd{handle_of(i, model_.wnds[i].gen)});
                break;
            default:
                break;
        }
    }

    void pump() {
        if (!sdl_ensure_video()) return;
        accept_raise_requests();
        SDL_Event e;
        while (SDL_PollEvent(&e)) handle_event(e);
        redraw_changed_menus();
        model_.deliver_close_request(instance_.class_name());
        if (sizing_.v && SDL_TICKS_PASSED(SDL_GetTicks(), last_size_event_ + kSizeMoveQuietMs)) {
            Wnd wnd = sizing_;
            sizing_ = Wnd{};
            send_message(wnd, msg::exitsizemove, 0, 0);
            // The window manager's move or size is no modal loop that a click ends: a window that
            // kept the focus is active again as soon as it is over.
            if (WndRec *w = handle_find(model_.wnds, wnd.v); w && w->focused) activated(wnd);
        }
    }

    WindowModel<WndRec> model_;
    Rect frame_{0, 0, 0, 0};  // left, top, right, bottom thickness of the window manager's frame
    bool frame_known_ = false;
    Wnd sizing_;
    Uint32 last_size_event_ = 0;
    Uint32 swallow_focus_until_ = 0;  // focus changes the dialog box itself causes are not passed on
    std::uint64_t drawn_menu_key_ = 0;
    std::bitset<SDL_NUM_SCANCODES> menu_keys_;  // keys pressed while the menu was open
    InstanceLock instance_;
};

SdlWindow &service() {
    static SdlWindow s;
    return s;
}

}  // namespace

WindowService *sdl_window_service() {
    return &service();
}

SDL_Window *sdl_window_for(Wnd w) {
    auto *r = service().rec(w);
    return r && !r->gone ? r->window : nullptr;
}

SDL_Renderer *sdl_renderer_for(Wnd w) {
    auto *r = service().rec(w);
    return r && !r->gone ? r->renderer : nullptr;
}

int sdl_menu_offset(Wnd w) {
    return service().menu_offset(w);
}

void sdl_draw_menu(Wnd w, SDL_Renderer *r) {
    service().draw_menu(w, r);
}

void sdl_set_gdi_visible(Wnd w, bool visible) {
    service().set_gdi_visible(w, visible);
}

bool sdl_has_focus(Wnd w) {
    auto *r = service().rec(w);
    return r && r->focused;
}

void sdl_set_fullscreen(Wnd w, bool fullscreen) {
    service().set_fullscreen(w, fullscreen);
}

void sdl_drop_renderer(Wnd w) {
    auto *r = service().rec(w);
    if (!r || !r->renderer) return;
    sdl_video_renderer_gone(w);
    if (r->picture) SDL_DestroyTexture(r->picture);
    r->menu_view.reset();  // its texture belongs to the renderer
    SDL_DestroyRenderer(r->renderer);
    r->picture = nullptr;
    r->renderer = nullptr;
}

}  // namespace pl
