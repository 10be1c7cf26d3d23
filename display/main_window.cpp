// The display module's start, the main window and its geometry, the switches between window and
// fullscreen, and the requests to quit.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "display/dsp_core.h"
#include "foundation/zr_mem.h"
#include "foundation/zr_sink.h"

// Starts the display, works out the window's geometry and moves it between window and fullscreen.
// zr_dsp_init runs its steps in a fixed order, since each relies on what earlier ones left in
// g_dsp. Afterwards zr_dsp_set_window_rect and zr_dsp_on_size work as a pair: the first places the
// window and calls the second, which reads the real client area back and fits the virtual screen
// to it, with g_dsp.in_size guarding against re-entry. The fullscreen flag selects the branch in
// both, so callers set it before they ask for a switch or a rectangle.
ZR_DSP_CORE g_dsp;
pl::Wnd g_zr_dsp_window;
void *g_zr_dsp_instance = nullptr;
int32_t g_zr_dsp_active = 0;

namespace {

constexpr int kModeCapacity = 100;
// A size in bytes, also recorded as scale_line_capacity.
constexpr int kScaleLine = 3000;

// Hands the pointer through, null included, so that an allocation can be named and tested in one
// expression.
void *tagged(void *p, const char *name) {
    if (p && g_dsp.app && g_dsp.app->tag_memory) zr_mem_name(p, name);
    return p;
}

// While the settings are read the modes are not known yet: the rectangle is computed, and the
// virtual screen waits for the first mode apply.
bool g_loading_settings = false;

}  // namespace

void dsp_loading_settings(bool on) {
    g_loading_settings = on;
}

// The position is the outer frame's but the size is the client's: a window at 100,50 with a
// 640x480 client gives 100,50,740,530. This is not a rectangle to place a window with directly;
// the frame has to be added first.
pl::Rect dsp_window_place() {
    if (g_dsp.applied_fullscreen && g_dsp.kept_valid) return g_dsp.kept_window;
    const pl::Rect &w = g_dsp.window_rect;
    return pl::Rect{w.left, w.top, w.left + pl::width(g_dsp.client_rect),
                    w.top + pl::height(g_dsp.client_rect)};
}

namespace {

// A fullscreen start shows the mode and picture that a fullscreen close saved. The mark written at
// every start makes a run that ended otherwise come back fullscreen with the mode of the last
// orderly close; when that close was in a window its mode is the desktop's, which fullscreen
// never chose for itself, and the picture is the window's: such a start, or one whose saved mode
// is gone, opens the design size in a window instead.
bool fullscreen_as_saved() {
    const ZR_VIDEO_MODE *m = zr_dsp_mode(g_dsp.full);
    const ZR_VIDEO_MODE *d = zr_dsp_mode(g_dsp.desktop);
    // Needs the mode check to have chosen g_dsp.full. Settings that were never read are 0 and
    // match no real mode. A saved 800x600x16 against a full mode of 1024x768x16 also fails.
    if (!m || m->width != g_dsp.settings_width || m->height != g_dsp.settings_height ||
        m->bpp != g_dsp.settings_bpp)
        return false;
    return !(d && d->width == m->width && d->height == m->height && d->bpp == m->bpp);
}

void start_in_window_instead() {
    ZR_DSP_APP *app = g_dsp.app;
    // Cleared first, so that the call below takes the windowed branch.
    g_dsp.fullscreen = 0;
    pl::Rect r;
    // Given an output rectangle, the call does not move the window or run zr_dsp_on_size, so the
    // window is placed here and its rectangles are read back from the system.
    zr_dsp_set_window_rect(g_dsp.window_rect.left, g_dsp.window_rect.top, app->design_width,
                           app->design_height, &r);
    pl::win().set_window_pos(g_zr_dsp_window, r.left, r.top, pl::width(r), pl::height(r), true, true);
    g_dsp.window_rect = pl::win().window_rect(g_zr_dsp_window);
    g_dsp.client_rect = pl::win().client_rect(g_zr_dsp_window);
}

}  // namespace

