// The scaled object sprite: projection, clipping, mirroring, blending, lighting and edge smoothing.
#include <algorithm>
#include <cstdint>
#include <cstdlib>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "level/level.h"
#include "level/render/render3d.h"

namespace {

constexpr int64_t kBlock = RENDER_BLOCK;

// Steps of the last sprite drawn; a sprite one pixel wide or high keeps the previous step.
int64_t s_step_u = 0;
int64_t s_step_v = 0;

// Of n pixels from u on (stepping by du) across a source row of bw texels, those from the start
// whose u lies inside the row, where the texel needs no clamping.
int64_t inside_pixels(int64_t u, int64_t du, int64_t bw, int64_t n) {
    const int64_t span = bw << 16;
    if (u < 0 || u >= span) return 0;
    return std::min(du > 0 ? (span - u + du - 1) / du : du < 0 ? u / -du + 1 : n, n);
}

// The texels of n pixels from u on (stepping by du) across a source row of bw texels, columns
// outside the row taking its nearest texel, into texels.
void sample_row(const uint8_t *src, int bw, int64_t u, int64_t du, int64_t n, uint8_t *texels) {
    const int64_t inside = inside_pixels(u, du, bw, n);
    int64_t i = 0;
#pragma GCC unroll 4
    for (; i < inside; ++i, u += du) texels[i] = src[u >> 16];
    for (; i < n; ++i, u += du) texels[i] = src[std::clamp<int64_t>(u >> 16, 0, bw - 1)];
}

// The first pixel of block j of a line of n pixels: blocks follow each other, and the last one
// ends with the line (overlapping the one before it) when n is not a whole number of blocks.
inline int64_t block_start(int64_t j, int64_t n) {
    return std::max<int64_t>(0, std::min(j * kBlock, n - kBlock));
}

// The rows of one sprite: where they read and write and how they step.
struct SPRITE_ROWS {
    const uint8_t *pixels;  // the bitmap
    int64_t bw, bh;
    int64_t v, dv;  // 16.16 texel row of the first row, and its step
    int64_t rows;
    uint8_t *dst;  // the first pixel of the first row
    int64_t pitch;
    int64_t n;                   // pixels a row
    const uint8_t *light_row;    // NULL: unlit
    const uint8_t *blend_table;  // NULL: opaque
};

#if defined(__x86_64__)
// The plan of a sprite's shuffles: per block its first column (counted from the first column the
// sprite reads, first) and, per load of sixteen texels from there, the lane each pixel takes
// (bit 7 set: none, left at 0). It returns the number of loads a block needs (above
// RENDER_MAX_LOADS: the sprite is not planned) and sets columns to the number of source columns
// read.
RENDER_SHUFFLES int64_t plan_shuffles(int64_t bw, int64_t u, int64_t du, int64_t n, int64_t &first,
                                      int64_t &columns) {
    auto column = [&](int64_t i) { return std::clamp<int64_t>((u + i * du) >> 16, 0, bw - 1); };
    const int64_t blocks = (n + kBlock - 1) / kBlock;
    const int64_t end = std::max(n, kBlock) - 1;
    first = std::min(column(0), column(end));
    columns = std::max(column(0), column(end)) - first + 1;
    int64_t loads = 1;
    for (int64_t j = 0; j < blocks; ++j) {
        const int64_t start = block_start(j, n);
        const int64_t a = column(start), b = column(start + kBlock - 1);
        loads = std::max(loads, (std::abs(b - a) + kBlock) / kBlock);
    }
    if (loads > RENDER_MAX_LOADS) return loads;
    // The lanes sixteen at a time where every position fits 32 bits.
    const bool vector = std::abs(u) + (end + 1) * std::abs(du) < (int64_t{1} << 31);
    const __m128i fifteen = _mm_set1_epi8(15);
    const __m128i four = _mm_set1_epi32(static_cast<int32_t>(4 * du));
    for (int64_t j = 0; j < blocks; ++j) {
        const int64_t start = block_start(j, n);
        const int64_t base = std::min(column(start), column(start + kBlock - 1));
        g_render_lines.bases[j] = (int32_t)(base - first);
        uint8_t *lanes = g_render_lines.lanes + j * loads * kBlock;
        if (vector) {
            const int64_t us = u + start * du;
            const __m128i u0 =
                _mm_setr_epi32(static_cast<int32_t>(us), static_cast<int32_t>(us + du),
                               static_cast<int32_t>(us + 2 * du), static_cast<int32_t>(us + 3 * du));
            const __m128i u1 = _mm_add_epi32(u0, four), u2 = _mm_add_epi32(u1, four),
                          u3 = _mm_add_epi32(u2, four);
            const __m128i low = _mm_set1_epi16(static_cast<int16_t>(base));
            const __m128i high = _mm_set1_epi16(static_cast<int16_t>(bw - 1));
            auto index = [&](__m128i a, __m128i b) {
                const __m128i c = _mm_packs_epi32(_mm_srai_epi32(a, 16), _mm_srai_epi32(b, 16));
                return _mm_sub_epi16(_mm_min_epi16(_mm_max_epi16(c, _mm_setzero_si128()), high), low);
            };
            const __m128i indices = _mm_packus_epi16(index(u0, u1), index(u2, u3));
            for (int64_t m = 0; m < loads; ++m) {
                const __m128i lane = _mm_sub_epi8(indices, _mm_set1_epi8(static_cast<char>(16 * m)));
                _mm_storeu_si128(reinterpret_cast<__m128i *>(lanes + m * kBlock),
                                 _mm_or_si128(lane, _mm_cmpgt_epi8(lane, fifteen)));
            }
            continue;
        }
        for (int64_t m = 0; m < loads; ++m)
            for (int64_t k = 0; k < kBlock; ++k) {
                const int64_t index = column(start + k) - base;
                lanes[m * kBlock + k] = index / kBlock == m ? (uint8_t)(index % kBlock) : 0x80;
            }
    }
    return loads;
}

// Block j of a row: LOADS shuffles of sixteen texels each.
template <int LOADS>
RENDER_SHUFFLES inline __m128i shuffle_block(const uint8_t *row, const int32_t *bases, const uint8_t *lanes,
                                             int64_t j) {
    const uint8_t *source = row + bases[j];
    const uint8_t *lane = lanes + j * LOADS * kBlock;
    __m128i block = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(source)),
                                     _mm_loadu_si128(reinterpret_cast<const __m128i *>(lane)));
    for (int m = 1; m < LOADS; ++m)
        block = _mm_or_si128(
            block, _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(source + m * kBlock)),
                                    _mm_loadu_si128(reinterpret_cast<const __m128i *>(lane + m * kBlock))));
    return block;
}

