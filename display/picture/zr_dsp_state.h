// The display's state that the bitmap side reads: the 15/16-bit pixel format and its colour key,
// the index-to-colour tables, the current palette, the ready flag, the scale line buffer, the
// copy and draw pointers, the texture hook and the memory-tagging switch. The record starts with
// the values of a display that is not open yet; the display fills it when it opens and applies a
// mode. Everything here is used on the window thread only.
#pragma once

#include <cstdint>

#include "display/picture/zr_bit.h"
#include "display/picture/zr_gl.h"
#include "display/picture/zr_pal.h"

// A 15/16-bit pixel format: bits per component and the shift that puts an 8-bit component in
// place (positive = left, negative = right). All counts 0 = not known yet.
struct ZR_DSP_PIXEL_FORMAT {
    uint8_t red_bits, green_bits, blue_bits;
    int16_t red_shift, green_shift, blue_shift;
};

struct ZR_DSP_STATE {
    ZR_DSP_PIXEL_FORMAT format = {};  // the current 15/16-bit pixel format
    uint16_t color_key = 0;           // red 255, green 0, blue 255 in that format

    // Index-to-colour tables, rebuilt whenever a palette becomes current: 16-bit values in the
    // current format, and red << 16 | green << 8 | blue for 24 and 32-bit surfaces.
    uint16_t index_16[256] = {};
    uint32_t index_24[256] = {};
    uint32_t index_32[256] = {};

    ZR_PALETTE palette = {};      // the current palette, owned by the display (its count plays no part)
    int32_t palette_changed = 0;  // set each time a palette is made current

    int32_t ready = 0;            // a mode has been applied and a frame can be shown
    int32_t virtual_depth = 8;    // 8, 16, 24 or 32; 8 before the display opens
    int32_t opengl = 0;           // the OpenGL renderer is active
    int32_t opengl_hardware = 0;  // ... on a hardware implementation (not the "Generic" one)

    // OpenGL drawing: the translucency level (0..100), the texture-upload switch (off: no texture is
    // made and quads use texture name 0) and the program's hooks.
    int32_t translucency = 0;
    int32_t texture_upload = 0;
    ZR_GL_HOOKS gl_hooks = {};

    // Scale line buffer of the transparent copies; grown on demand, never shrunk.
    uint8_t *scale_line = nullptr;
    int32_t scale_line_capacity = 0;

    // Renderer draw slots (empty until a mode is applied) and the software copies of the virtual
    // depth (the dispatchers by source depth until the display opens).
    ZR_BIT_COPY_FN draw = nullptr;
    ZR_BIT_COPY_FN draw_transparent = nullptr;
    ZR_BIT_COPY_FN soft_copy = zr_bit_copy_soft_bitmap;
    ZR_BIT_COPY_FN soft_copy_transparent = zr_bit_copy_transp_soft_bitmap;

    // Renderer palette slots; NULL until a mode is applied. zr_pal_use then builds the index
    // tables itself.
    void (*set_palette)(const ZR_PALETTE *palette) = nullptr;
    void (*set_entry)(int index, uint8_t red, uint8_t green, uint8_t blue) = nullptr;

    // Releases an OpenGL texture of a bitmap being freed; NULL = nothing to release.
    void (*texture_release)(uint32_t texture) = nullptr;

    // Heap blocks of the display and bitmap modules carry names (the application record's switch).
    int32_t tagging = 0;
};

extern ZR_DSP_STATE g_zr_dsp_state;

// Puts the state back to the values of a display that is not open (tests use it between cases).
// The scale line buffer is kept.
void zr_dsp_state_reset();

// Builds the three index-to-colour tables from a palette in the current pixel format.
void zr_dsp_build_index_tables(const ZR_PALETTE *palette);

// The current 15/16-bit pixel format is known (some component has bits).
bool zr_dsp_format_known();
// The current format is the 5-5-5 layout of 15-bit pixels (red in bits 14-10).
bool zr_dsp_format_is_555();
