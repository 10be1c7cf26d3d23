// The bitmap module: the engine's one picture record, its allocation and release, the software
// copies for 8, 15/16, 24 and 32-bit pixels, depth conversions, fills and bounding boxes, and the
// picture files (TGA, PCX, PNG readers; PCX and TGA writer).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "display/picture/zr_pal.h"

struct ZR_BIT_RECT {
    int16_t x, y, w, h;
};

struct ZR_BITMAP {
    int16_t x, y;           // where the bitmap is presented on a surface
    int16_t w, h;           // size kept with the position
    int16_t width, height;  // pixel size
    int16_t bpp;            // 4, 8, 15, 16, 24 or 32
    uint8_t transparent_index;
    uint8_t has_transparency;
    uint32_t texture;  // OpenGL texture name, 0 = none
    ZR_BIT_RECT bounds, bounds_columns, bounds_rows;
    ZR_PALETTE *palette;  // own palette of 4 and 8-bit pixels; NULL = the display's current one
    uint8_t *pixels;      // rows top to bottom without gaps
};

// Copy flags.
enum : uint8_t {
    ZR_BIT_CENTER = 0x01,
    ZR_BIT_STRETCH = 0x02,
    ZR_BIT_SCANLINES = 0x04,
    ZR_BIT_DOUBLE = 0x08,
    ZR_BIT_KEEP_ASPECT = 0x10,
    ZR_BIT_TRANSLUCENT = 0x40,  // read by the OpenGL copy only
    ZR_BIT_SOFTWARE = 0x80,
};

// Reader and writer options.
enum : uint8_t {
    ZR_BIT_LOAD_PALETTE = 0x01,   // keep the file's palette as the bitmap's own
    ZR_BIT_SAVE_SOFTWARE = 0x80,  // write the bitmap even under the OpenGL renderer
};

// Conversion options: target depth in bits 0x38, colour key for 8 -> 16 in 0x40.
enum : uint8_t {
    ZR_BIT_TO_8 = 0x08,
    ZR_BIT_TO_16 = 0x10,
    ZR_BIT_TO_24 = 0x18,
    ZR_BIT_TO_32 = 0x20,
    ZR_BIT_KEY = 0x40,
};

typedef void (*ZR_BIT_COPY_FN)(ZR_BITMAP *dst, ZR_BITMAP *src, const ZR_BIT_RECT *dst_rect,
                               const ZR_BIT_RECT *src_rect, uint8_t flags);

// Record and dispatch (bitmap.cpp).
int zr_bit_alloc(ZR_BITMAP *bitmap, const ZR_BIT_RECT *rect, uint8_t bpp);
void zr_bit_free(ZR_BITMAP *bitmap);
void zr_bit_copy_soft_bitmap(ZR_BITMAP *dst, ZR_BITMAP *src, const ZR_BIT_RECT *dst_rect,
                             const ZR_BIT_RECT *src_rect, uint8_t flags);
void zr_bit_copy_transp_soft_bitmap(ZR_BITMAP *dst, ZR_BITMAP *src, const ZR_BIT_RECT *dst_rect,
                                    const ZR_BIT_RECT *src_rect, uint8_t flags);
void zr_bit_draw(ZR_BITMAP *dst, ZR_BITMAP *src, const ZR_BIT_RECT *dst_rect, const ZR_BIT_RECT *src_rect,
                 uint8_t flags);
void zr_bit_draw_transp(ZR_BITMAP *dst, ZR_BITMAP *src, const ZR_BIT_RECT *dst_rect,
                        const ZR_BIT_RECT *src_rect, uint8_t flags);

// Software copies (bitmap_copy.cpp).
void zr_bit_copy_soft_8(ZR_BITMAP *dst, ZR_BITMAP *src, const ZR_BIT_RECT *dst_rect,
                        const ZR_BIT_RECT *src_rect, uint8_t flags);
void zr_bit_copy_transp_soft_8(ZR_BITMAP *dst, ZR_BITMAP *src, const ZR_BIT_RECT *dst_rect,
                               const ZR_BIT_RECT *src_rect, uint8_t flags);
void zr_bit_copy_soft_16(ZR_BITMAP *dst, ZR_BITMAP *src, const ZR_BIT_RECT *dst_rect,
                         const ZR_BIT_RECT *src_rect, uint8_t flags);
void zr_bit_copy_transp_soft_16(ZR_BITMAP *dst, ZR_BITMAP *src, const ZR_BIT_RECT *dst_rect,
                                const ZR_BIT_RECT *src_rect, uint8_t flags);
void zr_bit_copy_soft_24(ZR_BITMAP *dst, ZR_BITMAP *src, const ZR_BIT_RECT *dst_rect,
                         const ZR_BIT_RECT *src_rect, uint8_t flags);
void zr_bit_copy_transp_soft_24(ZR_BITMAP *dst, ZR_BITMAP *src, const ZR_BIT_RECT *dst_rect,
                                const ZR_BIT_RECT *src_rect, uint8_t flags);
void zr_bit_copy_soft_32(ZR_BITMAP *dst, ZR_BITMAP *src, const ZR_BIT_RECT *dst_rect,
                         const ZR_BIT_RECT *src_rect, uint8_t flags);
