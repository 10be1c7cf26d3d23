// The main window's menu: the menu resource of the current language (kept aside while detached in
// fullscreen), the size and mode items the machine offers, the language items, and the check
// marks and texts of the Display menu that follow the display's state.
#include <cstdio>

#include "display/dsp_core.h"
#include "foundation/zr_sink.h"

namespace {

const char kMenuNotFound[] = "Menu not found in the resource";

// The language a menu resource of language `number` carries: the number as primary language and
// as sublanguage.
std::uint16_t resource_language(int number) {
    return static_cast<std::uint16_t>(((number << 10) | number) & 0xFFFF);
}

// The menu the rebuild works on: the kept one while detached, else the window's.
pl::Menu menu_in_use() {
    return g_dsp.kept_menu.v ? g_dsp.kept_menu : pl::win().get_menu(g_zr_dsp_window);
}

bool size_greyed(const ZR_WINDOW_SIZE &e) {
    if (zr_dsp_find_mode(e.width, e.height, dsp_wanted_depth()) < 0) return true;
    return !g_dsp.fullscreen && (e.width < 640 || e.height < 480);
}

bool is_current_size(const ZR_WINDOW_SIZE &e) {
    const ZR_VIDEO_MODE *m = dsp_current_mode();
    return m && m->width == e.width && m->height == e.height;
}

}  // namespace

void dsp_attach_kept_menu() {
    if (g_dsp.kept_menu.v && !pl::win().get_menu(g_zr_dsp_window).v) {
        pl::win().set_menu(g_zr_dsp_window, g_dsp.kept_menu);
        g_dsp.kept_menu = pl::Menu{};
    }
}

bool zr_dsp_menu_lang_cb(const char *name, std::uint16_t language, std::uint16_t wanted) {
    if (language != wanted) return true;
    pl::WindowService &w = pl::win();
    pl::Menu menu = w.load_menu(name, language);
    if (!menu.v) return true;
    pl::Menu old = w.get_menu(g_zr_dsp_window);
    if (old.v) w.destroy_menu(old);
    w.set_menu(g_zr_dsp_window, menu);
    return false;
}

int zr_dsp_load_menu(ZR_DSP_APP *app) {
    if (!app || !g_zr_dsp_window.v) return 0;
    pl::WindowService &w = pl::win();
    // Without a list or a current language the first language's menu serves (no language items).
    // An application without a menu resource has none to load; the display's own state that the
    // rebuild sets (size entries, the fullscreen mode) is set all the same.
    const ZR_LANG *cur = zr_lang_current(app->languages);
    std::uint16_t wanted = resource_language(cur ? cur->number : 1);
    // Under OpenGL the kept menu may be the attached one; the language's menu then replaces it as
    // the attached menu, so it is no longer kept apart.
    if (g_dsp.kept_menu.v && g_dsp.kept_menu.v == w.get_menu(g_zr_dsp_window).v) g_dsp.kept_menu = pl::Menu{};
    bool found = !app->menu_name;
    for (std::uint16_t language : w.menu_languages(app->menu_name))
        if (!zr_dsp_menu_lang_cb(app->menu_name, language, wanted)) {
            found = true;
            break;
        }
    if (!found) {
        zr_dsp_error(kMenuNotFound, nullptr, 0);
        return 0;
    }
    if (g_dsp.kept_menu.v) {
        w.destroy_menu(g_dsp.kept_menu);
        g_dsp.kept_menu = w.get_menu(g_zr_dsp_window);
        w.set_menu(g_zr_dsp_window, pl::Menu{});
    }
    zr_dsp_build_mode_menus();
    zr_dsp_build_language_menu();
    if (app->menu_hook && g_dsp.opened) app->menu_hook();
    if (dsp_gl()) {
        pl::Menu menu = w.get_menu(g_zr_dsp_window);
        if (menu.v) {
            g_dsp.kept_menu = menu;
            if (g_dsp.fullscreen) w.set_menu(g_zr_dsp_window, pl::Menu{});
        }
    }
    return 1;
}

