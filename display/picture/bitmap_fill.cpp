// Fills with one palette colour, and bounding boxes of the opaque pixels.
#include <cstring>

#include "display/picture/zr_bit.h"
#include "display/picture/zr_dsp_state.h"

namespace {

// Paints a rectangle in a palette colour and finds the smallest box around the pixels that are not
// transparent. Both jobs start with the same clipping, so the pixel loops work on a non-empty area
// inside the bitmap. A fill turns the palette index into the bytes of one pixel for the bitmap's
// depth and repeats them; the bounds functions share one scan and differ in their test for an
// opaque pixel. Colours and the 16-bit transparent key come from g_zr_dsp_state, which must be set
// up before these calls.
struct Area {
    int x, y, w, h;
};

// The rectangle (or the whole bitmap) clipped to the bitmap; false when nothing of it is left.
bool clip(const ZR_BITMAP *b, const ZR_BIT_RECT *rect, Area &a) {
    if (!rect) {
        a = {0, 0, b->width, b->height};
        return a.w > 0 && a.h > 0;
    }
    a = {rect->x, rect->y, rect->w, rect->h};
    // A rectangle starting exactly at the right or bottom edge passes this test, but its size
    // becomes 0 below and the last line rejects it.
    if (a.x > b->width || a.x + a.w <= 0 || a.y > b->height || a.y + a.h <= 0) return false;
    // The far edges are cut while x and y may still be negative. For a bitmap 10 wide, x = -4 and
    // w = 20 give w = 14 here, then w = 10 and x = 0 below.
    if (a.x + a.w > b->width) a.w = b->width - a.x;
    if (a.y + a.h > b->height) a.h = b->height - a.y;
    if (a.x < 0) {
        a.w += a.x;
        a.x = 0;
    }
    if (a.y < 0) {
        a.h += a.y;
        a.y = 0;
    }
    return a.w > 0 && a.h > 0;
}

// The value holds the P bytes of one pixel in memory order, and the area must already be clipped,
// as nothing is checked here. Rows follow each other without padding.
template <int P>
void fill_pixels(ZR_BITMAP *b, const Area &a, const uint8_t *value) {
    const size_t pitch = static_cast<size_t>(b->width) * P;
    uint8_t *row = b->pixels + static_cast<size_t>(a.y) * pitch + static_cast<size_t>(a.x) * P;
    for (int r = 0; r < a.h; ++r, row += pitch) {
        if constexpr (P == 1) {
            std::memset(row, value[0], static_cast<size_t>(a.w));
        } else if (r == 0) {
            uint8_t *p = row;
            for (int i = 0; i < a.w; ++i, p += P) std::memcpy(p, value, P);
        } else {
            // Every other row is a copy of the first.
            std::memcpy(row, row - static_cast<size_t>(r) * pitch, static_cast<size_t>(a.w) * P);
        }
    }
}

// The opaque test receives a pointer to the first byte of a pixel. The box is in bitmap
// coordinates, not relative to rect; when clipping leaves nothing, it is all zero and the result
// is 0.
template <int P, class Opaque>
int bounds_of(const ZR_BITMAP *b, ZR_BIT_RECT *out, const ZR_BIT_RECT *rect, Opaque opaque) {
    if (!out || !b || !b->pixels) return 0;
    *out = ZR_BIT_RECT{0, 0, 0, 0};
    Area a;
    if (!clip(b, rect, a)) return 0;
    // The minimums start past the area and the maximums before it, so the first opaque pixel sets
    // all four. Opaque columns 3 and 7 give x = 3 and a width of 7 - 3 + 1 = 5.
    int min_x = a.x + a.w, min_y = a.y + a.h, max_x = -1, max_y = -1;
    const size_t pitch = static_cast<size_t>(b->width) * P;
    for (int y = a.y; y < a.y + a.h; ++y) {
        const uint8_t *p = b->pixels + static_cast<size_t>(y) * pitch + static_cast<size_t>(a.x) * P;
        for (int x = a.x; x < a.x + a.w; ++x, p += P) {
            if (!opaque(p)) continue;
            if (x < min_x) min_x = x;
            if (x > max_x) max_x = x;
            if (y < min_y) min_y = y;
            if (y > max_y) max_y = y;
        }
    }
    // With no opaque pixel in the area the box becomes the whole bitmap, even if rect was smaller,
    // and the call still succeeds.
    if (max_x < 0)
        *out = ZR_BIT_RECT{0, 0, b->width, b->height};
    else
        *out = ZR_BIT_RECT{static_cast<int16_t>(min_x), static_cast<int16_t>(min_y),
                           static_cast<int16_t>(max_x - min_x + 1), static_cast<int16_t>(max_y - min_y + 1)};
    return 1;
}

bool not_magenta(const uint8_t *p) {
    return !(p[0] == 255 && p[1] == 0 && p[2] == 255);
}

}  // namespace

