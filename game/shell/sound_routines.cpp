// The game's sound effects and music over the sound module: play_sound for one of the 23 effects
// the start-up loaded, play_music and stop_music for the one module the game keeps.
#include "game/front/front.h"
#include "game/shell/shell.h"
#include "level/level.h"
#include "sound/module/zr_snd.h"

void shell_play_sound(int n) {
    if (!g_state.effects_on || n < 1 || n > GAME_SOUND_EFFECTS) return;
    if (ZR_SOUND_EFFECT *effect = g_shell.effects[n - 1]) zr_snd_effect_play(effect, 0, 0);
}

void shell_stop_music() {
    if (!g_shell.music_playing) return;
    g_shell.music_playing = 0;
    zr_snd_music_stop(g_shell.music_id);
    zr_snd_music_free(g_shell.music_id);
    g_shell.music_id = 0;  // a freed id is not kept
}

void shell_play_music(const char *name) {
    shell_stop_music();
    if (!name || !name[0]) return;
    g_shell.music_id = zr_snd_music_load(name);
    if (g_shell.music_id) {
        zr_snd_music_play(g_shell.music_id);
        g_shell.music_playing = 1;
    }
}

void shell_install_seams() {
    game_seams_reset();
    g_game_seams.play_sound = shell_play_sound;
    g_game_seams.play_music = shell_play_music;
    g_game_seams.stop_music = shell_stop_music;
    install_present_seam();
    g_level_hooks.play_sound = play_sound;
}