// The rows of a sprite planned by plan_shuffles, sixteen pixels to LOADS shuffles. A row shorter
// than a block is written as a whole block (the caller made sure the buffer holds one from every
// row's first pixel), its lanes past the row keeping their pixels. A lit sprite has its source
// columns lit once per source row when there are no more of them than pixels, else its pixels.
template <int LOADS>
RENDER_SHUFFLES void shuffle_rows(const SPRITE_ROWS &s, int64_t first, int64_t columns) {
    // Everything in locals: the stores into the picture may alias any byte of memory.
    const uint8_t *const pixels = s.pixels;
    const int64_t bw = s.bw, last_row = s.bh - 1, dv = s.dv, pitch = s.pitch, n = s.n;
    const uint8_t *const light_row = s.light_row;
    const uint8_t *const blend_table = s.blend_table;
    const int32_t *const bases = g_render_lines.bases;
    const uint8_t *const lanes = g_render_lines.lanes;
    uint8_t *const line = g_render_lines.texels;
    uint8_t *const row_texels = g_render_lines.row_texels;
    uint8_t *const row_colours = g_render_lines.row_colours;
    const bool light_columns = light_row && columns <= std::max(n, kBlock);
    const int64_t blocks = (n + kBlock - 1) / kBlock;
    const int64_t last_start = block_start(blocks - 1, n);
    const uint8_t *end = pixels + bw * s.bh;
    int32_t widest = 0;
    for (int64_t j = 0; j < blocks; ++j) widest = std::max(widest, bases[j]);
    const int64_t reach = first + widest + LOADS * kBlock;
    const __m128i zero = _mm_setzero_si128();
    const __m128i cut =
        n < kBlock ? _mm_cmpgt_epi8(_mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15),
                                    _mm_set1_epi8((char)(n - 1)))
                   : zero;
    // The source rows the sprite shows are lit first, each into a row of the lit block, when they
    // fit: a shuffle then reads texels lit well before it (a vector load of bytes just stored one
    // by one waits for them).
    const int64_t row_a = std::clamp<int64_t>(s.v >> 16, 0, last_row);
    const int64_t row_b = std::clamp<int64_t>((s.v + (s.rows - 1) * dv) >> 16, 0, last_row);
    const int64_t lit_first = std::min(row_a, row_b), lit_stride = columns + LOADS * kBlock;
    const bool prelit =
        light_columns && (std::abs(row_b - row_a) + 1) * lit_stride <= g_render_lines.lit_room;
    uint8_t *const lit = g_render_lines.lit;
    if (prelit)
        for (int64_t r = lit_first; r <= std::max(row_a, row_b); ++r)
            render_light_line(pixels + r * bw + first, columns, light_row,
                              lit + (r - lit_first) * lit_stride);
    const uint8_t *sampled = nullptr;
    const uint8_t *texels = nullptr;
    const uint8_t *colours = row_colours;
    uint8_t *dst = s.dst;
    int64_t v = s.v;
    // The texels (and colours) of the source row for the row at v, when it is not the last one's.
    auto sample = [&](int64_t at) {
        const int64_t r = std::clamp<int64_t>(at >> 16, 0, last_row);
        const uint8_t *src = pixels + r * bw;
        if (src == sampled) return false;
        sampled = src;
        texels = src + first;
        if (src + reach > end) {
            // Shuffles near the bitmap's end read from a copy of the columns.
            __builtin_memcpy(row_texels, texels, columns);
            texels = row_texels;
        }
        if (prelit)
            colours = lit + (r - lit_first) * lit_stride;
        else if (light_columns)
            render_light_line(texels, columns, light_row, row_colours);
        return true;
    };
    if (!blend_table && (!light_row || light_columns) && blocks <= 2) {
        // One or two blocks a row: the source row's shuffled blocks are held while the rows show
        // the same source row, and every row is two loads and two stores a block.
        __m128i colour0 = zero, keep0 = zero, colour1 = zero, keep1 = zero;
        for (int64_t y = s.rows; y > 0; --y, v += dv, dst += pitch) {
            if (sample(v)) {
                const __m128i t0 = shuffle_block<LOADS>(texels, bases, lanes, 0);
                keep0 = _mm_or_si128(_mm_cmpeq_epi8(t0, zero), cut);
                colour0 = light_row ? shuffle_block<LOADS>(colours, bases, lanes, 0) : t0;
                if (blocks == 2) {
                    const __m128i t1 = shuffle_block<LOADS>(texels, bases, lanes, 1);
                    keep1 = _mm_cmpeq_epi8(t1, zero);
                    colour1 = light_row ? shuffle_block<LOADS>(colours, bases, lanes, 1) : t1;
                }
            }
            const __m128i old0 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(dst));
            if (blocks == 2) {
                const __m128i old1 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(dst + last_start));
                _mm_storeu_si128(reinterpret_cast<__m128i *>(dst), _mm_blendv_epi8(colour0, old0, keep0));
                _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + last_start),
                                 _mm_blendv_epi8(colour1, old1, keep1));
            } else {
                _mm_storeu_si128(reinterpret_cast<__m128i *>(dst), _mm_blendv_epi8(colour0, old0, keep0));
            }
        }
        return;
    }
    for (int64_t y = s.rows; y > 0; --y, v += dv, dst += pitch) {
        sample(v);
        if (blend_table) {
            for (int64_t j = 0; j < blocks; ++j)
                _mm_storeu_si128(reinterpret_cast<__m128i *>(line + std::min(j * kBlock, last_start)),
                                 shuffle_block<LOADS>(texels, bases, lanes, j));
            render_blend_line(dst, n, g_render_lines.texels, blend_table);
            continue;
        }
        if (light_row && !light_columns) {
            // More texels than pixels: the row's pixels are lit.
            for (int64_t j = 0; j < blocks; ++j)
                _mm_storeu_si128(reinterpret_cast<__m128i *>(line + std::min(j * kBlock, last_start)),
                                 shuffle_block<LOADS>(texels, bases, lanes, j));
            // One by one: the line was stored a block at a time, which byte loads may read at
            // once.
            for (int64_t i = 0; i < n; ++i) {
                const uint8_t t = line[i], c = light_row[t];
                dst[i] = t ? c : dst[i];
            }
            continue;
        }
        // The last block's pixels are read before the blocks ahead of it are stored over the ones
        // they share (a load of bytes partly just stored waits for the store).
        const __m128i last_old = _mm_loadu_si128(reinterpret_cast<const __m128i *>(dst + last_start));
        for (int64_t j = 0; j < blocks; ++j) {
            const __m128i t = shuffle_block<LOADS>(texels, bases, lanes, j);
            const __m128i keep = _mm_or_si128(_mm_cmpeq_epi8(t, zero), cut);
            const __m128i c = light_row ? shuffle_block<LOADS>(colours, bases, lanes, j) : t;
            uint8_t *at = dst + std::min(j * kBlock, last_start);
            const __m128i old =
                j == blocks - 1 ? last_old : _mm_loadu_si128(reinterpret_cast<const __m128i *>(at));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(at), _mm_blendv_epi8(c, old, keep));
        }
    }
}

