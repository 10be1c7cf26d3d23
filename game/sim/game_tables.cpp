// The game's long-lived tables (built once at start-up), the loading and release of a level with
// the game's object pools, and the exit counterpart of the start-up.
#include <cstring>

#include "game/sim/sim.h"
#include "level/level.h"
#include "level/render/render3d.h"

// The four pointers are null until game_init allocates them and again after free_game_data. Code
// that can run outside that span has to test them, as tick_stars and key_state do.
GAME_STAR *g_stars = nullptr;
GAME_STAR *g_planets = nullptr;
uint8_t *g_key_map = nullptr;
uint8_t *g_draw_buffer = nullptr;
int32_t g_life_thresholds[GAME_LIFE_THRESHOLDS];

namespace {

// Ascending scores; game_init copies them into the table that the game works with.
constexpr int32_t k_thresholds[GAME_LIFE_THRESHOLDS] = {15000,  30000,  50000,  75000,   100000, 200000,
                                                        300000, 400000, 500000, 1000000, 5000000};

// Creates the level's reusable objects. They start parked, which is what object_free takes for
// unused, and the pools hold their indexes for as long as the level stays loaded. The sprite given
// here is a first one; aliens and bullets get theirs when they are placed.
void create_object_pools() {
    g_pools.ship = create_object(1, GAME_PARKED, GAME_PARKED, GAME_PARKED);
    for (auto &o : g_pools.shots)
        o = static_cast<uint16_t>(create_object(20, GAME_PARKED, GAME_PARKED, GAME_PARKED));
    for (auto &o : g_pools.aliens)
        o = static_cast<uint16_t>(create_object(1, GAME_PARKED, GAME_PARKED, GAME_PARKED));
    for (auto &o : g_pools.falling)
        o = static_cast<uint16_t>(create_object(30, GAME_PARKED, GAME_PARKED, GAME_PARKED));
    for (auto &o : g_pools.particles)
        o = static_cast<uint16_t>(create_object(80, GAME_PARKED, GAME_PARKED, GAME_PARKED));
}

}  // namespace

// Allocates in sequence; after a failure it reports and returns, which leaves the later pointers
// as they were. free_game_data is the counterpart.
void game_init(uint8_t with_draw_buffer) {
    std::memcpy(g_life_thresholds, k_thresholds, sizeof k_thresholds);
    g_level_hooks.play_sound = play_sound;
    load_preferences();
    load_editor_font("data\\font.dat");

    g_key_map = static_cast<uint8_t *>(alloc_named(GAME_KEY_MAP_SIZE, "mapa_teclado"));
    if (!g_key_map) {
        fatal_error("Not enough memory for 'MAPA_TECLADO'");
        return;
    }
    std::memset(g_key_map, 0, GAME_KEY_MAP_SIZE);

    if (with_draw_buffer) {
        g_draw_buffer =
            static_cast<uint8_t *>(alloc_named(GAME_DRAW_BUFFER_WIDTH * GAME_DRAW_BUFFER_HEIGHT, "virtual"));
        if (!g_draw_buffer) {
            fatal_error("Not enough memory for 'virtual'");
            return;
        }
        // Records that the buffer was allocated here: free_game_data releases it only with this
        // flag set, and change_level uses the flag to decide about its extra tick.
        g_flags.draw_buffer_owned = 1;
        g_back_buffer = g_draw_buffer;
    }

    g_demo.random = static_cast<int32_t *>(alloc_named(GAME_RANDOM_TABLE * 4, "rand table"));
    if (!g_demo.random) {
        fatal_error("Not enough memory for Rand Table");
        return;
    }
    g_demo.movement = static_cast<uint8_t *>(alloc_named(GAME_MOVEMENT_TABLE, "player movement table"));
    if (!g_demo.movement) {
        fatal_error("Not enough memory for Player_Movement_Table");
        return;
    }
    std::memset(g_demo.random, 0, GAME_RANDOM_TABLE * 4);
    std::memset(g_demo.movement, 0, GAME_MOVEMENT_TABLE);

    g_flags.showing_countdown = 0.0f;
    // Fills every slot with defaults before it reads the file, so levels can be looked up even
    // when the reading fails.
    Levels_Init();

    g_stars = static_cast<GAME_STAR *>(alloc_named(GAME_STARS * sizeof(GAME_STAR), "stars"));
    if (!g_stars) {
        fatal_error("Not enough memory for stars");
        return;
    }
    for (int i = 0; i < GAME_STARS; ++i) g_stars[i] = GAME_STAR{};
    g_planets = static_cast<GAME_STAR *>(alloc_named(GAME_PLANETS * sizeof(GAME_STAR), "stars"));
    if (!g_planets) {
        fatal_error("Not enough memory for Planets");
        return;
    }
    for (int i = 0; i < GAME_PLANETS; ++i) g_planets[i] = GAME_STAR{};
}

