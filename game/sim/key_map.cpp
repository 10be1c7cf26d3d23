// The key map: one byte per PC scan code. The front end sets it from player 1's controls once per
// frame and the shell's window procedure from the window's keys as they come, and the frame's keys
// are cleared after the ticks; the tick reads it, and Left and Right, which carry a magnitude, fade
// once per tick.
#include "game/sim/sim.h"

uint8_t key_state(int code) {
    return g_key_map ? g_key_map[code] : 0;
}

void decay_analog_keys() {
    if (!g_key_map) return;
    for (int code : {KEY_RIGHT, KEY_LEFT}) g_key_map[code] = g_key_map[code] >= 4 ? g_key_map[code] - 4 : 0;
}
