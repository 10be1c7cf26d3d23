// Software copies: straight (optionally centred), doubled and scaled in 16.16 fixed point, plain
// and transparent, for pixels of 1, 2, 3 and 4 bytes. One template does the work; the members
// differ in pixel size, in their transparent value and in the depths they accept.
#include <cstring>
#include <type_traits>

#include "display/picture/bitmap_clip.h"
#include "display/picture/zr_bit.h"
#include "display/picture/zr_dsp_state.h"
#include "foundation/zr_mem.h"

ZR_BIT_WORK zr_bit_working(const ZR_BIT_RECT *rect, const ZR_BITMAP *bitmap) {
    if (rect) return {rect->x, rect->y, rect->w, rect->h};
    return {0, 0, bitmap->width, bitmap->height};
}

bool zr_bit_rejected(const ZR_BITMAP *dst, const ZR_BIT_RECT *dst_rect) {
    ZR_BIT_WORK D = zr_bit_working(dst_rect, dst);
    return D.w <= 0 || D.h <= 0 || D.x >= dst->width || D.x + D.w <= 0 || D.y >= dst->height ||
           D.y + D.h <= 0;
}

void zr_bit_clip_straight(const ZR_BITMAP *dst, ZR_BIT_WORK &D, ZR_BIT_WORK &S, uint8_t flags) {
    if (flags & ZR_BIT_CENTER) {
        if (S.w > D.w)
            S.x += (S.w - D.w) >> 1;
        else
            D.x += (D.w - S.w) >> 1;
        if (S.h > D.h)
            S.y += (S.h - D.h) >> 1;
        else
            D.y += (D.h - S.h) >> 1;
    }
    if (D.x + D.w > dst->width) D.w = dst->width - D.x;
    if (D.y + D.h > dst->height) D.h = dst->height - D.y;
    if (D.x < 0) {
        S.x -= D.x;
        S.w += D.x;
        D.w += D.x;
        D.x = 0;
    }
    if (D.y < 0) {
        S.y -= D.y;
        S.h += D.y;
        D.h += D.y;
        D.y = 0;
    }
}

void zr_bit_clip_doubled(const ZR_BITMAP *dst, ZR_BIT_WORK &D, ZR_BIT_WORK &S, uint8_t flags) {
    if (D.x + D.w > dst->width) D.w = dst->width - D.x;
    if (D.y + D.h > dst->height) D.h = dst->height - D.y;
    if (D.x < 0) {
        int d = (-D.x) >> 1;
        S.x += d;
        S.w -= d;
        D.w += D.x;
        D.x = 0;
    }
    if (D.y < 0) {
        int d = (-D.y) >> 1;
        S.y += d;
        S.h -= d;
        D.h += D.y;
        D.y = 0;
    }
    if (flags & ZR_BIT_CENTER) {
        if (2 * S.w > D.w)
            S.x += (S.w - (D.w >> 1)) >> 1;
        else
            D.x += (D.w - 2 * S.w) >> 1;
        if (2 * S.h > D.h)
            S.y += (S.h - (D.h >> 1)) >> 1;
        else
            D.y += (D.h - 2 * S.h) >> 1;
    }
}

int zr_bit_clip_scaled(const ZR_BITMAP *dst, ZR_BIT_WORK &D, ZR_BIT_WORK &S) {
    const int dw = dst->width, dh = dst->height;
    int cut = 0;
    if (D.x + D.w > dw) {
        int n = static_cast<int>(static_cast<int64_t>(S.w) * (dw - D.x) / D.w);
        cut = S.w - n;
        S.w = n;
        D.w = dw - D.x;
    }
    if (D.y + D.h > dh) {
        S.h = static_cast<int>(static_cast<int64_t>(S.h) * (dh - D.y) / D.h);
        D.h = dh - D.y;
    }
    if (D.x < 0) {
        int v = D.x + D.w;
        int n = static_cast<int>(static_cast<int64_t>(S.w) * v / D.w);
        S.x += S.w - n;
        S.w = n;
        D.w = v;
        D.x = 0;
    }
    if (D.y < 0) {
        int v = D.y + D.h;
        int n = static_cast<int>(static_cast<int64_t>(S.h) * v / D.h);
        S.y += S.h - n;
        S.h = n;
        D.h = v;
        D.y = 0;
    }
    return cut;
}

