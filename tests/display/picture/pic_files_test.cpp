// TGA and PCX readers and the PCX/TGA writer, on files made by the fixture writers.
#include "tests/display/picture/pic_support.h"
#include "tools/writers/pcx.h"
#include "tools/writers/tga.h"

namespace {

using pic::Bytes;
using Files = pic::Fixture;

// The twelve pixel bytes are the same for both values of the argument. Only the order in which the
// writer stores the rows changes, so files made from true and false must decode to one and the
// same bitmap.
writers::TgaImage rgb_tga(bool top_down) {
    writers::TgaImage t;
    t.width = 2;
    t.height = 2;
    t.depth = 24;
    t.top_down = top_down;
    t.pixels = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};  // blue, green, red; top row first
    return t;
}

// All but one of these files hold the same PCX bytes, so differing results come from the name
// alone. The letter case of the extension does not count, and it need not end the name:
// "old.PCX.bak" still goes to the PCX reader.
TEST_F(Files, LoaderPicksTheReaderByTheName) {
    writers::PcxImage p;
    p.width = 2, p.height = 1, p.pixels = {4, 5};
    pic::write_bytes("title.pcx", writers::pcx_write(p));
    pic::write_bytes("shot.Tga", writers::tga_write(rgb_tga(false)));
    pic::write_bytes("picture.bmp", writers::pcx_write(p));
    pic::write_bytes("old.PCX.bak", writers::pcx_write(p));
    ZR_BITMAP b;
    ASSERT_EQ(zr_bit_load(&b, "title.pcx", 0), 1);
    EXPECT_EQ(b.bpp, 8);
    zr_bit_free(&b);
    ASSERT_EQ(zr_bit_load(&b, "shot.Tga", 0), 1);
    EXPECT_EQ(b.bpp, 24);
    zr_bit_free(&b);
    ASSERT_EQ(zr_bit_load(&b, "old.PCX.bak", 0), 1);
    zr_bit_free(&b);
    // The same bytes loaded as title.pcx above; here the name matches no reader.
    EXPECT_EQ(zr_bit_load(&b, "picture.bmp", 0), 0);
    EXPECT_EQ(zr_bit_load(&b, "missing.tga", 0), 0);
    // Neither the unknown extension nor the missing file may raise a message box; the caller only
    // gets 0.
    EXPECT_EQ(boxes(), 0u);
}

