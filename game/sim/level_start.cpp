// The start of a level: every pooled object parked, the bases and timers reset, the formation
// placed from the level table's enemy lines, the camera set for the get-ready glide, the level
// music started and the player reset.
#include <cmath>
#include <cstring>

#include "game/sim/sim.h"
#include "level/level.h"

namespace {

// Takes the next alien of the pool for the character c at (x, y, z); false when c is no alien.
bool place_alien(int &next, unsigned char c, double x, double y, double z, int slot, bool &reported) {
    // A space leaves its place empty and uses up no pool entry.
    if (c == ' ') return false;
    // The character's code minus 25 is the sprite, so 'A' (65) is sprite 40.
    const int sprite = c - 25;
    if (sprite < 0 || sprite > LEVEL_MAX_SPRITE_NUMBER || !sprites[sprite].defined) {
        // An alien the level's world has no sprite for would end the game when it is shown.
        if (!reported) fatal_error("Sprite %d of an alien of level %d is not defined", sprite, slot);
        reported = true;
        return false;
    }
    if (next >= GAME_ALIENS) return false;
    // The pool index moves on for placed aliens alone, so the formation fills the front of the
    // pool without holes. start_level relies on this when it reads next - 1 and when it takes the
    // count as the mothership's slot.
    const int o = g_pools.aliens[next++];
    objects[o].sprite = static_cast<int16_t>(sprite);
    set_object_sprite(o);
    place_object(o, x, y, z);
    ++g_formation.aliens_left;
    return true;
}

}  // namespace

