// The vectorised constant-volume mixing loops of the variants below a step of 1.0, where the
// source moves on by at most one byte per frame. Every sum is the portable loop's integer
// arithmetic rearranged, never rounded, so all paths give the same bytes.
//
// AVX2 mixes four frames at a time: frame k has the fraction F + k x step and has seen
// (F + k x step) >> 16 carries, which pick its source values from a small table of the
// interpolation points and the next source bytes.
//
// SSE2 mixes long runs: the frames up to and including the one after which the fraction carries.
// Inside a run the source values are fixed, so variant 0 adds one constant pair and variant 1's
// contribution moves by one constant 64-bit difference per frame: (value x volume) of frame k is
// that of frame 0 plus k times (value difference x volume), exact in 64 bits, and its bits 16 to
// 47 are the loop's (value x volume) >> 16 taken to 32 bits.
#include "sound/tracker/mod_internal.h"

#if defined(__x86_64__)
#include <immintrin.h>

#include <climits>
#include <cstring>

namespace {

#define ZR_AVX2 __attribute__((target("avx2")))

// Frames of the run that starts at frac: the carry comes after its last frame.
inline uint32_t run_frames(uint32_t frac, uint32_t step_frac, uint32_t left) {
    if (step_frac == 0) return left;
    uint32_t run = (0xFFFFu - frac) / step_frac + 1;
    return run < left ? run : left;
}

// Two frames (four values) into out, stored or added.
template <bool Add>
inline void put4(int32_t *out, __m128i v) {
    __m128i *p = reinterpret_cast<__m128i *>(out);
    if (Add) v = _mm_add_epi32(_mm_loadu_si128(p), v);
    _mm_storeu_si128(p, v);
}

// The run loops of SSE2. fill: variant 0, n frames of the pair (l, r). ramp: variant 1, n frames
// whose 64-bit (value x volume) pairs start at (al, ar) and move by (dl, dr) per frame.
struct Sse2 {
    template <bool Add>
    static inline void fill(int32_t *out, uint32_t n, int32_t l, int32_t r) {
        __m128i v = _mm_setr_epi32(l, r, l, r);
        uint32_t k = 0;
        for (; k + 2 <= n; k += 2) put4<Add>(out + 2 * k, v);
        if (k < n) mod_mix_put(out + 2 * k, l, r, Add);
    }

