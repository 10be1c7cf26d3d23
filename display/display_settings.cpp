// The display's settings in section "Display" of the settings file, the orderly close and the
// shutdown.
#include <cstdio>
#include <cstring>

#include "display/dsp_core.h"
#include "foundation/zr_io.h"
#include "foundation/zr_mem.h"
#include "foundation/zr_sink.h"
#include "platform/pl_gl.h"

namespace {

// Loads the display's settings as text, writes them back, and takes the display down. The load
// runs before the window and the mode table exist, so it only leaves numbers in g_dsp for the
// later start steps. The close goes the other way: it saves while the current mode and rectangles
// are still valid, returns to the desktop mode, then releases the surfaces, the buffers and last
// the mode table.
const char kSection[] = "Display";
const char kRestoreFailed[] = "Error restoring video mode!";

// An empty value counts as a missing key, so callers fall back to their default in both cases. The
// buffer is terminated even when there is no settings file.
bool read(const char *key, char *buf, int size) {
    const char *ini = zr_io_ini_path();
    buf[0] = 0;
    if (!ini) return false;
    return zr_io_ini_get_string(kSection, key, buf, size, ini) && buf[0];
}

void write(const char *key, const char *value) {
    if (const char *ini = zr_io_ini_path()) zr_io_ini_set_string(kSection, key, value, ini);
}

}  // namespace

void zr_dsp_load_settings() {
    ZR_DSP_APP *app = g_dsp.app;
    char buf[256];
    long a, b, c, d;
    int depth;
    // All three numbers must parse: "800x600x16" is taken, "800x600" leaves the settings fields as
    // they were.
    if (read("Resolution", buf, sizeof buf) && std::sscanf(buf, "%ldx%ldx%d", &a, &b, &depth) == 3) {
        g_dsp.settings_width = static_cast<int32_t>(a);
        g_dsp.settings_height = static_cast<int32_t>(b);
        g_dsp.settings_bpp = static_cast<int16_t>(depth);
    }
    // Default: the design size as a client area, centred where the record's position is negative.
    pl::Rect outer = pl::win().adjust_window_rect(pl::Rect{0, 0, app->design_width, app->design_height},
                                                  pl::ws::overlappedwindow, true);
    pl::Point screen = pl::win().screen_size();
    // With a screen 1920 wide and an outer width of 656, a negative app->x gives (1920 - 656) / 2
    // = 632.
    long x = app->x >= 0 ? app->x : (screen.x - pl::width(outer)) / 2;
    long y = app->y >= 0 ? app->y : (screen.y - pl::height(outer)) / 2;
    char def[96];
    std::snprintf(def, sizeof def, "%ld,%ld,%ld,%ld", x, y, static_cast<long>(app->design_width),
                  static_cast<long>(app->design_height));

    int fullscreen = app->fullscreen_default;
    if (read("Fullscreen", buf, sizeof buf)) {
        char *end = nullptr;
        long v = std::strtol(buf, &end, 10);
        // Text without leading digits leaves end at buf, so the application's default stays and
        // fullscreen_read is not set. A "0" does set it.
        if (end != buf) {
            fullscreen = v != 0;
            g_dsp.fullscreen_read = 1;
        }
    }
    if (!read("WindowPosition", buf, sizeof buf)) std::snprintf(buf, sizeof buf, "%s", def);
    // The value just read is not stored yet: zr_dsp_set_window_rect branches on g_dsp.fullscreen
    // and must compute a window's rectangle here.
    if (!g_dsp.fullscreen && std::sscanf(buf, "%ld,%ld,%ld,%ld", &a, &b, &c, &d) == 4) {
        // Only the rectangle now; the virtual screen follows the first mode apply.
        dsp_loading_settings(true);
        zr_dsp_set_window_rect(static_cast<int>(a), static_cast<int>(b), static_cast<int>(c),
                               static_cast<int>(d), &g_dsp.window_rect);
        dsp_loading_settings(false);
    }
    g_dsp.fullscreen = fullscreen;
    if (!read("FullPosition", buf, sizeof buf)) std::snprintf(buf, sizeof buf, "%s", def);
    // The last two numbers are a size: "10,20,640,480" becomes the rectangle 10,20,650,500.
    if (std::sscanf(buf, "%ld,%ld,%ld,%ld", &a, &b, &c, &d) == 4)
        g_dsp.picture = pl::Rect{static_cast<int32_t>(a), static_cast<int32_t>(b),
                                 static_cast<int32_t>(a + c), static_cast<int32_t>(b + d)};
}

// Must follow the load, which would otherwise read this mark instead of the previous run's value.
void zr_dsp_mark_fullscreen() {
    write("Fullscreen", "1");
}

