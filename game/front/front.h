// The shooter's front end over its simulation: the texts that follow the language and the About
// box, the seams to the presentation and the sound and display switches, player 1's controls in
// the key map, the frame drawing and head-up display, the menus and the flow of a game, the
// attract mode, the hi-score table and the help file.
//
// Everything here runs on the window thread. The presentation and the switches go through
// g_game_seams: until the program shell installs its own routines the presentation does nothing
// and the switches reach the sound module and the display directly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "game/sim/sim.h"
#include "platform/pl_window.h"

// ---------------------------------------------------------------------------------------------
// Seams to the presentation and the switches

// Every seam of the game: the simulation's calls out, which it makes through this record, then
// the presentation, the sound module's switches and volumes, and the display's screen modes.
struct GAME_SEAMS : GAME_SIM_SEAMS {
    void (*present_and_flip)();
    int (*toggle_music)();
    int (*toggle_effects)();
    void (*set_music_volume)(int volume);
    void (*set_sound_volume)(int volume);
    int (*toggle_fullscreen)();
    int (*lowres_fullscreen)();
    int (*hires_fullscreen)();
};
extern GAME_SEAMS g_game_seams;
// Every member to its default (effects, music and the presentation do nothing, the wait text is
// show_wait_text, the switches are the sound module's and the display's), and the simulation's
// calls through this record.
void game_seams_reset();
void present_and_flip();

// Game message 42 over the frame, then presented: the simulation shows it while a level is
// released.
void show_wait_text();

// ---------------------------------------------------------------------------------------------
// Texts that follow the language, and the About box

constexpr const char *GAME_TEXTS_FILE = "DATA\\TEXTS.TXT";
// The display's language list, which names the current language.
extern struct ZR_LANG_LIST *g_languages;
// The menu hook: the current language's messages and credits files named in TEXTS.TXT are read
// again (a missing key keeps the texts), and the sound module takes its menus again.
void reload_texts_for_language();
// format with its first placeholder replaced by value; every other character stays as it is.
std::string replace_first(const std::string &format, const char *placeholder, const std::string &value);
// The About dialog's procedure: its texts from TEXTS.TXT, centred on the main window.
pl::LResult about_box_proc(pl::Wnd dialog, uint32_t message, pl::WParam wp, pl::LParam lp);

// ---------------------------------------------------------------------------------------------
// Player 1's controls in the key map

// Player 1's eight control bytes, in the order the input module writes them.
enum : int {
    CONTROL_UP = 0,
    CONTROL_DOWN = 1,
    CONTROL_LEFT = 2,
    CONTROL_RIGHT = 3,
    CONTROL_5 = 4,
    CONTROL_6 = 5,
    CONTROL_FIRE = 6,
    CONTROL_ACTION8 = 7,
    CONTROL_COUNT = 8,
};

// Maps player 1's control bytes into the key map; ticks_previous_frame is n of the previous frame.
void map_player1_controls(const uint8_t control[CONTROL_COUNT], int ticks_previous_frame);
// Once per frame: the entries the frame's keys set go back to 0.
void clear_frame_keys();

// ---------------------------------------------------------------------------------------------
// Front end: menus, name entry, attract flow

enum : int {
    MENU_MAIN = 0,
    MENU_QUIT = 1,
    MENU_HISCORES = 2,
    MENU_END_GAME = 3,
    MENU_OPTIONS = 4,
    MENU_SOUND_DISPLAY = 6,
};

// What the front end keeps besides the flags the tick reads (GAME_FLAGS).
struct GAME_FRONT {
    int32_t menu_page;
    int32_t menu_cursor;
    uint8_t name_entry;
    float menu_idle;            // frame-ticks until an untouched menu closes in attract mode
    float game_over_countdown;  // 0 when not counting
    uint8_t attract_music;      // the attract music is asked for on the next return
    uint8_t redraw_pending;     // a resize waits for the next frame
    uint8_t attract_started;
    uint8_t picture_active;  // a picture overlay shows in place of frames
    uint8_t hud_reported;    // a missing head-up display sprite was reported
};
extern GAME_FRONT g_front;

// The game's copies of what the display and the sound module report, written by them through the
// pointers the program shell hands over.
struct GAME_STATE {
    int32_t active, ready, fullscreen, lowres, hires;  // display
    int32_t sound_active, music_on, effects_on, music_volume, sound_volume, interpolation;
};
extern GAME_STATE g_state;
// The sound settings the game starts with when no settings file names them.
constexpr int32_t GAME_DEFAULT_MUSIC_VOLUME = 75;
constexpr int32_t GAME_DEFAULT_SOUND_VOLUME = 75;
constexpr int32_t GAME_DEFAULT_INTERPOLATION = 4;
int get_fullscreen();
int get_music_volume();
int get_sound_volume();
int get_sound_fx_on();
int get_music_on();
int get_lowres_fullscreen();
int get_highres_fullscreen();

// The front end's state as the program starts with it: the front record, the copies above, the
// hi-score table, the attract list's next entry, the picture overlay's state and the help flag.
// The hi-score names are not freed here: run it while the table is not loaded.
void front_reset();

std::string get_ready_text();
// Per-frame front end, f being the frame's ticks (pending ticks + 1).
void update_overlay(double f);
void run_menu(double f);
// The open page's lines and its selectable range (first > last: none).
std::vector<std::string> menu_lines(int &first, int &last);
// A volume line: text cut to 25 characters with a '*' over its bar, which starts at the first '-'.
std::string volume_bar(const std::string &text, int volume, bool music);
void countdown_input_delay(double f);
void update_lives_and_escape(double f);
void new_game();
// After a game over or from the end-game page: the menu over the attract mode.
void end_game();
// Opens the help file at topic: a ".hlp" file with the help viewer (its result; g_help_used set
// on success), any other with the desktop's viewer (0; a box when it cannot start).
int show_help(int topic);
extern std::string g_help_file;
extern uint8_t g_help_used;

