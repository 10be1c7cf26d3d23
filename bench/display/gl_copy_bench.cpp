// The OpenGL copy against the software one, in the same run (information, not an aim: under Xvfb
// the GL is Mesa's software rasteriser): a 320 x 200 bitmap drawn scaled into a 1280 x 800 frame,
// its texture uploaded once, each draw finished; beside it the software scaled copies of the same
// picture at 8 bits (the game's path) and at 32 bits (the same pixels as the GL frame). Skipped
// when no display or no OpenGL can be had.
#include <benchmark/benchmark.h>

#include <vector>

#include "display/picture/zr_dsp_state.h"
#include "display/picture/zr_gl.h"
#include "platform/pl_gl.h"
#include "platform/pl_sdl.h"
#include "platform/pl_window.h"
#include "tests/display/gl_hooks.h"

namespace {

constexpr int kFrameW = 1280, kFrameH = 800, kPicW = 320, kPicH = 200;

pl::LResult proc(pl::Wnd w, std::uint32_t m, pl::WParam wp, pl::LParam lp) {
    return pl::win().def_window_proc(w, m, wp, lp);
}

// A shown window whose client is the frame, with a context on it.
bool open_context() {
    static int state = 0;  // 0 not tried, 1 ready, -1 failed
    if (state) return state > 0;
    state = -1;
    pl::install_sdl();
    if (!pl::dx_probe("ddraw.create")) return false;
    pl::ClassDesc cls;
    cls.name = "ZRVANTO-GL-BENCH";
    cls.proc = proc;
    if (!pl::win().register_class(cls)) return false;
    pl::Rect outer =
        pl::win().adjust_window_rect(pl::Rect{0, 0, kFrameW, kFrameH}, pl::ws::overlappedwindow, false);
    pl::Wnd w = pl::win().create_window(cls.name, "gl bench", pl::ws::overlappedwindow, outer, false);
    if (!w.v) return false;
    pl::win().show_window(w, pl::sw::show);
    if (!pl::opengl().create_context(w)) return false;
    pl::opengl().viewport(0, 0, kFrameW, kFrameH);
    g_zr_dsp_state.gl_hooks = ZR_GL_HOOKS{nullptr, gl_hooks::alloc_texture, gl_hooks::upload_texture};
    g_zr_dsp_state.texture_upload = 1;
    state = 1;
    return true;
}

ZR_BITMAP picture(int bpp) {
    ZR_BITMAP b{};
    ZR_BIT_RECT r{0, 0, kPicW, kPicH};
    zr_bit_alloc(&b, &r, 8);
    for (int i = 0; i < kPicW * kPicH; i++) b.pixels[i] = static_cast<uint8_t>(i * 7 + i / kPicW);
    if (bpp == 32) zr_bit_convert(&b, ZR_BIT_TO_32);
    return b;
}

void BM_gl_scaled_copy(benchmark::State &state) {
    if (!open_context()) {
        state.SkipWithError("no OpenGL context");
        return;
    }
    ZR_BITMAP src = picture(8);
    ZR_BITMAP frame{};
    frame.width = kFrameW;
    frame.height = kFrameH;
    zr_bit_copy_gl(&frame, &src, nullptr, nullptr, ZR_BIT_STRETCH);  // converts and uploads once
    pl::opengl().finish();
    for (auto _ : state) {
        zr_bit_copy_gl(&frame, &src, nullptr, nullptr, ZR_BIT_STRETCH);
        pl::opengl().finish();
    }
    state.SetItemsProcessed(state.iterations() * kFrameW * kFrameH);
    zr_bit_free(&src);
}
BENCHMARK(BM_gl_scaled_copy)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();  // Mesa draws on threads of its own

void BM_soft_scaled_copy(benchmark::State &state) {
    const int bpp = static_cast<int>(state.range(0));
    ZR_BITMAP src = picture(bpp);
    ZR_BITMAP dst{};
    ZR_BIT_RECT r{0, 0, kFrameW, kFrameH};
    zr_bit_alloc(&dst, &r, static_cast<uint8_t>(bpp));
    ZR_BIT_COPY_FN copy = bpp == 32 ? zr_bit_copy_soft_32 : zr_bit_copy_soft_8;
    for (auto _ : state) {
        copy(&dst, &src, nullptr, nullptr, ZR_BIT_STRETCH);
        benchmark::DoNotOptimize(dst.pixels);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kFrameW * kFrameH);
    zr_bit_free(&src);
    zr_bit_free(&dst);
}
BENCHMARK(BM_soft_scaled_copy)->Arg(8)->Arg(32)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
