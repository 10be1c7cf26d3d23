// One gameplay tick of 10 ms: the world animation, the input (from the key map or a recorded
// demo), the ship, shots, formation, falling objects, mothership and particles, the level's end,
// the demo step, the camera and the shading, in that order.
#include <cmath>

#include "game/sim/sim.h"
#include "level/level.h"

namespace {

// Moves the background by lowering z, the stars by 0.25 and the planets by a third per unit of
// time.
void tick_stars(double dt) {
    if (g_flags.stars_on && g_stars)
        for (int i = 0; i < GAME_STARS; ++i)
            if (g_stars[i].active) g_stars[i].z -= static_cast<float>(0.25 * dt);
    if (g_flags.planets_on && g_planets)
        for (int i = 0; i < GAME_PLANETS; ++i)
            if (g_planets[i].active) g_planets[i].z -= static_cast<float>(dt / 3);
}

void tick_credits(double dt) {
    if (!g_flags.attract_mode || g_flags.menu_open) return;
    // Twelve units of scroll make one line, so with 40 credits the text restarts past 45 * 12 =
    // 540. The value 99999 is a marker: it restarts at -150, a shorter lead-in than the usual
    // -1500.
    if (g_flags.credits_scroll / 12 > game_credit_count + 5)
        g_flags.credits_scroll = g_flags.credits_scroll == 99999.0 ? -150.0 : -1500.0;
    g_flags.credits_scroll += 0.5 * dt;
}

// The level is won once no alien is left, nothing is falling, the countdown has run out and the
// ship is back on the ground.
void tick_level_complete(double dt) {
    if (g_player.exploding || g_formation.aliens_left != 0) return;
    for (uint16_t o : g_pools.falling)
        if (!object_free(o)) return;
    // 9999 means that the countdown has not begun; start_level sets it.
    if (g_level_state.complete_countdown == 9999.0f) g_level_state.complete_countdown = 75.0f;
    g_level_state.complete_countdown -= static_cast<float>(dt);
    if (g_level_state.complete_countdown <= 0.0f && g_player.jump_height == 0.0f) {
        play_sound(SND_WIN_LEVEL);
        g_level_state.level_won = 1;
        // The new home lies at 58 cells, beyond the ship's limit of 46, so tick_camera glides off
        // to the right. level_won also stops further calls of this function, which keeps the sound
        // to one play.
        g_level_state.home_x = 58.0 * g_level_params.cell_size;
    }
}

void tick_explosion(double dt) {
    if (!g_player.exploding) return;
    g_player.explosion_timer -= static_cast<float>(dt);
    if (g_player.explosion_timer > 0.0f) return;
    for (uint16_t o : g_pools.falling)
        if (!object_free(o)) {
            // Objects still falling hold back the death; look again in 5 units of time.
            g_player.explosion_timer = 5.0f;
            return;
        }
    g_player.died = 1;
}

// The value stays within 0 to 300 and moves by one per tick. The starting 216 gives a pitch of
// about -95, and 300 gives -132.
void tick_pitch() {
    if (key_state(KEY_PAD_PLUS) && g_level_state.pitch_value < 300) ++g_level_state.pitch_value;
    if (key_state(KEY_PAD_MINUS) && g_level_state.pitch_value > 0) --g_level_state.pitch_value;
    g_view.pitch = -(g_level_state.pitch_value * 22) / 50;
}

// Advances one step per tick for both recording and replay. done is cleared first, so it holds for
// the current tick alone.
void tick_demo_step() {
    g_demo.done = 0;
    if (!g_demo.recording && !g_flags.attract_mode) return;
    if (g_flags.attract_mode && g_demo.movement_index >= g_demo.movement_count) {
        // The replay is used up: the movement index stays where the recording ended.
        g_demo.done = 1;
        return;
    }
    if (g_demo.movement_index >= GAME_MOVEMENT_TABLE) {
        if (!g_demo.steps_reported) fatal_error("Too many demo steps...");
        g_demo.steps_reported = 1;
        return;
    }
    ++g_demo.movement_index;
}

void advance_level() {
    ++g_level_state.level;
    // Past count + 1 the level stays there and the world rises instead. With count 10, level 10
    // goes to 11 and world 0 to 1; the next win leaves level 11 and makes world 2.
    if (g_level_state.level >= g_levels.count + 1) {
        g_level_state.level = g_levels.count + 1;
        ++g_level_state.world;
    }
    if (g_level_state.level > GAME_LAST_LEVEL_SLOT) g_level_state.level = GAME_LAST_LEVEL_SLOT;
    // Tells start_level to keep the ship's sideways speed this once.
    g_level_state.keep_velocity = 1;
    start_level(g_view.maxx, g_view.maxy);
}

// Moves cam_x towards a target: home_x during the get-ready glide and after a win, otherwise the
// ship.
void tick_camera(double dt) {
    GAME_LEVEL_STATE &s = g_level_state;
    double speed;
    if (s.get_ready || s.level_won) {
        s.cam_target = s.home_x;
        speed = dt * 0.9;
        // Slows down over the last 10 units. At distance 10 the factor is 0.6 + 0.3 = 0.9, which
        // joins the constant speed without a jerk; the 0.3 makes sure the camera arrives.
        if (s.get_ready && std::fabs(s.cam_target - s.cam_x) < 10.0)
            speed = ((s.cam_target - s.cam_x) * 0.1 * 0.6 + 0.3) * dt;
    } else {
        s.cam_target = g_player.x;
        speed = 1.2 * dt;
    }
    if (s.cam_x < s.cam_target) {
        s.cam_x += speed;
        if (s.cam_x >= s.cam_target) {
            s.cam_x = s.cam_target;
            // The glide ends here, in the rightward branch alone, so cam_x has to start left of
            // home_x. The demo indexes return to zero so that recording and replay both count from
            // the first tick of play.
            if (s.get_ready) {
                s.get_ready = 0;
                g_demo.movement_index = 0;
                g_demo.random_index = 0;
            }
            if (s.level_won) advance_level();
        }
    } else if (s.cam_x > s.cam_target) {
        s.cam_x -= speed;
        if (s.cam_x < s.cam_target) s.cam_x = s.cam_target;
    }
}

// Picks the leaning sprite by speed: 1 at rest, 2 to 7 to the left and 8 to 13 to the right for
// speeds up to 9. At -9 it is 9 * 0.5555556 + 2 = 7.
void tick_ship_sprite() {
    const int o = g_pools.ship;
    int sprite = 1;
    if (g_player.vx < 0.0f) sprite = level_trunc(-g_player.vx * 0.5555556 + 2.0);
    if (g_player.vx > 0.0f) sprite = level_trunc(g_player.vx * 0.5555556 + 8.0);
    objects[o].sprite = static_cast<int16_t>(sprite);
    set_object_sprite(o);
    place_object(o, g_player.x, g_player.y + g_player.jump_height, g_player.z);
}

void tick_shading() {
    for (int i = 0; i < GAME_ALIENS; ++i) {
        const int o = g_pools.aliens[i];
        // The mothership's slot lies just after the formation and keeps full brightness at any
        // depth.
        if (i == g_formation.mother_slot)
            objects[o].brightness = 15;
        else
            shade_by_depth(o);
    }
    for (uint16_t o : g_pools.falling) shade_by_depth(o);
    for (uint16_t o : g_pools.shots) shade_by_depth(o);
}

}  // namespace

