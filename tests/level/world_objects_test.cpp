// Objects and the per-cell object grid: the footprint rule, the 15-object cells, width changes,
// parking outside the grid, the creation limit, and a long random sequence of moves checked
// against the grid after every move.
#include <random>
#include <set>

#include "tests/level/world_support.h"

namespace {

using lt::WorldTest;

// A 20 x 12 world of 12-unit cells; sprite 3 is 30 wide.
writers::LevelDef grid_level() {
    writers::LevelDef d = lt::small_level();
    // Parameter 'a' is the number of columns and 'b' the number of rows. The cell size stays that
    // of the small level.
    d.param('a', 20).param('b', 12);
    d.sprite(3, "S1", 10, 30);
    return d;
}

// Scans one row from left to right, so the columns come out ascending. An object listed twice in a
// cell gives its column twice, which makes a comparison with the expected list fail.
std::vector<int> listed_columns(int object, int row) {
    std::vector<int> cols;
    for (int c = 0; c < g_level_params.world_width; ++c) {
        const GRID_ENTRY &g = tiles_obj[row * g_level_params.world_width + c];
        for (int i = 0; i < g.count; ++i)
            if (g.object[i] == object) cols.push_back(c);
    }
    return cols;
}

// Counts over the whole grid, so an entry left behind in some other row is noticed even when the
// expected row looks right.
int listings(int object) {
    int n = 0;
    const int cells = g_level_params.world_width * g_level_params.world_height;
    for (int i = 0; i < cells; ++i)
        for (int k = 0; k < tiles_obj[i].count; ++k) n += tiles_obj[i].object[k] == object;
    return n;
}

// The first column is (x - (width + 1) / 2) / cell size, truncated toward zero, and width / cell
// size + 2 columns follow from there. Columns outside the world are skipped and the row is z /
// cell size.
TEST_F(WorldTest, FootprintCoversTheCellsTheWidthTouches) {
    ASSERT_EQ(load(grid_level()), 0);
    struct Case {
        double x, z;
        int width, row;
        std::vector<int> cols;
    };
    const Case cases[] = {
        {60, 125, 30, 10, {3, 4, 5, 6}},  // first column (60 - 15) / 12 = 3, 30 / 12 + 2 cells
        {5, 20, 30, 1, {0, 1, 2, 3}},     // -10 / 12 truncates to column 0
        {-10, 5, 8, 0, {0}},              // columns -1 and 0, only 0 inside
        {235, 0, 30, 0, {18, 19}},        // columns 18..21, two inside
        {9999, 5, 8, 0, {}},              // parked outside
        {60, 200, 8, -1, {}},             // row 16 is below the grid
        {1e12, 5, 8, 0, {}},              // far past the last column: no column number overflows
        {-1e12, 5, 8, 0, {}},
    };
    const int o = create_object(3, 0, 0, 0);
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "x " << c.x << " z " << c.z);
        // The width changes while the object is still registered with the previous one, so each
        // move must also remove the old footprint correctly.
        objects[o].width = static_cast<int16_t>(c.width);
        place_object(o, c.x, 1.0, c.z);
        if (c.row >= 0) {
            EXPECT_EQ(listed_columns(o, c.row), c.cols);
        }
        EXPECT_EQ(listings(o), static_cast<int>(c.cols.size()));
        // Even an object parked outside the grid gets a real column value; the marker is kept for
        // objects that were never placed.
        EXPECT_NE(objects[o].grid_col, LEVEL_GRID_UNREGISTERED);
    }
    EXPECT_EQ(objects[o].grid_width, 8);
}

TEST_F(WorldTest, ObjectsInTheLastColumnsOfAWideWorldMoveCleanly) {
    writers::LevelDef d = lt::small_level();
    d.param('a', 32000).param('b', 1).param('c', 1);
    writers::WorldMap m;
    m.cell_size = 1;
    m.objects.resize(1);
    m.rows = 1;
    m.cols = 32000;
    const std::vector<uint8_t> map = writers::world_map_write(m);
    ASSERT_EQ(load(d, &map), 0);
    // With cells of one unit and a width of 8, the first column is 31000 - 4 = 30996 and the
    // footprint has 8 + 2 = 10 columns.
    const int o = create_object(1, 31000.0, 0.0, 0.5);  // columns 30996..31005
    EXPECT_EQ(listed_columns(o, 0).front(), 30996);
    EXPECT_EQ(listings(o), 10);
    place_object(o, 100.0, 0.0, 0.5);
    // Ten listings starting at 96 mean that the old ten near the right edge were all removed and
    // none was left behind.
    EXPECT_EQ(listed_columns(o, 0).front(), 96);
    EXPECT_EQ(listings(o), 10);
}

