// Display demonstration: opens the display as the game will (design size 320 x 200, an 8-bit
// virtual screen, the menu bar in the language of the data tree's DATA\LANGUAGE.INI), loads the
// game's palette and a picture of its data tree (made here when the data files are missing) and
// presents frames at 100 Hz from the periodic timer, with a marker that player 1's control bytes
// move (arrow keys, mouse, joystick; Space or button 1 changes its colour). Window resizing, F4
// and Alt+Enter, F9 for a screenshot, the menus and closing the window all go through the
// display and input modules.
//
//   zr_dspdemo [--frames N] [--shot] [--fullscreen]
//     --frames N    ends by itself after N frames
//     --shot        takes a screenshot before it ends
//     --fullscreen  switches to fullscreen once the first frame is shown
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "display/picture/zr_dsp_state.h"
#include "display/zr_dsp.h"
#include "foundation/zr_io.h"
#include "input/zr_input.h"
#include "input/zr_play.h"
#include "level/level.h"
#include "platform/pl_input.h"
#include "platform/pl_sdl.h"
#include "platform/pl_sdl_display.h"

namespace {

std::atomic<int> g_pending{0};
unsigned g_timer = 0;
bool g_closing = false;

ZR_DSP_PROGRAM g_program{};
ZR_DSP_APP g_app{};
ZR_DSP_PARAMS g_params{};
ZR_BITMAP &g_screen = g_program.screen;
ZR_BITMAP g_picture{};
ZR_PALETTE *g_palette = nullptr;
ZR_INPUT_CONFIG g_input{0, 0};
ZR_PLAYER_CONFIG g_players{0};
ZR_PLAYER g_player1{};
int g_marker_x = 160, g_marker_y = 100;            // in design coordinates
uint8_t g_marker_colour = 255, g_fire_colour = 0;  // the palette's brightest and darkest entries

// Runs on the timer thread: it only counts. Whether the display is active and ready is the window
// thread's state, read by the main loop.
void on_tick(std::uint32_t, void *) {
    g_pending.fetch_add(1);
}

pl::LResult demo_window(pl::Wnd w, uint32_t m, pl::WParam wp, pl::LParam lp) {
    // As in the game: "Back to Game" and "Exit" of the menu, then the input module's hook.
    if (m == pl::msg::command && (wp & 0xFFFF) == 40004)
        pl::win().post_message(w, pl::msg::lbuttondown, 0, 0);
    if (m == pl::msg::command && (wp & 0xFFFF) == 40005) pl::win().post_message(w, pl::msg::close, 0, 0);
    zr_input_window_hook(w, m, wp, lp);
    if (m == pl::msg::close && !g_closing) {
        g_closing = true;
        zr_timer_stop(&g_timer);
        g_pending = 0;
        zr_dsp_shutdown();
    }
    // After the user has moved or sized the window the demo goes on at once (the game waits for a
    // click, as it always did).
    if (m == pl::msg::exitsizemove) pl::win().post_message(w, pl::msg::lbuttondown, 0, 0);
    return zr_dsp_wndproc(w, m, wp, lp);
}

// A palette of four ramps and a picture of rings and bars: what the demo shows without data files.
ZR_PALETTE *made_palette() {
    ZR_PALETTE *p = zr_pal_alloc(nullptr);
    if (!p) return nullptr;
    for (int i = 0; i < 256; i++) {
        int k = i & 63;
        uint8_t v = static_cast<uint8_t>(k * 4 + k / 16);
        uint8_t *c = &p->colors[3 * i];
        switch (i >> 6) {
            case 0:
                c[0] = v, c[1] = v / 4, c[2] = 0;
                break;
            case 1:
                c[0] = 255 - v / 2, c[1] = v, c[2] = v / 3;
                break;
            case 2:
                c[0] = 0, c[1] = 255 - v / 2, c[2] = v;
                break;
            default:
                c[0] = v, c[1] = v, c[2] = 255;
                break;
        }
    }
    return p;
}

bool made_picture(ZR_BITMAP *b) {
    ZR_BIT_RECT r{0, 0, 320, 200};
    if (!zr_bit_alloc(b, &r, 8)) return false;
    for (int y = 0; y < 200; y++)
        for (int x = 0; x < 320; x++) {
            double dx = x - 160, dy = (y - 100) * 1.2;
            int ring = static_cast<int>(std::sqrt(dx * dx + dy * dy) / 3);
            int v = (ring + (x / 40 + y / 25) * 16) & 255;
            if (y > 180) v = x * 256 / 320;  // a ramp of every colour along the bottom
            b->pixels[y * 320 + x] = static_cast<uint8_t>(v);
        }
    return true;
}

// Player 1's control bytes move the marker: a key or button (0x80) two pixels a tick, a mouse
// or joystick deflection by its size.
void move_marker(int ticks) {
    auto step = [&](uint8_t c) { return c == 0 ? 0 : (c & 0x80) ? 2 * ticks : std::max(1, c * ticks / 16); };
    const uint8_t *c = g_player1.control;
    g_marker_x = std::clamp(g_marker_x + step(c[3]) - step(c[2]), 0, 319);
    g_marker_y = std::clamp(g_marker_y + step(c[1]) - step(c[0]), 0, 199);
}

void draw_marker() {
    ZR_BITMAP &s = g_screen;
    if (!s.pixels || s.width <= 0 || s.height <= 0) return;
    int cx = g_marker_x * s.width / 320, cy = g_marker_y * s.height / 200;
    bool firing = g_player1.control[6] != 0;
    for (int y = std::max(0, cy - 5); y <= std::min(s.height - 1, cy + 5); y++)
        for (int x = std::max(0, cx - 5); x <= std::min(s.width - 1, cx + 5); x++)
            s.pixels[y * s.width + x] = firing ? g_fire_colour : g_marker_colour;
}

// The picture scaled to the virtual screen, a bar moving across it and cycling colours.
void draw_frame(int frame) {
    ZR_BITMAP &s = g_screen;
    if (!s.pixels || s.width <= 0 || s.height <= 0) return;
    const ZR_BITMAP &p = g_picture;
    int bar = (frame * 2) % (s.width + 40) - 40;
    for (int y = 0; y < s.height; y++) {
        const uint8_t *src = p.pixels + (y * p.height / s.height) * p.width;
        uint8_t *dst = s.pixels + y * s.width;
        for (int x = 0; x < s.width; x++) {
            uint8_t v = src[x * p.width / s.width];
            if (x >= bar && x < bar + 40) v = static_cast<uint8_t>(192 + ((x - bar) + frame) % 64);
            dst[x] = v;
        }
    }
}

}  // namespace