// An object is free when its x is exactly GAME_PARKED; no separate flag exists, so a live object
// must not be given that x.
bool object_free(int object) {
    return objects[object].x == GAME_PARKED;
}

void park_object(int object) {
    place_object(object, GAME_PARKED, GAME_PARKED, GAME_PARKED);
}

// Moving x alone is enough to free the object; y and z stay as they were.
void park_object_x(int object) {
    place_object(object, GAME_PARKED, objects[object].y, objects[object].z);
}

// Returns null for a point outside the grid or without a world, so callers must test the result.
WORLD_CELL *game_cell_at(double x, double z) {
    const int cell = g_level_params.cell_size;
    if (!world || cell <= 0) return nullptr;
    const int row = level_trunc(z / cell);
    const int col = level_trunc(x / cell);
    if (row < 0 || row >= g_level_params.world_height || col < 0 || col >= g_level_params.world_width)
        return nullptr;
    return &world[row * g_level_params.world_width + col];
}

void add_score(int points) {
    g_player.score += points;
    // Points count double outside world 0: 100 becomes 200.
    if (g_level_state.world != 0) g_player.score += points;
}

// Full brightness 15 at seven rows from the near end, 2 less for every 3 units farther off, and no
// darker than 4. At 9 units the result is 15 - 6 = 9.
void shade_by_depth(int object) {
    if (object_free(object)) return;
    const double reference = (g_level_params.world_height - 7.0) * g_level_params.cell_size;
    int b = level_trunc(15 - (reference - objects[object].z) * 2 / 3);
    if (b < 4) b = 4;
    if (b > 15) b = 15;
    objects[object].brightness = static_cast<uint8_t>(b);
}

