// Palettes: loading from the end of a file, copies, references, fades and the current palette.
#include "display/picture/zr_pal.h"
#include "tests/display/picture/pic_support.h"
#include "tools/writers/pcx.h"

namespace {

using pic::Bytes;
using Palettes = pic::Fixture;

// 256 entries of three bytes, each byte 7 more than the one before and wrapping at 256: seed 3
// gives 3, 10, 17 and so on, with 262 stored as 6 at position 37. Neighbouring bytes always
// differ, so a palette read one byte or one component off does not compare equal.
Bytes entries(int seed) {
    Bytes b(768);
    for (int i = 0; i < 768; ++i) b[static_cast<size_t>(i)] = static_cast<uint8_t>(i * 7 + seed);
    return b;
}

// The loader takes the last 768 bytes of a file whatever comes before them. A PCX picture keeps
// its 256-colour palette there, so the bare palette and the picture must give the same colours.
TEST_F(Palettes, LoadsTheLastBytesOfBarePcxShortAndEmptyFiles) {
    const Bytes colours = entries(3);
    pic::write_bytes("bare.pal", colours);
    writers::PcxImage im;
    im.width = 3;
    im.height = 2;
    im.pixels = {1, 2, 3, 4, 5, 6};
    im.palette = colours;
    pic::write_bytes("pic.pcx", writers::pcx_write(im));
    pic::write_bytes("short.pal", {10, 20, 30, 40});
    pic::write_bytes("empty.pal", {});
    for (const char *name : {"bare.pal", "pic.pcx"}) {
        ZR_PALETTE *p = zr_pal_load(name);
        ASSERT_NE(p, nullptr) << name;
        EXPECT_EQ(p->count, 1);
        EXPECT_EQ(Bytes(p->colors, p->colors + 768), colours) << name;
        zr_pal_free(p);
    }
    ZR_PALETTE *s = zr_pal_load("short.pal");
    ASSERT_NE(s, nullptr);
    // With fewer than 768 bytes the file fills the record from its start and the rest is zero.
    Bytes expect(768, 0);
    expect[0] = 10, expect[1] = 20, expect[2] = 30, expect[3] = 40;
    EXPECT_EQ(Bytes(s->colors, s->colors + 768), expect);
    zr_pal_free(s);
    EXPECT_EQ(zr_pal_load("empty.pal"), nullptr);
    EXPECT_EQ(zr_pal_load("missing.pal"), nullptr);
    // A palette that cannot be loaded is reported by the null result alone, without a box.
    EXPECT_EQ(pic::Fixture::boxes(), 0u);
}

TEST_F(Palettes, CopiesStartAtOneAndFreeIgnoresNullAndUnheldRecords) {
    ZR_PALETTE src;
    // A count other than 1 shows that the copy starts with its own single reference and does not
    // take over the source's.
    src.count = 3;
    std::memcpy(src.colors, entries(1).data(), 768);
    ZR_PALETTE *copy = zr_pal_alloc(&src);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->count, 1);
    EXPECT_EQ(std::memcmp(copy->colors, src.colors, 768), 0);
    ZR_PALETTE *black = zr_pal_alloc(nullptr);
    EXPECT_EQ(Bytes(black->colors, black->colors + 768), Bytes(768, 0));
    zr_pal_free(copy);
    zr_pal_free(black);
    zr_pal_free(nullptr);
    // Null is accepted here as well and must simply return.
    zr_pal_use(nullptr);
    // The display's own palette has count 0: handing it to free leaves it alone.
    zr_pal_free(&g_zr_dsp_state.palette);
    EXPECT_EQ(g_zr_dsp_state.palette.count, 0);
}

TEST_F(Palettes, FadeReachesTheColourAndStaysInsideTheRecord) {
    ZR_PALETTE *p = zr_pal_alloc(nullptr);
    std::memset(p->colors, 255, 768);
    const uint8_t black[3] = {0, 0, 0};
    int steps = 0;
    while (zr_pal_fade_to_color(p, 0, 255, black, 10) != 0) ++steps;
    // From 255 in steps of 10, 25 calls reach 5 and the 26th stops at 0. That last call still
    // returns non-zero because it changed something; only the next one finds nothing to do and
    // returns 0.
    EXPECT_EQ(steps, 26);
    EXPECT_EQ(p->colors[0], 0);
    EXPECT_EQ(p->colors[254 * 3], 0);
    EXPECT_EQ(p->colors[255 * 3], 255);  // entry 255 lies outside first 0 + count 255
    EXPECT_EQ(zr_pal_fade_to_color(p, 0, 255, black, 10), 0);

    // first 200 + count 100 reaches past entry 255: only entries 200..255 change.
    const uint8_t white[3] = {255, 255, 255};
    // The result counts the entries that changed. The range is cut to 200..255, which is 56
    // entries, but entry 255 is white already, so 55 remain.
    EXPECT_EQ(zr_pal_fade_to_color(p, 200, 100, white, 255), 55);
    EXPECT_EQ(p->colors[255 * 3], 255);
    ZR_PALETTE *target = zr_pal_alloc(nullptr);
    // All 56 entries of the cut range are white now and the target is black, so each of them
    // counts.
    EXPECT_EQ(zr_pal_fade_to_palette(p, 200, 100, target, 255), 56);
    // Without a target palette there is nothing to fade to, which is reported as no change.
    EXPECT_EQ(zr_pal_fade_to_palette(p, 0, 1, nullptr, 1), 0);
    zr_pal_free(target);
    zr_pal_free(p);
}

