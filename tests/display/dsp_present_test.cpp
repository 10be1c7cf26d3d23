// Renderer slots and presentation: the bytes each (virtual, surface) depth pair writes on a
// surface whose rows carry padding, clipping at the surface's edges, the virtual-screen resize
// and the lock and show failure paths.
#include <cstring>

#include "tests/display/dsp_support.h"

namespace {

using dsp::bitmap_over;
using dsp::count_of;
using dsp::DspTest;
using dsp::mode;

// Fill value of the test surfaces: a byte that no longer holds it has been written to.
constexpr uint8_t kUntouched = 0xAA;

// Owns the bytes that locked() lends out, so a pl::Locked taken from it is good only while this
// object lives and its vector is not resized.
struct Surface {
    int w, h, bpp, pitch;
    std::vector<uint8_t> bytes;
    pl::Locked locked() {
        return pl::Locked{bytes.data(), pitch, static_cast<uint32_t>(w), static_cast<uint32_t>(h)};
    }
};

Surface surface(int w, int h, int bpp) {
    // Three extra bytes a row: 5 pixels at 32 bits take 20 bytes and the pitch is 23. Code that
    // steps by width instead of pitch drifts from the second row on.
    Surface s{w, h, bpp, w * bpp / 8 + 3, {}};
    s.bytes.assign(static_cast<std::size_t>(s.pitch) * h, kUntouched);
    return s;
}

ZR_PALETTE test_palette() {
    ZR_PALETTE p{};
    // The three components grow at different rates, so swapped channels are noticed: entry 5 is
    // 50, 101, 152. Larger entries wrap in the cast, as entry 26 does, whose red of 260 becomes 4.
    for (int i = 0; i < 256; i++) {
        p.colors[3 * i] = static_cast<uint8_t>(i * 10);
        p.colors[3 * i + 1] = static_cast<uint8_t>(i * 20 + 1);
        p.colors[3 * i + 2] = static_cast<uint8_t>(i * 30 + 2);
    }
    return p;
}

// The bytes one source pixel becomes on a surface of depth s.
std::vector<uint8_t> expected(int v, int s, uint32_t pixel, const ZR_PALETTE &p) {
    if (v == 8) {
        uint8_t r = p.colors[3 * pixel], g = p.colors[3 * pixel + 1], b = p.colors[3 * pixel + 2];
        switch (s) {
            case 8:
                return {static_cast<uint8_t>(pixel)};
            case 16: {
                // Entry 1 is 10, 21, 32: red gives 0x0800, green 0x00A0 and blue 0x0004, together
                // 0x08A4, stored as A4 08.
                uint16_t x =
                    static_cast<uint16_t>((r & 0xF8) << 8 | (g & 0xFC) << 3 | (b & 0xF8) >> 3);  // 565
                return {static_cast<uint8_t>(x), static_cast<uint8_t>(x >> 8)};
            }
            case 24:
                return {b, g, r};
            default:
                // From an 8-bit source the fourth byte is written as 0, unlike the 16-bit source
                // further down, which leaves it alone.
                return {b, g, r, 0};
        }
    }
    uint16_t x = static_cast<uint16_t>(pixel);
    if (s == 16) return {static_cast<uint8_t>(x), static_cast<uint8_t>(x >> 8)};
    // Each component is moved to the top of its byte and cut to five bits, green too although it
    // has six. 0x1234 becomes A0 40 10, and white 0xFFFF becomes F8 F8 F8 rather than FF FF FF.
    std::vector<uint8_t> out = {static_cast<uint8_t>((x << 3) & 0xF8), static_cast<uint8_t>((x >> 3) & 0xF8),
                                static_cast<uint8_t>((x >> 8) & 0xF8)};
    if (s == 32) out.push_back(kUntouched);  // the fourth byte stays as it was
    return out;
}

TEST_F(DspTest, SlotsWriteEveryDepthPairInsideTheSurface) {
    const ZR_PALETTE pal = test_palette();
    const uint16_t pixels16[6] = {0xF800, 0x07E0, 0x001F, 0xFFFF, 0x8410, 0x1234};
    struct Pair {
        int v, s;
    } pairs[] = {{8, 8}, {8, 16}, {8, 24}, {8, 32}, {16, 16}, {16, 24}, {16, 32}};
    for (const Pair &pr : pairs) {
        pl::SurfaceDesc desc{
            5, 4, pr.s, pr.s == 16 ? 0xF800u : 0, pr.s == 16 ? 0x07E0u : 0, pr.s == 16 ? 0x001Fu : 0};
        g_zr_dsp_state.format = {5, 6, 5, 8, 3, -3};
        ASSERT_EQ(zr_dsp_install_slots(pr.v, desc), 1) << pr.v << "/" << pr.s;
        // After the install, because that is what chooses the member called here. An 8-bit surface
        // takes the palette indices unchanged, so no table is needed for it.
        if (pr.s != 8) g_zr_dsp_slots.set_palette(&pal);
        // A 3 x 2 picture at (1, 1), and a second one hanging over the bottom-right corner.
        for (int place = 0; place < 2; place++) {
            Surface s = surface(5, 4, pr.s);
            std::vector<uint8_t> src(6 * (pr.v / 8));
            for (int i = 0; i < 6; i++) {
                if (pr.v == 8)
                    src[i] = static_cast<uint8_t>(i + 1);
                else
                    std::memcpy(&src[2 * i], &pixels16[i], 2);
            }
            ZR_BITMAP b = bitmap_over(src, 3, 2, pr.v);
            // At (3, 3) on the 5 x 4 surface only columns 3 and 4 of the picture's first row are
            // visible, two pixels out of six.
            b.x = place ? 3 : 1;
            b.y = place ? 3 : 1;
            pl::Locked l = s.locked();
            g_zr_dsp_slots.present(&l, &b);
            int bpp = pr.s / 8;
            for (int y = 0; y < 4; y++)
                for (int x = 0; x < s.pitch; x++) {
                    // Works backwards from a surface byte to the source pixel that should cover
                    // it. A negative sx or sy means the byte lies left of the picture or above it.
                    int px = x / bpp, sx = px - b.x, sy = y - b.y;
                    uint8_t want = kUntouched;
                    // The first condition is needed for the padding: at 32 bits, bytes 20 to 22
                    // count as pixel 5, which the picture placed at 3 would cover with its column
                    // 2, yet they must stay untouched.
                    if (x < 5 * bpp && sx >= 0 && sx < 3 && sy >= 0 && sy < 2) {
                        int i = sy * 3 + sx;
                        uint32_t value = pr.v == 8 ? src[i] : pixels16[i];
                        want = expected(pr.v, pr.s, value, pal)[x % bpp];
                    }
                    ASSERT_EQ(s.bytes[y * s.pitch + x], want)
                        << pr.v << "/" << pr.s << " place " << place << " byte " << x << " row " << y;
                }
        }
    }
    // Pairs without a slot: virtual screens of 24 and 32 bits, 16 bits onto 8, and a surface of 15
    // bits. The install must return 0 for them.
    pl::SurfaceDesc none{5, 4, 32, 0, 0, 0};
    EXPECT_EQ(zr_dsp_install_slots(24, none), 0);
    EXPECT_EQ(zr_dsp_install_slots(32, none), 0);
    none.bpp = 8;
    EXPECT_EQ(zr_dsp_install_slots(16, none), 0);
    none.bpp = 15;
    EXPECT_EQ(zr_dsp_install_slots(8, none), 0);
}

// Wide pictures take the vectorised rows where the processor has them: every pixel of the game's
// sizes, of a width with a tail and of a picture clipped on the left is its palette entry, and
// nothing around it is touched.
TEST_F(DspTest, WidePicturesPresentEveryPixelThroughThePalette) {
    const ZR_PALETTE pal = test_palette();
    pl::SurfaceDesc desc{1300, 4, 32, 0, 0, 0};
    ASSERT_EQ(zr_dsp_install_slots(8, desc), 1);
    g_zr_dsp_slots.set_palette(&pal);
    struct Case {
        int w, x;
    } cases[] = {{320, 0}, {1280, 3}, {333, 1}, {200, -71}, {63, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "width " << c.w << " at " << c.x);
        Surface s = surface(1300, 4, 32);
        std::vector<uint8_t> src(static_cast<size_t>(c.w) * 3);
        // i * 73 alone would repeat after 256 pixels. Adding i / 7 breaks the repetition, so
        // pixels taken from the wrong block are noticed.
        for (size_t i = 0; i < src.size(); i++) src[i] = static_cast<uint8_t>(i * 73 + i / 7);
        ZR_BITMAP b = bitmap_over(src, c.w, 3);
        b.x = static_cast<int16_t>(c.x);
        b.y = 1;
        pl::Locked l = s.locked();
        g_zr_dsp_slots.present(&l, &b);
        for (int y = 0; y < 4; y++)
            for (int x = 0; x < s.pitch; x++) {
                int sx = x / 4 - c.x, sy = y - 1;
                uint8_t want = kUntouched;
                if (x < 1300 * 4 && sx >= 0 && sx < c.w && sy >= 0 && sy < 3)
                    want = expected(8, 32, src[static_cast<size_t>(sy) * c.w + sx], pal)[x % 4];
                ASSERT_EQ(s.bytes[static_cast<size_t>(y) * s.pitch + x], want)
                    << "byte " << x << " row " << y;
            }
    }
}

// A member reads only bitmaps with the pixel size it steps through; others (a 4-bit picture, a
// 16-bit screen that could not be converted) would be read past their ends.
TEST_F(DspTest, PresentReadsOnlyBitmapsOfItsOwnPixelSize) {
    struct Pair {
        int v, s, bitmap_bpp;
    } pairs[] = {{8, 8, 4}, {8, 32, 4}, {8, 16, 16}, {16, 16, 8}, {16, 24, 8}, {16, 32, 8}, {16, 32, 4}};
    for (const Pair &pr : pairs) {
        pl::SurfaceDesc desc{
            5, 4, pr.s, pr.s == 16 ? 0xF800u : 0, pr.s == 16 ? 0x07E0u : 0, pr.s == 16 ? 0x001Fu : 0};
        ASSERT_EQ(zr_dsp_install_slots(pr.v, desc), 1);
        Surface s = surface(5, 4, pr.s);
        // The buffer is sized for the bitmap's real depth, so a member stepping through it with a
        // larger pixel size would leave it.
        std::vector<uint8_t> src(static_cast<std::size_t>(zr_bit_image_bytes(pr.bitmap_bpp, 5, 4)), 1);
        ZR_BITMAP b = bitmap_over(src, 5, 4, pr.bitmap_bpp);
        pl::Locked l = s.locked();
        g_zr_dsp_slots.present(&l, &b);
        // Nothing may have been written, padding included: the whole picture is skipped, not just
        // the part that would be read past the end.
        EXPECT_EQ(std::count(s.bytes.begin(), s.bytes.end(), kUntouched), static_cast<long>(s.bytes.size()))
            << pr.v << "/" << pr.s << " with a " << pr.bitmap_bpp << "-bit bitmap";
    }

    // A 16-bit virtual screen while no 16-bit format is known stays at 8 bits: it is not presented.
    hl::set_modes({mode(1024, 768, 32)});
    g_zr_dsp_state.format = {};
    params.depth = 16;
    ASSERT_TRUE(start());
    EXPECT_EQ(vs().bpp, 8);
    EXPECT_EQ(zr_dsp_present(), 1);
}

TEST_F(DspTest, PresentAndPutPixelNeverLeaveTheSurface) {
    pl::SurfaceDesc desc{5, 4, 32, 0, 0, 0};
    ASSERT_EQ(zr_dsp_install_slots(8, desc), 1);
    Surface s = surface(5, 4, 32);
    std::vector<uint8_t> big(40 * 30, 7);
    ZR_BITMAP b = bitmap_over(big, 40, 30);
    // In order: covering the whole surface, wholly to the left, one pixel in the last corner, just
    // past the right edge, just below the bottom, one pixel in the first corner, and close to the
    // top of the int16_t range.
    const int16_t places[][2] = {{-20, -10}, {-100, 0}, {4, 3}, {5, 0}, {0, 4}, {-39, -29}, {30000, 30000}};
    for (auto &p : places) {
        b.x = p[0];
        b.y = p[1];
        pl::Locked l = s.locked();
        g_zr_dsp_slots.present(&l, &b);
        // The same coordinates go to put_pixel, for which only (4, 3) lies on the surface.
        g_zr_dsp_slots.put_pixel(&l, p[0], p[1], 3);
    }
    for (int y = 0; y < 4; y++)
        for (int x = 20; x < s.pitch; x++) EXPECT_EQ(s.bytes[y * s.pitch + x], kUntouched);
}

TEST_F(DspTest, WindowFramesShowTheClientThroughPaddedSurfaces) {
    hl::set_pitch_padding(12);
    ASSERT_TRUE(start());
    ZR_PALETTE pal = test_palette();
    zr_pal_use(&pal);
    for (int i = 0; i < shared.width * shared.height; i++) shared.pixels[i] = static_cast<uint8_t>(i % 7);
    zr_dsp_put_bitmap(&shared, 0);
    EXPECT_EQ(zr_dsp_show(), 1);
    const hl::Frame &f = hl::last_frame();
    ASSERT_EQ(f.width, 320);
    ASSERT_EQ(f.height, 200);
    ASSERT_EQ(f.bpp, 32);
    // Pixel 321 is the second one of the second row and the last index closes the picture, so rows
    // slanted by ignoring the padded pitch are noticed. The recorded frame itself is packed, hence
    // the plain 4 * i.
    for (int i : {0, 1, 6, 321, 320 * 200 - 1}) {
        auto want = expected(8, 32, static_cast<uint32_t>(i % 7), pal);
        for (int k = 0; k < 3; k++) EXPECT_EQ(f.pixels[4 * i + k], want[k]) << i;
    }
    // A bitmap larger than the surface, or placed off it, is cut.
    std::vector<uint8_t> big(1500 * 900, 5);
    ZR_BITMAP b = bitmap_over(big, 1500, 900);
    b.x = -300;
    b.y = -100;
    zr_dsp_put_bitmap(&b, 0);
    // With 1 the bitmap is centred and its new position is written back into b: (320 - 1500) / 2 =
    // -590.
    zr_dsp_put_bitmap(&b, 1);
    EXPECT_EQ(b.x, (320 - 1500) / 2);
    EXPECT_EQ(zr_dsp_show(), 1);
}

// The picture cannot grow past the mode in force (640 x 480): a window moved and made wider shows
// the picture at its left and black beside it, never what an earlier place or size left there.
TEST_F(DspTest, AMovedOrResizedWindowShowsNothingOfItsEarlierPicture) {
    ini("Fullscreen=0\nResolution=640x480x32\n");
    ASSERT_TRUE(start());
    ASSERT_EQ(cur().width, 640);
    ZR_PALETTE pal = test_palette();
    zr_pal_use(&pal);
    const pl::Wnd w = g_zr_dsp_window;
    // The user's move and size of the client area, then one frame of colour 5.
    auto place_and_show = [&](int x, int cw, int ch) {
        send(pl::msg::entersizemove);
        pl::Rect outer = pl::win().window_rect(w), c = client();
        // The call takes the outer size, so the width and height of the frame are added to make
        // the client area exactly cw by ch.
        pl::win().set_window_pos(w, x, 100, cw + pl::width(outer) - pl::width(c),
                                 ch + pl::height(outer) - pl::height(c), true, true);
        send(pl::msg::exitsizemove);
        send(pl::msg::activate, pl::wa::active);
        // Filled only after the move has ended, since a resize can change the size and the pixel
        // buffer of the shared bitmap.
        std::memset(shared.pixels, 5, static_cast<std::size_t>(shared.width) * shared.height);
        zr_dsp_put_bitmap(&shared, 0);
        EXPECT_EQ(zr_dsp_show(), 1);
    };
    const std::vector<uint8_t> colour = expected(8, 32, 5, pal);
    auto pixel = [](const hl::Frame &f, int x, int y) {
        const uint8_t *p = &f.pixels[4 * (static_cast<std::size_t>(y) * f.width + x)];
        return std::vector<uint8_t>{p[0], p[1], p[2]};
    };
    // First a client of 640 x 400 that the picture fills to its last pixel, leaving colour 5 on
    // the screen out to column 939.
    place_and_show(300, 640, 400);
    ASSERT_EQ(hl::last_frame().width, 640);
    EXPECT_EQ(pixel(hl::last_frame(), 639, 399), std::vector<uint8_t>(colour.begin(), colour.begin() + 3));
    // Then the window moves left and widens to 900. The picture stops at 640, so the 260 columns
    // beside it lie partly where the first picture was and would show it if they were not cleared.
    place_and_show(0, 900, 380);
    ASSERT_EQ(vs().width, 640);
    ASSERT_EQ(vs().height, 380);
    const hl::Frame &f = hl::last_frame();
    ASSERT_EQ(f.width, 900);
    ASSERT_EQ(f.height, 380);
    // Counted instead of asserted one by one, so a failure is one number and not thousands of
    // messages.
    int stale = 0, picture = 0;
    for (int y = 0; y < f.height; y++)
        for (int x = 0; x < f.width; x++) {
            const bool inside = x < 640;
            const std::vector<uint8_t> p = pixel(f, x, y);
            if (inside && p == std::vector<uint8_t>(colour.begin(), colour.begin() + 3)) picture++;
            if (!inside && p != std::vector<uint8_t>{0, 0, 0}) stale++;
        }
    EXPECT_EQ(picture, 640 * 380);
    EXPECT_EQ(stale, 0) << "pixels beside the picture left from its earlier place";
}

TEST_F(DspTest, ResizeLimitsMarginsAndAspect) {
    app.margin_x = 40;
    app.margin_y = 20;
    ini("Resolution=640x480x8\nFullscreen=1\n");
    ASSERT_TRUE(start());
    ASSERT_EQ(cur().width, 640);
    // The margin is taken off the mode before centring: (640 - 40 - 320) / 2 = 140 across and (480
    // - 20 - 200) / 2 = 130 down.
    EXPECT_EQ(vs().x, (640 - 40 - 320) / 2);
    EXPECT_EQ(vs().y, (480 - 20 - 200) / 2);
    int before = resized;
    // 320 + 300 = 620 is over the limit of 640 - 40 = 600. The request is dropped, not cut down to
    // 600, and the resize callback does not run.
    zr_dsp_resize_virtual(&vs(), 300, 0, &g_dsp.picture);  // beyond the mode less the margin
    EXPECT_EQ(vs().width, 320);
    EXPECT_EQ(resized, before);
    zr_dsp_resize_virtual(&vs(), 280, 0, &g_dsp.picture);
    EXPECT_EQ(vs().width, 600);
    EXPECT_EQ(vs().x, 0);
    EXPECT_EQ(shared.width, 600);
    // The shared bitmap follows the resize and points at the virtual screen's own pixels. A
    // pointer kept from before a resize must not be relied on.
    EXPECT_EQ(shared.pixels, vs().pixels);
    EXPECT_EQ(resized, before + 1);
    EXPECT_EQ(g_dsp.picture.left, 0);
    EXPECT_EQ(g_dsp.picture.right, 600);
    // The two directions are judged apart: the width goes from 600 to 320, while 200 - 10 = 190 is
    // under the minimum and the height stays 200.
    zr_dsp_resize_virtual(&vs(), -280, -10, &g_dsp.picture);  // below the minimum height
    EXPECT_EQ(vs().width, 320);
    EXPECT_EQ(vs().height, 200);

    params.keep_aspect = 1;
    // The height follows from the new width: 420 * 200 / 320 = 262.5, cut to 262.
    zr_dsp_resize_virtual(&vs(), 100, 0, &g_dsp.picture);
    EXPECT_EQ(vs().width, 420);
    EXPECT_EQ(vs().height, 262);
}

TEST_F(DspTest, KeepAspectHoldsTheDerivedSideInsideTheMode) {
    hl::set_modes({mode(1280, 720, 8), mode(1280, 720, 32)});
    hl::set_desktop(mode(1280, 720, 32));
    hl::set_screen(1280, 720, pl::Rect{0, 0, 1280, 692});
    params.keep_aspect = 1;
    ini("Resolution=1280x720x8\nFullscreen=1\n");
    ASSERT_TRUE(start());
    // Asks for the full 1280, which would need a height of 1280 * 200 / 320 = 800. The height is
    // held at the mode's 720 and the width worked back from it, 720 * 320 / 200 = 1152.
    zr_dsp_resize_virtual(&vs(), static_cast<int16_t>(1280 - vs().width), 0, &g_dsp.picture);
    EXPECT_EQ(vs().height, 720);
    EXPECT_EQ(vs().width, 1152);
    // With a height of 800 the centred picture would start above the surface, at -40.
    EXPECT_GE(vs().y, 0);
    zr_dsp_put_bitmap(&shared, 0);
    EXPECT_EQ(zr_dsp_show(), 1);
}

TEST_F(DspTest, LostSurfacesAreRestoredOtherLockErrorsClose) {
    ASSERT_TRUE(start());
    hl::lose_surfaces();
    EXPECT_EQ(zr_dsp_show(), 1);  // restored on the way
    EXPECT_EQ(count_of(hl::queued(), pl::msg::close), 0);

    // An error that is neither a lost surface nor a busy one counts as fatal: a single failed lock
    // queues the close.
    hl::fail("dd.lock");
    zr_dsp_put_bitmap(&shared, 0);
    EXPECT_EQ(count_of(hl::queued(), pl::msg::close), 1);
    // Emptied so that the next count starts from zero.
    hl::clear_queue();

    hl::fail("dd.lock_busy", 0);  // always still drawing: the lock gives up
    zr_dsp_put_bitmap(&shared, 0);
    // Giving up on a busy surface costs this one drawing and must not end the program.
    hl::clear_faults();
    EXPECT_EQ(count_of(hl::queued(), pl::msg::close), 0);
}

TEST_F(DspTest, FullscreenLossWithoutRestoreDrawsLater) {
    ini("Resolution=640x480x8\nFullscreen=1\n");
    ASSERT_TRUE(start());
    hl::lose_surfaces();
    // The surfaces are lost and may not be restored yet. Drawing is then skipped without queueing
    // a close, and once restoring is allowed the next show brings a new frame.
    hl::set_restore_allowed(false);
    zr_dsp_put_bitmap(&shared, 0);
    EXPECT_EQ(count_of(hl::queued(), pl::msg::close), 0);
    int frames = hl::frame_count();
    hl::set_restore_allowed(true);
    EXPECT_EQ(zr_dsp_show(), 1);
    EXPECT_GT(hl::frame_count(), frames);
}

TEST_F(DspTest, FailingFullscreenShowIsReportedOnce) {
    ini("Resolution=640x480x8\nFullscreen=1\n");
    ASSERT_TRUE(start());
    // The copy to the screen now fails at each attempt. Both shows return 0, but the box must
    // appear only with the first, or it would come back with every frame.
    hl::fail("dd.blt", 0);
    EXPECT_EQ(zr_dsp_show(), 0);
    EXPECT_EQ(zr_dsp_show(), 0);
    hl::clear_faults();
    int shown = 0;
    // The comparison adds 1 for a matching box and 0 for another, so unrelated boxes do not
    // disturb the count.
    for (const hl::Box &b : hl::boxes()) shown += b.text == "DDRVAL!=DD_OK";
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(g_dsp.fullscreen, 1);  // the sink went back to fullscreen after the box
}

TEST_F(DspTest, HandlesFailSafelyOnceDestroyed) {
    ASSERT_TRUE(start());
    // Copies of the handles are taken first, because the shutdown may clear the variables that
    // hold them.
    pl::Surface primary = g_dsp.primary, back = g_dsp.back;
    pl::Wnd wnd = g_zr_dsp_window;
    pl::Menu menu = pl::win().get_menu(wnd);
    // Makes sure there was a menu, as the checks on a stale handle below would prove nothing with
    // a handle of 0.
    ASSERT_NE(menu.v, 0u);
    zr_dsp_shutdown();
    pl::Locked l;
    EXPECT_EQ(pl::video().lock(primary, &l), pl::DdResult::failed);
    EXPECT_EQ(pl::video().blt(primary, nullptr, back, nullptr), pl::DdResult::failed);
    pl::win().destroy_window(wnd);
    EXPECT_FALSE(pl::win().set_window_pos(wnd, 0, 0, 10, 10, true, true));
    EXPECT_FALSE(pl::win().post_message(wnd, pl::msg::close, 0, 0));
    // The window's menu went with it.
    EXPECT_FALSE(pl::win().destroy_menu(menu));
    EXPECT_EQ(pl::win().item_count(menu), -1);
    // A new window in the same slot does not answer to the old handle.
    pl::Wnd again =
        pl::win().create_window("ZRVANTO", "x", pl::ws::overlappedwindow, pl::Rect{0, 0, 50, 50}, false);
    ASSERT_NE(again.v, 0u);
    // The handle must hold more than the slot's number, or code still keeping the old one would
    // act on the new window.
    EXPECT_NE(again.v, wnd.v);
    EXPECT_FALSE(pl::win().is_window(wnd));
}

}  // namespace
