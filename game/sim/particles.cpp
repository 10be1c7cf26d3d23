// Particles: explosions, trails and debris. They step once per tick, whatever the tick step, grow
// and shrink with their age, rise, and blend out.
#include <cmath>

#include "game/sim/sim.h"
#include "level/level.h"
#include "platform/pl.h"

// Runs short-lived effects in a fixed pool of level objects. Spawning takes the first free object
// and keeps age, size, height and rise in its extra fields; each tick rebuilds size, blend and
// height from them until the age passes 150 and the object is parked. When the pool is full a new
// particle is silently dropped.
int particle_rand() {
    return pl::crt_rand();
}

void spawn_particle(uint8_t look, int age_step, int size, int rise_step, double x, double y, double z,
                    int mode) {
    // Mode -1 marks a particle that may be skipped: it needs 10 free objects, which leaves room
    // for explosions, and then blends by age as mode 0 does.
    if (mode == -1) {
        int free_count = 0;
        for (uint16_t o : g_pools.particles) free_count += object_free(o);
        if (free_count < 10) return;
        mode = 0;
    }
    for (uint16_t o : g_pools.particles) {
        if (!object_free(o)) continue;
        LEVEL_OBJECT &p = objects[o];
        p.sprite = static_cast<int16_t>(80 + look);
        set_object_sprite(o);
        p.extra[0] = 0;
        p.extra[1] = static_cast<int16_t>(size);
        p.extra[2] = static_cast<int16_t>(level_trunc(y));
        p.extra[3] = 0;
        p.extra[4] = static_cast<int16_t>(rise_step);
        p.extra[5] = static_cast<int16_t>(age_step);
        p.extra[7] = static_cast<int16_t>(mode);
        place_object(o, x, y, z);
        return;
    }
}

void tick_particles() {
    for (uint16_t o : g_pools.particles) {
        if (object_free(o)) continue;
        LEVEL_OBJECT &p = objects[o];
        p.grid_width = p.width;
        const int age = p.extra[0];
        // Grows from 0.3 of the given size at age 0 to nearly all of it at age 150, where the sine
        // is close to 1.
        const int s = level_trunc((0.7 * std::sin(age * 0.01) + 0.3) * p.extra[1]);
        p.height = static_cast<int16_t>(s);
        p.width = static_cast<int16_t>(s);
        const int aged = age + p.extra[5];
        p.extra[0] = static_cast<int16_t>(aged);
        uint8_t blend = static_cast<uint8_t>(p.extra[7] & 0xFF);
        // Later tests override earlier ones: age 35 gives 1, age 20 gives 2, age 10 gives 3. A
        // non-zero mode is a fixed blend instead.
        if (blend == 0) {
            if (aged > 70 || aged < 40) blend = 1;
            if (aged > 105 || aged < 30) blend = 2;
            if (aged > 130 || aged < 15) blend = 3;
        }
        p.blend = blend;
        const double y = p.extra[2] - p.height * 0.5 + p.extra[3] * 0.01;
        p.extra[3] = static_cast<int16_t>(p.extra[3] + p.extra[4]);
        if (aged > 150) {
            park_object_x(o);
            continue;
        }
        place_object(o, p.x, y, p.z);
    }
}
