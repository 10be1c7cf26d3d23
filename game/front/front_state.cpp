// The front end's state with the values the program starts with and front_reset, which puts them
// back; the game's copies of the display's and sound module's values with their getters; the
// steps that enter the front end's modes; and player 1's key binding, which changes with what is
// open: in the menu and the name entry Enter selects, in play the Up arrow also jumps.
#include "game/front/front.h"
#include "input/zr_play.h"
#include "platform/pl_input.h"

namespace {

// Every field not named here starts at 0.
constexpr GAME_STATE k_state = [] {
    GAME_STATE s{};
    s.music_on = s.effects_on = 1;
    s.music_volume = GAME_DEFAULT_MUSIC_VOLUME;
    s.sound_volume = GAME_DEFAULT_SOUND_VOLUME;
    s.interpolation = GAME_DEFAULT_INTERPOLATION;
    return s;
}();
constexpr GAME_HISCORES k_hiscores = [] {
    GAME_HISCORES h{};
    h.edit_row = -1;  // none
    return h;
}();

}  // namespace

GAME_FRONT g_front = {};
GAME_STATE g_state = k_state;
GAME_HISCORES g_hiscores = k_hiscores;
int32_t g_demo_index = 0;
int32_t g_picture_state = 0;
uint8_t g_help_used = 0;
ZR_PLAYER *g_player1 = nullptr;

void front_reset() {
    g_front = GAME_FRONT{};
    g_state = k_state;
    g_hiscores = k_hiscores;
    g_demo_index = 0;
    g_picture_state = 0;
    g_help_used = 0;
}

int get_fullscreen() {
    return g_state.fullscreen;
}
int get_music_volume() {
    return g_state.music_volume;
}
int get_sound_volume() {
    return g_state.sound_volume;
}
int get_sound_fx_on() {
    return g_state.effects_on;
}
int get_music_on() {
    return g_state.music_on;
}
int get_lowres_fullscreen() {
    return g_state.lowres;
}
int get_highres_fullscreen() {
    return g_state.hires;
}

void set_attract_mode(uint8_t on) {
    g_flags.attract_mode = on;
    g_flags.paused = 0;
}

void close_menu() {
    g_flags.menu_open = 0;
    g_front.menu_page = MENU_MAIN;
    bind_player1_keys();
}

void open_menu() {
    g_flags.menu_open = 1;
    g_front.menu_idle = FRONT_MENU_IDLE;
    bind_player1_keys();
}

void set_name_entry(uint8_t on) {
    g_front.name_entry = on;
    bind_player1_keys();
}

void bind_player1_keys() {
    if (!g_player1) return;
    namespace dik = pl::dik;
    const int action8 = g_flags.menu_open || g_front.name_entry ? dik::return_ : dik::up;
    zr_play_setup(g_player1, 1, dik::up, dik::down, dik::left, dik::right, dik::i, dik::o, dik::space,
                  action8);
}
