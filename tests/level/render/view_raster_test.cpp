// The pixel routines on their own: polygon fill, level faces, walls, object sprites, editor lines
// and the face height queries.
#include <gtest/gtest.h>

#include <set>
#include <utility>

#include "level/level.h"
#include "level/render/render3d.h"
#include "tests/level/render/view_fixture.h"

using namespace view_test;

namespace {

POLY_FACE make_face(std::initializer_list<POLY_VERTEX> vertices) {
    POLY_FACE face{};
    face.count = 0;
    for (const POLY_VERTEX &v : vertices) face.vertex[face.count++] = v;
    return face;
}

std::set<std::pair<int, int>> pixels_of(ViewWorld &w, uint8_t colour) {
    std::set<std::pair<int, int>> out;
    for (int y = 0; y < w.height(); ++y)
        for (int x = 0; x < w.width(); ++x)
            if (w.pixel(x, y) == colour) out.insert({x, y});
    return out;
}

}  // namespace

// Horizontal edges add nothing; the other edges bound every row, both ends included.
TEST(ViewRaster, PolygonFillsExactlyItsRows) {
    struct Case {
        const char *name;
        POLY_FACE face;
        bool (*inside)(int x, int y);
    } cases[] = {
        {"square", make_face({{10, 10, 0, 0}, {20, 10, 0, 0}, {20, 20, 0, 0}, {10, 20, 0, 0}}),
         [](int x, int y) { return x >= 10 && x <= 20 && y >= 10 && y <= 20; }},
        {"triangle with a flat top", make_face({{10, 10, 0, 0}, {30, 10, 0, 0}, {10, 30, 0, 0}}),
         [](int x, int y) { return y >= 10 && y <= 30 && x >= 10 && x <= 30 - (y - 10); }},
        {"two vertices on one row in the middle",
         make_face({{40, 0, 0, 0}, {60, 20, 0, 0}, {50, 20, 0, 0}, {40, 40, 0, 0}}),
         [](int x, int y) {
             if (y < 0 || y > 40) return false;
             // The lower right edge steps half a column per row; 16.16 positions round down.
             int right = y <= 20 ? 40 + y : 50 - (y - 19) / 2;
             return x >= 40 && x <= right;
         }},
    };
    for (const Case &c : cases) {
        ViewWorld w(4, 4);
        int tex = w.add_floor(77);
        draw_textured_poly(&c.face, g_tile_buffer + g_bitmap_index[tex].offset, nullptr);
        std::set<std::pair<int, int>> expected;
        for (int y = 0; y < w.height(); ++y)
            for (int x = 0; x < w.width(); ++x)
                if (c.inside(x, y)) expected.insert({x, y});
        EXPECT_EQ(pixels_of(w, 77), expected) << c.name;
    }
}

// Texels are looked up at (u, v) / 256, stepping linearly across each span.
TEST(ViewRaster, PolygonMapsTheTexture) {
    ViewWorld w(4, 4);
    int tex = w.add_floor([](int x, int y) { return (uint8_t)(x + 32 * (y & 3)); });
    POLY_FACE face =
        make_face({{0, 0, 0, 0}, {31, 0, 31 * 256, 0}, {31, 3, 31 * 256, 3 * 256}, {0, 3, 0, 3 * 256}});
    draw_textured_poly(&face, g_tile_buffer + g_bitmap_index[tex].offset, nullptr);
    for (int y = 0; y <= 3; ++y)
        for (int x = 0; x <= 31; ++x) EXPECT_EQ(w.pixel(x, y), x + 32 * y) << x << "," << y;
}

// Polygons far outside the view are cut to it, and the span tables cover views taller than the
// design size.
TEST(ViewRaster, PolygonIsCutToTheViewOfAnySize) {
    for (auto [maxx, maxy] : {std::pair{319, 199}, {1023, 1399}}) {
        ViewWorld w(4, 4, 12, maxx, maxy);
        int tex = w.add_floor(77);
        POLY_FACE face =
            make_face({{-5000, -3000, 0, 0}, {90000, -2, 0, 0}, {4000, 70000, 0, 0}, {-1, 5000, 0, 0}});
        draw_textured_poly(&face, g_tile_buffer + g_bitmap_index[tex].offset, nullptr);
        EXPECT_TRUE(w.guards_intact());
        EXPECT_EQ(w.pixel(0, maxy), 77) << maxy;
        EXPECT_EQ(w.pixel(maxx, maxy), 77) << maxy;
        EXPECT_EQ(w.pixel(maxx / 2, 0), 77) << maxy;
    }
}

