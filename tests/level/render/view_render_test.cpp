// The 3-D view as a whole: view size, row lengths, pitch, near clipping, hidden walls, objects cut
// by blocks and cells, lighting and fog, and a camera swept across and outside the grid.
#include <gtest/gtest.h>

#include <cmath>

#include "level/level.h"
#include "level/render/render3d.h"
#include "tests/level/render/view_fixture.h"

using namespace view_test;

namespace {

// Faces of an ordinary block: up, down, low x, high z, high x, low z colours.
constexpr uint8_t kUp = 40, kDown = 41, kLowX = 50, kNear = 51, kHighX = 52, kFar = 53;

void define_block_tile(ViewWorld &w, int n, std::array<uint8_t, 6> colours) {
    std::array<int, 6> faces;
    for (int k = 2; k < 6; ++k) faces[k] = colours[k] ? w.add_wall(colours[k]) : -1;
    // Up and down faces are floor textures.
    faces[0] = colours[0] ? w.add_floor(colours[0]) : -1;
    faces[1] = colours[1] ? w.add_floor(colours[1]) : -1;
    w.define_tile(n, faces);
}

}  // namespace

TEST(ViewSize, ProjectionAndCentreFollowTheView) {
    struct Case {
        int maxy, maxx, hproj, vproj, centre_x, centre_y;
    } cases[] = {
        {199, 319, 198, 164, 160, 100},
        {799, 1279, 798, 662, 640, 400},
        {1399, 1023, 638, 1160, 512, 700},
    };
    for (const Case &c : cases) {
        set_view_size(c.maxy, c.maxx);
        EXPECT_EQ(g_view.maxx, c.maxx);
        EXPECT_EQ(g_view.maxy, c.maxy);
        EXPECT_EQ(g_view.hproj, c.hproj) << c.maxx;
        EXPECT_EQ(g_view.vproj, c.vproj) << c.maxy;
        EXPECT_EQ(g_view.centre_x, c.centre_x);
        EXPECT_EQ(g_view.centre_y, c.centre_y);
    }
    set_view_size(199, 319);
}

TEST(ViewSize, InitResetsLightingAndFillsRowLengths) {
    ViewWorld w(8, 8);
    g_lighting.face_lighting = g_lighting.sprite_lighting = 1;
    g_view.pitch = 30;
    init_3d_engine();
    EXPECT_EQ(g_lighting.face_lighting, 0);
    EXPECT_EQ(g_lighting.sprite_lighting, 0);
    EXPECT_EQ(g_view.pitch, 0);
    EXPECT_EQ(g_lighting.fog_start, 8);
    EXPECT_EQ(g_lighting.fog_factor, 1.0);
    ASSERT_NE(g_view.row_lengths, nullptr);
    // Cell size 12 at 320 x 200: nothing fits at the camera's row, 12 cells a side at depth 15.
    EXPECT_EQ(g_view.row_lengths[0], 2);
    EXPECT_EQ(g_view.row_lengths[15], 14);
    EXPECT_EQ(g_view.row_lengths[30], 26);
}

