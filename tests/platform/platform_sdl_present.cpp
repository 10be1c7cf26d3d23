// The SDL back end's fullscreen picture on a real (virtual) display: a mode's picture, scaled to
// the window keeping its aspect, shows the same pixels as SDL's own nearest-pixel stretch of it,
// with black bars beside it; at 8 bits through the palette, at 32 as it is. Skips itself when no
// display can be opened.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/pl.h"
#include "platform/pl_sdl.h"
#include "platform/pl_sdl_display.h"
#include "platform/pl_video.h"
#include "platform/pl_window.h"
#include "platform/sdl/sdl_init.h"
#include "tests/platform/sdl_test_window.h"

namespace {

void pump() {
    pl::Msg m;
    for (int i = 0; i < 5; i++) {
        while (pl::win().peek_message(&m, true)) pl::win().dispatch_message(m);
        pl::sleep_ms(20);
    }
}

// The colour of a mode's pixel at x, y as the pattern below writes it, as 0xRRGGBB.
std::uint32_t pattern(int bpp, int x, int y, const pl::Rgb *palette) {
    if (bpp == 8) {
        const pl::Rgb &c = palette[(x * 7 + y * 13) & 255];
        return std::uint32_t(c.r) << 16 | std::uint32_t(c.g) << 8 | c.b;
    }
    return std::uint32_t(x * 5 & 255) << 16 | std::uint32_t(y * 3 & 255) << 8 | ((x ^ y) & 255);
}

TEST(SdlPresent, FullscreenPicturesAreSdlsOwnStretch) {
    pl::install_sdl();
    if (!std::getenv("DISPLAY") || !pl::sdl_ensure_video()) GTEST_SKIP() << "no display";
    pl::Wnd w = sdl_test::open_window("ZRVANTO-PRESENT", pl::ws::popup, pl::Rect{0, 0, 640, 480});
    ASSERT_TRUE(w.v);
    pump();
    pl::Rgb palette[256];
    for (int i = 0; i < 256; i++)
        palette[i] = pl::Rgb{static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i),
                             static_cast<std::uint8_t>(i * 37)};

    // On a 1280 x 1024 screen: four times the size (with bars on two sides or on all four), 1.6
    // times, twice, and a 32-bit picture.
    const struct {
        int w, h, bpp;
    } modes[] = {{320, 240, 8}, {320, 200, 8}, {800, 600, 8}, {320, 240, 32}, {640, 480, 8}};
    pl::VideoService &v = pl::video();
    for (const auto &mode : modes) {
        SCOPED_TRACE(testing::Message() << mode.w << "x" << mode.h << "x" << mode.bpp);
        ASSERT_EQ(v.create_device(), pl::DdResult::ok);
        ASSERT_EQ(v.set_cooperative(w, 0), pl::DdResult::ok);
        ASSERT_EQ(v.set_display_mode(mode.w, mode.h, mode.bpp, 0, false), pl::DdResult::ok);
        pl::Surface primary, back;
        ASSERT_EQ(v.create_primary(true, &primary), pl::DdResult::ok);
        ASSERT_EQ(v.attached_back(primary, &back), pl::DdResult::ok);
        pump();
        if (mode.bpp == 8) {
            ASSERT_EQ(v.set_palette(0, 256, palette), pl::DdResult::ok);
        }
        pl::Locked l;
        ASSERT_EQ(v.lock(back, &l), pl::DdResult::ok);
        for (int y = 0; y < mode.h; y++)
            for (int x = 0; x < mode.w; x++) {
                std::uint8_t *p = l.bits + static_cast<std::ptrdiff_t>(y) * l.pitch;
                if (mode.bpp == 8) {
                    p[x] = static_cast<std::uint8_t>((x * 7 + y * 13) & 255);
                } else {
                    const std::uint32_t c = pattern(32, x, y, palette);
                    std::memcpy(p + 4 * x, &c, 4);  // b, g, r, x
                }
            }
        v.unlock(back);
        pl::sdl_capture_next();
        ASSERT_EQ(v.flip(primary), pl::DdResult::ok);
        std::vector<std::uint32_t> shown;
        int ow = 0, oh = 0;
        ASSERT_TRUE(pl::sdl_captured(&shown, &ow, &oh));

        // SDL's stretch of the picture into the place it is shown at.
        const double s = std::min(static_cast<double>(ow) / mode.w, static_cast<double>(oh) / mode.h);
        const int dw = static_cast<int>(mode.w * s), dh = static_cast<int>(mode.h * s);
        std::vector<std::uint32_t> picture(static_cast<std::size_t>(mode.w) * mode.h);
        for (int y = 0; y < mode.h; y++)
            for (int x = 0; x < mode.w; x++)
                picture[static_cast<std::size_t>(y) * mode.w + x] = pattern(mode.bpp, x, y, palette);
        const std::vector<std::uint32_t> want =
            pl::sdl_stretched(picture, mode.w, mode.h, ow, oh, (ow - dw) / 2, (oh - dh) / 2, dw, dh);
        long wrong = 0;
        for (std::size_t i = 0; i < want.size(); i++)
            if ((shown[i] & 0xFFFFFF) != (want[i] & 0xFFFFFF) && wrong++ == 0)
                ADD_FAILURE() << "first at " << i % ow << "," << i / ow << " in " << ow << "x" << oh;
        EXPECT_EQ(wrong, 0);
        v.release_device();
    }
    pl::win().destroy_window(w);
    pl::win().unregister_class("ZRVANTO-PRESENT");
    // A renderer asked for by name gets a window made for OpenGL, whose library SDL's quit unloads;
    // the leak checker would then report that library's own blocks as an unknown module's.
    if (!std::getenv("SDL_RENDER_DRIVER")) pl::sdl_quit();
}

}  // namespace
