// The list of video modes, the start-up check that finds the desktop's and the saved mode, the
// switch between modes and the mode apply that builds the surfaces.
#include <cstring>

#include "display/dsp_core.h"
#include "foundation/zr_mem.h"
#include "foundation/zr_sink.h"

namespace {

// Builds the list of display modes, chooses the current one and sets up DirectDraw or OpenGL for
// it. zr_dsp_check_modes has to run first: it fills g_dsp.modes through zr_dsp_enum_mode_cb and
// stores indices for the desktop, windowed, fullscreen and current modes, with -1 for none.
// zr_dsp_switch_mode then checks an index, stores it and calls zr_dsp_apply_mode, which releases
// the old surfaces, builds new ones and publishes the result. The ready flag stays down from the
// start of a check or an apply until an apply succeeds.
const char *const kInitFailed[] = {"DirectDraw Init FAILED 01",  "DirectDraw Init FAILED 02",
                                   "DirectDraw Init FAILED 03",  "DirectDraw Init FAILED 03A",
                                   "DirectDraw Init FAILED 03B", "DirectDraw Init FAILED 03C"};
const char kNoMode[] =
    "We could not determine the graphic mode. You probably tried to run this programm from a fullscreen DOS "
    "shell. Now that we are back into windows mode we are going to check the video modes one last time. If "
    "you "
    "get this message again then there is something we cannot figure out on your system and this program "
    "will "
    "quit.You should try to run it again by double clicking on its icon...";
const char kNoListMemory[] = "Can't allocate memory for list of video modes";
const char kTooSmall[] = "New video mode resolution must be at least equal to %dx%d.";
const char kFallback[] = "An error occured while switching video mode. Using default video mode.";
const char kQuitting[] = "Error switching mode, Quitting!";
constexpr std::uint32_t kCoopFlags = 0x0001 | 0x0002 | 0x0004 | 0x0010 | 0x0040;

// With ready at 0 the window procedure leaves out its redraws and its answer to a display change,
// so neither runs into a half-built display. The game's out_ready may be absent.
void not_ready() {
    g_zr_dsp_state.ready = 0;
    g_dsp.slots_installed = 0;
    if (g_dsp.app && g_dsp.app->out_ready) *g_dsp.app->out_ready = 0;
}

bool ok(pl::DdResult r) {
    return r == pl::DdResult::ok;
}

}  // namespace

int zr_dsp_mode_count() {
    return g_dsp.count;
}

// The pointer leads into the growing array and goes stale when zr_dsp_enum_mode_cb reallocates it;
// keep the index for longer use.
const ZR_VIDEO_MODE *zr_dsp_mode(int index) {
    if (!g_dsp.modes || index < 0 || index >= g_dsp.count) return nullptr;
    return &g_dsp.modes[index];
}

int16_t zr_dsp_current_mode_index() {
    return g_dsp.current;
}

// Appends one mode at index count. On entry count must be below capacity, and each path that adds
// a mode restores that rule before it returns. A result of 0 ends the enumeration.
int zr_dsp_enum_mode_cb(const pl::VideoMode &mode) {
    if (!g_dsp.modes || g_dsp.count >= g_dsp.capacity) return 0;
    ZR_VIDEO_MODE &m = g_dsp.modes[g_dsp.count];
    m = ZR_VIDEO_MODE{};
    m.width = mode.width;
    m.height = mode.height;
    m.bpp = static_cast<int16_t>(mode.bpp);
    m.refresh = mode.refresh;
    m.flags = (mode.flags & pl::ddmode::standard_vga) ? ZR_MODE_STANDARD_VGA
              : (mode.flags & pl::ddmode::mode_x)     ? ZR_MODE_X
                                                      : 0;
    // Each plain 16-bit mode overwrites the shared pixel format, so the last one listed decides
    // it. The colour key is computed after the new shifts are stored.
    if (m.bpp == 16 && m.flags == 0) {
        ZR_DSP_PIXEL_FORMAT &f = g_zr_dsp_state.format;
        zr_dsp_mask_shift(static_cast<uint16_t>(mode.rmask), &f.red_shift, &f.red_bits);
        zr_dsp_mask_shift(static_cast<uint16_t>(mode.gmask), &f.green_shift, &f.green_bits);
        zr_dsp_mask_shift(static_cast<uint16_t>(mode.bmask), &f.blue_shift, &f.blue_bits);
        g_zr_dsp_state.color_key = zr_dsp_rgb_to_16(255, 0, 255);
    }
    g_dsp.count++;
    // Grows as soon as the list is full: with a capacity of 100, the hundredth mode raises count
    // to 100 and capacity to 200. If it cannot grow, count steps back and the mode just added is
    // dropped.
    if (g_dsp.count == g_dsp.capacity) {
        if (g_dsp.capacity + 100 > 0x7FFF) {
            g_dsp.count--;
            return 0;  // the int16 indices cannot reach further
        }
        auto *grown = static_cast<ZR_VIDEO_MODE *>(zr_mem_realloc(
            g_dsp.modes, static_cast<std::size_t>(g_dsp.capacity + 100) * sizeof(ZR_VIDEO_MODE)));
        if (!grown) {
            g_dsp.count--;
            zr_dsp_error(kNoListMemory, nullptr, 0);
            return 0;
        }
        std::memset(grown + g_dsp.capacity, 0, 100 * sizeof(ZR_VIDEO_MODE));
        g_dsp.modes = grown;
        g_dsp.capacity += 100;
    }
    return 1;
}

