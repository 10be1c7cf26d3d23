// Frame drawing: stars reborn and plotted, planets far to near, the credits' widths, the head-up
// display's lives, pellets and missing sprites, and the resize callback.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "display/picture/zr_bit.h"
#include "tests/game/sim_support.h"

namespace {

// Tests draw through render_frame or draw_hud into screen_, one byte per pixel and 320 to a row,
// then read the result back with pixel and runs. Expected places are worked out from the centre
// and projection factors in g_view, so they follow the view that start() sets up. The drawing code
// keeps state in globals such as g_front, g_flags and g_stars. The fixture therefore clears
// g_front on both sides of a test and seeds the random generator, and tests that compare pixels
// blank the screen first.
class FrameTest : public gs::SimTest {
  protected:
    void SetUp() override {
        gs::SimTest::SetUp();
        g_front = GAME_FRONT{};
        pl::crt_srand(7);
    }
    void TearDown() override {
        g_front = GAME_FRONT{};
        gs::SimTest::TearDown();
    }
    void clear_screen() { std::fill(screen_.begin(), screen_.end(), 0); }
    uint8_t pixel(int x, int y) const { return screen_[y * 320 + x]; }
    // Runs of lit pixels along pixel row y, from x0 on.
    int runs(int y, int x0 = 0) const {
        // Counts dark-to-lit edges: the pixels 0 5 5 0 7 give 2. A run already lit at x0 counts as
        // one, and testing x == x0 first keeps the look to the left from leaving the row when x0
        // is 0.
        int n = 0;
        for (int x = x0; x < 320; ++x) n += pixel(x, y) != 0 && (x == x0 || pixel(x - 1, y) == 0);
        return n;
    }
    // Overwrites as many leading values as the list holds and leaves the rest of extra as it was,
    // so the list must not be longer than the array.
    void set_extra(int sprite, std::initializer_list<int16_t> e) {
        std::copy(e.begin(), e.end(), sprites[sprite].extra);
    }
};

TEST_F(FrameTest, StarsAreRebornNearTheCameraOrOffTheViewAndPlottedByTheirLook) {
    start();
    g_flags.stars_on = 1;
    g_flags.planets_on = 0;
    g_flags.showing_countdown = 1.0f;  // no 3-D view: the stars alone
    clear_screen();
    render_frame();
    for (int i = 0; i < GAME_STARS; ++i) {
        const GAME_STAR &s = g_stars[i];
        ASSERT_EQ(s.active, 1);
        if (s.z == 0.0f) continue;  // off the view: reborn next frame
        EXPECT_GE(s.z, 25.0f);
        EXPECT_LE(s.z, 39.0f);
        // Perspective: a point twice as far lands half as far from the centre. The row is
        // subtracted because y grows upward in the world and downward on the screen.
        const int sx = g_view.centre_x + level_trunc(g_view.hproj * s.x / s.z);
        const int sy = g_view.centre_y - level_trunc(g_view.vproj * s.y / s.z);
        SCOPED_TRACE(i);
        EXPECT_EQ(pixel(sx, sy) >= 12 && pixel(sx, sy) <= 31, true);
    }
    // One star near the camera and one far off the view.
    g_stars[0].z = 7.9f;
    // The fields are active, x, y, z and look. At 1000 / 30 the star projects far to the side of
    // the view.
    g_stars[1] = GAME_STAR{1, 1000.0f, 0.0f, 30.0f, 3};
    render_frame();
    EXPECT_GE(g_stars[0].z, 25.0f);
    // The two cases take different time: the near star has a new depth within the same frame,
    // while the one off the view is marked with depth 0 and gets its new place in the frame after.
    EXPECT_EQ(g_stars[1].z, 0.0f);
    render_frame();
    EXPECT_GE(g_stars[1].z, 25.0f);
    EXPECT_LE(g_stars[1].z, 39.0f);
    EXPECT_LT(std::abs(g_stars[1].x), 33.0f);

    // A lone star shows colour 31 - look at its projected pixel.
    for (int i = 0; i < GAME_STARS; ++i) g_stars[i] = GAME_STAR{1, 0.0f, 100.0f, 30.0f, 0};
    // The loop above parks the other stars at x 0, y 100, so they project elsewhere than this one.
    // Its look of 5 gives colour 31 - 5 = 26.
    g_stars[0] = GAME_STAR{1, 3.0f, 2.0f, 30.0f, 5};
    clear_screen();
    render_frame();
    EXPECT_EQ(pixel(g_view.centre_x + level_trunc(g_view.hproj * 3.0 / 30),
                    g_view.centre_y - level_trunc(g_view.vproj * 2.0 / 30)),
              26);
}

TEST_F(FrameTest, PlanetsAreDrawnFarToNearAndNothingButTheViewWhenBothAreOff) {
    start();
    g_flags.stars_on = 0;
    g_flags.planets_on = 1;
    render_frame();
    // Depths are compared after level_trunc, so the order is checked in whole units and planets
    // that share one may stand either way round.
    for (int i = 0; i + 1 < GAME_PLANETS; ++i)
        EXPECT_GE(level_trunc(g_planets[i].z), level_trunc(g_planets[i + 1].z));
    for (int i = 0; i < GAME_PLANETS; ++i) {
        EXPECT_GE(g_planets[i].look, 110);
        EXPECT_LE(g_planets[i].look, 119);  // level 1 of world 0
    }

    g_flags.planets_on = 0;
    // With active at 0 throughout, the last loop of the test can tell whether a frame with stars
    // off still gave birth to one.
    for (int i = 0; i < GAME_STARS; ++i) g_stars[i] = GAME_STAR{};
    clear_screen();
    render_frame();
    const std::vector<uint8_t> off = screen_;
    clear_screen();
    // This pass starts from a painted screen instead of a blank one. The frame must still match
    // byte for byte, so nothing drawn earlier shows through.
    draw_background(g_level_state.cam_x, g_level_state.cam_y);
    g_flags.showing_countdown = 0.0f;
    render_frame();
    EXPECT_TRUE(screen_ == off);
    for (int i = 0; i < GAME_STARS; ++i) EXPECT_EQ(g_stars[i].active, 0);
}

TEST_F(FrameTest, CreditLinesNarrowWhenLong) {
    EXPECT_EQ(credit_char_width(20), 8);
    // Both sides of the step: 8 * 15 = 120 stays within 125 and keeps width 10, while 16
    // characters go past it.
    EXPECT_EQ(credit_char_width(15), 10);
    EXPECT_EQ(credit_char_width(16), 9);  // 8 * 16 > 125
    EXPECT_EQ(credit_char_width(17), 9);
    EXPECT_EQ(credit_char_width(200), 2);
}

TEST_F(FrameTest, CreditLinesFadeInBandsAtBothEdges) {
    struct Case {
        double offset;  // the line's place below the scroll, in lines
        int blend;
    };
    // Inner offsets come in pairs that add up to 8, as the two edges mirror each other: 0.45 and
    // 7.55 both give 1. Blend 0 includes 0.5 and 7.5 themselves, and -1 stands for a line too near
    // an edge or beyond it.
    const Case cases[] = {{4.0, 0},  {0.5, 0},  {7.5, 0},   {0.45, 1},  {7.55, 1}, {0.35, 2},  {7.65, 2},
                          {0.25, 3}, {7.75, 3}, {0.15, -1}, {7.85, -1}, {0.0, -1}, {-1.0, -1}, {9.0, -1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.offset);
        EXPECT_EQ(credit_blend(5.0, 5.0 - c.offset), c.blend);
    }
}

TEST_F(FrameTest, TheHudShowsLifeIconsOrACountAndPelletsOnlyWithAWeapon) {
    start();
    set_extra(298, {100, 0, 120, 0, 4, 4, 5});
    set_extra(297, {100, 10, 120, 10, 4, 4, 5});
    set_extra(296, {100, 50, 10, 30, 4, 4, 10});
    const int icon_row = level_trunc(32 * g_view.vproj / 100.0);
    struct Case {
        int lives;
        int runs;
    };
    // Up to six lives show as that many separate icons; 7 and 8 both leave two runs, because a
    // count takes over and the row no longer grows with the lives.
    for (const Case c : {Case{0, 0}, Case{3, 3}, Case{6, 6}, Case{7, 2}, Case{8, 2}}) {
        SCOPED_TRACE(c.lives);
        g_player.lives = c.lives;
        clear_screen();
        draw_hud();
        EXPECT_EQ(runs(icon_row, 0), c.runs);
    }
    for (int icon : {70, 74}) sprites[icon].height = sprites[icon].width = 8;
    const int pellet_row = level_trunc(110 * g_view.vproj / 100.0);
    const int pellet_x = level_trunc(11 * g_view.hproj / 100.0);
    g_player.weapon = 0;
    g_player.pellets = 55;
    clear_screen();
    draw_hud();
    // Weapon 0 hides the number although 55 pellets are held: the row is dark from pellet_x on,
    // while the part to its left still has the icon.
    EXPECT_EQ(runs(pellet_row, pellet_x), 0);
    EXPECT_GT(runs(pellet_row, 0), 0);  // the icon
    g_player.weapon = 2;
    clear_screen();
    draw_hud();
    EXPECT_GT(runs(pellet_row, pellet_x), 0);
    EXPECT_TRUE(gs::g_messages.empty());
}

TEST_F(FrameTest, AMissingHudSpriteIsReportedOnce) {
    start();
    for (int number : {298, 297, 296}) {
        SCOPED_TRACE(number);
        gs::g_messages.clear();
        // Cleared for each sprite, or the report made for one number could silence the next.
        g_front.hud_reported = 0;
        const uint8_t kept = sprites[number].defined;
        sprites[number].defined = 0;
        draw_hud();
        draw_hud();
        // Put back before the ASSERT, which leaves the test when it fails and would otherwise keep
        // the sprite undefined.
        sprites[number].defined = kept;
        ASSERT_EQ(gs::g_messages.size(), 1u);
        const char *what = number == 298 ? "score word" : number == 297 ? "pellets word" : "lives word";
        EXPECT_EQ(gs::g_messages[0],
                  "Error: you must define sprite number " + std::to_string(number) + " (" + what + ")");
    }
}

TEST_F(FrameTest, AResizeOnlyFlagsBeforeTheAttractStartOrDuringAPicture) {
    start();
    g_game_screen.width = 160;
    g_game_screen.height = 100;
    g_game_screen.pixels = screen_.data();
    // The three states are: attract not started, started with a picture up, and started without
    // one. The back buffer moves in all three, but the view follows in the last alone, where maxx
    // becomes 160 - 1 = 159.
    for (int c = 0; c < 3; ++c) {
        SCOPED_TRACE(c);
        g_front.attract_started = c != 0;
        g_front.picture_active = c == 1;
        g_front.redraw_pending = 0;
        g_view.maxx = 319;
        on_screen_resized();
        EXPECT_EQ(g_back_buffer, screen_.data());
        EXPECT_EQ(g_front.redraw_pending, c < 2);
        EXPECT_EQ(g_view.maxx, c < 2 ? 319 : 159);
    }
    // Drops the pointer into this fixture's buffer and restores the 320 by 200 view, given as last
    // row, then last column.
    g_game_screen = {};
    set_view_size(199, 319);
}

}  // namespace
