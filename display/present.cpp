// Opening the display, the virtual screen and its resize, and presentation: writing bitmaps into
// the locked surfaces, showing frames by blit or flip, and restoring lost surfaces.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "display/dsp_core.h"
#include "foundation/zr_mem.h"
#include "foundation/zr_sink.h"
#include "platform/pl_gl.h"

namespace {

// Attempts of a lock or show while the surface answers "still drawing" or "lost".
constexpr int kTries = 64;
const char kNoMemory[] =
    "Sorry, I can't allocate enough memory! Please close other applications and try again";
const char kShowFailed[] = "DDRVAL!=DD_OK";

bool ok(pl::DdResult r) {
    return r == pl::DdResult::ok;
}

}  // namespace

ZR_BITMAP *zr_dsp_virtual_screen() {
    return &g_dsp.screen;
}

// A return of 1 means the surface is locked and the caller must pair it with zr_dsp_unlock; on 0
// the descriptor is left cleared, since it is reset after each failed attempt. A surface that is
// still drawing is retried at once, with no pause, up to kTries times.
int zr_dsp_lock(pl::Surface surface, pl::Locked *desc) {
    *desc = pl::Locked{};
    for (int i = 0; i < kTries; i++) {
        pl::DdResult r = pl::video().lock(surface, desc);
        if (ok(r)) return 1;
        *desc = pl::Locked{};
        if (r == pl::DdResult::still_drawing) continue;
        // The platform's restore is called directly here: zr_dsp_restore would also redraw, and
        // the redraw locks a surface through this function again.
        if (r == pl::DdResult::surface_lost) {
            // A surface that cannot be restored now (fullscreen without focus) is drawn later.
            if (!ok(pl::video().restore(g_dsp.primary))) return 0;
            continue;
        }
        // Any other failure asks the window to close. The message is only posted, so the caller
        // still gets its 0 first and has to cope with it; running out of tries returns 0 without
        // this message.
        if (g_zr_dsp_window.v) pl::win().post_message(g_zr_dsp_window, pl::msg::close, 0, 0);
        return 0;
    }
    return 0;
}

void zr_dsp_unlock(pl::Surface surface) {
    pl::video().unlock(surface);
}

// Restoring brings back the surface memory but not its contents, so a successful restore is
// followed by a full redraw. The result is that of the restore alone.
pl::DdResult zr_dsp_restore() {
    pl::DdResult r = pl::video().restore(g_dsp.primary);
    if (ok(r)) zr_dsp_redraw();
    return r;
}

// Recomputes where the client area lies on the desktop, which changes whenever the window moves. A
// 640 x 480 client area whose corner is at (100, 50) gives 100, 50, 740, 530. Without a window the
// former rectangle stays.
void dsp_refresh_client_screen() {
    if (!g_zr_dsp_window.v) return;
    pl::Point a = pl::win().client_to_screen(g_zr_dsp_window, pl::Point{0, 0});
    g_dsp.client_screen =
        pl::Rect{a.x, a.y, a.x + pl::width(g_dsp.client_rect), a.y + pl::height(g_dsp.client_rect)};
}

int zr_dsp_show_blt_window() {
    dsp_refresh_client_screen();
    pl::Rect src{0, 0, pl::width(g_dsp.client_rect), pl::height(g_dsp.client_rect)};
    for (int i = 0; i < kTries; i++) {
        pl::DdResult r = pl::video().blt(g_dsp.primary, &g_dsp.client_screen, g_dsp.back, &src);
        if (ok(r)) return 1;
        // In a window the redraw inside zr_dsp_restore refills the back surface only, so 1 here
        // means the frame is ready there; the next show copies it to the primary.
        if (r == pl::DdResult::surface_lost) return ok(zr_dsp_restore()) ? 1 : 0;
        if (r != pl::DdResult::still_drawing) return 0;
    }
    return 0;
}

int zr_dsp_show_flip() {
    for (int i = 0; i < kTries; i++) {
        pl::DdResult r = pl::video().flip(g_dsp.primary);
        if (r == pl::DdResult::still_drawing) continue;
        // The redraw after a restore fills both buffers and flips between them itself, so the flip
        // is not tried again.
        if (r == pl::DdResult::surface_lost) zr_dsp_restore();
        break;
    }
    return 1;
}

// Source and target are the same rectangle, so the picture is copied without scaling and the
// borders around it are not touched.
int zr_dsp_show_blt_full() {
    for (int i = 0; i < kTries; i++) {
        pl::DdResult r = pl::video().blt(g_dsp.primary, &g_dsp.picture, g_dsp.back, &g_dsp.picture);
        if (ok(r)) return 1;
        if (r == pl::DdResult::surface_lost && ok(zr_dsp_restore())) return 1;
        if (r == pl::DdResult::still_drawing) continue;
        break;
    }
    // Reported once through the sink, which takes the display out of fullscreen for the box.
    if (!g_dsp.show_error_reported) {
        // Set before the report, so that a show failing while the message is up does not report a
        // second time.
        g_dsp.show_error_reported = 1;
        zr_dsp_error(kShowFailed, nullptr, 0);
    }
    return 0;
}

