// The alien formation (the marching grid and the rings), its fire, and the four bases that it
// shoots at and grinds down.
#include <cmath>
#include <cstring>

#include "game/sim/sim.h"
#include "level/level.h"

namespace {

// Alien bullets by digit: sprite and speed.
constexpr int k_bullet_sprite[6] = {30, 31, 32, 33, 34, 35};
// The digit of a pattern character indexes this table and k_bullet_sprite alike, so both need six
// entries to match the 0 to 5 check in tick_alien_fire.
constexpr int k_bullet_speed[6] = {25, 25, 16, 38, 25, 16};

// Cell of the row the bases stand in, the fifth from the end of the grid. There is no bounds check
// here, so callers test the world's width and height first.
WORLD_CELL &base_cell(int column) {
    return world[(g_level_params.world_height - 5) * g_level_params.world_width + column];
}

// Marches the grid sideways, and at an edge turns it round and drops it. The step grows as aliens
// die: at speed 3.8 it is 3.8 / 42 = 0.09 with 40 aliens left and 3.8 / 3 = 1.27 with one.
void formation_grid(double speed) {
    const double dt = g_timing.tick_step;
    GAME_FORMATION &f = g_formation;
    const double step = speed / (f.aliens_left + 2);
    // Just the sign of the old direction is carried over; its size is worked out afresh each tick
    // from the number of aliens left.
    f.direction = static_cast<float>(f.direction > 0.0f ? step : -step);
    bool reversed = false;
    for (int i = 0; i < f.count; ++i) {
        LEVEL_OBJECT &a = objects[g_pools.aliens[i]];
        if (object_free(g_pools.aliens[i])) continue;
        a.x += f.direction * dt;
        // An alien past the limit is set back onto it. The turn itself waits until the loop is
        // over, so that the whole grid moves the same way within one tick.
        if (f.direction > 0.0f && a.x >= g_player.max_x) {
            a.x = g_player.max_x;
            reversed = true;
        } else if (f.direction < 0.0f && a.x <= g_player.min_x) {
            a.x = g_player.min_x;
            reversed = true;
        }
    }
    if (reversed) {
        f.direction = -f.direction;
        // The grid still turns at the edges while the ship explodes or after it has come down to
        // the bases, but it no longer drops.
        if (!g_player.exploding && !f.stopped) {
            const double low = (g_level_params.world_height - 5.0) * g_level_params.cell_size;
            for (int i = 0; i < f.count; ++i) {
                const int o = g_pools.aliens[i];
                if (object_free(o)) continue;
                objects[o].z += 0.25;
                // Past the near rows' limit the formation counts as low. The zeroed timer makes
                // game_update strike the bases on its next tick of play instead of waiting out an
                // interval.
                if (objects[o].z > low) {
                    f.low = 1;
                    f.base_damage_timer = 0.0f;
                }
            }
        }
    }
    if (f.low) f.stopped = 1;
    // x and z were changed directly above; place_object gets the final position once, after the
    // clamping and the drop.
    for (int i = 0; i < f.count; ++i) {
        const int o = g_pools.aliens[i];
        if (!object_free(o)) place_object(o, objects[o].x, objects[o].y, objects[o].z);
    }
}

// Turns the rings. An alien's place is computed from its stored angle, not from its last position:
// extra[0] is the angle in thousandths of a radian and extra[1] the ring, both set by start_level.
void formation_rings(double speed) {
    GAME_FORMATION &f = g_formation;
    const double cell = g_level_params.cell_size;
    const int H = g_level_params.world_height;
    const double step = speed / (f.aliens_left + 3);
    f.ring_angle = static_cast<float>(f.ring_angle + 0.05 * step);
    const double sway = 15.0 * std::sin(f.ring_angle);
    for (int i = 0; i < f.count; ++i) {
        const int o = g_pools.aliens[i];
        if (object_free(o)) continue;
        LEVEL_OBJECT &a = objects[o];
        const int ring = a.extra[1] >= 0 && a.extra[1] < 4 ? a.extra[1] : 0;
        // 6280 stands for a full turn, so 6290 wraps to 10. One correction is enough as long as a
        // step is shorter than a turn, and the result fits the 16-bit field.
        int angle = level_trunc(a.extra[0] + g_rings.speed[ring] * 8 * step);
        if (angle > 6280) angle -= 6280;
        if (angle < 0) angle += 6280;
        a.extra[0] = static_cast<int16_t>(angle);
        const double r = angle / 1000.0;
        // Same centre and radii as in start_level. With ring_angle starting at zero the sway
        // starts at zero too, so the rings set off without a jump.
        place_object(o, g_rings.x_radius[ring] * std::sin(r) + 38 * cell + sway, a.y,
                     g_rings.z_radius[ring] * std::cos(r) + (H - 9) * cell);
    }
}

}  // namespace

