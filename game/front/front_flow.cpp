// The texts drawn over each frame (get ready, paused, game over, extra life, the attract
// captions, "SAVING"), the loss of a life and the game over with the hand-over to the hi-score
// entry, Esc opening the menu, and the start and end of a game.
#include <cstring>
#include <string>

#include "game/front/front.h"
#include "level/level.h"
#include "level/render/render3d.h"

namespace {

// Draws the texts that lie over a frame and moves the game between play, game over, name entry and
// menu. update_lives_and_escape turns a death into a fresh player or a game over countdown, and
// update_overlay then runs that countdown down, drawing as it goes. At zero hiscore_insert decides
// whether the name entry opens or end_game brings back the menu and attract mode. The modes are
// flags and timers in g_flags and g_front, so new_game and end_game must clear what the previous
// mode left set.
enum : int { ATTRACT_SPRITE = 159 };

constexpr float k_page_delay = 51.0f;
constexpr float k_game_over = 150.0f;

// Centred on x = 80 at y = 45, size high and as wide unless a long text narrows its width.
void centred_text(const std::string &text, int size) {
    const int length = static_cast<int>(text.size());
    // Letters advance by w - 2, so nine letters of width 14 take 9 * 12 = 108 and start at 80 - 54
    // = 26.
    const int w = narrowed_char_width(size, length);
    draw_sprite_text(text.c_str(), 80 - (length * (w - 2)) / 2, 45.0, 0, 15, 0, size, w, 0, 0, w - 2);
}

// Centred on x = 155 in characters 10 high and 8 wide.
void caption(const char *text, double y, int tint) {
    const int length = static_cast<int>(std::strlen(text));
    // The whole length at 6 per character is taken off 155, so ten characters start at 95 and end
    // at 155.
    draw_sprite_text(text, 155 - 6 * length, y, tint, 15, 0, 10.0, 8.0, 0, 0, 6.0);
}

bool showing() {
    return g_flags.showing_countdown > 0.0f;
}

void draw_game_over_and_entry(double f) {
    if (g_front.game_over_countdown <= 0.0f) return;
    if (g_front.game_over_countdown > 1.0f) centred_text(game_message(21), 14);
    // During the entry the countdown is not reduced. It rests at 1, which hides the game over text
    // yet keeps this function running and Esc blocked.
    if (g_front.name_entry) {
        hiscore_name_entry(f);
        if (g_hiscores.confirmed) end_game();
        return;
    }
    g_front.game_over_countdown -= static_cast<float>(f);
    if (g_front.game_over_countdown > 0.0f) return;
    g_front.game_over_countdown = 0.0f;
    if (hiscore_insert(g_player.score))
        g_front.game_over_countdown = 1.0f;
    else
        end_game();
}

}  // namespace

void show_wait_text() {
    caption(game_message(42), 108.0, 0);
    present_and_flip();
}

std::string get_ready_text() {
    const bool first_world = g_level_state.world == 0;
    return std::string(game_message(first_world ? 22 : 41)) + " " +
           std::to_string(first_world ? g_level_state.level : g_level_state.world);
}

void update_overlay(double f) {
    const bool countdown = g_front.game_over_countdown > 0.0f;
    if (!g_flags.attract_mode && !g_front.name_entry) draw_hud();
    if (!g_flags.paused && !g_flags.menu_open && !countdown && g_level_state.get_ready && !showing())
        centred_text(get_ready_text(), 10);
    // A game over and the menu set paused too; both are excluded here, so P resumes only a plain
    // pause.
    if (g_flags.paused && !g_flags.menu_open && !countdown) {
        centred_text(game_message(18), 14);
        if (key_state(KEY_P) == 1 && g_flags.input_delay <= 0.0f) {
            g_flags.paused = 0;
            g_flags.input_delay = k_page_delay;
        }
    }
    if (showing()) {
        g_flags.showing_countdown -= static_cast<float>(f);
        if (g_flags.showing_countdown <= 0.0f) {
            g_flags.showing_countdown = 0.0f;
            // Setting done here already hides the attract captions in this frame and makes the
            // last line of update_overlay call Demo_Init.
            g_demo.done = 1;
        }
    }
    if (g_flags.attract_mode && !g_flags.menu_open && !g_demo.done) {
        if (!showing()) caption(game_message(19), 95.0, 7);
        caption(game_message(20), 108.0, 7);
        if (sprites && sprites[ATTRACT_SPRITE].defined) {
            const SPRITE_DEF &d = sprites[ATTRACT_SPRITE];
            draw_sprite_glyph(ATTRACT_SPRITE, d.extra[0], d.extra[1], 0, 15, 0, d.height, d.width, 0, 0);
        }
    }
    if (g_demo.recording) draw_sprite_text("SAVING", 10.0, 100.0, 0, 15, 0, 14.0, 10.0, 0, 0, 8.0);
    // Comes before the menu test because it may call end_game, which opens the menu.
    draw_game_over_and_entry(f);
    if (g_player.extra_life_timer > 0.0) {
        centred_text(game_message(40), 14);
        g_player.extra_life_timer -= f;
        if (g_player.extra_life_timer < 0.0) g_player.extra_life_timer = 0.0;
    }
    if (g_flags.menu_open) run_menu(f);
    if (g_demo.done) Demo_Init();
}

