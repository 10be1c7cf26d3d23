// 8-bit indices to 32-bit pixels: byte permutes where the processor has them, else four table
// look-ups to a store.
#include "platform/indexed_rows.h"

#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace pl {

namespace {

void portable_row(std::uint8_t *d, const std::uint8_t *s, int n, const std::uint32_t *table) {
    int x = 0;
    for (; x + 4 <= n; x += 4) {
        std::uint32_t four[4] = {table[s[x]], table[s[x + 1]], table[s[x + 2]], table[s[x + 3]]};
        std::memcpy(d + 4 * x, four, sizeof four);
    }
    for (; x < n; x++) std::memcpy(d + 4 * x, &table[s[x]], 4);
}

#if defined(__x86_64__)
#define ZR_VBMI __attribute__((target("avx512f,avx512bw,avx512vbmi")))

// One byte plane of the table in four registers: a byte permute of two registers looks up 128
// entries, and bit 7 of the index picks the pair.
struct Plane {
    __m512i r0, r1, r2, r3;
};

ZR_VBMI inline Plane load_plane(const std::uint8_t *bytes) {
    return Plane{_mm512_load_si512(bytes), _mm512_load_si512(bytes + 64), _mm512_load_si512(bytes + 128),
                 _mm512_load_si512(bytes + 192)};
}

ZR_VBMI inline __m512i look_up(const Plane &p, __m512i index, __mmask64 high) {
    return _mm512_mask_blend_epi8(high, _mm512_permutex2var_epi8(p.r0, index, p.r1),
                                  _mm512_permutex2var_epi8(p.r2, index, p.r3));
}

// The interleaving permutes: byte pairs of two planes for pixels 0..31 and 32..63, then the two
// pairs of each pixel for pixels 0..15 and 16..31 of a half.
struct Interleave {
    alignas(64) std::uint8_t pairs[2][64];
    alignas(64) std::uint16_t quads[2][32];
    Interleave() {
        for (int i = 0; i < 32; i++)
            for (int h = 0; h < 2; h++) {
                pairs[h][2 * i] = static_cast<std::uint8_t>(32 * h + i);
                pairs[h][2 * i + 1] = static_cast<std::uint8_t>(64 + 32 * h + i);
            }
        for (int i = 0; i < 16; i++)
            for (int h = 0; h < 2; h++) {
                quads[h][2 * i] = static_cast<std::uint16_t>(16 * h + i);
                quads[h][2 * i + 1] = static_cast<std::uint16_t>(32 + 16 * h + i);
            }
    }
};
const Interleave g_interleave;

// 64 pixels at a time: the four byte planes looked up, then interleaved into pixels. Returns the
// number of pixels written.
ZR_VBMI int permuted_row(std::uint8_t *d, const std::uint8_t *s, int n, const std::uint8_t (*planes)[256]) {
    const Plane p0 = load_plane(planes[0]), p1 = load_plane(planes[1]), p2 = load_plane(planes[2]),
                p3 = load_plane(planes[3]);
    const __m512i pair_lo = _mm512_load_si512(g_interleave.pairs[0]),
                  pair_hi = _mm512_load_si512(g_interleave.pairs[1]);
    const __m512i quad_lo = _mm512_load_si512(g_interleave.quads[0]),
                  quad_hi = _mm512_load_si512(g_interleave.quads[1]);
    int x = 0;
    for (; x + 64 <= n; x += 64) {
        __m512i index = _mm512_loadu_si512(s + x);
        __mmask64 high = _mm512_movepi8_mask(index);
        __m512i c0 = look_up(p0, index, high), c1 = look_up(p1, index, high);
        __m512i c2 = look_up(p2, index, high), c3 = look_up(p3, index, high);
        __m512i b01_lo = _mm512_permutex2var_epi8(c0, pair_lo, c1);
        __m512i b01_hi = _mm512_permutex2var_epi8(c0, pair_hi, c1);
        __m512i b23_lo = _mm512_permutex2var_epi8(c2, pair_lo, c3);
        __m512i b23_hi = _mm512_permutex2var_epi8(c2, pair_hi, c3);
        _mm512_storeu_si512(d + 4 * x, _mm512_permutex2var_epi16(b01_lo, quad_lo, b23_lo));
        _mm512_storeu_si512(d + 4 * x + 64, _mm512_permutex2var_epi16(b01_lo, quad_hi, b23_lo));
        _mm512_storeu_si512(d + 4 * x + 128, _mm512_permutex2var_epi16(b01_hi, quad_lo, b23_hi));
        _mm512_storeu_si512(d + 4 * x + 192, _mm512_permutex2var_epi16(b01_hi, quad_hi, b23_hi));
    }
    return x;
}

bool has_permutes() {
    static const bool has = __builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("avx512bw");
    return has;
}
#endif

}  // namespace

IndexedRows::IndexedRows(const std::uint32_t *table) {
    std::memcpy(table_, table, sizeof table_);
#if defined(__x86_64__)
    permutes_ = has_permutes();
    if (permutes_)
        for (int k = 0; k < 4; k++)
            for (int i = 0; i < 256; i++) planes_[k][i] = static_cast<std::uint8_t>(table_[i] >> (8 * k));
#endif
}

void IndexedRows::convert(std::uint8_t *d, const std::uint8_t *s, int n) const {
    int x = 0;
#if defined(__x86_64__)
    // The byte permutes pay once a row is wide enough to fill them.
    if (permutes_ && n >= 64) x = permuted_row(d, s, n, planes_);
#endif
    portable_row(d + 4 * x, s + x, n - x, table_);
}

}  // namespace pl
