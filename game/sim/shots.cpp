// The player's shots and the falling objects (alien bullets, split pieces, falling aliens and
// bonus items): their flight, their hits on the bases, the aliens, the bullets and the ship.
#include <cmath>

#include "game/sim/sim.h"
#include "level/level.h"

namespace {

// Pellets given by a bonus item, by weapon.
constexpr int k_pellets[5] = {0, 50, 40, 25, 15};

// True when the point lies in a standing part of a base.
bool in_base(double x, double z) {
    // Outside the grid there is no cell, and the point then counts as clear of the bases.
    const WORLD_CELL *c = game_cell_at(x, z);
    return c && c->up[0] > -10;
}

// Takes the first free falling slot; -1 when there is none.
int free_falling() {
    for (uint16_t o : g_pools.falling)
        if (object_free(o)) return o;
    return -1;
}

// The loop runs on after a hit. An ordinary shot is parked by then, so the free test skips the
// remaining aliens, while a trail shot stays and can hit several in one tick.
void shot_hits_aliens(int shot) {
    LEVEL_OBJECT &s = objects[shot];
    for (int i = 0; i < GAME_ALIENS; ++i) {
        const int a = g_pools.aliens[i];
        if (object_free(a) || object_free(shot)) continue;
        LEVEL_OBJECT &al = objects[a];
        if (!(std::fabs(al.z - s.z) < 1.0 && std::fabs(al.x - s.x) < 1.5)) continue;
        // An alien with sprite 40 drops as a falling object that can still hit the ship. With no
        // free slot it just explodes, and the score is the same.
        if (al.sprite == 40) {
            const int f = free_falling();
            if (f >= 0) {
                objects[f].sprite = 39;
                set_object_sprite(f);
                objects[f].extra[0] = FALL_ALIEN;
                objects[f].extra[1] = 85;
                objects[f].extra[3] = 45;
                place_object(f, al.x, al.y, al.z);
            }
        }
        spawn_particle(static_cast<uint8_t>(particle_rand() % 5), 2 + particle_rand() % 2,
                       12 + particle_rand() % 7, 6 + particle_rand() % 10, al.x, al.y, al.z, 0);
        // Indices from count up belong to the mothership, which is not part of aliens_left and so
        // does not lower it.
        if (i >= g_formation.count) {
            add_score(1000);
            play_sound(SND_MOTHERSHIP_EXPLODES);
            const int f = free_falling();
            if (f >= 0) {
                // The sprite decides the item: a remainder of 2 gives sprite 77, and (77 - 71) / 2
                // + 50 = 53, the item for weapon 3. It uses game_rand because the item affects
                // play and a replay has to repeat it.
                const int sprite = 73 + 2 * (game_rand() % 4);
                objects[f].sprite = static_cast<int16_t>(sprite);
                set_object_sprite(f);
                objects[f].extra[0] = static_cast<int16_t>((sprite - 71) / 2 + 50);
                objects[f].extra[1] = 85;
                objects[f].extra[3] = 25;
                place_object(f, al.x, -10.0, al.z);
            }
        } else {
            if (al.sprite == 40) {
                play_sound(SND_ALIEN_FALLS);
                add_score(200);
            } else {
                play_sound(SND_ALIEN_EXPLODES);
                add_score(al.sprite >= 50 ? 150 : 100);
            }
            --g_formation.aliens_left;
        }
        if (s.extra[0] != SHOT_TRAIL) park_object(shot);
        // Parked last, because the particle and the falling object above take their position from
        // it.
        park_object(a);
    }
}

void shot_hits_bullets(int shot) {
    for (int i = 0; i < GAME_FALLING; ++i) {
        const int f = g_pools.falling[i];
        if (object_free(shot)) return;
        if (object_free(f)) continue;
        const int kind = objects[f].extra[0];
        // Only these kinds can be shot down; shots pass through split pieces, falling aliens and
        // bonus items.
        if (kind != 5 && kind != 2 && kind != 4) continue;
        if (!(std::fabs(objects[f].z - objects[shot].z) < 0.7 &&
              std::fabs(objects[f].x - objects[shot].x) < 0.7))
            continue;
        play_sound(SND_BULLET_EXPLODES);
        spawn_particle(static_cast<uint8_t>(particle_rand() % 5), 2, 4, 3 + particle_rand() % 4, objects[f].x,
                       objects[f].y, objects[f].z, 0);
        add_score(10);
        if (objects[shot].extra[0] != SHOT_TRAIL) park_object(shot);
        // Kind 5 breaks into its two outer pieces, and spawn_from_object parks the bullet itself.
        // The pieces may land in slots this loop has yet to reach, but their kinds 10 and 12 fail
        // the test above.
        if (kind == 5)
            spawn_from_object(i, 1);
        else
            park_object(f);
    }
}

}  // namespace

