// Presentation per frame through the SDL back end (information only: it measures the X server as
// well): an 8-bit virtual screen put into its 32-bit surface and shown, in a window at 320 x 200
// and 1280 x 800 (without and with the menu's bar strip, whose cached picture is drawn over every
// frame: the ratio of the two is the bar's cost) and fullscreen at 1280 x 1024. Reports frames per second,
// the share of a core that the presenting thread itself uses and that of the whole process (with a renderer's
// own threads); the rest of a frame's time is the X server's. Needs a display.
#include <benchmark/benchmark.h>
#include <time.h>

#include "display/dsp_core.h"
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

double thread_seconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + t.tv_nsec * 1e-9;
}

double process_seconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + t.tv_nsec * 1e-9;
}

double wall_seconds() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + t.tv_nsec * 1e-9;
}

// Frames of the virtual screen as it is; the frame rate and the presenting thread's share of a core.
void present_frames(benchmark::State &state) {
    for (int i = 0; i < g_screen.width * g_screen.height; i++)
        g_screen.pixels[i] = static_cast<uint8_t>(i * 13);
    double cpu = thread_seconds(), all = process_seconds(), wall = wall_seconds();
    for (auto _ : state) {
        zr_dsp_put_bitmap(&g_screen, 0);
        zr_dsp_show();
        pl::Msg m;
        while (pl::win().peek_message(&m, true)) pl::win().dispatch_message(m);
    }
    cpu = thread_seconds() - cpu;
    all = process_seconds() - all;
    wall = wall_seconds() - wall;
    state.counters["fps"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["cpu_share"] = wall > 0 ? cpu / wall : 0;
    state.counters["process_cpu_share"] = wall > 0 ? all / wall : 0;  // with the renderer's threads
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * g_screen.width * g_screen.height * 4);
}

pl::Menu g_menu;  // the window's menu while the bar is taken off

void BM_sdl_window(benchmark::State &state) {
    int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    bool bar = state.range(2) != 0;
    if (!open_display()) {
        state.SkipWithError("no display");
        return;
    }
    if (g_program.fullscreen) zr_dsp_toggle_fullscreen();
    if (!g_menu.v) g_menu = pl::win().get_menu(g_zr_dsp_window);
    pl::win().set_menu(g_zr_dsp_window, bar ? g_menu : pl::Menu{});
    pl::Rect r = pl::win().window_rect(g_zr_dsp_window);
    zr_dsp_set_window_rect(r.left, r.top, w, h, nullptr);
    if (g_screen.width != w || g_screen.height != h) {
        state.SkipWithError("the screen is too small for that size");
        return;
    }
    present_frames(state);
}

void BM_sdl_fullscreen(benchmark::State &state) {
    int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    if (!open_display()) {
        state.SkipWithError("no display");
        return;
    }
    int16_t mode = zr_dsp_find_mode(w, h, 8);
    if (mode < 0) {
        state.SkipWithError("no such mode on this screen");
        return;
    }
    g_dsp.fullscreen = 1;
    zr_dsp_switch_mode(mode);
    ZR_BITMAP *vs = zr_dsp_virtual_screen();
    zr_dsp_resize_virtual(vs, static_cast<int16_t>(w - vs->width), static_cast<int16_t>(h - vs->height),
                          &g_dsp.picture);
    g_screen = *zr_dsp_virtual_screen();
    if (!g_program.fullscreen || g_screen.width != w || g_screen.height != h) {
        state.SkipWithError("fullscreen at that size could not be set");
        return;
    }
    present_frames(state);
}

BENCHMARK(BM_sdl_window)
    ->Args({320, 200, 0})
    ->Args({320, 200, 1})
    ->Args({1280, 800, 0})
    ->Args({1280, 800, 1})
    ->UseRealTime();
// 640 x 480 is the fullscreen mode of the game's F4, scaled to the monitor.
BENCHMARK(BM_sdl_fullscreen)->Args({1280, 1024})->Args({640, 480})->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