// A floor of tile 1 over the whole grid and one raised block ahead: the sky stays background, the
// floor reaches the bottom of the view and the block shows its top and near faces where it
// projects.
TEST(ViewRender, FloorAndBlockFillTheirRegions) {
    ViewWorld w(8, 10);
    define_block_tile(w, 1, {kUp, kDown, kLowX, kNear, kHighX, kFar});
    define_block_tile(w, 2, {42, kDown, kLowX, 54, kHighX, kFar});
    for (int z = 0; z < 10; ++z)
        for (int x = 0; x < 8; ++x) w.block(x, z, 1, 0, -4);
    w.block(4, 6, 2, 12, -4);
    w.render(54.0, 20.0, 126.0);
    EXPECT_TRUE(w.guards_intact());
    for (int y = 0; y < g_view.centre_y; ++y)
        for (int x = 0; x < w.width(); ++x) ASSERT_EQ(w.pixel(x, y), kBackground) << x << "," << y;
    for (int x = 0; x < w.width(); ++x) EXPECT_EQ(w.pixel(x, g_view.maxy), kUp) << x;
    // The block's near face at z 84, x 48..60, heights 12..0 relative to the camera at 20.
    const double d = 126.0 - 84.0;
    ViewWorld::Box near = w.box(54);
    ASSERT_GE(near.top, 0);
    EXPECT_NEAR(near.left, 160 + 198 * (48 - 54) / d, 1.0);
    EXPECT_NEAR(near.right, 160 + 198 * (60 - 54) / d, 1.0);
    EXPECT_NEAR(near.top, 100 + 164 * (20 - 12) / d, 1.0);
    ViewWorld::Box top = w.box(42);
    ASSERT_GE(top.top, 0);
    EXPECT_LT(top.top, near.top);
    EXPECT_EQ(w.count(kNear), 0) << "floor cells are level with their neighbours";
}

TEST(ViewRender, PitchMovesTheHorizonForTheCallOnly) {
    ViewWorld w(8, 10);
    w.add_sprite(
        1, 10, 10, [](int, int) { return 90; }, 10, 10);
    // An object at camera height: its lowest row lies just above the horizon.
    w.add_object(1, 54.0, 20.0, 66.0, {{4, 5}});
    for (auto [pitch, bottom] : {std::pair{0, 99}, {10, 118}, {-10, 80}}) {
        g_view.pitch = pitch;
        w.render(54.0, 20.0, 126.0);
        EXPECT_EQ(w.box(90).bottom, bottom) << pitch;
        EXPECT_EQ(g_view.centre_y, 100);
    }
}

// The nearest cell, 3 units ahead, is pulled back to 5 units: no near wall, and its floor texture
// ends early (texel rows 100 + row).
TEST(ViewRender, NearCellIsClippedWithoutNearWall) {
    struct Case {
        double cam_z;
        bool near_wall;
        int deepest_row_min, deepest_row_max;
    } cases[] = {
        {123.0, false, 24, 26},  // 3 units: extent (32 - 1.15) * 10 / 12
        {126.0, true, 29, 31},   // 6 units: the whole extent
    };
    for (const Case &c : cases) {
        ViewWorld w(8, 10);
        int up = w.add_floor([](int, int row) { return (uint8_t)(100 + row); });
        w.define_tile(1, {up, w.add_floor(kDown), -1, w.add_wall(kNear), -1, -1});
        w.block(4, 9, 1, 0, -10);
        w.render(54.0, 2.0, c.cam_z);
        EXPECT_EQ(w.count(kNear) > 0, c.near_wall) << c.cam_z;
        int deepest = -1;
        for (int i = 0; i < w.width() * w.height(); ++i)
            if (g_back_buffer[i] >= 100 && g_back_buffer[i] < 132)
                deepest = std::max<int>(deepest, g_back_buffer[i] - 100);
        EXPECT_GE(deepest, c.deepest_row_min) << c.cam_z;
        EXPECT_LE(deepest, c.deepest_row_max) << c.cam_z;
    }
}

TEST(ViewRender, RowNearerThanFiveUnitsIsSkipped) {
    // Cell size 4, camera on the boundary of rows 29 and 30: row 29's far edge is 4 units away.
    for (auto [row, drawn] : {std::pair{29, false}, {28, true}}) {
        ViewWorld w(8, 31, 4);
        define_block_tile(w, 1, {kUp, kDown, kLowX, kNear, kHighX, kFar});
        w.block(4, row, 1, 0, -10);
        w.render(18.0, 3.0, 120.0);
        EXPECT_EQ(w.count(kUp) > 0, drawn) << row;
    }
}