void dsp_keep_window() {
    pl::Wnd w = g_zr_dsp_window;
    if (!w.v) return;
    pl::Rect o = pl::win().window_rect(w), c = pl::win().client_rect(w);
    // An empty client area, as a minimised window has, would spoil the kept size, so the earlier
    // one stays.
    if (pl::width(c) <= 0 || pl::height(c) <= 0) return;
    g_dsp.kept_window = pl::Rect{o.left, o.top, o.left + pl::width(c), o.top + pl::height(c)};
    g_dsp.kept_valid = 1;
}

const ZR_VIDEO_MODE *dsp_current_mode() {
    return zr_dsp_mode(g_dsp.current);
}

// Keeps the application's own integer in step with the flag, so changes should go through here
// rather than to g_zr_dsp_active directly.
void zr_dsp_set_active(int active) {
    g_zr_dsp_active = active;
    if (g_dsp.app && g_dsp.app->out_active) *g_dsp.app->out_active = active;
}

// Returns 0 at the first step that fails, leaving in g_dsp what the earlier steps built.
int zr_dsp_init(ZR_DSP_APP *app) {
    // The design size divides every scale; a zero or negative one cannot be drawn for.
    if (!app || app->design_width <= 0 || app->design_height <= 0) return 0;
    // Tested before anything is stored, so a second instance leaves the state untouched.
    if (pl::win().other_instance_raise(app->class_name)) return 0;
    g_dsp.app = app;
    g_dsp.initialised = 1;
    if (!zr_dsp_alloc_buffers()) return 0;
    // The window is created from the rectangle that this load computes.
    zr_dsp_load_settings();
    zr_dsp_mark_fullscreen();
    if (!zr_dsp_create_window(app)) return 0;
    // A failed check gets one more try before the start is given up.
    if (!zr_dsp_check_modes() && !zr_dsp_check_modes()) return 0;
    // Possible only now that the full and desktop modes are known. A fullscreen start that comes
    // from the application's default is not tested.
    if (g_dsp.fullscreen && g_dsp.fullscreen_read && !fullscreen_as_saved()) start_in_window_instead();
    if (!g_dsp.rects && !zr_list_create(&g_dsp.rects)) return 0;
    if (!g_dsp.points && !zr_list_create(&g_dsp.points)) return 0;
    dsp_register_sink_hooks();
    zr_dsp_load_menu(app);
    pl::set_priority(pl::Priority::high);
    return 1;
}

// Can be called again: the mode table and pixels are replaced, while an existing scale line is
// kept. g_dsp.app must be set, as its design size gives the virtual screen's size.
int zr_dsp_alloc_buffers() {
    ZR_DSP_APP *app = g_dsp.app;
    g_dsp.count = 0;
    // An index of -1 means that no mode is chosen.
    g_dsp.current = g_dsp.windowed = g_dsp.full = g_dsp.desktop = -1;
    if (g_dsp.modes) zr_mem_free(g_dsp.modes);
    g_dsp.modes = static_cast<ZR_VIDEO_MODE *>(zr_mem_calloc(kModeCapacity, sizeof(ZR_VIDEO_MODE)));
    if (!g_dsp.modes) return 0;
    g_dsp.capacity = kModeCapacity;
    std::memset(&g_zr_dsp_state.palette, 0, sizeof g_zr_dsp_state.palette);
    g_zr_dsp_state.tagging = app ? app->tag_memory : 0;

    ZR_BITMAP &s = g_dsp.screen;
    if (s.pixels) zr_mem_free(s.pixels);
    s = ZR_BITMAP{};
    s.w = s.width = app->design_width;
    s.h = s.height = app->design_height;
    s.bpp = static_cast<int16_t>(g_zr_dsp_state.virtual_depth);
    // Rounds up to whole bytes: 8 bits give 1, 15 and 16 give 2, 24 give 3.
    g_dsp.bytes_per_pixel = (s.bpp + 7) / 8;
    // For 640x480 at 16 bits this is 640 * 480 * 2 = 614400 zeroed bytes. The cast comes first so
    // that the product is formed in size_t.
    s.pixels = static_cast<uint8_t *>(
        zr_mem_calloc(static_cast<std::size_t>(s.width) * s.height * g_dsp.bytes_per_pixel, 1));
    if (!tagged(s.pixels, "ZR_DSP virtual buffer.")) return 0;

    if (!g_zr_dsp_state.scale_line) {
        g_zr_dsp_state.scale_line = static_cast<uint8_t *>(zr_mem_malloc(kScaleLine));
        if (!tagged(g_zr_dsp_state.scale_line, "ZR_DSP scale line buffer.")) return 0;
        g_zr_dsp_state.scale_line_capacity = kScaleLine;
    }
    // A resize callback set earlier is dropped, so it has to be set after this call.
    if (g_dsp.params) g_dsp.params->on_resize = nullptr;
    return 1;
}

