// Presentation per frame through the SDL back end (information only: it measures the X server as
// well): an 8-bit virtual screen put into its 32-bit surface and shown, at 320 x 200 and
// 1280 x 800. Skipped when no display can be opened.
#include <benchmark/benchmark.h>

#include "display/zr_dsp.h"
#include "foundation/zr_io.h"
#include "platform/pl_sdl.h"
#include "platform/pl_sdl_display.h"

namespace {

ZR_WINDOW_SIZE g_sizes[] = {{320, 200, ZR_SIZE_LOWRES}, {640, 480, ZR_SIZE_HIGHRES}, {0, 0, 0}};
ZR_DSP_APP g_app{};
ZR_DSP_PARAMS g_params{};
ZR_VIDEO_MODE g_mode{};
ZR_BITMAP g_screen{};
int32_t g_active, g_ready, g_full, g_low, g_high;
bool g_open = false;

bool open_display() {
    if (g_open) return true;
    pl::install_sdl();
    if (!pl::dx_probe("ddraw.create")) return false;
    g_app.class_name = "ZRVANTO-BENCH";
    g_app.title = "present bench";
    g_app.window_sizes = g_sizes;
    g_app.design_width = g_app.min_width = 320;
    g_app.design_height = g_app.min_height = 200;
    g_app.out_active = &g_active;
    g_app.out_ready = &g_ready;
    g_app.out_fullscreen = &g_full;
    g_app.out_lowres = &g_low;
    g_app.out_hires = &g_high;
    g_app.show_command = pl::sw::show;
    if (!zr_dsp_init(&g_app)) return false;
    g_params.mode_info = &g_mode;
    g_params.screen = &g_screen;
    g_params.depth = 8;
    if (!zr_dsp_open(&g_params)) return false;
    zr_dsp_splashoff();
    g_open = true;
    return true;
}

void BM_sdl_put_bitmap_and_show(benchmark::State &state) {
    int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    if (!open_display()) {
        state.SkipWithError("no display");
        return;
    }
    pl::Rect r = pl::win().window_rect(g_zr_dsp_window);
    zr_dsp_set_window_rect(r.left, r.top, w, h, nullptr);
    if (g_screen.width != w || g_screen.height != h) {
        state.SkipWithError("the screen is too small for that size");
        return;
    }
    for (int i = 0; i < g_screen.width * g_screen.height; i++)
        g_screen.pixels[i] = static_cast<uint8_t>(i * 13);
    for (auto _ : state) {
        zr_dsp_put_bitmap(&g_screen, 0);
        zr_dsp_show();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * w * h * 4);
}

BENCHMARK(BM_sdl_put_bitmap_and_show)->Args({320, 200})->Args({1280, 800})->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