// Opens DirectDraw just long enough to list the modes and read the desktop's, then releases the
// device; zr_dsp_apply_mode creates its own.
int zr_dsp_check_modes() {
    not_ready();
    // A second check starts from an empty list, so the modes are not listed twice.
    g_dsp.count = 0;
    pl::VideoService &v = pl::video();
    int step = 0;
    bool std_vga = false;
    pl::VideoMode desk;
    // ++step is never 0 here, so the chain runs on until a call fails, and step then picks the
    // message: 0 for create_device, 4 for enum_modes, 5 for display_mode. A further call in the
    // chain needs its own entry in kInitFailed.
    bool good =
        ok(v.create_device()) && ++step && ok(v.query_interface2()) && ++step &&
        ok(v.set_cooperative(g_zr_dsp_window, kCoopFlags)) && ++step && ok(v.caps(&std_vga)) && ++step &&
        ok(v.enum_modes(std_vga, [](const pl::VideoMode &m) { return zr_dsp_enum_mode_cb(m) != 0; })) &&
        ++step && ok(v.display_mode(&desk));
    if (!good) {
        v.release_device();
        g_dsp.device = false;
        zr_dsp_fatal(kInitFailed[step]);
        return 0;
    }
    // chosen takes the first match of the saved mode, desktop the last match of the desktop's. If
    // entries 4 and 9 both match the desktop and the saved mode is not listed, current and full
    // become 4, desktop and windowed 9.
    int16_t chosen = -1, desktop = -1, first_desktop = -1;
    for (int16_t i = 0; i < g_dsp.count; i++) {
        const ZR_VIDEO_MODE &m = g_dsp.modes[i];
        if (chosen < 0 && m.width == g_dsp.settings_width && m.height == g_dsp.settings_height &&
            m.bpp == g_dsp.settings_bpp)
            chosen = i;
        if (m.width == desk.width && m.height == desk.height && m.bpp == desk.bpp) {
            desktop = i;
            if (first_desktop < 0) first_desktop = i;
        }
    }
    if (chosen < 0) chosen = first_desktop;
    g_dsp.windowed = g_dsp.desktop = desktop;
    g_dsp.full = g_dsp.current = chosen;
    v.release_device();
    g_dsp.device = false;
    if (chosen < 0 || desktop < 0) {
        zr_dsp_error(kNoMode, nullptr, 0);
        return 0;
    }
    return 1;
}

// Returns the first match, so of entries that differ only in refresh rate the earliest wins.
// Standard VGA entries are passed over, mode X entries are not.
int16_t zr_dsp_find_mode(int width, int height, int16_t bpp) {
    for (int16_t i = 0; i < g_dsp.count; i++) {
        const ZR_VIDEO_MODE &m = g_dsp.modes[i];
        if (m.width == width && m.height == height && m.bpp == bpp && !(m.flags & ZR_MODE_STANDARD_VGA))
            return i;
    }
    return -1;
}

// Must run before g_dsp.current changes, since it clears the old index's check mark and then sets
// the new one. Without the all-modes submenu it returns early and leaves colors_256 and fullscreen
// alone.
void zr_dsp_check_mode_menu(int16_t index) {
    ZR_DSP_APP *app = g_dsp.app;
    if (!app || !app->all_modes_menu_pos) return;
    const ZR_VIDEO_MODE *m = zr_dsp_mode(index);
    if (!m) return;
    pl::WindowService &w = pl::win();
    pl::Menu menu = g_dsp.all_modes_menu;
    auto at = [&](int mode) { return static_cast<std::uint32_t>(app->all_modes_first_pos + mode); };
    if (g_dsp.current >= 0) w.check_item(menu, at(g_dsp.current), pl::By::position, false);
    g_dsp.colors_256 = m->bpp == dsp_colors_depth();
    w.check_item(menu, at(index), pl::By::position, true);
    // Small modes are used in fullscreen only.
    if (m->width < 640 || m->height < 480) g_dsp.fullscreen = 1;
    // Modes shallower than the virtual screen are greyed out, such as 8-bit modes under a 16-bit
    // virtual screen.
    for (int i = 0; i < g_dsp.count; i++)
        if (g_dsp.modes[i].bpp < g_zr_dsp_state.virtual_depth)
            w.enable_item(menu, at(i), pl::By::position, false);
}