void tick_formation() {
    const int slot = level_slot();
    if (g_levels.type[slot] == 2)
        formation_rings(g_levels.speed[slot]);
    else
        formation_grid(g_levels.speed[slot]);
}

void tick_alien_fire() {
    const double dt = g_timing.tick_step;
    GAME_FORMATION &f = g_formation;
    // Every 450 units of time the fire gets harder: the interval shrinks by a factor of 1.1 down
    // to 3 and the chance grows by 1.1 up to 100, for example 15 to 13.6 and 85 to 93.5. During an
    // explosion the timer runs on but the change waits.
    f.fire_rate_timer -= static_cast<float>(dt);
    if (f.fire_rate_timer <= 0.0f && !g_player.exploding) {
        f.fire_interval = static_cast<float>(f.fire_interval * (1 / 1.1));
        if (f.fire_interval < 3.0f) f.fire_interval = 3.0f;
        f.fire_rate_timer = 450.0f;
        f.fire_chance = static_cast<float>(f.fire_chance * 1.1);
        if (f.fire_chance > 100.0f) f.fire_chance = 100.0f;
    }
    f.fire_timer -= static_cast<float>(dt);
    if (f.fire_timer > 0.0f || g_player.exploding) return;
    // Rearmed before the checks below, so a failed roll costs a full interval too.
    f.fire_timer = f.fire_interval;
    // Without a formation or a bullet pattern there is nobody to fire and nothing to fire.
    const char *pattern = g_levels.bullets[level_slot()];
    const int length = pattern ? static_cast<int>(std::strlen(pattern)) : 0;
    const int N = f.count;
    if (N <= 0 || length == 0) return;
    // Draws from game_rand go into a demo's table, so their number and order are part of the
    // replay; adding or moving one changes how recorded demos play out.
    if (!(game_rand() % 100 < f.fire_chance)) return;
    for (uint16_t slot : g_pools.falling) {
        if (!object_free(slot)) continue;
        int shooter = -1;
        // Thirty random picks come first, then a scan from the front, so a last survivor among
        // many dead still gets to fire.
        for (int d = 0; d < 30 && shooter < 0; ++d) {
            const int o = g_pools.aliens[game_rand() % N];
            if (!object_free(o)) shooter = o;
        }
        for (int i = 0; i < N && shooter < 0; ++i)
            if (!object_free(g_pools.aliens[i])) shooter = g_pools.aliens[i];
        if (shooter < 0) continue;
        int digit = pattern[game_rand() % length] - '0';
        if (digit < 0 || digit > 5) digit = 0;
        const LEVEL_OBJECT &a = objects[shooter];
        const double x = a.x, y = a.y + 0.5, z = a.z + 0.5;
        objects[slot].sprite = static_cast<int16_t>(k_bullet_sprite[digit]);
        set_object_sprite(slot);
        objects[slot].extra[0] = static_cast<int16_t>(digit);
        // The start x is kept in tenths, so 310.5 becomes 3105.
        objects[slot].extra[1] = static_cast<int16_t>(level_trunc(x * 10.0));
        objects[slot].extra[2] = 0;
        objects[slot].extra[3] = static_cast<int16_t>(k_bullet_speed[digit]);
        // Placing the object gives it an x other than GAME_PARKED, which is what marks the slot as
        // taken.
        place_object(slot, x, y, z);
        return;
    }
}

