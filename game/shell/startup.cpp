// Start-up and shutdown. The start-up brings the engine modules up in a fixed order with the
// game's settings records; the shutdown takes them down in its own order. A start-up step that
// fails ends the program after taking down, in the shutdown's order, what had started by then.
#include <cstdio>
#include <cstring>
#include <string>

#include "display/picture/zr_flic.h"
#include "display/zr_dsp.h"
#include "foundation/zr_dx.h"
#include "foundation/zr_error.h"
#include "foundation/zr_io.h"
#include "foundation/zr_list.h"
#include "foundation/zr_mem.h"
#include "foundation/zr_sink.h"
#include "foundation/zr_string.h"
#include "game/front/front.h"
#include "game/shell/shell.h"
#include "input/zr_input.h"
#include "input/zr_play.h"
#include "level/level.h"
#include "level/render/render3d.h"
#include "platform/pl.h"
#include "platform/pl_input.h"
#include "sound/module/zr_snd.h"

GAME_SHELL g_shell = {};

namespace {

constexpr const char *k_texts = GAME_TEXTS_FILE;
constexpr const char *k_palette_key = "PALFile";
constexpr const char *k_section = "Application";

// The settings records: the game's own, kept by pointer by the modules for the whole run.
ZR_DX_CONFIG s_dx_config = {0, 0, 0};
ZR_MODULE_CONFIG s_error_config = {0};
ZR_MODULE_CONFIG s_list_config = {0};
ZR_MODULE_CONFIG s_string_config = {0};
ZR_MEM_CONFIG s_mem_config = {0, SHELL_HEAP_SIZE};
char s_resource_file[50];
char s_ini_file[50];
ZR_FILE_CONFIG s_file_config = {0, s_resource_file, s_ini_file};
ZR_INPUT_CONFIG s_input_config = {0, 0};
ZR_PLAYER_CONFIG s_player_config = {0};
ZR_SOUND_CONFIG s_sound_config = {};
ZR_DSP_APP s_app = {};
ZR_DSP_PARAMS s_params = {};
ZR_DSP_PROGRAM s_program = {};  // the window sizes and the current mode's copy
ZR_PLAYER s_player1 = {};

// Name buffers from TEXTS.TXT.
char s_title[30];
char s_class[30];
char s_lng_file[50];
char s_help_file[50];
char s_pal_file[50];
char s_splash_section[64];

void read_name(const char *key, char *buffer, int size) {
    zr_io_ini_get_string(k_section, key, buffer, size, k_texts);
}

void check_heap() {
    if (!pl::crt_heap_ok()) zr_dsp_error("BADHEAP", nullptr, 0);
}

void fill_records(void *instance, const char *command_line, int show) {
    // The display's values that every program opening it as the game does shares; the game's
    // integers, names, screen copy and hooks over them.
    zr_dsp_program_fill(&s_program, &s_app, &s_params);
    s_app.class_name = s_class;
    s_app.title = s_title;
    s_app.language_parent_pos = 0;
    s_app.language_menu_pos = 0;
    s_app.menu_hook = reload_texts_for_language;
    s_app.all_modes_menu_pos = 0;
    s_app.fullscreen_default = 0;
    s_app.out_active = &g_state.active;
    s_app.out_ready = &g_state.ready;
    s_app.out_fullscreen = &g_state.fullscreen;
    s_app.out_lowres = &g_state.lowres;
    s_app.out_hires = &g_state.hires;
    s_app.instance = instance;
    s_app.command_line = command_line;
    s_app.show_command = show;
    s_app.window_proc = game_window_hook;
    s_params.screen = &g_game_screen;
    s_params.on_resize = on_screen_resized;

    s_sound_config.report_errors = 0;
    s_sound_config.output_active = &g_state.sound_active;
    s_sound_config.music_on = &g_state.music_on;
    s_sound_config.effects_on = &g_state.effects_on;
    s_sound_config.music_volume = &g_state.music_volume;
    s_sound_config.sound_volume = &g_state.sound_volume;
    s_sound_config.interpolation = &g_state.interpolation;
    s_sound_config.sound_menu_position = 2;
    s_sound_config.quality_menu_position = 3;
}

// The game's data: the level engine's buffer and view, the tables, the first attract item.
void start_game() {
    g_back_buffer = g_game_screen.pixels;
    g_level_def_name = "LEVEL\\W01L01.DEF";
    g_level_map_name = "LEVEL\\W01L01.MAP";
    set_view_size(g_game_screen.height - 1, g_game_screen.width - 1);
    game_init(0);
    g_front.attract_music = 1;  // the flag's value at load: the first attract item starts the music
    Demo_Init();
    g_front.attract_started = 1;
    reset_front_end();
    zr_dsp_splashoff();
    zr_pal_use(g_game_palette);
}

// Takes down what the start-up has brought up, in the shutdown's order. The game's data steps and
// the heap checks belong to the full shutdown only.
void take_down(bool full) {
    const int32_t up = g_shell.started;
    g_shell.running = 0;
    if (full) check_heap();
    if (up >= SHELL_UP_TIMER) zr_timer_stop(&g_shell.timer_id);
    g_timing.pending_ticks.store(0);
    if (up >= SHELL_UP_INPUT && g_shell.music_id) zr_snd_music_stop(g_shell.music_id);
    if (full && up >= SHELL_UP_GAME) {
        save_preferences();
        g_level_state.level_started = 0;
        free_game_data();
        free_hiscore_names();
        free_credits();
        free_game_messages();
    } else if (up >= SHELL_UP_DISPLAY) {
        free_credits();  // the texts read once the display was open (its menu hook too)
        free_game_messages();
    }
    if (up >= SHELL_UP_INPUT) {
        if (g_shell.music_id) zr_snd_music_free(g_shell.music_id);
        g_shell.music_id = 0;
        g_shell.music_playing = 0;
        for (ZR_SOUND_EFFECT *&effect : g_shell.effects) {
            if (effect) zr_snd_effect_free(effect);
            effect = nullptr;
        }
        zr_snd_deinit();
    }
    // A start-up that ends early still shows its splash, and its window has had no close.
    if (!full && up >= SHELL_UP_FILES) zr_dsp_splashoff();
    if (up >= SHELL_UP_DISPLAY) {
        zr_flic_close(&g_picture);
        g_picture_state = 0;
        if (g_game_palette) zr_pal_free(g_game_palette);
        g_game_palette = nullptr;
        zr_dsp_shutdown();
        if (!full && g_zr_dsp_window.v && pl::win().is_window(g_zr_dsp_window))
            pl::win().destroy_window(g_zr_dsp_window);
    }
    if (up >= SHELL_UP_FILES) {
        if (g_languages) zr_lang_free(g_languages);
        g_languages = nullptr;
        s_app.languages = nullptr;
    }
    if (up >= SHELL_UP_INPUT) {
        zr_play_deinit();
        zr_input_deinit();
    }
    if (up >= SHELL_UP_FILES) zr_io_deinit();
    if (up >= SHELL_UP_FOUNDATION) {
        zr_string_exit();
        g_shell.heap_clean = zr_mem_exit();
        g_shell.heap_left = zr_mem_get_allocated();
        zr_list_exit();
        zr_error_exit();
    }
    zr_dx_exit();
    if (full) {
        check_heap();
        if (g_help_used) pl::win_help(g_zr_dsp_window, s_help_file, pl::help::quit, 0);
        check_heap();
    }
    g_shell.started = SHELL_UP_NOTHING;
    game_seams_reset();
    level_hooks_reset();
}

// Ends the start-up at a failed step.
int start_up_failed() {
    take_down(false);
    return 0;
}

// Ends the start-up because a data file cannot be used: one box says which file and what is wrong,
// and the exit status is not 0.
int data_file_failed(const std::string &problem) {
    zr_dsp_error(problem.c_str(), nullptr, 0);
    g_shell.exit_code = SHELL_EXIT_DATA_FILE;
    return start_up_failed();
}

}  // namespace

