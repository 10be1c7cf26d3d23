// PCX reader (8-bit with a 256-colour palette, 4-bit in four bit planes, 24-bit in three colour
// planes) and the PCX half of the writer (8 and 4-bit bitmaps).
#include <cstdio>
#include <cstring>

#include "display/picture/zr_bit.h"
#include "display/picture/zr_dsp_state.h"
#include "foundation/zr_error.h"
#include "foundation/zr_mem.h"
#include "foundation/zr_sink.h"

namespace {

// Shared exit for refused files: reports through the error display and returns 0, so that a reader
// can return its result directly.
int unsupported(const char *name) {
    std::snprintf(g_zr_error_detail, sizeof g_zr_error_detail, "PCX format not supported yet. (File %s)",
                  name ? name : "");
    zr_dsp_error(g_zr_error_detail, nullptr, ZR_MB_OK);
    return 0;
}

uint16_t le16(const uint8_t *p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

// Run-length decoder over the picture data. Past the end of the data every byte reads as 0.
struct Runs {
    // run and value hold what is left of a run between calls, pos the next unread byte. One Runs
    // object has to serve all rows of a picture, top to bottom.
    const uint8_t *data;
    size_t size, pos;
    int run;
    uint8_t value;

    // Fills n bytes; a run that passes the end is kept for the next call when `carry` is set, and
    // cut otherwise.
    void decode(uint8_t *out, size_t n, bool carry) {
        size_t i = 0;
        while (i < n) {
            if (run > 0) {
                size_t k = static_cast<size_t>(run) < n - i ? static_cast<size_t>(run) : n - i;
                std::memset(out + i, value, k);
                i += k;
                run -= static_cast<int>(k);
                continue;
            }
            if (pos >= size) {
                std::memset(out + i, 0, n - i);
                return;
            }
            uint8_t b = data[pos++];
            // Both top bits set mark a run with its length in the low six bits: 0xC5, 0x07 gives
            // five bytes of 7. Other bytes stand for themselves. A length of 0 uses up its value
            // byte and writes nothing.
            if ((b & 0xC0) == 0xC0) {
                run = b & 0x3F;
                value = pos < size ? data[pos++] : 0;
            } else {
                out[i++] = b;
            }
        }
        if (!carry) run = 0;
    }
};

}  // namespace

// Decodes a PCX file held in memory into a new bitmap. The record is zeroed first and filled in
// only at the end, so after a failure it holds no pointers. On success it owns the pixels and, if
// loaded, the palette.
int zr_bit_read_pcx(ZR_BITMAP *bitmap, const uint8_t *data, size_t size, const char *name, uint8_t options) {
    if (!bitmap) return 0;
    std::memset(bitmap, 0, sizeof *bitmap);
    if (!data || size < 128) return unsupported(name);
    const uint8_t *h = data;
    const int bits = h[3];
    const int planes = h[65];
    const int bpl = le16(h + 66);
    // The header gives the first and last column and row, both inclusive: 0 and 319 make a width
    // of 320.
    const int width = static_cast<int>(le16(h + 8)) - static_cast<int>(le16(h + 4)) + 1;
    const int height = static_cast<int>(le16(h + 10)) - static_cast<int>(le16(h + 6)) + 1;
    int depth = 0;
    if (planes == 1 && bits == 8) depth = 8;
    if (planes == 4 && bits == 1) depth = 4;
    if (planes == 3 && bits == 8) depth = 24;
    if (h[0] != 0x0A || h[1] != 5 || depth == 0) return unsupported(name);
    if (width < 1 || width > 32767 || height < 1 || height > 32767) return unsupported(name);
    // bpl is the stored length of one plane's line and may include padding. It must at least cover
    // the width, or the loops below would read past a plane: a 4-bit line of 10 pixels needs 2
    // bytes.
    if (bpl < (depth == 4 ? (width + 7) / 8 : width)) return unsupported(name);
    // Data between the header and, for one-plane files, the trailing palette.
    const size_t tail = planes == 1 ? 768 : 0;
    if (size < 128 + tail) return unsupported(name);
    const size_t data_size = size - 128 - tail;
    const size_t image_bytes = zr_bit_image_bytes(depth, width, height);
    if (image_bytes == 0) return unsupported(name);

    ZR_PALETTE *palette = nullptr;
    if ((options & ZR_BIT_LOAD_PALETTE) && depth != 24) {
        palette = zr_pal_alloc(nullptr);
        if (!palette) return 0;
        if (g_zr_dsp_state.tagging && name) zr_mem_name(palette, name);
        // 256 entries of three bytes sit at the very end of an 8-bit file, while the 16 entries of
        // a 4-bit file (48 bytes) are in the header.
        if (depth == 8)
            std::memcpy(palette->colors, data + size - 768, 768);
        else
            std::memcpy(palette->colors, h + 16, 48);
    }
    uint8_t *pixels = static_cast<uint8_t *>(zr_mem_malloc(image_bytes));
    // A line holds all planes of one row, one after the other, so plane p starts at p * bpl.
    const size_t line_bytes = static_cast<size_t>(planes) * static_cast<size_t>(bpl);
    uint8_t *line = static_cast<uint8_t *>(zr_mem_malloc(line_bytes));
    if (!pixels || !line) {
        if (pixels) zr_mem_free(pixels);
        if (line) zr_mem_free(line);
        zr_pal_free(palette);
        return 0;
    }
    if (g_zr_dsp_state.tagging && name) zr_mem_name(pixels, name);
    std::memset(pixels, 0, image_bytes);
    Runs runs{data + 128, data_size, 0, 0, 0};
    const size_t row_bytes = static_cast<size_t>(zr_bit_row_bytes(depth, width));
    for (int y = 0; y < height; ++y) {
        uint8_t *row = pixels + static_cast<size_t>(y) * row_bytes;
        if (depth == 8) {
            runs.decode(line, line_bytes, false);
            std::memcpy(row, line, static_cast<size_t>(width));
        } else if (depth == 24) {
            runs.decode(line, line_bytes, false);
            for (int x = 0; x < width; ++x) {
                // Gathers the three bytes of a pixel from the same column of each plane, in plane
                // order.
                row[x * 3] = line[x];
                row[x * 3 + 1] = line[bpl + x];
                row[x * 3 + 2] = line[2 * bpl + x];
            }
        } else {
            runs.decode(line, line_bytes, true);
            for (int x = 0; x < width; ++x) {
                // Plane p supplies bit p of the pixel, leftmost pixel in the top bit. With bpl 40,
                // pixel 9 takes its bit 2 from mask 0x40 of line[81].
                int v = 0;
                for (int p = 0; p < 4; ++p)
                    if (line[p * bpl + x / 8] & (0x80 >> (x % 8))) v |= 1 << p;
                // Even pixels go in the high half of the byte and assign it, odd ones are ORed
                // into the low half; x must therefore run upwards.
                if (x & 1)
                    row[x >> 1] |= static_cast<uint8_t>(v);
                else
                    row[x >> 1] = static_cast<uint8_t>(v << 4);
            }
        }
    }
    zr_mem_free(line);
    bitmap->w = bitmap->width = static_cast<int16_t>(width);
    bitmap->h = bitmap->height = static_cast<int16_t>(height);
    bitmap->bpp = static_cast<int16_t>(depth);
    bitmap->palette = palette;
    bitmap->pixels = pixels;
    return 1;
}

// Leaves the file handling to zr_bit_load_with and passes the memory reader above as the decoder.
int zr_bit_load_pcx(ZR_BITMAP *bitmap, const char *name, uint8_t options) {
    return zr_bit_load_with(bitmap, name, options, zr_bit_read_pcx);
}

namespace {

// Run-length encoder writing straight to the file; `ok` turns false at the first failed write.
struct Encoder {
    std::FILE *file;
    bool ok = true;
    void put(uint8_t b) {
        if (ok && std::fputc(b, file) == EOF) ok = false;
    }
    // Encodes one line by itself, so no run crosses into the next row. Runs stop at 63, the most
    // that six bits can count.
    void encode(const uint8_t *p, size_t n) {
        size_t i = 0;
        while (i < n) {
            size_t run = 1;
            while (i + run < n && run < 63 && p[i + run] == p[i]) ++run;
            if (run > 1) {
                put(static_cast<uint8_t>(0xC0 + run));
                put(p[i]);
            } else {
                // A single byte with both top bits set would read back as a run length, so it is
                // written as a run of one: 0xC8 becomes 0xC1, 0xC8.
                if ((p[i] & 0xC0) == 0xC0) put(0xC1);
                put(p[i]);
            }
            i += run;
        }
    }
};

void put16(uint8_t *p, int v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

}  // namespace

// Writes the w by h part at x, y, which must lie inside the bitmap; any depth other than 4 is
// handled as 8-bit. The file stays open for the caller, and after a false return it may hold part
// of a picture.
bool zr_bit_write_pcx(std::FILE *file, const ZR_BITMAP *bitmap, int x, int y, int w, int h) {
    const bool four = bitmap->bpp == 4;
    // A bitmap without a palette of its own is saved with the display's current colours.
    const uint8_t *pal = bitmap->palette ? bitmap->palette->colors : g_zr_dsp_state.palette.colors;
    // 4-bit lines take whole bytes, so that widths that are not a multiple of 8 keep their tail.
    const int bpl = four ? (w + 7) / 8 : w;
    uint8_t header[128] = {};
    header[0] = 0x0A;
    header[1] = 5;
    header[2] = 1;
    header[3] = four ? 1 : 8;
    // The first column and row stay 0 in the zeroed header, so the last ones are w - 1 and h - 1,
    // from which the reader gets w and h back.
    put16(header + 8, w - 1);
    put16(header + 10, h - 1);
    put16(header + 12, w);
    put16(header + 14, h);
    if (four) std::memcpy(header + 16, pal, 48);
    header[65] = four ? 4 : 1;
    put16(header + 66, bpl);
    put16(header + 68, 1);
    if (std::fwrite(header, 1, sizeof header, file) != sizeof header) return false;
    Encoder enc{file};
    const size_t line_bytes = static_cast<size_t>(four ? 4 * bpl : w);
    uint8_t *line = static_cast<uint8_t *>(zr_mem_malloc(line_bytes));
    if (!line) return false;
    const size_t row_bytes = static_cast<size_t>(zr_bit_row_bytes(bitmap->bpp, bitmap->width));
    for (int r = 0; r < h && enc.ok; ++r) {
        const uint8_t *row = bitmap->pixels + static_cast<size_t>(y + r) * row_bytes;
        if (four) {
            // The bits below are only ever ORed in, so the previous row has to be cleared first.
            std::memset(line, 0, line_bytes);
            for (int i = 0; i < w; ++i) {
                // px finds the pixel in the bitmap, i its place in the output. A part that starts
                // at an odd x thus still begins at the top bit of the first byte.
                int px = x + i;
                int v = (px & 1) ? (row[px >> 1] & 0x0F) : (row[px >> 1] >> 4);
                for (int p = 0; p < 4; ++p)
                    if (v & (1 << p)) line[p * bpl + i / 8] |= static_cast<uint8_t>(0x80 >> (i % 8));
            }
        } else {
            std::memcpy(line, row + x, line_bytes);
        }
        enc.encode(line, line_bytes);
    }
    zr_mem_free(line);
    // The 0x0C byte comes between the picture data and the 8-bit palette, which has to be last
    // because the reader takes it from the final 768 bytes.
    enc.put(0x0C);
    if (!four)
        for (int i = 0; i < 768; ++i) enc.put(pal[i]);
    return enc.ok;
}