// Flattens the whole world, then raises the bases in columns 31 to 44: two cells of base and two
// of gap in turn, which puts the bases at 31, 35, 39 and 43.
void rebuild_bases() {
    const int W = g_level_params.world_width, H = g_level_params.world_height;
    for (int i = 0; i < W * H; ++i) {
        WORLD_CELL &c = world[i];
        c.tile = 0;
        for (int k = 0; k < 4; ++k) c.up[k] = c.down[k] = -11;
        c.tint = 0;
        c.brightness = 15;
    }
    if (W < GAME_MIN_WORLD_WIDTH || H < 5) return;
    for (int col = 31; col <= 44; ++col) {
        WORLD_CELL &c = base_cell(col);
        const int in_pair = (col - 31) % 4;  // 0, 1 base; 2, 3 gap
        const bool base = in_pair < 2;
        // Odd and even columns use different halves of the tile set: a base is 3 and 8, a gap 1
        // and 6.
        c.tile = static_cast<int16_t>((base ? 3 : 1) + (col % 2 == 0 ? 5 : 0));
        for (int k = 0; k < 4; ++k) c.up[k] = static_cast<int16_t>(base ? -6 : -10);
    }
}

// Takes one point from the base at x. A base has three stages of 8 points, so the 24th hit levels
// it.
void base_hit(uint8_t with_particles, double x, double y, double z) {
    (void)z;
    const int cell = g_level_params.cell_size;
    const int H = g_level_params.world_height;
    if (!world || cell <= 0 || g_level_params.world_width < GAME_MIN_WORLD_WIDTH || H < 5) return;
    // Four columns belong to one base, the gap included: column 40 gives (40 - 31) * 0.25 = 2.25,
    // which is base 2.
    const int b = level_trunc((x / cell - 31) * 0.25);
    // Only the four bases can be hit; a cell elsewhere that stands up is no base.
    if (b < 0 || b >= GAME_BASES) return;
    const int col = 31 + 4 * b;
    // Standing bases have heights -6, -7 and -8; a levelled one is at -10 and takes no more hits.
    if (base_cell(col).up[0] < -9) return;
    GAME_FORMATION &f = g_formation;
    if (f.base_points[b] > 0) --f.base_points[b];
    const double bz = (H - 5) * cell + cell / 2.0;
    const int stage = f.base_stage[b];
    if (f.base_points[b] > 0) {
        if (with_particles && g_flags.particles_on)
            spawn_particle(static_cast<uint8_t>(5 + particle_rand() % 5), 1 + particle_rand() % 2,
                           4 + particle_rand() % 2, 6 + particle_rand() % 10, x, y + 1 - stage, bz, 0);
        return;
    }
    play_sound(SND_BASE_EXPLODES);
    for (int k = 0; k < 5; ++k)
        spawn_particle(static_cast<uint8_t>(10 + particle_rand() % 5), 2 + particle_rand() % 2,
                       9 + particle_rand() % 5, 5 + particle_rand() % 10,
                       col * cell + particle_rand() % (2 * cell), y + 3.0 - stage,
                       (H - 5) * cell + particle_rand() % cell, 0);
    const int next = ++f.base_stage[b];
    WORLD_CELL &c1 = base_cell(col);
    WORLD_CELL &c2 = base_cell(col + 1);
    if (next == 1 || next == 2) {
        f.base_points[b] = 8;
        // Stage 1 gives tiles 4 and 9 at height -7, stage 2 gives 5 and 10 at -8.
        c1.tile = static_cast<int16_t>(next + 3);
        c2.tile = static_cast<int16_t>(next + 3 + 5);
        for (int k = 0; k < 4; ++k) c1.up[k] = c2.up[k] = static_cast<int16_t>(-6 - next);
    } else if (next == 3) {
        c1.tile = 2;
        c2.tile = 7;
        for (int k = 0; k < 4; ++k) c1.up[k] = c2.up[k] = -10;
        // The gap to the right changes its tile as well; the last base has no gap after it.
        if (b < 3) base_cell(col + 2).tile = 6;
    }
}
