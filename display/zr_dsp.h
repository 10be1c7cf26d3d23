// The display module ZR_DSP: the program's main window and its window procedure, video modes and
// their apply, the renderer slots that write the virtual screen into the surfaces, the display
// settings and the shutdown, the periodic timer, the splash window, screenshots and the resize
// lists. Everything runs on the window thread except the timer's callback.
#pragma once

#include <cstdint>

#include "display/picture/zr_bit.h"
#include "display/picture/zr_pal.h"
#include "platform/pl_timer.h"
#include "platform/pl_video.h"
#include "platform/pl_window.h"

// One entry of the game's list of window sizes; the list ends at width 0.
struct ZR_WINDOW_SIZE {
    int16_t width, height;
    int16_t flags;  // ZR_SIZE_LOWRES, ZR_SIZE_HIGHRES
};
enum : int16_t { ZR_SIZE_LOWRES = 1, ZR_SIZE_HIGHRES = 2 };

// One language of the language file, and the list of them (built by the language loader).
struct ZR_LANG {
    char *name, *abbreviation, *fullscreen_text, *window_text;
    int32_t number;
    int32_t characters;
};
struct ZR_LANG_LIST {
    int32_t count;
    int32_t current;
    int32_t multi_languages;
    ZR_LANG **entries;  // count of them; NULL for a language that is not included
};

// The application record, owned by the game and kept by pointer for the whole run.
struct ZR_DSP_APP {
    int32_t tag_memory;
    const char *class_name, *title, *menu_name, *resource_name, *icon_name;
    const char *cursor_name;
    ZR_WINDOW_SIZE *window_sizes;
    int16_t x, y;  // outer position; negative centres on that axis
    int16_t design_width, design_height;
    int16_t min_width, margin_x, min_height, margin_y;
    int32_t language_parent_pos, language_menu_pos;
    ZR_LANG_LIST *languages;
    void (*menu_hook)();
    int32_t display_menu_pos, resolution_menu_pos;
    int32_t all_modes_menu_pos, all_modes_first_pos;
    int32_t fullscreen_default;
    int32_t *out_active, *out_ready, *out_fullscreen, *out_lowres, *out_hires;
    void *instance;
    const char *command_line;
    int32_t show_command;
    pl::WndProc window_proc;
    pl::Wnd window;  // written by the display
};

// One video mode; a copy of the current one is published to the game.
struct ZR_VIDEO_MODE {
    int32_t width, height;
    int16_t bpp;
    int32_t refresh;
    int32_t flags;  // ZR_MODE_*
    int32_t card, card_value1, card_value2;
};
enum : int32_t { ZR_MODE_X = 1, ZR_MODE_STANDARD_VGA = 2, ZR_MODE_UNUSABLE = 4, ZR_MODE_3D = 8 };

// The display parameters given to zr_dsp_open, owned by the game and kept by pointer.
struct ZR_DSP_PARAMS {
    int32_t debug;
    ZR_VIDEO_MODE *mode_info;  // receives the current mode after every apply
    ZR_BITMAP *screen;         // receives the virtual screen record (sharing its pixels)
    void (*on_resize)();
    int32_t keep_aspect;
    int32_t renderer_3d;
    int32_t depth;  // virtual depth 8, 16, 24 or 32
};

// The game's design size: the virtual screen starts at it, and the window's minimum client size.
enum : int16_t { ZR_DSP_DESIGN_WIDTH = 320, ZR_DSP_DESIGN_HEIGHT = 200 };

// A program's side of the display: the integers into which the display publishes (application
// active, display ready, fullscreen, low- and high-resolution fullscreen), the current mode and
// the virtual screen record it writes, and the game's list of window sizes. The display keeps
// pointers into it for the whole run.
struct ZR_DSP_PROGRAM {
    int32_t active, ready, fullscreen, lowres, hires;
    ZR_VIDEO_MODE mode;
    ZR_BITMAP screen;
    ZR_WINDOW_SIZE window_sizes[5];  // 320 x 200 (low-res), 640 x 480 (high-res), 800 x 600, 1024 x 768
};

// Clears program and fills the application record and the display parameters with the game's
// values, pointing them into program: class, menu, resource and icon "ZRVANTO", title "Zrvanto",
// centred, design and minimum size 320 x 200 without margins, the Display menu at position 1 with
// "Change &Resolution" at 7, no all-modes submenu (first id 2), window mode by default, shown
// normally, an 8-bit virtual screen. Everything else is zero; the caller adds what is its own
// (window procedure, language list, menu hook, instance, another class or title).
void zr_dsp_program_fill(ZR_DSP_PROGRAM *program, ZR_DSP_APP *app, ZR_DSP_PARAMS *params);

// The OpenGL renderer's start (the hook_3d slot's first member) and its card identification
// (opengl.cpp).
void zr_dsp_gl_begin();
void zr_dsp_identify_3d_card();