TEST_F(Files, TgaRowOrderDepthsRunsAndColourMaps) {
    ZR_BITMAP up, down;
    Bytes a = writers::tga_write(rgb_tga(false)), b = writers::tga_write(rgb_tga(true));
    ASSERT_EQ(zr_bit_read_tga(&up, a.data(), a.size(), "a", 0), 1);
    ASSERT_EQ(zr_bit_read_tga(&down, b.data(), b.size(), "b", 0), 1);
    // Bottom-up rows: the file's last row is the bitmap's first; bytes become red, green, blue.
    EXPECT_EQ(pic::pixels_of(up), pic::pixels_of(down));
    // Each stored triple is turned round: blue 1, green 2, red 3 becomes 3, 2, 1.
    EXPECT_EQ(pic::pixels_of(down), (Bytes{3, 2, 1, 6, 5, 4, 9, 8, 7, 12, 11, 10}));
    zr_bit_free(&up);
    zr_bit_free(&down);

    writers::TgaImage w16;
    // The two bytes form 0x7C1F, low byte first: five bits each of red 31, green 0 and blue 31.
    // The top bit carries no colour, which is why the loaded bitmap reports 15 bits and not 16.
    w16.width = 1, w16.height = 1, w16.depth = 16, w16.pixels = {0x1F, 0x7C};
    Bytes f16 = writers::tga_write(w16);
    ASSERT_EQ(zr_bit_read_tga(&up, f16.data(), f16.size(), "w", 0), 1);
    EXPECT_EQ(up.bpp, 15);
    zr_bit_free(&up);

    // Header 0x83 and one pixel: four equal pixels, across the end of a 3-pixel row.
    Bytes rle = writers::tga_write(rgb_tga(true));
    // Byte 2 is the image type, and 10 is run-length coded true colour. Byte 12 is the low byte of
    // the width, so the picture becomes 3 by 2, and cutting to 18 bytes keeps the header but drops
    // the raw pixels.
    rle[2] = 10;
    rle[12] = 3;
    rle.resize(18);
    // In a packet header the top bit marks a run and the low seven bits hold the count minus one.
    // 0x83 therefore repeats one pixel 4 times, and 0x01 announces 2 literal pixels; together they
    // fill the 6 pixels exactly.
    for (uint8_t v : {0x83, 1, 2, 3, 0x01, 4, 5, 6, 7, 8, 9}) rle.push_back(v);
    ASSERT_EQ(zr_bit_read_tga(&up, rle.data(), rle.size(), "r", 0), 1);
    EXPECT_EQ(pic::pixels_of(up), (Bytes{3, 2, 1, 3, 2, 1, 3, 2, 1, 3, 2, 1, 6, 5, 4, 9, 8, 7}));
    zr_bit_free(&up);

    // A colour map of 300 entries: 256 become the palette, the rest is skipped before the pixels.
    writers::TgaImage m;
    // The pixels start after 18 header bytes, 2 id bytes and 300 * 3 map bytes, at offset 920. A
    // reader that skipped just 256 entries, or forgot the id, would take map bytes for pixels.
    m.type = 1, m.depth = 8, m.width = 2, m.height = 1, m.top_down = true, m.map_length = 300,
    m.map_bits = 24;
    m.id = {'i', 'd'};
    // Blue holds the entry number, so an entry in the wrong place shows up. The cast wraps from
    // entry 256 on, which starts again at 0.
    for (int i = 0; i < 300; ++i) m.color_map.insert(m.color_map.end(), {uint8_t(i), 0, 9});
    m.pixels = {5, 6};
    Bytes mf = writers::tga_write(m);
    ASSERT_EQ(zr_bit_read_tga(&up, mf.data(), mf.size(), "m", 0), 1);
    // Without the palette flag no palette is made, yet the map still has to be stepped over to
    // find the pixels.
    EXPECT_EQ(up.palette, nullptr);
    EXPECT_EQ(pic::pixels_of(up), (Bytes{5, 6}));
    zr_bit_free(&up);
    ASSERT_EQ(zr_bit_read_tga(&up, mf.data(), mf.size(), "m", ZR_BIT_LOAD_PALETTE), 1);
    ASSERT_NE(up.palette, nullptr);
    // Map entries are stored blue first while the palette is red first, so entry 5 has its red 9
    // at index 15 and its blue 5 at index 17.
    EXPECT_EQ(up.palette->colors[5 * 3], 9);
    EXPECT_EQ(up.palette->colors[5 * 3 + 2], 5);
    EXPECT_EQ(up.palette->colors[255 * 3 + 2], 255);
    EXPECT_EQ(pic::pixels_of(up), (Bytes{5, 6}));
    zr_bit_free(&up);
}