namespace {
int switch_mode(int16_t index);
}

// switching is a counter, so a switch started inside another keeps it above zero until the
// outermost one returns.
int zr_dsp_switch_mode(int16_t index) {
    g_dsp.switching++;
    int r = switch_mode(index);
    g_dsp.switching--;
    return r;
}

namespace {
// Tries the requested mode, then the desktop mode in a window, then asks the window to close.
// Refusals come before any state has changed.
int switch_mode(int16_t index) {
    ZR_DSP_APP *app = g_dsp.app;
    const ZR_VIDEO_MODE *m = zr_dsp_mode(index);
    if (!app || !m) return ZR_SWITCH_REFUSED;
    if (m->width < app->min_width || m->height < app->min_height) {
        char text[128];
        std::snprintf(text, sizeof text, kTooSmall, app->min_width, app->min_height);
        zr_dsp_error(text, nullptr, 0);
        return ZR_SWITCH_REFUSED;
    }
    // This may turn fullscreen on for a small mode, so it has to come before the branch that
    // stores the index in full or windowed.
    zr_dsp_check_mode_menu(index);
    dsp_gl_finish();
    if (g_dsp.fullscreen) {
        if (dsp_gl()) dsp_detach_menu_and_caption();
        g_dsp.full = index;
    } else {
        dsp_attach_kept_menu();
        pl::win().set_style(g_zr_dsp_window, pl::win().style(g_zr_dsp_window) | pl::ws::overlappedwindow);
        g_dsp.windowed = index;
    }
    g_dsp.current = index;
    if (zr_dsp_apply_mode()) return ZR_SWITCH_DONE;
    g_dsp.fullscreen = 0;
    g_dsp.current = g_dsp.desktop;
    if (zr_dsp_apply_mode()) {
        zr_dsp_error(kFallback, nullptr, 0);
        return ZR_SWITCH_FALLBACK;
    }
    zr_dsp_error(kQuitting, "Fatal Error", 0);
    if (g_zr_dsp_window.v) pl::win().post_message(g_zr_dsp_window, pl::msg::close, 0, 0);
    return ZR_SWITCH_FAILED;
}
}  // namespace

// Finds the shift that brings the top bit of an 8-bit component to the top bit of the mask;
// negative means to the right. 0xF800 gives 5 bits and shift 8, 0x07E0 gives 6 and 3, 0x001F gives
// 5 and -3. An empty mask gives 0 and -8.
void zr_dsp_mask_shift(uint16_t mask, int16_t *shift, uint8_t *bits) {
    int ones = 0, zeros = 0;
    int top = 15;
    while (top >= 0 && !(mask & (1u << top))) top--;
    for (int b = 0; b <= top; b++) {
        if (mask & (1u << b))
            ones++;
        else
            zeros++;
    }
    if (bits) *bits = static_cast<uint8_t>(ones);
    if (shift) *shift = static_cast<int16_t>(zeros + ones - 8);
}

// Each round clears the lowest set bit, so 0x07E0 takes 6 rounds and 0 takes none.
uint8_t zr_dsp_count_bits(uint16_t value) {
    uint8_t n = 0;
    for (; value; value &= static_cast<uint16_t>(value - 1)) n++;
    return n;
}

namespace {

// DirectDraw's part of the apply: display mode, primary surface, back buffer or clipper, and the
// renderer slots of the depth pair. False leaves every object released.
bool apply_surfaces(const ZR_VIDEO_MODE *m, bool full) {
    pl::VideoService &v = pl::video();
    auto fail = [&] {
        zr_dsp_release();
        return false;
    };
    // Nothing has been created if this fails, so it returns directly; later failures go through
    // fail to release what exists.
    if (!ok(v.create_device())) return false;
    g_dsp.device = true;
    if (!ok(v.query_interface2()) || !ok(v.set_cooperative(g_zr_dsp_window, kCoopFlags))) return fail();
    if (!ok(v.set_display_mode(m->width, m->height, m->bpp, m->refresh,
                               (m->flags & ZR_MODE_STANDARD_VGA) != 0)))
        return fail();
    if (!full && zr_dsp_splash_shown()) zr_dsp_splash_paint(g_dsp.splash);
    if (!ok(v.create_primary(full, &g_dsp.primary)) || !ok(v.query_interface3(g_dsp.primary))) return fail();
    // Fullscreen uses the back buffer attached to the primary surface. A window gets an offscreen
    // surface of the mode's size instead, with a clipper on the primary.
    if (full) {
        if (!ok(v.attached_back(g_dsp.primary, &g_dsp.back))) return fail();
        g_zr_dsp_slots.show = (m->flags & ZR_MODE_X) ? zr_dsp_show_flip : zr_dsp_show_blt_full;
    } else {
        if (!ok(v.create_clipper(g_zr_dsp_window)) || !ok(v.set_clipper(g_dsp.primary))) return fail();
        if (!ok(v.create_offscreen(m->width, m->height, &g_dsp.back)) || !ok(v.query_interface3(g_dsp.back)))
            return fail();
        g_dsp.client_rect = pl::win().client_rect(g_zr_dsp_window);
        dsp_refresh_client_screen();
        g_zr_dsp_slots.show = zr_dsp_show_blt_window;
    }
    pl::SurfaceDesc desc;
    if (!ok(v.describe(g_dsp.back, &desc))) return fail();
    if (!full) g_dsp.back_rect = pl::Rect{0, 0, desc.width, desc.height};
    if (!zr_dsp_install_slots(g_zr_dsp_state.virtual_depth, desc)) return fail();
    return true;
}

}  // namespace

