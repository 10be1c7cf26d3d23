// The surface model of the video service: blits within one surface.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/headless/hl_display.h"
#include "platform/pl_video.h"

namespace {

constexpr int kW = 5, kH = 6;  // a surface of 32-bit pixels

// Every pixel of the surface, row by row.
std::vector<std::uint32_t> pixels(pl::Surface s) {
    pl::Locked l;
    EXPECT_EQ(pl::video().lock(s, &l), pl::DdResult::ok);
    std::vector<std::uint32_t> out(kW * kH);
    for (int y = 0; y < kH; y++) std::memcpy(&out[y * kW], l.bits + y * l.pitch, kW * 4);
    pl::video().unlock(s);
    return out;
}

// A blit from a surface onto itself gives what a copy of the untouched source would: rows and
// pixels that overlap are read before they are written, whichever way the picture moves.
TEST(PlatformVideo, BlitWithinOneSurfaceReadsEveryPixelBeforeWritingIt) {
    const struct {
        pl::Rect src, dst;
    } cases[] = {
        {{0, 0, kW, 4}, {0, 2, kW, 6}},  // down
        {{0, 2, kW, 6}, {0, 0, kW, 4}},  // up
        {{0, 0, 3, kH}, {2, 0, 5, kH}},  // right
        {{2, 0, 5, kH}, {0, 0, 3, kH}},  // left
        {{0, 0, 4, 5}, {1, 1, 5, 6}},    // down and right
    };
    for (const auto &c : cases) {
        hl::display_reset();
        pl::VideoService &v = pl::video();
        ASSERT_EQ(v.create_device(), pl::DdResult::ok);
        pl::Surface s;
        ASSERT_EQ(v.create_offscreen(kW, kH, &s), pl::DdResult::ok);
        for (int y = 0; y < kH; y++)
            for (int x = 0; x < kW; x++) {
                pl::Rect one{x, y, x + 1, y + 1};
                ASSERT_EQ(v.fill(s, &one, static_cast<std::uint32_t>(y * 16 + x)), pl::DdResult::ok);
            }
        std::vector<std::uint32_t> want = pixels(s);
        const std::vector<std::uint32_t> before = want;
        for (int y = 0; y < height(c.dst); y++)
            for (int x = 0; x < width(c.dst); x++)
                want[(c.dst.top + y) * kW + c.dst.left + x] = before[(c.src.top + y) * kW + c.src.left + x];

        ASSERT_EQ(v.blt(s, &c.dst, s, &c.src), pl::DdResult::ok);
        EXPECT_EQ(pixels(s), want) << c.dst.left << "," << c.dst.top;
    }
}

}  // namespace