void zr_dsp_build_mode_menus() {
    ZR_DSP_APP *app = g_dsp.app;
    if (!app) return;
    pl::WindowService &w = pl::win();
    pl::Menu bar = menu_in_use();
    g_dsp.display_menu = w.sub_menu(bar, app->display_menu_pos);
    g_dsp.resolution_menu = w.sub_menu(g_dsp.display_menu, app->resolution_menu_pos);
    w.remove_item(g_dsp.resolution_menu, 0, pl::By::position);

    const ZR_VIDEO_MODE *cur = dsp_current_mode();
    g_dsp.low_entry = g_dsp.high_entry = -1;
    g_dsp.size_items = 0;
    bool checked = false;
    char text[64];
    for (int i = 0; app->window_sizes && app->window_sizes[i].width != 0 && i < 100; i++) {
        const ZR_WINDOW_SIZE &e = app->window_sizes[i];
        if (e.flags & ZR_SIZE_LOWRES) g_dsp.low_entry = i;
        if (e.flags & ZR_SIZE_HIGHRES) g_dsp.high_entry = i;
        std::snprintf(text, sizeof text, "%dx%d", e.width, e.height);
        bool here = is_current_size(e);
        w.append_item(g_dsp.resolution_menu,
                      (size_greyed(e) ? pl::mf::grayed : 0) | (here ? pl::mf::checked : 0),
                      ZR_CMD_SIZE_FIRST + i, text);
        checked |= here;
        g_dsp.size_items = i + 1;
    }
    if (!checked && cur) {
        std::snprintf(text, sizeof text, "%dx%d (Default)", cur->width, cur->height);
        w.append_item(g_dsp.resolution_menu, pl::mf::separator, 0, nullptr);
        w.append_item(g_dsp.resolution_menu, pl::mf::checked, ZR_CMD_SIZE_DEFAULT_ITEM, text);
    }

    g_dsp.all_modes_menu = pl::Menu{};
    if (app->all_modes_menu_pos) {
        g_dsp.all_modes_menu = w.sub_menu(bar, app->all_modes_menu_pos);
        for (int j = 0; j < g_dsp.count; j++) {
            const ZR_VIDEO_MODE &m = g_dsp.modes[j];
            const char *kind = m.flags & ZR_MODE_STANDARD_VGA ? " (Standard VGA)"
                               : m.flags & ZR_MODE_X          ? " (Mode X)"
                                                              : "";
            std::snprintf(text, sizeof text, "%dx%dx%d, %dHz%s", m.width, m.height, m.bpp, m.refresh, kind);
            w.append_item(g_dsp.all_modes_menu,
                          (m.flags & ZR_MODE_UNUSABLE ? pl::mf::grayed : 0) |
                              (j == g_dsp.current ? pl::mf::checked : 0),
                          ZR_CMD_MODE_FIRST + j, text);
        }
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
    zr_dsp_update_menu();
}

void zr_dsp_build_language_menu() {
    ZR_DSP_APP *app = g_dsp.app;
    if (!app) return;
    pl::WindowService &w = pl::win();
    // The menu in use: in fullscreen the window's menu is the kept one.
    g_dsp.language_parent = w.sub_menu(menu_in_use(), app->language_parent_pos);
    g_dsp.language_menu = pl::Menu{};
    g_dsp.language_items = 0;
    ZR_LANG_LIST *list = app->languages;
    const ZR_LANG *cur = zr_lang_current(list);
    if (list && cur && list->multi_languages && list->count != 1) {
        g_dsp.language_menu = w.sub_menu(g_dsp.language_parent, app->language_menu_pos);
        w.remove_item(g_dsp.language_menu, 0, pl::By::position);
        for (int i = 0; i < list->count; i++) {
            const ZR_LANG *e = list->entries[i];
            if (!e) continue;
            w.append_item(g_dsp.language_menu, e->number == cur->number ? pl::mf::checked : 0,
                          ZR_CMD_LANGUAGE_FIRST + i, e->name ? e->name : "");
        }
        g_dsp.language_items = list->count;
    } else {
        w.delete_item(g_dsp.language_parent, static_cast<std::uint32_t>(app->language_menu_pos),
                      pl::By::position);
    }
}

void zr_dsp_update_menu() {
    ZR_DSP_APP *app = g_dsp.app;
    pl::WindowService &w = pl::win();
    pl::Menu bar = menu_in_use();
    if (app && bar.v) {
        w.check_item(bar, ZR_CMD_256_COLORS, pl::By::command, g_dsp.colors_256 != 0);
        const ZR_LANG *cur = zr_lang_current(app->languages);
        const char *label = cur ? (g_dsp.fullscreen ? cur->window_text : cur->fullscreen_text) : nullptr;
        if (label) {
            char text[300];
            std::snprintf(text, sizeof text, "%s\tF4", label);
            w.modify_text(bar, ZR_CMD_FULLSCREEN, pl::By::command, text);
        }
        for (int i = 0; i < g_dsp.size_items && app->window_sizes; i++) {
            const ZR_WINDOW_SIZE &e = app->window_sizes[i];
            w.enable_item(bar, ZR_CMD_SIZE_FIRST + i, pl::By::command, !size_greyed(e));
            w.check_item(bar, ZR_CMD_SIZE_FIRST + i, pl::By::command, is_current_size(e));
        }
    }
    if (g_zr_dsp_window.v) w.draw_menu_bar(g_zr_dsp_window);
}
