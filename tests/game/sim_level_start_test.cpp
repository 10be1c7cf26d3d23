// Level start: formation placement of both types, the mothership slot and timer, the level
// music, the camera and player reset, and the level files that are missing or too small.
#include "tests/game/sim_support.h"

namespace {

using gs::SimTest;

// The fixture's LEVELS.TXT is empty, so level 1 comes from the slot defaults: type 1, four rows of
// ten A, fire 15 and 85, mothership interval 350.
TEST_F(SimTest, GridFormationStandsInTenColumns) {
    start();
    ASSERT_TRUE(g_flags.level_loaded);
    EXPECT_TRUE(gs::g_messages.empty()) << gs::g_messages.front();
    EXPECT_EQ(g_formation.count, 40);
    EXPECT_EQ(g_formation.aliens_left, 40);
    // The mothership takes the pool slot right after the 40 aliens, and that slot is still free at
    // level start.
    EXPECT_EQ(g_formation.mother_slot, 40);
    EXPECT_TRUE(object_free(g_pools.aliens[40]));
    for (int l = 0; l < 4; ++l)
        for (int m = 0; m < 10; ++m) {
            const LEVEL_OBJECT &a = alien(l * 10 + m);
            // A letter's sprite is its character code less 25, so 'A' (65) is sprite 40. With
            // cells of 4 and a height of 31, x runs from 124 to 178 and z from 84 to 96.
            EXPECT_EQ(a.sprite, 'A' - 25);
            EXPECT_DOUBLE_EQ(a.x, (31.0 + 1.5 * m) * cell());
            EXPECT_DOUBLE_EQ(a.y, -10.0);
            EXPECT_DOUBLE_EQ(a.z, (H() - 10 + l) * cell());
        }
    EXPECT_FLOAT_EQ(g_formation.mother_timer, static_cast<float>(350 * 2.0 / 3.0));
    EXPECT_EQ(g_formation.mother_ships_left, 3);
    EXPECT_FLOAT_EQ(g_player.min_x, 30 * 4);
    EXPECT_FLOAT_EQ(g_player.max_x, 46 * 4);
    // Cell 38 is the middle of the range 30 to 46. The start lies 2.6 to the left of it: 152 - 2.6
    // = 149.4.
    EXPECT_DOUBLE_EQ(g_level_state.home_x, 38 * 4 - 2.6);
    EXPECT_FLOAT_EQ(g_player.x, static_cast<float>(38 * 4 - 2.6));
    EXPECT_FLOAT_EQ(g_player.z, 27 * 4 + 1.5f);
    EXPECT_DOUBLE_EQ(g_level_state.cam_x, 24 * 4);
    EXPECT_TRUE(g_level_state.get_ready);
    EXPECT_FLOAT_EQ(g_formation.fire_timer, 35.0f);  // the level's 15, at least 35
    EXPECT_FLOAT_EQ(g_formation.fire_interval, 15.0f);
    EXPECT_FLOAT_EQ(g_formation.fire_chance, 85.0f);
}

TEST_F(SimTest, RingFormationFillsFourRings) {
    // SetUp() has already built a game with an empty level table. It is taken down first, so that
    // the heap is checked and closed before SetUpWith opens it again.
    TearDown();
    SetUpWith({"!2", "@38", "#15", "$85", "%0", "^BBBBBBBBBBBBBBBB", "&CCCCCCCCCCCC", "*DDDDDDDD", "(EEEE"});
    start();
    EXPECT_EQ(g_formation.count, 40);
    EXPECT_EQ(g_formation.mother_slot, 40);
    int i = 0;
    for (int l = 0; l < 4; ++l)
        for (int m = 0; m < g_rings.size[l]; ++m, ++i) {
            const LEVEL_OBJECT &a = alien(i);
            // A full turn is 6.28 here, not 2 pi, and extra[0] keeps the angle in whole
            // thousandths, cut off: alien 1 of the ring of 16 stands at 0.3925 and stores 392. The
            // expected values must use the same figure.
            const double angle = m * 6.28 / g_rings.size[l];
            EXPECT_EQ(a.sprite, 'B' + l - 25);
            EXPECT_NEAR(a.x, g_rings.x_radius[l] * std::sin(angle) + 38 * cell(), 1e-9);
            EXPECT_NEAR(a.z, g_rings.z_radius[l] * std::cos(angle) + (H() - 9) * cell(), 1e-9);
            EXPECT_EQ(a.extra[0], static_cast<int>(angle * 1000));
            EXPECT_EQ(a.extra[1], l);
        }
    // The rings turn by their own speeds and the whole formation sways.
    play();
    quiet();
    // The level's 38 means speed 3.8. Divided by 40 aliens + 3 it gives about 0.088, and
    // ring_angle gains 0.05 of that in a tick. The old angle is read after play(), so only one
    // tick is measured.
    const double step = 3.8f / (40 + 3);
    const float ring_angle = g_formation.ring_angle;
    tick();
    EXPECT_FLOAT_EQ(g_formation.ring_angle, static_cast<float>(ring_angle + 0.05 * step));
    // First alien of each ring, from the ring sizes 16, 12, 8 and 4. Each of them starts at angle
    // 0, so a ring turning backwards shows up just under 6280.
    const int first[4] = {0, 16, 28, 36};
    for (int l = 0; l < 4; ++l) {
        SCOPED_TRACE(l);
        const LEVEL_OBJECT &a = alien(first[l]);
        EXPECT_GE(a.extra[0], 0);
        EXPECT_LE(a.extra[0], 6280);
        const double r = a.extra[0] / 1000.0;
        // Only x carries the sway of up to 15, taken from an angle stored as a float, hence the
        // wider tolerance than for z.
        EXPECT_NEAR(a.x,
                    g_rings.x_radius[l] * std::sin(r) + 38 * cell() + 15.0 * std::sin(g_formation.ring_angle),
                    1e-4);
        EXPECT_NEAR(a.z, g_rings.z_radius[l] * std::cos(r) + (H() - 9) * cell(), 1e-9);
        if (g_rings.speed[l] < 0) {
            EXPECT_GT(a.extra[0], 6000) << "turning backwards wraps below 0";
        } else {
            EXPECT_LT(a.extra[0], 1000);
        }
    }
}

TEST_F(SimTest, LevelMusicCyclesThroughSevenModules) {
    // The cases fit (level + world - 1) % 7 + 1: level 8 of world 0 is back at module 1, and level
    // 1 of world 1 gets module 2.
    const struct {
        int level, world;
        const char *music;
    } cases[] = {{1, 0, "SND\\1.s3m"}, {8, 0, "SND\\1.s3m"}, {1, 1, "SND\\2.s3m"}, {3, 0, "SND\\3.s3m"}};
    for (const auto &c : cases) {
        gs::g_music.clear();
        start(c.level, c.world);
        ASSERT_EQ(gs::g_music.size(), 1u);
        EXPECT_EQ(gs::g_music[0], c.music);
    }
    gs::g_music.clear();
    g_flags.attract_mode = 1;
    start();
    EXPECT_TRUE(gs::g_music.empty()) << "the attract music keeps playing";
}

TEST_F(SimTest, VelocityIsKeptOnlyAcrossALevelAdvance) {
    start();
    g_player.vx = 5.0f;
    // Good for one start only: start_level clears the flag, so the second start below sets the
    // speed to 0.
    g_level_state.keep_velocity = 1;
    start_level(319, 199);
    EXPECT_FLOAT_EQ(g_player.vx, 5.0f);
    EXPECT_FALSE(g_level_state.keep_velocity);
    start_level(319, 199);
    EXPECT_FLOAT_EQ(g_player.vx, 0.0f);
}

TEST_F(SimTest, MissingLevelFileStopsTheLevelStart) {
    TearDown();
    // The first SetUp() wrote this file, and passing false only keeps it from being written again.
    pl::remove("level/alien.def");
    SetUpWith({}, false);
    start();
    ASSERT_EQ(gs::g_messages.size(), 1u);
    EXPECT_EQ(gs::g_messages[0], "Error: Error opening the level file : level\\alien.def");
    EXPECT_FALSE(g_flags.level_loaded);
    EXPECT_EQ(objects, nullptr);
    tick(3);  // nothing to run
}

TEST_F(SimTest, WorldTooSmallForTheBasesIsRefused) {
    TearDown();
    SetUpWith({}, false);
    // Only the width is too small: 40 is under 45, while the height of 31 is well over 13.
    gs::write_world(40, 31);
    start();
    ASSERT_EQ(gs::g_messages.size(), 1u);
    EXPECT_EQ(
        gs::g_messages[0],
        "Error: The world of level\\alien.def is too small for the game (40 x 31 cells, at least 45 x 13)");
    EXPECT_FALSE(g_flags.level_loaded);
    EXPECT_EQ(objects, nullptr);
}

TEST_F(SimTest, AlienWithoutASpriteIsReportedAndLeftOut) {
    TearDown();
    // '~' is sprite 101, which the world does not define.
    SetUpWith({"!1", "@38", "#15", "$85", "%0", "^A~AAAAAAAA", "&~~        ", "*          ", "(          "});
    start();
    ASSERT_EQ(gs::g_messages.size(), 1u);
    EXPECT_EQ(gs::g_messages[0], "Error: Sprite 101 of an alien of level 1 is not defined");
    // Nine A remain of the first row. The three ~ give one message together, and the blanks are
    // empty places that give none.
    EXPECT_EQ(g_formation.count, 9) << "reported once, each left out";
}

TEST_F(SimTest, UnloadShowsTheWaitTextAndFreesTheLevel) {
    start();
    int presented = 0;
    // The lambda captures nothing, so it reaches the local count through this static pointer.
    static int *counter;
    counter = &presented;
    g_game_seams.present_and_flip = [] { ++*counter; };
    unload_level();
    EXPECT_EQ(presented, 1);
    EXPECT_FALSE(g_flags.level_loaded);
    EXPECT_EQ(objects, nullptr);
    // With no level loaded the call does nothing, so the wait text is not shown again.
    unload_level();
    EXPECT_EQ(presented, 1);
}

}  // namespace
