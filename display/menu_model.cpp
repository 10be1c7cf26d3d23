// The main window's menu until the menus are built from the menu resource: an empty menu attached
// to the window (kept aside while detached in fullscreen), and the parts of the rebuild that the
// display's own state depends on (the low- and high-resolution size entries, the counts that
// bound the size and language commands, the fullscreen mode offered from window mode).
#include "display/dsp_core.h"

void dsp_attach_kept_menu() {
    if (g_dsp.kept_menu.v && !pl::win().get_menu(g_zr_dsp_window).v) {
        pl::win().set_menu(g_zr_dsp_window, g_dsp.kept_menu);
        g_dsp.kept_menu = pl::Menu{};
    }
}

void zr_dsp_load_menu(ZR_DSP_APP *app) {
    if (!app || !g_zr_dsp_window.v) return;
    pl::WindowService &w = pl::win();
    pl::Menu menu = w.create_menu();
    if (!menu.v) return;
    // Under OpenGL the kept menu may be the attached one; it is then replaced as attached.
    if (g_dsp.kept_menu.v && g_dsp.kept_menu.v != w.get_menu(g_zr_dsp_window).v) {
        w.destroy_menu(g_dsp.kept_menu);
        g_dsp.kept_menu = menu;
    } else {
        pl::Menu old = w.get_menu(g_zr_dsp_window);
        w.set_menu(g_zr_dsp_window, menu);
        if (old.v) w.destroy_menu(old);
        if (old.v && g_dsp.kept_menu.v == old.v) g_dsp.kept_menu = pl::Menu{};
    }
    g_dsp.low_entry = g_dsp.high_entry = -1;
    g_dsp.size_items = 0;
    for (int i = 0; app->window_sizes && app->window_sizes[i].width != 0 && i < 100; i++) {
        if (app->window_sizes[i].flags & ZR_SIZE_LOWRES) g_dsp.low_entry = i;
        if (app->window_sizes[i].flags & ZR_SIZE_HIGHRES) g_dsp.high_entry = i;
        g_dsp.size_items = i + 1;
    }
    for (int i = 0; i < g_dsp.count; i++)
        if (g_dsp.modes[i].flags & ZR_MODE_STANDARD_VGA) g_dsp.modes[i].flags = ZR_MODE_X;
    // From window mode the fullscreen switch goes to the high-resolution size at the virtual depth.
    if (!g_dsp.fullscreen && g_dsp.high_entry >= 0) {
        const ZR_WINDOW_SIZE &e = app->window_sizes[g_dsp.high_entry];
        for (int16_t i = static_cast<int16_t>(g_dsp.count - 1); i >= 0; i--) {
            const ZR_VIDEO_MODE &m = g_dsp.modes[i];
            if (m.width == e.width && m.height == e.height && m.bpp == g_zr_dsp_state.virtual_depth) {
                g_dsp.full = i;
                g_dsp.picture = pl::Rect{0, 0, m.width, m.height};
                break;
            }
        }
    }
    ZR_LANG_LIST *list = app->languages;
    g_dsp.language_items = list && list->multi_languages && list->count != 1 ? list->count : 0;
    zr_dsp_update_menu();
    if (app->menu_hook && g_dsp.opened) app->menu_hook();
    if (dsp_gl()) {
        pl::Menu attached = w.get_menu(g_zr_dsp_window);
        if (attached.v) g_dsp.kept_menu = attached;
        if (g_dsp.fullscreen) w.set_menu(g_zr_dsp_window, pl::Menu{});
    }
}

void zr_dsp_update_menu() {
    if (g_zr_dsp_window.v) pl::win().draw_menu_bar(g_zr_dsp_window);
}
