// Depth conversions: each member builds the pixels anew at the target depth, then frees the old
// block; indexed sources also give up their palette.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "display/picture/zr_bit.h"
#include "display/picture/zr_dsp_state.h"
#include "foundation/zr_error.h"
#include "foundation/zr_mem.h"
#include "foundation/zr_sink.h"

namespace {

const char *const kNoMemory = "Not enough memory to allocate the bitmap conversion buffer.";
const char *const kMessageA =
    "4->8, 16 BPP conversion parameter in function zr_bit_convert isn't supported yet.";
const char *const kMessageB = "Invalid BPP conversion parameter in function zr_bit_convert.";
const char *const kMessageC =
    "15->8 BPP conversion parameter in function zr_bit_convert isn't supported yet.";
const char *const kMessageD =
    "24->8 BPP conversion parameter in function zr_bit_convert isn't supported yet.";
const char *const kMessageE =
    "32 -> 8, 24 BPP conversion parameter in function zr_bit_convert isn't supported yet.";
const char *const kMessageF = "Invalid conversion from %d to %d BPP in function zr_bit_convert.";

// Returning 0 here lets zr_bit_convert report and fail in one statement; the bitmap is left as it
// was.
int refuse(const char *text) {
    zr_dsp_error(text, nullptr, ZR_MB_OK);
    return 0;
}

// A component wider than 8 bits (a mask of more than 8 bits) keeps all 8 bits of the value.
uint16_t pack(int value, uint8_t bits, int16_t shift) {
    if (bits == 0) return 0;
    // Keeps the top bits of the value, still aligned to bit 7, so the shift is counted from there
    // and may be negative. With a 5-6-5 format, red 255 becomes 0xF8 and shift 8 gives 0xF800;
    // blue 255 becomes 0xF8 and shift -3 gives 0x001F.
    unsigned part = static_cast<unsigned>(value) & (0xFFu << (8 - std::min<int>(bits, 8))) & 0xFFu;
    return static_cast<uint16_t>(shift >= 0 ? part << shift : part >> -shift);
}

// A bitmap without a palette of its own is read with the display's current palette, so its
// converted colours depend on what is set at that moment.
const uint8_t *palette_of(const ZR_BITMAP *b) {
    return b->palette ? b->palette->colors : g_zr_dsp_state.palette.colors;
}

// Pure magenta (255, 0, 255) marks a transparent pixel. The match is exact: 248, 0, 248 does not
// count.
bool magenta(const uint8_t *c) {
    return c[0] == 255 && c[1] == 0 && c[2] == 255;
}

// A new pixel block of the target depth; the message and NULL when there is no memory.
uint8_t *new_block(const ZR_BITMAP *b, int bytes_per_pixel, const char *tag) {
    // The size comes from the bitmap's width and height. A size that zr_bit_image_bytes refuses
    // gives 0 and ends in the same message as a failed allocation.
    size_t bytes = zr_bit_image_bytes(8 * bytes_per_pixel, b->width, b->height);
    uint8_t *p = bytes ? static_cast<uint8_t *>(zr_mem_malloc(bytes)) : nullptr;
    if (!p) {
        zr_dsp_error(kNoMemory, nullptr, ZR_MB_OK);
        return nullptr;
    }
    if (g_zr_dsp_state.tagging) zr_mem_name(p, tag);
    return p;
}

// Has to be the last step of a conversion: the loops read the old pixels, and for indexed sources
// the palette, until the new block is complete. The bitmap then owns the new block. Since nothing
// is replaced earlier, a failed allocation leaves the old image intact.
void install(ZR_BITMAP *b, uint8_t *pixels, int bpp, bool indexed) {
    zr_mem_free(b->pixels);
    b->pixels = pixels;
    b->bpp = static_cast<int16_t>(bpp);
    if (indexed) {
        zr_pal_free(b->palette);
        b->palette = nullptr;
    }
}

// Index of pixel i of row r of a 4 or 8-bit bitmap.
uint8_t index_at(const ZR_BITMAP *b, const uint8_t *row, int x) {
    if (b->bpp == 8) return row[x];
    // The left pixel of a pair sits in the high half of the byte: 0x3A holds index 3 at even x and
    // 10 at odd x.
    uint8_t byte = row[x >> 1];
    return (x & 1) ? (byte & 0x0F) : (byte >> 4);
}

// Serves both 4 and 8-bit sources, to 3 or 4 bytes per pixel. A transparent pixel keeps its
// palette colour; at 4 bytes its alpha is also 0, while at 3 bytes only has_transparency records
// that there was one.
int indexed_to_rgb(ZR_BITMAP *b, int bytes_out, const char *tag) {
    if (!b->pixels) return 0;
    uint8_t *out = new_block(b, bytes_out, tag);
    if (!out) return 0;
    const uint8_t *pal = palette_of(b);
    const size_t row_bytes = static_cast<size_t>(zr_bit_row_bytes(b->bpp, b->width));
    uint8_t *o = out;
    // Each index's output pixel, made once.
    uint8_t table[256][4];
    bool clear[256];
    for (int i = 0; i < 256; ++i) {
        const uint8_t *c = pal + i * 3;
        // An index is transparent either by being the bitmap's transparent index or by having
        // magenta as its colour.
        clear[i] = i == b->transparent_index || magenta(c);
        table[i][0] = c[0], table[i][1] = c[1], table[i][2] = c[2];
        table[i][3] = clear[i] ? 0 : 255;
    }
    // 8-bit rows have no padding, so the image is run through as one block. 4-bit rows each begin
    // on a new byte, so they go through the row loop further down.
    if (b->bpp == 8) {
        const size_t n = static_cast<size_t>(b->width) * static_cast<size_t>(b->height);
        bool any = false;
        if (bytes_out == 4) {
            for (size_t i = 0; i < n; ++i, o += 4) {
                std::memcpy(o, table[b->pixels[i]], 4);
                any |= clear[b->pixels[i]];
            }
        } else {
            for (size_t i = 0; i < n; ++i, o += 3) {
                std::memcpy(o, table[b->pixels[i]], 3);
                any |= clear[b->pixels[i]];
            }
        }
        // The flag is set only when a transparent index really occurs in the pixels, not merely in
        // the palette. It is never cleared here, so an earlier 1 survives.
        if (any) b->has_transparency = 1;
        install(b, out, bytes_out * 8, true);
        return 1;
    }
    for (int y = 0; y < b->height; ++y) {
        const uint8_t *row = b->pixels + y * row_bytes;
        for (int x = 0; x < b->width; ++x, o += bytes_out) {
            uint8_t i = index_at(b, row, x);
            const uint8_t *c = pal + i * 3;
            bool transparent = i == b->transparent_index || magenta(c);
            if (transparent) b->has_transparency = 1;
            o[0] = c[0];
            o[1] = c[1];
            o[2] = c[2];
            if (bytes_out == 4) o[3] = transparent ? 0 : 255;
        }
    }
    install(b, out, bytes_out * 8, true);
    return 1;
}

// Moves each 5-bit component to the top of its byte and leaves the low three bits 0. Full
// intensity therefore becomes 248, not 255: 0x7FFF gives 248, 248, 248.
void unpack15(uint16_t v, uint8_t *rgb) {
    rgb[0] = static_cast<uint8_t>((v >> 7) & 0xF8);
    rgb[1] = static_cast<uint8_t>((v >> 2) & 0xF8);
    rgb[2] = static_cast<uint8_t>((v << 3) & 0xF8);
}

int from15(ZR_BITMAP *b, int bytes_out, const char *tag) {
    if (!b->pixels) return 0;
    uint8_t *out = new_block(b, bytes_out, tag);
    if (!out) return 0;
    const size_t n = static_cast<size_t>(b->width) * static_cast<size_t>(b->height);
    const uint8_t *s = b->pixels;
    uint8_t *o = out;
    for (size_t i = 0; i < n; ++i, s += 2, o += bytes_out) {
        uint16_t v = static_cast<uint16_t>(s[0] | s[1] << 8);
        // The top bit carries no colour and is masked off, so 0x7C1F and 0xFC1F both count as
        // magenta.
        bool transparent = (v & 0x7FFF) == 0x7C1F;
        if (transparent) {
            b->has_transparency = 1;
            // unpack15 would give 248, 0, 248 here, which magenta() does not recognise. Writing
            // the exact colour keeps the pixel recognisable in a later conversion such as 24 to 32
            // bits.
            o[0] = 255;
            o[1] = 0;
            o[2] = 255;
        } else {
            unpack15(v, o);
        }
        if (bytes_out == 4) o[3] = transparent ? 0 : 255;
    }
    install(b, out, bytes_out * 8, false);
    return 1;
}

// Packs 3 or 4-byte pixels (red, green, blue first) into the current 16-bit format.
int rgb_to_16(ZR_BITMAP *b, int bytes_in, const char *tag) {
    if (!b->pixels) return 0;
    uint8_t *out = new_block(b, 2, tag);
    if (!out) return 0;
    const size_t n = static_cast<size_t>(b->width) * static_cast<size_t>(b->height);
    const uint8_t *s = b->pixels;
    // Only the first three bytes of each pixel are read, so the alpha of a 32-bit source is
    // dropped. No colour key is written for transparent pixels, and has_transparency stays as it
    // was.
    for (size_t i = 0; i < n; ++i, s += bytes_in) {
        uint16_t v = zr_dsp_rgb_to_16(s[0], s[1], s[2]);
        out[2 * i] = static_cast<uint8_t>(v);
        out[2 * i + 1] = static_cast<uint8_t>(v >> 8);
    }
    install(b, out, 16, false);
    return 1;
}

// Reads one byte per pixel, so the source must be 8-bit. With `key` set, the transparent index and
// magenta entries are both replaced by the display's colour key. Without it only the transparent
// index counts as transparent, and it keeps its own colour.
int indexed_to_16(ZR_BITMAP *b, bool key) {
    if (!b->pixels) return 0;
    uint8_t *out = new_block(b, 2, "Bitmap 8->16 BPP Conversion");
    if (!out) return 0;
    const uint8_t *pal = palette_of(b);
    uint16_t table[256];
    for (int i = 0; i < 256; ++i) table[i] = zr_dsp_rgb_to_16(pal[i * 3], pal[i * 3 + 1], pal[i * 3 + 2]);
    bool clear[256];
    for (int i = 0; i < 256; ++i) {
        clear[i] = i == b->transparent_index || (key && magenta(pal + i * 3));
        // Has to follow the filling of the table, since it overwrites packed colours with the key.
        if (clear[i] && key) table[i] = g_zr_dsp_state.color_key;
    }
    uint8_t bytes[256][2];  // each value as its two little-endian bytes
    for (int i = 0; i < 256; ++i) {
        bytes[i][0] = static_cast<uint8_t>(table[i]);
        bytes[i][1] = static_cast<uint8_t>(table[i] >> 8);
    }
    const size_t n = static_cast<size_t>(b->width) * static_cast<size_t>(b->height);
    bool any = false;
    for (size_t i = 0; i < n; ++i) {
        uint8_t index = b->pixels[i];
        // Copying prepared bytes fixes the order in memory as low byte first, whatever the
        // machine's own order.
        std::memcpy(out + 2 * i, bytes[index], 2);
        any |= clear[index];
    }
    if (any) b->has_transparency = 1;
    install(b, out, 16, true);
    return 1;
}

}  // namespace