TEST_F(Files, DamagedTgaHeadersAreRefusedWithTheMessageAndShortDataSilently) {
    // Each case puts one value at one header offset. Offset 0 means that the header stays as it is
    // and the data is shortened instead, so a case cannot target byte 0 itself.
    struct Case {
        const char *what;
        size_t at;
        uint8_t value;
        bool message;
    };
    const Case cases[] = {
        {"image type 3", 2, 3, true},
        {"colour-mapped at 16 bits", 2, 1, true},
        {"true colour at 12 bits", 16, 12, true},
        {"width 0", 12, 0, true},
        {"width 40000", 13, 0x9C, true},
        {"pixels cut short", 0, 0, false},
    };
    for (const Case &c : cases) {
        Bytes f = writers::tga_write(rgb_tga(false));
        if (c.at) f[c.at] = c.value;
        // The width takes bytes 12 and 13, low byte first. Both are written in the two width
        // cases, so that the result is exactly 0 or 40000 whatever the writer stored.
        if (c.at == 12) f[13] = 0;
        if (c.at == 13) f[12] = 0x40;  // 0x9C40 = 40000
        if (!c.message) f.resize(f.size() - 1);
        // Emptied for each case, or the box of an earlier case would satisfy the check on the
        // message below.
        hl::clear_boxes();
        ZR_BITMAP b;
        EXPECT_EQ(zr_bit_read_tga(&b, f.data(), f.size(), "bad.tga", 0), 0) << c.what;
        // The bitmap goes in without being set up, so the reader has to null both pointers itself,
        // even when it refuses the file.
        EXPECT_EQ(b.pixels, nullptr);
        EXPECT_EQ(b.palette, nullptr);
        EXPECT_EQ(last_box(), c.message ? "TGA format not supported yet. (File bad.tga)" : "") << c.what;
    }
    Bytes rle = writers::tga_write(rgb_tga(false));
    // Type 10 makes the reader expect packets, and the two bytes left after the 18-byte header
    // cannot supply four pixels.
    rle[2] = 10;
    rle.resize(20);  // a raw packet of one pixel, cut short
    ZR_BITMAP b;
    EXPECT_EQ(zr_bit_read_tga(&b, rle.data(), rle.size(), "r", 0), 0);
}

TEST_F(Files, PcxDepthsSizesAndPalettes) {
    writers::PcxImage im;
    // PCX calls for an even number of bytes per line, so an odd width exposes a reader that takes
    // a padding byte for a pixel.
    im.width = 319, im.height = 199;
    im.pixels.resize(319 * 199);
    // Neighbouring values differ by 1 or 2, so there are no long runs to hide behind. Values of
    // 0xC0 and above also occur; they look like run counts and have to be stored as runs of one.
    for (size_t i = 0; i < im.pixels.size(); ++i) im.pixels[i] = static_cast<uint8_t>(i * 13 / 7);
    im.palette.assign(768, 0);
    // Index 3 is the red of colour 1; a palette read one byte off would miss it.
    im.palette[3] = 77;
    Bytes f = writers::pcx_write(im);
    ZR_BITMAP b;
    ASSERT_EQ(zr_bit_read_pcx(&b, f.data(), f.size(), "p", ZR_BIT_LOAD_PALETTE), 1);
    EXPECT_EQ(b.width, 319);
    EXPECT_EQ(b.height, 199);
    EXPECT_EQ(pic::pixels_of(b), im.pixels);
    ASSERT_NE(b.palette, nullptr);
    EXPECT_EQ(b.palette->colors[3], 77);
    zr_bit_free(&b);

    // x min counts: x min 10, x max 12 is 3 pixels wide.
    writers::PcxImage small;
    small.width = 3, small.height = 1, small.pixels = {7, 8, 9};
    writers::PcxHeader h = writers::pcx_default_header(small);
    h.x_min = 10, h.x_max = 12;
    Bytes g = writers::pcx_write(small, h);
    ASSERT_EQ(zr_bit_read_pcx(&b, g.data(), g.size(), "p", 0), 1);
    EXPECT_EQ(pic::pixels_of(b), (Bytes{7, 8, 9}));
    zr_bit_free(&b);

    writers::PcxImage four;
    // The writer takes one element per pixel here, values 0 to 15, although the loaded bitmap
    // packs two pixels into a byte.
    four.width = 5, four.height = 2, four.depth = 4, four.pixels = {1, 2, 3, 15, 8, 0, 9, 10, 11, 12};
    four.palette.assign(48, 0);
    four.palette[3 * 15] = 200;
    Bytes ff = writers::pcx_write(four);
    ASSERT_EQ(zr_bit_read_pcx(&b, ff.data(), ff.size(), "p", ZR_BIT_LOAD_PALETTE), 1);
    EXPECT_EQ(b.bpp, 4);
    // The left pixel goes into the high nibble. Row 1, 2, 3, 15, 8 becomes 0x12, 0x3F, 0x80: the
    // fifth pixel leaves its low nibble zero, and the next row starts on a new byte.
    EXPECT_EQ(pic::pixels_of(b), (Bytes{0x12, 0x3F, 0x80, 0x09, 0xAB, 0xC0}));
    EXPECT_EQ(b.palette->colors[45], 200);
    zr_bit_free(&b);

    writers::PcxImage rgb;
    rgb.width = 3, rgb.height = 2, rgb.depth = 24;
    for (int i = 0; i < 18; ++i) rgb.pixels.push_back(static_cast<uint8_t>(i * 11));
    Bytes rf = writers::pcx_write(rgb);
    ASSERT_EQ(zr_bit_read_pcx(&b, rf.data(), rf.size(), "p", ZR_BIT_LOAD_PALETTE), 1);
    EXPECT_EQ(b.bpp, 24);
    // The palette was asked for, but a 24-bit picture has none, so callers must expect null even
    // with the flag set.
    EXPECT_EQ(b.palette, nullptr);
    EXPECT_EQ(pic::pixels_of(b), rgb.pixels);
    zr_bit_free(&b);
}