// Draws the sprite's rows through shuffles when it reads few enough texels a block; false
// when it does not.
bool draw_shuffled(const SPRITE_ROWS &s, int64_t u, int64_t du) {
    if (!g_render_shuffles) return false;
    int64_t first = 0, columns = 0;
    switch (plan_shuffles(s.bw, u, du, s.n, first, columns)) {
        case 1:
            shuffle_rows<1>(s, first, columns);
            return true;
        case 2:
            shuffle_rows<2>(s, first, columns);
            return true;
        case 3:
            shuffle_rows<3>(s, first, columns);
            return true;
        case 4:
            shuffle_rows<4>(s, first, columns);
            return true;
        default:
            return false;
    }
}
#endif

// The rows of any sprite: each source row sampled once into the scratch lines, then laid on
// every destination row that shows it.
void sample_rows(const SPRITE_ROWS &s, int64_t u, int64_t du) {
    const uint8_t *sampled = nullptr;
    uint8_t *dst = s.dst;
    int64_t v = s.v;
    for (int64_t y = 0; y < s.rows; ++y, v += s.dv, dst += s.pitch) {
        const uint8_t *src = s.pixels + std::clamp<int64_t>(v >> 16, 0, s.bh - 1) * s.bw;
        if (src != sampled) {
            sample_row(src, (int)s.bw, u, du, s.n, g_render_lines.texels);
            if (s.light_row)
                render_light_line(g_render_lines.texels, s.n, s.light_row, g_render_lines.colours);
            sampled = src;
        }
        if (s.blend_table)
            render_blend_line(dst, s.n, g_render_lines.texels, s.blend_table);
        else
            render_lay_line(dst, s.n, g_render_lines.texels,
                            s.light_row ? g_render_lines.colours : g_render_lines.texels);
    }
}

}  // namespace

