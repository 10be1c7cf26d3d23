// The game's frame reaching an open display: present_frame puts the game's screen on the display
// and present_game_and_flip shows it, as the installed way to present.
#include <gtest/gtest.h>

#include "display/picture/zr_pal.h"
#include "game/front/front.h"
#include "tests/display/dsp_support.h"

namespace {

using PresentTest = dsp::DspTest;

TEST_F(PresentTest, TheGamesScreenReachesTheDisplayWhenPresented) {
    ASSERT_TRUE(start());
    ZR_PALETTE pal{};
    for (int i = 0; i < 256; i++) {
        pal.colors[3 * i] = static_cast<uint8_t>(i);
        pal.colors[3 * i + 1] = static_cast<uint8_t>(255 - i);
        pal.colors[3 * i + 2] = 7;
    }
    zr_pal_use(&pal);
    g_game_screen = shared;
    for (int i = 0; i < shared.width * shared.height; i++)
        shared.pixels[i] = static_cast<uint8_t>(i % 5 + 40);
    game_seams_reset();
    install_present_seam();
    const int before = hl::frame_count();
    present_frame();
    EXPECT_EQ(hl::frame_count(), before) << "present_frame alone shows nothing";
    present_and_flip();
    ASSERT_EQ(hl::frame_count(), before + 1);
    const hl::Frame &f = hl::last_frame();
    ASSERT_EQ(f.width, 320);
    ASSERT_EQ(f.height, 200);
    ASSERT_EQ(f.bpp, 32);
    for (int i : {0, 1, 4, 321, 320 * 200 - 1}) {
        SCOPED_TRACE(i);
        const int index = i % 5 + 40;
        EXPECT_EQ(f.pixels[4 * i + 2], index);  // bytes blue, green, red
        EXPECT_EQ(f.pixels[4 * i + 1], 255 - index);
        EXPECT_EQ(f.pixels[4 * i], 7);
    }
    game_seams_reset();
    g_game_screen = ZR_BITMAP{};
}

}  // namespace