TEST_F(Files, DamagedPcxFiles) {
    writers::PcxImage im;
    im.width = 4, im.height = 2, im.pixels = {1, 2, 3, 4, 5, 6, 7, 8};
    // The edit changes a header that is valid for the 4 by 2 picture, so each file is refused for
    // that one change.
    struct Case {
        const char *what;
        void (*edit)(writers::PcxHeader &);
    };
    // The last case raises bytes_per_line together with x max; otherwise the check for lines
    // shorter than the width could refuse the file first and the width limit would go untested.
    const Case refused[] = {
        {"version 3", [](writers::PcxHeader &h) { h.version = 3; }},
        {"manufacturer", [](writers::PcxHeader &h) { h.manufacturer = 0x0B; }},
        {"1 plane of 4 bits", [](writers::PcxHeader &h) { h.bits_per_plane = 4; }},
        {"2 planes of 2 bits", [](writers::PcxHeader &h) { h.planes = 2, h.bits_per_plane = 2; }},
        {"8 planes of 1 bit", [](writers::PcxHeader &h) { h.planes = 8, h.bits_per_plane = 1; }},
        {"bytes per line below the width", [](writers::PcxHeader &h) { h.bytes_per_line = 2; }},
        {"bytes per line 0", [](writers::PcxHeader &h) { h.bytes_per_line = 0; }},
        {"x max below x min", [](writers::PcxHeader &h) { h.x_min = 5, h.x_max = 1; }},
        {"width past 32767", [](writers::PcxHeader &h) { h.x_max = 40000, h.bytes_per_line = 40002; }},
    };
    for (const Case &c : refused) {
        writers::PcxHeader h = writers::pcx_default_header(im);
        c.edit(h);
        Bytes f = writers::pcx_write(im, h);
        hl::clear_boxes();
        ZR_BITMAP b;
        EXPECT_EQ(zr_bit_read_pcx(&b, f.data(), f.size(), "bad.pcx", ZR_BIT_LOAD_PALETTE), 0) << c.what;
        EXPECT_EQ(b.pixels, nullptr);
        EXPECT_EQ(b.palette, nullptr);
        EXPECT_EQ(last_box(), "PCX format not supported yet. (File bad.pcx)") << c.what;
    }
    // Shorter than header and palette, and cut off inside the header.
    Bytes f = writers::pcx_write(im, writers::pcx_default_header(im), false);
    ZR_BITMAP b;
    EXPECT_EQ(zr_bit_read_pcx(&b, f.data(), f.size(), "bad.pcx", 0), 0);
    // 100 bytes do not even cover the 128-byte header, so the length has to be checked before any
    // field is used.
    EXPECT_EQ(zr_bit_read_pcx(&b, f.data(), 100, "bad.pcx", 0), 0);
    // Run data that ends early: the rest of the picture reads as zeros.
    writers::PcxImage runs;
    runs.width = 4, runs.height = 2, runs.pixels = {9, 9, 9, 9, 9, 9, 9, 9};
    Bytes header = writers::pcx_header_bytes(writers::pcx_default_header(runs));
    Bytes cut = header;
    // The two top bits of 0xC3 mark a run and the low six give its length, 3. That fills three of
    // the eight pixels.
    cut.push_back(0xC3);
    cut.push_back(9);
    // These bytes stand in the palette's place and make the file long enough to pass the size
    // check that refused the files above.
    cut.insert(cut.end(), 768, 0);
    ASSERT_EQ(zr_bit_read_pcx(&b, cut.data(), cut.size(), "cut.pcx", 0), 1);
    EXPECT_EQ(pic::pixels_of(b), (Bytes{9, 9, 9, 0, 0, 0, 0, 0}));
    zr_bit_free(&b);
    // A run that passes the end of an 8-bit line is cut there.
    Bytes over = header;
    // 0xC6 asks for six fives on a line of four bytes: four are kept and two dropped, not carried
    // into the next row. 0xC4 then fills the second row with sixes.
    for (uint8_t v : {0xC6, 5, 0xC4, 6}) over.push_back(v);
    over.insert(over.end(), 768, 0);
    ASSERT_EQ(zr_bit_read_pcx(&b, over.data(), over.size(), "over.pcx", 0), 1);
    EXPECT_EQ(pic::pixels_of(b), (Bytes{5, 5, 5, 5, 6, 6, 6, 6}));
    zr_bit_free(&b);
}

