// The whole frame of the running program on the headless back end (input poll, the player
// registry, the picture, the head-up display and overlay, the presentation onto a 32-bit surface)
// beside the 3-D view alone and a memcpy of the presented frame, at the design size and with the
// window sized to 1280 x 800.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "bench/instructions.h"
#include "display/zr_dsp.h"
#include "game/front/front.h"
#include "game/shell/shell.h"
#include "input/zr_input.h"
#include "input/zr_play.h"
#include "level/level.h"
#include "level/render/render3d.h"
#include "platform/headless/hl.h"
#include "platform/headless/hl_display.h"
#include "platform/headless/hl_input.h"
#include "tools/datatree/datatree.h"

namespace {

char g_instance;
int g_size = 0;  // 0 not started, else the width the program was sized to

void run(int ms) {
    int code = 0;
    for (int i = 0; i < ms; ++i) {
        hl::advance(1);
        for (int k = 0; k < 3; ++k) main_loop_pass(&code);
    }
}

// The program in its attract mode (started once), its window's client area sized width x height.
bool program_at(int width, int height) {
    if (g_size == width) return true;
    if (!g_size) {
        hl::reset();
        hl::display_reset();
        hl::input_reset();
        hl::set_screen(1920, 1200, pl::Rect{0, 0, 1920, 1172});
        DataTree tree;
        dt_art(tree);
        dt_texts(tree);
        dt_sound(tree);
        dt_demos(tree);
        if (!dt_write(tree, ".") || !shell_start_up(&g_instance, "", pl::sw::shownormal)) return false;
        pl::win().post_message(g_zr_dsp_window, pl::msg::activate, pl::wa::active, 0);
        run(100);
    }
    const pl::Rect outer =
        pl::win().adjust_window_rect(pl::Rect{0, 0, width, height}, pl::win().style(g_zr_dsp_window), true);
    pl::win().set_window_pos(g_zr_dsp_window, 0, 0, pl::width(outer), pl::height(outer), true, true);
    pl::win().post_message(g_zr_dsp_window, pl::msg::lbuttondown, 0, 0);
    run(2000);
    g_size = width;
    return true;
}

void whole_frame() {
    zr_input_poll();
    zr_play_update();
    render_frame();
    update_overlay(2.0);
    present_frame();
    zr_dsp_show();
}

void BM_WholeFrame(benchmark::State &state) {
    if (!program_at(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)))) {
        state.SkipWithError("the program did not start");
        return;
    }
    for (auto _ : state) whole_frame();
    state.counters["width"] = g_game_screen.width;
    state.counters["height"] = g_game_screen.height;
}

void BM_View3D(benchmark::State &state) {
    if (!program_at(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)))) {
        state.SkipWithError("the program did not start");
        return;
    }
    for (auto _ : state) render_3d_view(g_level_state.cam_x, g_level_state.cam_y, g_level_state.cam_z, 0);
    state.counters["width"] = g_game_screen.width;
    state.counters["height"] = g_game_screen.height;
}

void BM_MemcpyFrame(benchmark::State &state) {
    const size_t bytes = static_cast<size_t>(state.range(0)) * state.range(1) * 4;
    std::vector<uint8_t> a(bytes, 1), b(bytes);
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), bytes);
        benchmark::ClobberMemory();
    }
}

BENCHMARK(BM_WholeFrame)->Args({320, 200})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_View3D)->Args({320, 200})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MemcpyFrame)->Args({320, 200})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WholeFrame)->Args({1280, 800})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_View3D)->Args({1280, 800})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MemcpyFrame)->Args({1280, 800})->Unit(benchmark::kMicrosecond);

// One whole frame and one 3-D view of the program in attract mode at the design size, each after a
// frame of warming up, for scripts/instructions.sh: their ratio is the frame's cost outside the
// view in instructions (callgrind runs the presentation's portable loop, not its AVX-512 one).
ZrInstrCase program_case(const char *name, void (*work)()) {
    return {name, "frame", 1, [work] {
                if (!program_at(320, 200)) std::fprintf(stderr, "the program did not start\n");
                work();
                return [work] { work(); };
            }};
}

void view_3d() {
    render_3d_view(g_level_state.cam_x, g_level_state.cam_y, g_level_state.cam_z, 0);
}

}  // namespace

int main(int argc, char **argv) {
    return zr_benchmark_main(
        argc, argv, {program_case("frame_320x200", whole_frame), program_case("view_320x200", view_3d)});
}