    template <bool Add>
    static inline void ramp(int32_t *out, uint32_t n, int64_t al, int64_t ar, int64_t dl, int64_t dr) {
        uint32_t k = 0;
        if (n >= 2) {
            __m128i a = _mm_set_epi64x(ar, al);
            __m128i b = _mm_set_epi64x(ar + dr, al + dl);
            __m128i d = _mm_set_epi64x(2 * dr, 2 * dl);
            for (; k + 2 <= n; k += 2) {
                __m128 lo = _mm_castsi128_ps(_mm_srli_epi64(a, 16));
                __m128 hi = _mm_castsi128_ps(_mm_srli_epi64(b, 16));
                put4<Add>(out + 2 * k, _mm_castps_si128(_mm_shuffle_ps(lo, hi, _MM_SHUFFLE(2, 0, 2, 0))));
                a = _mm_add_epi64(a, d);
                b = _mm_add_epi64(b, d);
            }
            al += static_cast<int64_t>(k) * dl;
            ar += static_cast<int64_t>(k) * dr;
        }
        if (k < n)
            mod_mix_put(out + 2 * k, static_cast<int32_t>(al >> 16), static_cast<int32_t>(ar >> 16), Add);
    }
};

// Four frames (eight values) into out, stored or added.
template <bool Add>
ZR_AVX2 inline void put8(int32_t *out, __m256i v) {
    __m256i *p = reinterpret_cast<__m256i *>(out);
    if (Add) v = _mm256_add_epi32(_mm256_loadu_si256(p), v);
    _mm256_storeu_si256(p, v);
}

template <bool Add, int Variant, class I>
inline void mix_runs(MOD_MIX_JOB &j, int32_t *out, uint32_t n, uint8_t index) {
    if (n == 0) return;
    const uint32_t sf = j.step_frac;
    int32_t l = 0, r = 0;
    if (Variant == 0) {
        int32_t s = j.data[j.pos];
        int32_t cl = s * j.vl, cr = s * j.vr;
        for (uint32_t i = 0; i < n;) {
            uint32_t run = run_frames(j.frac, sf, n - i);
            I::template fill<Add>(out + 2 * i, run, cl, cr);
            l = cl;
            r = cr;
            i += run;
            j.frac += run * sf;
            if (j.frac > 0xFFFF) {
                j.frac &= 0xFFFF;
                ++j.pos;
                if (i < n) {
                    s = j.data[j.pos];
                    cl = s * j.vl;
                    cr = s * j.vr;
                }
            }
        }
    } else {
        j.cur = j.data[j.pos];
        if (index != j.selector) j.prev = j.prev2 = j.cur;
        for (uint32_t i = 0; i < n;) {
            uint32_t run = run_frames(j.frac, sf, n - i);
            int32_t *o = out + 2 * i;
            if (Variant == 1) {
                int32_t v0 = (j.prev << 16) - (j.prev - j.cur) * static_cast<int32_t>(j.frac);
                int32_t dv = -(j.prev - j.cur) * static_cast<int32_t>(sf);
                int64_t al = static_cast<int64_t>(v0) * j.vl, ar = static_cast<int64_t>(v0) * j.vr;
                int64_t dl = static_cast<int64_t>(dv) * j.vl, dr = static_cast<int64_t>(dv) * j.vr;
                I::template ramp<Add>(o, run, al, ar, dl, dr);
                int64_t last = static_cast<int64_t>(v0) + static_cast<int64_t>(run - 1) * dv;
                l = static_cast<int32_t>((last * j.vl) >> 16);
                r = static_cast<int32_t>((last * j.vr) >> 16);
            } else {
                // Variant 2's value = (prev << 16) + b x f + (c x f x f >> 17) at fraction f; the
                // square term moves by dq, which moves by 2 c s^2, per frame.
                const int64_t c = j.prev2 + j.cur - 2 * j.prev, b = j.prev - j.prev2;
                const int64_t f = j.frac, s = sf;
                int64_t lin = (static_cast<int64_t>(j.prev) << 16) + b * f;
                int64_t q = static_cast<int64_t>(static_cast<int32_t>(c * f)) * f;
                int64_t dq = c * s * (2 * f + s), ddq = 2 * c * s * s;
                for (uint32_t k = 0; k < run; ++k) {
                    int64_t value = static_cast<int32_t>(lin + (q >> 17));
                    l = static_cast<int32_t>((value * j.vl) >> 16);
                    r = static_cast<int32_t>((value * j.vr) >> 16);
                    mod_mix_put(o + 2 * k, l, r, Add);
                    lin += b * s;
                    q += dq;
                    dq += ddq;
                }
            }
            i += run;
            j.frac += run * sf;
            if (j.frac > 0xFFFF) mod_mix_carry(j, Variant);
        }
    }
    j.last_l = l;
    j.last_r = r;
    j.selector = index;
}

// Variants 0 to 2 four frames at a time, for any step below 1.0. Frame k of a block has the
// fraction F + k x step and has seen c = (F + k x step) >> 16 carries (0 to 3), so its source
// values are entries c, c + 1 and c + 2 of the table (prev2, prev, the bytes from the position
// on). Lanes hold L, R, L, R ...: the values of frame k in lanes 2k and 2k + 1.
// A ramp's volumes of frame k are its current ones plus k steps, limited to the targets.
template <bool Ramp>
ZR_AVX2 inline __m256i block_volumes(__m256i raw, __m256i lo, __m256i hi) {
    return Ramp ? _mm256_min_epi32(_mm256_max_epi32(raw, lo), hi) : raw;
}

template <bool Add, int Variant, bool Ramp>
ZR_AVX2 uint32_t avx2_blocks(MOD_MIX_JOB &j, int32_t *out, uint32_t n, int32_t *last,
                             const MOD_MIX_RAMP *ramp) {
    const uint32_t sf = j.step_frac, end = j.end;
    const int8_t *data = j.data;
    const __m256i steps = _mm256_setr_epi32(0, 0, sf, sf, 2 * sf, 2 * sf, 3 * sf, 3 * sf);
    __m256i raw = _mm256_setr_epi32(j.vl, j.vr, j.vl, j.vr, j.vl, j.vr, j.vl, j.vr);
    __m256i raw_step = _mm256_setzero_si256(), lo = raw, hi = raw;
    if (Ramp) {
        const int32_t cl = ramp->cur_l, cr = ramp->cur_r, sl = ramp->step_l, sr = ramp->step_r;
        raw = _mm256_setr_epi32(cl, cr, cl + sl, cr + sr, cl + 2 * sl, cr + 2 * sr, cl + 3 * sl, cr + 3 * sr);
        raw_step = _mm256_setr_epi32(4 * sl, 4 * sr, 4 * sl, 4 * sr, 4 * sl, 4 * sr, 4 * sl, 4 * sr);
        int32_t lo_l = sl > 0 ? INT32_MIN : ramp->target_l, hi_l = sl < 0 ? INT32_MAX : ramp->target_l;
        int32_t lo_r = sr > 0 ? INT32_MIN : ramp->target_r, hi_r = sr < 0 ? INT32_MAX : ramp->target_r;
        lo = _mm256_setr_epi32(lo_l, lo_r, lo_l, lo_r, lo_l, lo_r, lo_l, lo_r);
        hi = _mm256_setr_epi32(hi_l, hi_r, hi_l, hi_r, hi_l, hi_r, hi_l, hi_r);
    }
    const __m256i low16 = _mm256_set1_epi32(0xFFFF), one = _mm256_set1_epi32(1), two = _mm256_set1_epi32(2);
    const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    // Entries 0 and 1 of the next block's table: prev2 and prev.
    __m256i points = _mm256_setr_epi32(j.prev2, j.prev, 0, 0, 0, 0, 0, 0);
    __m256i v = _mm256_setzero_si256();
    uint32_t i = 0, frac = j.frac, pos = j.pos;
    while (i + 4 <= n && pos + 8 <= end) {
        const __m256i vol = block_volumes<Ramp>(raw, lo, hi);
        const __m256i vol_r = _mm256_srli_epi64(vol, 32);
        if (Ramp) raw = _mm256_add_epi32(raw, raw_step);
        uint64_t bytes;
        std::memcpy(&bytes, data + pos, 8);
        __m256i t = _mm256_cvtepi8_epi32(_mm_slli_si128(_mm_cvtsi64_si128(static_cast<int64_t>(bytes)), 2));
        t = _mm256_blend_epi32(t, points, 0x03);
        __m256i fk = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int32_t>(frac)), steps);
        __m256i c = _mm256_srli_epi32(fk, 16);
        __m256i cur = _mm256_permutevar8x32_epi32(t, _mm256_add_epi32(c, two));
        if (Variant == 0) {
            v = _mm256_mullo_epi32(cur, vol);
        } else {
            __m256i f = _mm256_and_si256(fk, low16);
            __m256i prev = _mm256_permutevar8x32_epi32(t, _mm256_add_epi32(c, one));
            __m256i value;
            if (Variant == 1) {
                value = _mm256_sub_epi32(_mm256_slli_epi32(prev, 16),
                                         _mm256_mullo_epi32(_mm256_sub_epi32(prev, cur), f));
            } else {
                __m256i prev2 = _mm256_permutevar8x32_epi32(t, c);
                __m256i curve = _mm256_sub_epi32(_mm256_add_epi32(prev2, cur), _mm256_add_epi32(prev, prev));
                __m256i inner = _mm256_mullo_epi32(curve, f);
                // Bits 17 and up of the 64-bit inner x f, to 32 bits: the low half of the shift
                // is the same whatever the sign.
                __m256i square = _mm256_srli_epi64(_mm256_mul_epi32(inner, f), 17);
                square = _mm256_shuffle_epi32(square, _MM_SHUFFLE(2, 2, 0, 0));
                value =
                    _mm256_add_epi32(_mm256_add_epi32(_mm256_slli_epi32(prev, 16),
                                                      _mm256_mullo_epi32(_mm256_sub_epi32(prev, prev2), f)),
                                     square);
            }
            __m256i pl = _mm256_srli_epi64(_mm256_mul_epi32(value, vol), 16);
            __m256i pr = _mm256_srli_epi64(_mm256_mul_epi32(_mm256_srli_epi64(value, 32), vol_r), 16);
            v = _mm256_blend_epi32(pl, _mm256_slli_epi64(pr, 32), 0xAA);
        }
        put8<Add>(out + 2 * i, v);
        i += 4;
        uint32_t total = frac + 4 * sf, carries = total >> 16;
        frac = total & 0xFFFF;
        pos += carries;
        // After c carries the points are entries c, c + 1 and c + 2 of this block's table.
        if (Variant != 0)
            points = _mm256_permutevar8x32_epi32(
                t, _mm256_add_epi32(_mm256_set1_epi32(static_cast<int32_t>(carries)), lanes));
    }
    j.frac = frac;
    j.pos = pos;
    if (i == 0) return 0;
    alignas(32) int32_t table[8];
    if (Variant != 0) {
        _mm256_store_si256(reinterpret_cast<__m256i *>(table), points);
        j.prev2 = Variant == 2 ? table[0] : j.prev2;
        j.prev = table[1];
        j.cur = table[2];
    }
    _mm256_store_si256(reinterpret_cast<__m256i *>(table), v);
    last[0] = table[6];
    last[1] = table[7];
    return i;
}

