// The picture overlay of the attract cycle: a FLIC played by its own delay on the virtual clock,
// its colours faded to black, ended at once by input, then the next entry.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "display/picture/zr_flic.h"
#include "platform/headless/hl.h"
#include "tests/game/sim_support.h"
#include "tools/writers/flic.h"

namespace {

int g_presents = 0;

class PictureTest : public gs::SimTest {
  protected:
    void SetUp() override {
        gs::SimTest::SetUp();
        g_presents = 0;
        g_game_seams.present_and_flip = [] { ++g_presents; };
        g_game_screen = ZR_BITMAP{};
        g_game_screen.width = g_game_screen.w = 320;
        g_game_screen.height = g_game_screen.h = 200;
        g_game_screen.bpp = 8;
        g_game_screen.pixels = screen_.data();
        front_reset();
        const uint8_t rgb[6] = {200, 100, 0, 45, 45, 45};
        const std::vector<uint8_t> a(4 * 2, 10), b(4 * 2, 11);
        writers::FlicFile f;
        f.width = 4;
        f.height = 2;
        f.speed = 50;
        f.chunks = {
            writers::FlicFrame{
                0xF1FA, {{4, writers::flic_color(10, 2, rgb)}, {15, writers::flic_brun(4, 2, a.data())}}},
            writers::FlicFrame{0xF1FA, {{15, writers::flic_brun(4, 2, b.data())}}}};
        gs::put("DATA/T.FLC", writers::flic_write(f));
        gs::put_text("data/demos.dat", {"@DATA\\T.FLC", "$100 level\\alien.def"});
    }
    void TearDown() override {
        if (g_picture_state) zr_flic_close(&g_picture);
        g_picture_state = 0;
        g_game_screen = ZR_BITMAP{};
        g_front = GAME_FRONT{};
        gs::SimTest::TearDown();
    }
};

TEST_F(PictureTest, APicturePlaysByItsDelayFadesAndHandsOverToTheNextEntry) {
    Demo_Init();
    ASSERT_EQ(g_picture_state, 1);
    EXPECT_EQ(g_front.picture_active, 1);
    EXPECT_EQ(g_flags.showing_countdown, 1.0f);
    EXPECT_EQ(g_presents, 1);
    EXPECT_EQ(g_picture.frame, 0);
    // Each frame waits for its delay on the virtual clock.
    for (int frame = 1; frame <= 2; ++frame) {
        SCOPED_TRACE(frame);
        const uint16_t before = g_picture.frame;
        EXPECT_EQ(picture_step(&g_picture, 1), 1);
        if (g_picture.frame == before) {
            hl::advance(50);
            EXPECT_EQ(picture_step(&g_picture, 1), 1);
        }
        EXPECT_EQ(g_picture.frame, frame);
        EXPECT_EQ(picture_step(&g_picture, 1), 1);
        EXPECT_EQ(g_picture.frame, frame) << "shown before its delay";
        hl::advance(50);
    }
    int steps = 0;
    while (picture_step(&g_picture, 1) && steps < 100) {
        ++steps;
        for (int i = 10; i < 12; ++i)
            for (int c = 0; c < 3; ++c)
                ASSERT_LE(g_picture.palette->colors[i * 3 + c], 200 - 10 * (steps + 1));
    }
    EXPECT_EQ(steps + 1, 20);  // 200 down to 0 by 10 a frame; the first step ran above
    picture_end(&g_picture);
    EXPECT_EQ(g_front.picture_active, 0);
    EXPECT_EQ(g_flags.showing_countdown, 100.0f);  // the next entry
    EXPECT_EQ(g_flags.level_loaded, 1);
}

// The main loop waits for the picture's next step: until the next frame is due by the
// animation's clock, a millisecond a step while it fades or is left, and never for a first frame.
TEST_F(PictureTest, TheLoopWaitsUntilTheNextFrameIsDue) {
    Demo_Init();
    ASSERT_EQ(g_picture_state, 1);
    EXPECT_EQ(picture_wait_ms(&g_picture, 1), 0u);
    EXPECT_EQ(picture_wait_ms(&g_picture, 2), 1u);
    ASSERT_EQ(picture_step(&g_picture, 1), 1);
    ASSERT_EQ(g_picture.frame, 1);
    EXPECT_EQ(picture_wait_ms(&g_picture, 1), 50u);
    hl::advance(20);
    EXPECT_EQ(picture_wait_ms(&g_picture, 1), 30u);
    EXPECT_EQ(picture_step(&g_picture, 1), 1);
    EXPECT_EQ(g_picture.frame, 1) << "shown before it was due";
    hl::advance(30);
    EXPECT_EQ(picture_wait_ms(&g_picture, 1), 0u);
    ASSERT_EQ(picture_step(&g_picture, 1), 1);
    ASSERT_EQ(g_picture.frame, 2);
    hl::advance(80);
    EXPECT_EQ(picture_wait_ms(&g_picture, 1), 1u);  // the last frame shown: the fade, a step a pass
    g_picture.frame = 1;
    g_picture.delay = 0;
    EXPECT_EQ(picture_wait_ms(&g_picture, 1), 1u);  // no delay of its own: a frame a pass
}

TEST_F(PictureTest, InputEndsAPictureAtOnceAndAPictureThatCannotOpenIsSkipped) {
    Demo_Init();
    ASSERT_EQ(g_picture_state, 1);
    EXPECT_EQ(picture_step(&g_picture, 2), 0);
    picture_end(&g_picture);
    EXPECT_EQ(g_flags.showing_countdown, 100.0f);

    gs::put_text("data/demos.dat", {"@DATA\\MISSING.FLC", "$200 level\\alien.def"});
    g_demo_index = 0;
    Demo_Init();
    EXPECT_EQ(g_front.picture_active, 0);
    EXPECT_EQ(g_flags.showing_countdown, 200.0f);
}

}  // namespace