// The renderer slots; installed for the pair of virtual and surface depth by each mode apply.
struct ZR_DSP_SLOTS {
    void (*put_pixel)(const pl::Locked *surface, int x, int y, uint8_t index);
    int (*show)();
    void (*set_entry)(int index, uint8_t red, uint8_t green, uint8_t blue);
    void (*clear)(const pl::Locked *surface, uint8_t value);
    void (*present)(const pl::Locked *surface, const ZR_BITMAP *bitmap);
    void (*set_palette)(const ZR_PALETTE *palette);
    ZR_BIT_COPY_FN draw;
    void (*hook_3d)() = zr_dsp_gl_begin;  // run at the end of an apply under the OpenGL renderer
};

// Menu command ids of the display.
enum : int {
    ZR_CMD_LOWRES = 50001,
    ZR_CMD_HIRES = 50002,
    ZR_CMD_FULLSCREEN = 50003,
    ZR_CMD_256_COLORS = 50004,
    ZR_CMD_DEFAULT_SIZE = 50005,
    ZR_CMD_SIZE_DEFAULT_ITEM = 50006,
    ZR_CMD_SIZE_FIRST = 50100,
    ZR_CMD_MODE_FIRST = 50201,
    ZR_CMD_LANGUAGE_FIRST = 50300,
};

// Outcome of a mode switch: the requested mode is in force, the switch was refused (nothing
// changed), it failed and the desktop mode in a window is in force, or nothing works and the
// program has been asked to close.
enum ZR_SWITCH_RESULT : int {
    ZR_SWITCH_REFUSED = 0,
    ZR_SWITCH_DONE = 1,
    ZR_SWITCH_FALLBACK = 2,
    ZR_SWITCH_FAILED = 3
};

extern pl::Wnd g_zr_dsp_window;
extern void *g_zr_dsp_instance;
extern int32_t g_zr_dsp_active;

// Module and main window (main_window.cpp).
int zr_dsp_init(ZR_DSP_APP *app);
int zr_dsp_alloc_buffers();
int zr_dsp_create_window(ZR_DSP_APP *app);
void zr_dsp_set_window_rect(int x, int y, int w, int h, pl::Rect *out);
void zr_dsp_on_size();
int zr_dsp_toggle_fullscreen();
int zr_dsp_lowres_fullscreen();
int zr_dsp_hires_fullscreen();
void zr_dsp_quit();
int zr_dsp_fatal(const char *text);
void zr_dsp_gdi_flip();
void zr_dsp_set_active(int active);  // the active flag and the game's integer
// Menus (menu_model.cpp): the menu resource of the current language, rebuilt for the machine's
// sizes and modes and the language list; the hook runs after every rebuild once the display is
// open. zr_dsp_load_menu returns 0 when the resource has no menu for the language.
int zr_dsp_load_menu(ZR_DSP_APP *app);
bool zr_dsp_menu_lang_cb(const char *name, std::uint16_t language, std::uint16_t wanted);  // true: go on
void zr_dsp_build_mode_menus();
void zr_dsp_build_language_menu();
void zr_dsp_update_menu();

// Languages (languages.cpp).
ZR_LANG_LIST *zr_lang_load(const char *file);  // NULL: no file, no count, or no language included
int zr_lang_select(ZR_LANG_LIST *list, int number);
void zr_lang_save(ZR_LANG_LIST *list);
int zr_lang_free(ZR_LANG_LIST *list);
ZR_LANG *zr_lang_current(const ZR_LANG_LIST *list);  // NULL when there is none

// The engine's window procedure (window_proc.cpp).
pl::LResult zr_dsp_wndproc(pl::Wnd wnd, uint32_t msg, pl::WParam wp, pl::LParam lp);

// Video modes (video_modes.cpp).
int zr_dsp_check_modes();
int zr_dsp_enum_mode_cb(const pl::VideoMode &mode);  // 1 go on, 0 stop
int16_t zr_dsp_find_mode(int width, int height, int16_t bpp);
int zr_dsp_switch_mode(int16_t index);  // ZR_SWITCH_*
void zr_dsp_check_mode_menu(int16_t index);
int zr_dsp_apply_mode();
void zr_dsp_mask_shift(uint16_t mask, int16_t *shift, uint8_t *bits);
uint8_t zr_dsp_count_bits(uint16_t value);
int zr_dsp_mode_count();
const ZR_VIDEO_MODE *zr_dsp_mode(int index);  // NULL out of range
int16_t zr_dsp_current_mode_index();

// Renderer slots, virtual screen and presentation (renderer_slots.cpp, present.cpp).
extern ZR_DSP_SLOTS g_zr_dsp_slots;
int zr_dsp_open(ZR_DSP_PARAMS *params);
int zr_dsp_install_slots(int virtual_depth, const pl::SurfaceDesc &surface);  // 1/0
void zr_dsp_resize_virtual(ZR_BITMAP *screen, int16_t dw, int16_t dh, pl::Rect *picture);
int zr_dsp_redraw();
int zr_dsp_present();
void zr_dsp_put_bitmap(ZR_BITMAP *bitmap, uint8_t flags);
int zr_dsp_show();
void zr_dsp_tick(int value);
int zr_dsp_lock(pl::Surface surface, pl::Locked *desc);
void zr_dsp_unlock(pl::Surface surface);
pl::DdResult zr_dsp_restore();
ZR_BITMAP *zr_dsp_virtual_screen();

