// The random numbers that a recorded demo must repeat: during playback they come from the demo's
// table, otherwise from the C library's generator (and go into the table while recording).
#include "game/sim/sim.h"
#include "level/level.h"
#include "platform/pl.h"

namespace {

// Once the recorded values are used up, playback goes on with a generator of its own, seeded when
// the demo was read, so that a replay stays the same from run to run.
int fallback_rand() {
    g_demo.fallback_state = g_demo.fallback_state * 214013u + 2531011u;
    return static_cast<int>((g_demo.fallback_state >> 16) & 0x7FFF);
}

}  // namespace

int game_rand() {
    if (g_flags.attract_mode) {
        if (g_demo.random && g_demo.random_index >= 0 && g_demo.random_index < g_demo.random_count &&
            g_demo.random_index < GAME_RANDOM_TABLE) {
            return g_demo.random[g_demo.random_index++];
        }
        return fallback_rand();
    }
    const int v = pl::crt_rand();
    if (g_demo.recording && g_demo.random) {
        if (g_demo.random_index >= GAME_RANDOM_TABLE - 1) {
            if (!g_demo.rands_reported) fatal_error("Too many rand steps...");
            g_demo.rands_reported = 1;
        } else {
            g_demo.random[g_demo.random_index++] = v;
        }
    }
    return v;
}