TEST_F(WorldTest, CreatedObjectsTakeTheirSpritesLook) {
    ASSERT_EQ(load(grid_level()), 0);
    const int o = create_object(1, 30.0, 2.0, 40.0);
    EXPECT_EQ(o, 1);
    EXPECT_EQ(g_last_object, 1);
    const LEVEL_OBJECT &ob = objects[o];
    EXPECT_EQ(ob.height, 10);
    EXPECT_EQ(ob.width, 8);
    EXPECT_EQ(ob.grid_width, 8);
    EXPECT_EQ(ob.sprite_bitmap, 0);
    EXPECT_EQ(ob.extra[0], 1);
    EXPECT_EQ(ob.brightness, 15);
    EXPECT_EQ(ob.tint, 0);
    EXPECT_EQ(ob.mirror_h, 0);
    EXPECT_EQ(ob.grid_row, 3);
    EXPECT_EQ(ob.grid_col, 2);  // (30 - 4) / 12
    expect_fatal([] { create_object(300, 0, 0, 0); }, "Sprite is NOT defined!!! -> 300");
}

TEST_F(WorldTest, FullCellsListNoMoreAndWidthChangesMoveCleanly) {
    ASSERT_EQ(load(grid_level()), 0);
    objects[0].width = 0;
    // With width 0 the footprint is still two columns, 18 / 12 = 1 and the next, so fifteen
    // objects fill cells 1 and 2 completely.
    for (int i = 0; i < 15; ++i) {
        const int o = create_object(1, 18.0, 0.0, 5.0);
        objects[o].width = 0;
        place_object(o, 18.0, 0.0, 5.0);  // columns 1 and 2
    }
    const int wide = create_object(1, 18.0, 0.0, 5.0);
    objects[wide].width = 12;
    place_object(wide, 18.0, 0.0, 5.0);  // columns 1..3: only 3 has room
    // The object is left out of the full cells without an error and is still listed where there is
    // room. Moving or removing it later must cope with such a partial listing.
    EXPECT_EQ(listed_columns(wide, 0), std::vector<int>{3});
    EXPECT_EQ(tiles_obj[1].count, 15);

    const int o = create_object(3, 60.0, 0.0, 125.0);
    EXPECT_EQ(listed_columns(o, 10), (std::vector<int>{3, 4, 5, 6}));
    objects[o].width = 6;  // the game changes the width; removal still uses the old one
    place_object(o, 60.0, 0.0, 125.0);
    // The new footprint starts at (60 - 3) / 12 = 4 and has two columns. A 3 or 6 in the list
    // would be a leftover of the 30-wide registration.
    EXPECT_EQ(listed_columns(o, 10), (std::vector<int>{4, 5}));
    place_object(o, 9999.0, 9999.0, 9999.0);
    EXPECT_EQ(listings(o), 0);
    place_object(o, 60.0, 0.0, 125.0);
    EXPECT_EQ(listed_columns(o, 10), (std::vector<int>{4, 5}));
}

