// The simulation's state records with the values the program starts with, and sim_reset, which
// puts them back: the one place where the fresh game state is made.
#include "game/sim/sim.h"

namespace {

// Every field not named here starts at 0.
constexpr GAME_LEVEL_STATE k_level_state = [] {
    GAME_LEVEL_STATE s{};
    s.level = 1;
    s.complete_countdown = 9999.0f;  // not started
    s.cam_y = 14.0;
    s.cam_z = 123.0;
    s.pitch_value = 216;
    return s;
}();
constexpr GAME_FLAGS k_flags = [] {
    GAME_FLAGS f{};
    f.stars_on = f.planets_on = f.particles_on = 1;
    f.credits_scroll = 99999.0;  // before the first scroll
    return f;
}();
constexpr const char *k_level_def_name = "LEVEL\\W01L01.DEF";
constexpr const char *k_level_map_name = "LEVEL\\W01L01.MAP";

}  // namespace

GAME_PLAYER g_player = {};
GAME_LEVEL_STATE g_level_state = k_level_state;
GAME_FORMATION g_formation = {};
GAME_FLAGS g_flags = k_flags;
GAME_DEMO g_demo = {};
GAME_POOLS g_pools = {};
GAME_TIMING g_timing = {{0}, GAME_TICK_STEP};
std::string g_level_def_name = k_level_def_name;
std::string g_level_map_name = k_level_map_name;

void sim_reset() {
    g_player = GAME_PLAYER{};
    g_level_state = k_level_state;
    g_formation = GAME_FORMATION{};
    g_flags = k_flags;
    g_demo = GAME_DEMO{};
    g_pools = GAME_POOLS{};
    g_timing.pending_ticks.store(0);
    g_timing.tick_step = GAME_TICK_STEP;
    g_level_def_name = k_level_def_name;
    g_level_map_name = k_level_map_name;
}
