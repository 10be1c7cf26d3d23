// Player 1's controls in the key map: the control bytes set their keys once per frame, and the
// frame's keys are cleared once the frame's ticks have run.
#include "game/front/front.h"

namespace {

// Left or Right: a digital press lasts through the ticks of the previous frame, an analog value
// is its magnitude.
uint8_t magnitude(uint8_t control, int n) {
    if (control & 0x80) return n > 0 ? static_cast<uint8_t>(4 * n + 12) : 32;
    return control;
}

constexpr int k_frame_keys[] = {KEY_SPACE,   KEY_MINUS,     KEY_EQUALS, KEY_PAD_PLUS, KEY_PAD_MINUS,
                                KEY_PAGE_UP, KEY_PAGE_DOWN, KEY_UP,     KEY_DOWN};
constexpr int k_frame_keys_after[] = {KEY_ESC, KEY_H,  KEY_P,  KEY_ENTER, KEY_TAB, KEY_S,
                                      KEY_A,   KEY_F5, KEY_F6, KEY_F7,    KEY_F8};

}  // namespace

void map_player1_controls(const uint8_t control[CONTROL_COUNT], int ticks_previous_frame) {
    if (!g_key_map || !control) return;
    if (control[CONTROL_LEFT])
        g_key_map[KEY_LEFT] = magnitude(control[CONTROL_LEFT], ticks_previous_frame);
    else if (control[CONTROL_RIGHT])
        g_key_map[KEY_RIGHT] = magnitude(control[CONTROL_RIGHT], ticks_previous_frame);
    if (control[CONTROL_UP])
        g_key_map[KEY_UP] = 1;
    else if (control[CONTROL_DOWN])
        g_key_map[KEY_DOWN] = 1;
    if (control[CONTROL_FIRE]) g_key_map[KEY_SPACE] = 1;
    if (control[CONTROL_ACTION8]) g_key_map[KEY_ENTER] = 1;
}

void clear_frame_keys() {
    if (!g_key_map) return;
    for (int code : k_frame_keys) g_key_map[code] = 0;
    if (g_flags.menu_open) g_key_map[KEY_RIGHT] = g_key_map[KEY_LEFT] = 0;
    for (int code : k_frame_keys_after) g_key_map[code] = 0;
}