// A wall between two blocks is hidden while the neighbour covers it. The neighbour is an open
// block (an up face only), so a wall drawn behind it would show through its open front.
TEST(ViewRender, WallHiddenByNeighbourAppearsWhenItIsLowered) {
    struct Case {
        const char *name;
        int wall_x, wall_z, face;  // the block whose wall is tested, and which wall
        int cover_x, cover_z;      // the neighbour that hides it
        double cam_x, cam_y, cam_z;
    } cases[] = {
        {"low x, left neighbour", 5, 5, TILE_FACE_LOW_X, 4, 5, 18.0, 30.0, 120.0},
        {"high x, neighbour in the last column", 8, 5, TILE_FACE_HIGH_X, 9, 5, 132.0, 30.0, 120.0},
        {"near, neighbour in the last row", 4, 8, TILE_FACE_HIGH_Z, 4, 9, 54.0, 30.0, 144.0},
    };
    constexpr uint8_t kTested = 60;
    for (const Case &c : cases) {
        for (int lowered = 0; lowered < 2; ++lowered) {
            ViewWorld w(10, 10);
            std::array<uint8_t, 6> colours{kUp, kDown, kLowX, kNear, kHighX, kFar};
            colours[c.face] = kTested;
            define_block_tile(w, 1, colours);
            define_block_tile(w, 2, {42, 0, 0, 0, 0, 0});
            w.block(c.wall_x, c.wall_z, 1, 12, 0);
            w.block(c.cover_x, c.cover_z, 2, 12 - lowered, 0);
            w.render(c.cam_x, c.cam_y, c.cam_z);
            EXPECT_EQ(w.count(kTested) > 0, lowered == 1) << c.name << (lowered ? ", lowered" : "");
            EXPECT_TRUE(w.guards_intact());
        }
    }
}

// An object is cut at the top of the block it sinks into, or at the bottom of a block floating
// over it; the cut lies where the surface projects at the object's distance (64 units).
TEST(ViewRender, ObjectIsCutAtTheBlockSurface) {
    struct Case {
        const char *name;
        int up, down;
        double obj_y, cam_y;
        int height;
        int top, bottom;
    } cases[] = {
        {"standing in a raised block", 10, 0, 0.0, 40.0, 30, 126, 176},
        {"under a floating block", 60, 30, 0.0, 20.0, 40, 75, 150},
    };
    for (const Case &c : cases) {
        ViewWorld w(10, 10);
        define_block_tile(w, 1, {kUp, kDown, kLowX, kNear, kHighX, kFar});
        w.block(4, 5, 1, c.up, c.down);
        w.add_sprite(
            1, 8, 8, [](int, int) { return 90; }, c.height, 8);
        w.add_object(1, 54.0, c.obj_y, 66.0, {{4, 5}});
        w.render(54.0, c.cam_y, 130.0);
        ViewWorld::Box b = w.box(90);
        EXPECT_EQ(b.top, c.top) << c.name;
        EXPECT_EQ(b.bottom, c.bottom) << c.name;
    }
}

// A floor wider than the view reaches both side edges on every screen row it covers, at the far
// rows too, where the cells at the edges are only a few pixels wide and partly outside the view.
TEST(ViewRender, FloorWiderThanTheViewReachesBothEdges) {
    for (auto [maxx, maxy] : {std::pair{319, 199}, {1279, 799}}) {
        ViewWorld w(80, 40, 12, maxx, maxy);
        define_block_tile(w, 1, {kUp, kDown, kLowX, kNear, kHighX, kFar});
        for (int z = 0; z < 40; ++z)
            for (int x = 0; x < 80; ++x) w.block(x, z, 1, 0, -4);
        for (double x : {480.0, 485.5, 491.0})
            for (int pitch : {0, -40}) {
                SCOPED_TRACE(testing::Message() << maxx << " x " << x << " pitch " << pitch);
                g_view.pitch = pitch;
                w.render(x, 20.0, 40 * 12 - 6.0);
                int first = 0;
                while (first <= g_view.maxy && w.pixel(w.width() / 2, first) != kUp) ++first;
                ASSERT_LT(first, g_view.maxy - 10);
                for (int y = first + 1; y <= g_view.maxy; ++y) {
                    ASSERT_EQ(w.pixel(0, y), kUp) << y;
                    ASSERT_EQ(w.pixel(g_view.maxx, y), kUp) << y;
                }
            }
        g_view.pitch = 0;
    }
}