int main(int argc, char **argv) {
    long frames = -1;
    bool shot = false, go_fullscreen = false;
    for (int i = 1; i < argc; i++) {
        if (!std::strcmp(argv[i], "--frames") && i + 1 < argc)
            frames = std::strtol(argv[++i], nullptr, 10);
        else if (!std::strcmp(argv[i], "--shot"))
            shot = true;
        else if (!std::strcmp(argv[i], "--fullscreen"))
            go_fullscreen = true;
    }
    pl::install_sdl();

    // The game's data tree when it is there (packed or loose); without it the demo makes its own.
    static char ini_name[] = "dspdemo.ini";
    static char resource_name[] = "RESOURCE.DAT";
    static ZR_FILE_CONFIG files{0, pl::file_exists(resource_name) ? resource_name : nullptr, ini_name};
    zr_io_init(&files);

    zr_dsp_program_fill(&g_program, &g_app, &g_params);
    g_app.title = "zrvanto display demo";
    g_app.window_proc = demo_window;
    g_app.languages = zr_lang_load("DATA\\LANGUAGE.INI");
    // The game's English splash while the display starts, when the data tree has one.
    if (zr_dsp_splashon("DATA\\TEXTS.TXT", "Splash_ENG", &g_app)) pl::sleep_ms(1000);
    if (!zr_dsp_init(&g_app)) {
        std::fprintf(stderr, "zr_dspdemo: the display could not start (or another instance runs)\n");
        return 1;
    }
    zr_input_init(&g_input);
    zr_play_init(&g_players);
    zr_play_register(&g_player1);
    zr_play_setup(&g_player1, 1, pl::dik::up, pl::dik::down, pl::dik::left, pl::dik::right, pl::dik::i,
                  pl::dik::o, pl::dik::space, pl::dik::b);
    zr_input_check_joystick();
    // As in the game: a fatal error of the level engine, or its quit request, closes the window.
    g_level_hooks.request_quit = zr_dsp_quit;
    if (!zr_dsp_open(&g_params)) {
        std::fprintf(stderr, "zr_dspdemo: no video mode could be applied\n");
        zr_dsp_shutdown();
        return 1;
    }
    char pal_name[64] = "";
    zr_io_ini_get_string("Application", "PALFile", pal_name, sizeof pal_name, "DATA\\TEXTS.TXT");
    g_palette = pal_name[0] ? zr_pal_load(pal_name) : nullptr;
    bool loaded = false;
    for (const char *name : {"LEVEL\\GFX\\SPACE.PCX", "DATA\\SPLASH_E.PCX"}) {
        if (zr_io_exists(name, 3) && zr_bit_load(&g_picture, name, ZR_BIT_LOAD_PALETTE) &&
            g_picture.bpp == 8 && g_picture.width > 0 && g_picture.height > 0) {
            loaded = true;
            break;
        }
        zr_bit_free(&g_picture);
        g_picture = ZR_BITMAP{};
    }
    if (!loaded && !made_picture(&g_picture)) return 1;
    if (!g_palette && g_picture.palette) g_palette = zr_pal_alloc(g_picture.palette);
    if (!g_palette) g_palette = made_palette();
    zr_pal_use(g_palette);
    for (int i = 0, best = -1, worst = 1 << 30; i < 256; i++) {
        const uint8_t *c = &g_palette->colors[3 * i];
        int sum = c[0] + c[1] + c[2];
        if (sum > best) best = sum, g_marker_colour = static_cast<uint8_t>(i);
        if (sum < worst) worst = sum, g_fire_colour = static_cast<uint8_t>(i);
    }
    g_timer = zr_timer_start(on_tick, 10);
    if (!g_timer) return 1;
    zr_dsp_splashoff();  // removes the splash and shows the main window
    zr_dsp_set_active(1);

    int result = 0;
    long shown = 0;
    int frame = 0;
    for (;;) {
        pl::Msg m;
        if (pl::win().peek_message(&m, true)) {
            if (m.msg == pl::msg::quit) {
                result = static_cast<int>(m.wp);
                break;
            }
            pl::win().dispatch_message(m);
            continue;
        }
        if (!(g_program.active && g_program.ready))
            g_pending = 0;  // ticks of an inactive display draw nothing
        if (g_pending.load() == 0) {
            pl::sleep_ms(1);
            continue;
        }
        int ticks = std::min(g_pending.exchange(0), 20);
        frame += ticks;
        zr_input_poll();
        zr_play_update();
        move_marker(ticks);
        draw_frame(frame);
        draw_marker();
        zr_dsp_put_bitmap(&g_screen, 0);
        zr_dsp_show();
        shown++;
        if (go_fullscreen && shown == 1)
            pl::win().post_message(g_zr_dsp_window, pl::msg::syskeyup, pl::vk::return_, 0);
        if (frames >= 0 && shown >= frames) {
            if (shot) zr_dsp_snapshot();
            request_quit();
            frames = -1;
        }
    }
    zr_bit_free(&g_picture);
    zr_pal_free(g_palette);
    zr_lang_free(g_app.languages);
    zr_play_deinit();
    zr_input_deinit();
    zr_io_deinit();
    return result;
}
