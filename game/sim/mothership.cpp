// The mothership: it crosses above the formation at the level's interval, three times a level.
#include "game/sim/sim.h"
#include "level/level.h"

// Keeps one mothership going through two states: in the world it slides sideways until it is
// parked past column 24 or 50, and while parked a timer runs down to its next pass. Side and look
// come from game_rand, so a replay can repeat them.
void tick_mothership() {
    GAME_FORMATION &f = g_formation;
    if (f.mother_slot < 0 || f.mother_slot >= GAME_ALIENS) return;
    const int o = g_pools.aliens[f.mother_slot];
    const double cell = g_level_params.cell_size;
    const double dt = g_timing.tick_step;
    if (!object_free(o)) {
        const double x = objects[o].x + f.mother_speed;
        if (x < 24 * cell || x > 50 * cell)
            park_object(o);
        else
            place_object(o, x, objects[o].y, objects[o].z);
        return;
    }
    f.mother_timer -= static_cast<float>(dt);
    if (f.mother_timer > 0.0f || g_player.exploding || f.aliens_left <= 0 || f.mother_ships_left <= 0) return;
    const int level = level_slot();
    play_sound(SND_MOTHERSHIP);
    f.mother_timer = g_levels.mother_interval[level];
    --f.mother_ships_left;
    // Already scaled by the tick step, so the move above adds it unscaled: a level speed of 100
    // gives 0.3 a tick at step 0.3.
    f.mother_speed = g_levels.mother_speed[level] * dt * 0.01;
    objects[o].sprite = static_cast<int16_t>(15 + game_rand() % 5);
    set_object_sprite(o);
    double x = 24 * cell;
    if (game_rand() % 2 == 1) {
        x = 50 * cell;
        f.mother_speed = -f.mother_speed;
    }
    place_object(o, x, -11.0, (g_level_params.world_height - 11) * cell);
}