void start_level(int view_max_x, int view_max_y) {
    (void)view_max_x;
    (void)view_max_y;
    // Loads the standard level on first use. If that fails, nothing below is touched and
    // level_started stays as it was.
    if (!g_flags.level_loaded && !load_level_files("level\\alien.def", "level\\alien.map")) return;
    g_level_state.level_started = 1;

    const double cell = g_level_params.cell_size;
    const int H = g_level_params.world_height;
    g_formation.low = 0;
    g_formation.stopped = 0;
    // These limits also turn the marching grid, whose ten columns start between 31 and 44.5 cells.
    g_player.min_x = static_cast<float>(30 * cell);
    g_player.max_x = static_cast<float>(46 * cell);

    for (uint16_t o : g_pools.falling) park_object(o);
    for (uint16_t o : g_pools.shots) park_object(o);
    for (uint16_t o : g_pools.particles) park_object(o);

    for (int b = 0; b < GAME_BASES; ++b) {
        g_formation.base_points[b] = 8;
        g_formation.base_stage[b] = 0;
    }
    // formation_grid takes only the sign from this: the first march goes right.
    g_formation.direction = 0.1f;
    g_player.fire_cooldown = 0.0f;

    // The request holds for one start and is used up here.
    if (g_level_state.keep_velocity)
        g_level_state.keep_velocity = 0;
    else
        g_player.vx = 0.0f;

    g_level_state.rebuild_bases = 1;
    g_level_state.complete_countdown = 9999.0f;
    g_level_state.cam_y = 14.0;
    g_level_state.cam_z = 123.0;
    g_level_state.home_x = 38 * cell - 2.6;
    g_level_state.get_ready = 1;
    g_level_state.cam_x = 22 * cell;
    g_level_state.level_won = 0;
    g_level_state.pitch_value = 216;

    // All aliens are parked before the new ones are placed; otherwise survivors of the last
    // formation would remain in unused slots.
    for (uint16_t o : g_pools.aliens) park_object(o);
    g_formation.aliens_left = 0;

    const int slot = level_slot();
    if (!g_flags.no_aliens) {
        int next = 0;
        bool reported = false;
        const int type = g_levels.type[slot];
        for (int l = 0; l < GAME_ENEMY_LINES; ++l) {
            const char *line = g_levels.enemies[l][slot];
            if (!line) continue;
            if (type == 2) {
                const int size = g_rings.size[l];
                const int length = static_cast<int>(std::strlen(line));
                for (int m = 0; m < size && m < length; ++m) {
                    // The angle follows the place in the line, not the number placed, so a space
                    // leaves a gap in the ring. For a ring of 16, place 4 is at 1.57, which is
                    // straight to the right of the centre.
                    const double a = m * 6.28 / size;
                    const double x = g_rings.x_radius[l] * std::sin(a) + 38 * cell;
                    const double z = g_rings.z_radius[l] * std::cos(a) + (H - 9) * cell;
                    if (place_alien(next, static_cast<unsigned char>(line[m]), x, -10.0, z, slot, reported)) {
                        const int o = g_pools.aliens[next - 1];
                        // formation_rings turns the alien from this stored angle, in thousandths
                        // of a radian (1.57 becomes 1570), and finds its radii by the ring number.
                        objects[o].extra[0] = static_cast<int16_t>(level_trunc(a * 1000));
                        objects[o].extra[1] = static_cast<int16_t>(l);
                    }
                }
            } else {
                // At most ten places per line, 1.5 cells apart; a shorter line ends early, and
                // line l stands in row H - 10 + l.
                for (int m = 0; m < 10 && line[m]; ++m)
                    place_alien(next, static_cast<unsigned char>(line[m]), (31.0 + 1.5 * m) * cell, -10.0,
                                (H - 10 + l) * cell, slot, reported);
            }
        }
        g_formation.ring_angle = 0.0f;
    }

    // count keeps the formation's size for the whole level and bounds the loops over the pool,
    // while aliens_left is the number that has to reach zero.
    g_formation.count = g_formation.aliens_left;
    g_formation.mother_slot = g_formation.aliens_left;
    // The next pool entry serves as the mothership. When the formation fills the pool there is no
    // such entry, hence the test.
    if (g_formation.count < GAME_ALIENS) park_object_x(g_pools.aliens[g_formation.count]);

    // Two thirds of the table value: 300 becomes 200.
    g_formation.mother_timer = static_cast<float>(g_levels.mother_interval[slot] * 2.0 * (1.0 / 3.0));
    g_formation.mother_ships_left = 3;

    if (!g_flags.attract_mode) {
        char name[] = "SND\\x.s3m";
        // Replaces the x in the name with a digit from 1 to 7, in turn by level plus world. Level
        // 8 of world 0 gives '1' again; the second modulo turns the -1 of a zero sum into 6, so
        // '7'.
        name[4] = static_cast<char>('1' + ((g_level_state.level + g_level_state.world - 1) % 7 + 7) % 7);
        play_music(name);
    }

    // Ticks that piled up during the loading are dropped, so the level does not begin with a rush.
    g_timing.pending_ticks.store(0);
    g_formation.fire_rate_timer = 450.0f;
    g_formation.fire_interval = g_levels.fire_interval[slot];
    g_formation.fire_timer = g_levels.fire_interval[slot];
    g_formation.fire_chance = g_levels.fire_chance[slot];
    // Must come last, as it reads home_x and fire_interval set above and overrides the camera's
    // start and the fire timer.
    reset_player();
}

void reset_player() {
    const double cell = g_level_params.cell_size;
    const int H = g_level_params.world_height;
    g_player.next_extra_life = GAME_NO_EXTRA_LIFE;
    g_player.previous_score = g_player.score;
    g_player.died = 0;
    g_player.exploding = 0;
    g_player.jumping = 0;
    g_player.x = static_cast<float>(g_level_state.home_x);
    g_player.jump_height = 0.0f;
    g_level_state.get_ready = 1;
    g_level_state.cam_x = 24 * cell;
    g_player.y = -10.0f;
    g_player.z = static_cast<float>((H - 4) * cell + 1.5);
    // Holds the first shot back for at least 35 units of time, even where the level's interval is
    // 15.
    g_formation.fire_timer = g_formation.fire_interval < 35.0f ? 35.0f : g_formation.fire_interval;
}