int zr_dsp_show() {
    return g_zr_dsp_slots.show ? g_zr_dsp_slots.show() : 0;
}

// Repeats the show in fullscreen only; the argument plays no part.
void zr_dsp_tick(int) {
    if (g_dsp.fullscreen && g_zr_dsp_slots.show) g_zr_dsp_slots.show();
}

// Writes a bitmap into the back surface; it becomes visible with the next show. Flag 1 centres it
// and stores the position in the caller's record: a 320 x 200 bitmap in a 640 x 480 area gets x =
// 160, y = 140. Otherwise the record's own x and y are used.
void zr_dsp_put_bitmap(ZR_BITMAP *bitmap, uint8_t flags) {
    // Without a surface (the OpenGL renderer) there is nothing to write into.
    if (!bitmap || !g_dsp.slots_installed || !g_zr_dsp_slots.present || !g_dsp.device) return;
    pl::Locked d;
    if (!zr_dsp_lock(g_dsp.back, &d)) return;
    if (flags & 1) {
        const ZR_VIDEO_MODE *m = dsp_current_mode();
        int w = g_dsp.fullscreen && m ? m->width : pl::width(g_dsp.client_rect);
        int h = g_dsp.fullscreen && m ? m->height : pl::height(g_dsp.client_rect);
        bitmap->x = static_cast<int16_t>((w - bitmap->width) / 2);
        bitmap->y = static_cast<int16_t>((h - bitmap->height) / 2);
    }
    g_zr_dsp_slots.present(&d, bitmap);
    zr_dsp_unlock(g_dsp.back);
}

int zr_dsp_present() {
    if (!g_dsp.slots_installed || !g_zr_dsp_slots.present || !g_dsp.device) return 1;
    // A copy of the record, sharing the same pixels, takes the desktop position. The primary
    // surface spans the desktop, so in a window the picture needs the client area's offset, while
    // the virtual screen's own x and y must stay as they are.
    ZR_BITMAP copy = g_dsp.screen;
    if (!g_dsp.fullscreen) {
        dsp_refresh_client_screen();
        copy.x = static_cast<int16_t>(g_dsp.client_screen.left);
        copy.y = static_cast<int16_t>(g_dsp.client_screen.top);
    }
    pl::Locked d;
    if (!zr_dsp_lock(g_dsp.primary, &d)) return 1;
    g_zr_dsp_slots.present(&d, &copy);
    zr_dsp_unlock(g_dsp.primary);
    return 1;
}

// Rebuilds the surfaces from the virtual screen. It returns 1 in each case, even when a lock
// failed or there was nothing to do, so the result says nothing about success.
int zr_dsp_redraw() {
    if (g_dsp.params && g_dsp.params->renderer_3d) return 1;
    if (!g_dsp.slots_installed || !g_zr_dsp_slots.present) return 1;
    pl::Locked d;
    if (!g_dsp.fullscreen) {
        if (!zr_dsp_lock(g_dsp.back, &d)) return 1;
        if (g_zr_dsp_state.palette_changed && g_zr_dsp_slots.set_palette)
            g_zr_dsp_slots.set_palette(&g_zr_dsp_state.palette);
        g_zr_dsp_slots.present(&d, &g_dsp.screen);
        zr_dsp_unlock(g_dsp.back);
        return 1;
    }
    ZR_BITMAP *splash = zr_dsp_splash_shown() ? zr_dsp_splash_bitmap() : nullptr;
    if (splash && splash->pixels) {
        // The splash is drawn into the virtual screen itself, replacing the picture held there,
        // and its palette, if it has one, is made current before the surfaces are written.
        zr_bit_fill(&g_dsp.screen, nullptr, 0);
        zr_bit_draw(&g_dsp.screen, splash, nullptr, nullptr, ZR_BIT_CENTER);
        if (g_zr_dsp_slots.set_palette && splash->palette) g_zr_dsp_slots.set_palette(splash->palette);
    } else if (g_zr_dsp_slots.set_palette) {
        g_zr_dsp_slots.set_palette(&g_zr_dsp_state.palette);
    }
    // Fullscreen has two buffers to fill: the first round writes the back one, the flip brings the
    // other to the back, and the second round writes the same picture there. A failed lock skips
    // only that round's picture.
    for (int round = 0; round < 2; round++) {
        if (round) pl::video().flip(g_dsp.primary);
        pl::video().fill(g_dsp.back, nullptr, 0);
        if (!zr_dsp_lock(g_dsp.back, &d)) continue;
        g_zr_dsp_slots.present(&d, &g_dsp.screen);
        zr_dsp_unlock(g_dsp.back);
    }
    return 1;
}

