// The player registry "Player": game-owned player records whose eight control bytes are computed
// every frame from up to five configurations of keyboard, mouse and joystick bindings over the
// input module's state arrays (zr_input.h). Window thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/zr_list.h"

// Control codes: 0..255 keyboard scan codes, 400..437 mouse bytes, 500..537 joystick bytes.
enum : int {
    ZR_CODE_KEYBOARD = 0,
    ZR_CODE_MOUSE = 400,
    ZR_CODE_JOYSTICK = 500,
    ZR_CODE_UNCHANGED = -1,
};

constexpr int ZR_PLAY_CONTROLS = 8;        // up, down, left, right, control5, control6, fire, action8
constexpr int ZR_PLAY_CONFIGURATIONS = 5;  // configurations 1..5

// A player record, owned by the game; registration zeroes all of it.
struct ZR_PLAYER {
    uint8_t owner_head[136];
    uint8_t control[ZR_PLAY_CONTROLS];
    uint8_t owner_tail[456];
};
static_assert(sizeof(ZR_PLAYER) == 600 && offsetof(ZR_PLAYER, control) == 136);

// One control's bindings: the state byte each configuration points at, per device.
struct ZR_CONTROL_SLOT {
    uint8_t *keyboard[ZR_PLAY_CONFIGURATIONS];
    uint8_t *mouse[ZR_PLAY_CONFIGURATIONS];
    uint8_t *joystick[ZR_PLAY_CONFIGURATIONS];
};

// One registration, in the registry's list.
struct ZR_PLAYER_NODE {
    uint8_t in_use[ZR_PLAY_CONFIGURATIONS];
    ZR_CONTROL_SLOT controls[ZR_PLAY_CONTROLS];
    uint8_t reserved[128];
    ZR_PLAYER *player;
};

struct ZR_PLAYER_CONFIG {
    int32_t report_errors;
};

enum : int {
    ZR_PLAY_MSG_NULL_PLAYER = 0,
    ZR_PLAY_MSG_NOT_REGISTERED = 1,
    ZR_PLAY_MSG_NO_CONTROL = 2,
    ZR_PLAY_MSG_BLANK = 3,
    ZR_PLAY_MSG_CONFIGURATION = 4,
    ZR_PLAY_MSG_COUNT = 5,
};
extern const char *const zr_play_messages[ZR_PLAY_MSG_COUNT];

int zr_play_init(ZR_PLAYER_CONFIG *settings);  // 1; NULL settings: 0
void zr_play_deinit();
int zr_play_register(ZR_PLAYER *player);
int zr_play_remove(ZR_PLAYER *player);
// Each code a control code, or ZR_CODE_UNCHANGED to leave that control as it is.
int zr_play_setup(ZR_PLAYER *player, int configuration, int up, int down, int left, int right, int control5,
                  int control6, int fire, int action8);
void zr_play_update();
uint8_t *zr_play_code_to_state(int code);  // NULL (and message 2) for a code that names no control
int zr_play_code_device(int code);         // 0, 400 or 500; 0 (and message 2) for no control