// A cell whose faces all lie below the view still draws the object standing in it.
TEST(ViewRender, ObjectOfACellWhoseFacesAreOutOfViewIsDrawn) {
    ViewWorld w(10, 10);
    define_block_tile(w, 1, {kUp, kDown, kLowX, kNear, kHighX, kFar});
    w.block(4, 8, 1, -300, -310);
    w.add_sprite(
        1, 8, 8, [](int, int) { return 90; }, 400, 8);
    w.add_object(1, 54.0, -300.0, 102.0, {{4, 8}});
    w.render(54.0, 20.0, 110.0);
    EXPECT_EQ(w.count(kUp) + w.count(kNear) + w.count(kLowX) + w.count(kHighX), 0);
    ViewWorld::Box b = w.box(90);
    EXPECT_GE(b.top, 0);
    EXPECT_EQ(b.bottom, g_view.maxy);
}

// A translucent object listed in three cells is drawn once per cell, cut to that cell; every
// column is blended exactly once.
TEST(ViewRender, WideTranslucentObjectIsBlendedOncePerColumn) {
    ViewWorld w(10, 10);
    w.add_sprite(
        1, 8, 8, [](int, int) { return 90; }, 20, 30, 1);
    w.add_object(1, 54.0, 10.0, 66.0, {{3, 5}, {4, 5}, {5, 5}});
    for (double cam_x : {54.0, 20.0, 90.0}) {
        w.render(cam_x, 20.0, 130.0);
        const uint8_t once = blend_value(0, 90, kBackground);
        ViewWorld::Box b = w.box(once);
        ASSERT_GE(b.top, 0) << cam_x;
        int row = (b.top + b.bottom) / 2;
        for (int x = b.left; x <= b.right; ++x) EXPECT_EQ(w.pixel(x, row), once) << cam_x << " column " << x;
        EXPECT_EQ(w.count(blend_value(0, 90, once)), 0) << cam_x;
        // The object is 30 units wide at 64 units: 92 columns.
        EXPECT_NEAR(b.right - b.left + 1, 30 * 198 / 64, 2) << cam_x;
    }
}

TEST(ViewRender, FacesAndObjectsAreLitWithFog) {
    ViewWorld w(8, 10);
    define_block_tile(w, 1, {kUp, kDown, kLowX, kNear, kHighX, kFar});
    w.block(4, 5, 1, 0, -4);
    w.cell(4, 5).tint = 2;
    w.cell(4, 5).brightness = 12;
    w.add_sprite(
        1, 8, 8, [](int, int) { return 90; }, 10, 8);
    int o = w.add_object(1, 54.0, 0.0, 66.0, {{4, 5}});
    objects[o].tint = 1;
    objects[o].brightness = 14;
    struct Case {
        bool lighting;
        int fog_start;
        double fog_factor;
        uint8_t face, sprite;
    } cases[] = {
        {false, 50, 0.0, kUp, 90},
        {true, 50, 0.0, light_value(2 * 16 + 12, kUp), light_value(16 + 14, 90)},
        // Depth index 5 (camera row 10), fog from row 3 at 1.5 per row: brightness - 3.
        {true, 3, 1.5, light_value(2 * 16 + 9, kUp), light_value(16 + 11, 90)},
        {true, 0, 10.0, light_value(2 * 16, kUp), light_value(16, 90)},
    };
    for (const Case &c : cases) {
        g_lighting.face_lighting = g_lighting.sprite_lighting = c.lighting;
        g_lighting.fog_start = c.fog_start;
        g_lighting.fog_factor = c.fog_factor;
        w.render(54.0, 20.0, 126.0);
        EXPECT_GT(w.count(c.face), 0) << c.fog_start << " " << c.fog_factor;
        EXPECT_GT(w.count(c.sprite), 0) << c.fog_start << " " << c.fog_factor;
    }
}

