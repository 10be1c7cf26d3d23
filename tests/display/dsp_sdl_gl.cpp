// The OpenGL renderer on the real SDL back end (Mesa under a virtual X display): the display opens
// with the renderer and hooks that make the context and upload textures; a known 8-bit bitmap
// drawn straight, scaled and transparent into the frame reads back equal to the software copies of
// the same bitmap into a 32-bit bitmap, and a screenshot is the frame read back. Skipped where no
// display or no OpenGL can be had.
#include <gtest/gtest.h>

#include <vector>

#include "display/picture/zr_dsp_state.h"
#include "display/picture/zr_gl.h"
#include "display/zr_dsp.h"
#include "foundation/zr_io.h"
#include "platform/pl_gl.h"
#include "platform/pl_sdl.h"
#include "tests/display/dsp_sdl_support.h"
#include "tests/display/gl_hooks.h"

namespace {

// The tests' context hook: the context on the main window.
bool g_context = false;
void make_context(pl::Wnd w, int create) {
    if (create) g_context = pl::opengl().create_context(w);
}
// The frame's w x h pixels as red, green, blue, top row first like a bitmap.
std::vector<uint8_t> read_frame(int w, int h) {
    std::vector<uint8_t> rows(static_cast<std::size_t>(w) * h * 4), out(static_cast<std::size_t>(w) * h * 3);
    pl::opengl().pixel_storei(pl::gl::pack_alignment, 4);
    pl::opengl().read_pixels(0, 0, w, h, pl::gl::rgba, pl::gl::unsigned_byte, rows.data());
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            for (int k = 0; k < 3; k++)
                out[(static_cast<std::size_t>(y) * w + x) * 3 + k] =
                    rows[(static_cast<std::size_t>(h - 1 - y) * w + x) * 4 + k];
    return out;
}

std::vector<uint8_t> rgb_of(const ZR_BITMAP &b) {
    std::vector<uint8_t> out;
    for (int i = 0; i < b.width * b.height; i++)
        for (int k = 0; k < 3; k++) out.push_back(b.pixels[4 * i + k]);
    return out;
}

TEST(DspSdlGl, DrawnBitmapsReadBackAsTheSoftwareCopies) {
    static dsp::SdlStart start;
    if (!dsp::sdl_start(&start, "dsp_sdl_gl.ini")) GTEST_SKIP() << "no display";
    ZR_DSP_PROGRAM &program = start.program;
    ZR_DSP_APP &app = start.app;
    ZR_DSP_PARAMS &params = start.params;
    app.class_name = "ZRVANTO-GL";
    app.title = "gl";
    ASSERT_EQ(zr_dsp_init(&app), 1);
    g_zr_dsp_state.gl_hooks = ZR_GL_HOOKS{make_context, gl_hooks::alloc_texture, gl_hooks::upload_texture};
    g_zr_dsp_state.texture_release = gl_hooks::release_texture;
    g_zr_dsp_state.texture_upload = 1;
    params.renderer_3d = 1;
    ASSERT_EQ(zr_dsp_open(&params), 1);
    zr_dsp_splashoff();
    if (!g_context) {
        zr_dsp_shutdown();
        GTEST_SKIP() << "no OpenGL context";
    }
    ASSERT_EQ(g_zr_dsp_state.opengl, 1);
    const char *renderer = pl::opengl().get_string(pl::gl::renderer);
    ASSERT_NE(renderer, nullptr);
    // Mesa's renderers are not "Generic": they count as hardware.
    EXPECT_EQ(g_zr_dsp_state.opengl_hardware, 1) << renderer;
    EXPECT_EQ(program.mode.flags & ZR_MODE_3D, ZR_MODE_3D);

    ZR_BITMAP *vs = zr_dsp_virtual_screen();
    const int w = vs->width, h = vs->height;
    ASSERT_EQ(w, 320);
    ASSERT_EQ(h, 200);

    // A 16 x 10 picture of distinct colours whose index 0 is transparent.
    ZR_PALETTE *pal = zr_pal_alloc(nullptr);
    ASSERT_NE(pal, nullptr);
    for (int i = 0; i < 256; i++) {
        pal->colors[3 * i] = static_cast<uint8_t>(i * 5);
        pal->colors[3 * i + 1] = static_cast<uint8_t>(255 - i);
        pal->colors[3 * i + 2] = static_cast<uint8_t>(i * 11 + 3);
    }
    ZR_BITMAP pic{};
    ZR_BIT_RECT size{0, 0, 16, 10};
    ASSERT_EQ(zr_bit_alloc(&pic, &size, 8), 1);
    pic.palette = pal;
    for (int i = 0; i < 160; i++) pic.pixels[i] = static_cast<uint8_t>(i % 7 == 0 ? 0 : 1 + i);

    const ZR_BIT_RECT straight{20, 30, 16, 10}, scaled{100, 40, 64, 40}, transparent{200, 120, 16, 10};
    zr_bit_draw(vs, &pic, &straight, nullptr, 0);
    ASSERT_EQ(pic.bpp, 32);  // converted on the first draw, alpha 0 at index 0
    ASSERT_NE(pic.texture, 0u);
    zr_bit_draw(vs, &pic, &scaled, nullptr, ZR_BIT_STRETCH);
    zr_bit_draw_transp(vs, &pic, &transparent, nullptr, 0);
    std::vector<uint8_t> frame = read_frame(w, h);

    // The same copies in software into a black 32-bit bitmap of the frame's size.
    ZR_BITMAP soft{};
    ZR_BIT_RECT whole{0, 0, static_cast<int16_t>(w), static_cast<int16_t>(h)};
    ASSERT_EQ(zr_bit_alloc(&soft, &whole, 32), 1);
    zr_bit_copy_soft_32(&soft, &pic, &straight, nullptr, 0);
    zr_bit_copy_soft_32(&soft, &pic, &scaled, nullptr, ZR_BIT_STRETCH);
    zr_bit_copy_transp_soft_32(&soft, &pic, &transparent, nullptr, 0);
    std::vector<uint8_t> want = rgb_of(soft);
    long differing = 0;
    for (std::size_t i = 0; i < want.size(); i++) differing += want[i] != frame[i];
    EXPECT_EQ(differing, 0);
    long lit = 0;
    for (std::size_t i = 0; i < frame.size(); i += 3) lit += frame[i] || frame[i + 1] || frame[i + 2];
    EXPECT_GT(lit, 64 * 40);  // the three pictures are there, not only black
    // Something was drawn at all: the straight copy's first opaque pixel.
    const std::size_t at = (static_cast<std::size_t>(30) * w + 21) * 3;
    EXPECT_EQ(frame[at], 2 * 5);  // red of index 2 (the palette went with the conversion)

    // The screenshot reads the same frame back, bottom row first.
    for (int n = 0; n < 3; n++) {
        char name[16];
        std::snprintf(name, sizeof name, "Snap%04d.tga", n);
        pl::remove(name);
    }
    ASSERT_EQ(zr_dsp_snapshot(), 1);
    std::FILE *f = pl::fopen("Snap0000.tga", "rb");
    ASSERT_NE(f, nullptr);
    std::vector<uint8_t> file(18 + want.size());
    EXPECT_EQ(std::fread(file.data(), 1, file.size(), f), file.size());
    std::fclose(f);
    pl::remove("Snap0000.tga");
    const std::size_t bottom_left = (static_cast<std::size_t>(h - 1) * w) * 3;
    const std::size_t pix = (static_cast<std::size_t>(h - 1 - 30) * w + 21) * 3;  // file row of frame row 30
    EXPECT_EQ(file[18 + pix + 2], frame[at]);
    EXPECT_EQ(file[18 + 2], frame[bottom_left]);

    zr_bit_free(&soft);
    zr_bit_free(&pic);
    zr_dsp_shutdown();
    pl::opengl().delete_context();
    zr_io_deinit();
}

}  // namespace
