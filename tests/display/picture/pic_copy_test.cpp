// Software copies against a slow model written from the rules of the three modes: for every
// destination pixel, whether it is written and from which source pixel.
#include <random>

#include "tests/display/picture/pic_support.h"
#include "tools/writers/tga.h"

namespace {

using pic::Bytes;

struct R {
    int x, y, w, h;
};

// Destination pixel index -> source pixel index, or -1 when the copy leaves it alone.
std::vector<int> model(int dw, int dh, int sw, int sh, const ZR_BIT_RECT *dr, const ZR_BIT_RECT *sr,
                       uint8_t flags) {
    std::vector<int> map(static_cast<size_t>(dw * dh), -1);
    R S = sr ? R{sr->x, sr->y, sr->w, sr->h} : R{0, 0, sw, sh};
    R D = dr ? R{dr->x, dr->y, dr->w, dr->h} : R{0, 0, dw, dh};
    if (D.w <= 0 || D.h <= 0 || D.x >= dw || D.x + D.w <= 0 || D.y >= dh || D.y + D.h <= 0) return map;
    const bool stretch = flags & ZR_BIT_STRETCH, twice = !stretch && (flags & ZR_BIT_DOUBLE);
    const int k = twice ? 2 : 1;
    // The source rectangle is cut to the source; straight and doubled copies move D with it.
    if (S.x < 0) {
        if (!stretch) D.x -= S.x * k, D.w += S.x * k;
        S.w += S.x, S.x = 0;
    }
    if (S.y < 0) {
        if (!stretch) D.y -= S.y * k, D.h += S.y * k;
        S.h += S.y, S.y = 0;
    }
    S.w = std::min(S.w, sw - S.x);
    S.h = std::min(S.h, sh - S.y);
    if (S.w <= 0 || S.h <= 0 || D.w <= 0 || D.h <= 0) return map;
    auto set = [&](int dx, int dy, int sx, int sy) {
        ASSERT_TRUE(dx >= 0 && dx < dw && dy >= 0 && dy < dh && sx >= 0 && sx < sw && sy >= 0 && sy < sh);
        map[static_cast<size_t>(dy * dw + dx)] = sy * sw + sx;
    };
    if (stretch) {
        if (D.x + D.w > dw) S.w = S.w * (dw - D.x) / D.w, D.w = dw - D.x;
        if (D.y + D.h > dh) S.h = S.h * (dh - D.y) / D.h, D.h = dh - D.y;
        if (D.x < 0) {
            int v = D.x + D.w, n = S.w * v / D.w;
            S.x += S.w - n, S.w = n, D.w = v, D.x = 0;
        }
        if (D.y < 0) {
            int v = D.y + D.h, n = S.h * v / D.h;
            S.y += S.h - n, S.h = n, D.h = v, D.y = 0;
        }
        if (S.w <= 0 || S.h <= 0 || D.w <= 0 || D.h <= 0) return map;
        int64_t xstep = int64_t{S.w} * 65536 / D.w, ystep = int64_t{S.h} * 65536 / D.h;
        if (flags & ZR_BIT_KEEP_ASPECT) xstep = ystep;
        for (int r = 0; r < D.h; ++r) {
            if ((flags & ZR_BIT_SCANLINES) && (r & 1)) continue;
            int64_t sy = r * ystep >> 16;
            if (sy >= S.h) continue;
            for (int j = 0; j < D.w; ++j) {
                int64_t sx = j * xstep >> 16;
                if (sx < S.w) set(D.x + j, D.y + r, S.x + static_cast<int>(sx), S.y + static_cast<int>(sy));
            }
        }
        return map;
    }
    if (twice) {
        if (D.x + D.w > dw) D.w = dw - D.x;
        if (D.y + D.h > dh) D.h = dh - D.y;
        if (D.x < 0) S.x += (-D.x) / 2, S.w -= (-D.x) / 2, D.w += D.x, D.x = 0;
        if (D.y < 0) S.y += (-D.y) / 2, S.h -= (-D.y) / 2, D.h += D.y, D.y = 0;
        if (flags & ZR_BIT_CENTER) {
            if (2 * S.w > D.w)
                S.x += (S.w - D.w / 2) >> 1;
            else
                D.x += (D.w - 2 * S.w) >> 1;
            if (2 * S.h > D.h)
                S.y += (S.h - D.h / 2) >> 1;
            else
                D.y += (D.h - 2 * S.h) >> 1;
        }
        int w = std::min(S.w, D.w / 2), h = std::min(S.h, D.h / 2);
        w = std::min({w, sw - S.x, (dw - D.x) / 2});
        h = std::min({h, sh - S.y, (dh - D.y) / 2});
        for (int r = 0; r < 2 * h; ++r) {
            if ((flags & ZR_BIT_SCANLINES) && (r & 1)) continue;
            for (int j = 0; j < 2 * w; ++j) set(D.x + j, D.y + r, S.x + j / 2, S.y + r / 2);
        }
        return map;
    }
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
    if (D.x + D.w > dw) D.w = dw - D.x;
    if (D.y + D.h > dh) D.h = dh - D.y;
    if (D.x < 0) S.x -= D.x, S.w += D.x, D.w += D.x, D.x = 0;
    if (D.y < 0) S.y -= D.y, S.h += D.y, D.h += D.y, D.y = 0;
    int w = std::min({S.w, D.w, sw - S.x}), h = std::min({S.h, D.h, sh - S.y});
    for (int r = 0; r < h; ++r)
        for (int j = 0; j < w; ++j) set(D.x + j, D.y + r, S.x + j, S.y + r);
    return map;
}

struct Member {
    const char *name;
    ZR_BIT_COPY_FN fn;
    int bpp;
    bool transparent;
};

bool is_transparent(const Member &m, const uint8_t *p) {
    if (!m.transparent) return false;
    return m.bpp == 8 ? p[0] == 0 : p[3] == 0;
}

class CopyModel : public pic::Fixture, public testing::WithParamInterface<Member> {};

TEST_P(CopyModel, RandomRectanglesAndFlagsMatchTheModel) {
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

INSTANTIATE_TEST_SUITE_P(Members, CopyModel,
                         testing::Values(Member{"soft_8", zr_bit_copy_soft_8, 8, false},
                                         Member{"transp_soft_8", zr_bit_copy_transp_soft_8, 8, true},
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
