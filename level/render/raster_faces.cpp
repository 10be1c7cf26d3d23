// Face drawing: the textured polygon with its span tables, the level face, the vertical wall, the
// editor lines, the rectangle blur and the face height queries.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "level/level.h"
#include "level/render/render3d.h"

bool g_render_fast_loops = true;
#if defined(__x86_64__)
bool g_render_shuffles = __builtin_cpu_supports("sse4.1");
#else
bool g_render_shuffles = false;
#endif

namespace {

// One row of the polygon's span tables: the outermost columns its edges reach there, with the
// texture position (16.16) at each.
struct SPAN_ROW {
    int64_t left;
    int64_t right;
    int64_t left_u;
    int64_t left_v;
    int64_t right_u;
    int64_t right_v;
};

SPAN_ROW *s_spans = nullptr;
int s_span_rows = 0;
// Rows the edge scan may write (the polygon's rows cut to the view and the tables).
int s_scan_top = 0;
int s_scan_bottom = -1;

// The clamped texel rows by screen row of the last few level faces drawn, so that the faces of a
// row of cells at one height (one pair of screen rows, distances and texture rows) work them out
// once.
struct FACE_ROWS {
    bool valid;
    int64_t row_a, row_b, v_a, v_b, dist_a, dist_b, first, last, max_row;
    bool perspective;
    uint8_t *rows;  // indexed by screen row, first .. last
};
constexpr int kFaceRowSets = 4;
FACE_ROWS s_face_rows[kFaceRowSets] = {};
int s_face_rows_next = 0;

constexpr int64_t kSpanEmptyLeft = 10000;
constexpr int64_t kSpanEmptyRight = -10000;

int pitch() {
    return g_view.maxx + 1;
}

// Whether p lies inside the tile buffer (else it is memory of the caller's own).
bool in_tile_buffer(const uint8_t *p) {
    return g_tile_buffer && p >= g_tile_buffer && p < g_tile_buffer + g_tile_buffer_size;
}

// The highest texel row that can be read from texture without leaving the tile buffer: at every
// column 0..255 of the row (column < 0), or at the one column given. Textures outside the tile
// buffer are the caller's own and are trusted over the whole window.
int64_t texture_max_row(const uint8_t *texture, int column) {
    const int64_t window = column >= 0 ? INT32_MAX : 255;
    if (!in_tile_buffer(texture)) return window;
    int64_t left = (int64_t)g_tile_buffer_size - (texture - g_tile_buffer);
    int64_t reach = column >= 0 ? column + 1 : 256;
    if (left < reach) return -1;
    return std::min<int64_t>(window, (left - reach) / 256);
}

// (base + count * step) reduced into 0 .. wrap-1, exact for any sizes.
int64_t wrap_advance(int64_t base, int64_t count, int64_t step, int64_t wrap) {
    __int128 value = (__int128)base + (__int128)count * step;
    value %= wrap;
    if (value < 0) value += wrap;
    return (int64_t)value;
}

#if defined(__x86_64__)
// The positions of a block's sixteen pixels from its first one: i * step, four to a vector.
struct SPAN_STEPS {
    __m128i offset[4];
};

RENDER_SHUFFLES inline SPAN_STEPS span_steps(int64_t step) {
    const __m128i s = _mm_set1_epi32(static_cast<int32_t>(step));
    SPAN_STEPS p;
    for (int k = 0; k < 4; ++k)
        p.offset[k] = _mm_mullo_epi32(_mm_setr_epi32(4 * k, 4 * k + 1, 4 * k + 2, 4 * k + 3), s);
    return p;
}

// valid (up to sixteen) pixels of a span from a row of end texels (at least LOADS * 16): pixel i
// takes texel (u + i * step) >> 16, every one of them inside the row; the upper eight lanes are
// moved by upper (16.16) further along the row. LOADS shuffles of sixteen texels each, from the
// lowest texel the block takes (or from where the last load ends with the row). Lanes past valid
// hold anything. FORWARD: the step is known not to be negative.
template <int LOADS, bool FORWARD>
RENDER_SHUFFLES inline __m128i span_block(const uint8_t *row, int64_t u, int64_t step,
                                          const SPAN_STEPS &steps, int64_t end, int64_t valid = 16,
                                          int64_t upper = 0) {
    const int64_t lowest = FORWARD || step >= 0 ? u : u + (valid - 1) * step;
    const int64_t base = std::min<int64_t>(lowest >> 16, end - LOADS * RENDER_BLOCK);
    const __m128i from = _mm_set1_epi32(static_cast<int32_t>(u - (base << 16)));
    const __m128i from_upper = upper ? _mm_set1_epi32(static_cast<int32_t>(u + upper - (base << 16))) : from;
    // Each pixel's texel counted from base: 0 .. LOADS * 16 - 1 for the valid lanes.
    const __m128i index =
        _mm_packus_epi16(_mm_packs_epi32(_mm_srli_epi32(_mm_add_epi32(from, steps.offset[0]), 16),
                                         _mm_srli_epi32(_mm_add_epi32(from, steps.offset[1]), 16)),
                         _mm_packs_epi32(_mm_srli_epi32(_mm_add_epi32(from_upper, steps.offset[2]), 16),
                                         _mm_srli_epi32(_mm_add_epi32(from_upper, steps.offset[3]), 16)));
    const uint8_t *source = row + base;
    auto load = [&](int m) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(source + 16 * m)); };
    const __m128i texels01 = _mm_shuffle_epi8(load(0), index);
    if constexpr (LOADS == 1) {
        return texels01;
    } else {
        // A shuffle takes the lane's index mod 16; bit 4 of the index (moved to bit 7 of the byte)
        // picks the load of the pair, bit 5 the pair.
        const __m128i block =
            _mm_blendv_epi8(texels01, _mm_shuffle_epi8(load(1), index), _mm_slli_epi16(index, 3));
        if constexpr (LOADS == 2) {
            return block;
        } else {
            __m128i upper = _mm_shuffle_epi8(load(2), index);
            if constexpr (LOADS == 4)
                upper = _mm_blendv_epi8(upper, _mm_shuffle_epi8(load(3), index), _mm_slli_epi16(index, 3));
            return _mm_blendv_epi8(block, upper, _mm_slli_epi16(index, 2));
        }
    }
}

