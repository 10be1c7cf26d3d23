// The menu bar in an SDL window's picture: where it is shown (the bar strip in window mode; in
// fullscreen over the picture while the GDI surface is visible or the menu is open), its drawing
// with the popups the menu loop has open, the mouse's clicks and hovering on it, and the window
// shown again when its menus or the highlight change.
#include <SDL.h>

#include <memory>

#include "platform/sdl/sdl_display.h"
#include "platform/sdl/sdl_menu.h"
#include "platform/sdl/sdl_window.h"

namespace pl {

namespace {

bool menu_shown(Wnd wnd, const WndRec &w) {
    const SdlWindowModel &model = sdl_window_model();
    if (!menu_table().find(w.menu) || (w.style & ws::popup)) return false;
    if (!w.fullscreen) return true;
    return w.gdi_visible || (model.loop.state().active && model.loop.state().wnd.v == wnd.v);
}

}  // namespace

int sdl_menu_offset(Wnd wnd) {
    SdlWindowModel &model = sdl_window_model();
    WndRec *w = handle_find(model.wnds, wnd.v);
    return w ? model.bar_of(*w) : 0;
}

void sdl_draw_menu(Wnd wnd, SDL_Renderer *r) {
    SdlWindowModel &model = sdl_window_model();
    WndRec *w = handle_find(model.wnds, wnd.v);
    if (!w || !menu_shown(wnd, *w)) return;
    if (!w->menu_view) w->menu_view = std::make_shared<SdlMenuView>();
    const MenuLoopState &loop = model.loop.state();
    MenuLoopState none;
    w->menu_view->draw(r, *sdl_window_service(), w->menu, loop.wnd.v == wnd.v ? loop : none,
                       menu_table().version * 2654435761u + model.loop.version());
}

void sdl_set_gdi_visible(Wnd wnd, bool on) {
    if (WndRec *w = handle_find(sdl_window_model().wnds, wnd.v)) w->gdi_visible = on;
}

void sdl_mouse_down(WindowService &service, Uint32 id, int x, int y) {
    SdlWindowModel &model = sdl_window_model();
    Wnd wnd;
    WndRec *w = model.by_id(id, &wnd);
    if (!w) return;
    const MenuLoopState &loop = model.loop.state();
    MenuHit h = w->menu_view && menu_shown(wnd, *w) ? w->menu_view->hit(x, y) : MenuHit{};
    if (loop.active && loop.wnd.v == wnd.v) {
        if (h.level == -1 && h.pos >= 0)
            model.loop.click_bar(service, h.pos);
        else if (h.level >= 0 && h.pos >= 0)
            model.loop.click_item(service, h.level, h.pos);
        else if (h.level == -2)
            model.loop.click_bar(service, -1);  // outside the menus
        return;
    }
    if (h.level == -1) {
        if (h.pos >= 0) service.send_message(wnd, msg::syscommand, sc::mousemenu, h.pos);
        return;
    }
    int bar = model.bar_of(*w);
    service.post_message(wnd, msg::lbuttondown, 1, make_lparam(x, y - bar));
}

void sdl_menu_hover(Uint32 id, int x, int y) {
    SdlWindowModel &model = sdl_window_model();
    Wnd wnd;
    WndRec *w = model.by_id(id, &wnd);
    if (!w || !w->menu_view) return;
    MenuHit h = w->menu_view->hit(x, y);
    if (h.level >= 0 && h.pos >= 0) model.loop.hover_item(h.level, h.pos);
}

void sdl_redraw_changed_menus() {
    SdlWindowModel &model = sdl_window_model();
    std::uint64_t key = (std::uint64_t(menu_table().version) << 32) | model.loop.version();
    if (key == model.drawn_menu_key) return;
    model.drawn_menu_key = key;
    for (std::size_t i = 0; i < model.wnds.size(); i++) {
        WndRec &r = model.wnds[i];
        if (r.alive && r.visible && menu_table().find(r.menu)) sdl_video_repaint(Wnd{handle_of(i, r.gen)});
    }
}

}  // namespace pl