TEST(ViewRaster, LevelFaceStretchesTheTextureAcrossEachSpan) {
    ViewWorld w(4, 4);
    int tex = w.add_floor([](int x, int y) { return (uint8_t)(100 + y + (x < 16 ? 0 : 50)); });
    // Far edge at row 50 (columns 100..139), near edge at row 59 (columns 80..159), texture rows
    // 0 .. 9.
    for (int near_flag : {0, 1}) {
        w.clear();
        draw_level_face(80, 100, 159, 139, 59, 50, 20 * 256, 40 * 256, 0, 9 << 16,
                        g_tile_buffer + g_bitmap_index[tex].offset, near_flag, nullptr);
        EXPECT_EQ(w.pixel(100, 50), 100) << near_flag;
        EXPECT_EQ(w.pixel(139, 50), 150) << near_flag;
        EXPECT_EQ(w.pixel(99, 50), kBackground);
        EXPECT_EQ(w.pixel(140, 50), kBackground);
        EXPECT_EQ(w.pixel(80, 59), 109) << near_flag;
        EXPECT_EQ(w.pixel(159, 59), 159) << near_flag;
        // Spans of 40, 44, 48, 52, 56, 62, 66, 70, 74 and 80 pixels.
        EXPECT_EQ(w.count(kBackground), w.width() * w.height() - 592);
    }
    // Halfway down, the linear row is 4; seen in perspective the far half is squeezed.
    w.clear();
    draw_level_face(80, 100, 159, 139, 59, 50, 20 * 256, 40 * 256, 0, 9 << 16, g_tile_buffer, 0, nullptr);
    EXPECT_EQ(w.pixel(130, 55), 100 + 5 + 50);
    w.clear();
    draw_level_face(80, 100, 159, 139, 59, 50, 20 * 256, 40 * 256, 0, 9 << 16, g_tile_buffer, 1, nullptr);
    EXPECT_EQ(w.pixel(130, 55), 100 + 6 + 50);
}

// A wall column of 8 rows over a texture that projects to 32: the top rows of the texture, or
// with anchor_bottom its bottom rows (texel rows 100 + row).
TEST(ViewRaster, WallAnchorBottomShowsTheBottomRows) {
    struct Case {
        int anchor, first, last;
    } cases[] = {{0, 100, 107}, {1, 123, 130}};
    for (const Case &c : cases) {
        ViewWorld w(4, 4);
        int tex = w.add_wall([](int, int row) { return (uint8_t)(100 + row); });
        draw_wall_face(20, 20, 27, 27, 50, 50, 40, 40, 0, 0, 32, 32,
                       g_tile_buffer + g_bitmap_index[tex].offset, 0, 0, 0, c.anchor, nullptr, 0);
        EXPECT_EQ(w.pixel(50, 20), c.first) << c.anchor;
        EXPECT_EQ(w.pixel(50, 27), c.last) << c.anchor;
        EXPECT_EQ(w.pixel(50, 19), kBackground);
        EXPECT_EQ(w.pixel(50, 28), kBackground);
    }
}

// A wall whose projected height truncates to 0, or whose stretch divisor is not positive, draws
// nothing; a column taller than its texture repeats the texture, also in the last band.
TEST(ViewRaster, WallDegenerateAndTallColumnsStayInTheirTexture) {
    ViewWorld w(4, 4);
    int tex = w.add_last_wall([](int, int row) { return (uint8_t)(100 + row); });
    const uint8_t *texture = g_tile_buffer + g_bitmap_index[tex].offset;
    draw_wall_face(20, 20, 60, 60, 10, 30, 400, 400, 0, 31 << 16, 0, 0, texture, 0, 0, 0, 0, nullptr, 0);
    draw_wall_face(20, 20, 60, 60, 10, 30, 400, 200, 0, 31 << 16, 0, 0, texture, 1, 0, 0, 0, nullptr, 0);
    draw_wall_face(60, 60, 57, 57, 10, 30, 40, 40, 0, 31 << 16, 32, 32, texture, 0, 0, 0, 0, nullptr, 1);
    EXPECT_EQ(w.count(kBackground), w.width() * w.height());
    for (int anchor : {0, 1}) {
        w.clear();
        // 96 rows of a texture that projects to 32: every texel row three times.
        draw_wall_face(0, 0, 95, 95, 40, 40, 40, 40, 31 << 16, 31 << 16, 32, 32, texture, 0, 0, 0, anchor,
                       nullptr, 0);
        for (int y = 0; y < 96; ++y) {
            ASSERT_GE(w.pixel(40, y), 100) << anchor << " row " << y;
            ASSERT_LT(w.pixel(40, y), 132) << anchor << " row " << y;
        }
        EXPECT_EQ(w.pixel(40, 0), w.pixel(40, 32));
        EXPECT_EQ(w.pixel(40, 31), w.pixel(40, 95));
    }
}