void reset_front_end() {
    g_player.lives = 0;
    g_player.died = 0;
    set_attract_mode(1);
    g_front.menu_cursor = 0;
    g_flags.input_delay = 0.0f;
    close_menu();
}

void game_shutdown() {
    if (g_shell.shut_down) return;  // a second close while the first one runs
    g_shell.shut_down = 1;
    take_down(true);
}

int shell_start_up(void *instance, const char *command_line, int show) {
    g_shell = GAME_SHELL{};
    sim_reset();
    fill_records(instance, command_line, show);

    if (!zr_dx_check(&s_dx_config)) return start_up_failed();
    zr_error_init(&s_error_config);
    zr_list_init(&s_list_config);
    zr_mem_init(&s_mem_config);
    zr_string_init(&s_string_config);
    g_shell.started = SHELL_UP_FOUNDATION;

    if (!pl::win().load_string(101, s_resource_file, sizeof s_resource_file)) {
        zr_dsp_error("Couldn't load the resource strings", nullptr, 0);
        return start_up_failed();
    }
    s_ini_file[0] = '\0';
    s_file_config.ini_file = s_ini_file;
    zr_io_init(&s_file_config);
    g_shell.started = SHELL_UP_FILES;
    read_name("StartSplash", s_title, sizeof s_title);
    read_name("INIFile", s_ini_file, sizeof s_ini_file);
    read_name("LNGFile", s_lng_file, sizeof s_lng_file);

    g_languages = zr_lang_load(s_lng_file);
    s_app.languages = g_languages;
    // Without a language file, or without a current language, the splash section is the
    // StartSplash value alone.
    const ZR_LANG *language = g_languages ? zr_lang_current(g_languages) : nullptr;
    if (language && language->abbreviation)
        std::snprintf(s_splash_section, sizeof s_splash_section, "%s_%s", s_title, language->abbreviation);
    else
        std::snprintf(s_splash_section, sizeof s_splash_section, "%s", s_title);
    zr_dsp_splashon(k_texts, s_splash_section, &s_app);

    read_name("Title", s_title, sizeof s_title);
    read_name("Class", s_class, sizeof s_class);
    read_name("HLPFile", s_help_file, sizeof s_help_file);
    g_help_file = s_help_file;

    // A failed init may hold buffers and a window already: the display's shutdown releases them.
    g_shell.started = SHELL_UP_DISPLAY;
    if (!zr_dsp_init(&s_app)) {
        // Another copy may be running in this folder: its settings file is left as it is (the
        // heap's exit figures are not written to it).
        s_file_config.ini_file = nullptr;
        return start_up_failed();
    }
    g_level_hooks.request_quit = zr_dsp_quit;
    g_level_hooks.show_message = zr_dsp_error;

    zr_input_init(&s_input_config);
    zr_play_init(&s_player_config);
    zr_snd_init(&s_sound_config);
    g_shell.started = SHELL_UP_INPUT;
    for (int i = 0; i < GAME_SOUND_EFFECTS; ++i)
        g_shell.effects[i] =
            g_sound_effect_files[i].file ? zr_snd_effect_load(g_sound_effect_files[i].file) : nullptr;
    shell_install_seams();

    g_player1 = &s_player1;
    zr_play_register(g_player1);
    namespace dik = pl::dik;
    zr_play_setup(g_player1, 1, dik::up, dik::down, dik::left, dik::right, dik::i, dik::o, dik::space,
                  dik::b);
    zr_input_check_joystick();

    if (!zr_dsp_open(&s_params)) return start_up_failed();
    g_shell.started = SHELL_UP_OPEN;

    read_name(k_palette_key, s_pal_file, sizeof s_pal_file);
    g_game_palette = zr_pal_load(s_pal_file);
    if (!g_game_palette)
        return data_file_failed(shell_palette_problem(k_texts, k_section, k_palette_key, s_pal_file));
    g_shell.started = SHELL_UP_PALETTE;

    g_shell.timer_id = zr_timer_start(game_timer_tick, SHELL_TIMER_PERIOD_MS);
    if (!g_shell.timer_id) return start_up_failed();
    g_shell.started = SHELL_UP_TIMER;
    g_shell.running = 1;

    if (g_front.redraw_pending) on_screen_resized();
    start_game();
    g_shell.started = SHELL_UP_GAME;
    return 1;
}

int WinMain(void *instance, void *, const char *command_line, int show) {
    if (!shell_start_up(instance, command_line, show)) return g_shell.exit_code;
    int code = 0;
    while (main_loop_pass(&code)) {
    }
    return code;
}
