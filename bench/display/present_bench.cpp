// Presentation per frame on the headless back end: an 8-bit virtual screen written into a 32-bit
// surface (zr_dsp_put_bitmap) and shown (zr_dsp_show), at 320 x 200 and 1280 x 800, against a
// memcpy of the destination's bytes measured in the same run.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "bench/instructions.h"
#include "display/zr_dsp.h"
#include "foundation/zr_io.h"
#include "platform/headless/hl.h"
#include "platform/headless/hl_display.h"

namespace {

// Sets up the headless display and shuts it down when it goes out of scope, also after an open
// that failed half way. It works on global display state, so only one may be alive at a time.
struct Display {
    ZR_DSP_PROGRAM program{};
    ZR_DSP_APP app{};
    ZR_DSP_PARAMS params{};
    // Bound to this object's own program; a copied Display would still refer to the screen of the
    // first.
    ZR_BITMAP &screen = program.screen;

    // A window whose client area is w x h on a 32-bit desktop.
    bool open(int w, int h) {
        // Clears what an earlier benchmark left in the headless back end before the new screen and
        // modes are set.
        hl::reset();
        hl::display_reset();
        hl::set_screen(2048, 1536, pl::Rect{0, 0, 2048, 1500});
        pl::VideoMode desk{2048, 1536, 32, 60, 0, 0, 0, 0};
        hl::set_modes({desk});
        hl::set_desktop(desk);
        zr_dsp_program_fill(&program, &app, &params);
        app.class_name = "BENCH";
        app.title = "bench";
        if (!zr_dsp_init(&app)) return false;
        if (!zr_dsp_open(&params)) return false;
        // The window keeps its place and only its size changes. The pixel loop below must come
        // after the resize, as it uses the new width and height.
        pl::Rect r = pl::win().window_rect(g_zr_dsp_window);
        zr_dsp_set_window_rect(r.left, r.top, w, h, nullptr);
        ZR_PALETTE pal{};
        for (int i = 0; i < 768; i++) pal.colors[i] = static_cast<uint8_t>(i * 7);
        zr_pal_use(&pal);
        // 13 is odd, so any 256 pixels in a row take all 256 values and the conversion looks up
        // the whole palette evenly; i = 20 gives 260, stored as 4.
        for (int i = 0; i < screen.width * screen.height; i++)
            screen.pixels[i] = static_cast<uint8_t>(i * 13);
        // Any other size would make the per-pixel and per-byte figures wrong, so it counts as a
        // failure.
        return screen.width == w && screen.height == h;
    }
    ~Display() { zr_dsp_shutdown(); }
};

// Counts the destination's 4 bytes per pixel, not the 8-bit source: 256,000 per frame at 320 x
// 200. That makes the rates directly comparable with the memcpy benchmark.
void set_size(benchmark::State &state, int w, int h) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * w * h * 4);
    state.counters["w"] = w;
    state.counters["h"] = h;
}

void BM_put_bitmap_8_to_32(benchmark::State &state) {
    int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    Display d;
    if (!d.open(w, h)) {
        state.SkipWithError("display did not open at that size");
        return;
    }
    for (auto _ : state) {
        zr_dsp_put_bitmap(&d.screen, 0);
        benchmark::ClobberMemory();
    }
    set_size(state, w, h);
}

// Differs from BM_put_bitmap_8_to_32 only by zr_dsp_show, so the gap between the two is the cost
// of showing.
void BM_put_bitmap_and_show(benchmark::State &state) {
    int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    Display d;
    if (!d.open(w, h)) {
        state.SkipWithError("display did not open at that size");
        return;
    }
    for (auto _ : state) {
        zr_dsp_put_bitmap(&d.screen, 0);
        zr_dsp_show();
        benchmark::ClobberMemory();
    }
    set_size(state, w, h);
}

void BM_memcpy_destination(benchmark::State &state) {
    int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    std::vector<uint8_t> src(static_cast<std::size_t>(w) * h * 4, 1), dst(src.size());
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), src.size());
        benchmark::ClobberMemory();
    }
    set_size(state, w, h);
}

BENCHMARK(BM_memcpy_destination)->Args({320, 200})->Args({1280, 800});
BENCHMARK(BM_put_bitmap_8_to_32)->Args({320, 200})->Args({1280, 800});
BENCHMARK(BM_put_bitmap_and_show)->Args({320, 200})->Args({1280, 800});

// One 8 -> 32 present after one of warming up, per pixel of the frame.
ZrInstrCase present_case(const char *name, int w, int h) {
    return {name, "pixel", static_cast<double>(w) * h, [w, h] {
                auto d = std::make_shared<Display>();
                if (!d->open(w, h)) {
                    // There is no benchmark state here to mark as skipped, so a failed open ends
                    // the program.
                    std::fprintf(stderr, "display did not open at %d x %d\n", w, h);
                    std::exit(1);
                }
                zr_dsp_put_bitmap(&d->screen, 0);
                return [d] { zr_dsp_put_bitmap(&d->screen, 0); };
            }};
}

// Copies 4 bytes per pixel but reports per pixel, 64,000 or 1,024,000 of them, so the count can be
// set beside that of present_case.
ZrInstrCase memcpy_case(const char *name, int w, int h) {
    return {name, "pixel", static_cast<double>(w) * h, [w, h] {
                auto a = std::make_shared<std::vector<uint8_t>>(static_cast<size_t>(w) * h * 4, 1);
                auto b = std::make_shared<std::vector<uint8_t>>(a->size());
                return [a, b] { std::memcpy(b->data(), a->data(), a->size()); };
            }};
}

}  // namespace

int main(int argc, char **argv) {
    return zr_benchmark_main(
        argc, argv,
        {present_case("present_320x200", 320, 200), present_case("present_1280x800", 1280, 800),
         memcpy_case("memcpy_320x200_x4", 320, 200), memcpy_case("memcpy_1280x800_x4", 1280, 800)});
}