void zr_dsp_save_settings() {
    char buf[96];
    std::snprintf(buf, sizeof buf, "%d", g_dsp.fullscreen ? 1 : 0);
    write("Fullscreen", buf);
    if (const ZR_VIDEO_MODE *m = dsp_current_mode()) {
        std::snprintf(buf, sizeof buf, "%dx%dx%d", m->width, m->height, m->bpp);
        write("Resolution", buf);
    }
    // In fullscreen the window covers the mode: the window kept for its return is saved.
    pl::Rect w = dsp_window_place();
    // The place's width and height are the client's, which is what the load hands back to
    // zr_dsp_set_window_rect.
    std::snprintf(buf, sizeof buf, "%d,%d,%d,%d", w.left, w.top, pl::width(w), pl::height(w));
    write("WindowPosition", buf);
    const pl::Rect &p = g_dsp.picture;
    std::snprintf(buf, sizeof buf, "%d,%d,%d,%d", p.left, p.top, pl::width(p), pl::height(p));
    write("FullPosition", buf);
    if (g_zr_dsp_state.opengl) {
        const char *renderer = pl::opengl().get_string(pl::gl::renderer);
        const char *ini = zr_io_ini_path();
        if (renderer && ini) zr_io_ini_set_string("System", "Renderer", renderer, ini);
    }
}

void zr_dsp_close() {
    ZR_DSP_APP *app = g_dsp.app;
    if (g_zr_dsp_state.ready) {
        // Saved before the desktop mode becomes current, or that mode would be written as the
        // resolution.
        zr_dsp_save_settings();
        if (app) zr_lang_save(app->languages);
        if (g_dsp.screen.pixels) zr_bit_fill(&g_dsp.screen, nullptr, 0);
        zr_dsp_redraw();
    }
    const ZR_VIDEO_MODE *d = zr_dsp_mode(g_dsp.desktop);
    if (d && g_dsp.current != g_dsp.desktop && (d->width >= 640 || d->height >= 480)) {
        // zr_dsp_apply_mode takes no argument, so the wanted mode and the window state are set
        // first.
        g_dsp.current = g_dsp.desktop;
        g_dsp.fullscreen = 0;
        if (!zr_dsp_apply_mode()) zr_dsp_error(kRestoreFailed, nullptr, 0);
    }
    zr_dsp_release();
    zr_dsp_free_buffers();
    // Freed after the mode change above, which still needs the table.
    if (g_dsp.modes) zr_mem_free(g_dsp.modes);
    g_dsp.modes = nullptr;
    g_dsp.count = 0;
    g_dsp.capacity = 0;
}

void zr_dsp_shutdown() {
    g_dsp.opened = 0;
    // The ready flag must still be set here, because the close saves the settings only then.
    zr_dsp_close();
    g_zr_dsp_state.ready = 0;
    g_dsp.slots_installed = 0;
    dsp_clear_sink_hooks();
}

// The flags drop even without a device, so zr_dsp_on_size stops reacting in either case.
void zr_dsp_release() {
    g_zr_dsp_state.ready = 0;
    g_dsp.slots_installed = 0;
    if (g_dsp.app && g_dsp.app->out_ready) *g_dsp.app->out_ready = 0;
    if (!g_dsp.device) return;
    pl::VideoService &v = pl::video();
    // Both surfaces go before the device.
    if (g_dsp.back.v) v.release(g_dsp.back);
    if (g_dsp.primary.v) v.release(g_dsp.primary);
    v.release_device();
    g_dsp.back = g_dsp.primary = pl::Surface{};
    g_dsp.device = false;
}

// Pointers are cleared once freed, so a second call frees none of these blocks twice.
void zr_dsp_free_buffers() {
    if (g_dsp.screen.pixels) zr_mem_free(g_dsp.screen.pixels);
    g_dsp.screen.pixels = nullptr;
    if (g_dsp.screen.palette) zr_pal_free(g_dsp.screen.palette);
    g_dsp.screen.palette = nullptr;
    if (g_zr_dsp_state.scale_line) zr_mem_free(g_zr_dsp_state.scale_line);
    g_zr_dsp_state.scale_line = nullptr;
    g_zr_dsp_state.scale_line_capacity = 0;
    if (g_dsp.rects) {
        // Runs while g_dsp.rects still points to the list; the points below follow the same order.
        zr_dsp_rect_free_all();
        zr_list_destroy(g_dsp.rects);
        g_dsp.rects = nullptr;
    }
    if (g_dsp.points) {
        zr_dsp_point_float_free_all();
        zr_list_destroy(g_dsp.points);
        g_dsp.points = nullptr;
    }
    zr_dsp_error_release();
}
