// The game's sound effects and music over the sound module: the table of the 23 effect files,
// play_sound for one effect, play_music and stop_music for the one module the game keeps.
#include "game/game.h"
#include "game/shell/shell.h"
#include "level/level.h"
#include "sound/module/zr_snd.h"

constexpr SHELL_EFFECT_FILE g_sound_effect_files[GAME_SOUND_EFFECTS] = {
    {SND_WEAPON1, "snd\\weapon1.wav"},          {SND_WEAPON2, "snd\\weapon2.wav"},
    {SND_WEAPON3, "snd\\weapon3.wav"},          {SND_WEAPON4, "snd\\weapon4.wav"},
    {SND_WEAPON5, "snd\\weapon5.wav"},          {SND_GAME_START, "snd\\gamestar.wav"},
    {SND_WIN_LEVEL, "snd\\winlevel.wav"},       {SND_ESC_KEY, "snd\\esckey.wav"},
    {SND_MENU_ENTER, "snd\\menenter.wav"},      {SND_MENU_CHANGE, "snd\\menchang.wav"},
    {SND_GAME_OVER, "snd\\gameover.wav"},       {SND_HISCORE_LETTER, "snd\\hsletter.wav"},
    {SND_HISCORE_NAME, "snd\\hsname.wav"},      {SND_ALIEN_EXPLODES, "snd\\eneexplo.wav"},
    {SND_BULLET_EXPLODES, "snd\\bulexplo.wav"}, {SND_BASE_EXPLODES, "snd\\basexplo.wav"},
    {SND_PLAYER_EXPLODES, "snd\\plaexplo.wav"}, {SND_MOTHERSHIP_EXPLODES, "snd\\motexplo.wav"},
    {SND_NEW_WEAPON, "snd\\newweapo.wav"},      {SND_ALIEN_FALLS, "snd\\enemyfal.wav"},
    {SND_EXTRA_LIFE, "snd\\extralif.wav"},      {SND_JUMP, "snd\\jump.wav"},
    {SND_MOTHERSHIP, "snd\\mothersh.wav"},
};
// Every effect has its entry, at its own number's place.
static_assert([] {
    for (int i = 0; i < GAME_SOUND_EFFECTS; ++i)
        if (g_sound_effect_files[i].effect != i + 1) return false;
    return true;
}());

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
    g_game_seams.play_sound = shell_play_sound;
    g_game_seams.play_music = shell_play_music;
    g_game_seams.stop_music = shell_stop_music;
    install_present_seam();
    g_level_hooks.play_sound = play_sound;
}