template <bool Add, int Variant>
ZR_AVX2 void mix_avx2_blocks(MOD_MIX_JOB &j, int32_t *out, uint32_t n, uint8_t index) {
    if (n == 0) return;
    if (Variant != 0) {
        j.cur = j.data[j.pos];
        if (index != j.selector) j.prev = j.prev2 = j.cur;
    }
    int32_t last[2];
    uint32_t done = avx2_blocks<Add, Variant, false>(j, out, n, last, nullptr);
    j.selector = index;
    if (done == n) {
        j.last_l = last[0];
        j.last_r = last[1];
        return;
    }
    // The frames near the end of the source, and the last ones of the call, one by one.
    mod_mix_portable(j, out + 2 * done, n - done, index, Add, Variant);
}

// A ramp's first frames, as the portable one-frame loops with the volumes moving per frame would
// mix them; the ramp lasts at least n frames. After a carry on its last frame the portable ramp
// leaves its point cur at prev, to be read again by the next frame.
template <bool Add, int Variant>
ZR_AVX2 uint32_t avx2_ramp(MOD_MIX_JOB &j, int32_t *out, uint32_t n, uint8_t index,
                           const MOD_MIX_RAMP &ramp) {
    if (n < 4 || j.pos + 8 > j.end) return 0;
    if (Variant != 0) {
        j.cur = j.data[j.pos];
        if (index != j.selector) j.prev = j.prev2 = j.cur;
    }
    int32_t last[2];
    uint32_t done = avx2_blocks<Add, Variant, true>(j, out, n, last, &ramp);
    if (done == 0) return 0;
    j.selector = index;
    j.last_l = last[0];
    j.last_r = last[1];
    if (Variant != 0 && j.frac < j.step_frac) j.cur = j.prev;
    return done;
}

