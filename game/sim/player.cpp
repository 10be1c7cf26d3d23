// The player's part of a tick: the six inputs, extra lives, the jump, firing a volley, the ship's
// roll and the ship's destruction.
#include <cmath>

#include "game/sim/sim.h"
#include "level/level.h"

namespace {

// The first threshold of an extra life above the score, or none.
int32_t next_life_threshold(int32_t score) {
    // The first match wins, so the thresholds must ascend for this to be the nearest one. The
    // table's last entry is not looked at.
    for (int i = 0; i < GAME_LIFE_THRESHOLDS - 1; ++i)
        if (g_life_thresholds[i] > score) return g_life_thresholds[i];
    return GAME_NO_EXTRA_LIFE;
}

// Takes the first free shot for weapon w at x; -1 when every shot is flying.
int fire_shot(int weapon, double x) {
    for (uint16_t o : g_pools.shots) {
        if (!object_free(o)) continue;
        objects[o].sprite = static_cast<int16_t>(20 + weapon);
        set_object_sprite(o);
        // Speed in hundredths of a world unit per time unit: 100 moves the shot 0.3 a tick at step
        // 0.3. Weapons 2 and 4 overwrite it after this call.
        objects[o].extra[7] = 100;
        place_object(o, x, g_player.y + 0.5, g_player.z - 0.5);
        return o;
    }
    return -1;
}

}  // namespace

// Attract mode takes its input from the recorded byte, an exploding ship gets none, and otherwise
// the keys decide. Outside attract mode the result is also stored as one bit per input, so Left
// with Space gives 4 + 16 = 20. The index is not advanced here.
void tick_player_input(uint8_t in[6]) {
    const bool recorded = g_flags.attract_mode || g_player.exploding;
    uint8_t *move = nullptr;
    if (!g_flags.attract_mode && g_demo.movement && g_demo.movement_index < GAME_MOVEMENT_TABLE) {
        move = &g_demo.movement[g_demo.movement_index];
        *move = 0;
    }
    if (recorded) {
        uint8_t m = 0;
        // Past the recorded count a replay has no input (the bytes there are a staler game's).
        if (g_flags.attract_mode && g_demo.movement && g_demo.movement_index < g_demo.movement_count &&
            g_demo.movement_index < GAME_MOVEMENT_TABLE)
            m = g_demo.movement[g_demo.movement_index];
        for (int i = 0; i < 6; ++i) in[i] = (m >> i) & 1;
    } else {
        in[0] = key_state(KEY_UP) != 0;
        in[1] = key_state(KEY_DOWN) != 0;
        in[2] = key_state(KEY_LEFT) != 0;
        in[3] = key_state(KEY_RIGHT) != 0;
        in[4] = key_state(KEY_SPACE) != 0;
        in[5] = key_state(KEY_ENTER) != 0;
    }
    if (move)
        for (int i = 0; i < 6; ++i)
            if (in[i]) *move = static_cast<uint8_t>(*move | (1 << i));
}

void tick_extra_life() {
    GAME_PLAYER &p = g_player;
    // A score that stood still or fell, as after a restart, only picks the threshold again and
    // gives no life.
    if (p.score <= p.previous_score || g_flags.attract_mode) {
        p.next_extra_life = next_life_threshold(p.score);
    } else if (p.score >= p.next_extra_life) {
        play_sound(SND_EXTRA_LIFE);
        ++p.lives;
        p.extra_life_timer = 80.0;
        // One threshold gives one life: the next one is the first above the new score.
        p.next_extra_life = next_life_threshold(p.score);
    }
    p.previous_score = p.score;
}

void tick_jump(bool jump) {
    GAME_PLAYER &p = g_player;
    const double dt = g_timing.tick_step;
    if (jump && !p.jumping && (p.jumps_left > 0 || g_flags.attract_mode)) {
        p.jumping = 1;
        --p.jumps_left;
        p.jump_phase = 0.0f;
        play_sound(SND_JUMP);
    }
    if (p.jumping && !p.exploding) {
        p.jump_phase += static_cast<float>(0.05 * dt);
        // Cleared before the height is worked out, so the ship lands at exactly 0. At step 0.3 the
        // phase grows 0.015 a tick, which makes a jump about 210 ticks long with its peak at 7.
        if (p.jump_phase >= 3.14f) p.jumping = 0;
        p.jump_height = p.jumping ? static_cast<float>(7.0 * std::sin(p.jump_phase)) : 0.0f;
    } else {
        p.jump_height = 0.0f;
    }
}

