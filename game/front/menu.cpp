// The in-game menu drawn in sprite text: six pages of game messages, the cursor with its marker,
// the volume bars, and what Enter, Esc and the arrows do on each page.
#include <cstring>
#include <string>
#include <vector>

#include "game/front/front.h"
#include "level/level.h"
#include "level/render/render3d.h"

namespace {

// Runs the menu one frame at a time: run_menu builds the current page from the game's state, draws
// it and then handles the keys. Page and cursor live in g_front, and go_to changes them together.
// Esc is tested first, then Enter or Space, then the volume arrows and the up and down keys.
// Handlers set g_flags.input_delay, and key actions wait until it has run out, so a held key does
// not act on each frame. The cursor is an index into the page's lines, so the line order in
// build_page and the cases in select must change together.
enum : int {
    MENU_MARKER_SPRITE = 100,
    VOLUME_BAR_LENGTH = 25,
    MENU_TEXT_LIMIT = 115,
};

constexpr float k_select_delay = 17.0f;
constexpr float k_page_delay = 51.0f;

struct Page {
    // An empty string still takes up a row, so a line's index fixes both its height on the screen
    // and its case in select.
    std::vector<std::string> lines;
    int first, last;  // selectable lines; first > last: none
};

bool any_key_pressed() {
    if (!g_key_map) return false;
    for (int i = 0; i < GAME_KEY_MAP_SIZE; ++i)
        if (g_key_map[i] == 1) return true;
    return false;
}

void set_key(int code, uint8_t value) {
    if (g_key_map) g_key_map[code] = value;
}

std::string message(int n) {
    return game_message(n);
}

// Switches and volumes through the game's seams; a member left out does nothing.
int toggle_output(bool music) {
    int (*toggle)() = music ? g_game_seams.toggle_music : g_game_seams.toggle_effects;
    return toggle ? toggle() : 0;
}

void set_volume(bool music, int volume) {
    void (*set)(int) = music ? g_game_seams.set_music_volume : g_game_seams.set_sound_volume;
    if (set) set(volume);
}

int volume_of(bool music) {
    return music ? get_music_volume() : get_sound_volume();
}

std::string volume_line(bool music) {
    const int volume = volume_of(music);
    // 0, -1 and -2 each have a message of their own in place of the bar.
    if (volume == 0) return message(music ? 25 : 27);
    if (volume == -1) return message(music ? 45 : 43);
    if (volume == -2) return message(music ? 46 : 44);
    return volume_bar(game_message(music ? 24 : 26), volume, music);
}

Page build_page() {
    const bool game = !g_flags.attract_mode;
    switch (g_front.menu_page) {
        case MENU_QUIT:
            return {{message(7), message(8), message(9), "", message(10), message(11)}, 4, 5};
        case MENU_HISCORES:
            // first > last marks a page without a cursor; run_menu draws its table through
            // draw_hiscores.
            return {{}, 1, 0};
        case MENU_END_GAME:
            return {{message(12), message(13), message(14), "", message(15), message(16)}, 4, 5};
        case MENU_OPTIONS:
            return {
                {"", message(g_flags.planets_on ? 36 : 37), message(g_flags.stars_on ? 38 : 39), message(32)},
                1,
                3};
        case MENU_SOUND_DISPLAY:
            return {{volume_line(true), volume_line(false), message(get_fullscreen() ? 29 : 28), message(31),
                     message(30), message(32)},
                    0,
                    5};
        default:
            return {
                {message(game ? 1 : 0), message(2), message(3), message(4), message(23), message(6)}, 0, 5};
    }
}

void draw_page(const Page &page) {
    for (int i = 0; i < static_cast<int>(page.lines.size()); ++i) {
        const std::string &text = page.lines[i];
        const int length = static_cast<int>(text.size());
        int w = 14;
        if (g_front.menu_page == MENU_OPTIONS) w = 10;
        if (g_front.menu_page == MENU_SOUND_DISPLAY && i < 2) w = 8;
        // Twenty letters at width 14 need 19 * 12 = 228, so w becomes 115 / 19 + 2 = 8 and the
        // text takes 19 * 6 = 114. With one letter or none the test fails, so the division never
        // sees zero.
        if ((length - 1) * (w - 2) > MENU_TEXT_LIMIT) w = MENU_TEXT_LIMIT / (length - 1) + 2;
        const double x = 79 - (length * (w - 2)) / 2;
        const double y = 14 + 16 * i;
        int tint = 7;
        uint8_t blend = 2;
        // Lines above the first choice are headings and are lit like the chosen line.
        if (i < page.first || i == g_front.menu_cursor) {
            tint = 0;
            blend = 0;
        }
        draw_sprite_text(text.c_str(), x, y, tint, 15, blend, 14.0, w, 0, 0, w - 2);
        // A cursor outside the selectable lines gets no marker. The marker sits 14, its own width,
        // to the left of the text.
        if (i == g_front.menu_cursor && i >= page.first && i <= page.last)
            draw_sprite_glyph(MENU_MARKER_SPRITE, 65 - (length * (w - 2)) / 2, y, 0, 15, 0, 14.0, 14.0, 1, 0);
    }
}

void go_to(int page, int cursor) {
    g_front.menu_page = page;
    g_front.menu_cursor = cursor;
}

void escape() {
    play_sound(SND_ESC_KEY);
    g_flags.input_delay = k_page_delay;
    switch (g_front.menu_page) {
        case MENU_MAIN:
            // The menu paused the game when it opened during play, so closing it resumes play.
            g_flags.paused = 0;
            close_menu();
            break;
        case MENU_HISCORES:
            // select loads the names when this page opens, so they are released on leaving it.
            free_hiscore_names();
            go_to(MENU_MAIN, 2);
            break;
        case MENU_OPTIONS:
            save_preferences();
            go_to(MENU_MAIN, 1);
            break;
        default:
            // The remaining pages change nothing on Esc; it leads back without quitting or ending
            // the game.
            go_to(MENU_MAIN, 0);
    }
}

// Enter on a volume line: an output switched off comes back on, else the volume steps up by 10
// and wraps past 100 to 0.
void step_volume(bool music) {
    const int volume = volume_of(music);
    if (volume == -2) {
        toggle_output(music);
        // The volume is read again after the switch, because until then it was the marker -2.
        set_volume(music, volume_of(music));
        return;
    }
    if (volume < 0) return;
    // From 90 the next step is 100, and from there 110 is past the end and becomes 0.
    const int next = volume + 10;
    set_volume(music, next > 100 ? 0 : next);
}

void select() {
    g_flags.input_delay = k_select_delay;
    play_sound(SND_MENU_ENTER);
    // A copy, because go_to changes the cursor while the tests on the chosen line are still
    // running.
    const int c = g_front.menu_cursor;
    switch (g_front.menu_page) {
        case MENU_MAIN:
            if (c == 0) {
                if (g_flags.attract_mode)
                    new_game();
                else
                    go_to(MENU_END_GAME, 5);
            } else if (c == 1) {
                go_to(MENU_OPTIONS, 0);
            } else if (c == 2) {
                load_hiscores();
                // The table is loaded before the page is entered, since draw_hiscores draws only
                // the title without it.
                go_to(MENU_HISCORES, g_front.menu_cursor);
            } else if (c == 3) {
                show_help(110);
            } else if (c == 4) {
                go_to(MENU_SOUND_DISPLAY, 0);
            } else if (c == 5) {
                // The cursor is 5 here, which on the quit page is the line that goes back, so a
                // repeated Enter does not quit.
                go_to(MENU_QUIT, g_front.menu_cursor);
            }
            break;
        case MENU_QUIT:
            if (c == 4) request_quit();
            if (c == 5) go_to(MENU_MAIN, 0);
            break;
        case MENU_END_GAME:
            if (c == 4) {
                go_to(MENU_MAIN, 0);
                end_game();
            } else if (c == 5) {
                go_to(MENU_MAIN, 0);
            }
            break;
        case MENU_OPTIONS:
            if (c == 1) g_flags.planets_on = !g_flags.planets_on;
            if (c == 2) g_flags.stars_on = !g_flags.stars_on;
            if (c == 3) {
                save_preferences();
                go_to(MENU_MAIN, 1);
            }
            break;
        case MENU_SOUND_DISPLAY:
            if (c == 0 || c == 1) step_volume(c == 0);
            if (c == 2 && g_game_seams.toggle_fullscreen) g_game_seams.toggle_fullscreen();
            if (c == 3 && g_game_seams.lowres_fullscreen) g_game_seams.lowres_fullscreen();
            if (c == 4 && g_game_seams.hires_fullscreen) g_game_seams.hires_fullscreen();
            if (c == 5) go_to(MENU_MAIN, 4);
            break;
        default:
            break;
    }
}

void nudge_volume(bool music, bool up) {
    g_flags.input_delay = k_select_delay;
    play_sound(SND_MENU_ENTER);
    const int volume = volume_of(music);
    // An output that is off is only switched on by the first press, in either direction.
    if (volume == -2) {
        toggle_output(music);
        return;
    }
    // Unlike Enter, the arrows do not wrap: 0 stays on Left and 100 stays on Right.
    if (!up && volume > 0) set_volume(music, volume - 10);
    if (up && volume >= 0 && volume < 100) set_volume(music, volume + 10);
}

}  // namespace