// Moves each shot, then tests it in a fixed order: bases, far and near limits, the ship, aliens,
// bullets. Whatever stops a shot parks it, and the later steps rely on that to leave it alone.
void tick_shots() {
    const double dt = g_timing.tick_step;
    const double cell = g_level_params.cell_size;
    const int H = g_level_params.world_height;
    for (uint16_t shot : g_pools.shots) {
        if (object_free(shot)) continue;
        LEVEL_OBJECT &s = objects[shot];
        const int kind = s.extra[0];
        double x = s.x, z = s.z;
        if (kind == SHOT_BOUNCER_BACK)
            z += s.extra[7] * dt * 0.01;
        else
            z -= s.extra[7] * dt * 0.01;
        if (kind == SHOT_SPREAD_LEFT) x -= 0.5 * dt;
        if (kind == SHOT_SPREAD_RIGHT) x += 0.5 * dt;
        // Written to the object before the tests, because the hit functions read the position from
        // there.
        s.x = x;
        s.z = z;
        if (kind == SHOT_TRAIL) {
            // At step 0.3 the counter loses 3 a tick, so a puff comes about every 20 ticks. The
            // looks cycle through 15 to 19.
            s.extra[1] = static_cast<int16_t>(level_trunc(s.extra[1] - 10 * dt));
            if (s.extra[1] < 1) {
                s.extra[1] = 60;
                if (g_flags.particles_on)
                    spawn_particle(static_cast<uint8_t>(s.extra[2] + 15), 1 + particle_rand() % 2, 3, 3, s.x,
                                   s.y, s.z, -1);
                s.extra[2] = static_cast<int16_t>(s.extra[2] >= 4 ? 0 : s.extra[2] + 1);
            }
        }
        if (in_base(s.x, s.z)) {
            base_hit(1, s.x, s.y, s.z);
            park_object(shot);
            continue;
        }
        if (s.z < (H - 13) * cell) {
            // A bouncer turns here while other shots end. A shot already coming back is parked too
            // if it is still beyond this row on its next tick, so it must return at least as fast
            // as it went out.
            if (kind == SHOT_BOUNCER_OUT)
                s.extra[0] = SHOT_BOUNCER_BACK;
            else {
                park_object(shot);
                continue;
            }
        }
        if (s.extra[0] == SHOT_BOUNCER_BACK) {
            if (s.z > (H - 3) * cell) {
                park_object(shot);
                continue;
            }
            // The player's own returning shot destroys the ship unless a jump has lifted it to 0.3
            // or more.
            if (std::fabs(s.z - g_player.z) < 1.0 && std::fabs(s.x - g_player.x) < 1.0 &&
                !g_player.exploding && !g_flags.attract_mode && g_player.jump_height < 0.3f) {
                park_object(shot);
                player_explodes();
                continue;
            }
        }
        shot_hits_aliens(shot);
        shot_hits_bullets(shot);
        // A shot parked by a hit must not be placed again, or it would be back in flight.
        if (!object_free(shot)) place_object(shot, s.x, s.y, s.z);
    }
}

