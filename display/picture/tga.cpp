// TGA reader (colour-mapped, true colour and run-length true colour) and the TGA half of the
// writer (16, 24 and 32-bit bitmaps).
#include <cstdio>
#include <cstring>

#include "display/picture/zr_bit.h"
#include "display/picture/zr_dsp_state.h"
#include "foundation/zr_error.h"
#include "foundation/zr_mem.h"
#include "foundation/zr_sink.h"

namespace {

// Leaves the message in the shared error buffer, reports it, and returns 0 so that callers can
// return its result directly.
int unsupported(const char *name) {
    std::snprintf(g_zr_error_detail, sizeof g_zr_error_detail, "TGA format not supported yet. (File %s)",
                  name ? name : "");
    zr_dsp_error(g_zr_error_detail, nullptr, ZR_MB_OK);
    return 0;
}

uint16_t le16(const uint8_t *p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

}  // namespace

// Fails in two ways: a header it cannot handle is reported through unsupported, while truncated
// data or a failed allocation just returns 0. In both cases the bitmap stays zeroed, as its fields
// are set only at the end.
int zr_bit_read_tga(ZR_BITMAP *bitmap, const uint8_t *data, size_t size, const char *name, uint8_t options) {
    if (!bitmap) return 0;
    std::memset(bitmap, 0, sizeof *bitmap);
    if (!data || size < 18) return unsupported(name);
    const uint8_t *h = data;
    const int id_length = h[0];
    const int type = h[2];
    const int map_length = le16(h + 5);
    const int map_bits = h[7];
    const int width = le16(h + 12);
    const int height = le16(h + 14);
    const int depth = h[16];
    const bool top_down = (h[17] & 0x20) != 0;
    if (type != 1 && type != 2 && type != 10) return unsupported(name);
    if (type == 1 && depth != 8) return unsupported(name);
    if (type != 1 && depth != 15 && depth != 16 && depth != 24 && depth != 32) return unsupported(name);
    if (width < 1 || width > 32767 || height < 1 || height > 32767) return unsupported(name);
    // Depth 15 rounds up to two bytes, the same as depth 16.
    const size_t pixel_bytes = static_cast<size_t>((depth + 7) / 8);
    const size_t row_bytes = static_cast<size_t>(zr_bit_row_bytes(depth, width));
    const size_t image_bytes = zr_bit_image_bytes(depth, width, height);
    if (image_bytes == 0) return unsupported(name);

    size_t pos = 18 + static_cast<size_t>(id_length);
    // Map entries take whole bytes, so 15-bit entries count as two each. The size is worked out
    // for every type, because a true colour file may also carry a map that has to be skipped.
    const size_t map_bytes = static_cast<size_t>(map_length) * static_cast<size_t>((map_bits + 7) / 8);
    if (pos + map_bytes > size) return 0;
    ZR_PALETTE *palette = nullptr;
    // Only maps with 24-bit entries become a palette. With other entry sizes the picture still
    // loads, but without one.
    if (type == 1 && (options & ZR_BIT_LOAD_PALETTE) && map_bits == 24) {
        palette = zr_pal_alloc(nullptr);
        if (!palette) return 0;
        if (g_zr_dsp_state.tagging && name) zr_mem_name(palette, name);
        const int entries = map_length < 256 ? map_length : 256;
        for (int i = 0; i < entries; ++i) {
            const uint8_t *e = data + pos + static_cast<size_t>(i) * 3;
            // The map stores blue, green, red, while the palette wants red first.
            palette->colors[i * 3] = e[2];
            palette->colors[i * 3 + 1] = e[1];
            palette->colors[i * 3 + 2] = e[0];
        }
    }
    pos += map_bytes;  // the whole map, also the entries past 256
    // The pixel data must be able to hold the picture before the picture is allocated: raw data
    // byte for byte, run-length data at most 128 pixels per packet byte.
    const size_t left = size - pos;
    const size_t pixel_count = static_cast<size_t>(width) * static_cast<size_t>(height);
    if ((type != 10 && left < image_bytes) || (type == 10 && left < (pixel_count + 127) / 128)) {
        zr_pal_free(palette);
        return 0;
    }

    uint8_t *pixels = static_cast<uint8_t *>(zr_mem_malloc(image_bytes));
    if (!pixels) {
        zr_pal_free(palette);
        return 0;
    }
    if (g_zr_dsp_state.tagging && name) zr_mem_name(pixels, name);
    // Row r of the file lands in bitmap row r (top-down) or height - 1 - r.
    auto row_at = [&](size_t r) {
        // In a bottom-up file of height 4, row 0 of the file goes to bitmap row 3.
        size_t y = top_down ? r : static_cast<size_t>(height) - 1 - r;
        return pixels + y * row_bytes;
    };
    bool ok = true;
    if (type != 10) {
        for (size_t r = 0; r < static_cast<size_t>(height); ++r)
            std::memcpy(row_at(r), data + pos + r * row_bytes, row_bytes);
    } else {
        // Counts pixels over the whole picture rather than per row, so a packet may run across the
        // end of a row.
        size_t done = 0;
        auto put = [&](const uint8_t *px) {
            // With width 10, pixel 23 is column 3 of file row 2; row_at then applies the vertical
            // order.
            size_t r = done / static_cast<size_t>(width), x = done % static_cast<size_t>(width);
            std::memcpy(row_at(r) + x * pixel_bytes, px, pixel_bytes);
            ++done;
        };
        while (done < pixel_count) {
            if (pos >= size) {
                ok = false;
                break;
            }
            const uint8_t header = data[pos++];
            // The low seven bits hold the count less one, and the high bit marks a repeated pixel.
            // A byte of 0x85 therefore means one pixel written 6 times.
            size_t count = static_cast<size_t>(header & 0x7F) + 1;
            if (count > pixel_count - done) count = pixel_count - done;  // cut at the picture's last pixel
            if (header & 0x80) {
                if (size - pos < pixel_bytes) {
                    ok = false;
                    break;
                }
                for (size_t i = 0; i < count; ++i) put(data + pos);
                // A repeated pixel is stored once, so the position moves by one pixel whatever the
                // count.
                pos += pixel_bytes;
            } else {
                // Dividing what is left gives the whole pixels available: 10 bytes hold three
                // 3-byte pixels. The count was cut beforehand, so a last packet needs data only
                // for pixels inside the picture.
                if ((size - pos) / pixel_bytes < count) {
                    ok = false;
                    break;
                }
                for (size_t i = 0; i < count; ++i, pos += pixel_bytes) put(data + pos);
            }
        }
    }
    if (!ok) {
        zr_mem_free(pixels);
        zr_pal_free(palette);
        return 0;
    }
    bitmap->w = bitmap->width = static_cast<int16_t>(width);
    bitmap->h = bitmap->height = static_cast<int16_t>(height);
    // 16-bit pixels are copied unchanged but recorded as depth 15.
    bitmap->bpp = static_cast<int16_t>(depth == 16 ? 15 : depth);
    bitmap->palette = palette;
    bitmap->pixels = pixels;
    // Must come after the fields are set, since the swap takes depth, size and pixels from the
    // bitmap.
    if (depth == 24 || depth == 32) zr_bit_swap_rb(bitmap);
    return 1;
}

int zr_bit_load_tga(ZR_BITMAP *bitmap, const char *name, uint8_t options) {
    return zr_bit_load_with(bitmap, name, options, zr_bit_read_tga);
}

// Exchanges the first and third byte of each pixel in place, so a second call restores the
// original order. The fourth byte of 32-bit pixels is not touched. The walk runs over width *
// height pixels without a break, so rows must have no padding.
void zr_bit_swap_rb(ZR_BITMAP *bitmap) {
    if (!bitmap || !bitmap->pixels || (bitmap->bpp != 24 && bitmap->bpp != 32)) return;
    const size_t step = static_cast<size_t>(bitmap->bpp / 8);
    const size_t n = static_cast<size_t>(bitmap->width) * static_cast<size_t>(bitmap->height);
    uint8_t *p = bitmap->pixels;
    for (size_t i = 0; i < n; ++i, p += step) {
        uint8_t t = p[0];
        p[0] = p[2];
        p[2] = t;
    }
}

bool zr_bit_write_tga_header(std::FILE *file, int w, int h, int depth) {
    // Fields left at zero mean no identification text, no colour map and a bottom-up picture, so
    // rows must be written from the last to the first. Sizes are split low byte first: 300 becomes
    // 0x2C, 0x01.
    uint8_t header[18] = {};
    header[2] = 2;
    header[12] = static_cast<uint8_t>(w);
    header[13] = static_cast<uint8_t>(w >> 8);
    header[14] = static_cast<uint8_t>(h);
    header[15] = static_cast<uint8_t>(h >> 8);
    header[16] = static_cast<uint8_t>(depth);
    return std::fwrite(header, 1, sizeof header, file) == sizeof header;
}

// Writes the rectangle at x, y of size w by h, which must lie inside the bitmap, as nothing is
// clipped here. The file stays open and the bitmap unchanged. On false, part of the picture may
// already have been written.
bool zr_bit_write_tga(std::FILE *file, const ZR_BITMAP *bitmap, int x, int y, int w, int h) {
    const int depth = bitmap->bpp;
    if (!zr_bit_write_tga_header(file, w, h, depth)) return false;
    const size_t pixel_bytes = static_cast<size_t>(depth / 8);
    const ZR_DSP_PIXEL_FORMAT &f = g_zr_dsp_state.format;
    const bool is555 = zr_dsp_format_is_555();
    // Brings one channel of a screen pixel to the top five bits of a byte. The mask drops
    // neighbouring channels and a sixth green bit. With shifts of 8, 3 and -3, the value 0x07E0
    // gives green 0x07E0 >> 3 = 0xFC, masked to 0xF8, and red and blue 0.
    auto back = [](unsigned v, int16_t shift) { return (shift >= 0 ? v >> shift : v << -shift) & 0xF8u; };
    for (int r = h - 1; r >= 0; --r) {
        // The row stride is the width of the whole bitmap, not that of the rectangle.
        const uint8_t *p = bitmap->pixels + (static_cast<size_t>(y + r) * static_cast<size_t>(bitmap->width) +
                                             static_cast<size_t>(x)) *
                                                pixel_bytes;
        for (int i = 0; i < w; ++i, p += pixel_bytes) {
            uint8_t out[4];
            if (depth == 16) {
                unsigned v = static_cast<unsigned>(p[0] | p[1] << 8);
                // Pixels already in 5-5-5 layout are written as they are; others are repacked with
                // red in bits 10 to 14.
                if (!is555) {
                    unsigned red = back(v, f.red_shift), green = back(v, f.green_shift),
                             blue = back(v, f.blue_shift);
                    v = (red >> 3) << 10 | (green >> 3) << 5 | (blue >> 3);
                }
                out[0] = static_cast<uint8_t>(v);
                out[1] = static_cast<uint8_t>(v >> 8);
            } else {
                // The bytes are reordered to blue, green, red in a local buffer, which keeps the
                // bitmap itself intact.
                out[0] = p[2];
                out[1] = p[1];
                out[2] = p[0];
                if (depth == 32) out[3] = p[3];
            }
            if (std::fwrite(out, 1, pixel_bytes, file) != pixel_bytes) return false;
        }
    }
    return true;
}
