// World animation traces: delay carry-over, ping-pong order, finite loops, moving-cell heights,
// object paths with pauses, and a whole level animated for a thousand gameplay steps.
#include <cmath>

#include "tests/level/world_support.h"

namespace {

using lt::WorldTest;

// Frames shown over `calls` updates of dt, consecutive repeats folded.
std::vector<int> frame_trace(int anim, int calls, double dt) {
    // The starting frame is the first entry, so an animation that never changes gives a trace of
    // one. Folding drops how long a frame was held and keeps the order.
    std::vector<int> seen{g_anim_bitmaps[anim].frame};
    for (int i = 0; i < calls; ++i) {
        update_animated_bitmaps(dt);
        if (g_anim_bitmaps[anim].frame != seen.back()) seen.push_back(g_anim_bitmaps[anim].frame);
    }
    return seen;
}

// The new floors follow the small level's F1, F2 and W1, so F3 is bitmap entry 3 and F4 is entry
// 4.
writers::LevelDef four_floors() {
    writers::LevelDef d = lt::small_level();
    for (int k = 3; k <= 4; ++k) {
        lt::put("F" + std::to_string(k) + ".PCX", lt::pcx_fill(32, 32, static_cast<uint8_t>(k)));
        d.floor("F" + std::to_string(k), "F" + std::to_string(k) + ".PCX");
    }
    return d;
}

TEST_F(WorldTest, FrameDelaysCarryTheOverrun) {
    writers::LevelDef d = lt::small_level();
    d.animation("A", {{"F1", 1}, {"F2", 1}});
    ASSERT_EQ(load(d), 0);
    const ANIM_BITMAP &a = g_anim_bitmaps[0];
    // Three updates leave 1 - 0.9 = 0.1 on the timer, so frame 0 still shows.
    for (int i = 0; i < 3; ++i) update_animated_bitmaps(0.3);
    EXPECT_EQ(a.frame, 0);
    update_animated_bitmaps(0.3);  // t = -0.2
    EXPECT_EQ(a.frame, 1);
    // The overrun is subtracted from the next delay with its sign, 1 - (-0.2) = 1.2, so it makes
    // the next frame longer, not shorter.
    EXPECT_NEAR(a.timer, 1.2, 1e-9);
    // An animation has a bitmap entry of its own, and a frame change gives it the offset, blend
    // and transparency of the frame's entry. Whatever refers to the target index therefore needs
    // no update.
    const BITMAP_ENTRY &target = g_bitmap_index[a.target];
    EXPECT_EQ(target.offset, g_bitmap_index[1].offset);
    EXPECT_EQ(target.blend, 2);
    EXPECT_EQ(target.has_transparent, 1);
}

TEST_F(WorldTest, PingPongAndFiniteLoopsFollowTheirOrder) {
    writers::LevelDef d = four_floors();
    d.animation("PP", {{"F1", 1}, {"F2", 1}, {"F3", 1}, {"F4", 1}}, true);
    d.animation("FW", {{"F1", 1}, {"F2", 1}, {"F3", 1}});
    d.animation("ONE", {{"F2", 1}}, true);
    ASSERT_EQ(load(d), 0);
    // Loaded animations have loops at -1 and run on without end, so the finite count is set by
    // hand after the load.
    g_anim_bitmaps[1].loops = 2;
    std::vector<int> trace = frame_trace(0, 60, 1.5);
    // If the trace were shorter than 14, resize would pad it with zeros, and the closing 1 of the
    // expected order would catch that.
    trace.resize(14);
    EXPECT_EQ(trace, (std::vector<int>{0, 1, 2, 3, 2, 1, 0, 1, 2, 3, 2, 1, 0, 1}));
    free_level();

    // The 60 updates above have also used up the loops of animation 1, so the level is loaded
    // afresh to trace it from its first frame.
    ASSERT_EQ(load(d), 0);
    g_anim_bitmaps[1].loops = 2;
    EXPECT_EQ(frame_trace(1, 60, 1.5), (std::vector<int>{0, 1, 2, 0, 1, 2}));  // then the last frame holds
    EXPECT_EQ(g_anim_bitmaps[1].loops, 0);
    EXPECT_EQ(g_bitmap_index[g_anim_bitmaps[1].target].offset, g_bitmap_index[3].offset);
    // A single frame with ping-pong never leaves frame 0.
    for (int i = 0; i < 30; ++i) {
        update_animated_bitmaps(1.5);
        ASSERT_EQ(g_anim_bitmaps[2].frame, 0);
    }
    EXPECT_EQ(g_bitmap_index[g_anim_bitmaps[2].target].offset, g_bitmap_index[1].offset);
}

TEST_F(WorldTest, SpriteAnimationsSwitchThePicture) {
    lt::put("S2.PCX", lt::pcx_fill(6, 3, 4));
    writers::LevelDef d = lt::small_level();
    d.sprite_bitmap("S2", "S2.PCX", 3);
    d.sprite_animation("SA", {{"S1", 1}, {"S2", 1}});
    ASSERT_EQ(load(d), 0);
    // One step of 2.0 passes the first delay of 1. The target entry then takes the size, blend and
    // pixel pointer of S2; the pixels are shared, not copied.
    update_animated_bitmaps(2.0);
    const SPRITE_BITMAP &t = g_sprite_bitmap_index[g_anim_bitmaps[0].target];
    EXPECT_EQ(t.width, 6);
    EXPECT_EQ(t.height, 3);
    EXPECT_EQ(t.blend, 3);
    EXPECT_EQ(t.pixels, g_sprite_bitmap_index[1].pixels);
}

TEST_F(WorldTest, MovingCellsRiseWaitAndFall) {
    // The first cell moves its up face and the second its down face, chosen by the sixth argument
    // (1 or 2). Each frame holds a goal height, a speed in tenths of a unit per time unit, and a
    // delay, so speed 5 moves 0.5 per call here.
    writers::LevelDef d = lt::small_level();
    d.moving_cell(2, 3, 1, 10, 0, 1, {{20, 5, 3}, {10, 5, 3}});
    d.moving_cell(4, 5, 1, 10, 0, 2, {{5, 10, 1}, {0, 10, 1}});
    ASSERT_EQ(load(d), 0);
    // Cells are stored row by row, eight to a row, with z as the row.
    const WORLD_CELL &up_cell = world[2 * 8 + 3];
    const WORLD_CELL &down_cell = world[4 * 8 + 5];
    std::vector<int> ups, downs;
    for (int i = 0; i < 60; ++i) {
        update_moving_cells(1.0);
        ups.push_back(up_cell.up[0]);
        downs.push_back(down_cell.down[0]);
        // The face that a cell does not move must keep its starting height during the whole run.
        EXPECT_EQ(up_cell.down[3], 0);
        EXPECT_EQ(down_cell.up[1], 10);
        if (i == 30) {
            EXPECT_EQ(mov_cell_index[0].frame, 1);
        }
    }
    EXPECT_EQ(up_cell.tile, 1);
    // Call 1 sets the start heights; then 0.5 units per call up to 20 (call 21), three units of
    // wait and the frame change (calls 22..25), then down again.
    EXPECT_EQ(ups[0], 10);
    EXPECT_EQ(ups[1], 10);  // 10.5
    EXPECT_EQ(ups[2], 11);
    EXPECT_EQ(ups[20], 20);
    EXPECT_EQ(ups[24], 20);
    EXPECT_EQ(ups[25], 19);  // 19.5
    EXPECT_EQ(ups[44], 10);
    EXPECT_EQ(downs[0], 0);
    EXPECT_EQ(downs[1], -9);  // current 1 - (10 - 0)
    // Three calls later the current height is 4, and 4 - 10 = -6: the down face keeps the starting
    // distance of 10 below it.
    EXPECT_EQ(downs[4], -6);
    EXPECT_TRUE(lt::g_messages.empty());
}

TEST_F(WorldTest, WrongMovingCellHeightIsReportedOnce) {
    writers::LevelDef d = lt::small_level();
    d.moving_cell(1, 1, 1, 0, 10, 0, {{5, 1, 1}, {0, 1, 1}});
    ASSERT_EQ(load(d), 0);
    // The load itself already reports a down face above the up face, and that message must not
    // count here.
    lt::g_messages.clear();
    for (int i = 0; i < 100; ++i) update_moving_cells(0.9);
    EXPECT_EQ(lt::g_messages, std::vector<std::string>{"Error: The height of a moving cell is wrong!"});
    // The down face starts 10 above the up face and keeps that distance, so the wrong height is
    // reported but still applied. world[9] is row 1, column 1.
    EXPECT_EQ(world[9].down[0], static_cast<int16_t>(std::trunc(mov_cell_index[0].current_height + 10)));
}

TEST_F(WorldTest, PathsMovePauseAndRestartAtTheirKeyFrames) {
    writers::LevelDef d = lt::small_level();
    // A key frame is x, y, z, speed and pause. The way to (30, 40, 0) is 50 long and takes 5 time
    // units at speed 10, giving 6 per call in x and 8 in y. The pause is served at the end of the
    // segment that leaves its key frame, so the 2 of key frame 0 is waited out at x 30, and the 0
    // of key frame 1 lets the object turn at once at x 0.
    d.object_path(1, {{0, 0, 0, 10, 2}, {30, 40, 0, 10, 0}});
    d.object_path(2, {{5, 0, 5, 0, 0}, {50, 0, 5, 3, 0}});  // no speed: stays
    d.object_path(1, {{7, 1, 7, 4, 2}});                    // one key frame
    ASSERT_EQ(load(d), 0);
    const LEVEL_OBJECT &o = objects[1];
    std::vector<double> xs;
    for (int i = 0; i < 14; ++i) {
        update_object_paths(1.0);
        xs.push_back(o.x);
    }
    // Four moves of 6, the end of the segment at key frame 1, two calls of pause, then back to key
    // frame 0, which has no pause.
    const std::vector<double> expected = {6, 12, 18, 24, 30, 30, 30, 24, 18, 12, 6, 0, 6, 12};
    for (int i = 0; i < 14; ++i) EXPECT_NEAR(xs[i], expected[i], 1e-9) << i;
    // After 14 calls the object is two calls into its second round, so y is 2 * 8 = 16.
    EXPECT_NEAR(o.y, 16.0, 1e-9);
    EXPECT_DOUBLE_EQ(objects[2].x, 5.0);
    EXPECT_DOUBLE_EQ(objects[3].x, 7.0);
    EXPECT_EQ(Ani_Objects_Index[2].frame, 0);
    // The grid column has to follow the moved object: at x 12 it is (12 - 4) / 12, truncated to 0.
    EXPECT_EQ(objects[1].grid_col, static_cast<int>((o.x - 4) / 12));
}

TEST_F(WorldTest, LevelAnimatesForAThousandStepsAndIsReleased) {
    for (int k = 0; k < 4; ++k) lt::put("FX0" + std::to_string(k) + ".PCX", lt::pcx_fill(8, 8 + k, 5));
    lt::put("BACK.PCX", lt::pcx_fill(80, 50, 6));
    writers::LevelDef d = four_floors();
    d.background("BACK.PCX", 150, 120);
    d.animation("W", {{"F1", 2}, {"F2", 3}, {"F3", 1}}, true);
    d.super_animation("FX", "FX", 4, 2, true);
    d.sprite(5, "FX", -100, -100);
    d.tile(2, {"W", "F2", "NULL", "NULL", "NULL", "W1"});
    d.moving_cell(1, 1, 2, 12, 0, 0, {{20, 4, 3}, {0, 6, 1}, {8, 2, 0}});
    d.moving_cell(3, 6, 1, 5, 2, 2, {{9, 3, 2}, {-4, 3, 2}});
    d.object_path(5, {{10, 0, 10, 3, 1}, {80, 4, 60, 5, 0}, {40, 8, 20, 2, 2}});
    d.object_path(1, {{20, 0, 20, 6, 0}, {25, 0, 25, 6, 0}});
    writers::WorldMap m;
    m.objects.resize(3);
    m.objects[1].sprite = 5;
    m.objects[1].x = 30;
    m.objects[2].sprite = 2;
    m.objects[2].z = 30;
    m.rows = 6;
    m.cols = 8;
    m.cells.assign(48, writers::MapCell{});
    m.cells[20].tile = 2;
    const std::vector<uint8_t> bytes = writers::world_map_write(m);
    // Taken before the load, so the comparison at the end covers all that the load, the resize and
    // the thousand steps have allocated.
    const int32_t before = zr_mem_get_allocated();
    ASSERT_EQ(load(d, &bytes), 0);
    resize_background(240, 480);
    for (int step = 0; step < 1000; ++step) {
        update_animated_bitmaps(0.9);
        update_moving_cells(0.9);
        update_object_paths(0.9);
    }
    // The map brings objects 0 to 2, and the two paths append 3 and 4.
    EXPECT_EQ(g_last_object, 4);
    EXPECT_TRUE(lt::g_messages.empty());
    // Both paths keep x between 10 and 80, so a position outside 0 to 80 would mean that an object
    // had overshot a key frame.
    for (int i = 3; i <= 4; ++i) {
        EXPECT_GE(objects[i].x, 0.0);
        EXPECT_LE(objects[i].x, 80.0);
    }
    free_level();
    EXPECT_EQ(zr_mem_get_allocated(), before);
}

}  // namespace