int zr_dsp_create_window(ZR_DSP_APP *app) {
    g_zr_dsp_instance = app->instance;
    pl::ClassDesc cls;
    cls.name = app->class_name;
    // An application's own window procedure takes the place of the display's.
    cls.proc = app->window_proc ? app->window_proc : zr_dsp_wndproc;
    cls.icon = app->icon_name;
    cls.menu_resource = app->menu_name;
    if (!pl::win().register_class(cls)) return 0;
    pl::Wnd w = pl::win().create_window(app->class_name, app->title, pl::ws::overlappedwindow,
                                        g_dsp.window_rect, false);
    if (!w.v) return 0;
    // Stored only after creation succeeded, so code that runs during create_window still sees no
    // window.
    g_zr_dsp_window = w;
    app->window = w;
    // Read back, because the system may give the window another size than the one asked for.
    g_dsp.window_rect = pl::win().window_rect(w);
    g_dsp.client_rect = pl::win().client_rect(w);
    // A close asked for before the window existed is delivered now.
    if (g_dsp.close_pending) {
        g_dsp.close_pending = 0;
        pl::win().post_message(w, pl::msg::close, 0, 0);
    }
    return 1;
}

// x and y place the outer frame, while w and h are the client size. With an output rectangle the
// window is not moved, though the virtual screen is still resized unless settings are loading, and
// a fullscreen or windowed style is still set on an existing window. Without one, the window is
// moved and zr_dsp_on_size follows.
void zr_dsp_set_window_rect(int x, int y, int w, int h, pl::Rect *out) {
    ZR_DSP_APP *app = g_dsp.app;
    if (!app) return;
    pl::Wnd wnd = g_zr_dsp_window;
    ZR_BITMAP *vs = &g_dsp.screen;
    if (g_dsp.params && g_dsp.params->keep_aspect) {
        // The side that changes more leads. With a 640x480 design and virtual screen, a request
        // for 800x500 changes the width by 160 and the height by 20, so the height becomes 800 *
        // 480 / 640 = 600.
        if (std::abs(vs->width - w) >= std::abs(vs->height - h))
            h = w * app->design_height / app->design_width;
        else
            w = h * app->design_width / app->design_height;
    }
    pl::Rect r;
    const ZR_VIDEO_MODE *mode = dsp_current_mode();
    if (g_dsp.fullscreen) {
        if (mode) {
            // Fullscreen ignores x and y and covers the whole mode.
            r = pl::Rect{0, 0, mode->width, mode->height};
            if (!g_loading_settings) {
                // The virtual screen may be smaller than the mode but not larger.
                int nw = std::min(w, static_cast<int>(mode->width));
                int nh = std::min(h, static_cast<int>(mode->height));
                // The resize takes differences, not sizes: going from 640 to 800 wide passes 160.
                zr_dsp_resize_virtual(vs, static_cast<int16_t>(nw - vs->width),
                                      static_cast<int16_t>(nh - vs->height), nullptr);
            }
        }
        if (wnd.v) {
            std::uint32_t st = pl::win().style(wnd);
            // A fullscreen window must not be sized by hand. Its caption and menu go only under
            // OpenGL.
            st &= ~(pl::ws::thickframe | pl::ws::minimizebox | pl::ws::maximizebox);
            pl::win().set_style(wnd, st | pl::ws::border);
            if (dsp_gl()) dsp_detach_menu_and_caption();
        }
    } else {
        // The minimum applies to the client area, so it comes before the frame is added.
        int nw = std::max(w, static_cast<int>(app->min_width));
        int nh = std::max(h, static_cast<int>(app->min_height));
        if (!g_loading_settings)
            zr_dsp_resize_virtual(vs, static_cast<int16_t>(nw - vs->width),
                                  static_cast<int16_t>(nh - vs->height), nullptr);
        pl::Rect client{0, 0, nw, nh};
        if (wnd.v) {
            // Puts back what fullscreen took away, the caption included. The style has to be final
            // before the frame is computed from it.
            std::uint32_t st = pl::win().style(wnd) | pl::ws::caption | pl::ws::thickframe |
                               pl::ws::minimizebox | pl::ws::maximizebox;
            pl::win().set_style(wnd, st);
            r = pl::win().adjust_window_rect(client, st, pl::win().get_menu(wnd).v != 0);
        } else {
            // No window yet: the style is the one zr_dsp_create_window uses, and a menu line is
            // counted in.
            r = pl::win().adjust_window_rect(client, pl::ws::overlappedwindow, true);
        }
        int rw = pl::width(r), rh = pl::height(r);
        // The frame was computed around a client at 0,0, so only its size is used and the position
        // comes from x and y.
        r = pl::Rect{x, y, x + rw, y + rh};
        pl::Rect work = pl::win().work_area();
        auto move_to = [&](int left, int top) { r = pl::Rect{left, top, left + rw, top + rh}; };
        if (r.left < work.left) move_to(work.left, r.top);
        if (r.top < work.top) move_to(r.left, work.top);
        if (r.left > work.right) move_to(0, r.top);
        if (r.top > work.bottom) move_to(r.left, 0);
        // Cutting to the work area's size comes before the shift below, so the shift cannot push
        // the left edge out. With a work area from 0 to 1920, a window 656 wide at 1800 ends at
        // 2456 and moves to 1264.
        if (rw > pl::width(work)) r.right = r.left + pl::width(work);
        if (rh > pl::height(work)) r.bottom = r.top + pl::height(work);
        // What sticks out on the right or at the bottom comes back inside, so that settings
        // from a larger screen still give a window that can be seen whole.
        if (r.right > work.right) r = pl::Rect{work.right - pl::width(r), r.top, work.right, r.bottom};
        if (r.bottom > work.bottom) r = pl::Rect{r.left, work.bottom - pl::height(r), r.right, work.bottom};
    }
    if (out) {
        *out = r;
        return;
    }
    if (!wnd.v) return;
    pl::win().set_window_pos(wnd, r.left, r.top, pl::width(r), pl::height(r), true, true);
    pl::win().draw_menu_bar(wnd);
    pl::win().invalidate(wnd);
    if (g_dsp.fullscreen && g_zr_dsp_state.ready && g_zr_dsp_slots.show) g_zr_dsp_slots.show();
    // The system has the last word on the size, so the real client area is read back and the
    // virtual screen fitted to it.
    zr_dsp_on_size();
}