uint16_t zr_dsp_rgb_to_16(uint8_t red, uint8_t green, uint8_t blue) {
    const ZR_DSP_PIXEL_FORMAT &f = g_zr_dsp_state.format;
    // The components occupy separate bits, so adding them equals combining them: white in 5-6-5 is
    // 0xF800 + 0x07E0 + 0x001F = 0xFFFF. The format is the one set at the time of the call, so
    // pixels converted earlier do not follow a later format change.
    return static_cast<uint16_t>(pack(red, f.red_bits, f.red_shift) +
                                 pack(green, f.green_bits, f.green_shift) +
                                 pack(blue, f.blue_bits, f.blue_shift));
}

// This and the following single conversions expect a non-null bitmap that already has the source
// depth in their name. They do not check it; zr_bit_convert does so before calling them.
int zr_bit_convert_4_24(ZR_BITMAP *b) {
    return indexed_to_rgb(b, 3, "Bitmap 4->27 BPP Conversion");
}
int zr_bit_convert_4_32(ZR_BITMAP *b) {
    return indexed_to_rgb(b, 4, "Bitmap 4->32 BPP Conversion");
}
int zr_bit_convert_8_24(ZR_BITMAP *b) {
    return indexed_to_rgb(b, 3, "Bitmap 8->24 BPP Conversion");
}
int zr_bit_convert_8_32(ZR_BITMAP *b) {
    return indexed_to_rgb(b, 4, "Bitmap 8->32 BPP Conversion");
}
int zr_bit_convert_15_24(ZR_BITMAP *b) {
    return from15(b, 3, "Bitmap 15->24 BPP Conversion");
}
int zr_bit_convert_15_32(ZR_BITMAP *b) {
    return from15(b, 4, "Bitmap 15->32 BPP Conversion");
}
int zr_bit_convert_8_16(ZR_BITMAP *b) {
    return indexed_to_16(b, false);
}
int zr_bit_convert_8_16_key(ZR_BITMAP *b) {
    return indexed_to_16(b, true);
}
int zr_bit_convert_24_16(ZR_BITMAP *b) {
    return rgb_to_16(b, 3, "Bitmap 24->16 BPP Conversion");
}
int zr_bit_convert_32_16(ZR_BITMAP *b) {
    return rgb_to_16(b, 4, "Bitmap 32->16 BPP Conversion");
}