void zr_dsp_put_pixel_32(const pl::Locked *s, int x, int y, uint8_t index);
void zr_dsp_put_pixel_24(const pl::Locked *s, int x, int y, uint8_t index);
void zr_dsp_put_pixel_16(const pl::Locked *s, int x, int y, uint8_t index);
void zr_dsp_put_pixel_8(const pl::Locked *s, int x, int y, uint8_t index);
void zr_dsp_clear_32(const pl::Locked *s, uint8_t value);
void zr_dsp_clear_24(const pl::Locked *s, uint8_t value);
void zr_dsp_clear_16(const pl::Locked *s, uint8_t value);
void zr_dsp_clear_8(const pl::Locked *s, uint8_t value);
void zr_dsp_present_8_32(const pl::Locked *s, const ZR_BITMAP *b);
void zr_dsp_present_8_24(const pl::Locked *s, const ZR_BITMAP *b);
void zr_dsp_present_8_16(const pl::Locked *s, const ZR_BITMAP *b);
void zr_dsp_present_8_8(const pl::Locked *s, const ZR_BITMAP *b);
void zr_dsp_present_16_32(const pl::Locked *s, const ZR_BITMAP *b);
void zr_dsp_present_16_24(const pl::Locked *s, const ZR_BITMAP *b);
void zr_dsp_present_16_16(const pl::Locked *s, const ZR_BITMAP *b);
void zr_dsp_set_palette_32(const ZR_PALETTE *p);
void zr_dsp_set_palette_24(const ZR_PALETTE *p);
void zr_dsp_set_palette_16(const ZR_PALETTE *p);
void zr_dsp_set_palette_8(const ZR_PALETTE *p);
void zr_dsp_set_entry_32(int index, uint8_t r, uint8_t g, uint8_t b);
void zr_dsp_set_entry_24(int index, uint8_t r, uint8_t g, uint8_t b);
void zr_dsp_set_entry_16(int index, uint8_t r, uint8_t g, uint8_t b);
void zr_dsp_set_entry_8(int index, uint8_t r, uint8_t g, uint8_t b);
int zr_dsp_show_blt_window();
int zr_dsp_show_flip();
int zr_dsp_show_blt_full();
void zr_dsp_nop_clear(const pl::Locked *s, uint8_t value);
void zr_dsp_nop_present(const pl::Locked *s, const ZR_BITMAP *b);
void zr_dsp_nop_set_palette(const ZR_PALETTE *p);
void zr_dsp_nop_set_entry(int index, uint8_t r, uint8_t g, uint8_t b);
int zr_dsp_true();

// Settings and shutdown (display_settings.cpp).
void zr_dsp_load_settings();
void zr_dsp_mark_fullscreen();
void zr_dsp_save_settings();
void zr_dsp_close();
void zr_dsp_shutdown();
void zr_dsp_release();
void zr_dsp_free_buffers();

// Periodic timer (timer.cpp).
unsigned zr_timer_start(pl::TimerProc callback, unsigned period_ms);
void zr_timer_stop(unsigned *id);

// Splash window and priority (splash.cpp).
int zr_dsp_splashon(const char *string_file, const char *section, ZR_DSP_APP *app);
void zr_dsp_splashoff();
void zr_dsp_splash_paint(pl::Wnd window);
pl::LResult zr_dsp_splash_wndproc(pl::Wnd wnd, uint32_t msg, pl::WParam wp, pl::LParam lp);
void zr_dsp_set_priority(int high);
int zr_dsp_splash_shown();
ZR_BITMAP *zr_dsp_splash_bitmap();

// Screenshots (screenshot.cpp).
int zr_dsp_snapshot();

// Resize lists (resize_lists.cpp).
int zr_dsp_rect_add(const char *file, int line, int16_t *rect);
int zr_dsp_rect_add_node(const char *file, int line, int16_t *rect);
int zr_dsp_rect_modify(const char *file, int line, int16_t *rect, uint8_t flags);
int zr_dsp_rect_modify_node(int16_t *rect, uint8_t flags);
int zr_dsp_rect_remove(int16_t *rect);
int zr_dsp_rect_remove_at(const char *file, int line, int16_t *rect);
void zr_dsp_resize_rects();
void zr_dsp_rect_free_all();
int zr_dsp_point_float_add(const char *file, int line, float *point);
int zr_dsp_point_float_add_node(const char *file, int line, float *point);
int zr_dsp_point_float_modify(const char *file, int line, float *point, uint8_t flags);
int zr_dsp_point_float_modify_node(float *point, uint8_t flags);
int zr_dsp_point_float_remove(float *point);
int zr_dsp_point_float_remove_at(const char *file, int line, float *point);
void zr_dsp_resize_points();
void zr_dsp_point_float_free_all();