// Brings the virtual screen in line with the window's actual client area. In fullscreen it only
// puts the window back over the mode and redraws.
void zr_dsp_on_size() {
    // A window already gone has no size to follow (a shutdown after the window was closed).
    if (g_dsp.in_size || g_dsp.minimized || !g_dsp.slots_installed || !g_dsp.app ||
        !pl::win().is_window(g_zr_dsp_window))
        return;
    ZR_DSP_APP *app = g_dsp.app;
    pl::Wnd wnd = g_zr_dsp_window;
    // zr_dsp_set_window_rect calls back into this method; while the flag is set, such a call
    // returns at once. Each way out has to clear it.
    g_dsp.in_size = 1;
    if (g_dsp.fullscreen) {
        if (const ZR_VIDEO_MODE *m = dsp_current_mode())
            pl::win().set_window_pos(wnd, 0, 0, m->width, m->height, true, true);
        zr_dsp_redraw();
        g_dsp.in_size = 0;
        return;
    }
    auto read_rects = [&] {
        g_dsp.window_rect = pl::win().window_rect(wnd);
        g_dsp.client_rect = pl::win().client_rect(wnd);
        pl::Point a = pl::win().client_to_screen(wnd, pl::Point{0, 0});
        pl::Point b =
            pl::win().client_to_screen(wnd, pl::Point{g_dsp.client_rect.right, g_dsp.client_rect.bottom});
        g_dsp.client_screen = pl::Rect{a.x, a.y, b.x, b.y};
    };
    read_rects();
    int cw = pl::width(g_dsp.client_rect), ch = pl::height(g_dsp.client_rect);
    if (cw < app->min_width || ch < app->min_height) {
        // Cleared before the call, so that the nested zr_dsp_on_size does the full work with the
        // enlarged client and this run can end.
        g_dsp.in_size = 0;
        zr_dsp_set_window_rect(g_dsp.window_rect.left, g_dsp.window_rect.top,
                               std::max(cw, (int)app->min_width), std::max(ch, (int)app->min_height),
                               nullptr);
        if (g_zr_dsp_slots.show) g_zr_dsp_slots.show();
        return;
    }
    if (g_dsp.params && g_dsp.params->keep_aspect && ch > 0 &&
        static_cast<double>(cw) / ch != static_cast<double>(app->design_width) / app->design_height) {
        // Here in_size stays set: the nested call returns at once and this run goes on with the
        // corrected size. The correction is made once, as integer division may leave the ratio
        // inexact: with a 640x480 design, a width of 801 gives a height of 600, not 600.75.
        zr_dsp_set_window_rect(g_dsp.window_rect.left, g_dsp.window_rect.top, cw, ch, nullptr);
        read_rects();
        cw = pl::width(g_dsp.client_rect);
        ch = pl::height(g_dsp.client_rect);
    }
    ZR_BITMAP *vs = &g_dsp.screen;
    zr_dsp_resize_virtual(vs, static_cast<int16_t>(cw - vs->width), static_cast<int16_t>(ch - vs->height),
                          nullptr);
    if (g_zr_dsp_slots.show) g_zr_dsp_slots.show();
    g_dsp.in_size = 0;
}

