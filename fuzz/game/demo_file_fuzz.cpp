// The recorded-demo reader on any bytes: an accepted file holds counts within the tables and a
// playable level, and playback then draws its random numbers without leaving the table.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "game/sim/sim.h"

namespace {

uint8_t g_movement[GAME_MOVEMENT_TABLE];
int32_t g_random[GAME_RANDOM_TABLE];

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    g_demo.movement = g_movement;
    g_demo.random = g_random;
    g_levels.count = 12;
    std::string error;
    if (!demo_parse(data, size, error)) {
        if (error.empty()) std::abort();
        return 0;
    }
    if (g_level_state.level < 1 || g_level_state.level > 12) std::abort();
    if (g_demo.movement_count < 0 || g_demo.movement_count > GAME_MOVEMENT_TABLE) std::abort();
    if (g_demo.random_count < 0 || g_demo.random_count > GAME_RANDOM_TABLE) std::abort();
    g_flags.attract_mode = 1;
    for (int i = 0; i < g_demo.random_count + 3 && i < 200; ++i)
        if (game_rand() < 0) std::abort();
    if (g_demo.random_index > g_demo.random_count) std::abort();
    g_flags.attract_mode = 0;
    return 0;
}

extern "C" void zr_fuzz_make_seeds(void (*emit)(const uint8_t *, size_t)) {
    const uint8_t moves[6] = {0, MOVE_LEFT, MOVE_LEFT | MOVE_FIRE, MOVE_RIGHT, MOVE_JUMP, 0};
    const int32_t values[4] = {0, 32767, 41, 7};
    const std::vector<std::vector<uint8_t>> seeds = {
        demo_file_bytes(1, moves, 6, values, 4),
        demo_file_bytes(12, moves, 6, nullptr, 0),
        demo_file_bytes(3, nullptr, 0, values, 4),
    };
    for (const auto &s : seeds) emit(s.data(), s.size());
}
