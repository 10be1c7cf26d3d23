// The gameplay tick on the game's world: firing and the weapons, scoring, extra lives, the jump,
// the bases, the formation's march, alien fire and its random draws, the mothership, the level's
// end, death, the camera and the level advance.
#include <algorithm>

#include "tests/game/sim_support.h"

namespace {

// Shared set-up for the tick tests. play_still() gives a frozen level in which nothing moves by
// itself, until() measures time in ticks, count_sound() reads the log of played sounds, and
// alien_at() puts a target where a test needs it. One tick is 0.3 time units, which is where most
// of the expected tick counts below come from.
class TickTest : public gs::SimTest {
  protected:
    // The level started and its get-ready glide over; the ship stands still at home, the formation
    // does not march, nothing fires and no mothership comes.
    void play_still() {
        start();
        // The march speed is zeroed between start() and play(), so the formation is already at
        // rest while the get-ready ticks run.
        g_levels.speed[1] = 0.0f;
        play();
        g_player.vx = 0.0f;
        g_player.x = static_cast<float>(g_level_state.home_x);
        quiet();
    }
    // Ticks until f() holds (at most limit ticks); the number of ticks run.
    template <class F>
    int until(F f, int limit = 20000) {
        int n = 0;
        // The condition is tested before the tick, so the result is 0 when it already holds. A
        // result equal to limit can also mean that it never came true, so tests check the state
        // afterwards or compare the count with the limit.
        while (!f() && n < limit) {
            tick();
            ++n;
        }
        return n;
    }
    int count_sound(int s) const {
        // The log keeps growing from tick to tick. A test that wants the sounds of one step clears
        // gs::g_sounds first.
        return static_cast<int>(std::count(gs::g_sounds.begin(), gs::g_sounds.end(), s));
    }
    // Puts alien i at (x, -10, z) and keeps only the aliens listed.
    void alien_at(int i, double x, double z, int sprite = -1) {
        // With sprite -1 the alien keeps the picture it has. set_object_sprite() is given just the
        // object number, so the new sprite must be in the record before the call.
        if (sprite >= 0) {
            alien(i).sprite = static_cast<int16_t>(sprite);
            set_object_sprite(g_pools.aliens[i]);
        }
        place_object(g_pools.aliens[i], x, -10.0, z);
    }
};

TEST_F(TickTest, HeldFireShootsEverySixtyTicksAndATapAfterTheCap) {
    play_still();
    keep_aliens({39});  // out of the line of fire
    hold(KEY_SPACE);
    std::vector<int> shots_at;
    // At one shot every 60 ticks, 200 ticks have room for at least three shots, enough for two
    // intervals.
    for (int t = 0; t < 200; ++t) {
        // Cleared before every tick, so a sound found afterwards belongs to tick t.
        gs::g_sounds.clear();
        tick();
        if (count_sound(SND_WEAPON1)) shots_at.push_back(t);
    }
    // An ASSERT, because the next lines index the vector up to element 2.
    ASSERT_GE(shots_at.size(), 3u);
    EXPECT_EQ(shots_at[1] - shots_at[0], 60);
    EXPECT_EQ(shots_at[2] - shots_at[1], 60);

    // Released, the cooldown drops to 7.0 units at once: a tap fires 24 ticks after the release.
    release(KEY_SPACE);
    // The last shot of the loop may have left a cooldown running. It has to reach exactly zero, or
    // the tap below would not fire.
    until([] { return g_player.fire_cooldown == 0.0f; });
    hold(KEY_SPACE);
    tick();
    release(KEY_SPACE);
    // The tap's shot starts the full cooldown, and this first tick with the key up cuts it to 7.0.
    // At 0.3 a tick that takes 7.0 / 0.3 = 23.3, so 24 ticks to run out.
    tick();
    EXPECT_FLOAT_EQ(g_player.fire_cooldown, 7.0f);
    EXPECT_EQ(until([] { return g_player.fire_cooldown == 0.0f; }), 24);
    hold(KEY_SPACE);
    gs::g_sounds.clear();
    tick();
    EXPECT_EQ(count_sound(SND_WEAPON1), 1);
}

TEST_F(TickTest, EveryWeaponFiresItsVolley) {
    play_still();
    // One alien stays alive in the tests that are not about the level's end: an empty formation
    // would start the countdown to the win.
    keep_aliens({39});
    // kind0 is the kind of the first shot in the volley, speed its extra[7], and dx0 its distance
    // to the side of the ship.
    struct Case {
        int weapon, shots, kind0, speed;
        double dx0;
    };
    const Case cases[] = {
        {0, 1, SHOT_PLAIN, 100, 0.0},       {1, 2, SHOT_PLAIN, 100, -1.0}, {2, 1, SHOT_BOUNCER_OUT, 75, 0.0},
        {3, 3, SHOT_SPREAD_LEFT, 100, 0.0}, {4, 1, SHOT_TRAIL, 60, 0.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.weapon);
        // The previous volley is parked so that live_shots() counts the new one alone and shot(0)
        // is its first shot.
        for (uint16_t o : g_pools.shots) park_object(o);
        gs::g_sounds.clear();
        g_player.weapon = c.weapon;
        // With two pellets the weapon is still in hand after the volley. The last pellet is tried
        // separately after the loop.
        g_player.pellets = 2;
        g_player.fire_cooldown = 0.0f;
        hold(KEY_SPACE);
        tick();
        release(KEY_SPACE);
        ASSERT_EQ(live_shots(), c.shots);
        // The weapon sounds are numbered in weapon order from SND_WEAPON1, just as the shot
        // sprites run from 20 to 24.
        EXPECT_EQ(count_sound(SND_WEAPON1 + c.weapon), 1);
        for (int i = 0; i < c.shots; ++i) {
            EXPECT_EQ(shot(i).sprite, 20 + c.weapon);
            EXPECT_EQ(shot(i).extra[7], c.speed);
            EXPECT_DOUBLE_EQ(shot(i).y, -9.5);
        }
        EXPECT_EQ(shot(0).extra[0], c.kind0);
        // Spread shots drift from the tick they are fired in.
        const double drift = c.weapon == 3 ? 0.5 * 0.3 : 0.0;
        EXPECT_NEAR(shot(0).x, g_player.x + c.dx0 - drift, 1e-6);
        if (c.weapon == 1) {
            EXPECT_NEAR(shot(1).x, g_player.x + 1.0, 1e-6);
        }
        if (c.weapon == 3) {
            EXPECT_EQ(shot(1).extra[0], SHOT_SPREAD_STRAIGHT);
            EXPECT_EQ(shot(2).extra[0], SHOT_SPREAD_RIGHT);
            // Three more ticks after the firing tick make four drifts of 0.15, so the outer shots
            // stand 0.6 to either side while the middle one stays on the ship's line.
            tick(3);
            EXPECT_NEAR(shot(0).x, g_player.x - 4 * drift, 1e-6);
            EXPECT_NEAR(shot(1).x, g_player.x, 1e-6);
            EXPECT_NEAR(shot(2).x, g_player.x + 4 * drift, 1e-6);
        }
        EXPECT_EQ(g_player.weapon, c.weapon);
        // A volley costs one pellet however many shots it has: weapon 3 fires three shots and goes
        // from 2 to 1. Weapon 0 uses none.
        EXPECT_EQ(g_player.pellets, c.weapon ? 1 : 2);
    }
    // The last pellet gives weapon 0 back.
    g_player.weapon = 1;
    g_player.pellets = 1;
    g_player.fire_cooldown = 0.0f;
    for (uint16_t o : g_pools.shots) park_object(o);
    hold(KEY_SPACE);
    tick();
    EXPECT_EQ(g_player.weapon, 0);
}

TEST_F(TickTest, TrailShotPassesThroughEveryAlienInItsWay) {
    // Weapon 0 runs through the same set-up as a control: its shot must stop at the first alien.
    for (int weapon : {4, 0}) {
        SCOPED_TRACE(weapon);
        play_still();
        keep_aliens({0, 1, 2, 39});
        const double x = g_player.x;
        // Shots fly towards smaller z, so the three targets at 100, 95 and 90 are met in that
        // order. The half-unit offsets keep them all within the shot's reach without lining them
        // up exactly.
        alien_at(0, x, 100.0, 41);
        alien_at(1, x + 0.5, 95.0, 41);
        alien_at(2, x - 0.5, 90.0, 41);
        // The survivor stands at column 30, well to the side of the shot's path.
        alien_at(39, 30 * cell(), 84.0);
        const int score = g_player.score;
        g_player.weapon = weapon;
        g_player.pellets = 10;
        hold(KEY_SPACE);
        tick();
        release(KEY_SPACE);
        until([&] { return live_shots() == 0; }, 400);
        // Sprite 41 is worth 100 points in world 0, so three kills give 300 and one gives 100.
        // Four aliens were kept, which leaves 1 or 3.
        EXPECT_EQ(g_player.score - score, weapon == 4 ? 300 : 100);
        EXPECT_EQ(g_formation.aliens_left, weapon == 4 ? 1 : 3);
    }
}

TEST_F(TickTest, BouncerComesBackAndKillsUnlessTheShipJumps) {
    // Measured in the pass without a jump and used to time the jump in the second pass, so the
    // order {false, true} matters.
    int hit_tick = 0;
    for (bool jump : {false, true}) {
        SCOPED_TRACE(jump);
        play_still();
        keep_aliens({39});
        alien_at(39, 30 * cell(), 84.0);
        g_player.weapon = 2;
        g_player.pellets = 5;
        g_player.jumps_left = 3;
        hold(KEY_SPACE);
        tick();
        release(KEY_SPACE);
        EXPECT_EQ(shot(0).extra[0], SHOT_BOUNCER_OUT);
        const int turned = until([&] { return shot(0).extra[0] == SHOT_BOUNCER_BACK; }, 400);
        // The shot turns at row H() - 13. With 31 rows of cell size 4 that is z = 72, and the
        // check allows one unit more.
        EXPECT_LT(shot(0).z, (H() - 13) * cell() + 1.0);
        if (!jump) {
            hit_tick = turned + until([] { return g_player.exploding != 0; }, 400);
            EXPECT_TRUE(g_player.exploding);
            // The returning shot is used up by the hit.
            EXPECT_EQ(live_shots(), 0);
            EXPECT_LT(hit_tick, 400);
        } else {
            // The jump starts about 100 ticks before the shot would hit. As a jump lasts 210
            // ticks, the ship is near the middle of it when the shot passes.
            tick(hit_tick - turned - 100);
            hold(KEY_ENTER);
            tick();
            release(KEY_ENTER);
            until([&] { return live_shots() == 0; }, 400);
            EXPECT_FALSE(g_player.exploding);
            // Still in the air when the shot is gone, so it was the jump that saved the ship and
            // not a miss after landing.
            EXPECT_TRUE(g_player.jumping);
        }
    }
}

TEST_F(TickTest, ScoringTable) {
    // falling_alien marks the sprite whose hit leaves an object falling out of the formation
    // instead of an explosion.
    struct Case {
        int sprite, world, points, sound;
        bool falling_alien;
    };
    // The rows sit on the borders of the sprite ranges: 41 to 49 give 100 points, 50 to 65 give
    // 150, and 40 gives 200. A later world doubles the points and does not multiply them by its
    // number: sprite 40 gives 400 in world 2, not 600.
    const Case cases[] = {
        {41, 0, 100, SND_ALIEN_EXPLODES, false}, {49, 0, 100, SND_ALIEN_EXPLODES, false},
        {50, 0, 150, SND_ALIEN_EXPLODES, false}, {65, 0, 150, SND_ALIEN_EXPLODES, false},
        {40, 0, 200, SND_ALIEN_FALLS, true},     {41, 1, 200, SND_ALIEN_EXPLODES, false},
        {40, 2, 400, SND_ALIEN_FALLS, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "sprite " << c.sprite << " world " << c.world);
        play_still();
        // Set after play_still(), because that starts the level again for every case.
        g_level_state.world = c.world;
        keep_aliens({0, 39});
        alien_at(0, g_player.x, 100.0, c.sprite);
        alien_at(39, 30 * cell(), 84.0);
        gs::g_sounds.clear();
        // Scores are compared as differences, so points carried over from an earlier case do no
        // harm.
        const int score = g_player.score;
        hold(KEY_SPACE);
        tick();
        release(KEY_SPACE);
        until([&] { return object_free(g_pools.aliens[0]); }, 100);
        EXPECT_EQ(g_player.score - score, c.points);
        EXPECT_EQ(count_sound(c.sound), 1);
        EXPECT_EQ(g_formation.aliens_left, 1);
        // The alien has left the formation count either way. For sprite 40 it goes on as a falling
        // object with a sprite and speed of its own.
        EXPECT_EQ(live_falling(), c.falling_alien ? 1 : 0);
        if (c.falling_alien) {
            EXPECT_EQ(falling(0).sprite, 39);
            EXPECT_EQ(falling(0).extra[0], FALL_ALIEN);
            EXPECT_EQ(falling(0).extra[3], 45);
        }
    }
}

TEST_F(TickTest, MothershipScoresAThousandAndDropsABonusItem) {
    for (int world : {0, 1}) {
        play_still();
        g_level_state.world = world;
        g_demo.recording = 1;  // to see the value drawn
        // Recording from index 0 puts the next value drawn in random[0], and random_index then
        // tells how many were drawn.
        g_demo.random_index = 0;
        keep_aliens({39});
        // The mothership lives in the same pool as the formation, in a slot of its own.
        const int m = g_formation.mother_slot;
        alien_at(m, g_player.x, 100.0, 15);
        const int score = g_player.score;
        hold(KEY_SPACE);
        tick();
        release(KEY_SPACE);
        until([&] { return object_free(g_pools.aliens[m]); }, 100);
        EXPECT_EQ(g_player.score - score, world ? 2000 : 1000);
        EXPECT_EQ(count_sound(SND_MOTHERSHIP_EXPLODES), 1);
        EXPECT_EQ(g_formation.aliens_left, 1) << "the mothership is no formation alien";
        ASSERT_EQ(live_falling(), 1);
        ASSERT_EQ(g_demo.random_index, 1);
        // The draw picks one of the sprites 73, 75, 77 and 79. A draw of 6 gives 6 % 4 = 2, sprite
        // 77, kind (77 - 71) / 2 + 50 = 53, which is weapon 3 with 25 pellets.
        const int sprite = 73 + 2 * (g_demo.random[0] % 4);
        EXPECT_EQ(falling(0).sprite, sprite);
        EXPECT_EQ(falling(0).extra[0], (sprite - 71) / 2 + 50);
        EXPECT_DOUBLE_EQ(falling(0).y, -10.0);
        // Caught, the item gives its weapon and pellets.
        const int kind = falling(0).extra[0];
        // The item falls from straight above the ship, which has not moved, so waiting is enough
        // to catch it. Its kind was read before, while the object was still live.
        until([&] { return live_falling() == 0; }, 200);
        EXPECT_EQ(g_player.weapon, kind - 50);
        const int pellets[] = {0, 50, 40, 25, 15};
        EXPECT_EQ(g_player.pellets, pellets[g_player.weapon]);
        EXPECT_EQ(count_sound(SND_NEW_WEAPON), 1);
        // The sound counts above expect exactly one per world, so the log must be empty for the
        // second pass.
        gs::g_sounds.clear();
    }
}

TEST_F(TickTest, ShotDownBulletsScoreTenAndKindFiveSplits) {
    struct Case {
        int kind, world, points, pieces;
    };
    // Kind 5 breaks into two pieces, kinds 2 and 4 vanish, and kind 0 cannot be shot down: no
    // points and no sound. World 1 doubles the 10 points.
    const Case cases[] = {{5, 0, 10, 2}, {2, 0, 10, 0}, {4, 1, 20, 0}, {0, 0, 0, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.kind);
        play_still();
        g_level_state.world = c.world;
        keep_aliens({39});
        alien_at(39, 30 * cell(), 84.0);
        // Speed 0 leaves the bullet hanging at z = 100 in the line of fire, so the shot meets it
        // at a known place.
        drop(0, 30 + c.kind, c.kind, 0, g_player.x, -10.0, 100.0);
        const int score = g_player.score;
        gs::g_sounds.clear();
        hold(KEY_SPACE);
        tick();
        release(KEY_SPACE);
        until([&] { return live_shots() == 0; }, 200);
        EXPECT_EQ(g_player.score - score, c.points);
        EXPECT_EQ(count_sound(SND_BULLET_EXPLODES), c.points ? 1 : 0);
        // The pool is counted just for bullets that were shot down. For kind 0 the bullet itself
        // may still be in it.
        if (c.points) {
            EXPECT_EQ(live_falling(), c.pieces);
            if (c.pieces) {
                EXPECT_EQ(falling(0).extra[0], FALL_PIECE_LEFT);
                EXPECT_EQ(falling(1).extra[0], FALL_PIECE_LEFT + 2);
            }
        }
        // Pieces and bullets that are left over would otherwise be counted in the next case.
        for (uint16_t o : g_pools.falling) park_object(o);
    }
}

TEST_F(TickTest, OneThresholdGivesOneLife) {
    play_still();
    keep_aliens({39});
    g_player.lives = 3;
    // Each step sets the score and runs one tick. Reaching a threshold exactly counts: 50000 gives
    // the life, and the second 50000 gives no other. The last step jumps past all that remain and
    // still earns a single life.
    const struct {
        int score, lives, next;
    } steps[] = {
        {14990, 3, 15000},  // a tick without a rise finds the threshold
        {31000, 4, 50000},  // two thresholds crossed: one life
        {31100, 4, 50000},  // rising on: no more lives
        {49000, 4, 50000}, {50000, 5, 75000}, {50000, 5, 75000}, {2000000, 6, GAME_NO_EXTRA_LIFE},
    };
    // Equal to the first score, so the first tick sees no rise.
    g_player.previous_score = 14990;
    for (const auto &s : steps) {
        SCOPED_TRACE(s.score);
        g_player.score = s.score;
        tick();
        EXPECT_EQ(g_player.lives, s.lives);
        EXPECT_EQ(g_player.next_extra_life, s.next);
    }
    // One sound for each life given, at 31000, 50000 and 2000000.
    EXPECT_EQ(count_sound(SND_EXTRA_LIFE), 3);
    EXPECT_DOUBLE_EQ(g_player.extra_life_timer, 80.0);
}

TEST_F(TickTest, JumpLastsTwoHundredTenTicksThreeTimesALife) {
    play_still();
    keep_aliens({39});
    g_player.jumps_left = 3;
    // Three jumps use up the supply, and the fourth press must leave the ship on the ground.
    for (int j = 0; j < 4; ++j) {
        hold(KEY_ENTER);
        tick();
        release(KEY_ENTER);
        if (j == 3) {
            EXPECT_FALSE(g_player.jumping);
            break;
        }
        EXPECT_TRUE(g_player.jumping);
        // The 1 is the tick that started the jump, which until() did not count.
        const int n = 1 + until([] { return !g_player.jumping; }, 400);
        EXPECT_EQ(n, 210);
        EXPECT_FLOAT_EQ(g_player.jump_height, 0.0f);
    }
    EXPECT_EQ(count_sound(SND_JUMP), 3);
    EXPECT_EQ(g_player.jumps_left, 0);
    // jumps_left is 0 here, so a jump can come only from the demo rule. The script is a single
    // movement entry, played from index 0.
    g_flags.attract_mode = 1;  // unlimited in a demo
    g_demo.movement[0] = MOVE_JUMP;
    g_demo.movement_count = 1;
    g_demo.movement_index = 0;
    tick();
    EXPECT_TRUE(g_player.jumping);
}

TEST_F(TickTest, AHeldDirectionStopsTheShipAtItsEdge) {
    play_still();
    keep_aliens({39});
    struct Case {
        const char *what;
        int key;
        // The left edge is tried first, so the run to the right then covers the full distance of
        // 16 cells, 64 units.
        double edge;
    } cases[] = {{"left", KEY_LEFT, 30 * cell()}, {"right", KEY_RIGHT, 46 * cell()}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Held as the frame maps it, again before every tick (each tick decays the entry).
        auto held = [&](int n) {
            for (int i = 0; i < n; ++i) {
                hold(c.key, 32);
                tick();
            }
        };
        // At 0.18 units a tick, 64 units take about 356 ticks. 600 leaves ample time for speeding
        // up and turning.
        held(600);  // 64 units at most 9.0 * 0.3 / 15 a tick, after turning round
        EXPECT_DOUBLE_EQ(g_player.x, c.edge);
        held(50);
        EXPECT_DOUBLE_EQ(g_player.x, c.edge) << "it rests there";
        release(c.key);
    }
}

TEST_F(TickTest, GridMarchStepsReversesAndDescends) {
    // play_still() is not used here because it would stop the march. quiet() alone silences the
    // rest.
    start();
    play();
    quiet();
    keep_aliens({0, 1, 2, 3, 4, 5, 6, 7, 8});
    // The starting value sets the direction, to the right. The tick replaces its size with the
    // step worked out for the nine aliens alive.
    g_formation.direction = 0.1f;
    const double x0 = alien(0).x, z0 = alien(0).z;
    tick();
    const double step = 3.8f / 11;
    EXPECT_NEAR(g_formation.direction, step, 1e-6);
    // The step of about 0.345 is a speed: multiplied by 0.3 it moves each alien by about 0.104 a
    // tick.
    EXPECT_NEAR(alien(0).x - x0, step * 0.3, 1e-6);
    EXPECT_DOUBLE_EQ(alien(0).z, z0);
    // The rightmost alien reaches the ship's right limit: set onto it, reversed, all descend.
    place_object(g_pools.aliens[8], g_player.max_x - 0.01, -10.0, alien(8).z);
    // Alien 8 stands 0.01 short of the limit, less than one step, so this tick must carry it over.
    tick();
    EXPECT_DOUBLE_EQ(alien(8).x, g_player.max_x);
    EXPECT_LT(g_formation.direction, 0.0f);
    EXPECT_DOUBLE_EQ(alien(0).z, z0 + 0.25);
    tick();
    // The descent of 0.25 belongs to the tick of the reversal alone. Marching on does not lower
    // the formation further.
    EXPECT_DOUBLE_EQ(alien(0).z, z0 + 0.25);
    // Low enough to reach the bases: the formation stops descending and grinds the bases.
    for (int i = 0; i < 9; ++i) place_object(g_pools.aliens[i], alien(i).x, -10.0, (H() - 5) * cell());
    // The formation now marches left, so the left limit triggers the next reversal. The aliens
    // stand on row H() - 5, the row of the bases.
    place_object(g_pools.aliens[0], g_player.min_x + 0.01, -10.0, alien(0).z);
    tick();
    EXPECT_TRUE(g_formation.low);
    EXPECT_TRUE(g_formation.stopped);
    const double low_z = alien(0).z;
    const int points = g_formation.base_points[0];
    tick();
    EXPECT_EQ(g_formation.base_points[0], points - 1) << "the first hit comes on the next tick";
    // 2.0 units are 6.7 ticks, so six ticks pass without a hit and the seventh brings it.
    tick(6);
    EXPECT_EQ(g_formation.base_points[0], points - 1) << "then one every 2.0 units";
    tick();
    EXPECT_EQ(g_formation.base_points[0], points - 2);
    place_object(g_pools.aliens[0], g_player.min_x + 0.01, -10.0, alien(0).z);
    tick();
    EXPECT_DOUBLE_EQ(alien(0).z, low_z) << "no descent once stopped";
}

TEST_F(TickTest, BasesCrumbleInThreeStages) {
    play_still();
    // The cells of the base row are read straight from the world. Columns 35 and 36 belong to base
    // 1, and 37 and 38 are open ground beside it.
    const int W = g_level_params.world_width, row = H() - 5;
    auto at = [&](int col) -> WORLD_CELL & { return world[row * W + col]; };
    EXPECT_EQ(at(35).tile, 3);
    EXPECT_EQ(at(36).tile, 8);
    EXPECT_EQ(at(37).tile, 1);
    EXPECT_EQ(at(38).tile, 6);
    // The corner heights run from -6 for a whole base to -10, the height of the ground. They show
    // how much of the base still stands.
    EXPECT_EQ(at(35).up[0], -6);
    EXPECT_EQ(at(37).up[0], -10);
    const double z = row * cell() + 2;
    // Each stage names the tile of column 35. Column 36 has the tile five higher, as 3 and 8 do at
    // the start. The last stage brings the corners down to ground level.
    const struct { int stage, tile, corner; } stages[] = {{1, 4, -7}, {2, 5, -8}, {3, 2, -10}};
    for (const auto &s : stages) {
        // A stage takes eight hits, so 24 hits remove a base. The x coordinate decides which base
        // is hit, here base 1.
        for (int h = 0; h < 8; ++h) base_hit(1, 35.5 * cell(), -10.0, z);
        EXPECT_EQ(g_formation.base_stage[1], s.stage);
        EXPECT_EQ(at(35).tile, s.tile);
        EXPECT_EQ(at(36).tile, s.tile + 5);
        for (int k = 0; k < 4; ++k) EXPECT_EQ(at(36).up[k], s.corner);
    }
    // The cell beside the base changes as well, from tile 1 to 6, once the base has crumbled.
    EXPECT_EQ(at(37).tile, 6);
    EXPECT_EQ(count_sound(SND_BASE_EXPLODES), 3);
    base_hit(1, 35.5 * cell(), -10.0, z);  // gone
    EXPECT_EQ(g_formation.base_stage[1], 3);
    // Outside the four bases nothing is hit.
    const uint8_t before[4] = {g_formation.base_points[0], g_formation.base_points[1],
                               g_formation.base_points[2], g_formation.base_points[3]};
    // Besides the two positions just past the bases, this tries a negative x and one so large that
    // its column does not fit in a 32-bit integer.
    for (double x : {60.0 * cell(), 20.0 * cell(), -400.0, 1e12}) base_hit(1, x, -10.0, z);
    for (int b = 0; b < 4; ++b) EXPECT_EQ(g_formation.base_points[b], before[b]);
    // A shot into a standing base hits it.
    g_player.x = static_cast<float>(43.5 * cell());
    hold(KEY_SPACE);
    tick();
    release(KEY_SPACE);
    until([&] { return live_shots() == 0; }, 100);
    // A stage starts with 8 points, and the one shot has taken one of them.
    EXPECT_EQ(g_formation.base_points[3], 7);
}

TEST_F(TickTest, AlienFireDrawsAKnownNumberOfRandomValues) {
    // draws is the exact number of random values used by one alien fire attempt. Recorded draws
    // are kept in order, so one more or one fewer would shift all that follow.
    struct Case {
        const char *name;
        int live;      // formation aliens left alive
        float chance;  // percent
        const char *pattern;
        int draws, bullets;
    };
    // The order is chance, shooter, pattern digit. A missed chance ends after the first draw, and
    // an empty pattern is noticed before any draw. With nobody alive the search for a shooter
    // gives up after a fixed number of tries, so the tick still ends.
    const Case cases[] = {
        {"all alive", 40, 100.0f, "0123334555", 3, 1},
        {"chance missed", 40, 0.0f, "0123334555", 1, 0},
        {"nobody alive", 0, 100.0f, "0123334555", 1 + GAME_FALLING * 30, 0},
        {"empty pattern", 40, 100.0f, "", 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        play_still();
        if (c.live == 0) keep_aliens({});
        char pattern[16];
        std::snprintf(pattern, sizeof pattern, "%s", c.pattern);
        // The level's pattern pointer is exchanged for a local buffer. It has to be put back
        // before the buffer goes out of scope at the end of the pass.
        char *saved = g_levels.bullets[1];
        g_levels.bullets[1] = pattern;
        g_formation.fire_chance = c.chance;
        g_formation.fire_rate_timer = 1000.0f;
        // 0.1 is less than the 0.3 of one tick, so the aliens fire in the next tick. The rate
        // timer is set far ahead so that it does not run out meanwhile.
        g_formation.fire_timer = 0.1f;
        g_demo.recording = 1;
        g_demo.random_index = 0;
        tick();
        g_levels.bullets[1] = saved;
        EXPECT_EQ(g_demo.random_index, c.draws);
        EXPECT_EQ(live_falling(), c.bullets);
        if (c.bullets) {
            // A third draw of 7 picks pattern[7], the digit 5: a bullet of kind 5 with sprite 35
            // and speed 16. Digits that occur more than once in the pattern come up more often.
            const int digit = c.pattern[g_demo.random[2] % 10] - '0';
            const int sprite[] = {30, 31, 32, 33, 34, 35}, speed[] = {25, 25, 16, 38, 25, 16};
            const LEVEL_OBJECT &shooter = alien(g_demo.random[1] % 40);
            EXPECT_EQ(falling(0).extra[0], digit);
            EXPECT_EQ(falling(0).sprite, sprite[digit]);
            EXPECT_EQ(falling(0).extra[3], speed[digit]);
            EXPECT_NEAR(falling(0).x, shooter.x, 1e-9);
            EXPECT_NEAR(falling(0).z, shooter.z + 0.5, 1e-9);
            // The shooter's x is kept as a whole number of tenths, cut off and not rounded.
            EXPECT_EQ(falling(0).extra[1], static_cast<int>(shooter.x * 10));
        }
        g_demo.recording = 0;
        for (uint16_t o : g_pools.falling) park_object(o);
    }
    // A formation of blank lines: N = 0, no draws, nothing divides by zero.
    TearDown();
    // The fixture is torn down and built again inside the test, because the level table is part of
    // the set-up.
    SetUpWith({"!1", "@38", "#15", "$85", "%0", "^          ", "&          ", "*          ", "(          "});
    start();
    play();
    g_formation.fire_timer = 0.1f;
    g_demo.recording = 1;
    tick(100);
    EXPECT_EQ(g_formation.count, 0);
    EXPECT_EQ(live_falling(), 0);
}

TEST_F(TickTest, MothershipComesThreeTimesFromTheSideItsDrawSays) {
    play_still();
    g_formation.mother_ships_left = 3;
    g_demo.recording = 1;
    const int first = until([] { return !object_free(g_pools.aliens[g_formation.mother_slot]); });
    // 350 * 2/3 = 233.3 units, and at 0.3 a tick that is 777.8, so 778 ticks.
    EXPECT_EQ(first, 778);  // 350 * 2/3 units
    for (int pass = 0; pass < 3; ++pass) {
        SCOPED_TRACE(pass);
        const LEVEL_OBJECT &m = alien(g_formation.mother_slot);
        ASSERT_FALSE(object_free(g_pools.aliens[g_formation.mother_slot]));
        ASSERT_GE(g_demo.random_index, 2);
        // Each arrival draws twice, first the sprite and then the side. The formation is silent,
        // so the last two recorded values are the mothership's: a sprite draw of 7 gives 15 + 7 %
        // 5 = 17.
        const int sprite_draw = g_demo.random[g_demo.random_index - 2];
        const int side_draw = g_demo.random[g_demo.random_index - 1];
        EXPECT_EQ(m.sprite, 15 + sprite_draw % 5);
        const bool from_right = side_draw % 2 == 1;
        EXPECT_DOUBLE_EQ(m.x, (from_right ? 50 : 24) * cell());  // it moves from the next tick on
        EXPECT_DOUBLE_EQ(m.y, -11.0);
        EXPECT_DOUBLE_EQ(m.z, (H() - 11) * cell());
        EXPECT_EQ(g_formation.mother_ships_left, 2 - pass);
        until([] { return object_free(g_pools.aliens[g_formation.mother_slot]); });
        // The wait for the next pass starts when the ship leaves, and it is the full 350 units
        // this time.
        EXPECT_FLOAT_EQ(g_formation.mother_timer, 350.0f);
        if (pass < 2) until([] { return !object_free(g_pools.aliens[g_formation.mother_slot]); });
    }
    // 3000 ticks are 900 units, more than two full waits, so a fourth mothership would have shown
    // up.
    tick(3000);
    EXPECT_TRUE(object_free(g_pools.aliens[g_formation.mother_slot]));
    EXPECT_EQ(count_sound(SND_MOTHERSHIP), 3);
}

TEST_F(TickTest, LevelCompletesTwoHundredFiftyTicksAfterTheLastBulletOnTheGround) {
    for (bool jump : {false, true}) {
        SCOPED_TRACE(jump);
        play_still();
        keep_aliens({});
        g_player.jumps_left = 3;
        // No aliens are left, but a bullet still in the air holds back the countdown. It falls at
        // column 30, away from the ship.
        drop(0, 30, 0, 25, 30.5 * cell(), -10.0, 100.0);
        const int falling_for = until([&] { return live_falling() == 0; }, 400);
        EXPECT_GT(falling_for, 0);
        // The countdown starts in the tick in which the bullet goes.
        EXPECT_FLOAT_EQ(g_level_state.complete_countdown, 74.7f);
        if (jump) {
            // 150 ticks use 45 units and leave 29.7, about 99 ticks. The countdown thus runs out
            // in the middle of the 210-tick jump, and the win has to wait.
            tick(150);
            hold(KEY_ENTER);
            tick();
            release(KEY_ENTER);
            const int n = 151 + until([] { return g_level_state.level_won != 0; }, 400);
            EXPECT_EQ(n, 150 + 210);  // waits for the landing
        } else {
            const int n = until([] { return g_level_state.level_won != 0; }, 400);
            // 75.0 units counted down in single precision: 250 ticks, one more for the rounding.
            EXPECT_NEAR(n + 1, 250, 1);
        }
        EXPECT_EQ(count_sound(SND_WIN_LEVEL), 1);
        // The win moves the camera's goal to 58 cells, which starts the glide out of the level.
        EXPECT_DOUBLE_EQ(g_level_state.home_x, 58 * cell());
        gs::g_sounds.clear();
    }
}

TEST_F(TickTest, DeathWaitsForTheFallingPoolToEmpty) {
    play_still();
    keep_aliens({39});
    // This bullet starts half a unit from the ship and hits it in the first tick. The second one
    // is slow and far to the side, and keeps the pool occupied.
    drop(0, 30, 0, 25, g_player.x, -10.0, g_player.z - 0.5);
    drop(1, 30, 0, 16, 30.5 * cell(), -10.0, 80.0);
    tick();
    ASSERT_TRUE(g_player.exploding);
    EXPECT_EQ(count_sound(SND_PLAYER_EXPLODES), 1);
    // The exploding ship is put far outside the world, where nothing can touch it.
    EXPECT_FLOAT_EQ(g_player.y, 9999.0f);
    const int n = until([] { return g_player.died != 0; }, 2000);
    EXPECT_EQ(live_falling(), 0);
    EXPECT_GT(n, 334) << "the explosion alone runs out after 100 units";
    // The bullet reaches z = 112 after (112 - 80) / 0.048 ticks; death follows within 5.0 units.
    EXPECT_LE(n, 667 + 17 + 2);
}

TEST_F(TickTest, CameraGlideEndsGetReady) {
    start();
    double last = g_level_state.cam_x;
    int n = 0;
    while (g_level_state.get_ready && n < 1000) {
        tick();
        ++n;
        // The camera must not move back, not even in the slowing part near its goal.
        EXPECT_GE(g_level_state.cam_x, last);
        last = g_level_state.cam_x;
        if (g_level_state.get_ready) {
            EXPECT_FALSE(g_player.exploding);
            EXPECT_EQ(live_shots(), 0) << "no gameplay during get-ready";
        }
    }
    EXPECT_FALSE(g_level_state.get_ready);
    // Compared as equal: the glide ends exactly on home_x and not just close to it.
    EXPECT_DOUBLE_EQ(g_level_state.cam_x, g_level_state.home_x);
    EXPECT_FLOAT_EQ(g_player.vx, 9.0f) << "the ship rolls in during the glide";
    // (home - 24 cells - 10) at 0.27 per tick, then the slowing approach.
    EXPECT_GT(n, static_cast<int>((g_level_state.home_x - 24 * cell() - 10) / 0.27));
    EXPECT_LT(n, 250);
}

TEST_F(TickTest, LevelAdvanceAtTheEndOfTheTableStaysInBounds) {
    // Stands in for a real win: it sets the flag and the camera goal that a win sets, then ticks
    // until the next level has started and cleared the flag.
    auto win = [&] {
        g_level_state.level_won = 1;
        g_level_state.home_x = 58 * cell();
        until([] { return g_level_state.level_won == 0; }, 2000);
    };
    // An empty table: slot 1 holds defaults, every win raises the world counter.
    start();
    play();
    win();
    // The table ends after slot 1, so this first win already raises the world. Later wins stay on
    // level 2 and raise it again.
    EXPECT_EQ(g_level_state.level, 2);
    EXPECT_EQ(g_level_state.world, 1);
    EXPECT_TRUE(g_level_state.get_ready);
    // 40 aliens are the default formation. The table further down has one alien per level, so the
    // count tells which kind of slot was loaded.
    EXPECT_EQ(g_formation.count, 40);
    play();
    win();
    EXPECT_EQ(g_level_state.level, 2);
    EXPECT_EQ(g_level_state.world, 2);

    // 48 levels read: level 48, then the default slot 49 in world 0, then 49 with the world rising.
    TearDown();
    std::vector<std::string> table;
    for (int i = 0; i < 48; ++i)
        for (const char *l :
             {"!1", "@38", "#15", "$85", "%0", "^B         ", "&          ", "*          ", "(          "})
            table.push_back(l);
    SetUpWith(table);
    // The 48 levels read and one default slot behind them.
    ASSERT_EQ(g_levels.count, 49);
    start(48);
    EXPECT_EQ(g_formation.count, 1);
    play();
    win();
    EXPECT_EQ(g_level_state.level, 49);
    // Moving from 48 to the default slot is an ordinary advance. The world starts to rise when
    // slot 49 is won.
    EXPECT_EQ(g_level_state.world, 0);
    EXPECT_EQ(g_formation.count, 40);
    for (int w = 1; w <= 2; ++w) {
        play();
        win();
        EXPECT_EQ(g_level_state.level, 49);
        EXPECT_EQ(g_level_state.world, w);
    }
    // The level skip from the last slot stays in bounds too.
    play();
    hold(KEY_F5);
    tick();
    release(KEY_F5);
    // The skip key goes through the same flag as a real win, so it takes the same path to the next
    // level.
    EXPECT_TRUE(g_level_state.level_won);
    until([] { return g_level_state.level_won == 0; }, 2000);
    EXPECT_EQ(g_level_state.level, 49);
    EXPECT_EQ(g_level_state.world, 3);
}

TEST_F(TickTest, ScriptedGameFromLevelStartToDeath) {
    TearDown();
    SetUpWith({"!1", "@0", "#15", "$85", "%0", "^          ", "&          ", "*     C    ", "(          "});
    start();
    ASSERT_EQ(g_formation.count, 1);
    const double target_x = alien(0).x;
    EXPECT_DOUBLE_EQ(target_x, 38.5 * cell());
    play();
    quiet();
    // Steer under the alien and shoot it.
    until(
        [&] {
            // Both entries are written before every tick, and within half a unit of the target
            // neither key is down. The speed is checked too, because the ship could still slide
            // out from under the alien.
            g_key_map[KEY_LEFT] = g_player.x > target_x + 0.5 ? 32 : 0;
            g_key_map[KEY_RIGHT] = g_player.x < target_x - 0.5 ? 32 : 0;
            return std::fabs(g_player.x - target_x) < 0.5 && std::fabs(g_player.vx) < 0.5;
        },
        2000);
    release(KEY_LEFT);
    release(KEY_RIGHT);
    hold(KEY_SPACE);
    until([] { return g_formation.aliens_left == 0; }, 400);
    release(KEY_SPACE);
    EXPECT_EQ(g_player.score, 100);
    // Level won, the camera glides to 58 cells, the next level starts with a fresh formation.
    until([] { return g_level_state.level_won != 0; }, 400);
    until([] { return g_level_state.level_won == 0; }, 2000);
    EXPECT_EQ(g_level_state.level, 2);
    // One level was read, so slot 2 is the default one and the world has not risen yet.
    EXPECT_EQ(g_level_state.world, 0);
    EXPECT_TRUE(g_level_state.get_ready);
    EXPECT_EQ(g_formation.count, 40);
    EXPECT_EQ(g_formation.aliens_left, 40);
    // The new level must start with empty pools. A bullet left over would count against the
    // player.
    EXPECT_EQ(live_falling() + live_shots(), 0);
    play();
    // Level 2 fires (the first bullets come after 35 units); the ship stands still until hit.
    int n = until([] { return g_player.died != 0; }, 30000);
    // Falling short of the limit shows that the wait ended with a death and did not time out.
    EXPECT_LT(n, 30000);
    EXPECT_TRUE(g_player.exploding);
    EXPECT_EQ(live_falling(), 0);
    EXPECT_EQ(count_sound(SND_PLAYER_EXPLODES), 1);
    // The life-lost flow resets the player for another get-ready.
    g_player.exploding = 0;
    // Both flags are cleared by hand before reset_player(), as the test plays the part of the
    // surrounding game flow here.
    g_player.died = 0;
    reset_player();
    EXPECT_TRUE(g_level_state.get_ready);
    // The explosion had moved the ship to y = 9999, and the reset brings it back to the playing
    // height.
    EXPECT_FLOAT_EQ(g_player.y, -10.0f);
}

}  // namespace