// Returns 1 when the display ends up in a window, and 0 when it ends up fullscreen or the OpenGL
// renderer runs on hardware and nothing is tried.
int zr_dsp_toggle_fullscreen() {
    if (!g_dsp.app || dsp_gl_hardware()) return 0;
    // Flipped before the switch, because the geometry code reads the flag.
    g_dsp.fullscreen = !g_dsp.fullscreen;
    if (g_dsp.fullscreen) {
        // A refused switch leaves the window as it was, so the flag goes back too.
        if (zr_dsp_switch_mode(g_dsp.full) == ZR_SWITCH_REFUSED) g_dsp.fullscreen = 0;
    } else {
        // The menu returns first, since zr_dsp_set_window_rect counts a menu line only for a
        // window that has one.
        dsp_attach_kept_menu();
        if (zr_dsp_switch_mode(g_dsp.windowed) == ZR_SWITCH_REFUSED) g_dsp.fullscreen = 1;
        // Only an active 256-colour window outside OpenGL needs its palette set again.
        if (g_zr_dsp_active && g_zr_dsp_state.ready && g_dsp.colors_256 && !g_zr_dsp_state.opengl) {
            if (g_zr_dsp_slots.set_palette) g_zr_dsp_slots.set_palette(&g_zr_dsp_state.palette);
            zr_dsp_redraw();
        }
        if (g_zr_dsp_state.ready && g_zr_dsp_slots.show) g_zr_dsp_slots.show();
    }
    // Published after a refused switch has put the flag back, so the application sees the final
    // state.
    dsp_publish_out();
    pl::win().post_message(g_zr_dsp_window, pl::msg::lbuttondown, 0, 0);
    return g_dsp.fullscreen ? 0 : 1;
}