// SSE2 takes long runs (steps of at most 1/8) through the run loops and leaves other steps to the
// portable loops; AVX2 takes every step through its blocks.
constexpr uint32_t kRunStep = 0x2000;

template <bool Add, int Variant>
void mix_sse2_or_portable(MOD_MIX_JOB &j, int32_t *out, uint32_t n, uint8_t index) {
    if (Variant == 2 || j.step_frac > kRunStep)
        mod_mix_portable(j, out, n, index, Add, Variant);
    else
        mix_runs<Add, Variant, Sse2>(j, out, n, index);
}

// [path - 1][add][variant]; variant 3 (a step of 1.0 or more) moves by more than one byte per
// frame and keeps the portable loop.
const MOD_FAST_LOOP FAST_LOOPS[2][2][4] = {
    {{mix_sse2_or_portable<false, 0>, mix_sse2_or_portable<false, 1>, mix_sse2_or_portable<false, 2>,
      nullptr},
     {mix_sse2_or_portable<true, 0>, mix_sse2_or_portable<true, 1>, mix_sse2_or_portable<true, 2>, nullptr}},
    {{mix_avx2_blocks<false, 0>, mix_avx2_blocks<false, 1>, mix_avx2_blocks<false, 2>, nullptr},
     {mix_avx2_blocks<true, 0>, mix_avx2_blocks<true, 1>, mix_avx2_blocks<true, 2>, nullptr}},
};

}  // namespace

const MOD_FAST_RAMP FAST_RAMPS[2][3] = {{avx2_ramp<false, 0>, avx2_ramp<false, 1>, avx2_ramp<false, 2>},
                                        {avx2_ramp<true, 0>, avx2_ramp<true, 1>, avx2_ramp<true, 2>}};

MOD_FAST_LOOP mod_fast_loop(MOD_MIX_PATH path, bool add, uint32_t variant) {
    if (path == MOD_MIX_PORTABLE || variant > 3) return nullptr;
    return FAST_LOOPS[path - 1][add ? 1 : 0][variant];
}

MOD_FAST_RAMP mod_fast_ramp(MOD_MIX_PATH path, bool add, uint32_t variant) {
    if (path != MOD_MIX_AVX2 || variant > 2) return nullptr;
    return FAST_RAMPS[add ? 1 : 0][variant];
}

MOD_MIX_PATH mod_best_mix_path() {
    return __builtin_cpu_supports("avx2") ? MOD_MIX_AVX2 : MOD_MIX_SSE2;
}

#else  // other processors keep the portable loops

MOD_FAST_LOOP mod_fast_loop(MOD_MIX_PATH, bool, uint32_t) {
    return nullptr;
}

MOD_FAST_RAMP mod_fast_ramp(MOD_MIX_PATH, bool, uint32_t) {
    return nullptr;
}

MOD_MIX_PATH mod_best_mix_path() {
    return MOD_MIX_PORTABLE;
}

#endif