int zr_bit_convert_24_32(ZR_BITMAP *b) {
    if (!b->pixels) return 0;
    uint8_t *out = new_block(b, 4, "Bitmap 24->32 BPP Conversion");
    if (!out) return 0;
    const size_t n = static_cast<size_t>(b->width) * static_cast<size_t>(b->height);
    const uint8_t *s = b->pixels;
    uint8_t *o = out;
    for (size_t i = 0; i < n; ++i, s += 3, o += 4) {
        o[0] = s[0];
        o[1] = s[1];
        o[2] = s[2];
        // A 24-bit source has no palette or index to consult, so magenta is the only sign of
        // transparency. The pixel keeps its colour and only its alpha becomes 0.
        if (magenta(s)) {
            b->has_transparency = 1;
            o[3] = 0;
        } else {
            o[3] = 255;
        }
    }
    install(b, out, 32, false);
    return 1;
}

int zr_bit_convert_15_16(ZR_BITMAP *b) {
    // When the display's format is 5-5-5 the stored pixels already fit, so only the depth label
    // changes and the pixel block stays the same. This path succeeds even for a bitmap without
    // pixels.
    if (zr_dsp_format_is_555()) {
        b->bpp = 16;
        return 1;
    }
    if (!b->pixels) return 0;
    uint8_t *out = new_block(b, 2, "Bitmap 15->16 BPP Conversion");
    if (!out) return 0;
    const size_t n = static_cast<size_t>(b->width) * static_cast<size_t>(b->height);
    for (size_t i = 0; i < n; ++i) {
        uint8_t rgb[3];
        // Goes through 8-bit components to reach the display's layout. In 5-6-5, white 0x7FFF
        // becomes 248, 248, 248 and then 0xF800 + 0x07C0 + 0x001F = 0xFFDF; the extra green bit
        // stays 0.
        unpack15(static_cast<uint16_t>(b->pixels[2 * i] | b->pixels[2 * i + 1] << 8), rgb);
        uint16_t v = zr_dsp_rgb_to_16(rgb[0], rgb[1], rgb[2]);
        out[2 * i] = static_cast<uint8_t>(v);
        out[2 * i + 1] = static_cast<uint8_t>(v >> 8);
    }
    install(b, out, 16, false);
    return 1;
}