namespace {

// The entry is an index into the application's window sizes, negative for none. The result is 1 in
// every case, so callers cannot tell from it whether the mode changed.
int res_fullscreen(int32_t entry) {
    ZR_DSP_APP *app = g_dsp.app;
    if (dsp_gl_hardware()) return 1;
    if (app && entry >= 0) {
        const ZR_WINDOW_SIZE &e = app->window_sizes[entry];
        int16_t index = zr_dsp_find_mode(e.width, e.height, dsp_colors_depth());
        // Without a matching mode at this depth, the display stays as it is.
        if (index >= 0) {
            // The display may already be fullscreen, so a refusal restores the earlier flag
            // instead of clearing it.
            int32_t was = g_dsp.fullscreen;
            g_dsp.fullscreen = 1;
            int r = zr_dsp_switch_mode(index);
            if (r == ZR_SWITCH_REFUSED) g_dsp.fullscreen = was;
            // Only a mode really in force gets the picture grown to it.
            if (r == ZR_SWITCH_DONE) {
                const ZR_VIDEO_MODE *m = dsp_current_mode();
                ZR_BITMAP *vs = &g_dsp.screen;
                zr_dsp_resize_virtual(vs, static_cast<int16_t>(m->width - vs->width),
                                      static_cast<int16_t>(m->height - vs->height), &g_dsp.picture);
            }
        }
    }
    if (g_zr_dsp_window.v) pl::win().post_message(g_zr_dsp_window, pl::msg::lbuttondown, 0, 0);
    return 1;
}

}  // namespace

int zr_dsp_lowres_fullscreen() {
    return res_fullscreen(g_dsp.low_entry);
}

int zr_dsp_hires_fullscreen() {
    return res_fullscreen(g_dsp.high_entry);
}

namespace {
// The close is posted, not carried out here, so the caller goes on running until the message is
// handled.
void request_close() {
    if (g_zr_dsp_window.v && pl::win().is_window(g_zr_dsp_window))
        pl::win().post_message(g_zr_dsp_window, pl::msg::close, 0, 0);
    else
        g_dsp.close_pending = 1;  // delivered once the window exists
}
}  // namespace

void zr_dsp_quit() {
    // The display is marked inactive at once, before the window gets to the close message.
    zr_dsp_set_active(0);
    request_close();
}

// Reports the text, then asks for the close and returns to the caller. The constant 0 lets a
// failing step end with "return zr_dsp_fatal(...)".
int zr_dsp_fatal(const char *text) {
    zr_dsp_error(text, g_dsp.app ? g_dsp.app->title : nullptr, 0);
    request_close();
    return 0;
}

// Acts only in a window with a live device. The menu bar is drawn after the flip and the picture
// presented last.
void zr_dsp_gdi_flip() {
    if (g_dsp.fullscreen || !g_dsp.device) return;
    pl::video().flip_to_gdi();
    pl::win().draw_menu_bar(g_zr_dsp_window);
    zr_dsp_present();
}

// A repeated call is harmless to the kept menu: the window then has none, and the method returns
// before overwriting it.
void dsp_detach_menu_and_caption() {
    pl::Wnd w = g_zr_dsp_window;
    if (!w.v) return;
    pl::win().set_style(w, pl::win().style(w) & ~pl::ws::caption);
    pl::Menu menu = pl::win().get_menu(w);
    // A window showing another menu than the kept one keeps it (it would be lost otherwise).
    if (!menu.v || (g_dsp.kept_menu.v && g_dsp.kept_menu.v != menu.v)) return;
    // Kept before it is taken off the window, as the handle is needed to put it back.
    g_dsp.kept_menu = menu;
    pl::win().set_menu(w, pl::Menu{});
}

