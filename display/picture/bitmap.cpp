// Bitmaps: the bytes of a row and of an image at each depth, allocation and release (the pixels,
// the palette and the renderer's texture), and the draw calls, which take the OpenGL renderer's copy
// while the display is ready and the software copy of the source's depth otherwise.
#include <cstring>

#include "display/picture/zr_bit.h"
#include "display/picture/zr_dsp_state.h"
#include "foundation/zr_mem.h"
#include "foundation/zr_sink.h"

// Rows are packed without alignment padding. At 4 bits two pixels share a byte and an odd last
// pixel takes a whole one: width 5 gives 2 + 1 = 3 bytes. An unknown depth gives 0, which
// zr_bit_alloc and zr_bit_image_bytes rely on to recognise it.
int zr_bit_row_bytes(int bpp, int width) {
    switch (bpp) {
        case 4:
            return width / 2 + (width & 1);
        case 8:
            return width;
        case 15:
        case 16:
            return 2 * width;
        case 24:
            return 3 * width;
        case 32:
            return 4 * width;
        default:
            return 0;
    }
}

size_t zr_bit_image_bytes(int bpp, int width, int height) {
    // The result 0 stands for every refusal: an empty or negative size, an unknown depth, or more
    // than ZR_BIT_MAX_BYTES. Callers must treat it as a failure and not allocate.
    if (width <= 0 || height <= 0) return 0;
    size_t bytes = static_cast<size_t>(zr_bit_row_bytes(bpp, width)) * static_cast<size_t>(height);
    return bytes <= ZR_BIT_MAX_BYTES ? bytes : 0;
}

int zr_bit_alloc(ZR_BITMAP *bitmap, const ZR_BIT_RECT *rect, uint8_t bpp) {
    if (!bitmap || !rect) return 0;
    // The structure is cleared before the size is checked, so a failed call leaves an empty bitmap
    // that zr_bit_free can take. Anything it held before is forgotten, not released; a bitmap in
    // use must go through zr_bit_free first.
    std::memset(bitmap, 0, sizeof *bitmap);
    if (rect->w <= 0 || rect->h <= 0) return 0;
    // Depth 0 asks for the default of 8 bits.
    int depth = bpp == 0 ? 8 : bpp;
    // Depths other than 8, 15, 16, 24 and 32 (4 included) are reported and get one byte per pixel.
    int per_pixel = depth == 4 ? 0 : zr_bit_row_bytes(depth, 1);
    if (per_pixel == 0) {
        zr_dsp_error("Invalid options in parameter of zr_bit_alloc ()", nullptr, ZR_MB_OK);
        per_pixel = 1;
    }
    // The bytes per pixel are turned back into a depth: 15 bits need 2 bytes and are measured as
    // 16, which gives the same row size.
    size_t bytes = zr_bit_image_bytes(8 * per_pixel, rect->w, rect->h);
    if (bytes == 0) return 0;
    uint8_t *pixels = static_cast<uint8_t *>(zr_mem_malloc(bytes));
    if (!pixels) return 0;
    if (g_zr_dsp_state.tagging) zr_mem_name(pixels, "ZR_DSP bit_alloc bitmap buffer");
    bitmap->x = rect->x;
    bitmap->y = rect->y;
    bitmap->w = rect->w;
    bitmap->h = rect->h;
    bitmap->width = rect->w;
    bitmap->height = rect->h;
    bitmap->bpp = static_cast<int16_t>(depth);
    // New pixels start as zero, which is index 0 in an 8-bit bitmap and black in the direct-colour
    // depths.
    std::memset(pixels, 0, bytes);
    bitmap->pixels = pixels;
    return 1;
}

// Releases what the bitmap owns but not the structure itself. Each member is reset after its
// release, so a second call finds nothing left to free. The size and depth fields keep their
// values.
void zr_bit_free(ZR_BITMAP *bitmap) {
    if (!bitmap) return;
    if (bitmap->palette) {
        zr_pal_free(bitmap->palette);
        bitmap->palette = nullptr;
    }
    if (bitmap->pixels) {
        zr_mem_free(bitmap->pixels);
        bitmap->pixels = nullptr;
    }
    if (bitmap->texture) {
        // The release goes through a hook in the display state, so this code needs no OpenGL call
        // of its own. Without a hook the texture number is simply reset.
        if (g_zr_dsp_state.texture_release) g_zr_dsp_state.texture_release(bitmap->texture);
        bitmap->texture = 0;
    }
}