namespace {

template <int P>
struct Px {
    static void copy(uint8_t *d, const uint8_t *s) { std::memcpy(d, s, P); }
};

struct Opaque {
    template <int P>
    static bool skip(const uint8_t *) {
        return false;
    }
};
struct Transp8 {
    template <int>
    static bool skip(const uint8_t *p) {
        return *p == 0;
    }
};
struct Transp16 {
    template <int>
    static bool skip(const uint8_t *p) {
        uint16_t v = static_cast<uint16_t>(p[0] | p[1] << 8);
        return v == g_zr_dsp_state.color_key;
    }
};
// 24-bit pictures mark transparency by the colour magenta.
struct Transp24 {
    template <int>
    static bool skip(const uint8_t *p) {
        return p[0] == 255 && p[1] == 0 && p[2] == 255;
    }
};
// 32-bit pixels made by the conversions and read from files carry alpha 0 where transparent.
struct Transp32 {
    template <int>
    static bool skip(const uint8_t *p) {
        return p[3] == 0;
    }
};

using Work = ZR_BIT_WORK;

// Grows the shared scale line buffer to hold `bytes`; false when it cannot.
bool scale_line_fits(int bytes) {
    ZR_DSP_STATE &d = g_zr_dsp_state;
    if (d.scale_line && d.scale_line_capacity >= bytes) return true;
    void *grown = zr_mem_realloc(d.scale_line, bytes);
    if (!grown) return false;
    d.scale_line = static_cast<uint8_t *>(grown);
    d.scale_line_capacity = bytes;
    if (d.tagging) zr_mem_name(grown, "ZR_DSP bit_copy_transp_soft realloc scale line buffer");
    return true;
}

template <int P, class T>
void write_row(uint8_t *d, const uint8_t *s, int n) {
    if constexpr (std::is_same_v<T, Opaque>) {
        std::memcpy(d, s, static_cast<size_t>(n) * P);
    } else {
        for (int i = 0; i < n; ++i, d += P, s += P)
            if (!T::template skip<P>(s)) Px<P>::copy(d, s);
    }
}

template <int P, class T>
void straight(ZR_BITMAP *dst, const ZR_BITMAP *src, Work D, Work S, uint8_t flags) {
    zr_bit_clip_straight(dst, D, S, flags);
    int w = S.w < D.w ? S.w : D.w;
    int h = S.h < D.h ? S.h : D.h;
    if (S.x < 0 || S.y < 0) return;
    if (S.x + w > src->width) w = src->width - S.x;
    if (S.y + h > src->height) h = src->height - S.y;
    if (w <= 0 || h <= 0) return;
    const size_t sp = static_cast<size_t>(src->width) * P, dp = static_cast<size_t>(dst->width) * P;
    const uint8_t *s = src->pixels + static_cast<size_t>(S.y) * sp + static_cast<size_t>(S.x) * P;
    uint8_t *d = dst->pixels + static_cast<size_t>(D.y) * dp + static_cast<size_t>(D.x) * P;
    if (std::is_same_v<T, Opaque> && w == src->width && w == dst->width) {
        std::memcpy(d, s, static_cast<size_t>(w) * static_cast<size_t>(h) * P);  // whole rows: one move
        return;
    }
    for (int r = 0; r < h; ++r, s += sp, d += dp) write_row<P, T>(d, s, w);
}

// One enlarged 8-bit row from the start column of each source pixel's run, found once per copy
// (every sampled row has the same runs). The first `fast` runs are at most 8 pixels long and start
// at least 8 pixels before the row's end: each is stored as 8 equal bytes, and the runs after it
// write the extra bytes again. The rest are filled to the next start (the last to the row's end).
int sample_row_starts(uint8_t *d, const uint8_t *s, const uint16_t *starts, int used, int fast, int n) {
    for (int sx = 0; sx < fast; ++sx) {
        uint64_t v = s[sx] * 0x0101010101010101ull;
        std::memcpy(d + starts[sx], &v, 8);
    }
    for (int sx = fast; sx < used; ++sx) {
        int end = sx + 1 < used ? starts[sx + 1] : n;
        std::memset(d + starts[sx], s[sx], static_cast<size_t>(end - starts[sx]));
    }
    return n;
}

template <int P, class T>
void doubled(ZR_BITMAP *dst, const ZR_BITMAP *src, Work D, Work S, uint8_t flags) {
    zr_bit_clip_doubled(dst, D, S, flags);
    int w = S.w < (D.w >> 1) ? S.w : (D.w >> 1);
    int h = S.h < (D.h >> 1) ? S.h : (D.h >> 1);
    if (S.x < 0 || S.y < 0) return;
    if (S.x + w > src->width) w = src->width - S.x;
    if (S.y + h > src->height) h = src->height - S.y;
    if (D.x + 2 * w > dst->width) w = (dst->width - D.x) >> 1;
    if (D.y + 2 * h > dst->height) h = (dst->height - D.y) >> 1;
    if (w <= 0 || h <= 0) return;
    constexpr bool transparent = !std::is_same_v<T, Opaque>;
    if (transparent && !scale_line_fits(2 * w * P)) return;
    const size_t sp = static_cast<size_t>(src->width) * P, dp = static_cast<size_t>(dst->width) * P;
    const uint8_t *s = src->pixels + static_cast<size_t>(S.y) * sp + static_cast<size_t>(S.x) * P;
    uint8_t *d = dst->pixels + static_cast<size_t>(D.y) * dp + static_cast<size_t>(D.x) * P;
    for (int r = 0; r < h; ++r, s += sp, d += 2 * dp) {
        if constexpr (transparent) {
            uint8_t *line = g_zr_dsp_state.scale_line;
            for (int i = 0; i < w; ++i) {
                const uint8_t *px = s + i * P;
                Px<P>::copy(line + 2 * i * P, px);
                Px<P>::copy(line + (2 * i + 1) * P, px);
                if (!T::template skip<P>(px)) {
                    Px<P>::copy(d + 2 * i * P, px);
                    Px<P>::copy(d + (2 * i + 1) * P, px);
                }
            }
            if (!(flags & ZR_BIT_SCANLINES)) write_row<P, T>(d + dp, line, 2 * w);
        } else {
            if constexpr (P == 1) {
                for (int i = 0; i < w; ++i) {
                    uint16_t pair = static_cast<uint16_t>(s[i] * 0x0101);
                    std::memcpy(d + 2 * i, &pair, 2);
                }
            } else {
                for (int i = 0; i < w; ++i) {
                    Px<P>::copy(d + 2 * i * P, s + i * P);
                    Px<P>::copy(d + (2 * i + 1) * P, s + i * P);
                }
            }
            if (!(flags & ZR_BIT_SCANLINES)) std::memcpy(d + dp, d, static_cast<size_t>(2 * w) * P);
        }
    }
}

// Samples one source row of at most sw pixels into n destination pixels; returns how many
// destination pixels it covered. Transparent members also keep the row in `line`.
// `complete` tells that the row reaches its last destination pixel (it does unless the vertical
// ratio serves both axes), so that short runs of 8-bit pixels may be stored 8 bytes at a time: the
// bytes past a run are written again by the runs after it.
template <int P, class T>
int sample_row(uint8_t *d, uint8_t *line, const uint8_t *s, int sw, int n, int32_t xstep, bool complete) {
    int32_t acc = 0;
    int written = 0;
    for (int sx = 0; sx < sw && written < n; ++sx, s += P) {
        acc -= 65536;
        if (acc >= 0) continue;
        int run = 0;
        while (acc < 0 && written + run < n) {
            acc += xstep;
            ++run;
        }
        if constexpr (std::is_same_v<T, Opaque>) {
            if constexpr (P == 1) {
                if (complete && run <= 8 && written + 8 <= n) {
                    uint64_t v = *s * 0x0101010101010101ull;
                    std::memcpy(d + written, &v, 8);
                } else {
                    std::memset(d + written, *s, static_cast<size_t>(run));
                }
            } else {
                for (int i = 0; i < run; ++i) Px<P>::copy(d + (written + i) * P, s);
            }
        } else {
            bool skip = T::template skip<P>(s);
            for (int i = 0; i < run; ++i) {
                Px<P>::copy(line + (written + i) * P, s);
                if (!skip) Px<P>::copy(d + (written + i) * P, s);
            }
        }
        written += run;
    }
    return written;
}

template <int P, class T>
void scaled(ZR_BITMAP *dst, const ZR_BITMAP *src, Work D, Work S, uint8_t flags) {
    zr_bit_clip_scaled(dst, D, S);
    if (S.w <= 0 || S.h <= 0 || D.w <= 0 || D.h <= 0) return;
    if (S.x < 0 || S.y < 0 || S.x + S.w > src->width || S.y + S.h > src->height) return;
    int32_t xstep = static_cast<int32_t>(static_cast<int64_t>(S.w) * 65536 / D.w);
    const int32_t ystep = static_cast<int32_t>(static_cast<int64_t>(S.h) * 65536 / D.h);
    if (flags & ZR_BIT_KEEP_ASPECT) xstep = ystep;
    constexpr bool transparent = !std::is_same_v<T, Opaque>;
    if (transparent && !scale_line_fits(D.w * P)) return;
    uint8_t *line = transparent ? g_zr_dsp_state.scale_line : nullptr;
    const bool scanlines = (flags & ZR_BIT_SCANLINES) != 0;
    // Destination pixel j shows source pixel j x xstep / 65536.
    const bool complete = (static_cast<int64_t>(D.w - 1) * xstep >> 16) < S.w;

    const size_t sp = static_cast<size_t>(src->width) * P, dp = static_cast<size_t>(dst->width) * P;
    const uint8_t *s0 = src->pixels + static_cast<size_t>(S.y) * sp + static_cast<size_t>(S.x) * P;
    uint8_t *d = dst->pixels + static_cast<size_t>(D.y) * dp + static_cast<size_t>(D.x) * P;

    // Enlarged 8-bit plain rows that complete use the runs found once.
    uint16_t *starts = nullptr;
    int used = 0, fast = 0;
    if (P == 1 && !transparent && complete && xstep <= 65536 && xstep >= 8192) {
        starts = static_cast<uint16_t *>(zr_mem_malloc(static_cast<size_t>(S.w) * sizeof(uint16_t)));
        if (starts) {
            int32_t acc = 0;
            int written = 0;
            fast = -1;
            for (int sx = 0; sx < S.w && written < D.w; ++sx) {
                int run = 0;
                acc -= 65536;
                while (acc < 0 && written + run < D.w) {
                    acc += xstep;
                    ++run;
                }
                starts[sx] = static_cast<uint16_t>(written);
                if (fast < 0 && (run > 8 || written + 8 > D.w)) fast = sx;
                written += run;
                used = sx + 1;
            }
            if (fast < 0) fast = used;
        }
    }
    int out_row = 0;    // destination rows done, relative to D
    int held_row = -1;  // source row whose samples the last written row (or buffer) holds
    uint8_t *held = nullptr;
    int held_n = 0;
    // One destination row that shows source row sy.
    auto put = [&](int sy) {
        uint8_t *row = d + static_cast<size_t>(out_row) * dp;
        bool written = !(scanlines && (out_row & 1));
        if (written) {
            if (sy == held_row) {
                if constexpr (transparent)
                    write_row<P, T>(row, line, held_n);
                else
                    std::memcpy(row, held, static_cast<size_t>(held_n) * P);
            } else if (starts) {
                held_n = sample_row_starts(row, s0 + static_cast<size_t>(sy) * sp, starts, used, fast, D.w);
                held_row = sy;
                held = row;
            } else {
                held_n =
                    sample_row<P, T>(row, line, s0 + static_cast<size_t>(sy) * sp, S.w, D.w, xstep, complete);
                held_row = sy;
                held = row;
            }
        }
        ++out_row;
    };
    if (ystep <= 65536) {
        int32_t acc = 0;
        for (int sy = 0; sy < S.h && out_row < D.h; ++sy) {
            acc -= 65536;
            put(sy);
            acc += ystep;
            while (acc < 0 && out_row < D.h) {
                put(sy);
                acc += ystep;
            }
        }
    } else {
        int32_t acc = 0;
        for (int sy = 0; sy < S.h && out_row < D.h; ++sy) {
            acc -= 65536;
            if (acc >= 0) continue;
            put(sy);
            acc += ystep;
        }
    }
    if (starts) zr_mem_free(starts);
}

template <int P, class T>
void copy(ZR_BITMAP *dst, ZR_BITMAP *src, const ZR_BIT_RECT *dst_rect, const ZR_BIT_RECT *src_rect,
          uint8_t flags) {
    if (zr_bit_rejected(dst, dst_rect) || !dst->pixels || !src->pixels) return;
    Work S = zr_bit_working(src_rect, src);
    Work D = zr_bit_working(dst_rect, dst);
    const int mode = (flags & ZR_BIT_STRETCH) ? 2 : (flags & ZR_BIT_DOUBLE) ? 1 : 0;
    // The source rectangle is kept inside the source bitmap; the straight and doubled copies move
    // the destination by what was cut off on the left and top.
    const int scale = mode == 1 ? 2 : 1;
    if (S.x < 0) {
        if (mode != 2) {
            D.x -= S.x * scale;
            D.w += S.x * scale;
        }
        S.w += S.x;
        S.x = 0;
    }
    if (S.y < 0) {
        if (mode != 2) {
            D.y -= S.y * scale;
            D.h += S.y * scale;
        }
        S.h += S.y;
        S.y = 0;
    }
    if (S.x + S.w > src->width) S.w = src->width - S.x;
    if (S.y + S.h > src->height) S.h = src->height - S.y;
    if (S.w <= 0 || S.h <= 0 || D.w <= 0 || D.h <= 0) return;
    if (mode == 2)
        scaled<P, T>(dst, src, D, S, flags);
    else if (mode == 1)
        doubled<P, T>(dst, src, D, S, flags);
    else
        straight<P, T>(dst, src, D, S, flags);
}

bool is16(const ZR_BITMAP *b) {
    return b->bpp == 15 || b->bpp == 16;
}

// The 16-bit members convert a source of any other depth, 15 bits included, to 16 bits once, for
// good, when the destination holds 15 or 16-bit pixels; 15-bit pixels are only already right under
// a 5-5-5 display, where the conversion just relabels them. The destination is never converted: its
// pixel block may be shared with other records (the virtual screen and the game's copy of it),
// which would be left pointing at freed memory.
bool prepare16(ZR_BITMAP *dst, ZR_BITMAP *src, const ZR_BIT_RECT *dst_rect, uint8_t options) {
    if (zr_bit_rejected(dst, dst_rect) || !is16(dst)) return false;
    if (src->bpp != 16 && zr_dsp_format_known()) zr_bit_convert(src, options);
    return is16(src);
}

}  // namespace

