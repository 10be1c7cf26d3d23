// World map files: the two stored records byte for byte, both layouts, rescaling, size changes,
// lighting clamps, path objects, hostile maps, the writer and the release of a level.
#include <cstring>
#include <set>

#include "platform/headless/hl.h"
#include "tests/level/world_support.h"

namespace {

using lt::WorldTest;
using writers::MapCell;
using writers::MapObject;
using writers::WorldMap;

// The cast narrows to the record's 16-bit sprite field. Fields not set here keep the MapObject
// defaults, so a test that needs a broken record overwrites the one field it cares about
// afterwards.
MapObject map_object(int sprite, double x, double y, double z) {
    MapObject o;
    o.sprite = static_cast<int16_t>(sprite);
    o.x = x;
    o.y = y;
    o.z = z;
    return o;
}

// A map of the small level (6 rows of 8) with objects 1..n of sprite 1.
WorldMap small_map(int n) {
    WorldMap m;
    // Slot 0 is a placeholder that is stored in the file like the others. Real objects start at
    // index 1, so objects[i] here and objects[i] in the loaded level are the same object.
    m.objects.push_back(MapObject{});
    // x grows with the index (10, 20, 30, ...) while y and z are shared, so checking x alone tells
    // which object was read.
    for (int i = 1; i <= n; ++i) m.objects.push_back(map_object(1, 10.0 * i, 1.0, 20.0));
    m.rows = 6;
    m.cols = 8;
    m.cells.assign(48, MapCell{});
    return m;
}

// The fields get distinct values, so a swapped, shifted or wrongly sized field changes the
// expected bytes. Multi-byte values are stored low byte first.
TEST_F(WorldTest, StoredRecordsKeepEveryOffset) {
    WORLD_CELL c{};
    c.tile = 0x0102;
    c.reserved[0] = 3;
    c.reserved[1] = 4;
    for (int k = 0; k < 4; ++k) {
        // Negative heights check the sign as well: -2 becomes FE FF and -5 becomes FB FF.
        c.up[k] = static_cast<int16_t>(-2 - k);
        c.down[k] = static_cast<int16_t>(0x0500 + k);
    }
    c.tint = 6;
    c.brightness = 7;
    uint8_t cb[WORLD_CELL_FILE_SIZE];
    level_cell_to_bytes(c, cb);
    const uint8_t cell_expected[22] = {0x02, 0x01, 3, 4,    0xFE, 0xFF, 0xFD, 0xFF, 0xFC, 0xFF, 0xFB,
                                       0xFF, 0x00, 5, 0x01, 5,    0x02, 5,    0x03, 5,    6,    7};
    EXPECT_EQ(std::memcmp(cb, cell_expected, 22), 0);

    LEVEL_OBJECT o{};
    o.sprite = 0x0A0B;
    o.sprite_bitmap = -1;
    o.height = 0x0102;
    o.width = 0x0304;
    o.grid_width = 0x0506;
    o.blend = 7;
    o.mirror_h = 8;
    o.mirror_v = 9;
    for (int k = 0; k < 8; ++k) o.extra[k] = static_cast<int16_t>(0x1100 + k);
    o.x = 1.0;  // 0x3FF0000000000000
    o.y = -2.0;
    o.z = 0.5;
    o.grid_col = -9999;
    o.grid_row = 0x2122;
    o.tint = 0x31;
    o.brightness = 0x32;
    uint8_t ob[LEVEL_OBJECT_FILE_SIZE];
    level_object_to_bytes(o, ob);
    // The first 13 bytes are five 16-bit fields and three single bytes. The eight extras follow at
    // 13, the three doubles at 29, 37 and 45, and the last six bytes at 53, which adds up to 59.
    const uint8_t head[13] = {0x0B, 0x0A, 0xFF, 0xFF, 0x02, 0x01, 0x04, 0x03, 0x06, 0x05, 7, 8, 9};
    EXPECT_EQ(std::memcmp(ob, head, 13), 0);
    for (int k = 0; k < 8; ++k) {
        EXPECT_EQ(ob[13 + 2 * k], k);
        EXPECT_EQ(ob[14 + 2 * k], 0x11);
    }
    const uint8_t x_bytes[8] = {0, 0, 0, 0, 0, 0, 0xF0, 0x3F}, y_bytes[8] = {0, 0, 0, 0, 0, 0, 0x00, 0xC0},
                  z_bytes[8] = {0, 0, 0, 0, 0, 0, 0xE0, 0x3F};
    EXPECT_EQ(std::memcmp(ob + 29, x_bytes, 8), 0);
    EXPECT_EQ(std::memcmp(ob + 37, y_bytes, 8), 0);
    EXPECT_EQ(std::memcmp(ob + 45, z_bytes, 8), 0);
    // -9999 is 0xD8F1 in 16 bits, hence F1 D8 at the start of the tail.
    const uint8_t tail[6] = {0xF1, 0xD8, 0x22, 0x21, 0x31, 0x32};
    EXPECT_EQ(std::memcmp(ob + 53, tail, 6), 0);

    // Back again, and the writer of the fixtures agrees byte for byte.
    WORLD_CELL c2;
    level_cell_from_bytes(cb, c2);
    // c2 starts uninitialised, so this comparison of the whole struct also needs the reader to
    // fill every byte of it, the reserved ones included.
    EXPECT_EQ(std::memcmp(&c, &c2, sizeof c), 0);
    LEVEL_OBJECT o2;
    level_object_from_bytes(ob, o2);
    uint8_t ob2[LEVEL_OBJECT_FILE_SIZE];
    level_object_to_bytes(o2, ob2);
    // Objects are compared through a second encoding instead of struct against struct, so padding
    // between the fields cannot decide the result.
    EXPECT_EQ(std::memcmp(ob, ob2, sizeof ob), 0);
    MapObject w;
    w.sprite = o.sprite;
    w.sprite_bitmap = o.sprite_bitmap;
    w.height = o.height;
    w.width = o.width;
    w.grid_width = o.grid_width;
    w.blend = 7;
    w.mirror_h = 8;
    w.mirror_v = 9;
    for (int k = 0; k < 8; ++k) w.extra[k] = o.extra[k];
    w.x = 1.0;
    w.y = -2.0;
    w.z = 0.5;
    w.grid_col = -9999;
    w.grid_row = o.grid_row;
    w.tint = 0x31;
    w.brightness = 0x32;
    // This ties the fixture writer to the game's own encoder. The other tests build their maps
    // with that writer, so a mismatch here would make their results meaningless.
    EXPECT_EQ(writers::world_map_object_bytes(w), std::vector<uint8_t>(ob, ob + 59));
}

TEST_F(WorldTest, WithoutMapTheGridIsEmptyAfterAPause) {
    writers::LevelDef d = lt::small_level();
    d.object_path(2, {{24, 0, 30, 1, 0}});
    const uint32_t before = hl::now();
    ASSERT_EQ(load(d), 0);
    // The wait is measured on the headless platform's clock, as the difference between two
    // readings around the load.
    EXPECT_GE(hl::now() - before, 3000u);
    for (int i = 0; i < 48; ++i) {
        EXPECT_EQ(world[i].tile, 0);
        EXPECT_EQ(world[i].brightness, 15);
        EXPECT_EQ(world[i].up[2], 0);
    }
    EXPECT_EQ(g_last_object, 1);  // the path object only
    EXPECT_EQ(objects[1].sprite, 2);
    // Despite its name, this sprite field holds an object index: 1 is the slot the path object
    // took, while the sprite drawn for it is 2, as the line above shows.
    EXPECT_EQ(Ani_Objects_Index[0].sprite, 1);
}

// Positions are multiplied by level cell size over stored cell size. With 12 and 8, x = 20 becomes
// 20 * 12 / 8 = 30 and z = 20 becomes 30 as well. The height y is not measured in cells and stays
// 1.
TEST_F(WorldTest, MapObjectsAreRescaledToTheLevelsCellSize) {
    WorldMap m = small_map(2);
    m.cell_size = 8;
    const std::vector<uint8_t> bytes = writers::world_map_write(m);
    ASSERT_EQ(load(lt::small_level(), &bytes), 0);
    EXPECT_EQ(g_last_object, 2);
    EXPECT_DOUBLE_EQ(objects[2].x, 30.0);
    EXPECT_DOUBLE_EQ(objects[2].z, 30.0);
    EXPECT_DOUBLE_EQ(objects[2].y, 1.0);
    free_level();

    m.cell_size = 0;  // no usable size: positions stay
    const std::vector<uint8_t> unknown = writers::world_map_write(m);
    ASSERT_EQ(load(lt::small_level(), &unknown), 0);
    EXPECT_DOUBLE_EQ(objects[2].x, 20.0);
}

TEST_F(WorldTest, OldLayoutIsAnnouncedAndRead) {
    WorldMap m = small_map(1);
    m.old_layout = true;
    // A marked cell checks that the cells are still found at the right place behind the objects in
    // this layout, not just that the objects are read.
    m.cells[5].tile = 1;
    const std::vector<uint8_t> bytes = writers::world_map_write(m);
    testing::internal::CaptureStdout();
    const uint32_t before = hl::now();
    ASSERT_EQ(load(lt::small_level(), &bytes), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Reading a map saved in the OLD format...\n");
    EXPECT_GE(hl::now() - before, 3000u);
    EXPECT_DOUBLE_EQ(objects[1].x, 10.0);
    EXPECT_EQ(world[5].tile, 1);
}

TEST_F(WorldTest, MapOfAnotherSizeKeepsWhatFitsAndClampsLighting) {
    WorldMap m = small_map(0);
    m.rows = 7;  // one row too many
    m.cols = 9;  // one column too many
    m.cells.assign(63, MapCell{});
    // Indexes by the map's own 9 columns. The loaded world has 8, so the same cell has a different
    // index there: row 5, column 0 is 45 in the map and 40 in the world.
    auto at = [&](int r, int c) -> MapCell & { return m.cells[(size_t)r * 9 + c]; };
    at(0, 7).tile = 1;
    at(0, 8).tile = 1;  // dropped
    at(5, 0).tile = 1;
    at(6, 0).tile = 1;  // a row that is not read
    // Lighting outside the range is replaced by the default, not cut to the nearest limit: tint 20
    // becomes 0 and brightness 200 becomes 15. The neighbouring cell holds 15 and 9, which are
    // valid and must come through unchanged.
    at(2, 3).tint = 20;
    at(2, 3).brightness = 200;
    at(2, 4).tint = 15;
    at(2, 4).brightness = 9;
    const std::vector<uint8_t> bytes = writers::world_map_write(m);
    testing::internal::CaptureStdout();
    ASSERT_EQ(load(lt::small_level(), &bytes), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "WARNING!. Height or Size of the world\nhas changed.\n");
    EXPECT_EQ(world[7].tile, 1);
    EXPECT_EQ(world[8].tile, 0);  // row 1, column 0: the dropped cell did not shift the row
    EXPECT_EQ(world[5 * 8].tile, 1);
    EXPECT_EQ(world[2 * 8 + 3].tint, 0);
    EXPECT_EQ(world[2 * 8 + 3].brightness, 15);
    EXPECT_EQ(world[2 * 8 + 4].tint, 15);
    EXPECT_EQ(world[2 * 8 + 4].brightness, 9);
    free_level();

    // An undefined tile is refused even in a dropped cell.
    at(3, 8).tile = 77;
    const std::vector<uint8_t> bad = writers::world_map_write(m);
    // The output is captured only to keep it out of the test log; its text is dropped after the
    // check.
    testing::internal::CaptureStdout();
    expect_fatal([&] { load(lt::small_level(), &bad); },
                 "A tile number used in the map is not defined in the def file! -> 77");
    testing::internal::GetCapturedStdout();
}

TEST_F(WorldTest, PathObjectsFollowTheMapsObjects) {
    writers::LevelDef d = lt::small_level();
    // The path object starts at the first point of its path, so object 6 is expected at x 30, z 40
    // and the second point plays no part in the checks below.
    d.object_path(1, {{30, 2, 40, 5, 0}, {60, 2, 40, 5, 0}});
    d.object_path(2, {{12, 0, 12, 5, 0}});
    const std::vector<uint8_t> bytes = writers::world_map_write(small_map(5));
    ASSERT_EQ(load(d, &bytes), 0);
    // The five map objects keep indexes 1 to 5 and the two path objects are created behind them in
    // definition order, as 6 and 7.
    EXPECT_EQ(g_last_object, 7);
    EXPECT_EQ(Ani_Objects_Index[0].sprite, 6);
    EXPECT_EQ(Ani_Objects_Index[1].sprite, 7);
    EXPECT_EQ(objects[6].sprite, 1);
    EXPECT_DOUBLE_EQ(objects[6].x, 30.0);
    EXPECT_DOUBLE_EQ(objects[6].z, 40.0);
    EXPECT_EQ(objects[6].brightness, 15);
    EXPECT_EQ(objects[6].height, 10);  // the sprite's look was copied
    EXPECT_EQ(objects[7].width, 16);
    EXPECT_EQ(objects[6].grid_row, 3);  // registered in the grid
    EXPECT_EQ(objects[1].extra[2], 3);
    free_level();

    // Without path objects the map may fill every creatable slot, with them it must leave room.
    const std::vector<uint8_t> full = writers::world_map_write(small_map(996));
    // The upper limit is the last creatable index minus the path objects: 997 - 2 = 995, so a map
    // of 996 is one too many.
    expect_fatal([&] { load(d, &full); }, "Wrong number of objects in the map ( 0..995 ) -> 996");
    // The definition still contains both paths. The third argument 0 leaves them out of this load,
    // which raises the limit to 997 and lets all 996 objects in.
    ASSERT_EQ(load(d, &full, 0), 0);
    EXPECT_EQ(g_last_object, 996);
}

// Each damaged map must end the load with its exact message and also leave no half-built level
// behind.
TEST_F(WorldTest, HostileMapsAreRefused) {
    struct Case {
        std::vector<uint8_t> bytes;
        const char *message;
    };
    WorldMap bad_sprite = small_map(2);
    bad_sprite.objects[2].sprite = 300;
    WorldMap negative_sprite = small_map(1);
    negative_sprite.objects[1].sprite = -4;
    WorldMap undefined_sprite = small_map(1);
    undefined_sprite.objects[1].sprite = 9;
    WorldMap negative_last = small_map(0);
    // Overrides the object count written to the file, while the records themselves stay as they
    // are.
    negative_last.last = -3;
    std::vector<uint8_t> truncated = writers::world_map_write(small_map(3));
    // Five bytes are less than any stored record, so the file ends in the middle of its last one
    // and not neatly between two.
    truncated.resize(truncated.size() - 5);
    // Four bytes stop inside the leading fields, before the first object record could begin.
    std::vector<uint8_t> header_only = {0xB4, 0xFB, 12, 0};
    const Case cases[] = {
        {writers::world_map_write(bad_sprite), "Sprite is NOT defined!!! -> 300"},
        {writers::world_map_write(negative_sprite), "Sprite is NOT defined!!! -> -4"},
        {writers::world_map_write(undefined_sprite), "Sprite is NOT defined!!! -> 9"},
        {writers::world_map_write(negative_last), "Wrong number of objects in the map ( 0..997 ) -> -3"},
        {truncated, "The map file is damaged : T.MAP"},
        {header_only, "The map file is damaged : T.MAP"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        expect_fatal([&] { load(lt::small_level(), &c.bytes); }, c.message);
        // Both pointers must be null after the failure, otherwise the next case would start on top
        // of the remains of this one.
        EXPECT_EQ(objects, nullptr);
        EXPECT_EQ(world, nullptr);
    }
}

TEST_F(WorldTest, SavedMapLoadsBackTheSameLevel) {
    WorldMap m = small_map(3);
    m.cells[9].tile = 1;
    m.cells[9].up[3] = -7;
    m.cells[10].tint = 3;
    const std::vector<uint8_t> bytes = writers::world_map_write(m);
    ASSERT_EQ(load(lt::small_level(), &bytes), 0);
    save_map("OUT.MAP", world, 6, 8, objects, g_last_object);
    const std::string saved = zt::read_file("OUT.MAP");
    // 8 leading bytes, four object records of 59 (slot 0 and objects 1 to 3), 4 bytes for the
    // map's size and 48 cells of 22 give 1304 bytes.
    ASSERT_EQ(saved.size(), 8 + 4u * 59 + 4 + 48 * 22);
    // The cells are copied because free_level releases world, and the comparison after the second
    // load still needs the first one's contents.
    std::vector<WORLD_CELL> cells(world, world + 48);
    free_level();
    ASSERT_EQ(Load_Level("T.DEF", "OUT.MAP", 1), 0);
    EXPECT_EQ(g_last_object, 3);
    EXPECT_DOUBLE_EQ(objects[3].x, 30.0);
    EXPECT_EQ(std::memcmp(cells.data(), world, 48 * sizeof(WORLD_CELL)), 0);
    EXPECT_EQ(world[9].up[3], -7);
}

TEST_F(WorldTest, FreeLevelGivesTheHeapBack) {
    lt::put("BACK.PCX", lt::pcx_fill(16, 16, 3));
    // Read after the picture is stored and before the load, so the difference at the end belongs
    // to the level alone.
    const int32_t before = zr_mem_get_allocated();
    writers::LevelDef d = lt::small_level();
    d.background("BACK.PCX", 150, 150);
    d.sprite_animation("SPIN", {{"S1", 3}});
    d.object_path(1, {{1, 1, 1, 1, 1}});
    ASSERT_EQ(load(d), 0);
    // Resizing while the level is loaded makes the release cover the resized background too, not
    // only what the loader itself allocated.
    resize_background(300, 480);
    EXPECT_GT(zr_mem_get_allocated(), before);
    free_level();
    EXPECT_EQ(zr_mem_get_allocated(), before);
    EXPECT_EQ(objects, nullptr);
    EXPECT_TRUE(lt::g_messages.empty());
}

}  // namespace

namespace {

using lt::WorldTest;

// Every allocation that fails during a load ends it with a message and leaves nothing on the heap.
TEST_F(WorldTest, OutOfMemoryDuringALoadLeavesNothingBehind) {
    lt::put("BACK.PCX", lt::pcx_fill(64, 64, 3));
    writers::LevelDef d = lt::small_level();
    d.background("BACK.PCX", 150, 150);
    d.super_animation("FX", "F", 2, 3);
    lt::put("F00.PCX", lt::pcx_fill(8, 8, 1));
    lt::put("F01.PCX", lt::pcx_fill(8, 8, 2));
    lt::put("T.DEF", d.bytes());
    int failures = 0, loads = 0;
    std::set<std::string> seen;
    // Attempts with growing heaps, in fine steps once the load gets close to its end.
    auto attempt = [&](int bytes) -> bool {
        SCOPED_TRACE(bytes);
        bool loaded = false;
        // The old heap has to go before the new size can take effect. The fault is set only after
        // the init, so that the heap can still get its own first block.
        zr_mem_exit();
        heap_config_.heap_size = bytes;
        EXPECT_EQ(zr_mem_init(&heap_config_), 1);
        const int32_t before = zr_mem_get_allocated();
        hl::fail("crt.malloc", 0);  // the heap cannot grow
        lt::g_messages.clear();
        try {
            if (Load_Level("T.DEF", "T.MAP", 1) == 0) {
                ++loads;
                loaded = true;
                free_level();
            }
        } catch (const lt::Exit &) {
            ++failures;
            EXPECT_GE(lt::g_messages.size(), 2u);
            // EXPECT_GE does not end the test, so the size is checked again before indexing from
            // the end. The heap's own message comes first and the loader's, naming what it was
            // loading, comes last.
            if (lt::g_messages.size() >= 2) {
                EXPECT_EQ(lt::g_messages[lt::g_messages.size() - 2], "Error: Can't allocate more memory");
            }
            EXPECT_EQ(lt::g_messages.back().rfind("Error: ", 0), 0u);
            EXPECT_NE(lt::g_messages.back().find("memory"), std::string::npos) << lt::g_messages.back();
            seen.insert(lt::g_messages.back());
        }
        hl::clear_faults();
        EXPECT_EQ(objects, nullptr);
        // Checked after a success as well as after a failure: both must bring the heap back to the
        // level measured before the load.
        EXPECT_EQ(zr_mem_get_allocated(), before);
        return loaded;
    };
    int size = 8 * 1024;
    while (size < 2048 * 1024 && !attempt(size)) size += 8 * 1024;
    // The coarse loop stops at the first size that loads. The last 8 KB below it are walked again
    // in 64 steps of 128 bytes to reach late allocations that the coarse steps jump over.
    for (int fine = size - 8 * 1024; fine < size; fine += 128) attempt(fine);
    EXPECT_GT(failures, 5);
    // The world, the grid and the pictures after the tables are among the failures seen.
    EXPECT_TRUE(seen.count("Error: Not enough memory for 'world'") ||
                seen.count("Error: Not enough memory for 'tiles_obj'"));
    EXPECT_TRUE(seen.count("Error: Not enough memory for loading the file : BACK.PCX"));
    EXPECT_GT(loads, 0);
    zr_mem_exit();
    heap_config_.heap_size = 4 << 20;
    ASSERT_EQ(zr_mem_init(&heap_config_), 1);
    // The heap was replaced many times, so the fixture's baseline is measured again in the new 4
    // MB heap; a figure from an earlier heap would not fit it.
    baseline_ = zr_mem_get_allocated();
}

}  // namespace