// The next attract item: a recorded demo, a timed background showing or a picture.
void Demo_Init();
extern int32_t g_demo_index;

enum : int { DEMO_RECORDED = 0, DEMO_SHOWING = 1, DEMO_PICTURE = 2 };
struct DEMO_ENTRY {
    int kind;
    float duration;  // frame-ticks of a showing; 1 for a picture
    std::string name;
};
// One line of the demo list; 0 when it is not an entry.
int demo_parse_entry(const std::string &line, DEMO_ENTRY &entry);
// The entries of data\demos.dat in file order; 0 after a reported failure.
int read_demo_list(std::vector<DEMO_ENTRY> &entries);

// The picture overlay: 1 while it shows, 2 leaving (any input), 0 none.
extern struct ZR_FLIC g_picture;
extern int32_t g_picture_state;
// The game's palette, applied again when a picture ends.
extern struct ZR_PALETTE *g_game_palette;
int show_picture(const char *name);
int picture_step(struct ZR_FLIC *flic, int state);
void picture_end(struct ZR_FLIC *flic);
// How long the loop may wait before the picture's next step is due: the time to the animation's
// next frame by its own clock; 1 for the fade and the leaving, which go a step every pass, and for
// an animation without a delay of its own.
uint32_t picture_wait_ms(const struct ZR_FLIC *flic, int state);

// Player 1's record, registered by the program shell; nullptr until then.
extern struct ZR_PLAYER *g_player1;
// Binds player 1's configuration 1: the arrows, I, O, Space, and as the eighth control Enter
// while the menu or the name entry is open, Up otherwise.
void bind_player1_keys();

// The steps that enter the front end's modes. Each one that opens or closes the menu or the name
// entry binds player 1's keys again, so that Enter selects there and Up jumps in play.
constexpr float FRONT_MENU_IDLE = 1000.0f;  // frame-ticks an untouched menu stays open in attract mode
// The attract mode (on) or play runs, nothing paused: every attract item, a new game, the start-up.
void set_attract_mode(uint8_t on);
// The menu closes at its main page: a new game, the start-up, Esc on the main page.
void close_menu();
// The menu opens with its idle count full: Esc, the end of a game (which puts it on its first line).
void open_menu();
// The name entry starts (on) after a game over whose score enters the table, or ends.
void set_name_entry(uint8_t on);

// ---------------------------------------------------------------------------------------------
// Frame drawing and head-up display

// The game's copy of the display's virtual screen; its pixels are the level engine's back buffer.
extern struct ZR_BITMAP g_game_screen;

// Background, stars, planets, the 3-D view and, in attract mode with the menu closed, the credits.
void render_frame();
// Score, jumps, lives and the weapon with its pellets, laid out by the level's sprites 295..298.
void draw_hud();
// Sort order of the planets, far ones first.
int compare_depth(const void *a, const void *b);
// Character width of a credit line of length characters.
int credit_char_width(int length);
// The character width w of a text of length characters drawn with advance w - 2, narrowed to
// 125 / length + 2 when its advances would pass 125; the height the caller gives stays.
int narrowed_char_width(int w, int length);
// The blend table of credit line i while the scroll stands at s (in lines): 0 opaque, -1 not drawn.
int credit_blend(double i, double s);
void present_frame();
// present_frame, then the display shows the frame; install_present_seam makes it the game's way.
void present_game_and_flip();
void install_present_seam();
// The display's callback after every change of the virtual screen's size.
void on_screen_resized();

// ---------------------------------------------------------------------------------------------
// Hi-score table

enum : int {
    HISCORE_ROWS = 10,
    HISCORE_SHOWN = 5,
    HISCORE_NAME_BLOCK = 100,
    HISCORE_RECORD = 8,  // int32 score, char[4] name
    // The score column holds seven digits; the extra lives go on to 5,000,000.
    HISCORE_MAX_SCORE = 9999999,
};
constexpr const char *HISCORE_FILE = "highscor.dat";
constexpr const char *HISCORE_ALPHABET = " ABCDEFGHIJKLMNOPQRSTUVWXYZ.,;!@#$%&*()+-=";

struct GAME_HISCORES {
    int32_t score[HISCORE_ROWS];
    char *name[HISCORE_ROWS];  // HISCORE_NAME_BLOCK-byte heap blocks while loaded
    uint8_t loaded;
    int32_t edit_row;  // -1 for none
    uint8_t letter;    // 0..2 a letter, 3 the confirm position
    uint8_t blink;
    float blink_timer;
    uint8_t confirmed;  // the entry was saved: the game ends
};
extern GAME_HISCORES g_hiscores;

// Defaults (100, "AAA"), then the records highscor.dat holds on disk. A damaged record (a score
// below 0 or above HISCORE_MAX_SCORE, a name that is not three letters of HISCORE_ALPHABET) leaves
// its row at the defaults.
void load_hiscores();
// Writes the ten records; a failure is fatal and keeps the old file.
void save_hiscores();
void free_hiscore_names();
void draw_hiscores();
// The rows draw_hiscores shows, top to bottom: 0..4, or 0..3 and an edited row below them.
void hiscore_shown_rows(int rows[HISCORE_SHOWN]);
// Places score after a game over: loads the table and, when the score enters, starts the name
// entry on its row. 1 when it entered; 0 when it did not (the table stays loaded).
int hiscore_insert(int32_t score);
// One frame of the name entry: the keys (when there is no input delay), the table and the blink.
void hiscore_name_entry(double f);
