// The display's OpenGL side: bitmaps drawn into the OpenGL frame as one textured quad each, the
// translucency of such drawings, the texture descriptor, and the hooks through which a program
// makes the OpenGL context and uploads textures. This program's hooks are empty; a program that
// offers the OpenGL renderer installs its own in the display state (ZR_DSP_STATE::gl_hooks).
#pragma once

#include <cstdint>

#include "display/picture/zr_bit.h"
#include "platform/pl.h"

// What a texture upload receives: the source bitmap's pixels, refilled on each draw.
struct ZR_GL_TEXTURE {
    int32_t width, height;
    const uint8_t *pixels;
    int32_t bpp;
    uint8_t has_transparency;
};

// The program's OpenGL hooks; a NULL member stands for this program's own empty hook.
struct ZR_GL_HOOKS {
    void (*context)(pl::Wnd window, int create);                          // make (1) the context
    uint32_t (*texture_alloc)();                                          // a texture name, 0 = none
    void (*texture_upload)(uint32_t texture, const ZR_GL_TEXTURE *desc);  // fill the texture
};

// This program's hooks: no context, no texture.
void zr_gl_context_hook(pl::Wnd window, int create);
uint32_t zr_gl_texture_alloc();
void zr_gl_texture_hook(uint32_t texture, const ZR_GL_TEXTURE *descriptor);

// The copies of the OpenGL draw slots; `dst` gives only the frame's size.
void zr_bit_copy_gl(ZR_BITMAP *dst, ZR_BITMAP *src, const ZR_BIT_RECT *dst_rect, const ZR_BIT_RECT *src_rect,
                    uint8_t flags);
void zr_bit_copy_transp_gl(ZR_BITMAP *dst, ZR_BITMAP *src, const ZR_BIT_RECT *dst_rect,
                           const ZR_BIT_RECT *src_rect, uint8_t flags);

// Translucency of drawings with ZR_BIT_TRANSLUCENT: 0 (opaque) to 100 (invisible).
void zr_dsp_set_translucency(int level);
int zr_dsp_get_translucency();