namespace {

// Centres the picture in the mode less the margins (fullscreen) or puts it at the origin.
void place(ZR_BITMAP *s, pl::Rect *picture) {
    const ZR_VIDEO_MODE *m = dsp_current_mode();
    ZR_DSP_APP *app = g_dsp.app;
    if (g_dsp.fullscreen && m) {
        // In an 800 x 600 mode without margins a 640 x 480 picture lands at (80, 60), with the
        // rectangle 80, 60, 720, 540. In a window the rectangle is left unchanged.
        s->x = static_cast<int16_t>((m->width - app->margin_x - s->width) / 2);
        s->y = static_cast<int16_t>((m->height - app->margin_y - s->height) / 2);
        if (picture) *picture = pl::Rect{s->x, s->y, s->x + s->width, s->y + s->height};
    } else {
        s->x = s->y = 0;
    }
}

}  // namespace

// Changes the virtual screen's size by dw and dh and replaces its pixels with a black-index or
// zero-filled block, so the old picture is lost and pointers to the former pixels become invalid.
// With both deltas 0 it only places the picture again.
void zr_dsp_resize_virtual(ZR_BITMAP *screen, int16_t dw, int16_t dh, pl::Rect *picture) {
    ZR_DSP_APP *app = g_dsp.app;
    const ZR_VIDEO_MODE *m = dsp_current_mode();
    // Without a mode there is nothing to bound the size by; hardware OpenGL keeps its size.
    if (!screen || !app || !m || dsp_gl_hardware()) return;
    place(screen, picture);
    if (dw == 0 && dh == 0) return;
    const int min_w = app->min_width, max_w = m->width - app->margin_x;
    const int min_h = app->min_height, max_h = m->height - app->margin_y;
    ZR_BITMAP n = *screen;
    int w = n.width, h = n.height;
    // A step that would leave the range is dropped whole, not shortened: at width 780 with a limit
    // of 800, dw = 40 leaves 780.
    if (w + dw >= min_w && w + dw <= max_w) w += dw;
    if (h + dh >= min_h && h + dh <= max_h) h += dh;
    if (w == n.width && h == n.height) return;
    if (g_dsp.params && g_dsp.params->keep_aspect) {
        // The side that changed more drives the other. With a 640 x 480 design, a width of 800
        // gives the height 800 * 480 / 640 = 600; if the limit is 560, the height becomes 560 and
        // the width follows back to 560 * 640 / 480 = 746.
        int dx = std::abs(n.width - w), dy = std::abs(n.height - h);
        if (dx >= dy) {
            h = w * app->design_height / app->design_width;
            // The derived side stays inside the mode too; the driving side follows it back.
            if (h > max_h || h < min_h) {
                // std::clamp needs its lower bound not above its upper one; the inner max keeps
                // that true when the margins push the limit below the minimum.
                h = std::clamp(h, min_h, std::max(min_h, max_h));
                w = std::clamp(h * app->design_width / app->design_height, min_w, std::max(min_w, max_w));
            }
        } else {
            w = h * app->design_width / app->design_height;
            if (w > max_w || w < min_w) {
                w = std::clamp(w, min_w, std::max(min_w, max_w));
                h = std::clamp(w * app->design_height / app->design_width, min_h, std::max(min_h, max_h));
            }
        }
        if (w == n.width && h == n.height) return;
    }
    // The record keeps sizes in 16 bits, so anything that does not fit is refused before the
    // casts.
    if (w <= 0 || h <= 0 || w > 0x7FFF || h > 0x7FFF) return;
    n.w = n.width = static_cast<int16_t>(w);
    n.h = n.height = static_cast<int16_t>(h);
    place(&n, picture);
    std::size_t bytes = zr_bit_image_bytes(n.bpp, w, h);
    auto *pixels = bytes ? static_cast<uint8_t *>(zr_mem_malloc(bytes)) : nullptr;
    if (!pixels) {
        zr_dsp_fatal(kNoMemory);
        return;
    }
    if (app->tag_memory) zr_mem_name(pixels, "ZR_DSP resize virtual buffer");
    std::memset(pixels, 0, bytes);
    // The old block goes only once the new one exists, so a failed allocation leaves the screen's
    // record and pixels usable.
    if (screen->pixels) zr_mem_free(screen->pixels);
    n.pixels = pixels;
    *screen = n;
    // The program holds its own copy of the record, which would otherwise still point at the freed
    // pixels. It is refreshed before on_resize runs.
    if (screen == &g_dsp.screen && g_dsp.params && g_dsp.params->screen) *g_dsp.params->screen = g_dsp.screen;
    zr_dsp_resize_rects();
    if (g_zr_dsp_state.opengl) pl::opengl().viewport(screen->x, screen->y, screen->width, screen->height);
    if (g_dsp.params && g_dsp.params->on_resize && g_dsp.opened) g_dsp.params->on_resize();
    if (g_zr_dsp_state.ready) zr_dsp_redraw();
}