void zr_bit_copy_soft_8(ZR_BITMAP *dst, ZR_BITMAP *src, const ZR_BIT_RECT *dst_rect,
                        const ZR_BIT_RECT *src_rect, uint8_t flags) {
    if (!dst || !src) return;
    if (src->bpp != 8) {
        // Reached through the virtual depth's pointer with a source of another depth.
        zr_bit_copy_soft_bitmap(dst, src, dst_rect, src_rect, flags);
        return;
    }
    if (dst->bpp != 8) return;
    copy<1, Opaque>(dst, src, dst_rect, src_rect, flags);
}

void zr_bit_copy_transp_soft_8(ZR_BITMAP *dst, ZR_BITMAP *src, const ZR_BIT_RECT *dst_rect,
                               const ZR_BIT_RECT *src_rect, uint8_t flags) {
    if (!dst || !src) return;
    if (src->bpp != 8) {
        zr_bit_copy_transp_soft_bitmap(dst, src, dst_rect, src_rect, flags);
        return;
    }
    if (dst->bpp != 8) return;
    copy<1, Transp8>(dst, src, dst_rect, src_rect, flags);
}

void zr_bit_copy_soft_16(ZR_BITMAP *dst, ZR_BITMAP *src, const ZR_BIT_RECT *dst_rect,
                         const ZR_BIT_RECT *src_rect, uint8_t flags) {
    if (!dst || !src) return;
    if (dst->bpp == 8 && src->bpp == 8) {
        zr_bit_copy_soft_8(dst, src, dst_rect, src_rect, flags);
        return;
    }
    if (!prepare16(dst, src, dst_rect, ZR_BIT_TO_16)) return;
    copy<2, Opaque>(dst, src, dst_rect, src_rect, flags);
}

