// Software copies checked two ways: against layouts whose result is read off by hand (which
// destination pixels show which source pixels), and, for random rectangles and flags, against a
// slow model that says for every destination pixel whether it is written and from where.
#include <algorithm>
#include <random>

#include "tests/display/picture/pic_support.h"
#include "tools/writers/tga.h"

namespace {

using pic::Bytes;

enum class Mode { straight, doubled, scaled };

// One axis of the model: for every destination coordinate, the source coordinate shown there, or
// -1. d, dn: the destination rectangle along the axis; s, sn: the source rectangle; size, ssize:
// the two bitmaps. step: the scaled copy's 16.16 step, worked out here when it comes in as 0.
std::vector<int> model_axis(Mode mode, bool centre, int size, int ssize, int d, int dn, int s, int sn,
                            int64_t &step) {
    std::vector<int> out(static_cast<size_t>(size), -1);
    auto show = [&](int x, int from) { out.at(static_cast<size_t>(x)) = from; };
    // The source rectangle is first cut to the source. What is cut before its start is dropped from
    // the straight and doubled copies' destination rectangle too (twice over when doubled), so the
    // rest stays where it was; what is cut past its end only shortens it.
    if (s < 0) {
        const int k = mode == Mode::doubled ? 2 : mode == Mode::straight ? 1 : 0;
        d -= s * k, dn += s * k, sn += s, s = 0;
    }
    sn = std::min(sn, ssize - s);
    if (sn <= 0 || dn <= 0) return out;
    if (mode == Mode::straight) {
        // A shift: destination pixel x shows source pixel x - shift wherever the destination, both
        // rectangles and both bitmaps hold it. Centring meets the middles of the rectangles, the odd
        // pixel of an uneven difference going to the end: half the difference, rounded towards zero.
        const int shift = d - s + (centre ? (dn - sn) / 2 : 0);
        for (int x = std::max(d, 0); x < std::min(d + dn, size); ++x)
            if (x - shift >= s && x - shift < s + sn) show(x, x - shift);
    } else if (mode == Mode::doubled) {
        // Cut to the destination first; hiding part of the rectangle's start hides half as many
        // source pixels (rounded down), so the visible picture starts with a whole pair.
        int lo = std::max(d, 0), first = s + (lo - d) / 2;
        const int room = std::min(d + dn, size) - lo, n = sn - (lo - d) / 2;
        // Then centred in what is visible: a picture that fits starts half its spare room in, a
        // wider one loses half its extra source pixels at the start; both halves round down.
        if (centre && 2 * n > room)
            first += (n - room / 2) / 2;
        else if (centre)
            lo += (room - 2 * n) / 2;
        // Whole pairs only: destination pixel lo + i shows source pixel first + i / 2.
        for (int i = 0; i < 2 * std::min(n, room / 2); ++i) show(lo + i, first + i / 2);
    } else {
        // Cut to the destination keeping the scale: the far edge first, then the near one.
        if (d + dn > size) sn = static_cast<int>(int64_t{sn} * (size - d) / dn), dn = size - d;
        if (d < 0) {
            const int v = d + dn, keep = static_cast<int>(int64_t{sn} * v / dn);
            s += sn - keep, sn = keep, dn = v, d = 0;
        }
        if (sn <= 0 || dn <= 0) return out;
        if (step == 0) step = int64_t{sn} * 65536 / dn;
        // Destination pixel d + j shows source pixel j x step / 65536 while that lies in the rectangle.
        for (int j = 0; j < dn; ++j)
            if ((j * step >> 16) < sn) show(d + j, s + static_cast<int>(j * step >> 16));
    }
    return out;
}

// Destination pixel index -> source pixel index, or -1 when the copy leaves it alone. Every mode
// maps the two axes on their own; the scan lines and the kept aspect tie them.
std::vector<int> model(int dw, int dh, int sw, int sh, const ZR_BIT_RECT *dr, const ZR_BIT_RECT *sr,
                       uint8_t flags) {
    const ZR_BIT_RECT S = sr ? *sr : ZR_BIT_RECT{0, 0, static_cast<int16_t>(sw), static_cast<int16_t>(sh)};
    const ZR_BIT_RECT D = dr ? *dr : ZR_BIT_RECT{0, 0, static_cast<int16_t>(dw), static_cast<int16_t>(dh)};
    const Mode mode = (flags & ZR_BIT_STRETCH)  ? Mode::scaled
                      : (flags & ZR_BIT_DOUBLE) ? Mode::doubled
                                                : Mode::straight;
    const bool centre = (flags & ZR_BIT_CENTER) && mode != Mode::scaled;
    int64_t step = 0;
    const std::vector<int> Y = model_axis(mode, centre, dh, sh, D.y, D.h, S.y, S.h, step);
    if (!(flags & ZR_BIT_KEEP_ASPECT)) step = 0;  // else the vertical step serves both axes
    const std::vector<int> X = model_axis(mode, centre, dw, sw, D.x, D.w, S.x, S.w, step);
    // With scan lines, of the rows a doubled or scaled copy covers, counted from its first, every
    // second one is left alone.
    const bool scanlines = (flags & ZR_BIT_SCANLINES) && mode != Mode::straight;
    const size_t top =
        static_cast<size_t>(std::find_if(Y.begin(), Y.end(), [](int v) { return v >= 0; }) - Y.begin());
    std::vector<int> map(X.size() * Y.size(), -1);
    for (size_t y = 0; y < Y.size(); ++y)
        for (size_t x = 0; x < X.size(); ++x)
            if (Y[y] >= 0 && X[x] >= 0 && !(scanlines && (y - top) % 2))
                map[y * X.size() + x] = Y[y] * sw + X[x];
    return map;
}

struct Member {
    const char *name;
    ZR_BIT_COPY_FN fn;
    int bpp;
    bool transparent;
};

// The member's own transparent pixels: palette index 0, the 16-bit colour key, magenta, alpha 0.
bool is_transparent(const Member &m, const uint8_t *p) {
    if (!m.transparent) return false;
    switch (m.bpp) {
        case 8:
            return p[0] == 0;
        case 16:
            return (p[0] | p[1] << 8) == g_zr_dsp_state.color_key;
        case 24:
            return p[0] == 255 && p[1] == 0 && p[2] == 255;
        default:
            return p[3] == 0;
    }
}

void PrintTo(const Member &m, std::ostream *os) {
    *os << m.name;
}

class CopyMember : public pic::Fixture, public testing::WithParamInterface<Member> {};

// Where whole pixels land, read off the layout by hand: along one axis, destination pixels
// `first`..`last` show the source from pixel `from` on, each twice over in a doubled copy.
struct Span {
    int first, last, from;
};

TEST_P(CopyMember, LayoutsPutWholePixelsWhereTheyBelong) {
    const Member m = GetParam();
    const int P = m.bpp / 8;
    pic::set_565();
    constexpr uint8_t C = ZR_BIT_CENTER, X2 = ZR_BIT_DOUBLE, SL = ZR_BIT_SCANLINES;
    struct Layout {
        const char *what;
        int sw, sh, dw, dh;
        ZR_BIT_RECT d, s;  // {} = the whole bitmap
        uint8_t flags;
        Span x, y;
    };
    const Layout layouts[] = {
        // Straight copies, centred: the smaller half of an odd difference goes first.
        {"3x3 in 6x6: 3 spare, 1 left and above", 3, 3, 6, 6, {}, {}, C, {1, 3, 0}, {1, 3, 0}},
        {"4x2 in 6x6: even spares split equally", 4, 2, 6, 6, {}, {}, C, {1, 4, 0}, {2, 3, 0}},
        {"6x5 in 3x2: 3 too many, 1 cut left and above", 6, 5, 3, 2, {}, {}, C, {0, 2, 1}, {0, 1, 1}},
        {"7x4 in 3x2: even excesses cut equally", 7, 4, 3, 2, {}, {}, C, {0, 2, 2}, {0, 1, 1}},
        {"2x3 in the rectangle at (2, 1), 5x4", 2, 3, 10, 8, {2, 1, 5, 4}, {}, C, {3, 4, 0}, {1, 3, 0}},
        {"3x2 in 7x2 at x -3: starts at -1", 3, 2, 5, 2, {-3, 0, 7, 2}, {}, C, {0, 1, 1}, {0, 1, 0}},
        {"2 wide in 6 at x 3 off the right: 1 shows", 2, 1, 6, 2, {3, 0, 6, 1}, {}, C, {5, 5, 0}, {0, 0, 0}},
        {"scan lines leave a straight copy whole", 3, 3, 6, 6, {}, {}, C | SL, {1, 3, 0}, {1, 3, 0}},
        // Straight copies, not centred.
        {"4 wide at (4, 1) off the right of 6", 4, 1, 6, 3, {4, 1, 6, 1}, {}, 0, {4, 5, 0}, {1, 1, 0}},
        {"at y -2: from source row 2", 2, 4, 2, 3, {0, -2, 2, 4}, {}, 0, {0, 1, 0}, {0, 1, 2}},
        {"source (1, 1) 3x2 at (2, 0)", 5, 4, 6, 3, {2, 0, 3, 2}, {1, 1, 3, 2}, 0, {2, 4, 1}, {0, 1, 1}},
        {"source at x -2: the rest stays", 4, 1, 6, 1, {0, 0, 6, 1}, {-2, 0, 4, 1}, 0, {2, 3, 0}, {0, 0, 0}},
        // Doubled copies: pairs of columns and rows.
        {"2x2 doubled in 6x6: 4 wide, 1 in", 2, 2, 6, 6, {}, {}, X2 | C, {1, 4, 0}, {1, 4, 0}},
        {"3x1 doubled in 7x2: 1 spare, none left", 3, 1, 7, 2, {}, {}, X2 | C, {0, 5, 0}, {0, 1, 0}},
        {"3 doubled in 4 at x 2: none cut", 3, 1, 8, 2, {2, 0, 4, 2}, {}, X2 | C, {2, 5, 0}, {0, 1, 0}},
        {"5x3 doubled in 4x2: 3 and 2 extra, 1 cut", 5, 3, 4, 2, {}, {}, X2 | C, {0, 3, 1}, {0, 1, 1}},
        {"doubled at (-3, -1): whole pairs", 4, 2, 6, 4, {-3, -1, 8, 4}, {}, X2, {0, 3, 1}, {0, 1, 0}},
        {"doubled at x -3, then centred", 2, 1, 8, 2, {-3, 0, 9, 2}, {}, X2 | C, {2, 3, 1}, {0, 1, 0}},
        {"3 doubled in 5: no half pair", 3, 1, 5, 2, {}, {}, X2, {0, 3, 0}, {0, 1, 0}},
        {"3 doubled at x 3 off the right of 6", 3, 1, 6, 3, {3, 0, 6, 2}, {}, X2, {3, 4, 0}, {0, 1, 0}},
        {"1 doubled in 1 column: nothing", 1, 1, 1, 2, {}, {}, X2, {0, -1, 0}, {0, 1, 0}},
        // Scan lines: the second row of each pair stays.
        {"2x2 doubled in 4x4 with scan lines", 2, 2, 4, 4, {}, {}, X2 | SL, {0, 3, 0}, {0, 3, 0}},
        {"doubled at y -3 with scan lines", 1, 3, 2, 4, {0, -3, 2, 8}, {}, X2 | SL, {0, 1, 0}, {0, 3, 1}},
        {"2x2 doubled, centred, scan lines", 2, 2, 6, 6, {}, {}, X2 | C | SL, {1, 4, 0}, {1, 4, 0}},
    };
    // Source pixel i is the bytes i + 1, 0x40, 0x80, 0xFF (as many as a pixel has), but pixel 0 is
    // the member's transparent value: plain members copy it, transparent ones leave the destination.
    const uint16_t key = g_zr_dsp_state.color_key;
    const Bytes clear = m.bpp == 8    ? Bytes{0}
                        : m.bpp == 16 ? Bytes{static_cast<uint8_t>(key), static_cast<uint8_t>(key >> 8)}
                                      : Bytes{255, 0, 255, 0};
    auto pixel = [&](int i) {
        Bytes p = i == 0 ? clear : Bytes{static_cast<uint8_t>(i + 1), 0x40, 0x80, 0xFF};
        p.resize(static_cast<size_t>(P));
        return p;
    };
    for (const Layout &l : layouts) {
        SCOPED_TRACE(l.what);
        Bytes sp, dp(static_cast<size_t>(l.dw * l.dh * P), 0xEE);
        for (int i = 0; i < l.sw * l.sh; ++i) {
            Bytes p = pixel(i);
            sp.insert(sp.end(), p.begin(), p.end());
        }
        ZR_BITMAP src = pic::make(l.sw, l.sh, m.bpp, sp), dst = pic::make(l.dw, l.dh, m.bpp, dp);
        m.fn(&dst, &src, l.d.w ? &l.d : nullptr, l.s.w ? &l.s : nullptr, l.flags);
        const int k = (l.flags & ZR_BIT_DOUBLE) ? 2 : 1;
        Bytes want = dp;
        for (int y = l.y.first; y <= l.y.last; ++y) {
            if (k == 2 && (l.flags & ZR_BIT_SCANLINES) && (y - l.y.first) % 2) continue;
            for (int x = l.x.first; x <= l.x.last; ++x) {
                const int i = (l.y.from + (y - l.y.first) / k) * l.sw + l.x.from + (x - l.x.first) / k;
                if (i == 0 && m.transparent) continue;
                const Bytes p = pixel(i);
                std::copy(p.begin(), p.end(), want.begin() + (y * l.dw + x) * P);
            }
        }
        EXPECT_EQ(pic::pixels_of(dst), want);
        zr_bit_free(&src);
        zr_bit_free(&dst);
    }
}

TEST_P(CopyMember, RandomRectanglesAndFlagsMatchTheModel) {
    const Member m = GetParam();
    const int P = m.bpp / 8;
    std::mt19937 rng(1234);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    for (int round = 0; round < 2000; ++round) {
        const int sw = pick(1, 24), sh = pick(1, 24), dw = pick(1, 40), dh = pick(1, 40);
        Bytes sp(static_cast<size_t>(sw * sh * P)), dp(static_cast<size_t>(dw * dh * P));
        for (auto &b : sp) b = static_cast<uint8_t>(pick(0, 3) == 0 ? 0 : pick(1, 255));
        for (auto &b : dp) b = static_cast<uint8_t>(pick(0, 255));
        ZR_BITMAP src = pic::make(sw, sh, m.bpp, sp), dst = pic::make(dw, dh, m.bpp, dp);
        ZR_BIT_RECT srect{static_cast<int16_t>(pick(-6, sw)), static_cast<int16_t>(pick(-6, sh)),
                          static_cast<int16_t>(pick(-2, sw + 6)), static_cast<int16_t>(pick(-2, sh + 6))};
        if (pick(0, 2) > 0)
            srect = {static_cast<int16_t>(pick(0, sw - 1)), static_cast<int16_t>(pick(0, sh - 1)), 0, 0},
            srect.w = static_cast<int16_t>(pick(1, sw - srect.x)),
            srect.h = static_cast<int16_t>(pick(1, sh - srect.y));
        ZR_BIT_RECT drect{static_cast<int16_t>(pick(-50, dw + 5)), static_cast<int16_t>(pick(-50, dh + 5)),
                          static_cast<int16_t>(pick(-5, 90)), static_cast<int16_t>(pick(-5, 90))};
        const bool whole_src = pick(0, 5) == 0, whole_dst = pick(0, 5) == 0;
        const uint8_t flags = static_cast<uint8_t>(pick(0, 31));
        const ZR_BIT_RECT *sr = whole_src ? nullptr : &srect, *dr = whole_dst ? nullptr : &drect;
        std::vector<int> map = model(dw, dh, sw, sh, dr, sr, flags);
        m.fn(&dst, &src, dr, sr, flags);
        Bytes expect = dp;
        for (size_t i = 0; i < map.size(); ++i) {
            if (map[i] < 0) continue;
            const uint8_t *s = sp.data() + static_cast<size_t>(map[i]) * P;
            if (!is_transparent(m, s)) std::memcpy(expect.data() + i * P, s, static_cast<size_t>(P));
        }
        ASSERT_EQ(pic::pixels_of(dst), expect)
            << m.name << " round " << round << " src " << sw << "x" << sh << " dst " << dw << "x" << dh
            << " S " << (sr ? srect.x : 0) << "," << (sr ? srect.y : 0) << "," << (sr ? srect.w : sw) << ","
            << (sr ? srect.h : sh) << " D " << (dr ? drect.x : 0) << "," << (dr ? drect.y : 0) << ","
            << (dr ? drect.w : dw) << "," << (dr ? drect.h : dh) << " flags " << int(flags);
        zr_bit_free(&src);
        zr_bit_free(&dst);
    }
}

INSTANTIATE_TEST_SUITE_P(Members, CopyMember,
                         testing::Values(Member{"soft_8", zr_bit_copy_soft_8, 8, false},
                                         Member{"transp_soft_8", zr_bit_copy_transp_soft_8, 8, true},
                                         Member{"soft_16", zr_bit_copy_soft_16, 16, false},
                                         Member{"transp_soft_16", zr_bit_copy_transp_soft_16, 16, true},
                                         Member{"soft_24", zr_bit_copy_soft_24, 24, false},
                                         Member{"transp_soft_24", zr_bit_copy_transp_soft_24, 24, true},
                                         Member{"soft_32", zr_bit_copy_soft_32, 32, false},
                                         Member{"transp_soft_32", zr_bit_copy_transp_soft_32, 32, true}),
                         [](const testing::TestParamInfo<Member> &i) { return std::string(i.param.name); });

// Literal cases of the three modes, each a small picture whose result is spelled out.
using CopyCases = pic::Fixture;

Bytes ramp(int n) {
    Bytes b(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) b[static_cast<size_t>(i)] = static_cast<uint8_t>(i + 1);
    return b;
}

TEST_F(CopyCases, CentringPlacesOrCropsTheSource) {
    ZR_BITMAP small = pic::make(320, 200, 8), big = pic::make(400, 300, 8);
    small.pixels[0] = 7;
    zr_bit_copy_soft_8(&big, &small, nullptr, nullptr, ZR_BIT_CENTER);
    EXPECT_EQ(big.pixels[50 * 400 + 40], 7);
    EXPECT_EQ(big.pixels[50 * 400 + 39], 0);
    big.pixels[50 * 400 + 40] = 9;
    zr_bit_copy_soft_8(&small, &big, nullptr, nullptr, ZR_BIT_CENTER);
    EXPECT_EQ(small.pixels[0], 9);
    zr_bit_free(&small);
    zr_bit_free(&big);
}

TEST_F(CopyCases, EdgeListOfTheModes) {
    struct Case {
        const char *what;
        int sw, sh, dw, dh;
        ZR_BIT_RECT d;
        uint8_t flags;
        Bytes expect;  // destination after the copy (destination starts all zero)
    };
    const Case cases[] = {
        {"straight from x -10 starts at column 10", 12, 1, 4, 1, {-10, 0, 14, 1}, 0, {11, 12, 0, 0}},
        {"doubled from x -3 moves the source by one",
         4,
         1,
         6,
         2,
         {-3, 0, 8, 2},
         ZR_BIT_DOUBLE,
         {2, 2, 3, 3, 0, 0, 2, 2, 3, 3, 0, 0}},
        {"scaled 2x2 to 4x4 makes 2x2 blocks",
         2,
         2,
         4,
         4,
         {0, 0, 4, 4},
         ZR_BIT_STRETCH,
         {1, 1, 2, 2, 1, 1, 2, 2, 3, 3, 4, 4, 3, 3, 4, 4}},
        {"scaled 4x4 to 2x2 takes rows and columns 0 and 2",
         4,
         4,
         2,
         2,
         {0, 0, 2, 2},
         ZR_BIT_STRETCH,
         {1, 3, 9, 11}},
        {"scan lines leave rows 1 and 3",
         2,
         2,
         2,
         4,
         {0, 0, 2, 4},
         ZR_BIT_STRETCH | ZR_BIT_SCANLINES,
         {1, 2, 0, 0, 3, 4, 0, 0}},
        {"half outside on the right shows the left half",
         4,
         1,
         4,
         1,
         {0, 0, 8, 1},
         ZR_BIT_STRETCH,
         {1, 1, 2, 2}},
        {"wholly left draws nothing", 2, 1, 4, 1, {-4, 0, 4, 1}, 0, {0, 0, 0, 0}},
        {"wholly below draws nothing", 2, 1, 4, 1, {0, 1, 4, 1}, ZR_BIT_STRETCH, {0, 0, 0, 0}},
        // The clipped width would be -50: nothing is drawn (and nothing is read).
        {"negative width after the left clip", 100, 1, 300, 1, {-150, 0, 300, 1}, 0, Bytes(300, 0)},
        {"keep aspect takes no pixel past the source row",
         2,
         2,
         8,
         2,
         {0, 0, 8, 2},
         ZR_BIT_STRETCH | ZR_BIT_KEEP_ASPECT,
         {1, 2, 0, 0, 0, 0, 0, 0, 3, 4, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case &c : cases) {
        ZR_BITMAP src = pic::make(c.sw, c.sh, 8, ramp(c.sw * c.sh)), dst = pic::make(c.dw, c.dh, 8);
        zr_bit_copy_soft_8(&dst, &src, &c.d, nullptr, c.flags);
        EXPECT_EQ(pic::pixels_of(dst), c.expect) << c.what;
        zr_bit_free(&src);
        zr_bit_free(&dst);
    }
}

TEST_F(CopyCases, DoubledCopyFillsAndScanLinesKeepOddRows) {
    ZR_BITMAP src = pic::make(160, 100, 8, Bytes(160 * 100, 5)),
              dst = pic::make(320, 200, 8, Bytes(320 * 200, 9));
    zr_bit_copy_soft_8(&dst, &src, nullptr, nullptr, ZR_BIT_DOUBLE);
    EXPECT_EQ(pic::pixels_of(dst), Bytes(320 * 200, 5));
    std::memset(dst.pixels, 9, 320 * 200);
    zr_bit_copy_soft_8(&dst, &src, nullptr, nullptr, ZR_BIT_DOUBLE | ZR_BIT_SCANLINES);
    for (int y = 0; y < 200; ++y) EXPECT_EQ(dst.pixels[y * 320 + 17], (y & 1) ? 9 : 5) << y;
    zr_bit_free(&src);
    zr_bit_free(&dst);
}

TEST_F(CopyCases, TransparentCopiesOfAllZeroSourceChangeNothingInAnyMode) {
    for (uint8_t flags : {0, 1, 2, 6, 8, 12, 18}) {
        ZR_BITMAP src = pic::make(7, 5, 8), dst = pic::make(20, 20, 8, Bytes(400, 3));
        zr_bit_copy_transp_soft_8(&dst, &src, nullptr, nullptr, flags);
        EXPECT_EQ(pic::pixels_of(dst), Bytes(400, 3)) << int(flags);
        zr_bit_free(&src);
        zr_bit_free(&dst);
    }
}

TEST_F(CopyCases, TransparentScaledCopyGrowsTheLineBufferToOneRow) {
    ZR_BITMAP src = pic::make(10, 2, 8, Bytes(20, 1)), dst = pic::make(5000, 4, 8);
    zr_bit_copy_transp_soft_8(&dst, &src, nullptr, nullptr, ZR_BIT_STRETCH);
    EXPECT_GE(g_zr_dsp_state.scale_line_capacity, 5000);
    EXPECT_EQ(dst.pixels[4 * 5000 - 1], 1);
    zr_bit_free(&src);
    zr_bit_free(&dst);
}

TEST_F(CopyCases, SixteenBitMemberConvertsTheSourceOnceAndNeverTheDestination) {
    pic::set_565();
    ZR_BITMAP a = pic::make(4, 1, 8, {1, 2, 3, 4}), b = pic::make(4, 1, 8);
    zr_bit_copy_soft_16(&b, &a, nullptr, nullptr, 0);
    EXPECT_EQ(a.bpp, 8);
    EXPECT_EQ(pic::pixels_of(b), (Bytes{1, 2, 3, 4}));

    ZR_PALETTE *pal = zr_pal_alloc(nullptr);
    pal->colors[3] = 255;  // entry 1 red
    a.palette = pal;
    ZR_BITMAP wide = pic::make(4, 1, 16);
    zr_bit_copy_soft_16(&wide, &a, nullptr, nullptr, 0);
    EXPECT_EQ(a.bpp, 16);
    EXPECT_EQ(a.palette, nullptr);
    EXPECT_EQ(wide.pixels[0] | wide.pixels[1] << 8, 0xF800);

    // An 8-bit destination is left at its depth: its pixels may be shared with other records.
    ZR_BITMAP shared = pic::make(4, 1, 8);
    uint8_t *before = shared.pixels;
    zr_bit_copy_soft_16(&shared, &wide, nullptr, nullptr, 0);
    EXPECT_EQ(shared.bpp, 8);
    EXPECT_EQ(shared.pixels, before);
    EXPECT_EQ(pic::pixels_of(shared), Bytes(4, 0));
    // Nor is a source converted for a copy into such a destination.
    ZR_BITMAP rgb = pic::make(4, 1, 24);
    zr_bit_copy_soft_16(&shared, &rgb, nullptr, nullptr, 0);
    EXPECT_EQ(rgb.bpp, 24);
    zr_bit_free(&rgb);
    // A rejected destination rectangle converts nothing.
    ZR_BITMAP c = pic::make(2, 1, 8, {1, 1});
    ZR_BIT_RECT off{-5, 0, 2, 1};
    zr_bit_copy_soft_16(&wide, &c, &off, nullptr, 0);
    EXPECT_EQ(c.bpp, 8);
    for (ZR_BITMAP *x : {&a, &b, &wide, &shared, &c}) zr_bit_free(x);
}

TEST_F(CopyCases, FifteenBitPicturesAreConvertedForASixteenBitDestination) {
    // A 15-bit TGA: a dark colour, white, magenta (the 15-bit transparent colour) and black.
    writers::TgaImage tga;
    tga.width = 4, tga.height = 1, tga.depth = 16;
    for (uint16_t v : {0x2968, 0x7FFF, 0x7C1F, 0x0000}) {
        tga.pixels.push_back(static_cast<uint8_t>(v));
        tga.pixels.push_back(static_cast<uint8_t>(v >> 8));
    }
    pic::write_bytes("r16.tga", writers::tga_write(tga));
    struct Case {
        const char *name;
        bool six_bit_green;
        bool transparent;
        std::vector<uint16_t> want;
    };
    const Case cases[] = {
        {"5-6-5", true, false, {0x52C8, 0xFFDF, 0xF81F, 0x0000}},
        {"5-6-5 transparent", true, true, {0x52C8, 0xFFDF, 0x1234, 0x0000}},  // magenta is the key
        {"5-5-5", false, false, {0x2968, 0x7FFF, 0x7C1F, 0x0000}},
        {"5-5-5 transparent", false, true, {0x2968, 0x7FFF, 0x1234, 0x0000}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.six_bit_green ? pic::set_565() : pic::set_555();
        ZR_BITMAP src;
        std::memset(&src, 0, sizeof src);
        ASSERT_EQ(zr_bit_load(&src, "r16.tga", 0), 1);
        ASSERT_EQ(src.bpp, 15);
        ZR_BITMAP dst = pic::make(4, 1, 16, Bytes{0x34, 0x12, 0x34, 0x12, 0x34, 0x12, 0x34, 0x12});
        (c.transparent ? zr_bit_copy_transp_soft_16 : zr_bit_copy_soft_16)(&dst, &src, nullptr, nullptr, 0);
        EXPECT_EQ(src.bpp, 16);
        std::vector<uint16_t> got;
        for (int i = 0; i < 4; ++i)
            got.push_back(static_cast<uint16_t>(dst.pixels[2 * i] | dst.pixels[2 * i + 1] << 8));
        EXPECT_EQ(got, c.want);
        zr_bit_free(&src);
        zr_bit_free(&dst);
    }
    EXPECT_EQ(boxes(), 0u);
}

TEST_F(CopyCases, MembersHandOtherDepthsOnOrDrawNothing) {
    ZR_BITMAP four = pic::make(4, 2, 4), dst = pic::make(4, 2, 8, Bytes(8, 6)), rgb = pic::make(4, 2, 24);
    // Through the virtual depth's member a 4-bit source reaches the dispatcher and its message.
    zr_bit_copy_soft_8(&dst, &four, nullptr, nullptr, 0);
    EXPECT_EQ(last_box(), "Unknown bitmap type in zr_bit_copy_soft_bitmap ()");
    zr_bit_copy_transp_soft_8(&dst, &four, nullptr, nullptr, 0);
    EXPECT_EQ(last_box(), "Unknown bitmap type in zr_bit_copy_transp_soft_bitmap ()");
    // A 24-bit source into an 8-bit destination is not copied as raw bytes.
    zr_bit_copy_soft_8(&dst, &rgb, nullptr, nullptr, 0);
    zr_bit_copy_soft_32(&dst, &rgb, nullptr, nullptr, 0);
    EXPECT_EQ(pic::pixels_of(dst), Bytes(8, 6));
    for (ZR_BITMAP *x : {&four, &dst, &rgb}) zr_bit_free(x);
}

TEST_F(CopyCases, TwentyFourBitTransparentCopySkipsMagenta) {
    ZR_BITMAP src = pic::make(2, 1, 24, {255, 0, 255, 1, 2, 3}), dst = pic::make(2, 1, 24, Bytes(6, 9));
    zr_bit_copy_transp_soft_24(&dst, &src, nullptr, nullptr, ZR_BIT_DOUBLE);
    zr_bit_copy_transp_soft_24(&dst, &src, nullptr, nullptr, 0);
    EXPECT_EQ(pic::pixels_of(dst), (Bytes{9, 9, 9, 1, 2, 3}));
    zr_bit_free(&src);
    zr_bit_free(&dst);
}

}  // namespace