TEST_F(WorldTest, RandomMovesKeepTheGridTrue) {
    ASSERT_EQ(load(grid_level()), 0);
    // A fixed seed repeats the same moves on every run, so a failing step number can be
    // reproduced.
    std::mt19937 rng(7);
    const int n = 14;  // fewer than fit in a cell: every footprint cell must list its object
    std::vector<int> ids;
    for (int i = 0; i < n; ++i) ids.push_back(create_object(1 + i % 3, 10.0 * i, 0.0, 7.0 * i));
    std::uniform_real_distribution<double> pos(-40.0, 280.0);
    std::uniform_int_distribution<int> pick(0, n - 1), width(0, 40), chance(0, 9);
    const int W = g_level_params.world_width, H = g_level_params.world_height, c = g_level_params.cell_size;
    for (int step = 0; step < 2000; ++step) {
        const int o = ids[pick(rng)];
        // The width is changed only for the object that is placed right after, so at the end of a
        // step every object is registered with its current width and the expected set can be
        // computed from it.
        if (chance(rng) < 3) objects[o].width = static_cast<int16_t>(width(rng));
        const bool park = chance(rng) == 0;
        // The ranges reach past the edges on purpose: x runs from -40 to 280 in a world 240 wide
        // and z from -20 to 140, so footprints are cut off at the borders or miss the grid.
        place_object(o, park ? 9999.0 : pos(rng), 0.0, park ? 9999.0 : pos(rng) * 0.5);
        // Expected listings of every object from its own position and width.
        std::set<std::pair<int, int>> expected;
        for (int id : ids) {
            const LEVEL_OBJECT &ob = objects[id];
            // The cast truncates toward zero, so a z between -12 and 0 counts as row 0. The
            // expectation has to round the same way as the grid.
            const int row = static_cast<int>(ob.z / c);
            const int first = static_cast<int>((ob.x - (ob.width + 1) / 2) / c);
            for (int k = 0; k < ob.width / c + 2; ++k)
                if (row >= 0 && row < H && first + k >= 0 && first + k < W)
                    expected.insert({id, row * W + first + k});
        }
        std::set<std::pair<int, int>> actual;
        // A set swallows duplicates, so the entries are counted separately; a total above the
        // set's size means a double listing.
        size_t total = 0;
        for (int i = 0; i < W * H; ++i)
            for (int k = 0; k < tiles_obj[i].count; ++k, ++total) actual.insert({tiles_obj[i].object[k], i});
        ASSERT_EQ(total, actual.size()) << "an object is listed twice in a cell, step " << step;
        ASSERT_EQ(actual, expected) << "step " << step;
    }
    rebuild_object_grid(1);
    size_t total = 0;
    for (int i = 0; i < W * H; ++i) total += tiles_obj[i].count;
    EXPECT_GT(total, 0u);
}

TEST_F(WorldTest, ObjectCreationStopsAtTheLastCreatableIndex) {
    ASSERT_EQ(load(grid_level()), 0);
    int last = 0;
    // The objects are parked outside the grid, so only the limit on indexes is tested and no cell
    // fills up. Indexes run from 1 to 997 and the next creation is fatal.
    for (int i = 0; i < 997; ++i) last = create_object(1, 9999.0, 9999.0, 9999.0);
    EXPECT_EQ(last, 997);
    expect_fatal([] { create_object(1, 0, 0, 0); }, "I cant create more objects\n\n");
}

TEST_F(WorldTest, PrivateAnimationRunsForItsObjectAlone) {
    // P0 is 4 pixels wide and P1 is 5, so the width of the current bitmap tells which frame is
    // showing.
    for (int k = 0; k < 2; ++k) lt::put("P" + std::to_string(k) + ".PCX", lt::pcx_fill(4 + k, 4, 9));
    writers::LevelDef d = grid_level();
    d.sprite_bitmap("P0", "P0.PCX").sprite_bitmap("P1", "P1.PCX");
    d.sprite_animation("PA", {{"P0", 2}, {"P1", 2}});
    d.sprite(4, "PA", 5, 5);
    ASSERT_EQ(load(d), 0);
    const int a = create_object(4, 20, 0, 20), b = create_object(4, 40, 0, 20);
    const int shared = objects[a].sprite_bitmap;
    // The last two arguments are the number of passes and the first frame: one pass that starts at
    // frame 1, and further down three passes from frame 0.
    asign_animation_to_object(a, 0, 1, 1);
    const int mine = objects[a].sprite_bitmap;
    EXPECT_NE(mine, shared);
    EXPECT_EQ(objects[b].sprite_bitmap, shared);
    EXPECT_EQ(g_sprite_bitmap_index[mine].width, 5);  // frame 1
    // The private bitmap borrows the frame's pixels instead of owning a copy, so they must not be
    // released through this entry.
    EXPECT_EQ(g_sprite_bitmap_index[mine].owns_pixels, 0);
    const ANIM_BITMAP &private_anim = g_anim_bitmaps[Object_EStuff[a].anim];
    EXPECT_EQ(private_anim.owner, a);
    EXPECT_EQ(private_anim.timer, 2.0);
    // Twenty ticks are far more than the two frames of 2 need, so the single pass is certainly
    // over.
    for (int i = 0; i < 20; ++i) update_animated_bitmaps(1.0);
    EXPECT_EQ(Object_EStuff[a].loops, 0);
    EXPECT_EQ(g_sprite_bitmap_index[mine].width, 5);  // one pass, then the last frame holds
    asign_animation_to_object(a, 0, 3, 0);            // the same slots again
    EXPECT_EQ(objects[a].sprite_bitmap, mine);
    EXPECT_EQ(g_sprite_bitmap_index[mine].width, 4);
}

}  // namespace