// n (at least eight) pixels of a span, pixel i taking texel (u + i * step) >> 16 of a row of end
// texels (at least LOADS * 16), every one of them inside the row. FORWARD: step >= 0.
template <int LOADS, bool FORWARD = false>
RENDER_SHUFFLES __attribute__((always_inline)) inline void shuffle_span_loads(uint8_t *dst, int64_t n,
                                                                              const uint8_t *row, int64_t end,
                                                                              int64_t u, int64_t step) {
    const SPAN_STEPS steps = span_steps(step);
    if (n >= 16) {
        for (int64_t i = 0; i < n - 16; i += 16)
            _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + i),
                             span_block<LOADS, FORWARD>(row, u + i * step, step, steps, end));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + n - 16),
                         span_block<LOADS, FORWARD>(row, u + (n - 16) * step, step, steps, end));
        return;
    }
    // Eight to fifteen pixels: one block of the first eight and the last eight, written as two
    // eight-byte pieces that overlap (the upper one through the builtin store, which makes no
    // claim about the address's alignment; a double store would).
    const __m128i block = span_block<LOADS, FORWARD>(row, u, step, steps, end, n, (n - 16) * step);
    _mm_storel_epi64(reinterpret_cast<__m128i *>(dst), block);
    _mm_storeh_pi(reinterpret_cast<__m64 *>(dst + n - 8), _mm_castsi128_ps(block));
}

// n pixels of a span, pixel i taking texel (u + i * step) >> 16 of a row of end texels (at least
// RENDER_MAX_LOADS * RENDER_BLOCK), sixteen to a few byte shuffles (at most RENDER_MAX_LOADS texels
// a pixel). FORWARD: step >= 0.
template <bool FORWARD = false>
RENDER_SHUFFLES void shuffle_span(uint8_t *dst, int64_t n, const uint8_t *row, int64_t end, int64_t u,
                                  int64_t step) {
    const int64_t texels = std::abs(step);
    if (texels <= 65536)
        shuffle_span_loads<1, FORWARD>(dst, n, row, end, u, step);
    else if (texels <= 2 * 65536)
        shuffle_span_loads<2, FORWARD>(dst, n, row, end, u, step);
    else if (texels <= 3 * 65536)
        shuffle_span_loads<3, FORWARD>(dst, n, row, end, u, step);
    else
        shuffle_span_loads<4, FORWARD>(dst, n, row, end, u, step);
}

// A row of texels lit through a face's light row; the texels outside first .. last are whatever
// they were (shuffles may read them but take none). One lives for one face, so that the rows of
// the face that read the same texels of the same texture row light them once.
struct LIT_ROW {
    alignas(16) uint8_t texels[256];
    const uint8_t *from = nullptr;
    int64_t first = 0, last = -1;

    const uint8_t *light(const uint8_t *row, int64_t low, int64_t high, const uint8_t *light_row) {
        if (row != from || low < first || high > last) {
            for (int64_t i = low; i <= high; ++i) texels[i] = light_row[row[i]];
            from = row;
            first = low;
            last = high;
        }
        return texels;
    }
};

// n pixels of a span, pixel i taking texel (u + i * step) >> 16 of a row whose texels up to
// readable may be read (at most 255), sixteen to a few shuffles. False when the span is shorter
// than eight pixels, steps more than RENDER_MAX_LOADS texels a pixel or reaches texels past the
// last readable one, and nothing is drawn.
bool draw_span(uint8_t *dst, int64_t n, const uint8_t *row, int64_t u, int64_t step, int64_t readable = 255) {
    const int64_t last = u + (n - 1) * step;
    // Shuffles read sixteen texels at a time up to the last readable one.
    if (!g_render_shuffles || n < 8 || readable + 1 < RENDER_MAX_LOADS * RENDER_BLOCK ||
        std::abs(step) > RENDER_MAX_LOADS * 65536 || std::min(u, last) < 0 ||
        (std::max(u, last) >> 16) > readable)
        return false;
    shuffle_span(dst, n, row, readable + 1, u, step);
    return true;
}

// The rows of an opaque wall whose rows each read one texel row across, from the top row down.
struct WALL_ROWS {
    const uint8_t *texture;
    uint8_t *dst;  // the first pixel of the first row
    int64_t pitch, rows;
    int64_t columns, u, step;   // 16.16 texel column of the first column, and its step
    int64_t v, v_step, wrap;    // 16.16 texel row of the first row (0 .. wrap - 1), its step (< wrap)
    const uint8_t *light_row;   // NULL: unlit
    const uint8_t *buffer_end;  // the end of the tile buffer when the texture lies in it, else NULL
};