// The source's depth alone selects the copy; the destination's depth is left to the function
// called. 15 and 16 bits share one routine because both store two bytes per pixel. A 4-bit source
// has no copy here and is reported, so it has to be converted first.
void zr_bit_copy_soft_bitmap(ZR_BITMAP *dst, ZR_BITMAP *src, const ZR_BIT_RECT *dst_rect,
                             const ZR_BIT_RECT *src_rect, uint8_t flags) {
    if (!dst || !src) return;
    switch (src->bpp) {
        case 8:
            zr_bit_copy_soft_8(dst, src, dst_rect, src_rect, flags);
            break;
        case 15:
        case 16:
            zr_bit_copy_soft_16(dst, src, dst_rect, src_rect, flags);
            break;
        case 24:
            zr_bit_copy_soft_24(dst, src, dst_rect, src_rect, flags);
            break;
        case 32:
            zr_bit_copy_soft_32(dst, src, dst_rect, src_rect, flags);
            break;
        default:
            zr_dsp_error("Unknown bitmap type in zr_bit_copy_soft_bitmap ()", nullptr, ZR_MB_OK);
            break;
    }
}

void zr_bit_copy_transp_soft_bitmap(ZR_BITMAP *dst, ZR_BITMAP *src, const ZR_BIT_RECT *dst_rect,
                                    const ZR_BIT_RECT *src_rect, uint8_t flags) {
    if (!dst || !src) return;
    switch (src->bpp) {
        case 8:
            zr_bit_copy_transp_soft_8(dst, src, dst_rect, src_rect, flags);
            break;
        case 15:
        case 16:
            zr_bit_copy_transp_soft_16(dst, src, dst_rect, src_rect, flags);
            break;
        case 24:
            zr_bit_copy_transp_soft_24(dst, src, dst_rect, src_rect, flags);
            break;
        case 32:
            zr_bit_copy_transp_soft_32(dst, src, dst_rect, src_rect, flags);
            break;
        default:
            zr_dsp_error("Unknown bitmap type in zr_bit_copy_transp_soft_bitmap ()", nullptr, ZR_MB_OK);
            break;
    }
}

void zr_bit_draw(ZR_BITMAP *dst, ZR_BITMAP *src, const ZR_BIT_RECT *dst_rect, const ZR_BIT_RECT *src_rect,
                 uint8_t flags) {
    const ZR_DSP_STATE &d = g_zr_dsp_state;
    // The choice falls through three levels: the renderer's draw when the display is ready and the
    // caller did not pass ZR_BIT_SOFTWARE, then the state's software copy, then the built-in
    // dispatcher. The last step guarantees a function to call even before the display has been set
    // up.
    ZR_BIT_COPY_FN copy = d.soft_copy;
    if (d.ready && !(flags & ZR_BIT_SOFTWARE) && d.draw) copy = d.draw;
    if (!copy) copy = zr_bit_copy_soft_bitmap;
    copy(dst, src, dst_rect, src_rect, flags);
}

void zr_bit_draw_transp(ZR_BITMAP *dst, ZR_BITMAP *src, const ZR_BIT_RECT *dst_rect,
                        const ZR_BIT_RECT *src_rect, uint8_t flags) {
    const ZR_DSP_STATE &d = g_zr_dsp_state;
    // Same order of choice as in zr_bit_draw, but with the transparent members, so one kind can
    // have a renderer copy while the other falls back to software.
    ZR_BIT_COPY_FN copy = d.soft_copy_transparent;
    if (d.ready && !(flags & ZR_BIT_SOFTWARE) && d.draw_transparent) copy = d.draw_transparent;
    if (!copy) copy = zr_bit_copy_transp_soft_bitmap;
    copy(dst, src, dst_rect, src_rect, flags);
}