// Rebuilds the display for the current mode. The old surfaces go before anything is checked, so a
// result of 0 leaves the display down and the caller must apply another mode or close, as
// switch_mode does.
int zr_dsp_apply_mode() {
    ZR_DSP_APP *app = g_dsp.app;
    const ZR_VIDEO_MODE *m = dsp_current_mode();
    not_ready();
    zr_dsp_release();
    if (!app || !m) return 0;
    const bool full = g_dsp.fullscreen != 0;
    const bool gl = g_dsp.params && g_dsp.params->renderer_3d;
    // Done only on entering fullscreen; a change between two fullscreen modes must not overwrite
    // the kept window.
    if (full && !g_dsp.applied_fullscreen) dsp_keep_window();  // before it covers the mode
    if (gl ? !dsp_gl_apply_mode(*m) : !apply_surfaces(m, full)) return 0;
    g_dsp.slots_installed = 1;
    g_dsp.colors_256 = m->bpp == dsp_colors_depth();

    if (pl::width(g_dsp.client_rect) <= 0 || pl::height(g_dsp.client_rect) <= 0)
        g_dsp.client_rect = pl::Rect{0, 0, app->design_width, app->design_height};
    g_dsp.window_rect = pl::win().window_rect(g_zr_dsp_window);
    // place holds x, y, width and height: its right and bottom are sizes, not edges.
    pl::Rect place{g_dsp.window_rect.left, g_dsp.window_rect.top, pl::width(g_dsp.client_rect),
                   pl::height(g_dsp.client_rect)};
    // Back from fullscreen the window takes the place and size it had before.
    if (!full && g_dsp.applied_fullscreen && g_dsp.kept_valid) {
        const pl::Rect &k = g_dsp.kept_window;
        place = pl::Rect{k.left, k.top, pl::width(k), pl::height(k)};
    }
    zr_dsp_set_window_rect(place.left, place.top, place.right, place.bottom, nullptr);
    // Updated only here because the tests above need the state of the previous apply.
    g_dsp.applied_fullscreen = full;
    zr_dsp_update_menu();
    if (full) {
        // A picture too large for the mode is cut to the mode less its margins: at 640 wide with
        // margin_x 40, one wider than 600 runs from 20 to 620. The virtual screen then changes by
        // the difference, so 320 wide grows by 280.
        pl::Rect &p = g_dsp.picture;
        if (pl::width(p) > m->width - app->margin_x) {
            p.left = app->margin_x / 2;
            p.right = m->width - app->margin_x / 2;
        }
        if (pl::height(p) > m->height - app->margin_y) {
            p.top = app->margin_y / 2;
            p.bottom = m->height - app->margin_y / 2;
        }
        ZR_BITMAP *vs = &g_dsp.screen;
        zr_dsp_resize_virtual(vs, static_cast<int16_t>(pl::width(p) - vs->width),
                              static_cast<int16_t>(pl::height(p) - vs->height), &g_dsp.picture);
        zr_dsp_tick(0);
    }
    if (!g_dsp.minimized) zr_dsp_redraw();
    if (g_dsp.params) {
        if (g_dsp.params->mode_info) *g_dsp.params->mode_info = *m;
        if (g_dsp.params->screen) *g_dsp.params->screen = g_dsp.screen;
    }
    g_zr_dsp_state.ready = 1;
    if (app->out_ready) *app->out_ready = 1;
    dsp_publish_out();
    g_zr_dsp_state.draw = g_zr_dsp_state.soft_copy;
    g_zr_dsp_state.draw_transparent = g_zr_dsp_state.soft_copy_transparent;
    g_zr_dsp_slots.draw = g_zr_dsp_state.draw;
    // Runs after the software draw functions are stored, so they cannot overwrite a slot the hook
    // sets.
    if (gl && g_zr_dsp_slots.hook_3d) g_zr_dsp_slots.hook_3d();
    return 1;
}
