// The one message routine of the engine: every report, warning and fatal error of every module
// reaches the user through zr_dsp_error. The box is system-modal; while it is up the display leaves
// fullscreen, the application counts as inactive and input is off. Those steps belong to modules
// that start later (display, input), so they plug into the hook table below when they start; a
// step whose hook is not registered is skipped.
#pragma once

#include <cstdint>

// Message-box style and result values as the callers pass and read them.
enum : unsigned {
    ZR_MB_OK = 0x0000,
    ZR_MB_OKCANCEL = 0x0001,
    ZR_MB_YESNO = 0x0004,
    ZR_MB_ICONHAND = 0x0010,
    ZR_MB_ICONQUESTION = 0x0020,
    ZR_MB_ICONEXCLAMATION = 0x0030,
    ZR_MB_ICONINFORMATION = 0x0040,
    ZR_MB_SYSTEMMODAL = 0x1000,
};

// Hooks of the modules above the foundation. Every member may stay NULL.
struct ZR_SINK_HOOKS {
    // Display: 1 when the display is fullscreen and its renderer slots are installed.
    int (*is_fullscreen)();
    // Display: switches between fullscreen and window; 1 when the mode really changed.
    int (*toggle_fullscreen)();
    // Display: the application's active flag, read and written (the setter also updates the
    // application record's published integer).
    int (*is_active)();
    void (*set_active)(int active);
    // Input: devices on (1) or off (0).
    void (*input_activate)(int on);
    // Display: the display parameters' debug flag (1: every message is appended to "Warning.txt").
    int (*debug_log)();
    // Display: 1 while the OpenGL renderer runs on hardware; the log line then replaces the box.
    int (*log_replaces_box)();
    // Display: the window that owns the box (main window, or the splash while it is shown); an
    // opaque window id, 0 for none.
    std::uint32_t (*owner)();
};

// The hook table. Modules assign their members at start and clear them at shutdown.
extern ZR_SINK_HOOKS g_zr_sink_hooks;

// Shows text in a box captioned caption (NULL: the box's default "Error") with the style flags;
// returns the button pressed, or 1 when no box is shown.
int zr_dsp_error(const char *text, const char *caption, unsigned flags);

// The same with the text "File %s, line %ld\n%s".
int zr_dsp_error_at(const char *file, long line, const char *text, const char *caption, unsigned flags);

// Releases the message buffer of zr_dsp_error_at (display shutdown).
void zr_dsp_error_release();

// Number of boxes being shown right now (a box's message loop may report again).
int zr_dsp_error_depth();
