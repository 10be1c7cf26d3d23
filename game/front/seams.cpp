// The game's ways to the presentation and the sound module. Until the program shell and the sound
// module install their routines the presentation, effects and music do nothing, so the game runs
// on its own; the switches and volumes go to the sound module and the display directly.
#include "display/zr_dsp.h"
#include "game/front/front.h"
#include "sound/module/zr_snd.h"

namespace {

void no_present() {}
void no_sound(int) {}
void no_music(const char *) {}
void no_stop() {}

constexpr GAME_SEAMS k_default_seams = {{no_sound, no_music, no_stop, show_wait_text},
                                        no_present,
                                        zr_snd_toggle_music,
                                        zr_snd_toggle_effects,
                                        zr_snd_set_music_volume,
                                        zr_snd_set_sound_volume,
                                        zr_dsp_toggle_fullscreen,
                                        zr_dsp_lowres_fullscreen,
                                        zr_dsp_hires_fullscreen};

}  // namespace

GAME_SEAMS g_game_seams = k_default_seams;

void game_seams_reset() {
    g_game_seams = k_default_seams;
    g_sim_seams = &g_game_seams;
}

void present_and_flip() {
    if (g_game_seams.present_and_flip) g_game_seams.present_and_flip();
}