// 250 + 10 would wrap to 4 in a byte and 3 - 10 to 249; both must stop at the target instead, and
// a component that already matches stays put.
TEST_F(Palettes, FadeMovesEachComponentByStepWithoutWrapping) {
    ZR_PALETTE *p = zr_pal_alloc(nullptr);
    p->colors[0] = 250, p->colors[1] = 3, p->colors[2] = 100;
    const uint8_t target[3] = {255, 0, 100};
    // Entries are counted, not components: four components move here, two in each entry.
    EXPECT_EQ(zr_pal_fade_to_color(p, 0, 2, target, 10), 2);  // entry 1 (black) differs too
    EXPECT_EQ(p->colors[0], 255);
    EXPECT_EQ(p->colors[1], 0);
    EXPECT_EQ(p->colors[2], 100);
    zr_pal_free(p);
}

TEST_F(Palettes, UseMakesColoursCurrentAndBuildsTheIndexTables) {
    // The 16-bit table depends on the screen's pixel format, so the format is set before the
    // palette is used.
    pic::set_565();
    ZR_PALETTE *p = zr_pal_alloc(nullptr);
    p->colors[3] = 255, p->colors[4] = 0, p->colors[5] = 255;
    zr_pal_use(p);
    EXPECT_EQ(g_zr_dsp_state.palette.colors[3], 255);
    EXPECT_EQ(g_zr_dsp_state.palette_changed, 1);
    // Entry 1 is full red and full blue: 31 << 11 plus 31 gives 0xF81F.
    EXPECT_EQ(g_zr_dsp_state.index_16[1], 0xF81F);
    EXPECT_EQ(g_zr_dsp_state.index_32[1], 0xFF00FFu);
    // With the 8-bit slot installed the colours go to the surface side through it.
    static const ZR_PALETTE *seen;
    // Static so that the lambda can reach it without a capture, and cleared so that only the next
    // call can set it.
    seen = nullptr;
    g_zr_dsp_state.set_palette = [](const ZR_PALETTE *q) { seen = q; };
    zr_pal_use(p);
    EXPECT_EQ(seen, p);
    // Indexes run from 0 to 255; one outside that range must not write past the tables.
    zr_pal_set_entry(300, 1, 2, 3);  // ignored
    zr_pal_set_entry(2, 1, 2, 3);
    EXPECT_EQ(g_zr_dsp_state.palette.colors[6], 1);
    zr_pal_free(p);
}

TEST_F(Palettes, DeepDisplaysKeepRedHighAndBlueLowInEveryTable) {
    struct Case {
        const char *what;
        bool format_555;
        uint8_t r, g, b;
        uint16_t v16;
        uint32_t v32;  // the 24 and 32-bit tables alike
    };
    const Case cases[] = {
        {"5-6-5 red", false, 255, 0, 0, 0xF800, 0xFF0000},
        {"5-6-5 blue", false, 0, 0, 255, 0x001F, 0x0000FF},
        {"5-6-5 green", false, 0, 255, 0, 0x07E0, 0x00FF00},
        {"5-5-5 red", true, 255, 0, 0, 0x7C00, 0xFF0000},
        {"5-5-5 green", true, 0, 255, 0, 0x03E0, 0x00FF00},
    };
    for (int depth : {16, 24, 32}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.what) + " at " + std::to_string(depth) + " bits");
            // Clears the tables and slots of the case before, so a stale value cannot pass. It has
            // to come before the pixel format and the depth are set.
            zr_dsp_state_reset();
            c.format_555 ? pic::set_555() : pic::set_565();
            g_zr_dsp_state.virtual_depth = depth;
            zr_pal_set_entry(2, c.r, c.g, c.b);
            // A full component is 31 in five bits and 63 in six: red is 31 << 11 = 0xF800 or, in
            // 5-5-5, 31 << 10 = 0x7C00; green is 63 << 5 = 0x07E0 or 31 << 5 = 0x03E0.
            EXPECT_EQ(g_zr_dsp_state.index_16[2], c.v16);
            EXPECT_EQ(g_zr_dsp_state.index_24[2], c.v32);
            EXPECT_EQ(g_zr_dsp_state.index_32[2], c.v32);
            // A palette made current builds the same values.
            ZR_PALETTE *p = zr_pal_alloc(nullptr);
            // Uses entry 3 where the direct call used entry 2, so each way of setting a colour is
            // checked on its own slot.
            p->colors[9] = c.r, p->colors[10] = c.g, p->colors[11] = c.b;
            zr_pal_use(p);
            EXPECT_EQ(g_zr_dsp_state.index_16[3], c.v16);
            EXPECT_EQ(g_zr_dsp_state.index_24[3], c.v32);
            EXPECT_EQ(g_zr_dsp_state.index_32[3], c.v32);
            zr_pal_free(p);
        }
    }
    // An 8-bit screen passes the entry to its slot in the order red, green, blue.
    zr_dsp_state_reset();
    static int seen[4];
    g_zr_dsp_state.set_entry = [](int i, uint8_t r, uint8_t g, uint8_t b) {
        seen[0] = i, seen[1] = r, seen[2] = g, seen[3] = b;
    };
    zr_pal_set_entry(2, 255, 0, 0);
    EXPECT_EQ(std::vector<int>(seen, seen + 4), (std::vector<int>{2, 255, 0, 0}));
    // The deep tables stay as the reset left them, since the 8-bit path only passes the entry on.
    EXPECT_EQ(g_zr_dsp_state.index_32[2], 0u);
}

}  // namespace