void tick_fire(bool fire) {
    GAME_PLAYER &p = g_player;
    const float full = p.weapon == 4 ? 35.0f : 18.0f;
    const float cap = p.weapon == 4 ? 20.0f : 7.0f;
    if (!fire) {
        // Letting go of fire shortens a long wait, so tapping shoots faster than holding: a
        // cooldown of 18 drops to 7 at once.
        if (p.fire_cooldown > cap) p.fire_cooldown = cap;
        return;
    }
    // The test is for exactly zero, so the countdown, which is not done here, has to stop at 0 and
    // not pass below it.
    if (p.fire_cooldown != 0.0f || p.jumping) return;
    p.fire_cooldown = full;
    int fired = 0;
    switch (p.weapon) {
        case 1:
            fired += fire_shot(1, p.x - 1.0) >= 0;
            fired += fire_shot(1, p.x + 1.0) >= 0;
            break;
        case 3:
            for (int k = 0; k < 3; ++k) {
                const int o = fire_shot(3, p.x);
                if (o < 0) continue;
                // The kind follows k, not the number of shots found: 10 drifts left, 11 flies
                // straight and 12 drifts right.
                objects[o].extra[0] = static_cast<int16_t>(SHOT_SPREAD_LEFT + k);
                ++fired;
            }
            break;
        default: {
            const int o = fire_shot(p.weapon, p.x);
            if (o < 0) break;
            ++fired;
            if (p.weapon == 4) {
                objects[o].extra[0] = SHOT_TRAIL;
                objects[o].extra[1] = 70;
                objects[o].extra[2] = 0;
                objects[o].extra[7] = 60;
            } else if (p.weapon == 2) {
                objects[o].extra[0] = SHOT_BOUNCER_OUT;
                objects[o].extra[7] = 75;
            }
            break;
        }
    }
    // With every shot flying the volley costs no pellet and makes no sound, but the cooldown set
    // above still runs.
    if (fired == 0) return;
    // Played before the weapon can fall back to 0 below, because the sound number is taken from
    // it. A volley costs one pellet however many shots it holds.
    play_sound(SND_WEAPON1 + p.weapon);
    if (p.weapon != 0) {
        --p.pellets;
        if (p.pellets <= 0) p.weapon = 0;
    }
}

void tick_ship_motion(bool left, bool right) {
    GAME_PLAYER &p = g_player;
    const double dt = g_timing.tick_step;
    double vx = p.vx;
    if (left) vx -= 2.0 * dt;
    if (right) vx += 2.0 * dt;
    // Friction takes dt off the speed and stops at 0 without swinging past it. A held key adds 2
    // dt, so the net gain is 0.3 a tick at step 0.3 and full speed takes about 30 ticks from rest.
    if (vx > 0)
        vx = vx > dt ? vx - dt : 0.0;
    else if (vx < 0)
        vx = vx < -dt ? vx + dt : 0.0;
    if (vx > 9.0) vx = 9.0;
    if (vx < -9.0) vx = -9.0;
    p.vx = static_cast<float>(vx);
    double x = p.x + p.vx * dt / 15;
    if (x < p.min_x) x = p.min_x;
    if (x > p.max_x) x = p.max_x;
    p.x = static_cast<float>(x);
}

// Callers test exploding first, since a second call would restart the timer. Only y is moved away
// at the end, after the particle has used it; x and z stay, so hit tests must go by the flag and
// not by position.
void player_explodes() {
    GAME_PLAYER &p = g_player;
    if (p.invulnerable || g_flags.attract_mode) return;
    play_sound(SND_PLAYER_EXPLODES);
    spawn_particle(0, 1, 17, 10, p.x, p.y, p.z, 0);
    p.exploding = 1;
    p.explosion_timer = 100.0f;
    p.y = 9999.0f;
}
