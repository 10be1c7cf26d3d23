// One frame of input on the headless back end: zr_input_poll and zr_play_update for one player
// with all five configurations in use (keyboard, mouse and joystick bound in each), against the
// 10 ms game tick. The headless devices' scripted reads are part of what is measured.
#include <benchmark/benchmark.h>

#include "foundation/zr_error.h"
#include "input/zr_input.h"
#include "input/zr_play.h"
#include "platform/headless/hl.h"
#include "platform/headless/hl_display.h"
#include "platform/headless/hl_input.h"

namespace {

void BM_input_frame(benchmark::State &state) {
    hl::install();
    hl::reset();
    hl::display_reset();
    static ZR_MODULE_CONFIG errors{0};
    zr_error_init(&errors);
    hl::set_joysticks(1);
    static ZR_INPUT_CONFIG input{0, 0};
    static ZR_PLAYER_CONFIG players{0};
    static ZR_PLAYER player{};
    zr_input_init(&input);
    zr_play_init(&players);
    zr_play_register(&player);
    for (int c = 1; c <= 5; c++)
        zr_play_setup(&player, c, 0xC8, 400 + (c & 1), 502, 0xCD, 0x17, 506, 407, 0x30 + c);
    zr_input_activate(1);
    zr_input_acquire_joystick();
    pl::input::MouseState m;
    m.x = 12;
    m.y = -3;
    m.buttons[1] = 0x80;
    hl::queue_mouse(m);
    pl::input::JoyState j;
    j.x = -7;
    hl::queue_joystick(0, j);
    std::vector<std::uint8_t> keys(256, 0);
    keys[0xCD] = 0x80;
    hl::queue_keyboard(keys);
    for (auto _ : state) {
        zr_input_poll();
        zr_play_update();
        benchmark::DoNotOptimize(player.control[0]);
    }
    // The share of the 10 ms tick one frame's input takes.
    state.counters["tick_share"] =
        benchmark::Counter(static_cast<double>(state.iterations()) / 100.0,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    zr_play_deinit();
    zr_input_deinit();
}
BENCHMARK(BM_input_frame);

}  // namespace

BENCHMARK_MAIN();