void countdown_input_delay(double f) {
    if (g_flags.input_delay > 0.0f) g_flags.input_delay -= static_cast<float>(f);
    if (g_flags.input_delay < 0.0f) g_flags.input_delay = 0.0f;
}

void update_lives_and_escape(double f) {
    if (g_player.died) {
        g_player.exploding = 0;
        g_player.died = 0;
        // With 3 lives the third death gives 0 and starts the game over; the first two only reset
        // the player.
        --g_player.lives;
        if (g_player.lives > 0) {
            reset_player();
            g_player.jumps_left = 3;
            g_player.weapon = 0;
        } else {
            g_front.game_over_countdown = k_game_over;
            g_flags.paused = 1;
            set_name_entry(0);
            play_sound(SND_GAME_OVER);
        }
    }
    if (!g_flags.menu_open) countdown_input_delay(f);
    if (!g_key_map) return;
    if (g_flags.attract_mode && !g_flags.menu_open) {
        // In attract mode a key whose value is exactly 1 counts as Esc and so opens the menu.
        for (int i = 0; i < GAME_KEY_MAP_SIZE; ++i)
            if (g_key_map[i] == 1) {
                g_key_map[KEY_ESC] = 1;
                break;
            }
    }
    if (!g_key_map[KEY_ESC] || g_flags.input_delay > 0.0f) return;
    // The press is used up even when the next test refuses to open the menu.
    g_key_map[KEY_ESC] = 0;
    if (g_flags.menu_open || g_front.name_entry || g_front.game_over_countdown > 0.0f) return;
    play_sound(SND_ESC_KEY);
    g_flags.input_delay = k_page_delay;
    if (!g_flags.attract_mode) g_flags.paused = 1;
    open_menu();
    if (g_demo.recording) {
        g_demo.recording = 0;
        write_demo_file(demo_save_name().c_str());
    }
}

void new_game() {
    g_level_def_name = "LEVEL\\WMENU.DEF";
    g_level_map_name = "LEVEL\\WMENU.MAP";
    g_player.weapon = 0;
    g_player.score = 0;
    g_player.jumps_left = 3;
    set_attract_mode(0);
    close_menu();
    g_level_state.world = 0;
    g_player.lives = 3;
    g_level_state.level = 1;
    if (g_flags.no_aliens) {
        unload_level();
        g_flags.no_aliens = 0;
    }
    // A countdown left from the attract mode would otherwise run out during play and set
    // g_demo.done.
    g_flags.showing_countdown = 0.0f;
    start_level(g_view.maxx, g_view.maxy);
    if (!g_flags.draw_buffer_owned) g_timing.pending_ticks.store(1);
}

void end_game() {
    g_front.game_over_countdown = 0.0f;
    g_front.name_entry = 0;  // open_menu binds the keys for the menu
    g_hiscores.edit_row = -1;
    g_hiscores.confirmed = 0;
    free_hiscore_names();
    // open_menu keeps the page and cursor it finds, so both are set first.
    g_front.menu_page = MENU_MAIN;
    g_front.menu_cursor = 0;
    open_menu();
    g_front.attract_music = 1;
    Demo_Init();  // the attract mode
}
