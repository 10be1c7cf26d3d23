// The engine's window procedure: activation, size and move, paint, keys, system commands, the
// menu loop and the display's menu commands.
#include "display/dsp_core.h"
#include "foundation/zr_sink.h"

namespace {

// Turns window messages into engine actions: it tracks activation, switches modes, resizes the
// picture and redraws. zr_dsp_wndproc does the dispatch, with command handling the menu ids and
// enter_menu_loop making the menu visible in fullscreen. Several actions are chained by posting
// further messages to the main window, which are handled in order after the current one. Entering
// the menu loop makes the engine inactive, and a posted lbuttondown makes it active again.
// Messages that end in break also go on to the default procedure; an early return withholds them
// from it.
const char kUnsupported[] = "This resolution isn't supported!";

void post(uint32_t m, pl::WParam wp = 0, pl::LParam lp = 0) {
    pl::win().post_message(g_zr_dsp_window, m, wp, lp);
}

void send_palette() {
    if (g_zr_dsp_slots.set_palette) g_zr_dsp_slots.set_palette(&g_zr_dsp_state.palette);
}

// Takes changes in pixels, not a new size; the virtual screen and its picture rectangle are
// resized together.
void resize_by(int dw, int dh) {
    zr_dsp_resize_virtual(&g_dsp.screen, static_cast<int16_t>(dw), static_cast<int16_t>(dh), &g_dsp.picture);
}

// Runs one menu command. Paths that break out of the switch end with the posted lbuttondown, which
// redraws in fullscreen and makes the engine active again after the menu.
void command(int id) {
    ZR_DSP_APP *app = g_dsp.app;
    switch (id) {
        case ZR_CMD_LOWRES:
            zr_dsp_lowres_fullscreen();
            return;  // posts its own button message
        case ZR_CMD_HIRES:
            zr_dsp_hires_fullscreen();
            return;
        case ZR_CMD_FULLSCREEN:
            // Takes the same path as Alt+Enter. It is queued ahead of the lbuttondown below, so
            // the toggle is handled first.
            post(pl::msg::syskeyup, pl::vk::return_);
            break;
        case ZR_CMD_256_COLORS: {
            const ZR_VIDEO_MODE *m = dsp_current_mode();
            const ZR_VIDEO_MODE *d = zr_dsp_mode(g_dsp.desktop);
            // The flag is flipped first because it selects the depth to look for: the 256-colour
            // depth when on, the desktop's when off. If the current size has no mode of that
            // depth, the flag is flipped back.
            g_dsp.colors_256 = !g_dsp.colors_256;
            int16_t depth = g_dsp.colors_256 ? dsp_colors_depth() : (d ? d->bpp : static_cast<int16_t>(0));
            int16_t index = m ? zr_dsp_find_mode(m->width, m->height, depth) : -1;
            if (index >= 0) {
                zr_dsp_switch_mode(index);
            } else {
                g_dsp.colors_256 = !g_dsp.colors_256;
                zr_dsp_error(kUnsupported, nullptr, 0);
            }
            break;
        }
        case ZR_CMD_DEFAULT_SIZE:
            if (g_dsp.fullscreen) {
                resize_by(app->design_width - g_dsp.screen.width, app->design_height - g_dsp.screen.height);
            } else {
                // The design size itself, wherever the record places the window.
                pl::Rect r = pl::win().window_rect(g_zr_dsp_window);
                zr_dsp_set_window_rect(r.left, r.top, app->design_width, app->design_height, nullptr);
            }
            break;
        default:
            if (id >= ZR_CMD_LANGUAGE_FIRST && id < ZR_CMD_LANGUAGE_FIRST + 100) {
                int i = id - ZR_CMD_LANGUAGE_FIRST;
                ZR_LANG_LIST *list = app->languages;
                // Slots of languages that are not included hold no entry.
                if (list && list->multi_languages && i < g_dsp.language_items && i < list->count &&
                    list->entries && list->entries[i]) {
                    // cur is null when the stored index is out of range or its slot is empty; any
                    // included language then counts as a change.
                    ZR_LANG *cur = list->current >= 0 && list->current < list->count
                                       ? list->entries[list->current]
                                       : nullptr;
                    if (!cur || cur->number != list->entries[i]->number) {
                        // A language whose menu the resource lacks is not kept: its texts would
                        // never show, yet it would be saved as the choice.
                        int32_t previous = list->current;
                        list->current = i;
                        if (!zr_dsp_load_menu(app)) list->current = previous;
                    }
                }
            } else if (id >= ZR_CMD_SIZE_FIRST && id < ZR_CMD_MODE_FIRST - 1) {
                // Size ids run from 50100 to 50199, so 50102 means window_sizes[2]. Nothing
                // happens if no mode has that size at the wanted depth.
                int i = id - ZR_CMD_SIZE_FIRST;
                if (i < g_dsp.size_items && app->window_sizes) {
                    const ZR_WINDOW_SIZE &e = app->window_sizes[i];
                    int16_t index = zr_dsp_find_mode(e.width, e.height, dsp_wanted_depth());
                    if (index >= 0) zr_dsp_switch_mode(index);
                }
            } else if (id >= ZR_CMD_MODE_FIRST && id < ZR_CMD_LANGUAGE_FIRST) {
                // Mode ids run from 50201 to 50299, so this path reaches list indices 0 to 98.
                int i = id - ZR_CMD_MODE_FIRST;
                if (app->all_modes_menu_pos && i < g_dsp.count) zr_dsp_switch_mode(static_cast<int16_t>(i));
            }
            break;
    }
    post(pl::msg::lbuttondown);
}

// Makes the engine inactive, which is all a window needs. In fullscreen the menu is attached at
// once if the mode is large enough; otherwise the mode is switched first and the message posted
// again.
void enter_menu_loop(pl::WParam wp, pl::LParam lp) {
    zr_dsp_set_active(0);
    if (!g_dsp.fullscreen) return;
    const ZR_VIDEO_MODE *mode = dsp_current_mode();
    pl::Wnd w = g_zr_dsp_window;
    if (mode && mode->width >= 640 && mode->height >= 480) {
        // Windows draws the menu on the GDI surface, so that surface has to be the visible one
        // first.
        pl::video().flip_to_gdi();
        pl::win().set_style(w, pl::win().style(w) | pl::ws::caption);
        dsp_attach_kept_menu();
        pl::win().draw_menu_bar(w);
        return;
    }
    // The menu needs a mode of at least 640 x 480: the desktop's size.
    const ZR_VIDEO_MODE *d = zr_dsp_mode(g_dsp.desktop);
    if (!d) return;
    // Keeps the present colour depth if the desktop's size offers it. From 320 x 200 in 256
    // colours on a 1024 x 768 desktop it looks for 1024 x 768 at the 256-colour depth, and failing
    // that takes the desktop mode itself.
    int16_t depth = g_dsp.colors_256 ? dsp_colors_depth() : (mode ? mode->bpp : d->bpp);
    int16_t index = zr_dsp_find_mode(d->width, d->height, depth);
    if (index < 0) index = g_dsp.desktop;
    int r = zr_dsp_switch_mode(index);
    const ZR_VIDEO_MODE *now = dsp_current_mode();
    // Asked again only once the new mode can show the menu; a small desktop would loop forever.
    if (r == ZR_SWITCH_DONE && now && now->width >= 640 && now->height >= 480)
        post(pl::msg::entermenuloop, wp, lp);
}

}  // namespace

