// The menus and the input module on the real SDL back end, driven by synthetic SDL events: the
// English menu bar above the picture, a click through the Display menu, an Alt tap left with
// Escape, the keyboard's scan codes, the acquired mouse's relative mode and a virtual joystick.
// Skipped where no display can be opened.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "display/zr_dsp.h"
#include "foundation/zr_io.h"
#include "input/zr_input.h"
#include "platform/pl_sdl.h"
#include "platform/pl_sdl_display.h"
#include "platform/pl_sdl_events.h"
#include "tests/display/dsp_sdl_support.h"

namespace {

std::vector<std::pair<uint32_t, pl::WParam>> g_log;

pl::LResult game_proc(pl::Wnd w, uint32_t m, pl::WParam wp, pl::LParam lp) {
    if (m == pl::msg::entermenuloop || m == pl::msg::exitmenuloop || m == pl::msg::command)
        g_log.push_back({m, wp & 0xFFFF});
    zr_input_window_hook(w, m, wp, lp);
    return zr_dsp_wndproc(w, m, wp, lp);
}

std::string log_text() {
    std::string s;
    for (auto &[m, wp] : g_log)
        s += m == pl::msg::entermenuloop  ? "enter "
             : m == pl::msg::exitmenuloop ? "exit "
                                          : "command " + std::to_string(wp) + " ";
    g_log.clear();
    return s;
}

void pump(int rounds) {
    pl::Msg m;
    for (int i = 0; i < rounds; i++) {
        while (pl::win().peek_message(&m, true) && m.msg != pl::msg::quit) pl::win().dispatch_message(m);
        pl::sleep_ms(10);
    }
}

TEST(InputSdl, MenusKeysMouseAndJoystick) {
    static dsp::SdlStart start;
    if (!dsp::sdl_start(&start, "input_sdl_test.ini")) GTEST_SKIP() << "no display";
    int stick = pl::sdl_attach_virtual_joystick();  // before the input module looks for joysticks
    ZR_DSP_APP &app = start.app;
    ZR_DSP_PARAMS &params = start.params;
    const char *ini = start.ini;
    app.class_name = "ZRVANTO-INPUT-SDL";
    app.window_proc = game_proc;
    ASSERT_EQ(zr_dsp_init(&app), 1);
    ASSERT_EQ(zr_dsp_open(&params), 1);
    zr_dsp_splashoff();
    pump(10);
    pl::Wnd w = g_zr_dsp_window;

    // The bar strip above the picture: text pixels in it, the picture's colour below it.
    ZR_PALETTE pal{};
    pal.colors[3 * 7] = 0x20;
    pal.colors[3 * 7 + 1] = 0x80;
    pal.colors[3 * 7 + 2] = 0xC0;
    zr_pal_use(&pal);
    ZR_BITMAP *vs = zr_dsp_virtual_screen();
    for (int i = 0; i < vs->width * vs->height; i++) vs->pixels[i] = 7;
    pl::sdl_capture_next();
    zr_dsp_put_bitmap(vs, 0);
    zr_dsp_show();
    std::vector<std::uint32_t> px;
    int cw = 0, ch = 0;
    ASSERT_TRUE(pl::sdl_captured(&px, &cw, &ch));
    ASSERT_GE(ch, 220);
    int dark = 0;
    for (int y = 0; y < 20; y++)
        for (int x = 0; x < cw; x++) dark += (px[y * cw + x] & 0xFFFFFF) < 0x404040;
    EXPECT_GT(dark, 30);  // the texts of the bar
    EXPECT_EQ(px[25 * cw + cw / 2] & 0xFFFFFF, 0x2080C0u);
    EXPECT_EQ(pl::win().client_rect(w).bottom, 200);
    EXPECT_EQ(pl::win().client_to_screen(w, pl::Point{0, 0}).y - pl::win().window_rect(w).top, 20);

    // A click on "&Display" opens it; one on "Default &Size" picks it.
    ZR_INPUT_CONFIG cfg{0, 0};
    ASSERT_EQ(zr_input_init(&cfg), 1);
    g_log.clear();
    pl::sdl_push_click(w, 80, 10);
    pump(5);
    EXPECT_EQ(log_text(), "enter ");
    pl::sdl_push_click(w, 100, 119);
    pump(5);
    EXPECT_EQ(log_text(), "exit command 50005 ");

    // An Alt tap, then Escape: into the menu and out, no command.
    for (const char *k : {"Left Alt", "Escape"}) {
        pl::sdl_push_key(w, k, true);
        pl::sdl_push_key(w, k, false);
        pump(5);
    }
    EXPECT_EQ(log_text(), "enter exit ");

    // An Alt tap, then keys through the Game popup: Enter picks "&Back to Game" (40004), and its
    // key going up is no Alt+Enter.
    for (const char *k : {"Left Alt", "Down", "Return"}) {
        pl::sdl_push_key(w, k, true);
        pl::sdl_push_key(w, k, false);
        pump(3);
    }
    EXPECT_EQ(log_text(), "enter exit command 40004 ");
    EXPECT_EQ(start.program.fullscreen, 0);

    // With the focus, input on: the mouse in relative mode, the keyboard's state from key events.
    pl::sdl_push_focus(w, true);
    pump(3);
    zr_input_activate(1);
    EXPECT_TRUE(pl::sdl_relative_mouse());
    pl::sdl_push_key(w, "Left", true);
    pump(2);
    zr_input_poll();
    EXPECT_EQ(g_zr_input_keyboard[0xCB], 0x80);
    pl::sdl_push_key(w, "Left", false);
    pump(2);
    zr_input_poll();
    EXPECT_EQ(g_zr_input_keyboard[0xCB], 0);
    zr_input_activate(0);
    EXPECT_FALSE(pl::sdl_relative_mouse());

    // The virtual joystick: full left is 32 at 502, inside the dead zone nothing.
    if (stick >= 0) {
        pl::sdl_set_virtual_axis(stick, 0, -32768);
        zr_input_poll();  // acquires it
        EXPECT_EQ(zr_input_poll(), 1);
        EXPECT_EQ(g_zr_input_joystick[ZR_INPUT_LEFT], 32);
        pl::sdl_set_virtual_axis(stick, 0, -12000);
        zr_input_poll();
        EXPECT_EQ(g_zr_input_joystick[ZR_INPUT_LEFT], 0);
    }

    // Fullscreen: no bar over the picture until the menu opens over the GDI surface.
    auto face_pixels = [] {
        std::vector<std::uint32_t> p;
        int pw = 0, ph = 0;
        if (!pl::sdl_captured(&p, &pw, &ph)) return -1;
        int n = 0;
        for (int y = 0; y < 20 && y < ph; y++)
            for (int x = 0; x < pw; x++) n += (p[y * pw + x] & 0xFFFFFF) == 0xD4D0C8u;
        return n;
    };
    pl::sdl_push_key(w, "F4", true);
    pl::sdl_push_key(w, "F4", false);
    pump(10);
    ASSERT_EQ(start.program.fullscreen, 1);
    pl::sdl_capture_next();
    zr_dsp_put_bitmap(zr_dsp_virtual_screen(), 0);
    zr_dsp_show();
    EXPECT_EQ(face_pixels(), 0);
    pl::sdl_capture_next();
    pl::sdl_push_key(w, "Left Alt", true);
    pl::sdl_push_key(w, "Left Alt", false);
    pump(5);
    EXPECT_GT(face_pixels(), 1000);
    EXPECT_EQ(log_text(), "enter ");
    pl::sdl_push_key(w, "Escape", true);
    pl::sdl_push_key(w, "Escape", false);
    pump(3);
    EXPECT_EQ(log_text(), "exit ");

    zr_input_deinit();
    zr_dsp_shutdown();
    pl::win().destroy_window(w);
    zr_io_deinit();
    pl::remove(ini);
}

}  // namespace