// Needs g_dsp.app to be set beforehand. The params pointer is kept, not copied, so the record must
// outlive the open display.
int zr_dsp_open(ZR_DSP_PARAMS *params) {
    if (!params || !g_dsp.app) return 0;
    g_dsp.params = params;
    g_dsp.opened = 1;
    ZR_DSP_STATE &st = g_zr_dsp_state;
    uint8_t to = 0;
    switch (params->depth) {
        case 8:
            st.soft_copy = zr_bit_copy_soft_8;
            st.soft_copy_transparent = zr_bit_copy_transp_soft_8;
            st.virtual_depth = 8;
            break;
        case 16:
            st.soft_copy = zr_bit_copy_soft_16;
            st.soft_copy_transparent = zr_bit_copy_transp_soft_16;
            st.virtual_depth = 16;
            to = ZR_BIT_TO_16;
            break;
        case 24:
            st.soft_copy = zr_bit_copy_soft_24;
            st.soft_copy_transparent = zr_bit_copy_transp_soft_24;
            st.virtual_depth = 24;
            to = ZR_BIT_TO_24;
            break;
        case 32:
            st.soft_copy = zr_bit_copy_soft_32;
            st.soft_copy_transparent = zr_bit_copy_transp_soft_32;
            st.virtual_depth = 32;
            to = ZR_BIT_TO_32;
            break;
        // Any other depth, 15 included, counts as a virtual depth of 8 and uses the copies that
        // choose by the source's depth.
        default:
            st.soft_copy = zr_bit_copy_soft_bitmap;
            st.soft_copy_transparent = zr_bit_copy_transp_soft_bitmap;
            st.virtual_depth = 8;
            break;
    }
    if (to && g_dsp.screen.bpp != st.virtual_depth) zr_bit_convert(&g_dsp.screen, to);
    // Rounded up, so 15-bit pixels count as 2 bytes.
    g_dsp.bytes_per_pixel = (g_dsp.screen.bpp + 7) / 8;
    if (params->mode_info) std::memset(params->mode_info, 0, sizeof *params->mode_info);
    if (params->screen) *params->screen = ZR_BITMAP{};
    const ZR_VIDEO_MODE *m = dsp_current_mode();
    // A mode with fewer bits than the virtual screen is exchanged for one found for the same size
    // and the virtual depth; if there is none, the current mode stays.
    if (m && m->bpp < st.virtual_depth) {
        int16_t i = zr_dsp_find_mode(m->width, m->height, static_cast<int16_t>(st.virtual_depth));
        if (i >= 0) g_dsp.current = i;
    }
    int result = zr_dsp_apply_mode();
    if (g_zr_sink_hooks.input_activate) g_zr_sink_hooks.input_activate(1);
    zr_dsp_load_menu(g_dsp.app);
    // Read again, because the current mode index may have moved since m was taken.
    m = dsp_current_mode();
    if (result && g_dsp.fullscreen && m && !dsp_gl()) {
        // A few rounds of shows let the picture settle on both buffers of the chain.
        ZR_BITMAP copy = g_dsp.screen;
        int b = std::max(1, (m->bpp + 7) / 8);
        if (copy.width > 0)
            copy.height = static_cast<int16_t>(((copy.width / b) * (copy.height / b)) / copy.width);
        int rounds = m->width <= 320 ? 1100 : 220;
        std::uint32_t start = pl::tick_count();
        // Ends after the given rounds or about five seconds, whichever comes first. The unsigned
        // difference stays right when the tick count wraps around.
        for (int i = 0; i < rounds && pl::tick_count() - start <= 5000; i++) {
            zr_dsp_tick(0);
            for (int k = 0; k < 3; k++) zr_dsp_put_bitmap(&copy, 0);
            if (g_zr_dsp_slots.show) g_zr_dsp_slots.show();
        }
    }
    // Fullscreen and windowed operation each remember their own mode index.
    if (g_dsp.fullscreen) {
        g_dsp.full = g_dsp.current;
        dsp_detach_menu_and_caption();
    } else {
        g_dsp.windowed = g_dsp.current;
    }
    zr_dsp_check_mode_menu(g_dsp.current);
    return result;
}
