// PNG reader: differential against libpng over colour types, depths, interlacing, filters and
// odd sizes, then the damaged files.
#include <png.h>
#include <zlib.h>

#include <random>

#include "display/picture/zr_png.h"
#include "tests/display/picture/pic_support.h"
#include "tools/writers/png.h"

namespace {

using pic::Bytes;
using Png = pic::Fixture;

// What libpng makes of a file, the yardstick for our reader. ok stays false when libpng gives up,
// so a broken test file is told apart from a difference between the readers.
struct Reference {
    int width = 0, height = 0;
    Bytes rows;     // as our reader lays them out
    Bytes palette;  // PLTE colours
    bool ok = false;
};

// Read position in a file held in memory; libpng passes it back to the read callback through its
// io pointer.
struct MemoryIn {
    const Bytes *data;
    size_t pos;
};

// libpng with the transforms that match our normalised layouts: grey below 8 bits widened,
// 16-bit samples cut to their high byte, grey and alpha spread to RGBA.
Reference reference(const Bytes &file) {
    Reference r;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports an error by jumping back here, so this branch runs for a failure in any later
    // libpng call and releases its structures.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        r.ok = false;
        return r;
    }
    MemoryIn in{&file, 0};
    png_set_read_fn(png, &in, [](png_structp p, png_bytep out, png_size_t n) {
        auto *m = static_cast<MemoryIn *>(png_get_io_ptr(p));
        // The callback must deliver exactly n bytes. png_error does not return, so the copy below
        // never reads past the data.
        if (m->pos + n > m->data->size()) png_error(p, "short");
        std::memcpy(out, m->data->data() + m->pos, n);
        m->pos += n;
    });
    png_read_info(png, info);
    const int ct = png_get_color_type(png, info), depth = png_get_bit_depth(png, info);
    // The transforms have to be requested after png_read_info, which supplies the type and depth,
    // and before png_read_update_info, which works out the resulting layout. Widening also scales:
    // a 1-bit sample of 1 becomes 255.
    if (ct == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (depth == 16) png_set_strip_16(png);
    // Grey is repeated into three channels and the alpha stays as the fourth, giving four bytes
    // per pixel.
    if (ct == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    r.width = static_cast<int>(png_get_image_width(png, info));
    r.height = static_cast<int>(png_get_image_height(png, info));
    // Asked after the update, so it is the size of a transformed row: three pixels of 16-bit grey
    // and alpha come to 12 bytes both before and after, but three 1-bit grey pixels grow from 1
    // byte to 3.
    const size_t rb = png_get_rowbytes(png, info);
    r.rows.assign(rb * static_cast<size_t>(r.height), 0);
    // These pointers lead into r.rows, so that vector may not be resized until the image has been
    // read.
    std::vector<png_bytep> rows(static_cast<size_t>(r.height));
    for (int y = 0; y < r.height; ++y)
        rows[static_cast<size_t>(y)] = r.rows.data() + rb * static_cast<size_t>(y);
    png_read_image(png, rows.data());
    png_colorp plte;
    int n = 0;
    // Returns zero when the file has no PLTE chunk; the palette then stays empty.
    if (png_get_PLTE(png, info, &plte, &n))
        for (int i = 0; i < n; ++i)
            r.palette.insert(r.palette.end(), {plte[i].red, plte[i].green, plte[i].blue});
    png_destroy_read_struct(&png, &info, nullptr);
    r.ok = true;
    return r;
}

// Builds a random picture that depends only on its arguments, so a failing combination can be
// repeated. The rows are packed as PNG stores them, without their filter bytes.
writers::PngImage image(int ct, int depth, int w, int h, bool interlace, uint32_t seed) {
    writers::PngImage im;
    im.width = w, im.height = h, im.color_type = ct, im.bit_depth = depth, im.interlace = interlace;
    std::mt19937 rng(seed);
    im.rows.resize(writers::png_row_bytes(ct, depth, w) * static_cast<size_t>(h));
    // About one byte in five is forced to zero, the others are random.
    for (auto &b : im.rows) b = static_cast<uint8_t>(rng() % 5 == 0 ? 0 : rng());
    // The bits after a row's last pixel stay zero, as encoders write them.
    const int bits = writers::png_channels(ct) * depth * w;
    const size_t rb = writers::png_row_bytes(ct, depth, w);
    // Three 1-bit pixels leave bits % 8 = 3, and 0xFF00 >> 3 cut to a byte is 0xE0: the top three
    // bits stay, the five padding bits are cleared. Rows that end on a whole byte are left alone.
    if (bits % 8)
        for (int y = 0; y < h; ++y)
            im.rows[rb * static_cast<size_t>(y) + rb - 1] &= static_cast<uint8_t>(0xFF00 >> (bits % 8));
    // As many entries as the depth can address, so each random index has a colour.
    if (ct == 3)
        for (int i = 0; i < (1 << depth) * 3; ++i) im.palette.push_back(static_cast<uint8_t>(rng()));
    // PNG's five filter types all occur: none, sub, up, average and Paeth.
    im.filters = {0, 1, 2, 3, 4, 4, 3, 1};
    im.idat_sizes = {0, 5, 0, 17, 1};
    return im;
}

TEST_F(Png, MatchesLibpngOverTypesDepthsInterlaceAndSizes) {
    // Colour type and bit depth: these are the 15 pairs that the PNG standard allows.
    const int combos[][2] = {{0, 1}, {0, 2}, {0, 4}, {0, 8}, {0, 16}, {2, 8}, {2, 16}, {3, 1},
                             {3, 2}, {3, 4}, {3, 8}, {4, 8}, {4, 16}, {6, 8}, {6, 16}};
    // Most widths are no multiple of 8, so packed rows end inside a byte, and at 1x1 all but the
    // first of the seven interlace passes are empty.
    const int sizes[][2] = {{1, 1}, {3, 2}, {5, 9}, {17, 3}, {33, 17}};
    uint32_t seed = 1;
    for (auto &c : combos) {
        for (auto &s : sizes) {
            for (bool interlace : {false, true}) {
                // The seed moves on with each picture, so the 150 files differ in content as well
                // as in format.
                writers::PngImage im = image(c[0], c[1], s[0], s[1], interlace, seed++);
                Bytes file = writers::png_write(im);
                Reference ref = reference(file);
                ASSERT_TRUE(ref.ok);
                ZR_BITMAP b;
                ASSERT_EQ(zr_bit_read_png(&b, file.data(), file.size(), ZR_BIT_LOAD_PALETTE), 1)
                    << c[0] << "/" << c[1] << " " << s[0] << "x" << s[1] << " " << interlace;
                const std::string what = std::to_string(c[0]) + "/" + std::to_string(c[1]) + " " +
                                         std::to_string(s[0]) + "x" + std::to_string(s[1]) +
                                         (interlace ? " adam7" : "");
                EXPECT_EQ(b.width, ref.width) << what;
                const size_t n = ref.rows.size();
                // The size comes from the reference, so padding or a different pixel layout in our
                // rows shows up as a difference.
                EXPECT_EQ(Bytes(b.pixels, b.pixels + n), ref.rows) << what;
                if (c[0] == 3) {
                    ASSERT_NE(b.palette, nullptr);
                    EXPECT_EQ(Bytes(b.palette->colors, b.palette->colors + ref.palette.size()), ref.palette)
                        << what;
                    EXPECT_EQ(b.palette->count, 1);
                    EXPECT_EQ(b.bpp, c[1]) << what;
                }
                // Palette pictures keep the depth of the file, packed indexes included. Grey
                // always becomes 8 bits, RGB 24, and both kinds with alpha 32.
                const int want_bpp = c[0] == 3 ? c[1] : c[0] == 0 ? 8 : c[0] == 2 ? 24 : 32;
                EXPECT_EQ(b.bpp, want_bpp) << what;
                zr_bit_free(&b);
            }
        }
    }
}

TEST_F(Png, PalettesAndLayoutsFromTheFile) {
    writers::PngImage rgba = image(6, 8, 1, 1, false, 9);
    rgba.rows = {10, 20, 30, 40};
    Bytes f = writers::png_write(rgba);
    pic::write_bytes("one.png", f);
    ZR_BITMAP b;
    ASSERT_EQ(zr_bit_load(&b, "one.png", 0), 1);
    EXPECT_EQ(b.bpp, 32);
    EXPECT_EQ(pic::pixels_of(b), (Bytes{10, 20, 30, 40}));
    zr_bit_free(&b);

    writers::PngImage idx = image(3, 4, 3, 1, false, 5);
    // Three 4-bit indexes 1, 2 and 3, high half first; the low half of the second byte is padding.
    // The reader must leave them packed.
    idx.rows = {0x12, 0x30};
    idx.palette = {1, 2, 3, 4, 5, 6, 7, 8, 9};  // 3 entries
    f = writers::png_write(idx);
    ASSERT_EQ(zr_bit_read_png(&b, f.data(), f.size(), ZR_BIT_LOAD_PALETTE), 1);
    EXPECT_EQ(pic::pixels_of(b), (Bytes{0x12, 0x30}));
    EXPECT_EQ(b.palette->colors[8], 9);
    // The file supplies 9 of the 768 bytes; the remaining 759 must be zero.
    EXPECT_EQ(Bytes(b.palette->colors + 9, b.palette->colors + 768), Bytes(759, 0));
    zr_bit_free(&b);
    ASSERT_EQ(zr_bit_read_png(&b, f.data(), f.size(), 0), 1);
    // Without ZR_BIT_LOAD_PALETTE the palette in the file is not handed over.
    EXPECT_EQ(b.palette, nullptr);
    zr_bit_free(&b);

    // Grey pictures become 8-bit with a grey ramp, so that they do not borrow the game's colours.
    writers::PngImage grey = image(0, 8, 2, 1, false, 3);
    grey.rows = {0, 200};
    f = writers::png_write(grey);
    ASSERT_EQ(zr_bit_read_png(&b, f.data(), f.size(), ZR_BIT_LOAD_PALETTE), 1);
    ASSERT_NE(b.palette, nullptr);
    // The ramp gives entry i the colour (i, i, i); the green of entry 200 stands for it here.
    EXPECT_EQ(b.palette->colors[200 * 3 + 1], 200);
    zr_bit_free(&b);

    // A second PLTE is ignored.
    Bytes two(f.begin(), f.begin() + 8);
    writers::PngImage pal = image(3, 8, 1, 1, false, 2);
    pal.rows = {1};
    pal.palette = {1, 1, 1, 2, 2, 2};
    Bytes pf = writers::png_write(pal);
    // Offset just past the first PLTE: 8 bytes of signature, 25 for IHDR (length, name, 13 bytes
    // of data, checksum), then 12 bytes of chunk framing and 6 of colours. The second PLTE is put
    // in at this point, ahead of the image data.
    size_t plte_end = 8 + 25 + 12 + 6;
    two.insert(two.end(), pf.begin() + 8, pf.begin() + static_cast<long>(plte_end));
    const uint8_t other[6] = {9, 9, 9, 9, 9, 9};
    writers::png_chunk(two, "PLTE", other, 6);
    two.insert(two.end(), pf.begin() + static_cast<long>(plte_end), pf.end());
    ASSERT_EQ(zr_bit_read_png(&b, two.data(), two.size(), ZR_BIT_LOAD_PALETTE), 1);
    // Red of entry 1 comes from the first palette; the second would have made it 9.
    EXPECT_EQ(b.palette->colors[3], 2);
    zr_bit_free(&b);
}

// Chunks spelled out: signature, IHDR with the given fields, and the rest.
Bytes file_of(uint32_t w, uint32_t h, int depth, int ct, int filter, int interlace, int ihdr_length = 13) {
    Bytes out{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    // Width and height are stored high byte first. The fixed 0 is the compression method, the only
    // one PNG defines.
    uint8_t ihdr[13] = {uint8_t(w >> 24),
                        uint8_t(w >> 16),
                        uint8_t(w >> 8),
                        uint8_t(w),
                        uint8_t(h >> 24),
                        uint8_t(h >> 16),
                        uint8_t(h >> 8),
                        uint8_t(h),
                        uint8_t(depth),
                        uint8_t(ct),
                        0,
                        uint8_t(filter),
                        uint8_t(interlace)};
    // A length of 12 leaves out the last field, the interlace method.
    writers::png_chunk(out, "IHDR", ihdr, static_cast<size_t>(ihdr_length));
    return out;
}

// raw must already hold a filter byte in front of each row, since it is compressed as it stands.
Bytes idat_iend(const Bytes &raw) {
    Bytes out;
    // n starts as the largest size that zlib can need and compress lowers it to the real one, so
    // only the used part of z goes into the chunk.
    uLongf n = compressBound(static_cast<uLong>(raw.size()));
    Bytes z(n);
    compress(z.data(), &n, raw.data(), static_cast<uLong>(raw.size()));
    writers::png_chunk(out, "IDAT", z.data(), n);
    writers::png_chunk(out, "IEND", nullptr, 0);
    return out;
}

TEST_F(Png, DamagedFilesAreRefusedWithNothingLeft) {
    const Bytes one_pixel{0, 1, 2, 3};  // filter 0 and an RGB pixel
    struct Case {
        const char *what;
        Bytes file;
    };
    // Takes the head by value, so the tail is added to a copy of it.
    auto with = [&](Bytes head, const Bytes &tail) {
        head.insert(head.end(), tail.begin(), tail.end());
        return head;
    };
    Bytes huge_length = file_of(1, 1, 8, 2, 0, 0);
    // PNG limits a chunk length to 31 bits. This one is 0x80000000, which would turn negative in a
    // signed 32-bit integer.
    huge_length.insert(huge_length.end(), {0x80, 0, 0, 0, 'I', 'D', 'A', 'T'});
    Bytes long_chunk = file_of(1, 1, 8, 2, 0, 0);
    // Announces 65536 bytes of data where only three follow.
    long_chunk.insert(long_chunk.end(), {0, 1, 0, 0, 'I', 'D', 'A', 'T', 1, 2, 3});
    // Four RGB rows one pixel wide need 4 x 4 = 16 bytes after inflation; the stream holds 4.
    Bytes early = with(file_of(1, 4, 8, 2, 0, 0), idat_iend(one_pixel));
    Bytes idat_first = idat_iend(one_pixel);
    idat_first.insert(idat_first.begin(), {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A});
    // Most cases change one thing in a small picture. A width of 40000 does not fit a signed
    // 16-bit field, and RGBA at 32767 x 32767 needs 4294705156 bytes, more than a signed 32-bit
    // size can hold.
    const Case cases[] = {
        {"signature", with(Bytes{0x89, 'P', 'N', 'X', 0x0D, 0x0A, 0x1A, 0x0A}, idat_iend(one_pixel))},
        {"length with the top bit set", huge_length},
        {"length past the end", long_chunk},
        {"IHDR of 12 bytes", with(file_of(1, 1, 8, 2, 0, 0, 12), idat_iend(one_pixel))},
        {"colour type 1", with(file_of(1, 1, 8, 1, 0, 0), idat_iend(one_pixel))},
        {"colour type 5", with(file_of(1, 1, 8, 5, 0, 0), idat_iend(one_pixel))},
        {"grey at 3 bits", with(file_of(1, 1, 3, 0, 0, 0), idat_iend(one_pixel))},
        {"RGB at 4 bits", with(file_of(1, 1, 4, 2, 0, 0), idat_iend(one_pixel))},
        {"palette at 16 bits", with(file_of(1, 1, 16, 3, 0, 0), idat_iend(one_pixel))},
        {"width 0", with(file_of(0, 1, 8, 2, 0, 0), idat_iend(one_pixel))},
        {"width 40000", with(file_of(40000, 1, 8, 2, 0, 0), idat_iend(one_pixel))},
        {"RGBA at 32767 x 32767", with(file_of(32767, 32767, 8, 6, 0, 0), idat_iend(one_pixel))},
        {"filter method 1", with(file_of(1, 1, 8, 2, 1, 0), idat_iend(one_pixel))},
        {"interlace 2", with(file_of(1, 1, 8, 2, 0, 2), idat_iend(one_pixel))},
        {"image data ends early", early},
        {"IDAT before IHDR", idat_first},
        {"palette wanted and missing", with(file_of(1, 1, 8, 3, 0, 0), idat_iend(Bytes{0, 0}))},
        {"no image data", with(file_of(1, 1, 8, 2, 0, 0), Bytes{0, 0, 0, 0, 'I', 'E', 'N', 'D', 0, 0, 0, 0})},
    };
    for (const Case &c : cases) {
        ZR_BITMAP b;
        // Filled with a pattern first, so the null pointers and the zero width below prove that
        // the reader cleared the bitmap on failure.
        std::memset(&b, 0x77, sizeof b);
        EXPECT_EQ(zr_bit_read_png(&b, c.file.data(), c.file.size(), ZR_BIT_LOAD_PALETTE), 0) << c.what;
        EXPECT_EQ(b.pixels, nullptr) << c.what;
        EXPECT_EQ(b.palette, nullptr) << c.what;
        EXPECT_EQ(b.width, 0) << c.what;
    }
    EXPECT_EQ(boxes(), 0u) << last_box();
    // The same well-formed file is read.
    Bytes good = with(file_of(1, 1, 8, 2, 0, 0), idat_iend(one_pixel));
    ZR_BITMAP b;
    // Counterpart to the refusals: the same helpers do build a readable file, so it is the damage
    // that gets the others refused.
    ASSERT_EQ(zr_bit_read_png(&b, good.data(), good.size(), 0), 1);
    EXPECT_EQ(pic::pixels_of(b), (Bytes{1, 2, 3}));
    zr_bit_free(&b);
}

TEST_F(Png, ManyEmptyChunksAndOversizedDataCostNoMemory) {
    // 20000 empty IDAT chunks, then the data, then a stream that inflates to far more than needed.
    Bytes f = file_of(2, 1, 8, 0, 0, 0);
    for (int i = 0; i < 20000; ++i) writers::png_chunk(f, "IDAT", nullptr, 0);
    // A row of two grey pixels needs 3 bytes: filter 0, then 5 and 6. The stream inflates to 4 MB,
    // and everything after the first 3 bytes must be ignored.
    Bytes raw(4 << 20, 0);
    raw[1] = 5, raw[2] = 6;
    Bytes tail = idat_iend(raw);
    f.insert(f.end(), tail.begin(), tail.end());
    ZR_BITMAP b;
    ASSERT_EQ(zr_bit_read_png(&b, f.data(), f.size(), 0), 1);
    EXPECT_EQ(pic::pixels_of(b), (Bytes{5, 6}));
    zr_bit_free(&b);
}

TEST_F(Png, FiltersAndPaeth) {
    // The arguments are left, above and upper left; the one nearest to left + above - upper left
    // wins. 10 + 20 - 15 = 15 picks the upper left, 10 + 20 - 10 = 20 the one above, 10 + 20 - 20
    // = 10 the left.
    EXPECT_EQ(zr_png_paeth(10, 20, 15), 15);
    EXPECT_EQ(zr_png_paeth(10, 20, 10), 20);
    EXPECT_EQ(zr_png_paeth(10, 20, 20), 10);
    uint8_t row[4] = {1, 2, 3, 4};
    const uint8_t prev[4] = {10, 20, 30, 40};
    // Filter 3 adds the average of the byte above and the already restored byte one pixel, here 2
    // bytes, to the left, or 0 in the first pixel. So 1 + 10 / 2 = 6, 2 + 20 / 2 = 12, 3 + (6 +
    // 30) / 2 = 21 and 4 + (12 + 40) / 2 = 30.
    zr_png_unfilter_row(3, row, prev, 4, 2);
    EXPECT_EQ((Bytes(row, row + 4)), (Bytes{6, 12, 21, 30}));
    uint8_t same[2] = {7, 8};
    // PNG's filter types end at 4; a row with a higher number is left unchanged.
    zr_png_unfilter_row(9, same, prev, 2, 1);
    EXPECT_EQ((Bytes(same, same + 2)), (Bytes{7, 8}));
}

}  // namespace
