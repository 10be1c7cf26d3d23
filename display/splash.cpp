// The splash window: a picture with its palette and an optional line of text in the middle of the
// screen while the program starts, and the process-priority switch.
#include <cstdlib>
#include <string>

#include "display/dsp_core.h"
#include "foundation/zr_io.h"
#include "foundation/zr_mem.h"

namespace {

// Shows a start-up picture named in an ini section and takes it down again. zr_dsp_splashon loads
// the bitmap, brings it to one byte per pixel and a width divisible by four, creates the window
// and fills g_splash. The window procedure paints from g_splash, and zr_dsp_splashoff destroys the
// window, frees the picture and shows the main window. The handle is kept in g_dsp.splash, the
// rest in g_splash.
const char kClass[] = "Splash Screen";

struct Splash {
    bool shown = false;  // the window and its picture exist
    // Outlasts a single splash, so the window class is registered once for repeated use.
    bool registered = false;
    ZR_BITMAP bitmap = {};
    pl::Rgb palette[256] = {};
    std::string text;
    pl::Point text_at;
    pl::Rgb color;
};
Splash g_splash;

int read_int(const char *file, const char *section, const char *key) {
    char buf[64];
    zr_io_ini_get_string(section, key, buf, sizeof buf, file);
    return std::atoi(buf);
}

// Widens a 4-bit picture to one byte per pixel, keeping its palette.
bool expand_4(ZR_BITMAP *b) {
    ZR_BIT_RECT r{0, 0, b->width, b->height};
    ZR_BITMAP n;
    if (!zr_bit_alloc(&n, &r, 8)) return false;
    int row = zr_bit_row_bytes(4, b->width);
    for (int y = 0; y < b->height; y++)
        for (int x = 0; x < b->width; x++) {
            // Two pixels share a byte, the left one in the high half: 0x3A gives 3, then 10.
            uint8_t byte = b->pixels[y * row + x / 2];
            n.pixels[y * b->width + x] = (x & 1) ? (byte & 0x0F) : (byte >> 4);
        }
    // The palette moves to the new bitmap. Clearing the old pointer first keeps zr_bit_free from
    // releasing it.
    n.palette = b->palette;
    b->palette = nullptr;
    zr_bit_free(b);
    *b = n;
    return true;
}

void drop_bitmap() {
    zr_bit_free(&g_splash.bitmap);
    g_splash.bitmap = ZR_BITMAP{};
}

}  // namespace

int zr_dsp_splash_shown() {
    return g_splash.shown && g_dsp.splash.v != 0;
}

// The pointer refers to g_splash itself, and its pixels last only until zr_dsp_splashoff.
ZR_BITMAP *zr_dsp_splash_bitmap() {
    return g_splash.shown ? &g_splash.bitmap : nullptr;
}