TEST(ViewRaster, WallBlendsSkipsTransparentTexelsAndLights) {
    ViewWorld w(4, 4);
    int tex = w.add_wall([](int, int row) { return (uint8_t)(row % 2 ? 0 : 60); });
    const uint8_t *texture = g_tile_buffer + g_bitmap_index[tex].offset;
    const uint8_t *light = g_transp_tables.table[4] + 40 * 256;
    g_lighting.face_lighting = 1;
    struct Case {
        int transparent, blend;
        const uint8_t *light;
        uint8_t even, odd;
    } cases[] = {
        {0, 0, nullptr, 60, 0},
        {1, 0, nullptr, 60, kBackground},
        {1, 2, nullptr, blend_value(1, 60, kBackground), kBackground},
        {1, 0, light, light_value(40, 60), kBackground},
        {0, 0, light, light_value(40, 60), light_value(40, 0)},
    };
    for (const Case &c : cases) {
        w.clear();
        draw_wall_face(10, 10, 41, 41, 5, 5, 40, 40, 0, 0, 32, 32, texture, 0, c.transparent, c.blend, 0,
                       c.light, 0);
        EXPECT_EQ(w.pixel(5, 10), c.even) << c.transparent << c.blend;
        EXPECT_EQ(w.pixel(5, 11), c.odd) << c.transparent << c.blend;
    }
}

namespace {

// A 32 x 32 sprite of texel 100 + column (row 0 and column 0 never transparent) drawn 1:1: at
// 198 units the projection factors equal the distance for a 320 x 200 view.
struct SpriteScene {
    ViewWorld w{4, 4};
    int object;
    SpriteScene(
        int columns = 32, std::function<uint8_t(int, int)> texel = [](int x, int) { return 100 + x; }) {
        // 39 units tall project to 32 rows.
        w.add_sprite(1, columns, 32, texel, 39, columns);
        object = w.add_object(1, 0.0, 0.0, 0.0);
    }
    void draw(double cam_z = 198.0, const uint8_t *light = nullptr) {
        draw_object_sprite(object, 0.0, 0.0, cam_z, -1500, 1500, 999, -999, light);
    }
};

}  // namespace

TEST(ViewRaster, MirroredSpriteStartsAtItsLastTexel) {
    for (int mirror : {0, 1}) {
        SpriteScene s;
        objects[s.object].mirror_h = (uint8_t)mirror;
        s.draw();
        ViewWorld::Box b = s.w.box(mirror ? 131 : 100);
        EXPECT_EQ(b.left, 160 - 16) << mirror;
        EXPECT_EQ(s.w.pixel(160 + 15, 90), mirror ? 100 : 131) << mirror;
    }
}

TEST(ViewRaster, SpriteNearerThanFiveUnitsIsNotDrawn) {
    for (auto [distance, drawn] : {std::pair{4.0, false}, {4.999, false}, {5.0, true}, {6.0, true}}) {
        SpriteScene s;
        objects[s.object].width = 1;
        objects[s.object].height = 1;
        s.draw(distance);
        EXPECT_EQ(s.w.count(kBackground) < s.w.width() * s.w.height(), drawn) << distance;
        EXPECT_TRUE(s.w.guards_intact());
    }
}