void draw_object_sprite(int object, double cam_x, double cam_y, double cam_z, double clip_left,
                        double clip_right, double clip_top, double clip_bottom, const uint8_t *light_row) {
    if (object <= 0 || object >= LEVEL_MAX_OBJECTS || !objects || !g_back_buffer || !g_sprite_bitmap_index)
        return;
    const LEVEL_OBJECT &o = objects[object];
    double d = cam_z - o.z;
    if (!(d >= RENDER_NEAR_LIMIT)) return;
    if (o.sprite_bitmap < 0 || o.sprite_bitmap >= LEVEL_MAX_SPRITE_BITMAPS) return;
    const SPRITE_BITMAP &bitmap = g_sprite_bitmap_index[o.sprite_bitmap];
    if (!bitmap.pixels || bitmap.width <= 0 || bitmap.height <= 0) return;

    const int64_t centre = g_view.centre_x + render_trunc(g_view.hproj * (o.x - cam_x) / d);
    const int64_t bottom = g_view.centre_y - render_trunc(g_view.vproj * (o.y - cam_y) / d);
    const int64_t screen_h = render_trunc(o.height * g_view.vproj / d);
    const int64_t screen_w = render_trunc(o.width * g_view.hproj / d);
    if (screen_w <= 0 || screen_h <= 0) return;
    const int64_t left = centre - screen_w / 2;
    const int64_t top = bottom - screen_h;

    if (screen_w > 1) s_step_u = ((int64_t)bitmap.width << 16) / screen_w;
    if (screen_h > 1) s_step_v = ((int64_t)bitmap.height << 16) / screen_h;
    int64_t u0 = 0, du = s_step_u;
    int64_t v0 = 0, dv = s_step_v;
    if (o.mirror_h) {
        u0 = ((int64_t)bitmap.width << 16) - 100;
        du = -du;
    }
    if (o.mirror_v) {
        v0 = ((int64_t)bitmap.height << 16) - 100;
        dv = -dv;
    }

    const int64_t clip_r = std::min<int64_t>(render_trunc(clip_right), g_view.maxx);
    const int64_t clip_l = std::max<int64_t>(render_trunc(clip_left), 0);
    const int64_t clip_t = std::max<int64_t>(g_view.centre_y - render_trunc(g_view.vproj * clip_top / d), 0);
    const int64_t clip_b =
        std::min<int64_t>(g_view.centre_y - render_trunc(g_view.vproj * clip_bottom / d), g_view.maxy);
    const int64_t x_first = std::max(left, clip_l);
    const int64_t x_last = std::min(left + screen_w - 1, clip_r);
    const int64_t y_first = std::max(top, clip_t);
    const int64_t y_last = std::min(top + screen_h - 1, clip_b);
    if (x_first > x_last || y_first > y_last) return;

    const int bw = bitmap.width;
    const int bh = bitmap.height;
    const int64_t u_start = u0 + (x_first - left) * du;
    const uint8_t *blend_table = render_blend_table(o.blend);
    const bool lit = g_lighting.sprite_lighting && render_is_lit(light_row);
    const uint8_t *smooth_table = render_blend_table(1);
    const bool smooth = !blend_table && !lit && g_sprite_smoothing && smooth_table;
    const int64_t row_pitch = g_view.maxx + 1;

    int64_t v = v0 + (y_first - top) * dv;
    const int64_t n = x_last - x_first + 1;
    // A sprite whose rows each read a source row of their own and that is narrow is drawn pixel
    // by pixel (below); others have each source row sampled once and laid on every row showing
    // it, with no branch per pixel.
    const bool rows_repeat = std::abs(dv) < 65536 || n >= 2 * kBlock;
    if (g_render_fast_loops && !smooth && rows_repeat && n <= g_render_lines.room) {
        const SPRITE_ROWS rows{bitmap.pixels,
                               bw,
                               bh,
                               v,
                               dv,
                               y_last - y_first + 1,
                               g_back_buffer + y_first * row_pitch + x_first,
                               row_pitch,
                               n,
                               lit ? light_row : nullptr,
                               blend_table};
#if defined(__x86_64__)
        const bool block_room =
            n >= kBlock || (y_last * row_pitch + x_first + kBlock <= (g_view.maxy + 1) * row_pitch);
        if (block_room && std::abs(du) <= RENDER_MAX_LOADS * 65536 && draw_shuffled(rows, u_start, du))
            return;
#endif
        sample_rows(rows, u_start, du);
        return;
    }
    // Every row starts at u_start: the last column of a row's start whose u lies inside the
    // bitmap, where the texel needs no clamping.
    const int64_t x_end = x_first + inside_pixels(u_start, du, bw, n) - 1;
    for (int64_t y = y_first; y <= y_last; ++y, v += dv) {
        const uint8_t *src = bitmap.pixels + (int64_t)std::clamp<int64_t>(v >> 16, 0, bh - 1) * bw;
        uint8_t *dst = g_back_buffer + y * row_pitch;
        int64_t u = u_start;
        int64_t x = x_first;
        if (g_render_fast_loops && !smooth) {
            // The pixels up to x_end first; the plain loops below take the rest.
            if (blend_table) {
                for (; x <= x_end; ++x, u += du) {
                    uint8_t texel = src[u >> 16];
                    if (texel) dst[x] = blend_table[texel * 256 + dst[x]];
                }
            } else if (lit) {
#pragma GCC unroll 4
                for (; x <= x_end; ++x, u += du) {
                    uint8_t texel = src[u >> 16];
                    if (texel) dst[x] = light_row[texel];
                }
            } else {
#pragma GCC unroll 4
                for (; x <= x_end; ++x, u += du) {
                    uint8_t texel = src[u >> 16];
                    if (texel) dst[x] = texel;
                }
            }
        }
        if (blend_table) {
            for (; x <= x_last; ++x, u += du) {
                uint8_t texel = src[std::clamp<int64_t>(u >> 16, 0, bw - 1)];
                if (texel) dst[x] = blend_table[texel * 256 + dst[x]];
            }
        } else if (lit) {
            for (; x <= x_last; ++x, u += du) {
                uint8_t texel = src[std::clamp<int64_t>(u >> 16, 0, bw - 1)];
                if (texel) dst[x] = light_row[texel];
            }
        } else if (smooth) {
            // The first opaque texel after a transparent one is blended with what lies under it;
            // the last opaque one before a transparent one is redrawn blended with its right side.
            bool previous_opaque = false;
            uint8_t previous_texel = 0;
            for (; x <= x_last; ++x, u += du) {
                uint8_t texel = src[std::clamp<int64_t>(u >> 16, 0, bw - 1)];
                if (texel) {
                    dst[x] = previous_opaque ? texel : smooth_table[texel * 256 + dst[x]];
                    previous_texel = texel;
                    previous_opaque = true;
                } else {
                    if (previous_opaque && x > x_first)
                        dst[x - 1] = smooth_table[previous_texel * 256 + dst[x]];
                    previous_opaque = false;
                }
            }
        } else {
            for (; x <= x_last; ++x, u += du) {
                uint8_t texel = src[std::clamp<int64_t>(u >> 16, 0, bw - 1)];
                if (texel) dst[x] = texel;
            }
        }
    }
}