// Returns 1 when the bitmap has the wanted depth afterwards and 0 when it was refused or memory
// ran out. The pixel block may be replaced, so a pointer to the old pixels must not be kept across
// the call.
int zr_bit_convert(ZR_BITMAP *bitmap, uint8_t options) {
    if (!bitmap) return 0;
    if (bitmap->bpp == options) return 1;
    // The mask keeps the bits worth 8, 16 and 32, which are enough for the four targets; 24 is 16
    // + 8.
    const int target = options & 0x38;
    const bool key = (options & ZR_BIT_KEY) != 0;
    // Packing into an unknown 16-bit format would give black pixels: refused.
    if (target == 16 && !zr_dsp_format_known() &&
        (bitmap->bpp == 8 || bitmap->bpp == 15 || bitmap->bpp == 24 || bitmap->bpp == 32))
        return 0;
    switch (bitmap->bpp) {
        case 4:
            if (target == 8 || target == 16) return refuse(kMessageA);
            if (target == 24) return zr_bit_convert_4_24(bitmap);
            if (target == 32) return zr_bit_convert_4_32(bitmap);
            return refuse(kMessageB);
        case 8:
            // The key option matters only on this path; the other conversions do not look at it.
            if (target == 16) return key ? zr_bit_convert_8_16_key(bitmap) : zr_bit_convert_8_16(bitmap);
            if (target == 24) return zr_bit_convert_8_24(bitmap);
            if (target == 32) return zr_bit_convert_8_32(bitmap);
            return refuse(kMessageB);
        case 15:
            if (target == 8) return refuse(kMessageC);
            if (target == 16) return zr_bit_convert_15_16(bitmap);
            if (target == 24) return zr_bit_convert_15_24(bitmap);
            if (target == 32) return zr_bit_convert_15_32(bitmap);
            return refuse(kMessageB);
        case 24:
            if (target == 8) return refuse(kMessageD);
            if (target == 16) return zr_bit_convert_24_16(bitmap);
            if (target == 32) return zr_bit_convert_24_32(bitmap);
            return refuse(kMessageB);
        case 32:
            if (target == 8 || target == 24 || target == 32) return refuse(kMessageE);
            if (target == 16) return zr_bit_convert_32_16(bitmap);
            return refuse(kMessageB);
        default:
            // This message contains numbers, so it is built in the shared error buffer, which
            // stays valid while it is reported.
            std::snprintf(g_zr_error_detail, sizeof g_zr_error_detail, kMessageF, bitmap->bpp, target);
            return refuse(g_zr_error_detail);
    }
}
