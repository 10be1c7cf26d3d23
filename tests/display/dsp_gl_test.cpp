// The display under the OpenGL renderer, on the headless GL service: the mode apply's
// display-settings change and its messages, the renderer's start (context, clears, viewport, the
// OpenGL copies as draw slots), the hardware or software decision and the card table, what the
// display refuses under hardware OpenGL, the Renderer key, and screenshots read back from the frame.
#include <cstring>

#include "display/picture/zr_gl.h"
#include "platform/headless/hl_gl.h"
#include "platform/pl_gl.h"
#include "tests/display/dsp_support.h"

namespace dsp {
namespace {

int g_contexts = 0;

class GlDsp : public DspTest {
  protected:
    void SetUp() override {
        DspTest::SetUp();
        params.renderer_3d = 1;
        g_contexts = 0;
        // The tests' context hook makes the context on the main window.
        g_zr_dsp_state.gl_hooks.context = [](pl::Wnd w, int create) {
            g_contexts++;
            if (create) pl::opengl().create_context(w);
        };
    }
    // A fresh display for the next case of a table.
    void again() {
        TearDown();
        SetUp();
    }
    static int logged(const char *name) { return static_cast<int>(hl::gl_calls_named(name).size()); }
};

TEST_F(GlDsp, EveryDisplaySettingsResultAndItsMessage) {
    hl::gl_set_strings("Microsoft", "GDI Generic");  // software: reports are boxes
    ASSERT_TRUE(start());
    const struct {
        int32_t result;
        const char *text;
    } cases[] = {
        {pl::disp_change::restart, "The computer must be restarted in order for the graphics mode to work."},
        {pl::disp_change::badflags, "An invalid set of flags was passed in."},
        {pl::disp_change::failed, "The display driver failed the specified graphics mode."},
        {pl::disp_change::badmode, "The graphics mode is not supported."},
        {pl::disp_change::badparam, "The graphics mode is not supported."},
        {pl::disp_change::notupdated, "Unable to write settings to the registry."},
        {-6, "Unknown error:"},
        {7, "Unknown error:"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.result);
        hl::clear_boxes();
        hl::gl_set_change_result(c.result);
        EXPECT_EQ(zr_dsp_apply_mode(), 0);
        EXPECT_EQ(ready, 0);
        ASSERT_EQ(hl::boxes().size(), 1u);
        EXPECT_EQ(hl::boxes()[0].text, c.text);
        EXPECT_EQ(hl::boxes()[0].caption, "ChangeDisplaySettings Failed");
    }
    hl::clear_boxes();
    hl::gl_set_change_result(pl::disp_change::successful);
    EXPECT_EQ(zr_dsp_apply_mode(), 1);
    EXPECT_EQ(ready, 1);
    EXPECT_TRUE(hl::boxes().empty());
}

TEST_F(GlDsp, TheChangeAsksForTheCurrentModesSizeFullscreenOrWindowed) {
    ASSERT_TRUE(start(true));
    ASSERT_FALSE(hl::gl_display_changes().empty());
    hl::DisplayChange full = hl::gl_display_changes().back();
    EXPECT_EQ(full.flags, pl::cds::fullscreen);
    EXPECT_EQ(full.settings.fields, pl::dm::pelswidth | pl::dm::pelsheight);
    EXPECT_EQ(full.settings.pels_width, cur().width);
    EXPECT_EQ(full.settings.pels_height, cur().height);
    EXPECT_EQ(full.settings.bits_per_pel, cur().bpp);
    again();
    ASSERT_TRUE(start(false));
    EXPECT_EQ(hl::gl_display_changes().back().flags, 0u);
    // No DirectDraw surface exists: the video device shows nothing.
    EXPECT_EQ(hl::frame_count(), 0);
}

TEST_F(GlDsp, TheStartMakesTheContextOnceAndEveryApplyClearsAndSetsTheViewport) {
    ASSERT_TRUE(start());
    EXPECT_EQ(g_contexts, 1);
    EXPECT_TRUE(hl::gl_context_current());
    EXPECT_EQ(g_zr_dsp_state.opengl, 1);
    auto check_clear = [&] {
        auto c = hl::gl_calls_named("glClearColor");
        ASSERT_FALSE(c.empty());
        EXPECT_EQ(c.back().args, (std::vector<double>{0, 0, 0, 0}));
        EXPECT_EQ(hl::gl_calls_named("glClearDepth").back().args[0], 500.0);
        EXPECT_EQ(hl::gl_calls_named("glClearIndex").back().args[0], 0);
        EXPECT_EQ(hl::gl_calls_named("glClear").back().args[0],
                  double(pl::gl::color_buffer_bit | pl::gl::depth_buffer_bit));
        EXPECT_EQ(
            hl::gl_calls_named("glViewport").back().args,
            (std::vector<double>{double(vs().x), double(vs().y), double(vs().width), double(vs().height)}));
    };
    check_clear();
    EXPECT_EQ(g_zr_dsp_state.draw, zr_bit_copy_gl);
    EXPECT_EQ(g_zr_dsp_state.draw_transparent, zr_bit_copy_transp_gl);
    EXPECT_EQ(g_zr_dsp_slots.draw, zr_bit_copy_gl);
    EXPECT_EQ(g_zr_dsp_slots.show, zr_dsp_true);
    EXPECT_EQ(g_zr_dsp_slots.present, zr_dsp_nop_present);
    EXPECT_EQ(g_zr_dsp_slots.set_palette, zr_dsp_nop_set_palette);
    EXPECT_EQ(g_zr_dsp_slots.set_entry, zr_dsp_nop_set_entry);
    EXPECT_EQ(g_zr_dsp_slots.clear, zr_dsp_nop_clear);
    // The 256-colour state follows the 16-bit modes under OpenGL.
    EXPECT_EQ(g_dsp.colors_256, cur().bpp == 16 ? 1 : 0);

    hl::gl_clear_calls();
    EXPECT_EQ(zr_dsp_apply_mode(), 1);
    EXPECT_EQ(g_contexts, 1);
    EXPECT_EQ(logged("glGetString"), 0);
    check_clear();

    // Drawing goes into the frame; putting and presenting have no surface to write.
    hl::gl_clear_calls();
    ZR_BITMAP pic{};
    ZR_BIT_RECT r{0, 0, 8, 8};
    ASSERT_EQ(zr_bit_alloc(&pic, &r, 8), 1);
    zr_bit_draw(&vs(), &pic, nullptr, nullptr, 0);
    EXPECT_EQ(logged("glBegin"), 1);
    EXPECT_EQ(pic.bpp, 32);
    zr_bit_free(&pic);
    zr_dsp_put_bitmap(&vs(), 0);
    zr_dsp_present();
    EXPECT_EQ(count_of(queue(), pl::msg::close), 0);
}

TEST_F(GlDsp, HardwareOrSoftwareAndTheCardTable) {
    const struct {
        const char *renderer;
        bool hardware;
        int32_t card, v1, v2;
    } cases[] = {
        {"3Dfx Voodoo2 (tm)", true, 3, 4, 16},
        {"3Dfx/Voodoo3 (tm)/2 TMUs", true, 4, 8, 16},
        {"Voodoo4 4500", true, 5, 16, 16},
        {"voodoo5 5500", true, 6, 16, 32},
        {"3Dfx Banshee", true, 1, 8, 16},
        {"RIVA TNT2/AGP", true, 0x20, 16, 32},
        {"GeForce 256/AGP", true, 0x21, 16, 32},
        {"NVIDIA GeForce2 MX", true, 0x20, 16, 32},
        {"Rage 128 Pro", true, 0x3D, 16, 32},
        {"llvmpipe (LLVM 15.0.6, 256 bits)", true, 0, 0, 0},  // any other string counts as hardware
        {"", true, 0, 0, 0},
        {nullptr, true, 0, 0, 0},
        {"GDI Generic", false, 0, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.renderer ? c.renderer : "(null)");
        again();
        hl::gl_set_strings("Vendor", c.renderer);
        ASSERT_TRUE(start());
        EXPECT_EQ(g_zr_dsp_state.opengl_hardware, c.hardware ? 1 : 0);
        EXPECT_EQ((info.flags & ZR_MODE_3D) != 0, c.hardware);
        EXPECT_EQ(info.card, c.card);
        EXPECT_EQ(info.card_value1, c.v1);
        EXPECT_EQ(info.card_value2, c.v2);
        // A later apply publishes a fresh copy of the mode; the renderer's findings stay on it.
        ASSERT_EQ(zr_dsp_apply_mode(), 1);
        EXPECT_EQ((info.flags & ZR_MODE_3D) != 0, c.hardware);
        EXPECT_EQ(info.card, c.card);
    }
}

TEST_F(GlDsp, HardwareOpenGLRefusesTogglesKeysMenuLoopsAndLogsReports) {
    app.all_modes_menu_pos = 0;
    ASSERT_TRUE(start());
    ASSERT_EQ(g_zr_dsp_state.opengl_hardware, 1);
    const int16_t mode = g_dsp.current;
    EXPECT_EQ(zr_dsp_toggle_fullscreen(), 0);
    EXPECT_EQ(g_dsp.fullscreen, 0);
    EXPECT_EQ(zr_dsp_lowres_fullscreen(), 1);
    EXPECT_EQ(zr_dsp_hires_fullscreen(), 1);
    EXPECT_EQ(g_dsp.current, mode);
    EXPECT_EQ(g_dsp.fullscreen, 0);
    EXPECT_EQ(send(pl::msg::syskeydown, pl::vk::menu), 1);
    EXPECT_EQ(send(pl::msg::syskeydown, pl::vk::f10), 1);
    hl::clear_queue();
    zr_dsp_set_active(1);
    for (std::uint32_t m : {pl::msg::entermenuloop, pl::msg::entersizemove}) {
        SCOPED_TRACE(m);
        hl::clear_queue();
        EXPECT_EQ(send(m), 0);
        EXPECT_EQ(count_of(queue(), pl::msg::exitmenuloop), 1);
        EXPECT_EQ(active, 1);
    }
    // The virtual screen keeps its size.
    const int16_t w = vs().width;
    zr_dsp_resize_virtual(&vs(), 40, 0, nullptr);
    EXPECT_EQ(vs().width, w);
    // Reports are appended to the log instead of shown.
    hl::clear_boxes();
    EXPECT_EQ(zr_dsp_error("first", nullptr, 0), 1);
    EXPECT_EQ(zr_dsp_error("second", "Alert", 0), 1);
    EXPECT_TRUE(hl::boxes().empty());
    EXPECT_EQ(zt::read_file("Warning.txt"), "Error: first\r\nAlert: second\r\n");
}

TEST_F(GlDsp, SoftwareOpenGLTogglesDetachingTheMenuAndFinishingFirst) {
    hl::gl_set_strings("Microsoft", "GDI Generic");
    ASSERT_TRUE(start());
    ASSERT_EQ(g_zr_dsp_state.opengl_hardware, 0);
    ASSERT_NE(pl::win().get_menu(g_zr_dsp_window).v, 0u);
    // Under OpenGL the window's menu is also the kept one.
    EXPECT_EQ(g_dsp.kept_menu.v, pl::win().get_menu(g_zr_dsp_window).v);
    hl::gl_clear_calls();
    EXPECT_EQ(zr_dsp_toggle_fullscreen(), 0);
    EXPECT_EQ(g_dsp.fullscreen, 1);
    EXPECT_GE(logged("glFinish"), 1);
    EXPECT_EQ(pl::win().get_menu(g_zr_dsp_window).v, 0u);
    EXPECT_EQ(pl::win().style(g_zr_dsp_window) & pl::ws::caption, 0u);
    ASSERT_NE(g_dsp.kept_menu.v, 0u);
    // A click in fullscreen detaches a menu that came back.
    pl::win().set_menu(g_zr_dsp_window, g_dsp.kept_menu);
    send(pl::msg::lbuttondown);
    EXPECT_EQ(pl::win().get_menu(g_zr_dsp_window).v, 0u);
    hl::gl_clear_calls();
    EXPECT_EQ(zr_dsp_toggle_fullscreen(), 1);
    EXPECT_GE(logged("glFinish"), 1);
    EXPECT_NE(pl::win().get_menu(g_zr_dsp_window).v, 0u);
    // Software OpenGL shows its reports as boxes.
    hl::clear_boxes();
    zr_dsp_error("shown", nullptr, 0);
    EXPECT_EQ(hl::boxes().size(), 1u);
    EXPECT_FALSE(pl::file_exists("Warning.txt"));
}

TEST_F(GlDsp, SoftwareOpenGLLooksFor16BitModesAndTheViewportFollowsTheScreen) {
    hl::gl_set_strings("Microsoft", "GDI Generic");
    ASSERT_TRUE(start());
    // The low-resolution fullscreen takes the 16-bit mode of its size under OpenGL.
    EXPECT_EQ(zr_dsp_lowres_fullscreen(), 1);
    EXPECT_EQ(cur().width, 320);
    EXPECT_EQ(cur().bpp, 16);
    EXPECT_EQ(g_dsp.colors_256, 1);
    EXPECT_EQ(hl::gl_display_changes().back().settings.bits_per_pel, 16);
    EXPECT_EQ(zr_dsp_toggle_fullscreen(), 1);
    // A resized virtual screen moves the viewport with it.
    hl::gl_clear_calls();
    pl::Rect r = pl::win().window_rect(g_zr_dsp_window);
    zr_dsp_set_window_rect(r.left, r.top, 400, 300, nullptr);
    ASSERT_EQ(vs().width, 400);
    auto v = hl::gl_calls_named("glViewport");
    ASSERT_FALSE(v.empty());
    EXPECT_EQ(v.back().args, (std::vector<double>{0, 0, 400, 300}));
    // The redraw has nothing to rebuild: no surface exists.
    EXPECT_EQ(zr_dsp_redraw(), 1);
    EXPECT_EQ(hl::frame_count(), 0);
}

TEST_F(GlDsp, TheCloseWritesTheRendererString) {
    hl::gl_set_strings("Vendor", "Rage 128 Pro");
    ASSERT_TRUE(start());
    zr_dsp_shutdown();
    std::string text = ini_text();
    EXPECT_NE(text.find("[System]"), std::string::npos) << text;
    EXPECT_NE(text.find("Renderer=Rage 128 Pro"), std::string::npos) << text;
    // DirectDraw writes no renderer.
    again();
    params.renderer_3d = 0;
    ASSERT_TRUE(start());
    zr_dsp_shutdown();
    EXPECT_EQ(ini_text().find("Renderer="), std::string::npos);
    EXPECT_EQ(logged("glGetString"), 0);
}

TEST_F(GlDsp, ScreenshotsAreRefusedUnderSgisGenericAndReadBackOtherwise) {
    hl::gl_set_strings("SGI", "Generic GL");
    ASSERT_TRUE(start());
    hl::clear_boxes();
    EXPECT_EQ(zr_dsp_snapshot(), 0);
    ASSERT_EQ(hl::boxes().size(), 1u);
    EXPECT_EQ(hl::boxes()[0].text.rfind("Sorry, it's not possible to take a snapshot under SGI's", 0), 0u);
    EXPECT_FALSE(pl::file_exists("Snap0000.tga"));

    // Another vendor with the same renderer string: the frame is read back.
    again();
    hl::gl_set_strings("Microsoft", "GDI Generic");
    ASSERT_TRUE(start());
    const int w = vs().width, h = vs().height;
    std::vector<uint8_t> frame(static_cast<std::size_t>(w) * h * 3);
    for (std::size_t i = 0; i < frame.size(); i++) frame[i] = static_cast<uint8_t>(i * 7 + i / 3);
    hl::gl_set_frame(w, h, frame);
    hl::gl_clear_calls();
    EXPECT_EQ(zr_dsp_snapshot(), 1);
    EXPECT_FALSE(pl::file_exists("Snap0000.pcx"));
    std::string file = zt::read_file("Snap0000.tga");
    ASSERT_EQ(file.size(), 18 + frame.size());
    const auto *b = reinterpret_cast<const uint8_t *>(file.data());
    EXPECT_EQ(b[2], 2);
    EXPECT_EQ(b[12] | b[13] << 8, w);
    EXPECT_EQ(b[14] | b[15] << 8, h);
    EXPECT_EQ(b[16], 24);
    EXPECT_EQ(b[17], 0);
    // The frame's bottom row first, each pixel blue, green, red.
    bool same = true;
    for (std::size_t p = 0; p < frame.size() / 3 && same; p++)
        same = b[18 + 3 * p] == frame[3 * p + 2] && b[19 + 3 * p] == frame[3 * p + 1] &&
               b[20 + 3 * p] == frame[3 * p];
    EXPECT_TRUE(same);
    // Finished first, then the pack state, then one row at a time.
    ASSERT_FALSE(hl::gl_calls().empty());
    EXPECT_EQ(hl::gl_calls_named("glPixelStorei").size(), 4u);
    EXPECT_EQ(logged("glFinish"), 1);
    EXPECT_EQ(logged("glReadPixels"), h);
    EXPECT_EQ(hl::gl_calls_named("glReadPixels")[1].args,
              (std::vector<double>{0, 1, double(w), 1, pl::gl::rgb, pl::gl::unsigned_byte}));

    // A read-back without memory leaves no file.
    hl::fail("crt.malloc");
    EXPECT_EQ(zr_dsp_snapshot(), 0);
    hl::clear_faults();
    EXPECT_FALSE(pl::file_exists("Snap0001.tga"));
    // Written as the bitmap itself with the software option.
    EXPECT_EQ(zr_bit_save(&vs(), "own.pcx", nullptr, ZR_BIT_SAVE_SOFTWARE), 1);
    EXPECT_EQ(zt::read_file("own.pcx").substr(0, 1), "\x0A");
}

TEST_F(GlDsp, TheDirectDrawRendererMakesNoGLCalls) {
    params.renderer_3d = 0;
    ASSERT_TRUE(start(true));
    zr_dsp_toggle_fullscreen();
    zr_dsp_snapshot();
    EXPECT_TRUE(hl::gl_calls().empty());
    EXPECT_TRUE(hl::gl_display_changes().empty());
    EXPECT_EQ(g_zr_dsp_state.opengl, 0);
}

}  // namespace
}  // namespace dsp