pl::LResult zr_dsp_wndproc(pl::Wnd wnd, uint32_t m, pl::WParam wp, pl::LParam lp) {
    // Read once on entry, so a mode switch made while handling this message does not change it.
    const bool ready = g_zr_dsp_state.ready != 0;
    switch (m) {
        case pl::msg::destroy:
            // Only the main window ends the program; destroying another window that uses this
            // procedure does not.
            if (wnd.v == g_zr_dsp_window.v) pl::win().post_quit_message(0);
            break;
        case pl::msg::move:
        case pl::msg::size:
            // Moves and sizes count only while the engine is inactive, as it is after
            // entersizemove when the user drags the frame.
            if (!g_zr_dsp_active) zr_dsp_on_size();
            break;
        case pl::msg::activate:
            zr_dsp_set_active(wp != 0);
            pl::set_priority(wp ? pl::Priority::high : pl::Priority::normal);
            // Another program may have changed the system palette in the meantime, so in 256
            // colours it is sent again before the redraw.
            if (wp && ready) {
                if (g_dsp.colors_256) send_palette();
                zr_dsp_redraw();
            }
            break;
        case pl::msg::paint:
            // Shows the picture, then still breaks to the default procedure, which validates the
            // window; without that Windows would keep sending paint messages.
            if (ready && !g_dsp.fullscreen && zr_dsp_splash_shown() && g_zr_dsp_slots.show)
                g_zr_dsp_slots.show();
            break;
        case pl::msg::displaychange: {
            const ZR_VIDEO_MODE *cur = dsp_current_mode();
            int w = static_cast<int>(lp & 0xFFFF), h = static_cast<int>((lp >> 16) & 0xFFFF);
            int bpp = static_cast<int>(wp);
            // A change to the mode already in force, such as the engine's own, is ignored. For a
            // foreign change the engine follows if its list has a matching mode.
            if (ready && cur && (w != cur->width || h != cur->height || bpp != cur->bpp)) {
                int16_t index = zr_dsp_find_mode(w, h, static_cast<int16_t>(bpp));
                if (index >= 0) zr_dsp_switch_mode(index);
            }
            break;
        }
        case pl::msg::ncpaint:
        case pl::msg::ncactivate:
            // Returning here keeps Windows from drawing the frame over the fullscreen picture or
            // the splash.
            if (g_zr_dsp_active && ready && (g_dsp.fullscreen || zr_dsp_splash_shown())) return 0;
            break;
        case pl::msg::keydown:
            if (g_dsp.fullscreen) {
                switch (static_cast<int>(wp)) {
                    case '1':
                        resize_by(-12, 0);
                        break;
                    case '2':
                        resize_by(12, 0);
                        break;
                    case '3':
                        resize_by(0, -12);
                        break;
                    case '4':
                        resize_by(0, 12);
                        break;
                    default:
                        break;
                }
            }
            if (static_cast<int>(wp) == pl::vk::f4) {
                // F4 acts like Alt+Enter, and the lbuttondown queued behind it makes the engine
                // active after the toggle.
                post(pl::msg::syskeyup, pl::vk::return_);
                post(pl::msg::lbuttondown);
            } else if (static_cast<int>(wp) == pl::vk::f9) {
                zr_dsp_snapshot();
            }
            break;
        case pl::msg::syskeydown:
            // Under hardware OpenGL, Alt and F10 are swallowed so that the default procedure does
            // not start the menu.
            if ((static_cast<int>(wp) == pl::vk::menu || static_cast<int>(wp) == pl::vk::f10) &&
                dsp_gl_hardware())
                return 1;
            break;
        case pl::msg::syskeyup:
            if (static_cast<int>(wp) == pl::vk::tab) {
                if (g_dsp.fullscreen) {
                    // The minimize is only queued while the toggle runs at once, so the window
                    // leaves fullscreen before it is minimized.
                    post(pl::msg::syscommand, pl::sc::minimize);
                    zr_dsp_toggle_fullscreen();
                }
            } else if (static_cast<int>(wp) == pl::vk::return_) {
                zr_dsp_toggle_fullscreen();
            }
            break;
        case pl::msg::command:
            // The low word is the command id; the high word only tells where the command came
            // from.
            if (g_dsp.app) command(static_cast<int>(wp & 0xFFFF));
            break;
        case pl::msg::syscommand:
            // Windows uses the low four bits of the command itself, so they are masked off before
            // comparing.
            switch (wp & 0xFFF0) {
                case pl::sc::minimize:
                    zr_dsp_set_active(0);
                    g_dsp.minimized = 1;
                    break;
                case pl::sc::maximize:
                    // Maximizing means low-resolution fullscreen here; returning 0 keeps Windows
                    // from enlarging the window as well.
                    zr_dsp_lowres_fullscreen();
                    post(pl::msg::lbuttondown);
                    return 0;
                case pl::sc::restore:
                    zr_dsp_set_active(1);
                    g_dsp.minimized = 0;
                    if (ready) zr_dsp_redraw();
                    break;
                case pl::sc::screensave:
                case pl::sc::monitorpower:
                    // Returning 0 keeps the screen saver and monitor power-down from starting, in
                    // a window as well as in fullscreen.
                    return 0;
                default:
                    break;
            }
            break;
        case pl::msg::lbuttondown:
            // Also reached through the messages posted after commands and toggles, so it takes off
            // a menu that enter_menu_loop attached in fullscreen.
            if (g_dsp.fullscreen && dsp_gl()) dsp_detach_menu_and_caption();
            if (g_dsp.fullscreen && ready) zr_dsp_redraw();
            zr_dsp_set_active(1);
            break;
        case pl::msg::entermenuloop:
        case pl::msg::entersizemove:
            // Hardware OpenGL does not go through enter_menu_loop, so the engine stays active and
            // the mode is left alone.
            if (dsp_gl_hardware()) {
                post(pl::msg::exitmenuloop);
                return 0;
            }
            enter_menu_loop(wp, lp);
            break;
        case pl::msg::palettechanged:
            // The window's own palette change must not be answered, or setting the palette would
            // trigger itself again and again.
            if (wp == g_zr_dsp_window.v) break;
            [[fallthrough]];
        case pl::msg::querynewpalette:
            // The palette that exists is set again; none is made here.
            if (g_dsp.device && pl::video().has_palette()) zr_dsp_set_palette_8(&g_zr_dsp_state.palette);
            break;
        default:
            break;
    }
    return pl::win().def_window_proc(wnd, m, wp, lp);
}