// Returns 1 once the window is up. A splash already showing is taken down first, even if the
// arguments are then refused.
int zr_dsp_splashon(const char *string_file, const char *section, ZR_DSP_APP *app) {
    if (g_splash.shown) zr_dsp_splashoff();
    if (!string_file || !section || !app) return 0;
    char name[256];
    zr_io_ini_get_string(section, "Bitmap", name, sizeof name, string_file);
    if (!name[0]) return 0;
    ZR_BITMAP &b = g_splash.bitmap;
    if (!zr_bit_load(&b, name, ZR_BIT_LOAD_PALETTE)) {
        b = ZR_BITMAP{};
        return 0;
    }
    // Only pictures of one byte per pixel with their own palette can be painted.
    if (b.bpp == 4 && b.palette && !expand_4(&b)) {
        drop_bitmap();
        return 0;
    }
    if (b.bpp != 8 || !b.palette || b.width <= 0 || b.height <= 0) {
        drop_bitmap();
        return 0;
    }
    // Rounds the width up to a multiple of four: 318 becomes 320. A width close to the int16 limit
    // wraps to a negative value, which the test on r.w catches.
    if (b.width % 4) {
        ZR_BIT_RECT r{0, 0, static_cast<int16_t>((b.width + 3) & ~3), b.height};
        ZR_BITMAP wide;
        if (r.w <= 0 || !zr_bit_alloc(&wide, &r, 8)) {
            drop_bitmap();
            return 0;
        }
        zr_bit_draw(&wide, &b, nullptr, nullptr, ZR_BIT_SOFTWARE);
        wide.palette = b.palette;
        // Both bitmaps refer to the palette for a moment, so the extra count keeps it alive when
        // the old bitmap is freed.
        b.palette->count++;
        zr_bit_free(&b);
        b = wide;
    }
    pl::WindowService &w = pl::win();
    if (!g_splash.registered) {
        pl::ClassDesc cls;
        cls.name = kClass;
        cls.proc = zr_dsp_splash_wndproc;
        cls.arrow_cursor = true;
        if (!w.register_class(cls)) {
            drop_bitmap();
            return 0;
        }
        g_splash.registered = true;
    }
    const std::uint32_t style = pl::ws::popup | pl::ws::visible | pl::ws::dlgframe;
    pl::Rect outer = w.adjust_window_rect(pl::Rect{0, 0, b.width, b.height}, style, false);
    pl::Point screen = w.screen_size();
    int ow = pl::width(outer), oh = pl::height(outer);
    int x = (screen.x - ow) / 2, y = (screen.y - oh) / 2;
    // Created hidden, because the palette, text and position are filled in only afterwards.
    pl::Wnd wnd = w.create_window(kClass, "", style & ~pl::ws::visible, pl::Rect{x, y, x + ow, y + oh}, true);
    if (!wnd.v) {
        drop_bitmap();
        return 0;
    }
    for (int i = 0; i < 256; i++)
        g_splash.palette[i] =
            pl::Rgb{b.palette->colors[3 * i], b.palette->colors[3 * i + 1], b.palette->colors[3 * i + 2]};
    char text[256];
    zr_io_ini_get_string(section, "Text", text, sizeof text, string_file);
    g_splash.text = text;
    g_splash.text_at = pl::Point{};
    g_splash.color = pl::Rgb{};
    if (text[0]) {
        g_splash.text_at =
            pl::Point{read_int(string_file, section, "PosX"), read_int(string_file, section, "PosY")};
        // The casts keep the low eight bits, so 256 becomes 0.
        g_splash.color = pl::Rgb{static_cast<uint8_t>(read_int(string_file, section, "ColorR")),
                                 static_cast<uint8_t>(read_int(string_file, section, "ColorG")),
                                 static_cast<uint8_t>(read_int(string_file, section, "ColorB"))};
    }
    // Must be set before the window is shown, since painting returns early without it.
    g_splash.shown = true;
    g_dsp.splash = wnd;
    w.show_window(wnd, pl::sw::show);
    zr_dsp_splash_paint(wnd);
    w.show_cursor(false);
    pl::set_priority(pl::Priority::realtime);
    if (!g_dsp.app) g_dsp.app = app;
    dsp_register_sink_hooks();
    return 1;
}

void zr_dsp_splash_paint(pl::Wnd window) {
    if (g_dsp.fullscreen || !g_splash.shown) return;
    pl::Picture8 p;
    p.pixels = g_splash.bitmap.pixels;
    p.width = g_splash.bitmap.width;
    p.height = g_splash.bitmap.height;
    p.palette = g_splash.palette;
    p.text = g_splash.text.empty() ? nullptr : g_splash.text.c_str();
    p.text_at = g_splash.text_at;
    p.text_color = g_splash.color;
    pl::win().paint_picture(window, p);
}

pl::LResult zr_dsp_splash_wndproc(pl::Wnd wnd, uint32_t m, pl::WParam wp, pl::LParam lp) {
    if (m == pl::msg::paint) {
        if (g_dsp.fullscreen) {
            pl::win().def_window_proc(wnd, m, wp, lp);  // validates
            return 0;
        }
        zr_dsp_splash_paint(wnd);
    } else if (m == pl::msg::ncpaint && g_dsp.fullscreen) {
        // In full screen the frame is not drawn, so it cannot appear over the display.
        return 0;
    }
    return pl::win().def_window_proc(wnd, m, wp, lp);
}

void zr_dsp_splashoff() {
    if (g_splash.shown) {
        pl::Wnd wnd = g_dsp.splash;
        // The flag and the handle are cleared before the window is destroyed, so a message
        // arriving during destruction does not paint from a picture about to be freed.
        g_splash.shown = false;
        g_dsp.splash = pl::Wnd{};
        pl::win().destroy_window(wnd);
        drop_bitmap();
        g_splash.text.clear();
    }
    // From here on the steps also run when no splash was showing.
    ZR_DSP_APP *app = g_dsp.app;
    if (g_zr_dsp_window.v) pl::win().show_window(g_zr_dsp_window, app ? app->show_command : pl::sw::show);
    pl::win().show_cursor(false);
    if (g_dsp.fullscreen) {
        if (g_dsp.screen.pixels) zr_bit_fill(&g_dsp.screen, nullptr, 0);
        zr_dsp_redraw();
    }
    pl::set_priority(pl::Priority::high);
}

// Only the value 1 means high; any other number gives normal priority and makes the display
// inactive.
void zr_dsp_set_priority(int high) {
    pl::set_priority(high == 1 ? pl::Priority::high : pl::Priority::normal);
    zr_dsp_set_active(high == 1);
}

// Frees the picture and resets all state, including the class registration flag, but does not
// destroy a window.
void dsp_splash_forget() {
    drop_bitmap();
    g_splash = Splash{};
}
