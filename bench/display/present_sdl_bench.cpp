// Presentation per frame through the SDL back end (information only: it measures the X server as
// well): an 8-bit virtual screen put into its 32-bit surface and shown, at 320 x 200 and
// 1280 x 800. Skipped when no display can be opened.
#include <benchmark/benchmark.h>

#include "display/zr_dsp.h"
#include "foundation/zr_io.h"
#include "platform/pl_sdl.h"
#include "platform/pl_sdl_display.h"

namespace {

ZR_DSP_PROGRAM g_program{};
ZR_DSP_APP g_app{};
ZR_DSP_PARAMS g_params{};
ZR_BITMAP &g_screen = g_program.screen;
bool g_open = false;

bool open_display() {
    if (g_open) return true;
    pl::install_sdl();
    if (!pl::dx_probe("ddraw.create")) return false;
    zr_dsp_program_fill(&g_program, &g_app, &g_params);
    g_app.class_name = "ZRVANTO-BENCH";
    g_app.title = "present bench";
    if (!zr_dsp_init(&g_app)) return false;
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