void game_update() {
    if (!objects || !world || !g_flags.level_loaded) return;
    const double dt = g_timing.tick_step;

    update_animated_bitmaps(3 * dt);
    update_moving_cells(3 * dt);
    update_object_paths(3 * dt);
    tick_stars(dt);
    tick_credits(dt);

    // start_level only raises this flag; the cells are rebuilt here, at the start of the next
    // tick.
    if (g_level_state.rebuild_bases) {
        g_level_state.rebuild_bases = 0;
        rebuild_bases();
    }

    // The delay must be back at zero before P works again, so a held key does not flip the pause
    // on each tick.
    if (key_state(KEY_P) == 1 && g_flags.input_delay == 0.0f && !g_flags.attract_mode) {
        g_flags.paused = !g_flags.paused;
        g_flags.input_delay = 51.0f;
    }
    if (g_level_state.get_ready && !g_flags.attract_mode && key_state(KEY_S) == 1) {
        g_demo.recording = 1;
        g_demo.movement_index = 0;
        g_demo.random_index = 0;
    }

    // Play stands still during the get-ready glide and after a win; the camera, pitch and shading
    // below carry on.
    if (!g_level_state.get_ready && !g_level_state.level_won) {
        if (key_state(KEY_F5) == 1 && !g_flags.attract_mode && g_level_state.level < GAME_LEVEL_SLOTS) {
            g_level_state.level_won = 1;
            g_level_state.home_x = 58.0 * g_level_params.cell_size;
        }
        uint8_t in[6];
        tick_player_input(in);
        g_player.fire_cooldown -= static_cast<float>(dt);
        if (g_player.fire_cooldown < 0.0f) g_player.fire_cooldown = 0.0f;
        tick_extra_life();
        tick_jump(in[5] != 0);
        tick_fire(in[4] != 0);
        tick_ship_motion(in[2] != 0, in[3] != 0);
        // A formation that has come down strikes all four bases every 2 units of time, without
        // particles. (32 + 4 * b) cells is the middle of base b, which base_hit maps back to b.
        if (g_formation.low) {
            g_formation.base_damage_timer -= static_cast<float>(dt);
            if (g_formation.base_damage_timer <= 0.0f) {
                g_formation.base_damage_timer = 2.0f;
                const double cell = g_level_params.cell_size;
                const double z = (g_level_params.world_height - 5) * cell + cell / 2;
                for (int b = 0; b < GAME_BASES; ++b) base_hit(0, (32 + 4 * b) * cell, -10.0, z);
            }
        }
        tick_shots();
        tick_falling();
        tick_particles();
        tick_formation();
        tick_alien_fire();
        tick_level_complete(dt);
        tick_explosion(dt);
        tick_mothership();
    }

    tick_pitch();
    // After the input, so this tick's step has been used, and before the camera, which may set the
    // index back to zero.
    tick_demo_step();
    tick_camera(dt);
    // Without tick_ship_motion the ship does not travel here, but the rising vx makes
    // tick_ship_sprite lean it to the right.
    if (g_level_state.get_ready || g_level_state.level_won) {
        g_player.vx += static_cast<float>(2.0 * dt);
        if (g_player.vx > 9.0f) g_player.vx = 9.0f;
        if (g_player.vx < -9.0f) g_player.vx = -9.0f;
    }
    tick_ship_sprite();
    tick_shading();
}
