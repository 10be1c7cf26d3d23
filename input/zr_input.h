// The input module "Input": keyboard, mouse and joystick read through the platform's input devices
// into three byte arrays, one byte per control (the player registry's control codes index them),
// following the window's activation; and the player registry "Player" (zr_play.h) over them.
// Window thread only.
#pragma once

#include <cstdint>

#include "platform/pl_window.h"

struct ZR_INPUT_CONFIG {
    int32_t report_errors;
    int32_t keep_mouse_diagonals;  // 0: of a diagonal mouse movement only the stronger axis counts
};

// The last mouse reading as the device gave it (zr_input_get_mouse).
struct ZR_MOUSE_READING {
    int32_t dx, dy, dz;
    int32_t buttons;  // bits 0..3: buttons 1..4 held
};

constexpr int ZR_INPUT_KEYBOARD_BYTES = 256;
constexpr int ZR_INPUT_DEVICE_BYTES = 38;

// Mouse bytes (codes 400..437) and joystick bytes (500..537) by offset.
enum : int {
    ZR_INPUT_UP = 0,
    ZR_INPUT_DOWN = 1,
    ZR_INPUT_LEFT = 2,
    ZR_INPUT_RIGHT = 3,
    ZR_INPUT_BUTTON1 = 6,
};

enum : int {
    ZR_INPUT_MSG_NO_DIRECTINPUT = 0,
    ZR_INPUT_MSG_KEYBOARD = 1,
    ZR_INPUT_MSG_JOYSTICK = 2,
    ZR_INPUT_MSG_MOUSE = 3,
    ZR_INPUT_MSG_JOY_CREATE = 4,
    ZR_INPUT_MSG_JOY_FORMAT = 5,
    ZR_INPUT_MSG_JOY_COOPERATIVE = 6,
    ZR_INPUT_MSG_JOY_RANGE_X = 7,
    ZR_INPUT_MSG_JOY_RANGE_Y = 8,
    ZR_INPUT_MSG_JOY_RANGE_Z = 9,
    ZR_INPUT_MSG_JOY_DEADZONE_X = 10,
    ZR_INPUT_MSG_JOY_DEADZONE_Y = 11,
    ZR_INPUT_MSG_JOY_DEADZONE_Z = 12,
    ZR_INPUT_MSG_JOY_V2 = 13,
    ZR_INPUT_MSG_JOY_ACQUIRE = 14,
    ZR_INPUT_MSG_NO_JOYSTICK = 15,
    ZR_INPUT_MSG_MOUSE_FORMAT = 16,
    ZR_INPUT_MSG_MOUSE_COOPERATIVE = 17,
    ZR_INPUT_MSG_KEYBOARD_FORMAT = 18,
    ZR_INPUT_MSG_KEYBOARD_COOPERATIVE = 19,
    ZR_INPUT_MSG_COUNT = 20,
};
extern const char *const zr_input_messages[ZR_INPUT_MSG_COUNT];

// The state arrays.
extern uint8_t g_zr_input_keyboard[ZR_INPUT_KEYBOARD_BYTES];
extern uint8_t g_zr_input_mouse[ZR_INPUT_DEVICE_BYTES];
extern uint8_t g_zr_input_joystick[ZR_INPUT_DEVICE_BYTES];

int zr_input_init(ZR_INPUT_CONFIG *settings);  // 1/0; a failure leaves the later devices uncreated
void zr_input_deinit();
int zr_input_poll();  // 1 when joystick data were read
void zr_input_activate(int active);
int zr_input_window_hook(pl::Wnd hwnd, uint32_t msg, pl::WParam wp, pl::LParam lp);  // always 1
int zr_input_any_pressed();
void zr_input_set_key(unsigned short code, unsigned char value);
unsigned char zr_input_get_key(unsigned short code);
void zr_input_get_mouse(ZR_MOUSE_READING *out);
unsigned char zr_input_key_to_char(unsigned short code, unsigned char flags);  // flags bit 0: shifted
int zr_input_check_joystick();
int zr_input_acquire_joystick();
void zr_input_reacquire();
void zr_input_set_mouse_mode(unsigned char mode);  // 1 clears before every poll, 2 keeps adding up
void zr_input_decay_mouse(unsigned char amount);
void zr_input_clear_mouse();

// The message the window hook posts to switch input back on.
constexpr uint32_t ZR_INPUT_MSG_REACTIVATE = pl::msg::user + 0x45;
