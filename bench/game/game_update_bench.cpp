// One gameplay tick with a full formation and busy pools: spread shots fired on every cooldown,
// alien bullets every 3.0 units, particles from every hit, the mothership crossing. The formation
// is restored whenever it has been shot down to half. The peer is a copy of the 64,000-byte
// virtual screen, measured in the same run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/game/bench_world.h"
#include "foundation/zr_mem.h"
#include "game/sim/sim.h"
#include "level/level.h"
#include "platform/headless/hl.h"
#include "platform/pl.h"

namespace {

int quiet_box(const char *, const char *, unsigned) {
    return 1;
}

ZR_MEM_CONFIG g_heap{0, 16 << 20};
std::vector<uint8_t> g_screen(320 * 200);

void begin_level() {
    start_level(g_view.maxx, g_view.maxy);
    g_level_state.get_ready = 0;
    g_level_state.cam_x = g_level_state.home_x;
    g_formation.fire_interval = 3.0f;
    g_formation.fire_chance = 100.0f;
    g_formation.mother_timer = 10.0f;
    g_formation.mother_ships_left = 1000;
}

void BM_GameUpdate(benchmark::State &state) {
    hl::reset();
    gb::write_world();
    zr_mem_init(&g_heap);
    g_level_hooks.show_message = quiet_box;
    g_level_hooks.request_quit = [] {};  // a host that goes on after a fatal error
    g_back_buffer = g_screen.data();
    g_view = {319, 199, 160, 100, 0, 200, 166, 15, nullptr};
    game_init(0);
    g_level_state.level = 1;
    g_player.lives = 3;
    g_player.invulnerable = 1;
    begin_level();
    int64_t ticks = 0;
    double live = 0;
    for (auto _ : state) {
        g_key_map[KEY_SPACE] = 1;
        g_key_map[g_player.x < 150 ? KEY_RIGHT : KEY_LEFT] = 32;
        g_player.weapon = 3;
        g_player.pellets = 50;
        g_timing.tick_step = GAME_TICK_STEP;
        game_update();
        decay_analog_keys();
        if (g_formation.aliens_left < 20 || g_level_state.level_won) begin_level();
        ++ticks;
        for (uint16_t o : g_pools.shots) live += !object_free(o);
        for (uint16_t o : g_pools.falling) live += !object_free(o);
        for (uint16_t o : g_pools.particles) live += !object_free(o);
    }
    state.counters["live_pool_objects"] = benchmark::Counter(live, benchmark::Counter::kAvgIterations);
    state.counters["ticks_per_second"] =
        benchmark::Counter(static_cast<double>(ticks), benchmark::Counter::kIsRate);
    free_game_data();
    free_credits();
    zr_mem_exit();
    level_hooks_reset();
}
BENCHMARK(BM_GameUpdate);

void BM_ScreenCopy(benchmark::State &state) {
    std::vector<uint8_t> a(64000, 1), b(64000);
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), a.size());
        benchmark::DoNotOptimize(b.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ScreenCopy);

}  // namespace

BENCHMARK_MAIN();