// Every kind of cell and object, seen from inside, above, below and far outside the grid, at
// three view sizes and three pitches: nothing lands outside the back buffer.
TEST(ViewRender, CameraSweptAcrossAndOutsideTheGridStaysInTheBuffer) {
    for (auto [maxx, maxy] : {std::pair{319, 199}, {1279, 799}, {1023, 1399}}) {
        ViewWorld w(8, 8, 12, maxx, maxy);
        define_block_tile(w, 1, {kUp, kDown, kLowX, kNear, kHighX, kFar});
        define_block_tile(w, 2, {42, 0, kLowX, 0, kHighX, 0});
        define_block_tile(w, 3, {0, kDown, kLowX, kNear, 0, kFar});
        for (int z = 0; z < 8; ++z)
            for (int x = 0; x < 8; ++x) w.block(x, z, 1 + (x + z) % 3, (x * 7 + z * 3) % 30 - 10, -20);
        WORLD_CELL &slope = w.cell(3, 3);
        slope.up[0] = 30, slope.up[1] = -5, slope.up[2] = 12, slope.up[3] = 40;
        WORLD_CELL &floating = w.cell(5, 2);
        floating.up[0] = floating.up[1] = floating.up[2] = floating.up[3] = 200;
        floating.down[0] = floating.down[1] = floating.down[2] = floating.down[3] = 150;
        w.add_sprite(
            1, 16, 16, [](int x, int y) { return (uint8_t)((x + y) % 3 ? 90 + x : 0); }, 30, 20);
        w.add_sprite(
            2, 5, 3, [](int x, int) { return (uint8_t)(95 + x); }, 400, 300, 2);
        for (int k = 0; k < 12; ++k) {
            int o = w.add_object(1 + k % 2, k * 8.0 - 4.0, k * 3.0 - 10.0, k * 9.0, {{k % 8, k % 8}});
            objects[o].mirror_h = k % 2;
            objects[o].mirror_v = k % 3 == 0;
        }
        g_sprite_smoothing = 1;
        g_lighting.face_lighting = g_lighting.sprite_lighting = 1;
        for (double x : {-1e12, -40.0, 0.0, 47.9, 96.0, 300.0})
            for (double y : {-60.0, 14.0, 500.0})
                for (double z : {-20.0, 0.0, 5.0, 48.0, 96.0, 123.0, 1e9})
                    for (int pitch : {-60, 0, 45}) {
                        g_view.pitch = pitch;
                        w.render(x, y, z);
                        ASSERT_TRUE(w.guards_intact())
                            << maxx << " " << x << " " << y << " " << z << " " << pitch;
                        ASSERT_EQ(g_view.centre_y, (maxy + 1) / 2);
                    }
        g_sprite_smoothing = 0;
    }
}

// The editor overlay marks the far edge of the cell 4 rows ahead of the camera in its column.
TEST(ViewRender, EditorOverlayMarksTheCellAhead) {
    ViewWorld w(8, 10);
    define_block_tile(w, 1, {kUp, kDown, kLowX, kNear, kHighX, kFar});
    w.block(4, 6, 1, 6, -4);
    w.clear();
    render_3d_view(54.0, 20.0, 126.0, 2);
    // Row 6's far edge is 54 units away: columns 160 -+ 198 * 6 / 54, rows of heights 6 and -4.
    for (int x : {160 - 22, 160 + 22})
        for (int y = 0; y < w.height(); ++y) ASSERT_EQ(w.pixel(x, y), 15) << x << "," << y;
    for (int y : {100 + 164 * 14 / 54, 100 + 164 * 24 / 54})
        for (int x = 160 - 22; x <= 160 + 22; ++x) ASSERT_EQ(w.pixel(x, y), 15) << x << "," << y;
    EXPECT_EQ(w.count(15), 2 * w.height() + 2 * 43);
}
