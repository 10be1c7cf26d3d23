// Video modes: the start-up choice, the failure messages of the start-up check and of the apply,
// the fallback to the desktop mode, and the mask analysis.
#include "tests/display/dsp_support.h"

namespace {

using dsp::count_of;
using dsp::DspTest;
using dsp::mode;

TEST_F(DspTest, StartModeChoice) {
    struct Case {
        // The third resolution is well formed but not in the list, and the fourth lacks its depth.
        // Both end as if there were no setting, at index 2, the first mode of the desktop's size
        // and depth.
        const char *resolution;
        int16_t current;
    } cases[] = {{"800x600x8", 0}, {nullptr, 2}, {"999x999x8", 2}, {"800x600", 2}};
    for (const Case &c : cases) {
        TearDown();
        SetUp();
        // Two refresh rates of each size: the settings mode is the first, the desktop the last.
        hl::set_modes(
            {mode(800, 600, 8, 60), mode(800, 600, 8, 75), mode(1024, 768, 32, 60), mode(1024, 768, 32, 75)});
        // Null means no Resolution line at all. It has to be tested here and in the message below,
        // since neither a std::string nor a stream may be given a null character pointer.
        if (c.resolution) ini(std::string("Resolution=") + c.resolution + "\n");
        ASSERT_EQ(zr_dsp_init(&app), 1);
        EXPECT_EQ(g_dsp.current, c.current) << (c.resolution ? c.resolution : "none");
        EXPECT_EQ(g_dsp.desktop, 3);
        EXPECT_EQ(g_dsp.windowed, 3);
    }
}

TEST_F(DspTest, NoDesktopModeIsCheckedTwiceThenRefused) {
    // The simulated desktop is 1024 x 768 at 32 bits, which this list does not contain.
    hl::set_modes({mode(640, 480, 8), mode(800, 600, 8)});
    EXPECT_EQ(zr_dsp_init(&app), 0);
    ASSERT_EQ(hl::boxes().size(), 2u);
    // Searching backwards from position 0 can match only at the very start, so this checks the
    // beginning of the message and leaves the rest open.
    EXPECT_EQ(hl::boxes()[0].text.rfind("We could not determine the graphic mode.", 0), 0u);
    EXPECT_EQ(hl::boxes()[1].text, hl::boxes()[0].text);
    EXPECT_EQ(zr_dsp_mode_count(), 2);  // the second check starts a fresh list
}

TEST_F(DspTest, StartUpCheckFailures) {
    struct Case {
        const char *call, *text;
    } cases[] = {
        {"dd.create", "DirectDraw Init FAILED 01"},      {"dd.interface2", "DirectDraw Init FAILED 02"},
        {"dd.cooperative", "DirectDraw Init FAILED 03"}, {"dd.caps", "DirectDraw Init FAILED 03A"},
        {"dd.enum_modes", "DirectDraw Init FAILED 03B"}, {"dd.display_mode", "DirectDraw Init FAILED 03C"}};
    for (const Case &c : cases) {
        TearDown();
        SetUp();
        // Both rounds of the start-up check are made to fail at the same call, so each leaves its
        // own box and its own close message.
        hl::fail(c.call, 1, 2);
        EXPECT_EQ(zr_dsp_init(&app), 0) << c.call;
        ASSERT_EQ(hl::boxes().size(), 2u) << c.call;
        EXPECT_EQ(hl::boxes()[0].text, c.text);
        EXPECT_EQ(hl::boxes()[0].caption, "Zrvanto");
        EXPECT_EQ(count_of(hl::queued(), pl::msg::close), 2) << c.call;
    }
    // One failure only: the second check succeeds.
    TearDown();
    SetUp();
    hl::fail("dd.caps");
    EXPECT_EQ(zr_dsp_init(&app), 1);
    EXPECT_EQ(hl::boxes().size(), 1u);
}

TEST_F(DspTest, FindModeSkipsStandardVgaAndTheListGrows) {
    std::vector<pl::VideoMode> modes = {mode(320, 200, 8, 70, pl::ddmode::standard_vga),
                                        mode(320, 200, 8, 70, pl::ddmode::mode_x)};
    for (int i = 0; i < 150; i++) modes.push_back(mode(400 + i, 300, 8));
    modes.push_back(mode(1024, 768, 32));
    hl::set_modes(modes);
    hl::set_standard_vga_caps(true);
    ASSERT_EQ(zr_dsp_init(&app), 1);
    // 2 low modes, 150 in the loop and the desktop mode make 153.
    EXPECT_EQ(zr_dsp_mode_count(), 153);
    EXPECT_EQ(zr_dsp_mode(0)->flags, ZR_MODE_X);  // the menu build makes Standard VGA modes Mode X
    // Put back by hand, since the menu build has just changed it. The search must now pass over
    // index 0 and return its twin of equal size and depth at index 1.
    g_dsp.modes[0].flags = ZR_MODE_STANDARD_VGA;
    EXPECT_EQ(zr_dsp_find_mode(320, 200, 8), 1);
    // 520 is 400 + 120, and the loop's modes start at index 2, so the index is 122.
    EXPECT_EQ(zr_dsp_find_mode(520, 300, 8), 122);
    EXPECT_EQ(zr_dsp_find_mode(320, 200, 16), -1);
}

TEST_F(DspTest, SwitchFailuresFallBackThenClose) {
    ASSERT_TRUE(start());
    int16_t target = zr_dsp_find_mode(800, 600, 32);
    // A single failure: the target mode cannot be set up but the desktop mode after it can, so the
    // program keeps running and ready stays 1.
    hl::fail("dd.create_primary");
    EXPECT_EQ(zr_dsp_switch_mode(target), ZR_SWITCH_FALLBACK);
    EXPECT_EQ(g_dsp.current, g_dsp.desktop);
    EXPECT_EQ(ready, 1);
    EXPECT_EQ(hl::boxes().back().text,
              "An error occured while switching video mode. Using default video mode.");

    // Now the attempt at the target and the fallback to the desktop both fail. Nothing is left to
    // draw on, so a close message is queued and ready drops to 0.
    hl::fail("dd.create_primary", 1, 2);
    EXPECT_EQ(zr_dsp_switch_mode(target), ZR_SWITCH_FAILED);
    EXPECT_EQ(hl::boxes().back().text, "Error switching mode, Quitting!");
    EXPECT_EQ(hl::boxes().back().caption, "Fatal Error");
    EXPECT_EQ(count_of(hl::queued(), pl::msg::close), 1);
    EXPECT_EQ(ready, 0);

    // Indices below the list and past its end are refused, a result distinct from a failed switch.
    EXPECT_EQ(zr_dsp_switch_mode(-1), ZR_SWITCH_REFUSED);
    EXPECT_EQ(zr_dsp_switch_mode(500), ZR_SWITCH_REFUSED);
}

TEST_F(DspTest, SixteenBitScreenOnAnEightBitSurfaceFallsBack) {
    params.depth = 16;
    g_zr_dsp_state.format = {5, 6, 5, 8, 3, -3};  // the screen converts in the format known so far
    ASSERT_TRUE(start());
    EXPECT_EQ(vs().bpp, 16);
    // There is no slot that writes 16-bit pixels to an 8-bit surface, so the mode cannot be used
    // although it is in the list, and the switch ends on the 32-bit desktop mode.
    EXPECT_EQ(zr_dsp_switch_mode(zr_dsp_find_mode(640, 480, 8)), ZR_SWITCH_FALLBACK);
    EXPECT_EQ(cur().bpp, 32);
}

TEST_F(DspTest, MaskAnalysis) {
    struct Case {
        uint16_t mask;
        int16_t shift;
        uint8_t bits;
    } cases[] = {{0xF800, 8, 5}, {0x07E0, 3, 6}, {0x001F, -3, 5}, {0x7C00, 7, 5}, {0x03E0, 2, 5}, {0, -8, 0}};
    for (const Case &c : cases) {
        // Preset to a value no case expects, so an output left unwritten is noticed.
        int16_t shift = 99;
        uint8_t bits = 99;
        zr_dsp_mask_shift(c.mask, &shift, &bits);
        EXPECT_EQ(shift, c.shift) << std::hex << c.mask;
        EXPECT_EQ(bits, c.bits) << std::hex << c.mask;
    }
    // Two separate groups of five: the set bits are counted wherever they stand, not as one run.
    EXPECT_EQ(zr_dsp_count_bits(0xF81F), 10);
}

TEST_F(DspTest, SixteenBitSurfacesTakeTheirFormatFromTheMasks) {
    for (bool m555 : {true, false}) {
        TearDown();
        SetUp();
        // The last argument selects 5-5-5 masks for the surface, otherwise 5-6-5. Only green's bit
        // count and the shifts of red and green differ between the two.
        hl::set_modes({mode(640, 480, 16, 60, 0, m555), mode(1024, 768, 32)});
        ini("Resolution=640x480x16\nFullscreen=1\n");
        ASSERT_TRUE(start());
        ASSERT_EQ(cur().bpp, 16);
        EXPECT_EQ(g_zr_dsp_state.format.green_bits, m555 ? 5 : 6);
        EXPECT_EQ(g_zr_dsp_state.format.red_shift, m555 ? 7 : 8);
        // Palette entry 1 pure red shows as the top bits of the red mask.
        ZR_PALETTE pal{};
        pal.colors[3] = 255;
        zr_pal_use(&pal);
        // The first pixel of the virtual screen appears on the surface at the screen's own
        // position, hence the offset from vs().x and vs().y below, times 2 bytes a pixel.
        vs().pixels[0] = 1;
        zr_dsp_put_bitmap(&vs(), 0);
        zr_dsp_show();
        const hl::Frame &f = hl::last_frame();
        ASSERT_EQ(f.bpp, 16);
        std::size_t at = (static_cast<std::size_t>(vs().y) * f.width + vs().x) * 2;
        // The low byte comes first. Full red, 255, moved by 8 and masked gives 0xF800, and moved
        // by 7 gives 0x7C00.
        uint16_t px = static_cast<uint16_t>(f.pixels[at] | f.pixels[at + 1] << 8);
        EXPECT_EQ(px, m555 ? 0x7C00 : 0xF800);
    }
}

TEST_F(DspTest, CloseReturnsToTheDesktopMode) {
    ini("Resolution=640x480x8\nFullscreen=1\n");
    ASSERT_TRUE(start());
    ASSERT_TRUE(hl::video_fullscreen());
    zr_dsp_shutdown();
    EXPECT_EQ(hl::video_mode_in_force().width, 1024);
    EXPECT_FALSE(hl::video_fullscreen());
    std::string text = ini_text();
    // The settings must describe the mode that was played in, not the desktop mode that the
    // shutdown has just gone back to.
    EXPECT_NE(text.find("Fullscreen=1"), std::string::npos) << text;
    EXPECT_NE(text.find("Resolution=640x480x8"), std::string::npos) << text;
}

TEST_F(DspTest, OnlyADesktopSmallerThan640x480BothWaysIsNotRestoredAtClose) {
    struct Case {
        int w, h;
        bool restored;
    } cases[] = {{320, 240, false}, {640, 400, true}, {400, 480, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        TearDown();
        SetUp();
        // The mode list, the desktop and the screen size have to agree, because a desktop mode
        // missing from the list makes the start fail.
        hl::set_modes({mode(320, 200, 8), mode(c.w, c.h, 32)});
        hl::set_desktop(mode(c.w, c.h, 32));
        hl::set_screen(c.w, c.h, pl::Rect{0, 0, c.w, c.h});
        ini("Resolution=320x200x8\nFullscreen=1\n");
        ASSERT_TRUE(start());
        ASSERT_EQ(cur().height, 200);
        zr_dsp_shutdown();
        // Heights are compared because a 320 x 240 desktop has the same width as the 320 x 200
        // mode. Only 320 x 240 is below 640 and below 480 at once; the other two reach one of the
        // limits.
        EXPECT_EQ(hl::video_mode_in_force().height, c.restored ? c.h : 200);
    }
}

}  // namespace