// An opaque wall's rows by texel rows: the first row reading a texel row sixteen pixels to LOADS
// shuffles (the columns' texels, eight or more of them, at least 0), the rows after it copies of
// it. Sampled as draw_span would, pixel by pixel where the texture row ends early.
template <int LOADS>
RENDER_SHUFFLES void wall_rows_shuffled(const WALL_ROWS &w) {
    const int64_t n = w.columns, u = w.u, step = w.step, pitch = w.pitch, v_step = w.v_step, wrap = w.wrap;
    const uint8_t *const texture = w.texture;
    const uint8_t *const light_row = w.light_row;
    const int64_t low = std::min(u, u + (n - 1) * step) >> 16, high = std::max(u, u + (n - 1) * step) >> 16;
    // A lit wall lights the texels it reads once when they are no more than its pixels, else its
    // pixels.
    const bool light_texels = light_row && high - low < n;
    LIT_ROW lit;
    const uint8_t *drawn = nullptr;
    uint8_t *dst = w.dst;
    int64_t v = w.v;
    for (int64_t left = w.rows; left > 0;) {
        const uint8_t *src = texture + (v >> 16) * 256;
        // The rows that read this texel row: v stays below the next texel row on the way, so
        // below wrap too.
        const int64_t rows = std::min(v_step > 0 ? render_texel_run(v, v_step) : left, left);
        if (src == drawn) {
            render_copy_run(dst, dst - pitch, n);
        } else {
            const int64_t end = w.buffer_end ? std::min<int64_t>(256, w.buffer_end - src) : 256;
            if (end < RENDER_MAX_LOADS * RENDER_BLOCK || high >= end) {
                int64_t at = u;
                for (int64_t i = 0; i < n; ++i, at += step) {
                    const uint8_t texel = src[std::clamp<int64_t>(at >> 16, 0, 255)];
                    dst[i] = light_row ? light_row[texel] : texel;
                }
            } else if (light_texels) {
                shuffle_span_loads<LOADS>(dst, n, lit.light(src, low, high, light_row), 256, u, step);
            } else {
                shuffle_span_loads<LOADS>(dst, n, src, end, u, step);
                if (light_row) render_light_line(dst, n, light_row, dst);
            }
        }
        render_repeat_row(dst, pitch, rows, n);
        drawn = src;
        left -= rows;
        dst += rows * pitch;
        // One step past the texel row at most passes wrap once.
        v += rows * v_step;
        if (v >= wrap) v -= wrap;
    }
}

// Draws an opaque wall's rows through shuffles when its columns allow; false when they do not.
bool draw_wall_rows_shuffled(const WALL_ROWS &w) {
    const int64_t last = w.u + (w.columns - 1) * w.step;
    if (!g_render_shuffles || w.columns < 8 || std::abs(w.step) > RENDER_MAX_LOADS * 65536 ||
        std::min(w.u, last) < 0)
        return false;
    const int64_t texels = std::abs(w.step);
    if (texels <= 65536)
        wall_rows_shuffled<1>(w);
    else if (texels <= 2 * 65536)
        wall_rows_shuffled<2>(w);
    else if (texels <= 3 * 65536)
        wall_rows_shuffled<3>(w);
    else
        wall_rows_shuffled<4>(w);
    return true;
}
#endif

// One column of a wall: where it reads and writes, how many rows, and its texture stepping.
struct WALL_COLUMN {
    const uint8_t *src;  // the texture column
    uint8_t *dst;        // the first pixel written
    int64_t pitch;
    int64_t rows;
    int64_t v;  // 16.16 texel row, 0 .. wrap - 1
    int64_t step;
    int64_t wrap;     // the texture height, 16.16
    int64_t max_row;  // the last texel row that may be read, when it is inside the texture
};
enum : unsigned { WALL_CLAMPED = 1, WALL_TRANSPARENT = 2, WALL_BLEND = 4, WALL_LIT = 8 };

template <unsigned MODE>
inline void wall_pixel(uint8_t *dst, uint8_t texel, const uint8_t *table) {
    if constexpr (MODE & WALL_TRANSPARENT) {
        if (texel == 0) return;
    }
    if constexpr (MODE & WALL_BLEND)
        *dst = table[texel * 256 + *dst];
    else if constexpr (MODE & WALL_LIT)
        *dst = table[texel];
    else
        *dst = texel;
}

template <unsigned MODE>
void wall_column_loop(WALL_COLUMN c, const uint8_t *table) {
    uint8_t *dst = c.dst;
    int64_t v = c.v;
    if (!g_render_fast_loops) {
        for (int64_t n = c.rows; n > 0; --n, dst += c.pitch) {
            int64_t row = v >> 16;
            if constexpr (MODE & WALL_CLAMPED) row = std::min(row, c.max_row);
            uint8_t texel = c.src[row * 256];
            v += c.step;
            if (v >= c.wrap) v -= c.wrap;
            wall_pixel<MODE>(dst, texel, table);
        }
        return;
    }
    // The same in pieces that end where the texture wraps, so that the pixels inside a piece
    // need no wrap test.
    for (int64_t n = c.rows; n > 0;) {
        int64_t piece = v >= c.wrap ? 1 : c.step > 0 ? (c.wrap - v + c.step - 1) / c.step : n;
        if (piece > n) piece = n;
        n -= piece;
#pragma GCC unroll 4
        for (; piece > 0; --piece, dst += c.pitch) {
            int64_t row = v >> 16;
            if constexpr (MODE & WALL_CLAMPED) row = std::min(row, c.max_row);
            wall_pixel<MODE>(dst, c.src[row * 256], table);
            v += c.step;
        }
        if (v >= c.wrap) v -= c.wrap;
    }
}