void zr_bit_fill(ZR_BITMAP *bitmap, const ZR_BIT_RECT *rect, uint8_t index) {
    if (!bitmap || !bitmap->pixels) return;
    Area a;
    if (!clip(bitmap, rect, a)) return;
    const ZR_DSP_STATE &d = g_zr_dsp_state;
    uint8_t value[4];
    switch (bitmap->bpp) {
        case 8:
            value[0] = index;
            fill_pixels<1>(bitmap, a, value);
            break;
        case 15: {
            // 15-bit pixels have their own layout, whatever the display's 16-bit format is.
            const uint8_t *c = d.palette.colors + index * 3;
            // Each 8-bit component keeps its top 5 bits: 255, 0, 255 gives 31 << 10 | 31 = 0x7C1F,
            // the value zr_bit_bounds_16 takes as transparent at this depth.
            uint16_t v = static_cast<uint16_t>((c[0] >> 3) << 10 | (c[1] >> 3) << 5 | (c[2] >> 3));
            value[0] = static_cast<uint8_t>(v);
            value[1] = static_cast<uint8_t>(v >> 8);
            fill_pixels<2>(bitmap, a, value);
            break;
        }
        case 16:
            value[0] = static_cast<uint8_t>(d.index_16[index]);
            value[1] = static_cast<uint8_t>(d.index_16[index] >> 8);
            fill_pixels<2>(bitmap, a, value);
            break;
        case 24: {
            const uint8_t *c = d.palette.colors + index * 3;
            // Palette entries are stored in the opposite byte order to 24-bit pixels.
            value[0] = c[2];
            value[1] = c[1];
            value[2] = c[0];
            fill_pixels<3>(bitmap, a, value);
            break;
        }
        case 32: {
            uint32_t v = d.index_32[index];
            for (int i = 0; i < 4; ++i) value[i] = static_cast<uint8_t>(v >> (8 * i));
            fill_pixels<4>(bitmap, a, value);
            break;
        }
        default:
            break;
    }
}

// Index 0 is transparent here, so an area filled with index 0 adds nothing to the box.
int zr_bit_bounds_8(const ZR_BITMAP *b, ZR_BIT_RECT *out, const ZR_BIT_RECT *rect) {
    return bounds_of<1>(b, out, rect, [](const uint8_t *p) { return *p != 0; });
}

int zr_bit_bounds_16(const ZR_BITMAP *b, ZR_BIT_RECT *out, const ZR_BIT_RECT *rect) {
    // The mask drops the unused top bit, so 0xFC1F counts as transparent just like 0x7C1F. At 16
    // bits the whole value is compared with the display's key.
    if (b && b->bpp == 15)
        return bounds_of<2>(b, out, rect,
                            [](const uint8_t *p) { return ((p[0] | p[1] << 8) & 0x7FFF) != 0x7C1F; });
    const uint16_t key = g_zr_dsp_state.color_key;
    return bounds_of<2>(b, out, rect, [key](const uint8_t *p) { return (p[0] | p[1] << 8) != key; });
}

int zr_bit_bounds_24(const ZR_BITMAP *b, ZR_BIT_RECT *out, const ZR_BIT_RECT *rect) {
    return bounds_of<3>(b, out, rect, not_magenta);
}

int zr_bit_bounds_32(const ZR_BITMAP *b, ZR_BIT_RECT *out, const ZR_BIT_RECT *rect) {
    return bounds_of<4>(b, out, rect, not_magenta);
}

int zr_bit_bounds(const ZR_BITMAP *bitmap, ZR_BIT_RECT *out, const ZR_BIT_RECT *rect) {
    if (!out || !bitmap) return 0;
    switch (bitmap->bpp) {
        case 8:
            return zr_bit_bounds_8(bitmap, out, rect);
        case 15:
        case 16:
            return zr_bit_bounds_16(bitmap, out, rect);
        case 24:
            return zr_bit_bounds_24(bitmap, out, rect);
        case 32:
            return zr_bit_bounds_32(bitmap, out, rect);
        default:
            return 0;
    }
}

int zr_bit_update_bounds(ZR_BITMAP *bitmap, const ZR_BIT_RECT *rect) {
    if (!bitmap) return 0;
    if (!zr_bit_bounds(bitmap, &bitmap->bounds, rect)) return 0;
    // The two strips span the full height and the full width. In a 100 x 50 bitmap, a box at 10, 5
    // of 20 x 8 gives columns 10, 0, 20 x 50 and rows 0, 5, 100 x 8.
    bitmap->bounds_columns = ZR_BIT_RECT{bitmap->bounds.x, 0, bitmap->bounds.w, bitmap->height};
    bitmap->bounds_rows = ZR_BIT_RECT{0, bitmap->bounds.y, bitmap->width, bitmap->bounds.h};
    return 1;
}
