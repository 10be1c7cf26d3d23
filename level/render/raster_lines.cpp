// Lines of pixels shared by the rasterisers: their scratch lines, a sampled line laid where its
// texels are opaque or blended there, and texels lit through a light row.
#include <algorithm>
#include <cstdint>

#include "level/level.h"
#include "level/render/render3d.h"

RENDER_LINES g_render_lines = {};

namespace {

constexpr int64_t kBlock = RENDER_BLOCK;
void *s_lines_block = nullptr;

using Block16 = uint8_t __attribute__((vector_size(16)));
using Block8 = uint8_t __attribute__((vector_size(8)));

template <typename BLOCK>
inline BLOCK load(const uint8_t *p) {
    BLOCK b;
    __builtin_memcpy(&b, p, sizeof b);
    return b;
}

template <typename BLOCK>
inline void store(uint8_t *p, BLOCK b) {
    __builtin_memcpy(p, &b, sizeof b);
}

// Lays one block of pixels at dst: colours where the texel is opaque, the pixels as they were
// (old) elsewhere. Laying a pixel twice gives what laying it once gives, so blocks may overlap.
template <typename BLOCK>
inline void lay_block(uint8_t *dst, BLOCK texels, BLOCK colours, BLOCK old) {
    store(dst, texels != 0 ? colours : old);
}

}  // namespace

void render_reserve_columns(int columns) {
    if (columns <= g_render_lines.room) return;
    // Two lines of pixels; the shuffle lanes and two lines of source columns, which may be up to
    // four times as many; one base per block; 64 rows of lit source columns. Each with room for a
    // few blocks more.
    const int64_t line = columns + 2 * kBlock;
    const int64_t wide = 4 * line + 8 * kBlock;
    const int64_t bases = (columns / kBlock + 2) * (int64_t)sizeof(int32_t);
    const int64_t lit = 64 * (line + 4 * kBlock);
    auto *block =
        (uint8_t *)alloc_named((int)(2 * line + 3 * wide + bases + lit), "render lines in set view size");
    if (!block) {
        fatal_error("Not enough memory!");
        return;
    }
    render_free_lines();
    s_lines_block = block;
    RENDER_LINES &l = g_render_lines;
    l.bases = reinterpret_cast<int32_t *>(block);
    l.texels = block + bases;
    l.colours = l.texels + line;
    l.lanes = l.colours + line;
    l.row_texels = l.lanes + wide;
    l.row_colours = l.row_texels + wide;
    l.lit = l.row_colours + wide;
    l.lit_room = lit;
    l.room = columns;
}

void render_free_lines() {
    free_and_clear(s_lines_block);
    g_render_lines = {};
}

void render_lay_line(uint8_t *dst, int64_t n, const uint8_t *texels, const uint8_t *colours) {
    // The last block's pixels are read before the blocks ahead of it are stored over the ones
    // they share (a load of bytes partly just stored waits for the store).
    if (n >= 16) {
        const Block16 last = load<Block16>(dst + n - 16);
        for (int64_t i = 0; i < n - 16; i += 16)
            lay_block(dst + i, load<Block16>(texels + i), load<Block16>(colours + i), load<Block16>(dst + i));
        lay_block(dst + n - 16, load<Block16>(texels + n - 16), load<Block16>(colours + n - 16), last);
    } else if (n >= 8) {
        const Block8 last = load<Block8>(dst + n - 8);
        lay_block(dst, load<Block8>(texels), load<Block8>(colours), load<Block8>(dst));
        lay_block(dst + n - 8, load<Block8>(texels + n - 8), load<Block8>(colours + n - 8), last);
    } else {
        for (int64_t i = 0; i < n; ++i) dst[i] = texels[i] ? colours[i] : dst[i];
    }
}

void render_blend_line(uint8_t *dst, int64_t n, const uint8_t *texels, const uint8_t *table) {
#pragma GCC unroll 4
    for (int64_t i = 0; i < n; ++i) {
        const uint8_t texel = texels[i];
        const uint8_t blended = table[texel * 256 + dst[i]];
        dst[i] = texel ? blended : dst[i];
    }
}

void render_light_line(const uint8_t *texels, int64_t n, const uint8_t *light_row, uint8_t *colours) {
#pragma GCC unroll 4
    for (int64_t i = 0; i < n; ++i) colours[i] = light_row[texels[i]];
}

void render_repeat_row(uint8_t *row, int64_t pitch, int64_t rows, int64_t n) {
    uint8_t *dst = row + pitch;
    if (n >= 8 && n <= 4 * kBlock) {
        // The row in up to four blocks (the last one ending with the row), held for every copy.
        if (n <= kBlock) {
            const Block8 a = load<Block8>(row), b = load<Block8>(row + n - 8);
            for (int64_t r = 1; r < rows; ++r, dst += pitch) {
                store(dst, a);
                store(dst + n - 8, b);
            }
            return;
        }
        const int64_t last = n - kBlock;
        const Block16 a = load<Block16>(row), b = load<Block16>(row + std::min(kBlock, last)),
                      c = load<Block16>(row + std::min(2 * kBlock, last)), d = load<Block16>(row + last);
        for (int64_t r = 1; r < rows; ++r, dst += pitch) {
            store(dst, a);
            store(dst + std::min(kBlock, last), b);
            store(dst + std::min(2 * kBlock, last), c);
            store(dst + last, d);
        }
        return;
    }
    for (int64_t r = 1; r < rows; ++r, dst += pitch) render_copy_run(dst, row, n);
}
