// Sprite text: the character-to-sprite map and glyphs drawn as the scratch object.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "level/level.h"
#include "level/render/render3d.h"
#include "tests/level/render/view_fixture.h"

using namespace view_test;

namespace {

// Every font sprite 200..265 is a 4 x 4 glyph of colour sprite - 100, except that its first
// column is colour 20 so that mirroring shows.
struct TextScene {
    ViewWorld w{4, 4};
    TextScene() {
        for (int s = SPRITE_FONT_FIRST; s <= SPRITE_FONT_LAST; ++s)
            w.add_sprite(
                s, 4, 4, [s](int x, int) { return (uint8_t)(x == 0 ? 20 : s - 100); }, 10, 8);
    }
    void text(const char *t, double x, double y, uint8_t mirror = 0, double advance = 10.0) {
        draw_sprite_text(t, x, y, 0, 15, 0, 10.0, 8.0, mirror, 0, advance);
    }
};

}  // namespace

TEST(ViewText, CharacterMap) {
    init_sprite_font_map();
    struct Case {
        int character, sprite;
    } cases[] = {
        {'A', 200},  {'Z', 225}, {'a', 200},  {'z', 225}, {'0', 226}, {'9', 235}, {' ', 236},
        {'\t', 236}, {'~', 236}, {'-', 237},  {255, 238}, {'!', 239}, {'#', 240}, {')', 246},
        {'@', 247},  {'*', 248}, {'\\', 249}, {':', 250}, {',', 251}, {'=', 252}, {'.', 253},
        {'+', 254},  {'?', 255}, {'"', 256},  {';', 257}, {'/', 258}, {199, 259}, {213, 260},
        {195, 261},  {201, 262}, {205, 263},  {218, 264}, {193, 265}, {0, 236},
    };
    for (const Case &c : cases) EXPECT_EQ(g_sprite_font_map[c.character], c.sprite) << c.character;
}

TEST(ViewText, LowerAndUpperCaseDrawTheSameGlyphs) {
    TextScene s;
    s.text("ab", 20.0, 20.0);
    std::vector<uint8_t> lower(g_back_buffer, g_back_buffer + s.w.width() * s.w.height());
    s.w.clear();
    s.text("AB", 20.0, 20.0);
    std::vector<uint8_t> upper(g_back_buffer, g_back_buffer + s.w.width() * s.w.height());
    EXPECT_EQ(lower, upper);
    EXPECT_GT(s.w.count(100), 0);
    EXPECT_GT(s.w.count(101), 0);
}

// Glyphs land at hproj * x / 100, vproj * y / 100 (within truncation), sized hproj * width / 100
// by vproj * height / 100; a space draws nothing but still advances; an unlisted character draws
// sprite 236.
TEST(ViewText, GlyphsAreAdvancedAndPlacedInViewUnits) {
    TextScene s;
    s.text("A A\t", 10.0, 20.0, 0, 20.0);
    std::vector<int> starts;
    for (int x = 0; x < s.w.width(); ++x)
        if (s.w.pixel(x, 40) == 20 && (x == 0 || s.w.pixel(x - 1, 40) != 20)) starts.push_back(x);
    ASSERT_EQ(starts.size(), 3u);
    EXPECT_NEAR(starts[0], 198 * 10.0 / 100, 2);
    EXPECT_NEAR(starts[1] - starts[0], 198 * 40.0 / 100, 2);
    EXPECT_NEAR(starts[2] - starts[1], 198 * 20.0 / 100, 2);
    EXPECT_EQ(s.w.pixel(starts[2] + 8, 40), 136) << "a tab draws the unknown-character glyph";
    ViewWorld::Box a = s.w.box(100);
    EXPECT_NEAR(a.top, 164 * 20.0 / 100, 2);
    EXPECT_EQ(a.bottom - a.top + 1, 164 * 10 / 100);
    int run = 0;
    while (s.w.pixel(starts[0] + run, 40) != kBackground) ++run;
    EXPECT_EQ(run, 198 * 8 / 100);
}

// Each glyph is mirrored where it stands (its first column, colour 20, becomes its last); the
// text still runs left to right.
TEST(ViewText, MirroredGlyphsStayInPlace) {
    TextScene s;
    auto covered = [&](int row) {
        std::vector<int> columns;
        for (int x = 0; x < s.w.width(); ++x)
            if (s.w.pixel(x, row) != kBackground) columns.push_back(x);
        return columns;
    };
    s.text("AA", 10.0, 20.0, 0, 30.0);
    ViewWorld::Box box = s.w.box(100);
    const int row = (box.top + box.bottom) / 2;
    std::vector<int> plain = covered(row);
    for (int x = 1; x + 1 < s.w.width(); ++x) {
        if (s.w.pixel(x, row) == 20) {
            EXPECT_NE(s.w.pixel(x - 1, row), 100) << x;
        }
    }
    s.w.clear();
    s.text("AA", 10.0, 20.0, 1, 30.0);
    EXPECT_EQ(covered(row), plain);
    int edges = 0;
    for (int x = 1; x + 1 < s.w.width(); ++x)
        if (s.w.pixel(x, row) == 20) {
            EXPECT_NE(s.w.pixel(x + 1, row), 100) << x;
            edges += s.w.pixel(x - 1, row) == 100;
        }
    EXPECT_EQ(edges, 2);
}

TEST(ViewText, GlyphsAreLitAndBlended) {
    TextScene s;
    g_lighting.sprite_lighting = 1;
    draw_sprite_glyph(200, 10.0, 20.0, 1, 3, 0, 10.0, 8.0, 0, 0);
    EXPECT_GT(s.w.count(light_value(19, 100)), 0);
    EXPECT_EQ(s.w.count(100), 0);
    g_lighting.sprite_lighting = 0;
    s.w.clear();
    draw_sprite_glyph(200, 10.0, 20.0, 1, 3, 2, 10.0, 8.0, 0, 0);
    EXPECT_GT(s.w.count(blend_value(1, 100, kBackground)), 0);
    EXPECT_TRUE(s.w.guards_intact());
}
