// The simulation's calls out, through the record the front end installs; without one the
// simulation is silent.
#include "game/sim/sim.h"

GAME_SIM_SEAMS *g_sim_seams = nullptr;

void play_sound(int effect) {
    if (g_sim_seams && g_sim_seams->play_sound) g_sim_seams->play_sound(effect);
}

void play_music(const char *name) {
    if (g_sim_seams && g_sim_seams->play_music) g_sim_seams->play_music(name);
}

void stop_music() {
    if (g_sim_seams && g_sim_seams->stop_music) g_sim_seams->stop_music();
}