// Picks the loop for the column's drawing mode: a blend table first, else a light row.
template <unsigned CLAMP>
void draw_wall_column(const WALL_COLUMN &c, int transparent, const uint8_t *blend_table,
                      const uint8_t *light_row) {
    if (blend_table) {
        if (transparent)
            wall_column_loop<CLAMP | WALL_TRANSPARENT | WALL_BLEND>(c, blend_table);
        else
            wall_column_loop<CLAMP | WALL_BLEND>(c, blend_table);
    } else if (light_row) {
        if (transparent)
            wall_column_loop<CLAMP | WALL_TRANSPARENT | WALL_LIT>(c, light_row);
        else
            wall_column_loop<CLAMP | WALL_LIT>(c, light_row);
    } else {
        if (transparent)
            wall_column_loop<CLAMP | WALL_TRANSPARENT>(c, nullptr);
        else
            wall_column_loop<CLAMP>(c, nullptr);
    }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Span tables

void raster_reserve_rows(int rows) {
    if (rows <= s_span_rows) return;
    // The span tables, then the level faces' texel rows by screen row.
    const size_t spans_size = (size_t)rows * sizeof(SPAN_ROW);
    auto *block = (uint8_t *)alloc_named((int)(spans_size + (size_t)kFaceRowSets * rows),
                                         "span tables in set view size");
    if (!block) {
        fatal_error("Not enough memory!");
        return;
    }
    if (s_spans) free_checked(s_spans);
    s_spans = reinterpret_cast<SPAN_ROW *>(block);
    s_span_rows = rows;
    for (int i = 0; i < kFaceRowSets; ++i)
        s_face_rows[i] =
            FACE_ROWS{false, 0, 0, 0, 0, 0, 0, 0, -1, 0, false, block + spans_size + (size_t)i * rows};
}

void raster_free_tables() {
    free_and_clear(s_spans);
    s_span_rows = 0;
    s_scan_top = 0;
    s_scan_bottom = -1;
    for (FACE_ROWS &f : s_face_rows) f = FACE_ROWS{};
}

// ---------------------------------------------------------------------------------------------
// Polygon

void poly_scan_edge(const POLY_VERTEX *first, const POLY_VERTEX *second) {
    if (!s_spans || first->y == second->y) return;
    const POLY_VERTEX *a = first;
    const POLY_VERTEX *b = second;
    if (a->y > b->y) std::swap(a, b);
    int64_t dy = (int64_t)b->y - a->y;
    int64_t x = (int64_t)a->x << 16;
    int64_t u = (int64_t)a->u << 8;
    int64_t v = (int64_t)a->v << 8;
    int64_t dx = (((int64_t)b->x - a->x) << 16) / dy;
    int64_t du = (((int64_t)b->u - a->u) << 8) / dy;
    int64_t dv = (((int64_t)b->v - a->v) << 8) / dy;
    int64_t y = a->y;
    int64_t last = std::min<int64_t>(b->y, s_scan_bottom);
    if (y < s_scan_top) {
        int64_t skip = s_scan_top - y;
        if (skip > dy) return;
        x += skip * dx;
        u += skip * du;
        v += skip * dv;
        y = s_scan_top;
    }
    for (; y <= last; ++y) {
        SPAN_ROW &row = s_spans[y];
        int64_t column = x >> 16;
        if (column < row.left) {
            row.left = column;
            row.left_u = u;
            row.left_v = v;
        }
        if (column > row.right) {
            row.right = column;
            row.right_u = u;
            row.right_v = v;
        }
        x += dx;
        u += du;
        v += dv;
    }
}

void draw_textured_poly(const POLY_FACE *face, const uint8_t *texture, const uint8_t *light_row) {
    if (!face || !texture || !g_back_buffer || !s_spans) return;
    int count = std::clamp<int>(face->count, 0, POLY_MAX_VERTICES);
    if (count < 2) return;
    int top = face->vertex[0].y;
    int bottom = top;
    for (int i = 1; i < count; ++i) {
        top = std::min(top, face->vertex[i].y);
        bottom = std::max(bottom, face->vertex[i].y);
    }
    int last_row = std::min(g_view.maxy, s_span_rows - 1);
    if (bottom < 0 || top > last_row) return;
    s_scan_top = std::max(top, 0);
    s_scan_bottom = std::min(bottom, last_row);
    for (int y = s_scan_top; y <= s_scan_bottom; ++y) {
        s_spans[y].left = kSpanEmptyLeft;
        s_spans[y].right = kSpanEmptyRight;
    }
    for (int i = 0; i < count; ++i) poly_scan_edge(&face->vertex[i], &face->vertex[(i + 1) % count]);

    int max_row = (int)texture_max_row(texture, -1);
    if (max_row < 0) return;
    bool lit = g_lighting.face_lighting && render_is_lit(light_row);
    for (int y = s_scan_top; y <= s_scan_bottom; ++y) {
        const SPAN_ROW &row = s_spans[y];
        if (row.left > row.right) continue;
        int64_t end = std::min<int64_t>(row.right, g_view.maxx);
        int64_t x = row.left;
        if (end < 0 || x > end) continue;
        int64_t width = row.right - row.left;
        int64_t du = width ? (row.right_u - row.left_u) / width : 0;
        int64_t dv = width ? (row.right_v - row.left_v) / width : 0;
        int64_t u = row.left_u;
        int64_t v = row.left_v;
        if (x < 0) {
            u += -x * du;
            v += -x * dv;
            x = 0;
        }
        uint8_t *dst = g_back_buffer + (int64_t)y * pitch();
        for (; x <= end; ++x) {
            int texel_row = (int)((v >> 16) & 255);
            if (texel_row > max_row) texel_row = max_row;
            uint8_t texel = texture[texel_row * 256 + (int)((u >> 16) & 255)];
            dst[x] = lit ? light_row[texel] : texel;
            u += du;
            v += dv;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Level face

namespace {

// How the rows of a level face find their texel row: perspective-correct between the two edges'
// distances, or linear.
struct FACE_DEPTH {
    bool perspective;
    int64_t height;  // rows from the upper edge to the lower one
    int64_t v_a, v_b;
    double inv_a, inv_step, vz_a, vz_step;
};

// The texel row (not yet clamped) of the face's row k rows below its upper edge.
inline int64_t face_texel_row(const FACE_DEPTH &d, int64_t k) {
    if (d.perspective) {
        double t = d.height ? (double)k / (double)d.height : 0.0;
        double inv = d.inv_a + d.inv_step * t;
        return render_trunc((d.vz_a + d.vz_step * t) / inv + 0.5) >> 16;
    }
    return (d.height ? d.v_a + (d.v_b - d.v_a) * k / d.height : d.v_a) >> 16;
}

// The texel rows of a face's screen rows first .. last (max_row at most 255).
const uint8_t *face_rows(const FACE_DEPTH &d, int64_t row_a, int64_t row_b, int64_t dist_a, int64_t dist_b,
                         int64_t first, int64_t last, int64_t max_row) {
    for (FACE_ROWS &f : s_face_rows) {
        if (f.valid && f.row_a == row_a && f.row_b == row_b && f.first == first && f.last == last &&
            f.v_a == d.v_a && f.v_b == d.v_b && f.dist_a == dist_a && f.dist_b == dist_b &&
            f.max_row == max_row && f.perspective == d.perspective)
            return f.rows;
    }
    FACE_ROWS &f = s_face_rows[s_face_rows_next];
    s_face_rows_next = (s_face_rows_next + 1) % kFaceRowSets;
    f = FACE_ROWS{true,   row_a, row_b, d.v_a,   d.v_b,         dist_a,
                  dist_b, first, last,  max_row, d.perspective, f.rows};
    for (int64_t y = first; y <= last; ++y)
        f.rows[y] = (uint8_t)std::clamp<int64_t>(face_texel_row(d, y - row_a), 0, max_row);
    return f.rows;
}

// a + trunc(d * k / h) for k = k0, k0 + 1, ... (h > 0) without a division per step: |d| * k is
// held as q * h + r with 0 <= r < h, and each step adds |d| = dq * h + dr to it, carrying r into q
// when it reaches h; the value is a + q for d >= 0 and a - q below (the truncation of a negative
// quotient is the negated floor of its magnitude's).
struct EDGE_STEP {
    int64_t value, r, dr, h, whole, carry;

    EDGE_STEP(int64_t a, int64_t d, int64_t h0, int64_t k0) : h(h0) {
        const int64_t sign = d < 0 ? -1 : 1, magnitude = d < 0 ? -d : d;
        whole = sign * (magnitude / h);
        dr = magnitude % h;
        carry = sign;
        value = a + sign * (magnitude * k0 / h);
        r = magnitude * k0 % h;
    }
    void next() {
        value += whole;
        r += dr;
        if (r >= h) {
            r -= h;
            value += carry;
        }
    }
};

// One row of a level face where the shuffles do not serve: runs of one texel filled at once when
// pixels repeat texels four times or more, else pixel by pixel.
inline void level_span(uint8_t *dst, int64_t x, int64_t end, const uint8_t *src, int64_t u, int64_t step,
                       const uint8_t *light_row, bool fast) {
    if (fast && step > 0 && step < 0x4000) {
        while (x <= end) {
            int64_t run = std::min(render_texel_run(u, step), end - x + 1);
            uint8_t texel = src[(u >> 16) & 255];
            render_fill_run(dst + x, run, end - x + 1, light_row ? light_row[texel] : texel);
            x += run;
            u += run * step;
        }
        return;
    }
    if (light_row) {
        for (; x <= end; ++x, u += step) dst[x] = light_row[src[(u >> 16) & 255]];
    } else {
        for (; x <= end; ++x, u += step) dst[x] = src[(u >> 16) & 255];
    }
}

// Everything the rows of a level face share.
struct LEVEL_FACE {
    int64_t row_a, first, last;
    int64_t left_a, left_b, right_a, right_b, height;
    int64_t texture_span;
    const uint8_t *texture;
    const uint8_t *light_row;   // NULL: unlit
    const uint8_t *texel_rows;  // by screen row
};

#if defined(__x86_64__)
// The rows of a level face whose texel columns all lie inside the texture row (texture_span at
// most 256 texels): sixteen pixels to a few byte shuffles where a row has eight pixels or more
// and steps at most RENDER_MAX_LOADS texels a pixel. The rows' ends step without a division.
RENDER_SHUFFLES void level_rows_shuffled(const LEVEL_FACE &f) {
    // In locals: the stores into the picture may alias any byte of memory.
    const int64_t maxx = g_view.maxx, row_pitch = pitch();
    const int64_t height = f.height ? f.height : 1;
    const int64_t texture_span = f.texture_span;
    const uint8_t *const texture = f.texture;
    const uint8_t *const light_row = f.light_row;
    const uint8_t *const texel_rows = f.texel_rows;
    LIT_ROW lit;
    EDGE_STEP left_edge(f.left_a, f.left_b - f.left_a, height, f.first - f.row_a);
    EDGE_STEP right_edge(f.right_a, f.right_b - f.right_a, height, f.first - f.row_a);
    uint8_t *dst = g_back_buffer + f.first * row_pitch;
    for (int64_t y = f.first; y <= f.last; ++y, left_edge.next(), right_edge.next(), dst += row_pitch) {
        const int64_t left = left_edge.value, right = right_edge.value;
        if (right < left || right < 0 || left > maxx) continue;
        const int64_t step = std::max<int64_t>(0, texture_span / (right - left + 1));
        const int64_t x = std::max<int64_t>(left, 0);
        const int64_t end = std::min<int64_t>(right, maxx);
        const int64_t n = end - x + 1;
        const int64_t u = (x - left) * step;
        const uint8_t *src = texture + texel_rows[y] * 256;
        if (n < 8 || step > RENDER_MAX_LOADS * 65536) {
            level_span(dst, x, end, src, u, step, light_row, true);
            continue;
        }
        bool light_pixels = false;
        if (light_row) {
            // The texels the row reads lit once when they are no more than its pixels, else its
            // pixels lit.
            const int64_t low = u >> 16, high = (u + (n - 1) * step) >> 16;
            if (high - low < n)
                src = lit.light(src, low, high, light_row);
            else
                light_pixels = true;
        }
        shuffle_span<true>(dst + x, n, src, 256, u, step);
        if (light_pixels) render_light_line(dst + x, n, light_row, dst + x);
    }
}
#endif

}  // namespace

void draw_level_face(int near_left, int far_left, int near_right, int far_right, int near_row, int far_row,
                     int near_distance256, int far_distance256, int32_t far_v, int32_t near_v,
                     const uint8_t *texture, int near_flag, const uint8_t *light_row) {
    if (!texture || !g_back_buffer) return;
    // Drawn from the upper edge (a on the screen) down to the lower one (b).
    int64_t row_a = far_row, row_b = near_row;
    int64_t left_a = far_left, left_b = near_left;
    int64_t right_a = far_right, right_b = near_right;
    int64_t v_a = far_v, v_b = near_v;
    int64_t dist_a = far_distance256, dist_b = near_distance256;
    if (row_a > row_b) {
        std::swap(row_a, row_b);
        std::swap(left_a, left_b);
        std::swap(right_a, right_b);
        std::swap(v_a, v_b);
        std::swap(dist_a, dist_b);
    }
    int64_t first = std::max<int64_t>(row_a, 0);
    int64_t last = std::min<int64_t>(row_b, g_view.maxy);
    if (first > last) return;
    // Every row's ends lie between the edges' ends: a face wholly left or right of the view
    // draws nothing.
    if (std::max(right_a, right_b) < 0 || std::min(left_a, left_b) > g_view.maxx) return;
    int floor_size = g_level_params.floor_size;
    if (floor_size <= 0) return;
    int max_row = (int)std::min<int64_t>(floor_size - 1, texture_max_row(texture, -1));
    if (max_row < 0) return;
    bool lit = g_lighting.face_lighting && render_is_lit(light_row);
    FACE_DEPTH depth{near_flag && dist_a > 0 && dist_b > 0, row_b - row_a, v_a, v_b, 0, 0, 0, 0};
    if (depth.perspective) {
        double inv_a = 16777216.0 / (double)dist_a;
        double inv_b = 16777216.0 / (double)dist_b;
        double vz_a = (double)v_a * inv_a;
        double vz_b = (double)v_b * inv_b;
        depth.inv_a = inv_a;
        depth.inv_step = inv_b - inv_a;
        depth.vz_a = vz_a;
        depth.vz_step = vz_b - vz_a;
    }
    const int64_t height = row_b - row_a;
    const int64_t texture_span = (int64_t)floor_size * 65536 - 75000;
    // The fast loops take the texel rows worked out for an earlier face at the same depths.
    const uint8_t *texel_rows = g_render_fast_loops && s_spans && last < s_span_rows
                                    ? face_rows(depth, row_a, row_b, dist_a, dist_b, first, last, max_row)
                                    : nullptr;
#if defined(__x86_64__)
    if (texel_rows && g_render_shuffles && texture_span <= 256 * 65536) {
        const LEVEL_FACE face{row_a,
                              first,
                              last,
                              left_a,
                              left_b,
                              right_a,
                              right_b,
                              height,
                              texture_span,
                              texture,
                              lit ? light_row : nullptr,
                              texel_rows};
        level_rows_shuffled(face);
        return;
    }
#endif
    // In locals: the stores into the picture may alias any byte of memory.
    const int64_t maxx = g_view.maxx, row_pitch = pitch();
    uint8_t *const buffer = g_back_buffer;
    const bool fast = g_render_fast_loops;
    for (int64_t y = first; y <= last; ++y) {
        int64_t k = y - row_a;
        int64_t left = height ? left_a + (left_b - left_a) * k / height : left_a;
        int64_t right = height ? right_a + (right_b - right_a) * k / height : right_a;
        if (right < left || right < 0 || left > maxx) continue;
        int64_t texel_row =
            texel_rows ? texel_rows[y] : std::clamp<int64_t>(face_texel_row(depth, k), 0, max_row);
        int64_t end = std::min<int64_t>(right, maxx);
        int64_t step = std::max<int64_t>(0, texture_span / (right - left + 1));
        int64_t x = std::max<int64_t>(left, 0);
        int64_t u = (x - left) * step;
        level_span(buffer + y * row_pitch, x, end, texture + texel_row * 256, u, step,
                   lit ? light_row : nullptr, fast);
    }
}

// ---------------------------------------------------------------------------------------------
// Wall face

void draw_wall_face(int top1, int top2, int bottom1, int bottom2, int x1, int x2, int distance1,
                    int distance2, int32_t u1, int32_t u2, int wall_height1, int wall_height2,
                    const uint8_t *texture, int near_flag, int has_transparent, int blend, int anchor_bottom,
                    const uint8_t *light_row, int stretch) {
    if (!texture || !g_back_buffer) return;
    if (x1 > x2) {
        std::swap(x1, x2);
        std::swap(top1, top2);
        std::swap(bottom1, bottom2);
        std::swap(distance1, distance2);
        std::swap(u1, u2);
        std::swap(wall_height1, wall_height2);
    }
    int64_t wall_height = g_level_params.wall_height;
    if (wall_height <= 0) return;
    int64_t first = std::max(x1, 0);
    int64_t last = std::min(x2, g_view.maxx);
    if (first > last) return;
    const int64_t wrap = wall_height << 16;
    const uint8_t *blend_table = render_blend_table(blend);
    bool lit = g_lighting.face_lighting && render_is_lit(light_row);
    bool perspective = near_flag && distance1 != distance2 && distance1 > 0 && distance2 > 0;
    int64_t fixed_step = 0;
    if (!perspective && !stretch) {
        // One texel per world unit, taken from the left end for the whole wall.
        if (wall_height1 <= 0) return;
        fixed_step = wrap / wall_height1;
    }
    int64_t n = (int64_t)x2 - x1;
    int64_t top_step = n ? (((int64_t)top2 - top1) << 16) / n : 0;
    int64_t bottom_step = n ? (((int64_t)bottom2 - bottom1) << 16) / n : 0;
    int64_t height_step = n ? (((int64_t)wall_height2 - wall_height1) << 16) / n : 0;
    int64_t u_step = n ? ((int64_t)u2 - u1) / n : 0;
    double inv1 = 0, inv2 = 0, uz1 = 0, uz2 = 0;
    if (perspective) {
        inv1 = 65536.0 / distance1;
        inv2 = 65536.0 / distance2;
        uz1 = u1 * inv1;
        uz2 = u2 * inv2;
    }
    const int64_t row_pitch = pitch();
    // Columns up to this one hold every row of the wall inside the tile buffer (or the texture is
    // the caller's own), so they need no look at the buffer's end.
    const bool in_buffer = in_tile_buffer(texture);
    int64_t whole_columns = -1;
    if (g_render_fast_loops) {
        if (!in_buffer)
            whole_columns = 255;
        else
            whole_columns = std::min<int64_t>(
                255, (int64_t)g_tile_buffer_size - (texture - g_tile_buffer) - 1 - (wall_height - 1) * 256);
    }
    // A wall with level top and bottom edges at one texel per world unit starts every column at
    // the same texel row: it is drawn row by row, each row a span across the texture. A row that
    // reads the texel row of the one above it is a copy of that one when the wall is opaque; else
    // the texels sampled for that one are laid or blended again.
    const int64_t columns = last - first + 1;
    const bool opaque = !has_transparent && !blend_table;
    if (whole_columns >= 0 && !perspective && !stretch && top_step == 0 && bottom_step == 0 &&
        fixed_step < wrap && (opaque || columns <= g_render_lines.room)) {
        if (top1 > bottom1 || bottom1 < 0 || top1 > g_view.maxy) return;
        const int64_t ua = u1 + (first - x1) * u_step, ub = u1 + (last - x1) * u_step;
        if (std::clamp<int64_t>(std::max(ua, ub) >> 16, 0, 255) <= whole_columns) {
#if defined(__x86_64__)
            // The last texel of a texture row that lies inside the tile buffer (a texture of the
            // caller's own is trusted over the row).
            auto readable = [&](const uint8_t *row) {
                return in_buffer ? std::min<int64_t>(255, g_tile_buffer + g_tile_buffer_size - row - 1) : 255;
            };
#endif
            // The row's texels from src (lit through light unless it is NULL) into out.
            auto sample = [&](uint8_t *out, const uint8_t *src, const uint8_t *light) {
#if defined(__x86_64__)
                if (!light && draw_span(out, columns, src, ua, u_step, readable(src))) return;
#endif
                int64_t u = ua;
                for (int64_t i = 0; i < columns; ++i, u += u_step) {
                    uint8_t texel = src[std::clamp<int64_t>(u >> 16, 0, 255)];
                    out[i] = light ? light[texel] : texel;
                }
            };
            int64_t y = std::max<int64_t>(top1, 0);
            const int64_t end = std::min<int64_t>(bottom1, g_view.maxy);
            int64_t v =
                anchor_bottom ? wrap_advance(wrap - 30000, -(bottom1 - top1 + 1), fixed_step, wrap) : 0;
            v = wrap_advance(v, y - top1, fixed_step, wrap);
            uint8_t *const texels = g_render_lines.texels;
            uint8_t *const colours = g_render_lines.colours;
            const uint8_t *drawn = nullptr;
            uint8_t *dst = g_back_buffer + y * row_pitch + first;
#if defined(__x86_64__)
            if (opaque &&
                draw_wall_rows_shuffled(WALL_ROWS{texture, dst, row_pitch, end - y + 1, columns, ua, u_step,
                                                  v, fixed_step, wrap, lit ? light_row : nullptr,
                                                  in_buffer ? g_tile_buffer + g_tile_buffer_size : nullptr}))
                return;
#endif
            while (y <= end) {
                const uint8_t *src = texture + (v >> 16) * 256;
                // The rows from y that read this texel row: v stays below the next texel row on
                // the way, so below wrap too.
                const int64_t rows =
                    std::min(fixed_step > 0 ? render_texel_run(v, fixed_step) : end - y + 1, end - y + 1);
                if (opaque) {
                    if (src == drawn)
                        render_copy_run(dst, dst - row_pitch, columns);
                    else
                        sample(dst, src, lit ? light_row : nullptr);
                    render_repeat_row(dst, row_pitch, rows, columns);
                } else {
                    if (src != drawn) {
                        sample(texels, src, nullptr);
                        if (lit && !blend_table) render_light_line(texels, columns, light_row, colours);
                    }
                    for (int64_t r = 0; r < rows; ++r) {
                        uint8_t *row = dst + r * row_pitch;
                        if (!blend_table) {
                            render_lay_line(row, columns, texels, lit ? colours : texels);
                        } else if (has_transparent) {
                            render_blend_line(row, columns, texels, blend_table);
                        } else {
                            for (int64_t i = 0; i < columns; ++i)
                                row[i] = blend_table[texels[i] * 256 + row[i]];
                        }
                    }
                }
                drawn = src;
                y += rows;
                dst += rows * row_pitch;
                // One step past the texel row at most passes wrap once (fixed_step < wrap).
                v += rows * fixed_step;
                if (v >= wrap) v -= wrap;
            }
            return;
        }
    }
    for (int64_t x = first; x <= last; ++x) {
        int64_t k = x - x1;
        int64_t top = (((int64_t)top1 << 16) + k * top_step) >> 16;
        int64_t bottom = (((int64_t)bottom1 << 16) + k * bottom_step) >> 16;
        if (top > bottom || bottom < 0 || top > g_view.maxy) continue;
        int64_t u;
        if (perspective) {
            double t = (double)k / (double)n;
            // Half a 16.16 step keeps the exact ends from rounding below themselves.
            u = render_trunc((uz1 + (uz2 - uz1) * t) / (inv1 + (inv2 - inv1) * t) + 0.5);
        } else {
            u = (int64_t)u1 + k * u_step;
        }
        int column = (int)std::clamp<int64_t>(u >> 16, 0, 255);
        int64_t step;
        if (stretch) {
            int64_t divisor = bottom - top + 2;
            if (divisor <= 0) continue;
            step = ((wall_height - 1) << 16) / divisor;
        } else if (perspective) {
            int64_t projected = (((int64_t)wall_height1 << 16) + k * height_step) >> 16;
            if (projected <= 0) continue;
            step = wrap / projected;
        } else {
            step = fixed_step;
        }
        int64_t v = 0;
        if (anchor_bottom) v = wrap_advance(wrap - 30000, -(bottom - top + 1), step, wrap);
        int64_t y = top;
        if (y < 0) {
            v = wrap_advance(v, -y, step, wrap);
            y = 0;
        }
        int64_t end = std::min<int64_t>(bottom, g_view.maxy);
        int64_t max_row = column <= whole_columns
                              ? wall_height - 1
                              : std::min(wall_height - 1, texture_max_row(texture, column));
        if (max_row < 0) continue;
        WALL_COLUMN col{texture + column,
                        g_back_buffer + y * row_pitch + x,
                        row_pitch,
                        end - y + 1,
                        v,
                        step,
                        wrap,
                        max_row < wall_height - 1 ? max_row : INT64_MAX};
        if (col.max_row != INT64_MAX)
            draw_wall_column<WALL_CLAMPED>(col, has_transparent, blend_table, lit ? light_row : nullptr);
        else
            draw_wall_column<0>(col, has_transparent, blend_table, lit ? light_row : nullptr);
    }
}

// ---------------------------------------------------------------------------------------------
// Editor lines and blur

void draw_vline(int x, int colour) {
    if (!g_back_buffer || x < 0 || x > g_view.maxx) return;
    for (int y = 0; y <= g_view.maxy; ++y) g_back_buffer[(int64_t)y * pitch() + x] = (uint8_t)colour;
}

void draw_hline(int y, int x1, int x2, int colour) {
    if (!g_back_buffer || y < 0 || y > g_view.maxy) return;
    x1 = std::max(x1, 0);
    x2 = std::min(x2, g_view.maxx);
    uint8_t *row = g_back_buffer + (int64_t)y * pitch();
    for (int x = x1; x <= x2; ++x) row[x] = (uint8_t)colour;
}

void smooth_rect(int x1, int y1, int x2, int y2, int horizontal_passes, int vertical_passes) {
    const uint8_t *table = render_blend_table(1);
    if (!g_back_buffer || !table) return;
    x1 = std::max(x1, 0);
    y1 = std::max(y1, 0);
    x2 = std::min(x2, g_view.maxx);
    y2 = std::min(y2, g_view.maxy);
    const int64_t row_pitch = pitch();
    for (int pass = 0; pass < horizontal_passes; ++pass)
        for (int y = y1; y <= y2; ++y) {
            uint8_t *row = g_back_buffer + y * row_pitch;
            for (int x = x1; x < x2; ++x) row[x] = table[row[x + 1] * 256 + row[x]];
        }
    for (int pass = 0; pass < vertical_passes; ++pass)
        for (int y = y1; y < y2; ++y) {
            uint8_t *row = g_back_buffer + y * row_pitch;
            for (int x = x1; x <= x2; ++x) row[x] = table[row[x] * 256 + row[x + row_pitch]];
        }
}

// ---------------------------------------------------------------------------------------------
// Height queries

namespace {

// The cell under a world point, or NULL outside the grid or over an empty cell.
const WORLD_CELL *cell_at(double x, double z, int &cell_size) {
    cell_size = g_level_params.cell_size;
    if (!world || cell_size <= 0 || !(x >= 0.0) || !(z >= 0.0)) return nullptr;
    int column = render_trunc(x / cell_size);
    int row = render_trunc(z / cell_size);
    if (column >= g_level_params.world_width || row >= g_level_params.world_height) return nullptr;
    const WORLD_CELL *cell = &world[(int64_t)row * g_level_params.world_width + column];
    return cell->tile ? cell : nullptr;
}

double face_height_at(const int16_t corner[4], double x, double z, int cell_size) {
    if (corner[0] == corner[1]) {
        // Level along z.
        if (corner[2] == corner[0]) return corner[0];
        return corner[0] + (double)(corner[2] - corner[0]) / cell_size * (render_trunc(x) % cell_size);
    }
    return corner[1] + (double)(corner[0] - corner[1]) / cell_size * (render_trunc(z) % cell_size);
}

}  // namespace

double up_face_height_at(double x, double z) {
    int cell_size;
    const WORLD_CELL *cell = cell_at(x, z, cell_size);
    return cell ? face_height_at(cell->up, x, z, cell_size) : LEVEL_NOT_SET;
}

double down_face_height_at(double x, double z) {
    int cell_size;
    const WORLD_CELL *cell = cell_at(x, z, cell_size);
    return cell ? face_height_at(cell->down, x, z, cell_size) : LEVEL_NOT_SET;
}