// Compares the current mode's size only, not its depth. At most one of the two resolution flags is
// 1, and the low entry wins if both have the same size. With no current mode both are 0.
void dsp_publish_out() {
    ZR_DSP_APP *app = g_dsp.app;
    if (!app) return;
    if (app->out_fullscreen) *app->out_fullscreen = g_dsp.fullscreen;
    const ZR_VIDEO_MODE *m = dsp_current_mode();
    int low = 0, high = 0;
    if (m && g_dsp.low_entry >= 0 && app->window_sizes[g_dsp.low_entry].width == m->width &&
        app->window_sizes[g_dsp.low_entry].height == m->height)
        low = 1;
    else if (m && g_dsp.high_entry >= 0 && app->window_sizes[g_dsp.high_entry].width == m->width &&
             app->window_sizes[g_dsp.high_entry].height == m->height)
        high = 1;
    if (app->out_lowres) *app->out_lowres = low;
    if (app->out_hires) *app->out_hires = high;
}

// Outside the 256-colour choice the current mode decides, and before there is one, the virtual
// depth.
int16_t dsp_wanted_depth() {
    if (g_dsp.colors_256) return dsp_colors_depth();
    const ZR_VIDEO_MODE *m = dsp_current_mode();
    return m ? m->bpp : static_cast<int16_t>(g_zr_dsp_state.virtual_depth);
}

// The error sink's view of the display.
namespace {
// Also answers 0 once zr_dsp_release has cleared slots_installed, even if the fullscreen flag is
// still set.
int sink_is_fullscreen() {
    return g_dsp.fullscreen && g_dsp.slots_installed && !g_dsp.switching;
}
// Compares the flag before and after, because the toggle's own result tells which state was
// reached and not whether it changed.
int sink_toggle() {
    int32_t was = g_dsp.fullscreen;
    zr_dsp_toggle_fullscreen();
    return g_dsp.fullscreen != was;
}
int sink_is_active() {
    return g_zr_dsp_active;
}
void sink_set_active(int a) {
    zr_dsp_set_active(a);
}
int sink_log_replaces_box() {
    return dsp_gl_hardware() ? 1 : 0;
}
int sink_debug() {
    return g_dsp.params && g_dsp.params->debug;
}
// While the splash is shown it is the owner, ahead of the main window.
std::uint32_t sink_owner() {
    return g_dsp.splash.v ? g_dsp.splash.v : g_zr_dsp_window.v;
}
}  // namespace

void dsp_register_sink_hooks() {
    g_zr_sink_hooks.is_fullscreen = sink_is_fullscreen;
    g_zr_sink_hooks.toggle_fullscreen = sink_toggle;
    g_zr_sink_hooks.is_active = sink_is_active;
    g_zr_sink_hooks.set_active = sink_set_active;
    g_zr_sink_hooks.debug_log = sink_debug;
    g_zr_sink_hooks.log_replaces_box = sink_log_replaces_box;
    g_zr_sink_hooks.owner = sink_owner;
}

// Must clear each hook that dsp_register_sink_hooks sets, so a new hook belongs in both.
void dsp_clear_sink_hooks() {
    g_zr_sink_hooks.is_fullscreen = nullptr;
    g_zr_sink_hooks.toggle_fullscreen = nullptr;
    g_zr_sink_hooks.is_active = nullptr;
    g_zr_sink_hooks.set_active = nullptr;
    g_zr_sink_hooks.debug_log = nullptr;
    g_zr_sink_hooks.log_replaces_box = nullptr;
    g_zr_sink_hooks.owner = nullptr;
}

// The application record, if set, must still exist here, because the release writes through its
// out_ready pointer.
void zr_dsp_reset_state() {
    dsp_clear_sink_hooks();
    dsp_splash_forget();
    zr_dsp_release();
    zr_dsp_free_buffers();
    if (g_dsp.modes) zr_mem_free(g_dsp.modes);
    // Overwritten only after the calls above, which find the surfaces, buffers and lists to free
    // through g_dsp.
    g_dsp = ZR_DSP_CORE{};
    g_zr_dsp_window = pl::Wnd{};
    g_zr_dsp_instance = nullptr;
    g_zr_dsp_active = 0;
    g_zr_dsp_slots = ZR_DSP_SLOTS{};
    // This reset carries the scale line over, but the buffers were freed above, so the pointer it
    // keeps is null.
    zr_dsp_state_reset();
    g_loading_settings = false;
}
