// The display on the real SDL back end: a window opens, a presented frame reaches the renderer
// with the palette's colours, the window follows a resize and switches to fullscreen and back.
// Skipped where no display can be opened.
#include <gtest/gtest.h>

#include <vector>

#include "display/zr_dsp.h"
#include "foundation/zr_io.h"
#include "platform/pl_sdl.h"
#include "platform/pl_sdl_display.h"
#include "tests/display/dsp_sdl_support.h"

namespace {

// Lets the window system catch up: messages are handled for a few rounds, 10 ms apart.
void pump(int rounds) {
    pl::Msg m;
    for (int i = 0; i < rounds; i++) {
        while (pl::win().peek_message(&m, true) && m.msg != pl::msg::quit) pl::win().dispatch_message(m);
        pl::sleep_ms(10);
    }
}

// Presents the virtual screen and reads back what the renderer drew: the colour at the centre
// and how many pixels have the wanted colour.
bool presented(std::uint32_t want, std::uint32_t *centre, long *matching) {
    pl::sdl_capture_next();
    zr_dsp_put_bitmap(zr_dsp_virtual_screen(), 0);
    zr_dsp_show();
    std::vector<std::uint32_t> px;
    int w = 0, h = 0;
    if (!pl::sdl_captured(&px, &w, &h)) return false;
    *centre = px[static_cast<std::size_t>(h / 2) * w + w / 2] & 0xFFFFFF;
    *matching = 0;
    for (std::uint32_t p : px) *matching += (p & 0xFFFFFF) == want;
    return true;
}

TEST(DspSdlSmoke, PresentsResizesAndSwitches) {
    static dsp::SdlStart start;
    if (!dsp::sdl_start(&start, "dsp_sdl_smoke.ini")) GTEST_SKIP() << "no display";
    ZR_DSP_PROGRAM &program = start.program;
    ZR_DSP_APP &app = start.app;
    ZR_DSP_PARAMS &params = start.params;
    const char *ini = start.ini;
    const int32_t &full = program.fullscreen;
    app.class_name = "ZRVANTO-SMOKE";
    app.title = "smoke";
    ASSERT_EQ(zr_dsp_init(&app), 1);
    // The display holds the instance lock now: a second start is told that one runs and asks it
    // to come forward.
    EXPECT_TRUE(pl::win().other_instance_raise(app.class_name));
    ZR_BITMAP &screen = program.screen;
    ASSERT_EQ(zr_dsp_open(&params), 1);
    zr_dsp_splashoff();
    pump(5);

    ZR_PALETTE pal{};
    pal.colors[3 * 7] = 0x20;
    pal.colors[3 * 7 + 1] = 0x80;
    pal.colors[3 * 7 + 2] = 0xC0;
    zr_pal_use(&pal);
    for (int i = 0; i < screen.width * screen.height; i++) screen.pixels[i] = 7;
    std::uint32_t rgb = 0;
    long matching = 0;
    ASSERT_TRUE(presented(0x2080C0u, &rgb, &matching));
    EXPECT_EQ(rgb, 0x2080C0u);
    EXPECT_GT(matching, 0);

    // A size set by the program reaches the virtual screen while the window is being sized.
    zr_dsp_wndproc(g_zr_dsp_window, pl::msg::entersizemove, 0, 0);
    pl::Rect w = pl::win().window_rect(g_zr_dsp_window);
    pl::win().set_window_pos(g_zr_dsp_window, w.left, w.top, pl::width(w) + 80, pl::height(w) + 40, false,
                             true);
    pump(5);
    EXPECT_EQ(zr_dsp_virtual_screen()->width, 400);
    EXPECT_EQ(zr_dsp_virtual_screen()->height, 240);

    EXPECT_EQ(zr_dsp_toggle_fullscreen(), 0);
    pump(5);
    EXPECT_EQ(full, 1);
    ZR_BITMAP *vs = zr_dsp_virtual_screen();
    for (int i = 0; i < vs->width * vs->height; i++) vs->pixels[i] = 7;
    // Scaled to the screen; without a window manager the X window keeps its size, so only part of
    // the picture may be on it.
    ASSERT_TRUE(presented(0x2080C0u, &rgb, &matching));
    EXPECT_GT(matching, 320L * 200);
    EXPECT_EQ(zr_dsp_toggle_fullscreen(), 1);
    pump(5);
    EXPECT_EQ(full, 0);

    zr_dsp_shutdown();
    pl::win().destroy_window(g_zr_dsp_window);
    zr_io_deinit();
    pl::remove(ini);
}

}  // namespace
