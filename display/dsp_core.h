// The display module's own state, shared by its files (not for other modules).
#pragma once

#include <cstdint>

#include "display/picture/zr_dsp_state.h"
#include "display/zr_dsp.h"
#include "foundation/zr_list.h"

struct ZR_DSP_CORE {
    ZR_DSP_APP *app = nullptr;
    ZR_DSP_PARAMS *params = nullptr;
    pl::Wnd splash;      // the splash window while it is shown
    pl::Menu kept_menu;  // the window's menu while detached in fullscreen
    int32_t fullscreen = 0, slots_installed = 0, opened = 0, minimized = 0, in_size = 0;
    int32_t initialised = 0;
    // A mode switch is under way: its own reports must not make the sink switch modes again.
    int32_t switching = 0;

    pl::Rect window_rect, client_rect, client_screen, picture;
    pl::Rect back_rect;

    // Video modes.
    ZR_VIDEO_MODE *modes = nullptr;
    int32_t capacity = 0;
    int16_t count = 0, current = -1, windowed = -1, full = -1, desktop = -1;
    int32_t settings_width = 0, settings_height = 0;
    int16_t settings_bpp = 0;
    int32_t colors_256 = 0;
    // Size-list entries flagged low- and high-resolution; -1 for none.
    int32_t low_entry = -1, high_entry = -1;
    int32_t size_items = 0, language_items = 0;
    // Popups of the current menu; they go stale (and fail safely) at every rebuild.
    pl::Menu display_menu, resolution_menu, all_modes_menu, language_menu, language_parent;

    // Virtual screen and surfaces.
    ZR_BITMAP screen = {};
    int32_t bytes_per_pixel = 1;
    bool device = false;
    pl::Surface primary, back;
    int32_t show_error_reported = 0;

    // Resize lists.
    ZR_LIST *rects = nullptr, *points = nullptr;

    // The window size read from the settings, applied once the modes are known.
    int32_t pending_size = 0;
    int32_t pending_w = 0, pending_h = 0;
    // A close asked for before the window existed.
    int32_t close_pending = 0;

    // The window's place and client size while the display is fullscreen: left, top, client width
    // and height as (left, top, right, bottom) of the client's size at that place. Restored when
    // the window comes back and saved as its settings.
    pl::Rect kept_window;
    int32_t kept_valid = 0;
    // The geometry that the last mode apply gave the window is the fullscreen one.
    int32_t applied_fullscreen = 0;
    // The settings asked for fullscreen (not the application's default).
    int32_t fullscreen_read = 0;

    // The 3-D card that the OpenGL renderer identified (published with the mode information).
    int32_t card = 0, card_value1 = 0, card_value2 = 0;
};

extern ZR_DSP_CORE g_dsp;

// Helpers shared by the display files.
const ZR_VIDEO_MODE *dsp_current_mode();  // NULL when none is current
void dsp_publish_out();                   // fullscreen, low- and high-res integers
int16_t dsp_wanted_depth();               // depth of the 256-colour choice
void dsp_register_sink_hooks();
void dsp_clear_sink_hooks();
void dsp_attach_kept_menu();  // the menu kept aside in fullscreen, back on a window without one
// While the settings are read (on) the window rectangle is computed and the virtual screen waits
// for the first mode apply.
void dsp_loading_settings(bool on);
void dsp_splash_forget();  // drops the splash's picture and state
// The client area's place on the screen, read again: the window system may move it without the
// display hearing (a frame added around the window once it is shown).
void dsp_refresh_client_screen();
// The window's place and client size as kept for fullscreen (from the window now when none is kept).
pl::Rect dsp_window_place();
void dsp_keep_window();  // keeps the window's place and client size before it goes fullscreen
// The OpenGL renderer (opengl.cpp): asked for or active; running on hardware; the depth of the
// 256-colour choice (16 under OpenGL, else the virtual depth); glFinish when a context runs; the
// mode apply's display-settings change and empty slots (1/0).
bool dsp_gl();
bool dsp_gl_hardware();
int16_t dsp_colors_depth();
void dsp_gl_finish();
int dsp_gl_apply_mode(const ZR_VIDEO_MODE &mode);
// Fullscreen without the window's caption and menu (the menu kept aside).
void dsp_detach_menu_and_caption();
// Frees and forgets every piece of display state (tests start each case from nothing).
void zr_dsp_reset_state();
