/*
 * Encodes an image as a PNG: signature, IHDR, optional PLTE, compressed rows in IDAT chunks, IEND.
 * png_write() drives the sequence, and png_filtered_data() prepares the stream it compresses,
 * either row by row or, when interlaced, as up to seven reduced pictures. Every scan line passes
 * through filter_row(), which needs the unfiltered line above it, so both paths keep a raw copy of
 * the last row. Input rows are packed without filter bytes.
 */
#include "tools/writers/png.h"

#include <zlib.h>

#include <cstdlib>
#include <cstring>

namespace writers {

namespace {

struct Pass {
    int row0, row_step, col0, col_step;
};
// The Adam7 passes, in the order they must appear in the stream.
constexpr Pass kPasses[7] = {{0, 8, 0, 8}, {0, 8, 4, 8}, {4, 8, 0, 4}, {0, 4, 2, 4},
                             {2, 4, 0, 2}, {0, 2, 1, 2}, {1, 2, 0, 1}};

void put32(std::vector<uint8_t> &out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v >> 24));
    out.push_back(static_cast<uint8_t>(v >> 16));
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
}

int paeth(int a, int b, int c) {
    int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    // The tie order a, b, c is part of the PNG format, as a decoder repeats the same choice. For a
    // = 10, b = 20, c = 12, p is 18 and b is nearest.
    if (pa <= pb && pa <= pc) return a;
    return pb <= pc ? b : c;
}

// Appends the filter byte and the filtered form of `row` given the unfiltered row above.
void filter_row(std::vector<uint8_t> &out, int type, const std::vector<uint8_t> &row,
                const std::vector<uint8_t> *prev, size_t bpp) {
    out.push_back(static_cast<uint8_t>(type));
    for (size_t x = 0; x < row.size(); ++x) {
        // a is left, b above, c above left; neighbours outside the picture count as 0.
        int a = x >= bpp ? row[x - bpp] : 0;
        int b = prev ? (*prev)[x] : 0;
        int c = prev && x >= bpp ? (*prev)[x - bpp] : 0;
        int v = row[x];
        switch (type) {
            case 1:
                v -= a;
                break;
            case 2:
                v -= b;
                break;
            case 3:
                v -= (a + b) / 2;
                break;
            case 4:
                v -= paeth(a, b, c);
                break;
            // Type 0 and unknown types leave the bytes as they are, under the type byte already
            // written.
            default:
                break;
        }
        // Differences wrap modulo 256: 5 - 10 is stored as 251.
        out.push_back(static_cast<uint8_t>(v));
    }
}

int get_pixel_bits(const std::vector<uint8_t> &rows, size_t row_bytes, int bits, int x, int y) {
    size_t bit = static_cast<size_t>(x) * static_cast<size_t>(bits);
    const uint8_t *row = rows.data() + static_cast<size_t>(y) * row_bytes;
    // Leftmost pixels sit in the high bits: with 2 bits, x = 5 starts at bit 10, so byte 1 is
    // shifted right by 4. The pixel size must divide 8, so that a pixel stays within one byte.
    return (row[bit / 8] >> (8 - bits - static_cast<int>(bit % 8))) & ((1 << bits) - 1);
}

}  // namespace

int png_channels(int color_type) {
    switch (color_type) {
        case 0:
            return 1;
        case 2:
            return 3;
        case 3:
            return 1;
        case 4:
            return 2;
        case 6:
            return 4;
        default:
            return 1;
    }
}

size_t png_row_bytes(int color_type, int bit_depth, int width) {
    return (static_cast<size_t>(png_channels(color_type) * bit_depth) * static_cast<size_t>(width) + 7) / 8;
}

void png_chunk(std::vector<uint8_t> &out, const char *type, const uint8_t *data, size_t n) {
    put32(out, static_cast<uint32_t>(n));
    // The CRC covers the type and data but not the length, so its start is marked after the
    // length.
    size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    if (n) out.insert(out.end(), data, data + n);
    uLong crc = crc32(0, out.data() + start, static_cast<uInt>(n + 4));
    put32(out, static_cast<uint32_t>(crc));
}