void zr_bit_copy_transp_soft_16(ZR_BITMAP *dst, ZR_BITMAP *src, const ZR_BIT_RECT *dst_rect,
                                const ZR_BIT_RECT *src_rect, uint8_t flags) {
    if (!dst || !src) return;
    if (dst->bpp == 8 && src->bpp == 8) {
        zr_bit_copy_transp_soft_8(dst, src, dst_rect, src_rect, flags);
        return;
    }
    if (!prepare16(dst, src, dst_rect, ZR_BIT_TO_16 | ZR_BIT_KEY)) return;
    copy<2, Transp16>(dst, src, dst_rect, src_rect, flags);
}

void zr_bit_copy_soft_24(ZR_BITMAP *dst, ZR_BITMAP *src, const ZR_BIT_RECT *dst_rect,
                         const ZR_BIT_RECT *src_rect, uint8_t flags) {
    if (!dst || !src || dst->bpp != 24 || src->bpp != 24) return;
    copy<3, Opaque>(dst, src, dst_rect, src_rect, flags);
}

void zr_bit_copy_transp_soft_24(ZR_BITMAP *dst, ZR_BITMAP *src, const ZR_BIT_RECT *dst_rect,
                                const ZR_BIT_RECT *src_rect, uint8_t flags) {
    if (!dst || !src || dst->bpp != 24 || src->bpp != 24) return;
    copy<3, Transp24>(dst, src, dst_rect, src_rect, flags);
}

void zr_bit_copy_soft_32(ZR_BITMAP *dst, ZR_BITMAP *src, const ZR_BIT_RECT *dst_rect,
                         const ZR_BIT_RECT *src_rect, uint8_t flags) {
    if (!dst || !src) return;
    if (dst->bpp == 8 && src->bpp == 8) {
        zr_bit_copy_soft_8(dst, src, dst_rect, src_rect, flags);
        return;
    }
    if (dst->bpp != 32 || src->bpp != 32) return;
    copy<4, Opaque>(dst, src, dst_rect, src_rect, flags);
}

void zr_bit_copy_transp_soft_32(ZR_BITMAP *dst, ZR_BITMAP *src, const ZR_BIT_RECT *dst_rect,
                                const ZR_BIT_RECT *src_rect, uint8_t flags) {
    if (!dst || !src) return;
    if (dst->bpp == 8 && src->bpp == 8) {
        zr_bit_copy_transp_soft_8(dst, src, dst_rect, src_rect, flags);
        return;
    }
    if (dst->bpp != 32 || src->bpp != 32) return;
    copy<4, Transp32>(dst, src, dst_rect, src_rect, flags);
}
