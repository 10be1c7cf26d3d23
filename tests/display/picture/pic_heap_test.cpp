// On the engine heap with memory tagging on, the picture code names the blocks it makes; a copy
// whose line buffer cannot grow draws nothing.
#include "display/picture/zr_pal.h"
#include "foundation/zr_error.h"
#include "foundation/zr_list.h"
#include "foundation/zr_mem.h"
#include "tests/display/picture/pic_support.h"
#include "tools/writers/pcx.h"

namespace {

using pic::Bytes;

class Tagging : public pic::Fixture {
  protected:
    ZR_MODULE_CONFIG config_{0};
    ZR_MEM_CONFIG mem_{0, 1 << 20};
    void SetUp() override {
        pic::Fixture::SetUp();
        // A line buffer left by earlier tests comes from the C heap: it goes before the engine's starts.
        if (g_zr_dsp_state.scale_line) zr_mem_free(g_zr_dsp_state.scale_line);
        g_zr_dsp_state.scale_line = nullptr;
        g_zr_dsp_state.scale_line_capacity = 0;
        zr_error_init(&config_);
        zr_list_init(&config_);
        ASSERT_EQ(zr_mem_init(&mem_), 1);
        g_zr_dsp_state.tagging = 1;
    }
    void TearDown() override {
        // The line buffer lives on this heap; it must not outlive it.
        if (g_zr_dsp_state.scale_line) zr_mem_free(g_zr_dsp_state.scale_line);
        g_zr_dsp_state.scale_line = nullptr;
        g_zr_dsp_state.scale_line_capacity = 0;
        EXPECT_EQ(boxes(), 0u) << last_box();
        EXPECT_EQ(zr_mem_exit(), 1);  // everything made here was given back
        config_.report_errors = 0;
        pic::Fixture::TearDown();
    }
    static std::string name_of(void *p) {
        const char *n = zr_mem_get_name(p);
        return n ? n : "";
    }
};

TEST_F(Tagging, BlocksCarryTheirNames) {
    ZR_BITMAP b = pic::make(4, 2, 8, {1, 0, 2, 0, 3, 0, 4, 0});
    EXPECT_EQ(name_of(b.pixels), "ZR_DSP bit_alloc bitmap buffer");
    ZR_PALETTE *p = zr_pal_alloc(nullptr);
    EXPECT_EQ(name_of(p), "ZR_DSP pal_alloc mypalette buffer");
    zr_pal_free(p);

    ZR_BITMAP wide = pic::make(40, 2, 8);
    zr_bit_copy_transp_soft_8(&wide, &b, nullptr, nullptr, ZR_BIT_STRETCH);
    EXPECT_EQ(name_of(g_zr_dsp_state.scale_line), "ZR_DSP bit_copy_transp_soft realloc scale line buffer");
    zr_bit_free(&wide);

    ASSERT_EQ(zr_bit_convert(&b, 0x20), 1);
    EXPECT_EQ(name_of(b.pixels), "Bitmap 8->32 BPP Conversion");
    zr_bit_free(&b);

    pic::write_bytes("game.pal", Bytes(768, 3));
    ZR_PALETTE *loaded = zr_pal_load("game.pal");
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(name_of(loaded), "(zr_pal_load (game.pal)");
    zr_pal_free(loaded);

    writers::PcxImage im;
    im.width = 2, im.height = 1, im.pixels = {1, 2};
    pic::write_bytes("title.pcx", writers::pcx_write(im));
    ZR_BITMAP pic8;
    ASSERT_EQ(zr_bit_load(&pic8, "title.pcx", ZR_BIT_LOAD_PALETTE), 1);
    EXPECT_EQ(name_of(pic8.pixels), "title.pcx");
    EXPECT_EQ(name_of(pic8.palette).rfind("title.pcx", 0), 0u);  // the heap keeps the earlier name after it
    zr_bit_free(&pic8);
}

using LineBuffer = pic::Fixture;

TEST_F(LineBuffer, ACopyWhoseLineBufferCannotGrowDrawsNothing) {
    if (g_zr_dsp_state.scale_line) zr_mem_free(g_zr_dsp_state.scale_line);
    g_zr_dsp_state.scale_line = nullptr;
    g_zr_dsp_state.scale_line_capacity = 0;
    ZR_BITMAP src = pic::make(2, 2, 8, {1, 2, 3, 4}), dst = pic::make(64, 4, 8);
    hl::fail("crt.realloc", 0);
    hl::fail("crt.malloc", 0);
    zr_bit_copy_transp_soft_8(&dst, &src, nullptr, nullptr, ZR_BIT_STRETCH);
    zr_bit_copy_transp_soft_8(&dst, &src, nullptr, nullptr, ZR_BIT_DOUBLE);
    hl::clear_faults();
    EXPECT_EQ(pic::pixels_of(dst), Bytes(256, 0));
    EXPECT_EQ(g_zr_dsp_state.scale_line_capacity, 0);
    zr_bit_free(&src);
    zr_bit_free(&dst);
}

}  // namespace
