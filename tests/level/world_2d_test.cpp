// The 8-bit 2-D utilities: the PCX reader with its run cases and damaged headers, the 5x7 font,
// the colour tables and the background picture's scaling and window.
#include <cstring>

#include "tests/level/world_support.h"
#include "tools/writers/font_dat.h"

namespace {

using lt::WorldTest;

// A PCX file from a header of the given sizes and raw encoded data.
std::vector<uint8_t> raw_pcx(int width, int height, int line_length, const std::vector<uint8_t> &data) {
    // The window starts at (2, 3) instead of the origin, so a reader has to take the sizes from
    // the difference of the corners plus one: a width of 4 is stored as x_min 2 and x_max 5.
    writers::PcxHeader h;
    h.x_min = 2;
    h.y_min = 3;
    h.x_max = static_cast<uint16_t>(2 + width - 1);
    h.y_max = static_cast<uint16_t>(3 + height - 1);
    h.bytes_per_line = static_cast<uint16_t>(line_length);
    std::vector<uint8_t> out = writers::pcx_header_bytes(h);
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

// Copies width * height bytes in one go, so it relies on the loaded rows lying one after another,
// without the padding that the file's lines may have.
std::vector<uint8_t> pixels_of(const IMAGE_8 &img) {
    return std::vector<uint8_t>(img.pixels, img.pixels + (size_t)img.width * img.height);
}

TEST_F(WorldTest, PcxRunsAndPixelValues) {
    struct Case {
        const char *what;
        std::vector<uint8_t> file;
        int first_source, first_target, width, height;
        std::vector<uint8_t> pixels;
    };
    // A pixel moves by first_target - first_source in eight bits: with 0 and 10, 1 becomes 11 and
    // 250 becomes 260 - 256 = 4. In the raw data a byte from 0xC0 up holds a run length in its low
    // six bits, and the next byte is the value. 0xC3 0x07 gives three sevens; 0xC8 asks for eight
    // fives, but the four past the line's end are dropped and the second line starts at the 1.
    // 0x3E is below 0xC0, so it is a single pixel.
    const Case cases[] = {
        {"values stay with equal first colours",
         lt::pcx(3, 1, [](int x, int) { return x == 0   ? 0
                                               : x == 1 ? 250
                                                        : 7; }),
         10,
         10,
         3,
         1,
         {0, 250, 7}},
        {"a shift wraps", lt::pcx(2, 1, [](int x, int) { return x ? 250 : 1; }), 0, 10, 2, 1, {11, 4}},
        {"run byte 0xC3", raw_pcx(4, 1, 4, {0xC3, 0x07, 0x09}), 10, 10, 4, 1, {7, 7, 7, 9}},
        {"a run stops at the line's end",
         raw_pcx(4, 2, 4, {0xC8, 5, 1, 2, 3, 4}),
         10,
         10,
         4,
         2,
         {5, 5, 5, 5, 1, 2, 3, 4}},
        {"padding past the width is dropped",
         raw_pcx(3, 2, 4, {1, 2, 3, 0x3E, 4, 5, 6, 0x3E}),
         10,
         10,
         3,
         2,
         {1, 2, 3, 4, 5, 6}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        lt::put("P.PCX", c.file);
        IMAGE_8 img{};
        ASSERT_EQ(load_pcx("P.PCX", 236, c.first_source, c.first_target, &img), 1);
        EXPECT_EQ(img.width, c.width);
        EXPECT_EQ(img.height, c.height);
        EXPECT_EQ(pixels_of(img), c.pixels);
        free_checked(img.pixels);
    }
}

TEST_F(WorldTest, DamagedPcxFilesAreRefused) {
    // The width works out as 4 - 5 + 1 = 0. The sixteen data bytes added below keep a lack of data
    // from being the reason for the refusal.
    writers::PcxHeader reversed;
    reversed.x_min = 5;
    reversed.x_max = 4;
    reversed.y_max = 1;
    reversed.bytes_per_line = 2;
    std::vector<uint8_t> reversed_file = writers::pcx_header_bytes(reversed);
    reversed_file.insert(reversed_file.end(), 16, 1);
    // The 60 byte file ends inside the 128 byte PCX header. The 4 x 3 picture needs 12 pixels and
    // gets 6, and 0xC2 announces a run of two with no byte after it. The last case claims
    // 900,000,000 pixels with four bytes of data, and must end with the same message as the
    // others, not with one about memory.
    const struct {
        const char *what;
        std::vector<uint8_t> file;
    } cases[] = {
        {"line shorter than the width", raw_pcx(8, 2, 4, std::vector<uint8_t>(16, 1))},
        {"no line length", raw_pcx(8, 2, 0, std::vector<uint8_t>(16, 1))},
        {"end before start", reversed_file},
        {"short header", std::vector<uint8_t>(60, 0)},
        {"data ends early", raw_pcx(4, 3, 4, {1, 2, 3, 4, 5, 6})},
        {"run without value", raw_pcx(4, 1, 4, {1, 0xC2})},
        {"huge picture in a small file", raw_pcx(30000, 30000, 30000, {0xFF, 1, 0xFF, 1})},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        lt::put("BAD.PCX", c.file);
        IMAGE_8 img{};
        expect_fatal([&] { load_pcx("BAD.PCX", 236, 10, 10, &img); }, "The PCX file is damaged : BAD.PCX", 1);
        // A refused file leaves no buffer behind for the caller to release.
        EXPECT_EQ(img.pixels, nullptr);
    }
    IMAGE_8 img{};
    expect_fatal([&] { load_pcx("NONE.PCX", 236, 10, 10, &img); }, "Cant open the file : NONE.PCX", 1);
}

// A glyph is seven row bytes, and bit 4 is the leftmost of its five columns. For 'a' drawn at (10,
// 20), 0x10 in row 0 sets x 10, 0x01 in row 1 sets x 14, and 0x1F in row 6 fills x 10 to 14.
TEST_F(WorldTest, FontGlyphsDrawSetBitsOnly) {
    std::vector<writers::FontGlyph> glyphs(224);
    glyphs[0] = {0x10, 0x01, 0, 0, 0, 0, 0x1F};  // 'a'
    glyphs[26] = {0x1F, 0, 0, 0, 0, 0, 0};       // 'A'
    lt::put("FONT.DAT", writers::font_dat_write(glyphs));
    ASSERT_EQ(load_editor_font("FONT.DAT"), 1);
    std::vector<uint8_t> screen(320 * 200, 3);
    g_back_buffer = screen.data();
    draw_font_char('a', 10, 20, 9, 1);
    EXPECT_EQ(screen[20 * 320 + 10], 9);
    EXPECT_EQ(screen[20 * 320 + 11], 3);
    EXPECT_EQ(screen[21 * 320 + 14], 9);
    EXPECT_EQ(screen[26 * 320 + 12], 9);
    draw_font_char('A', 30, 20, 8, 1);
    EXPECT_EQ(screen[20 * 320 + 34], 8);
    EXPECT_EQ(screen[26 * 320 + 30], 3);
    draw_font_char('\t', 50, 20, 7, 1);  // unlisted: glyph 0
    EXPECT_EQ(screen[20 * 320 + 50], 7);
    // The pixel checked after these four calls is the top left dot of an 'a' at (60, 20), so it
    // speaks for the space and for target 2. The calls at x -1 and row 193 aim at other places.
    draw_font_char(' ', 60, 20, 7, 1);
    draw_font_char('a', 60, 20, 7, 2);  // no such target
    draw_font_char('a', -1, 20, 7, 1);
    draw_font_char('a', 60, 193, 7, 1);
    EXPECT_EQ(screen[20 * 320 + 60], 3);
    // The first glyph covers columns 312 to 316, and one placed after it would run past column
    // 319. Row 106 is the full bottom row of 'a', so even a partly drawn second glyph would show
    // at 318.
    draw_font_text("aa", 319 - 7, 100, 6, 1);
    EXPECT_EQ(screen[100 * 320 + 312], 6);
    EXPECT_EQ(screen[106 * 320 + 316], 6);
    EXPECT_EQ(screen[106 * 320 + 318], 3);  // the second character is not drawn
    // The global still points into the local vector, so it is cleared before the vector goes away.
    g_back_buffer = nullptr;

    lt::put("SHORT.DAT", std::vector<uint8_t>(100, 0));
    expect_fatal([] { load_editor_font("SHORT.DAT"); }, "The font file is damaged : SHORT.DAT");
    expect_fatal([] { load_editor_font("NONE.DAT"); }, "Cant open the file : NONE.DAT");
}

TEST_F(WorldTest, ColourTablesNeedTheLightTable) {
    lt::put("TRANSP.TAB", lt::transp(5));
    ASSERT_EQ(load_transparency_tables("TRANSP.TAB"), 1);
    EXPECT_EQ(g_transp_tables.count, 5);
    EXPECT_EQ(g_transp_tables.table[2][0x1234], 2 * 16 + 4);
    // The default light row is row 15 of the fifth table, 3840 bytes into it, which is why a file
    // with four tables is refused below. It points into the table memory, so freeing the tables
    // must reset it as well.
    EXPECT_EQ(g_lighting.default_light_row, g_transp_tables.table[4] + 15 * 256);
    free_transparency_tables();
    EXPECT_EQ(g_transp_tables.count, 0);
    EXPECT_EQ(g_lighting.default_light_row, nullptr);

    lt::put("FOUR.TAB", lt::transp(4));
    expect_fatal([] { load_transparency_tables("FOUR.TAB"); },
                 "Not enough tables in transparency table ( minimun 5 ) : FOUR.TAB");
    std::vector<uint8_t> cut = lt::transp(5);
    cut.resize(cut.size() - 1);
    lt::put("CUT.TAB", cut);
    expect_fatal([] { load_transparency_tables("CUT.TAB"); }, "The transparency table is damaged : CUT.TAB");
    EXPECT_EQ(g_transp_tables.count, 0);
    expect_fatal([] { load_transparency_tables("NONE.TAB"); }, "Cant open transparency table : NONE.TAB");
}

// Draws into a private 10 x 5 screen. It is filled with 0xEE (238), while the picture's values end
// at 19 + 20 * 9 = 199, so an untouched pixel cannot pass for a picture pixel.
class BackgroundTest : public WorldTest {
  protected:
    void SetUp() override {
        WorldTest::SetUp();
        // A 20 x 10 picture whose pixel (x, y) is x + 20 * y, a view of 10 x 5 in a 10 x 8 world of
        // 12-unit cells.
        lt::put("BACK.PCX", lt::pcx(20, 10, [](int x, int y) { return static_cast<uint8_t>(x + 20 * y); }));
        // maxx and maxy are the last column and row, not the sizes.
        g_view.maxx = 9;
        g_view.maxy = 4;
        g_level_params.world_width = 10;
        g_back_buffer = screen_.data();
        load_background("BACK.PCX");
    }
    void TearDown() override {
        g_back_buffer = nullptr;
        WorldTest::TearDown();
    }
    // The picture pixel drawn at view (c, r).
    int at(int c, int r) const { return screen_[(size_t)r * 10 + c]; }
    std::vector<uint8_t> screen_ = std::vector<uint8_t>(50, 0xEE);
};

TEST_F(BackgroundTest, ScaledCopyIsNearestNeighbour) {
    draw_background(0, 0);
    EXPECT_EQ(at(0, 0), 0xEE);  // no scaled copy yet
    // Rows come first, then columns: the copy is 10 wide and 5 high, exactly the view, and takes
    // every second picture pixel both ways.
    resize_background(5, 10);   // half size
    draw_background(0, 0);
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 10; ++c) ASSERT_EQ(at(c, r), 2 * c + 20 * 2 * r) << c << "," << r;
}

TEST_F(BackgroundTest, WindowFollowsTheCameraAndStaysInside) {
    // World width times cell size, 120 units: the camera range over which the window crosses the
    // spare columns.
    const double e = 10 * 12;
    resize_background(10, 20);  // the picture's own size: 10 spare columns, 5 spare rows
    struct Case {
        double cam_x, cam_y;
        int col, row;
    };
    // The last window starts at column 20 - 10 = 10 and row 10 - 5 = 5. A growing y moves the
    // window up, towards row 0.
    const Case cases[] = {
        {0, 0, 0, 2},        // middle row: 5 / 2
        {e, 0, 9, 2},        // sw - 2 - maxx
        {e / 2, 0, 4, 2},    // trunc(0.5 * 9)
        {0, e / 5, 0, 1},    // trunc(-1 + 2.5)... -0.2 * 5 + 2
        {10 * e, 0, 10, 2},  // far right: clamped to the last window
        {0, -10 * e, 0, 5},  // far below: clamped
        {-e, 10 * e, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.cam_x << " " << c.cam_y);
        draw_background(c.cam_x, c.cam_y);
        // Checking two opposite corners fixes both the start and the extent of the window: for
        // column 10 and row 2 they are 50 and 139.
        EXPECT_EQ(at(0, 0), c.col + 20 * c.row);
        EXPECT_EQ(at(9, 4), c.col + 9 + 20 * (c.row + 4));
    }
    // A scale below 100 percent still covers the view.
    resize_background(2, 3);
    // A copy of 2 rows by 3 columns could not fill the view, so the result equals the half size
    // one: column 9 and row 4 show picture pixel (18, 8). With no spare columns, the camera at the
    // world's edge moves nothing.
    draw_background(e, 0);
    EXPECT_EQ(at(9, 4), 18 + 20 * 8);
}

}  // namespace