TEST_F(Files, SavedRunsAndRoundTrips) {
    ZR_BITMAP row = pic::make(4, 1, 8, {5, 5, 5, 200});
    ASSERT_EQ(zr_bit_save(&row, "row.pcx", nullptr, 0), 1);
    Bytes f = pic::read_bytes("row.pcx");
    // Header, two run pairs, the marker byte and 256 colours of three bytes.
    ASSERT_EQ(f.size(), 128u + 4 + 1 + 768);
    // A lone 200 is 0xC8, which a reader would take for a run of 8, so it is written as a run of
    // one.
    EXPECT_EQ(Bytes(f.begin() + 128, f.begin() + 132), (Bytes{0xC3, 5, 0xC1, 200}));
    EXPECT_EQ(f[132], 0x0C);
    zr_bit_free(&row);

    ZR_BITMAP flat = pic::make(100, 1, 8, Bytes(100, 3));
    ASSERT_EQ(zr_bit_save(&flat, "flat.pcx", nullptr, 0), 1);
    f = pic::read_bytes("flat.pcx");
    // Six bits of count allow at most 63, so 100 equal pixels are split into 63 and 37.
    EXPECT_EQ(Bytes(f.begin() + 128, f.begin() + 132), (Bytes{0xC0 + 63, 3, 0xC0 + 37, 3}));
    zr_bit_free(&flat);

    ZR_BITMAP b15 = pic::make(2, 2, 15);
    EXPECT_EQ(zr_bit_save(&b15, "b15.tga", nullptr, 0), 0);
    // The refusal must not leave an empty file behind.
    EXPECT_FALSE(pl::file_exists("b15.tga"));
    zr_bit_free(&b15);

    // A rectangle that starts on the right edge leaves nothing to write: no file.
    ZR_BITMAP pic8 = pic::make(4, 4, 8, Bytes(16, 1));
    ZR_BIT_RECT edge{4, 0, 2, 2};
    EXPECT_EQ(zr_bit_save(&pic8, "edge.pcx", &edge, 0), 0);
    EXPECT_FALSE(pl::file_exists("edge.pcx"));
    zr_bit_free(&pic8);

    struct Trip {
        int bpp;
        const char *name;
        int read_bpp;
    };
    for (Trip t :
         {Trip{8, "t8.pcx", 8}, Trip{4, "t4.pcx", 4}, Trip{24, "t24.tga", 24}, Trip{32, "t32.tga", 32}}) {
        // With an odd width a 4-bit row takes 7 bytes, the last of them half used. That spare
        // nibble is cleared below because it would not survive the trip.
        const int w = 13, h = 5;
        Bytes px(static_cast<size_t>(zr_bit_row_bytes(t.bpp, w) * h));
        for (size_t i = 0; i < px.size(); ++i) px[i] = static_cast<uint8_t>(i * 29 + 3);
        if (t.bpp == 4)
            for (int y = 0; y < h; ++y)
                px[static_cast<size_t>(y * 7 + 6)] &= 0xF0;  // odd width: low nibble unused
        ZR_BITMAP src = pic::make(w, h, t.bpp, px);
        src.palette = zr_pal_alloc(nullptr);
        // Index 5 is the blue of colour 1, checked after reading for the depths that have a
        // palette.
        src.palette->colors[5] = 99;
        ASSERT_EQ(zr_bit_save(&src, t.name, nullptr, 0), 1) << t.name;
        ZR_BITMAP back;
        ASSERT_EQ(zr_bit_load(&back, t.name, ZR_BIT_LOAD_PALETTE), 1) << t.name;
        EXPECT_EQ(back.bpp, t.read_bpp);
        EXPECT_EQ(pic::pixels_of(back), px) << t.name;
        if (t.bpp <= 8) {
            EXPECT_EQ(back.palette->colors[5], 99) << t.name;
        }
        // A clipped rectangle writes just its part.
        ZR_BIT_RECT part{-2, 1, 5, 10};
        ASSERT_EQ(zr_bit_save(&src, t.name, &part, 0), 1);
        // The load below fills the same record anew, so the first picture is released before it.
        zr_bit_free(&back);
        ASSERT_EQ(zr_bit_load(&back, t.name, 0), 1);
        EXPECT_EQ(back.width, 3);
        EXPECT_EQ(back.height, 4);
        zr_bit_free(&back);
        zr_bit_free(&src);
    }
}

