// The bitmap record, the dispatchers and draws, depth conversions, fills and bounding boxes.
#include "display/zr_dsp.h"
#include "tests/display/picture/pic_support.h"

namespace {

using pic::Bytes;
using Bitmaps = pic::Fixture;

TEST_F(Bitmaps, AllocEdgeCases) {
    ZR_BITMAP b;
    // The garbage makes every write visible and stands for an uninitialised record: zr_bit_alloc
    // must not free the old pixels pointer, which here points nowhere.
    std::memset(&b, 0x5A, sizeof b);
    EXPECT_EQ(zr_bit_alloc(&b, nullptr, 8), 0);
    EXPECT_EQ(b.width, 0x5A5A);  // untouched
    ZR_BIT_RECT empty{1, 2, 0, 5};
    // Unlike the null rectangle, an empty one clears the record before the refusal, so a later
    // zr_bit_free finds no stale pointer.
    EXPECT_EQ(zr_bit_alloc(&b, &empty, 8), 0);
    EXPECT_EQ(b.pixels, nullptr);
    EXPECT_EQ(b.width, 0);

    ZR_BIT_RECT r{3, 4, 5, 6};
    // Depth 0 falls back to 8 bits, and the 5 * 6 = 30 bytes start out zeroed.
    ASSERT_EQ(zr_bit_alloc(&b, &r, 0), 1);
    EXPECT_EQ(b.bpp, 8);
    EXPECT_EQ(b.x, 3);
    EXPECT_EQ(b.y, 4);
    EXPECT_EQ(b.w, 5);
    EXPECT_EQ(b.h, 6);
    EXPECT_EQ(pic::pixels_of(b), Bytes(30, 0));
    zr_bit_free(&b);
    EXPECT_EQ(boxes(), 0u);

    // Depth 4 draws a complaint but still succeeds, so the bitmap has to be freed like any other.
    ASSERT_EQ(zr_bit_alloc(&b, &r, 4), 1);
    EXPECT_EQ(last_box(), "Invalid options in parameter of zr_bit_alloc ()");
    EXPECT_EQ(b.bpp, 4);
    zr_bit_free(&b);
    // The largest rectangle is refused instead of wrapping its size.
    ZR_BIT_RECT huge{0, 0, 32767, 32767};
    // 32767 * 32767 * 4 is 4294705156 bytes, which would be negative in a signed 32-bit size.
    EXPECT_EQ(zr_bit_alloc(&b, &huge, 32), 0);
    EXPECT_EQ(b.pixels, nullptr);
}

TEST_F(Bitmaps, FreeIsSafeTwiceAndReleasesTheTexture) {
    ZR_BITMAP b;
    std::memset(&b, 0, sizeof b);
    zr_bit_free(&b);
    ZR_BIT_RECT r{0, 0, 2, 2};
    zr_bit_alloc(&b, &r, 8);
    b.palette = zr_pal_alloc(nullptr);
    b.texture = 42;
    // The hook is a plain function pointer, so the lambda cannot capture a local. A static also
    // keeps its value between runs, hence the reset below.
    static uint32_t released;
    released = 0;
    g_zr_dsp_state.texture_release = [](uint32_t t) { released = t; };
    zr_bit_free(&b);
    zr_bit_free(&b);
    // Still 42 after the second free: the texture was already 0 then, and the hook was not called
    // with it.
    EXPECT_EQ(released, 42u);
    EXPECT_EQ(b.pixels, nullptr);
    EXPECT_EQ(b.palette, nullptr);
    EXPECT_EQ(b.texture, 0u);
}

TEST_F(Bitmaps, DrawTakesTheSoftwarePathUntilTheDisplayIsReady) {
    ZR_BITMAP src = pic::make(2, 1, 8, {1, 2}), dst = pic::make(2, 1, 8);
    static int slot_calls;
    slot_calls = 0;
    g_zr_dsp_state.draw = [](ZR_BITMAP *, ZR_BITMAP *, const ZR_BIT_RECT *, const ZR_BIT_RECT *, uint8_t) {
        ++slot_calls;
    };
    zr_bit_draw(&dst, &src, nullptr, nullptr, 0);
    EXPECT_EQ(pic::pixels_of(dst), (Bytes{1, 2}));
    g_zr_dsp_state.ready = 1;
    zr_bit_draw(&dst, &src, nullptr, nullptr, 0);
    EXPECT_EQ(slot_calls, 1);
    // ZR_BIT_SOFTWARE bypasses the draw slot even when the display is ready, so the count stays at
    // 1.
    zr_bit_draw(&dst, &src, nullptr, nullptr, ZR_BIT_SOFTWARE);
    EXPECT_EQ(slot_calls, 1);
    ZR_BITMAP four = pic::make(2, 1, 4);
    zr_bit_draw_transp(&dst, &four, nullptr, nullptr, ZR_BIT_SOFTWARE);
    EXPECT_EQ(last_box(), "Unknown bitmap type in zr_bit_copy_transp_soft_bitmap ()");
    EXPECT_EQ(pic::pixels_of(dst), (Bytes{1, 2}));
    for (ZR_BITMAP *x : {&src, &dst, &four}) zr_bit_free(x);
}

// An 8-bit bitmap with transparent index 0, entry 0 black and entry 5 magenta.
ZR_BITMAP keyed() {
    ZR_BITMAP b = pic::make(3, 1, 8, {0, 5, 1});
    b.palette = zr_pal_alloc(nullptr);
    // Entry n starts at byte 3 * n, so entry 5 is at 15 and entry 1 at 3. The bitmap owns the
    // palette, and zr_bit_free releases both.
    uint8_t *c = b.palette->colors;
    c[15] = 255, c[16] = 0, c[17] = 255;
    c[3] = 10, c[4] = 20, c[5] = 30;
    return b;
}

TEST_F(Bitmaps, ConversionEdgeList) {
    struct Case {
        int bpp;
        // The target depth is the value itself, as in 0x18 = 24, and 0x40 added to it asks for
        // transparent pixels to be written as the colour key. Equal depths succeed without the
        // extra bit but are refused with it, and 0x28 = 40 is no depth.
        uint8_t options;
        int result;
        const char *box;  // expected message, or "" for none
    };
    const Case cases[] = {
        {8, 0x08, 1, ""},
        {8, 0x48, 0, "Invalid BPP conversion parameter in function zr_bit_convert."},
        {16, 0x50, 0, "Invalid conversion from 16 to 16 BPP in function zr_bit_convert."},
        {16, 0x10, 1, ""},
        {4, 0x10, 0, "4->8, 16 BPP conversion parameter in function zr_bit_convert isn't supported yet."},
        {15, 0x08, 0, "15->8 BPP conversion parameter in function zr_bit_convert isn't supported yet."},
        {24, 0x08, 0, "24->8 BPP conversion parameter in function zr_bit_convert isn't supported yet."},
        {32, 0x18, 0, "32 -> 8, 24 BPP conversion parameter in function zr_bit_convert isn't supported yet."},
        {24, 0x28, 0, "Invalid BPP conversion parameter in function zr_bit_convert."},
    };
    pic::set_565();
    for (const Case &c : cases) {
        hl::clear_boxes();
        ZR_BITMAP b = pic::make(2, 1, c.bpp);
        uint8_t *before = b.pixels;
        EXPECT_EQ(zr_bit_convert(&b, c.options), c.result) << c.bpp << " " << int(c.options);
        EXPECT_EQ(last_box(), c.box);
        if (c.box[0]) {
            // A refused conversion must leave the old buffer in place, since the caller goes on
            // using the bitmap and frees it.
            EXPECT_EQ(b.pixels, before);
        }
        zr_bit_free(&b);
    }
}

TEST_F(Bitmaps, IndexedConversionsMarkTransparency) {
    pic::set_565();
    ZR_BITMAP b = keyed();
    ASSERT_EQ(zr_bit_convert(&b, 0x20), 1);
    EXPECT_EQ(b.bpp, 32);
    EXPECT_EQ(b.palette, nullptr);
    EXPECT_EQ(b.has_transparency, 1);
    // Bytes run red, green, blue, alpha. Index 0 is transparent by its number and entry 5 by its
    // magenta colour, so both get alpha 0; entry 1 is opaque.
    EXPECT_EQ(pic::pixels_of(b), (Bytes{0, 0, 0, 0, 255, 0, 255, 0, 10, 20, 30, 255}));
    zr_bit_free(&b);

    b = keyed();
    ASSERT_EQ(zr_bit_convert(&b, 0x50), 1);
    // Index 0 becomes the key 0xF81F, stored low byte first. Entry 1 packs to 10 >> 3 = 1, 20 >> 2
    // = 5 and 30 >> 3 = 3, which makes 0x08A3.
    EXPECT_EQ(pic::pixels_of(b), (Bytes{0x1F, 0xF8, 0x1F, 0xF8, 0xA3, 0x08}));
    zr_bit_free(&b);
    b = keyed();
    ASSERT_EQ(zr_bit_convert(&b, 0x10), 1);
    // Without 0x40 index 0 keeps its palette colour, black, though the bitmap is still flagged as
    // having transparency.
    EXPECT_EQ(pic::pixels_of(b), (Bytes{0, 0, 0x1F, 0xF8, 0xA3, 0x08}));
    EXPECT_EQ(b.has_transparency, 1);
    zr_bit_free(&b);

    // 4 bits at width 3: each row's two bytes give exactly three pixels.
    ZR_BITMAP four = pic::make(3, 2, 4, {0x12, 0x30, 0x45, 0x60});
    // The pixels use indices 1 to 6, so 9 keeps them all opaque. The high half of a byte comes
    // first, and the low half of each row's second byte is padding.
    four.transparent_index = 9;
    four.palette = zr_pal_alloc(nullptr);
    for (int i = 0; i < 16; ++i) four.palette->colors[i * 3] = static_cast<uint8_t>(i * 10);
    ASSERT_EQ(zr_bit_convert(&four, 0x18), 1);
    EXPECT_EQ(pic::pixels_of(four), (Bytes{10, 0, 0, 20, 0, 0, 30, 0, 0, 40, 0, 0, 50, 0, 0, 60, 0, 0}));
    zr_bit_free(&four);
}

TEST_F(Bitmaps, DirectConversionsAndPacking) {
    pic::set_565();
    EXPECT_EQ(zr_dsp_rgb_to_16(255, 0, 255), 0xF81F);
    ZR_BITMAP b = pic::make(2, 1, 15, {0xFF, 0x7F, 0x1F, 0x7C});
    ASSERT_EQ(zr_bit_convert(&b, 0x18), 1);
    // White widens to 31 << 3 = 248, but the 15-bit magenta becomes exactly 255, 0, 255. As 248,
    // 0, 248 it would no longer match the transparent colour in the next conversion.
    EXPECT_EQ(pic::pixels_of(b), (Bytes{248, 248, 248, 255, 0, 255}));
    EXPECT_EQ(b.has_transparency, 1);
    ASSERT_EQ(zr_bit_convert(&b, 0x20), 1);
    EXPECT_EQ(pic::pixels_of(b), (Bytes{248, 248, 248, 255, 255, 0, 255, 0}));
    ASSERT_EQ(zr_bit_convert(&b, 0x10), 1);
    // 248 packs to 31, 62 and 31, which makes 0xFFDF and not 0xFFFF.
    EXPECT_EQ(pic::pixels_of(b), (Bytes{0xDF, 0xFF, 0x1F, 0xF8}));
    zr_bit_free(&b);

    pic::set_555();
    EXPECT_EQ(zr_dsp_rgb_to_16(255, 0, 255), 0x7C1F);
    ZR_BITMAP same = pic::make(1, 1, 15, {0x34, 0x12});
    uint8_t *before = same.pixels;
    // In a 5-5-5 display both depths share one layout, so the depth changes while the pixels stay
    // where they are.
    ASSERT_EQ(zr_bit_convert(&same, 0x10), 1);
    EXPECT_EQ(same.pixels, before);
    EXPECT_EQ(same.bpp, 16);
    zr_bit_free(&same);

    // A mask wider than 8 bits takes the whole 8-bit component, in conversions and palette tables.
    ZR_DSP_PIXEL_FORMAT &f = g_zr_dsp_state.format;
    zr_dsp_mask_shift(0xFFC0, &f.red_shift, &f.red_bits);
    zr_dsp_mask_shift(0x0000, &f.green_shift, &f.green_bits);
    zr_dsp_mask_shift(0x003F, &f.blue_shift, &f.blue_bits);
    // Red has 10 bits at shift 6: 255 fills the upper 8 of them, giving 0xFF00. Blue keeps its
    // upper 6 bits, 0x3F, and green has none.
    EXPECT_EQ(zr_dsp_rgb_to_16(255, 0, 255), 0xFF3F);
    ZR_PALETTE wide{};
    wide.colors[3] = 255;
    wide.colors[5] = 255;
    zr_dsp_set_palette_16(&wide);
    EXPECT_EQ(g_zr_dsp_state.index_16[1], 0xFF3F);

    // An unknown 16-bit format would give black pixels: the conversion is refused instead.
    g_zr_dsp_state.format = {};
    ZR_BITMAP rgb = pic::make(1, 1, 24, {1, 2, 3});
    EXPECT_EQ(zr_bit_convert(&rgb, 0x10), 0);
    EXPECT_EQ(rgb.bpp, 24);
    zr_bit_free(&rgb);
}

TEST_F(Bitmaps, ConversionWithoutMemoryLeavesTheBitmap) {
    ZR_BITMAP b = keyed();
    uint8_t *pixels = b.pixels;
    ZR_PALETTE *palette = b.palette;
    hl::fail("crt.malloc", 0);
    EXPECT_EQ(zr_bit_convert(&b, 0x20), 0);
    // Lifted as soon as the call returns, so the fault hits the conversion alone.
    hl::clear_faults();
    EXPECT_EQ(last_box(), "Not enough memory to allocate the bitmap conversion buffer.");
    EXPECT_EQ(b.bpp, 8);
    EXPECT_EQ(b.pixels, pixels);
    EXPECT_EQ(b.palette, palette);
    zr_bit_free(&b);
}

TEST_F(Bitmaps, FillsClipAndUseEachDepthsColour) {
    pic::set_565();
    ZR_PALETTE *p = zr_pal_alloc(nullptr);
    p->colors[21] = 10, p->colors[22] = 20, p->colors[23] = 30;  // entry 7
    // Freed right after use, yet the fills below still show entry 7, so the display works from its
    // own copy.
    zr_pal_use(p);
    zr_pal_free(p);

    ZR_BITMAP b8 = pic::make(320, 200, 8, Bytes(64000, 9));
    zr_bit_fill(&b8, nullptr, 0);
    EXPECT_EQ(pic::pixels_of(b8), Bytes(64000, 0));
    zr_bit_free(&b8);

    struct Case {
        ZR_BIT_RECT r;
        Bytes expect;  // 4x3 8-bit bitmap filled with 1
    };
    // The first rectangle ends at x = 2 and y = 1, which leaves columns 0 and 1 of row 0. The
    // second one starts at the last pixel, index 2 * 4 + 3 = 11.
    const Case cases[] = {
        {{-10, -10, 12, 11}, {1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {{3, 2, 50, 50}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}},
        {{5, 5, -3, 10}, Bytes(12, 0)},  // negative width
        {{4, 0, 2, 2}, Bytes(12, 0)},    // on the right edge
        {{0, 0, 4, -1}, Bytes(12, 0)},
    };
    for (const Case &c : cases) {
        ZR_BITMAP b = pic::make(4, 3, 8);
        zr_bit_fill(&b, &c.r, 1);
        EXPECT_EQ(pic::pixels_of(b), c.expect) << c.r.x << "," << c.r.y << "," << c.r.w << "," << c.r.h;
        zr_bit_free(&b);
    }

    ZR_BIT_RECT one{1, 0, 1, 1};
    ZR_BITMAP b24 = pic::make(2, 1, 24), b32 = pic::make(2, 1, 32), b15 = pic::make(2, 1, 15),
              b16 = pic::make(2, 1, 16), b4 = pic::make(2, 1, 4, {0x12});
    zr_bit_fill(&b24, &one, 7);
    zr_bit_fill(&b32, &one, 7);
    zr_bit_fill(&b15, &one, 7);
    zr_bit_fill(&b16, &one, 7);
    zr_bit_fill(&b4, nullptr, 7);
    // A fill writes blue first, and 0 in the fourth byte of a 32-bit pixel, whereas zr_bit_convert
    // stores red first.
    EXPECT_EQ(pic::pixels_of(b24), (Bytes{0, 0, 0, 30, 20, 10}));
    EXPECT_EQ(pic::pixels_of(b32), (Bytes{0, 0, 0, 0, 30, 20, 10, 0}));
    // 15-bit pixels keep their 5-5-5 layout whatever the display's format.
    EXPECT_EQ(pic::pixels_of(b15), (Bytes{0, 0, 0x43, 0x04}));
    // The 16-bit fill follows the display's format, 0x08A3 here. In 5-5-5 the same colour is 1, 2,
    // 3, or 0x0443, as the 15-bit bitmap shows.
    uint16_t v = zr_dsp_rgb_to_16(10, 20, 30);
    EXPECT_EQ(pic::pixels_of(b16), (Bytes{0, 0, static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)}));
    // A 4-bit bitmap is left untouched by a fill.
    EXPECT_EQ(pic::pixels_of(b4), (Bytes{0x12}));
    for (ZR_BITMAP *x : {&b24, &b32, &b15, &b16, &b4}) zr_bit_free(x);
}

TEST_F(Bitmaps, BoundingBoxes) {
    ZR_BITMAP b = pic::make(10, 10, 8);
    ZR_BIT_RECT out;
    b.pixels[7 * 10 + 5] = 3;
    ASSERT_EQ(zr_bit_bounds(&b, &out, nullptr), 1);
    EXPECT_EQ((Bytes{uint8_t(out.x), uint8_t(out.y), uint8_t(out.w), uint8_t(out.h)}), (Bytes{5, 7, 1, 1}));
    std::memset(b.pixels, 0, 100);
    for (int y = 2; y <= 4; ++y) b.pixels[y * 10] = 1;
    ASSERT_EQ(zr_bit_update_bounds(&b, nullptr), 1);
    EXPECT_EQ((Bytes{uint8_t(b.bounds.x), uint8_t(b.bounds.y), uint8_t(b.bounds.w), uint8_t(b.bounds.h)}),
              (Bytes{0, 2, 1, 3}));
    // The column band keeps the full height and the row band the full width, whatever the box
    // itself measures.
    EXPECT_EQ(b.bounds_columns.h, 10);
    EXPECT_EQ(b.bounds_rows.w, 10);
    std::memset(b.pixels, 0, 100);
    // With nothing visible the call still succeeds and gives the whole bitmap, not an empty box.
    ASSERT_EQ(zr_bit_bounds(&b, &out, nullptr), 1);
    EXPECT_EQ(out.w, 10);
    std::memset(b.pixels, 1, 100);
    ASSERT_EQ(zr_bit_bounds(&b, &out, nullptr), 1);
    EXPECT_EQ(out.h, 10);
    ZR_BIT_RECT left{-20, 0, 5, 5};
    // Filled with ones first, so the zeros below must come from the refused call. The rectangle
    // ends at x = -15, wholly outside.
    out = {1, 1, 1, 1};
    EXPECT_EQ(zr_bit_bounds(&b, &out, &left), 0);
    EXPECT_EQ(out.x | out.y | out.w | out.h, 0);
    zr_bit_free(&b);

    // Magenta counts as empty in spite of its alpha 9, and the second pixel counts as visible in
    // spite of alpha 0: the box goes by colour.
    ZR_BITMAP rgba = pic::make(2, 1, 32, {255, 0, 255, 9, 1, 2, 3, 0});
    ASSERT_EQ(zr_bit_bounds(&rgba, &out, nullptr), 1);
    EXPECT_EQ(out.x, 1);
    EXPECT_EQ(out.w, 1);
    zr_bit_free(&rgba);
}

}  // namespace