TEST(ViewRaster, SpriteBlendsLightsAndSmooths) {
    // Row pattern: transparent, one opaque texel, transparent, then an opaque run.
    auto texel = [](int x, int) -> uint8_t { return x == 1 ? 50 : x >= 3 ? 60 + x : 0; };
    const uint8_t *light = g_lighting.default_light_row;
    {
        SpriteScene s(8, texel);
        objects[s.object].blend = 3;
        s.draw();
        EXPECT_EQ(s.w.pixel(160 - 4 + 1, 90), blend_value(2, 50, kBackground));
        EXPECT_EQ(s.w.pixel(160 - 4 + 0, 90), kBackground);
    }
    {
        SpriteScene s(8, texel);
        g_lighting.sprite_lighting = 1;
        s.draw(198.0, g_transp_tables.table[4] + 33 * 256);
        EXPECT_EQ(s.w.pixel(160 - 4 + 1, 90), light_value(33, 50));
        s.w.clear();
        s.draw(198.0, light);
        EXPECT_EQ(s.w.pixel(160 - 4 + 1, 90), 50) << "the default light row changes nothing";
        g_lighting.sprite_lighting = 0;
    }
    {
        SpriteScene s(8, texel);
        g_sprite_smoothing = 1;
        // Something other than the background right of the lone texel tells the two blends apart.
        s.w.pixel(160 - 4 + 2, 90) = 9;
        s.draw();
        g_sprite_smoothing = 0;
        EXPECT_EQ(s.w.pixel(160 - 4 + 1, 90), blend_value(0, 50, 9));
        EXPECT_EQ(s.w.pixel(160 - 4 + 3, 90), blend_value(0, 63, kBackground)) << "first texel of a run";
        EXPECT_EQ(s.w.pixel(160 - 4 + 4, 90), 64) << "inside a run";
    }
}

TEST(ViewRaster, SpriteIsCutToItsClipBox) {
    SpriteScene s;
    // The sprite covers columns 144..175 and rows 68..99; the clip box columns 150..165 and the
    // heights 10 .. 5 above the camera, rows 100 - 8 .. 100 - 4.
    draw_object_sprite(s.object, 0.0, 0.0, 198.0, 150, 165, 10, 5, nullptr);
    ViewWorld::Box all;
    for (int y = 0; y < s.w.height(); ++y)
        for (int x = 0; x < s.w.width(); ++x)
            if (s.w.pixel(x, y) != kBackground) {
                if (all.top < 0) all.top = y;
                all.bottom = y;
                if (all.left < 0 || x < all.left) all.left = x;
                all.right = std::max(all.right, x);
            }
    EXPECT_EQ(all.left, 150);
    EXPECT_EQ(all.right, 165);
    EXPECT_EQ(all.top, 92);
    EXPECT_EQ(all.bottom, 96);
    EXPECT_EQ(s.w.pixel(150, 92), 100 + 6) << "the cut-off columns advance the texture";
}

TEST(ViewRaster, EditorLinesStayInTheView) {
    ViewWorld w(4, 4);
    for (int x : {-1, 320, 5000}) draw_vline(x, 15);
    for (int y : {-1, 200}) draw_hline(y, 0, 319, 15);
    EXPECT_EQ(w.count(15), 0);
    draw_vline(3, 15);
    draw_hline(7, -100, 1000, 15);
    EXPECT_EQ(w.count(15), 200 + 320 - 1);
    EXPECT_TRUE(w.guards_intact());
}

TEST(ViewRaster, FaceHeightQueries) {
    ViewWorld w(4, 4, 12);
    w.block(1, 1, 1, 0, 0);
    WORLD_CELL &c = w.cell(1, 1);
    // Up face level along z (corners 0 and 1 equal), rising along x from 6 to 18.
    c.up[0] = 6, c.up[1] = 6, c.up[2] = 18, c.up[3] = 18;
    // Down face sloping along z: 2 at the far edge (corner 1), 14 at the near edge (corner 0).
    c.down[0] = 14, c.down[1] = 2, c.down[2] = 14, c.down[3] = 2;
    struct Case {
        double x, z, up, down;
    } cases[] = {
        {12.0, 12.0, 6.0, 2.0},
        {18.5, 12.0, 12.0, 2.0},
        {12.0, 21.0, 6.0, 11.0},
        {5.0, 12.0, LEVEL_NOT_SET, LEVEL_NOT_SET},  // empty cell
        {-1.0, 12.0, LEVEL_NOT_SET, LEVEL_NOT_SET},
        {12.0, 48.0, LEVEL_NOT_SET, LEVEL_NOT_SET},  // outside the grid
    };
    for (const Case &k : cases) {
        EXPECT_DOUBLE_EQ(up_face_height_at(k.x, k.z), k.up) << k.x << "," << k.z;
        EXPECT_DOUBLE_EQ(down_face_height_at(k.x, k.z), k.down) << k.x << "," << k.z;
    }
}
