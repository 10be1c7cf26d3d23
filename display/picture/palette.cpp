// Palettes: loaded from the last 768 bytes of a file, shared by count, put in force on the display
// (above 8 bits through the index tables that turn an entry into a pixel), and faded a step at a
// time toward one colour or another palette.
#include <cstdio>
#include <cstring>

#include "display/picture/zr_dsp_state.h"
#include "display/picture/zr_pal.h"
#include "foundation/zr_error.h"
#include "foundation/zr_io.h"
#include "foundation/zr_mem.h"

namespace {

// Moves one component toward its target by step, or onto it when within step.
uint8_t approach(int value, int target, int step) {
    if (value < target) return static_cast<uint8_t>(value + step >= target ? target : value + step);
    return static_cast<uint8_t>(value - step <= target ? target : value - step);
}

// The entries first .. first + count - 1 that exist (at most up to 255).
int limited_count(uint8_t first, uint8_t count) {
    int n = count;
    if (first + n > 256) n = 256 - first;
    return n;
}

int fade_step(ZR_PALETTE *palette, uint8_t first, int count, const uint8_t *targets, int target_stride,
              uint8_t step) {
    int differing = 0;
    for (int i = 0; i < count; ++i) {
        uint8_t *entry = palette->colors + (first + i) * 3;
        const uint8_t *target = targets + i * target_stride;
        bool differs = false;
        for (int c = 0; c < 3; ++c) {
            if (entry[c] != target[c]) {
                differs = true;
                entry[c] = approach(entry[c], target[c], step);
            }
        }
        if (differs) ++differing;
    }
    return differing;
}

}  // namespace

ZR_PALETTE *zr_pal_load(const char *file) {
    ZR_IO_FILE *f = zr_io_fopen(file, "rb");
    if (!f) return nullptr;
    // The size relative to the file (or to the packed entry), so that the read starts inside it.
    long size = -1;
    if (zr_io_fseek(f, 0, SEEK_END) == 0) size = zr_io_ftell(f);
    if (size <= 0 || zr_io_fseek(f, size > 768 ? size - 768 : 0, SEEK_SET) != 0) {
        zr_io_fclose(f);
        return nullptr;
    }
    ZR_PALETTE *palette = static_cast<ZR_PALETTE *>(zr_mem_malloc(sizeof(ZR_PALETTE)));
    if (!palette) {
        zr_io_fclose(f);
        return nullptr;
    }
    std::memset(palette, 0, sizeof *palette);
    if (g_zr_dsp_state.tagging) {
        std::snprintf(g_zr_error_detail, sizeof g_zr_error_detail, "(zr_pal_load (%s)", file);
        zr_mem_name(palette, g_zr_error_detail);
    }
    zr_io_fread(palette->colors, 1, sizeof palette->colors, f);
    palette->count = 1;
    zr_io_fclose(f);
    return palette;
}

ZR_PALETTE *zr_pal_load_at(const char *source_file, int line, const char *file) {
    ZR_PALETTE *palette = zr_pal_load(file);
    if (palette) zr_mem_name_located(palette, nullptr, source_file, line);
    return palette;
}

ZR_PALETTE *zr_pal_alloc(const ZR_PALETTE *source) {
    ZR_PALETTE *palette = static_cast<ZR_PALETTE *>(zr_mem_malloc(sizeof(ZR_PALETTE)));
    if (!palette) return nullptr;
    if (g_zr_dsp_state.tagging) zr_mem_name(palette, "ZR_DSP pal_alloc mypalette buffer");
    if (source)
        std::memcpy(palette, source, sizeof *palette);
    else
        std::memset(palette, 0, sizeof *palette);
    palette->count = 1;
    return palette;
}

void zr_pal_free(ZR_PALETTE *palette) {
    // A count of 0 marks a record that nobody holds by reference (the display's current palette).
    if (!palette || palette->count <= 0) return;
    if (--palette->count == 0) zr_mem_free(palette);
}

void zr_dsp_build_index_tables(const ZR_PALETTE *palette) {
    // Built in local tables and then copied: GCC 12 at -O2 drops a loop that stores straight into
    // the global record's arrays (it rebases their addresses on a null pointer and then treats the
    // whole path as unreachable).
    uint16_t t16[256];
    uint32_t t32[256];
    for (int i = 0; i < 256; ++i) {
        const uint8_t *c = palette->colors + i * 3;
        t32[i] = static_cast<uint32_t>(c[0]) << 16 | static_cast<uint32_t>(c[1]) << 8 | c[2];
        t16[i] = zr_dsp_rgb_to_16(c[0], c[1], c[2]);
    }
    ZR_DSP_STATE &d = g_zr_dsp_state;
    std::memcpy(d.index_16, t16, sizeof t16);
    std::memcpy(d.index_24, t32, sizeof t32);
    std::memcpy(d.index_32, t32, sizeof t32);
}

void zr_pal_use(const ZR_PALETTE *palette) {
    if (!palette) return;
    ZR_DSP_STATE &d = g_zr_dsp_state;
    std::memmove(d.palette.colors, palette->colors,
                 sizeof d.palette.colors);  // may be the current palette itself
    if (d.virtual_depth == 8 && d.set_palette)
        d.set_palette(palette);
    else
        zr_dsp_build_index_tables(palette);
    d.palette_changed = 1;
}

void zr_pal_set_entry(int index, uint8_t red, uint8_t green, uint8_t blue) {
    if (index < 0 || index > 255) return;
    ZR_DSP_STATE &d = g_zr_dsp_state;
    uint8_t *c = d.palette.colors + index * 3;
    c[0] = red;
    c[1] = green;
    c[2] = blue;
    if (d.virtual_depth == 8 && d.set_entry) {
        d.set_entry(index, red, green, blue);
    } else {
        uint32_t rgb = static_cast<uint32_t>(red) << 16 | static_cast<uint32_t>(green) << 8 | blue;
        d.index_24[index] = rgb;
        d.index_32[index] = rgb;
        d.index_16[index] = zr_dsp_rgb_to_16(red, green, blue);
    }
}

int zr_pal_fade_to_color(ZR_PALETTE *palette, uint8_t first, uint8_t count, const uint8_t target[3],
                         uint8_t step) {
    if (!palette || !target) return 0;
    return fade_step(palette, first, limited_count(first, count), target, 0, step);
}

int zr_pal_fade_to_palette(ZR_PALETTE *palette, uint8_t first, uint8_t count, const ZR_PALETTE *target,
                           uint8_t step) {
    if (!palette || !target) return 0;
    return fade_step(palette, first, limited_count(first, count), target->colors + first * 3, 3, step);
}