// Moves each falling object by its kind, then tests bases, the near limit and the ship before
// placing it. Each outcome that parks the object ends its turn with continue, so a freed slot is
// not placed again.
void tick_falling() {
    const double dt = g_timing.tick_step;
    const double cell = g_level_params.cell_size;
    const int H = g_level_params.world_height;
    for (int i = 0; i < GAME_FALLING; ++i) {
        const int f = g_pools.falling[i];
        if (object_free(f)) continue;
        LEVEL_OBJECT &o = objects[f];
        const int kind = o.extra[0];
        o.z += o.extra[3] * dt * 0.01;
        if (kind == FALL_ALIEN) {
            o.extra[1] = static_cast<int16_t>(level_trunc(o.extra[1] - 10 * dt));
            if (o.extra[1] < 1) {
                o.extra[1] = 60;
                if (g_flags.particles_on)
                    spawn_particle(static_cast<uint8_t>(5 + particle_rand() % 5), 1 + particle_rand() % 2, 3,
                                   3, o.x, o.y, o.z, -1);
            }
        }
        if (kind == 1) {
            // Sways around a centre kept in tenths in extra[1]: 300 there swings x between 28.5
            // and 31.5. The phase is in hundredths of a radian.
            o.extra[2] = static_cast<int16_t>(level_trunc(o.extra[2] + 30 * dt));
            o.x = (15.0 * std::sin(o.extra[2] * 0.01) + o.extra[1]) * 0.1;
        }
        if (kind == 10) o.x += 0.125 * dt;
        if (kind == 12) o.x -= 0.125 * dt;
        if (kind == 2 || kind == 4) {
            // Homes in on the ship, 0.05 a tick at step 0.3, and stops at its x so that it does
            // not jitter from side to side.
            const double step = dt / 6;
            if (o.x < g_player.x)
                o.x = o.x + step > g_player.x ? g_player.x : o.x + step;
            else if (o.x > g_player.x)
                o.x = o.x - step < g_player.x ? g_player.x : o.x - step;
        }
        if (in_base(o.x, o.z)) {
            base_hit(1, o.x, o.y, o.z);
            park_object(f);
            continue;
        }
        if (o.z > (H - 3) * cell) {
            park_object(f);
            continue;
        }
        // A jump of 1.0 or more clears everything falling, bonus items included.
        if (std::fabs(o.z - g_player.z) < 1.1 && std::fabs(o.x - g_player.x) < 1.8 && !g_player.exploding &&
            g_player.jump_height < 1.0f) {
            park_object(f);
            if (kind >= FALL_ITEM) {
                play_sound(SND_NEW_WEAPON);
                const int weapon = kind - FALL_ITEM;
                if (weapon >= 0 && weapon <= 4) {
                    g_player.weapon = weapon;
                    // Replaces the pellets left rather than adding to them: kind 53 gives weapon 3
                    // with 25.
                    g_player.pellets = k_pellets[weapon];
                }
            } else if (!g_flags.attract_mode) {
                player_explodes();
            }
            continue;
        }
        // A kind 5 bullet that gets this low splits into all three pieces. Its own slot may
        // already hold one of them, hence the continue.
        if (kind == 5 && o.z > (H - 6) * cell) {
            spawn_from_object(i, 0);
            continue;
        }
        place_object(f, o.x, o.y, o.z);
    }
}

// Takes an index into the falling pool, not an object number. Position and speed are read before
// parking, which moves the object away; parking first also frees a slot, so even a full pool has
// room for the first piece. Mode 1 leaves out the middle piece, and pieces that find no slot are
// dropped.
void spawn_from_object(int slot, int mode) {
    if (slot < 0 || slot >= GAME_FALLING) return;
    const int f = g_pools.falling[slot];
    const double x = objects[f].x, y = objects[f].y, z = objects[f].z;
    const int16_t speed = objects[f].extra[3];
    park_object(f);
    for (int k = 0; k < 3; ++k) {
        if (mode == 1 && k == 1) continue;
        const int p = free_falling();
        if (p < 0) return;
        objects[p].sprite = static_cast<int16_t>(36 + k);
        set_object_sprite(p);
        objects[p].extra[0] = static_cast<int16_t>(FALL_PIECE_LEFT + k);
        objects[p].extra[3] = speed;
        place_object(p, x, y, z);
    }
}