// Returns 1 when the level is ready, 0 after a reported error.
int load_level_files(const char *def_path, const char *map_path) {
    g_level_def_name = def_path ? def_path : "";
    g_level_map_name = map_path ? map_path : "";
    if (Load_Level(g_level_def_name.c_str(), g_level_map_name.c_str(), 1) != 0) {
        fatal_error("Error opening the level file : %s", g_level_def_name.c_str());
        return 0;
    }
    // The bases, the formation and the shots' turning point must lie inside the grid.
    if (g_level_params.world_width < GAME_MIN_WORLD_WIDTH ||
        g_level_params.world_height < GAME_MIN_WORLD_HEIGHT || g_level_params.cell_size <= 0) {
        fatal_error("The world of %s is too small for the game (%d x %d cells, at least %d x %d)",
                    g_level_def_name.c_str(), g_level_params.world_width, g_level_params.world_height,
                    (int)GAME_MIN_WORLD_WIDTH, (int)GAME_MIN_WORLD_HEIGHT);
        // The level itself did load, but level_loaded is not set yet, so unload_level would skip
        // it; it has to be released here.
        free_level();
        return 0;
    }
    load_transparency_tables("data\\transp.tab");
    init_3d_engine();
    g_lighting.fog_start = 50;
    g_lighting.fog_factor = 0.0;
    g_lighting.face_lighting = 1;
    g_lighting.sprite_lighting = 1;
    // The pools need the loaded level, because their objects are created in it.
    create_object_pools();
    set_view_size(g_view.maxy, g_view.maxx);
    // Set last: game_update and unload_level go by this flag and must not see a half-built level.
    g_flags.level_loaded = 1;
    return 1;
}

// Does nothing without a loaded level, so a second call is harmless. The wait text is an optional
// callback.
void unload_level() {
    if (!g_flags.level_loaded) return;
    if (g_sim_seams && g_sim_seams->show_wait_text) g_sim_seams->show_wait_text();
    free_3d_engine();
    free_transparency_tables();
    free_level();
    g_flags.level_loaded = 0;
}

void free_game_data() {
    Levels_Done();
    unload_level();
    free_game_messages();
    free_and_clear(g_key_map);
    if (g_flags.draw_buffer_owned) {
        // The back buffer may point at the same memory. It is compared and dropped before the
        // release, since afterwards it would dangle.
        if (g_back_buffer == g_draw_buffer) g_back_buffer = nullptr;
        free_and_clear(g_draw_buffer);
        g_flags.draw_buffer_owned = 0;
    }
    free_and_clear(g_demo.random);
    free_and_clear(g_demo.movement);
    free_editor_font();
    free_and_clear(g_stars);
    free_and_clear(g_planets);
}

// The two numbers are checked for 0 to 99 but not stored. start_level works from g_level_state, so
// the caller must have set the world and level there.
void change_level(int world, int level) {
    g_level_state.level_started = 0;
    if (world < 0 || world > 99) fatal_error("Wrong xworld number in change_level!");
    if (level < 0 || level > 99) fatal_error("Wrong xlevel number in change_level!");
    g_level_state.keep_velocity = 0;
    start_level(g_view.maxx, g_view.maxy);
    // Comes after start_level, which outside attract mode starts a level tune of its own; this
    // request is the later one.
    play_music("SND\\TOYS.s3m");
    // start_level clears the pending ticks, so this one has to be added after it.
    if (!g_flags.draw_buffer_owned) g_timing.pending_ticks.store(1);
}
