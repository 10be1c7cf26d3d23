// One frame of the 3-D view over the game's own world geometry (cell size 4, 100 x 31 cells, four
// bases, a formation of 40 aliens and the ship, seen from the game's camera), beside a memset of a
// frame of the same size in the same run.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "bench/instructions.h"
#include "level/level.h"
#include "level/render/render3d.h"
#include "tests/level/render/game_world.h"

namespace {

using game_world::GameWorld;

void BM_RenderView(benchmark::State &state) {
    const int maxx = (int)state.range(0) - 1, maxy = (int)state.range(1) - 1;
    GameWorld w(maxx, maxy);
    for (auto _ : state) {
        std::memset(g_back_buffer, 0, w.screen.size());
        render_3d_view(w.cam_x, w.cam_y, w.cam_z, 0);
        benchmark::DoNotOptimize(g_back_buffer[0]);
        benchmark::ClobberMemory();
    }
    state.counters["time_per_pixel"] = benchmark::Counter(
        (double)w.screen.size(), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_MemsetFrame(benchmark::State &state) {
    std::vector<uint8_t> frame((size_t)state.range(0) * state.range(1));
    for (auto _ : state) {
        std::memset(frame.data(), (int)(state.iterations() & 255), frame.size());
        benchmark::DoNotOptimize(frame.data());
        benchmark::ClobberMemory();
    }
    state.counters["time_per_pixel"] = benchmark::Counter(
        (double)frame.size(), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// One frame of the view after one frame of warming up.
ZrInstrCase view_case(const char *name, int w, int h) {
    return {name, "frame", 1, [w, h] {
                auto world = std::make_shared<GameWorld>(w - 1, h - 1);
                render_3d_view(world->cam_x, world->cam_y, world->cam_z, 0);
                return [world] {
                    std::memset(g_back_buffer, 0, world->screen.size());
                    render_3d_view(world->cam_x, world->cam_y, world->cam_z, 0);
                };
            }};
}

ZrInstrCase memset_case(const char *name, int w, int h) {
    return {name, "frame", 1, [w, h] {
                auto frame = std::make_shared<std::vector<uint8_t>>(static_cast<size_t>(w) * h);
                return [frame] { std::memset(frame->data(), 1, frame->size()); };
            }};
}

}  // namespace

BENCHMARK(BM_RenderView)->Args({320, 200})->Args({1280, 800})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MemsetFrame)->Args({320, 200})->Args({1280, 800})->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv) {
    return zr_benchmark_main(
        argc, argv,
        {view_case("view_320x200", 320, 200), view_case("view_1280x800", 1280, 800),
         memset_case("memset_320x200", 320, 200), memset_case("memset_1280x800", 1280, 800)});
}
