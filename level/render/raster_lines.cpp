// Lines of pixels shared by the rasterisers: their scratch lines, a sampled line laid where its
// texels are opaque or blended there, and texels lit through a light row.
#include <algorithm>
#include <cstdint>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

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

// Lays one block of pixels at dst: colours where the texel is opaque, the pixel as it was
// elsewhere. Laying a pixel twice gives what laying it once gives, so blocks may overlap.
template <typename BLOCK>
inline void lay_block(uint8_t *dst, BLOCK texels, BLOCK colours) {
    store(dst, texels != 0 ? colours : load<BLOCK>(dst));
}

#if defined(__x86_64__)
const bool s_gathers = __builtin_cpu_supports("avx2");

// At least eight texels lit sixteen at a time by gathers, each reading four bytes of the light
// row from its texel on, then eight at a time.
__attribute__((target("avx2"))) void light_gathered(const uint8_t *texels, int64_t n,
                                                    const uint8_t *light_row, uint8_t *colours) {
    const __m256i low_byte = _mm256_set1_epi32(255);
    const auto *table = reinterpret_cast<const int *>(light_row);
    int64_t i = 0;
    for (; i + kBlock <= n; i += kBlock) {
        const __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i *>(texels + i));
        const __m256i a =
            _mm256_and_si256(_mm256_i32gather_epi32(table, _mm256_cvtepu8_epi32(t), 1), low_byte);
        const __m256i b = _mm256_and_si256(
            _mm256_i32gather_epi32(table, _mm256_cvtepu8_epi32(_mm_srli_si128(t, 8)), 1), low_byte);
        // Lane by lane a0-3 b0-3 | a4-7 b4-7 as words, put in order, then bytes.
        const __m256i words = _mm256_permute4x64_epi64(_mm256_packus_epi32(a, b), 0xD8);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(colours + i),
                         _mm_packus_epi16(_mm256_castsi256_si128(words), _mm256_extracti128_si256(words, 1)));
    }
    // Then eight at a time, the last eight ending with the line (some of them lit again).
    while (i < n) {
        i = std::min(i, n - 8);
        uint64_t eight;
        __builtin_memcpy(&eight, texels + i, 8);
        const __m256i c = _mm256_and_si256(
            _mm256_i32gather_epi32(table,
                                   _mm256_cvtepu8_epi32(_mm_cvtsi64_si128(static_cast<int64_t>(eight))), 1),
            low_byte);
        const __m128i words = _mm_packus_epi32(_mm256_castsi256_si128(c), _mm256_extracti128_si256(c, 1));
        _mm_storel_epi64(reinterpret_cast<__m128i *>(colours + i), _mm_packus_epi16(words, words));
        i += 8;
    }
}
#endif

}  // namespace

void render_reserve_columns(int columns) {
    if (columns <= g_render_lines.room) return;
    // Two lines of pixels; the shuffle lanes and two lines of source columns, which may be up to
    // four times as many; one base per block. Each with room for a few blocks more.
    const int64_t line = columns + 2 * kBlock;
    const int64_t wide = 4 * line + 8 * kBlock;
    const int64_t bases = (columns / kBlock + 2) * (int64_t)sizeof(int32_t);
    auto *block = (uint8_t *)alloc_named((int)(2 * line + 3 * wide + bases), "render lines in set view size");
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
    l.room = columns;
}

void render_free_lines() {
    free_and_clear(s_lines_block);
    g_render_lines = {};
}

void render_lay_line(uint8_t *dst, int64_t n, const uint8_t *texels, const uint8_t *colours) {
    if (n >= 16) {
        for (int64_t i = 0; i < n - 16; i += 16)
            lay_block(dst + i, load<Block16>(texels + i), load<Block16>(colours + i));
        lay_block(dst + n - 16, load<Block16>(texels + n - 16), load<Block16>(colours + n - 16));
    } else if (n >= 8) {
        lay_block(dst, load<Block8>(texels), load<Block8>(colours));
        lay_block(dst + n - 8, load<Block8>(texels + n - 8), load<Block8>(colours + n - 8));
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
#if defined(__x86_64__)
    // A gather reads three bytes past the texel's entry: not past the light table's last row.
    const uint8_t *table =
        g_transp_tables.count > TRANSP_LIGHT_TABLE ? g_transp_tables.table[TRANSP_LIGHT_TABLE] : nullptr;
    if (s_gathers && n >= 8 && table && light_row >= table &&
        light_row + 256 + 3 <= table + TRANSP_TABLE_SIZE) {
        light_gathered(texels, n, light_row, colours);
        return;
    }
#endif
#pragma GCC unroll 4
    for (int64_t i = 0; i < n; ++i) colours[i] = light_row[texels[i]];
}