TEST_F(Files, SixteenBitPicturesAreStoredAsFiveFiveFive) {
    // With 5-6-5 pixels in memory the saver has to convert: magenta is 0xF81F there, but 0x7C1F in
    // the file.
    pic::set_565();
    ZR_BITMAP b = pic::make(1, 1, 16);
    uint16_t v = zr_dsp_rgb_to_16(255, 0, 255);
    b.pixels[0] = static_cast<uint8_t>(v), b.pixels[1] = static_cast<uint8_t>(v >> 8);
    ASSERT_EQ(zr_bit_save(&b, "key.tga", nullptr, 0), 1);
    Bytes f = pic::read_bytes("key.tga");
    ASSERT_EQ(f.size(), 20u);
    EXPECT_EQ(f[16], 16);
    EXPECT_EQ(f[18] | f[19] << 8, 0x7C1F);
    zr_bit_free(&b);
}

TEST_F(Files, AFailedWriteIsReported) {
    // The file has to exist, since it is opened for reading only; writes to such a stream fail,
    // which stands in for a full disk.
    pic::write_bytes("ro.pcx", {1});
    std::FILE *f = pl::fopen("ro.pcx", "rb");
    ASSERT_NE(f, nullptr);
    ZR_BITMAP b = pic::make(2, 2, 8);
    EXPECT_FALSE(zr_bit_write_pcx(f, &b, 0, 0, 2, 2));
    ZR_BITMAP c = pic::make(2, 2, 24);
    EXPECT_FALSE(zr_bit_write_tga(f, &c, 0, 0, 2, 2));
    // The write functions leave the stream open after a failure; closing it is up to the caller.
    std::fclose(f);
    zr_bit_free(&b);
    zr_bit_free(&c);
}

}  // namespace