std::string volume_bar(const std::string &text, int volume, bool music) {
    std::string bar = text.substr(0, VOLUME_BAR_LENGTH);
    const size_t dash = bar.find('-');
    if (dash == std::string::npos) {
        fatal_error("%s", music ? "Cant find volume bar for music!" : "Cant find volume bar for sound!");
        return bar;
    }
    // The star replaces one dash for each ten: volumes up to 10 mark the first, 50 the fifth and
    // 100 the tenth, at dash + 9.
    const size_t at = dash + (volume > 10 ? volume / 10 - 1 : 0);
    // The cut text may end before that position, and then no star is set.
    if (at < bar.size()) bar[at] = '*';
    return bar;
}

std::vector<std::string> menu_lines(int &first, int &last) {
    Page page = build_page();
    first = page.first;
    last = page.last;
    return page.lines;
}

void run_menu(double f) {
    Page page = build_page();
    if (page.first <= page.last) {
        // Brings a cursor left by another page into this page's range before it is drawn.
        if (g_front.menu_cursor < page.first) g_front.menu_cursor = page.first;
        if (g_front.menu_cursor > page.last) g_front.menu_cursor = page.last;
    }
    if (g_front.menu_page == MENU_HISCORES)
        draw_hiscores();
    else
        draw_page(page);

    const bool pressed = any_key_pressed();
    if (g_flags.attract_mode) {
        if (pressed) {
            g_front.menu_idle = FRONT_MENU_IDLE;
        } else {
            g_front.menu_idle -= static_cast<float>(f);
            // Without a key press the menu acts as if Esc were pressed, which leaves the current
            // page or closes the main one.
            if (g_front.menu_idle <= 0.0f) set_key(KEY_ESC, 1);
        }
    }
    // Reads the delay anew at each test, so a volume step below also blocks the cursor keys in the
    // same frame.
    const auto ready = [] { return g_flags.input_delay <= 0.0f; };
    // This page has no choices, so a pressed key leaves it.
    if (g_front.menu_page == MENU_HISCORES && ready() && pressed) set_key(KEY_ESC, 1);
    if (key_state(KEY_ESC) && ready()) {
        escape();
        // Returns because page still describes the page shown before the key.
        return;
    }
    if ((key_state(KEY_ENTER) == 1 || key_state(KEY_SPACE) == 1) && ready()) {
        select();
        return;
    }
    if (g_front.menu_page == MENU_SOUND_DISPLAY && g_front.menu_cursor <= 1 && ready()) {
        const bool music = g_front.menu_cursor == 0;
        if (key_state(KEY_LEFT))
            nudge_volume(music, false);
        else if (key_state(KEY_RIGHT))
            nudge_volume(music, true);
    }
    if (page.first <= page.last && ready()) {
        int step = 0;
        if (key_state(KEY_DOWN) == 1) step = 1;
        if (key_state(KEY_UP) == 1) step = -1;
        if (step) {
            play_sound(SND_MENU_CHANGE);
            int c = g_front.menu_cursor + step;
            if (c > page.last) c = page.first;
            if (c < page.first) c = page.last;
            g_front.menu_cursor = c;
            g_flags.input_delay = k_select_delay;
        }
    }
}
