// The output stage: the song's hooks turn its bus of 32-bit stereo frames into the caller's
// format, one converter per format byte, or the format's silence when no voice wrote the bus.
#include <utility>

#include "sound/tracker/mod_internal.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

void *g_mod_out1 = nullptr;
void *g_mod_out2 = nullptr;

namespace {
typedef void (*MOD_CONVERTER)(uint32_t frames, const int32_t *src, uint8_t *out1, uint8_t *out2);

inline int32_t clamp(int64_t v, int32_t lo, int32_t hi) {
    return v < lo ? lo : v > hi ? hi : static_cast<int32_t>(v);
}

template <bool Wide, bool Swap>
inline uint8_t *store(uint8_t *p, uint32_t v) {
    if (!Wide) {
        *p = static_cast<uint8_t>(v);
        return p + 1;
    }
    if (Swap) {
        p[0] = static_cast<uint8_t>(v >> 8);
        p[1] = static_cast<uint8_t>(v);
    } else {
        p[0] = static_cast<uint8_t>(v);
        p[1] = static_cast<uint8_t>(v >> 8);
    }
    return p + 2;
}

// One converter per slot of the table, standing for the routines mod_out_u8_mono to
// mod_out_s16_stereo_swab_rl and mod_out2_u8_mono to mod_out2_s16_stereo_swab_rl (signed 16-bit
// stereo, mod_out_s16_stereo, is slot 7). Slot bits: 0 16-bit, 1 stereo, 2 signed, 3 high byte
// first, 4 right first, 5 two buffers.
template <int Slot>
void convert(uint32_t frames, const int32_t *src, uint8_t *o1, uint8_t *o2) {
    constexpr bool wide = Slot & 1, stereo = Slot & 2, is_signed = Slot & 4;
    constexpr bool swap = wide && (Slot & 8), rl = stereo && (Slot & 16), split = Slot & 32;
    uint32_t i = 0;
#if defined(__SSE2__)
    // Signed 16-bit stereo, the sound module's format, four frames at a time: clamping to
    // -0x800000..0x7FFFFF and shifting is shifting and saturating to 16 bits.
    if (Slot == 7) {
        for (; i + 4 <= frames; i += 4, src += 8, o1 += 16) {
            __m128i a = _mm_srai_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i *>(src)), 8);
            __m128i b = _mm_srai_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i *>(src + 4)), 8);
            _mm_storeu_si128(reinterpret_cast<__m128i *>(o1), _mm_packs_epi32(a, b));
        }
    }
#endif
    for (; i < frames; ++i, src += 2) {
        if (!stereo) {
            int32_t m = clamp((static_cast<int64_t>(src[0]) + src[1]) >> 9, -32768, 32767);
            uint32_t v =
                wide ? (is_signed ? static_cast<uint32_t>(m) : static_cast<uint32_t>(m + 0x8000))
                     : (is_signed ? static_cast<uint32_t>(m >> 8) : static_cast<uint32_t>((m >> 8) + 0x80));
            o1 = store<wide, swap>(o1, v);
            if (split) o2 = store<wide, swap>(o2, v);
            continue;
        }
        uint32_t l, r;
        if (wide) {
            l = static_cast<uint32_t>(clamp(src[0], -0x800000, 0x7FFFFF) >> 8);
            r = static_cast<uint32_t>(clamp(src[1], -0x800000, 0x7FFFFF) >> 8);
            if (!is_signed) {
                l += 0x8000;
                r += 0x8000;
            }
        } else {
            l = static_cast<uint32_t>(clamp(src[0] >> 16, -128, 127));
            r = static_cast<uint32_t>(clamp(src[1] >> 16, -128, 127));
            if (!is_signed) {
                l += 0x80;
                r += 0x80;
            }
        }
        if (rl) std::swap(l, r);
        if (split) {
            o1 = store<wide, swap>(o1, l);
            o2 = store<wide, swap>(o2, r);
        } else {
            o1 = store<wide, swap>(o1, l);
            o1 = store<wide, swap>(o1, r);
        }
    }
}

template <int... S>
struct ConverterTable {
    MOD_CONVERTER slot[64] = {convert<S>...};
};

template <int... I>
constexpr auto make_table(std::integer_sequence<int, I...>) {
    return ConverterTable<I...>{};
}

const auto MOD_OUTPUT_CONVERTERS = make_table(std::make_integer_sequence<int, 64>{});

uint32_t converter_slot(uint8_t format, bool split) {
    return ((format >> 4) & 7) * 4u + (format & 3u) + (split ? 32u : 0u);
}

// The silence fill of mod_fill_silence.
void silence(uint8_t *p, uint32_t bytes) {
    bool wide = g_mod_output_format & MOD_FMT_16BIT, is_signed = g_mod_output_format & MOD_FMT_SIGNED;
    if (!wide) {
        for (uint32_t i = 0; i < bytes; ++i) p[i] = is_signed ? 0 : 0x80;
        return;
    }
    uint8_t lo = 0, hi = is_signed ? 0 : 0x80;
    if (g_mod_output_format & MOD_FMT_HIGH_FIRST) std::swap(lo, hi);
    for (uint32_t i = 0; i < bytes; ++i) p[i] = (i & 1) ? hi : lo;
}

void mod_hook_output(uint32_t frames, uint32_t, const MOD_HOOK *hook) {
    const int32_t *src = nullptr;
    bool written = false;
    if (hook->flags & 1) {
        if (hook->buffer_index < bus_count.laid) {
            src = bus_buffer[hook->buffer_index];
            written = bus_flags[hook->buffer_index] & 1;
        }
    } else if (hook->buffer_index < accumulator_count.laid) {
        src = acc_buffer[hook->buffer_index];
        written = acc_flags[hook->buffer_index] & 1;
    }
    uint8_t *o1 = static_cast<uint8_t *>(g_mod_out1), *o2 = static_cast<uint8_t *>(g_mod_out2);
    if (!o1) return;
    if (written && src) {
        MOD_OUTPUT_CONVERTERS.slot[converter_slot(g_mod_output_format, o2 != nullptr)](frames, src, o1, o2);
        return;
    }
    uint32_t sample = (g_mod_output_format & MOD_FMT_16BIT) ? 2 : 1;
    if (o2) {
        silence(o1, frames * sample);
        silence(o2, frames * sample);
    } else {
        silence(o1, frames * sample * ((g_mod_output_format & MOD_FMT_STEREO) ? 2 : 1));
    }
}
}  // namespace

void mod_run_hooks(uint32_t frames) {
    for (uint32_t h = 0; h < hook_count.laid; ++h) {
        const MOD_HOOK *hook = hook_record[h];
        // Types 0 and 2 (mod_hook_none) do nothing, types 3 and above are skipped.
        if (hook->type == 1) mod_hook_output(frames, h, hook);
    }
}

void mod_fill_silence(void *buffer, uint32_t bytes) {
    if (buffer) silence(static_cast<uint8_t *>(buffer), bytes);
}