std::vector<uint8_t> png_filtered_data(const PngImage &im) {
    const int bits = png_channels(im.color_type) * im.bit_depth;
    // Pixels smaller than a byte use a distance of 1, as the filters work on bytes.
    const size_t bpp = static_cast<size_t>((bits + 7) / 8);
    const size_t rb = png_row_bytes(im.color_type, im.bit_depth, im.width);
    std::vector<uint8_t> out;
    size_t encoded = 0;
    // The list is cycled over scan lines, and the counter runs on across interlace passes: {1, 4}
    // gives 1, 4, 1 and so on.
    auto next_filter = [&]() { return im.filters.empty() ? 0 : im.filters[encoded++ % im.filters.size()]; };
    auto row_of = [&](int y) {
        std::vector<uint8_t> r(rb, 0);
        for (size_t i = 0; i < rb; ++i) {
            size_t at = static_cast<size_t>(y) * rb + i;
            r[i] = at < im.rows.size() ? im.rows[at] : 0;
        }
        return r;
    };
    if (!im.interlace) {
        std::vector<uint8_t> prev;
        for (int y = 0; y < im.height; ++y) {
            std::vector<uint8_t> row = row_of(y);
            filter_row(out, next_filter(), row, y ? &prev : nullptr, bpp);
            prev = row;
        }
        return out;
    }
    std::vector<uint8_t> all = im.rows;
    // Padding the copy to full size keeps the pixel reads below inside it.
    all.resize(rb * static_cast<size_t>(im.height), 0);
    for (const Pass &p : kPasses) {
        // Rounds up: width 10 in the second pass gives (10 - 4 + 7) / 8 = 1 column, at x = 4.
        int pw = im.width > p.col0 ? (im.width - p.col0 + p.col_step - 1) / p.col_step : 0;
        int ph = im.height > p.row0 ? (im.height - p.row0 + p.row_step - 1) / p.row_step : 0;
        // An empty pass adds no filter bytes and uses up no entry of the filter list.
        if (!pw || !ph) continue;
        size_t prb = (static_cast<size_t>(bits) * static_cast<size_t>(pw) + 7) / 8;
        std::vector<uint8_t> prev;
        for (int r = 0; r < ph; ++r) {
            int y = p.row0 + r * p.row_step;
            std::vector<uint8_t> row(prb, 0);
            for (int k = 0; k < pw; ++k) {
                int x = p.col0 + k * p.col_step;
                if (bits >= 8) {
                    std::memcpy(&row[static_cast<size_t>(k) * bpp],
                                &all[static_cast<size_t>(y) * rb + static_cast<size_t>(x) * bpp], bpp);
                } else {
                    int v = get_pixel_bits(all, rb, bits, x, y);
                    size_t bit = static_cast<size_t>(k) * static_cast<size_t>(bits);
                    row[bit / 8] |= static_cast<uint8_t>(v << (8 - bits - static_cast<int>(bit % 8)));
                }
            }
            filter_row(out, next_filter(), row, r ? &prev : nullptr, bpp);
            prev = row;
        }
    }
    return out;
}

std::vector<uint8_t> png_write(const PngImage &im) {
    static const uint8_t sig[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    std::vector<uint8_t> out(sig, sig + 8);
    uint8_t ihdr[13];
    auto be = [](uint8_t *p, uint32_t v) {
        p[0] = static_cast<uint8_t>(v >> 24);
        p[1] = static_cast<uint8_t>(v >> 16);
        p[2] = static_cast<uint8_t>(v >> 8);
        p[3] = static_cast<uint8_t>(v);
    };
    be(ihdr, static_cast<uint32_t>(im.width));
    be(ihdr + 4, static_cast<uint32_t>(im.height));
    ihdr[8] = static_cast<uint8_t>(im.bit_depth);
    ihdr[9] = static_cast<uint8_t>(im.color_type);
    ihdr[10] = 0;
    ihdr[11] = 0;
    ihdr[12] = im.interlace ? 1 : 0;
    png_chunk(out, "IHDR", ihdr, 13);
    if (!im.palette.empty()) png_chunk(out, "PLTE", im.palette.data(), im.palette.size());
    std::vector<uint8_t> raw = png_filtered_data(im);
    // Worst-case size for the buffer; compress2() then replaces bound with the size really used.
    uLongf bound = compressBound(static_cast<uLong>(raw.size()));
    std::vector<uint8_t> z(bound);
    compress2(z.data(), &bound, raw.data(), static_cast<uLong>(raw.size()), im.level);
    z.resize(bound);
    size_t pos = 0;
    for (size_t s : im.idat_sizes) {
        // Clamped to what is left, so sizes past the end give empty chunks.
        size_t n = s < z.size() - pos ? s : z.size() - pos;
        png_chunk(out, "IDAT", z.data() + pos, n);
        pos += n;
    }
    // The remainder gets a chunk of its own, even when it is empty.
    png_chunk(out, "IDAT", z.data() + pos, z.size() - pos);
    png_chunk(out, "IEND", nullptr, 0);
    return out;
}

}  // namespace writers