void zr_bit_copy_transp_soft_32(ZR_BITMAP *dst, ZR_BITMAP *src, const ZR_BIT_RECT *dst_rect,
                                const ZR_BIT_RECT *src_rect, uint8_t flags);

// Depth conversion (bitmap_convert.cpp).
int zr_bit_convert(ZR_BITMAP *bitmap, uint8_t options);
uint16_t zr_dsp_rgb_to_16(uint8_t red, uint8_t green, uint8_t blue);
int zr_bit_convert_4_24(ZR_BITMAP *bitmap);
int zr_bit_convert_4_32(ZR_BITMAP *bitmap);
int zr_bit_convert_8_24(ZR_BITMAP *bitmap);
int zr_bit_convert_8_32(ZR_BITMAP *bitmap);
int zr_bit_convert_15_24(ZR_BITMAP *bitmap);
int zr_bit_convert_15_32(ZR_BITMAP *bitmap);
int zr_bit_convert_24_32(ZR_BITMAP *bitmap);
int zr_bit_convert_8_16(ZR_BITMAP *bitmap);
int zr_bit_convert_8_16_key(ZR_BITMAP *bitmap);
int zr_bit_convert_15_16(ZR_BITMAP *bitmap);
int zr_bit_convert_24_16(ZR_BITMAP *bitmap);
int zr_bit_convert_32_16(ZR_BITMAP *bitmap);

// Fills and bounding boxes (bitmap_fill.cpp).
void zr_bit_fill(ZR_BITMAP *bitmap, const ZR_BIT_RECT *rect, uint8_t index);
int zr_bit_bounds(const ZR_BITMAP *bitmap, ZR_BIT_RECT *out, const ZR_BIT_RECT *rect);
int zr_bit_bounds_8(const ZR_BITMAP *bitmap, ZR_BIT_RECT *out, const ZR_BIT_RECT *rect);
int zr_bit_bounds_16(const ZR_BITMAP *bitmap, ZR_BIT_RECT *out, const ZR_BIT_RECT *rect);
int zr_bit_bounds_24(const ZR_BITMAP *bitmap, ZR_BIT_RECT *out, const ZR_BIT_RECT *rect);
int zr_bit_bounds_32(const ZR_BITMAP *bitmap, ZR_BIT_RECT *out, const ZR_BIT_RECT *rect);
int zr_bit_update_bounds(ZR_BITMAP *bitmap, const ZR_BIT_RECT *rect);

// Picture files (tga.cpp, pcx.cpp, png.cpp, bitmap_file.cpp).
int zr_bit_load(ZR_BITMAP *bitmap, const char *name, uint8_t options);
int zr_bit_load_at(const char *file, int line, ZR_BITMAP *bitmap, const char *name, uint8_t options);
int zr_bit_load_tga(ZR_BITMAP *bitmap, const char *name, uint8_t options);
int zr_bit_load_pcx(ZR_BITMAP *bitmap, const char *name, uint8_t options);
int zr_bit_load_png(ZR_BITMAP *bitmap, const char *name, uint8_t options);
void zr_bit_swap_rb(ZR_BITMAP *bitmap);
int zr_bit_save(const ZR_BITMAP *bitmap, const char *name, const ZR_BIT_RECT *rect, uint8_t options);

// Largest pixel block the module allocates: sizes are computed in size_t and refused above it.
constexpr size_t ZR_BIT_MAX_BYTES = size_t{256} << 20;

// Bytes per row of a bitmap of this depth and width (4-bit rows round up to whole bytes); 0 for a
// depth without a layout.
int zr_bit_row_bytes(int bpp, int width);
// Bytes of a whole picture; 0 for an empty size, a depth without a layout or a size above the cap.
size_t zr_bit_image_bytes(int bpp, int width, int height);

// Readers over bytes in memory (the file loaders read the whole file and call these). `name` is
// only shown in messages and used as the blocks' memory tag.
int zr_bit_read_tga(ZR_BITMAP *bitmap, const uint8_t *data, size_t size, const char *name, uint8_t options);
int zr_bit_read_pcx(ZR_BITMAP *bitmap, const uint8_t *data, size_t size, const char *name, uint8_t options);
int zr_bit_read_png(ZR_BITMAP *bitmap, const uint8_t *data, size_t size, uint8_t options);

// The whole file from the file layer in one heap block; NULL when it cannot be read or is empty.
uint8_t *zr_bit_read_file(const char *name, size_t *size);
// A file loader over one of the readers above: clears the bitmap, reads the whole file and hands
// it to `read`.
using ZR_BIT_READER = int (*)(ZR_BITMAP *bitmap, const uint8_t *data, size_t size, const char *name,
                              uint8_t options);
int zr_bit_load_with(ZR_BITMAP *bitmap, const char *name, uint8_t options, ZR_BIT_READER read);

// Writer halves: the clipped rectangle (x, y, w, h) of the bitmap into an open file; false when a
// write failed.
bool zr_bit_write_pcx(std::FILE *file, const ZR_BITMAP *bitmap, int x, int y, int w, int h);
bool zr_bit_write_tga(std::FILE *file, const ZR_BITMAP *bitmap, int x, int y, int w, int h);
// The 18-byte header of an uncompressed true-colour TGA file, rows bottom to top.
bool zr_bit_write_tga_header(std::FILE *file, int w, int h, int depth);
