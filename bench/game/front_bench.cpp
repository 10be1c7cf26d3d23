// The front end's frame at 320 x 200: render_frame (stars, planets, the 3-D view, the credits),
// update_overlay in play (head-up display and texts), update_overlay with a menu page open, and
// the hi-score page. Compare each with render_frame of the same run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/game/bench_world.h"
#include "foundation/zr_mem.h"
#include "game/front/front.h"
#include "level/level.h"
#include "platform/headless/hl.h"
#include "platform/pl.h"

namespace {

// Answers 1 without showing anything, so a message from the level code cannot stop the run.
int quiet_box(const char *, const char *, unsigned) {
    return 1;
}

ZR_MEM_CONFIG g_heap{0, 16 << 20};
std::vector<uint8_t> g_screen(320 * 200);
bool g_ready = false;

// Every benchmark calls this, so each can be run alone through a filter, but only the first call
// does the work. Game state is therefore shared: what one benchmark changes, the next one finds.
void set_up() {
    if (g_ready) return;
    g_ready = true;
    hl::reset();
    gb::write_world();
    std::string messages;
    // Writes 47 lines, numbered 0 to 46, each led by # and ended by CR LF.
    for (int i = 0; i < 47; ++i) messages += "#MESSAGE NUMBER " + std::to_string(i) + "\r\n";
    gb::put("DATA\\MSG.TXT", std::vector<uint8_t>(messages.begin(), messages.end()));
    zr_mem_init(&g_heap);
    g_level_hooks.show_message = quiet_box;
    g_level_hooks.request_quit = [] {};
    // The game draws straight into the vector, which must not be resized after this.
    g_back_buffer = g_screen.data();
    g_view = {319, 199, 160, 100, 0, 200, 166, 15, nullptr};
    game_init(0);
    Load_Game_Messages("DATA\\MSG.TXT");
    g_level_state.level = 1;
    g_player.lives = 3;
    g_player.jumps_left = 3;
    // The level number is set before this call; weapon, pellets and score come after it, so
    // starting the level cannot overwrite them.
    start_level(g_view.maxx, g_view.maxy);
    g_flags.stars_on = g_flags.planets_on = 1;
    g_player.weapon = 2;
    g_player.pellets = 40;
    g_player.score = 123450;
}

void BM_RenderFrame(benchmark::State &state) {
    set_up();
    for (auto _ : state) {
        render_frame();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_RenderFrame);

void BM_OverlayInPlay(benchmark::State &state) {
    set_up();
    // Set here and not in set_up, because the menu benchmark changes the same flags and the order
    // of runs is not fixed.
    g_flags.attract_mode = 0;
    g_flags.menu_open = 0;
    g_level_state.get_ready = 1;
    for (auto _ : state) {
        update_overlay(2.0);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_OverlayInPlay);

void BM_OverlayWithMenu(benchmark::State &state) {
    set_up();
    g_flags.attract_mode = 0;
    g_flags.menu_open = 1;
    g_front.menu_page = MENU_MAIN;
    for (auto _ : state) {
        // Set on every pass, so each one starts from the same delay whatever update_overlay does
        // to it.
        g_flags.input_delay = 10.0f;  // the page is drawn, nothing selected
        update_overlay(2.0);
        benchmark::ClobberMemory();
    }
    // Closes the menu again, so that it does not stay open in the shared state.
    g_flags.menu_open = 0;
}
BENCHMARK(BM_OverlayWithMenu);

void BM_DrawHiscores(benchmark::State &state) {
    set_up();
    // The library may call this function several times while it settles on an iteration count, so
    // each call loads the table and frees the names again, both outside the timed loop.
    load_hiscores();
    for (auto _ : state) {
        draw_hiscores();
        benchmark::ClobberMemory();
    }
    free_hiscore_names();
}
BENCHMARK(BM_DrawHiscores);

}  // namespace

BENCHMARK_MAIN();
