// The program shell: the entry point with the start-up that brings every engine module up in its
// fixed order, the shutdown that the close message runs, the game's sound and music routines, the
// 100 Hz timer tick, the main loop and the game's window procedure.
//
// Everything runs on the window thread except game_timer_tick, which runs on the timer's thread
// and touches only pending_ticks (atomic), the shared integers it reads with relaxed loads, and the
// music refill, which holds the sound module's music lock.
#pragma once

#include <cstdint>
#include <string>

#include "game/front/front.h"
#include "platform/pl_window.h"

struct ZR_SOUND_EFFECT;
struct ZR_PALETTE;
struct ZR_LANG_LIST;

enum : int {
    SHELL_MAX_TICKS = 20,        // a tick phase starts with at most this many ticks pending
    SHELL_MAX_PHASE_TICKS = 40,  // and runs at most this many, counting those added meanwhile
    SHELL_TIMER_PERIOD_MS = 10,
    // The longest the loop waits for a window event: the timer's tick ends the wait at once, so
    // this bound is only reached when a tick is late.
    SHELL_WAIT_MS = 2 * SHELL_TIMER_PERIOD_MS,
    SHELL_HEAP_SIZE = 12582912,

    // Menu commands of the game.
    CMD_BACK_TO_GAME = 40004,
    CMD_EXIT = 40005,
    CMD_HELP_TOPICS = 41001,
    CMD_ABOUT = 41002,
    HELP_TOPIC_MAIN = 110,

    // The exit status of a start-up that ended because a data file could not be used.
    SHELL_EXIT_DATA_FILE = 1,
};

// What the shell keeps between start-up and shutdown. `started` counts the start-up steps that
// have brought a module up, so that a failing step takes down exactly what is running.
struct GAME_SHELL {
    int32_t running;    // 1 from the start-up on until the shutdown begins
    int32_t shut_down;  // the shutdown has run (a second close does nothing)
    int32_t started;    // SHELL_UP_* reached
    unsigned timer_id;
    ZR_SOUND_EFFECT *effects[GAME_SOUND_EFFECTS];
    int32_t music_id;
    int32_t music_playing;
    int32_t ticks_last_frame;  // n of the previous frame's tick phase
    int32_t frames_drawn;
    int32_t heap_left;   // net bytes the tracked heap still held when it shut down
    int32_t heap_clean;  // its own verdict: every byte given back
    int32_t exit_code;   // what WinMain returns after a failed start-up: 0 or SHELL_EXIT_DATA_FILE
};
extern GAME_SHELL g_shell;

// Start-up progress, in start-up order.
enum : int32_t {
    SHELL_UP_NOTHING = 0,
    SHELL_UP_FOUNDATION,  // error registry, lists, heap, strings
    SHELL_UP_FILES,       // file layer and language list
    SHELL_UP_DISPLAY,     // display module
    SHELL_UP_INPUT,       // input, players, sound and effects
    SHELL_UP_OPEN,        // the display is open
    SHELL_UP_PALETTE,
    SHELL_UP_TIMER,
    SHELL_UP_GAME,  // game data loaded
};

// The entry point: the start-up, then the main loop until the quit message, whose code it returns;
// after a failed start-up g_shell.exit_code (0, or SHELL_EXIT_DATA_FILE when a data file was at
// fault).
int WinMain(void *instance, void *previous, const char *command_line, int show);
// The start-up alone: 1 when the game runs (the main loop may begin), 0 after a failed step.
int shell_start_up(void *instance, const char *command_line, int show);
void game_shutdown();
void reset_front_end();
// The text of the box for a game palette that could not be loaded: which file is at fault (the
// texts file, empty, unreadable or without the palette's key in section, or the palette file) and
// what is wrong with it. key is the one the palette's name was read from.
std::string shell_palette_problem(const char *texts_file, const char *section, const char *key,
                                  const char *palette_file);
// The game's routines over the sound module, installed in g_game_seams by the start-up (over the
// seams' defaults, through which the simulation then calls).
void shell_play_sound(int n);
void shell_play_music(const char *name);
void shell_stop_music();
void shell_install_seams();

void game_timer_tick(std::uint32_t id, void *user);
pl::LResult game_window_hook(pl::Wnd wnd, std::uint32_t msg, pl::WParam wp, pl::LParam lp);

// One pass of the main loop. 1 to go on; 0 when the quit message was taken (its code in *code).
int main_loop_pass(int *code);
// The tick phase: clamps the pending ticks, runs them (at most SHELL_MAX_PHASE_TICKS) and returns
// how many ran.
int run_tick_phase();
