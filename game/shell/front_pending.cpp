// Minimal stand-ins for the front end's calls (see front_pending.h): the attract cycle, the menu
// flow and the texts are the front end's; until they are linked in, the program shows the frames
// of a level with no menu.
#include "game/shell/front_pending.h"

GAME_STATE g_state = {0, 0, 0, 0, 0, 0, 1, 1, 75, 75, 4};
ZR_FLIC g_picture = {};
int32_t g_picture_state = 0;

void update_overlay(double) {}
void countdown_input_delay(double) {}
void update_lives_and_escape(double) {}
int show_help(int) {
    return 0;
}
void Demo_Init() {}
void reload_texts_for_language() {}
pl::LResult about_box_proc(pl::Wnd, std::uint32_t, pl::WParam, pl::LParam) {
    return 0;
}
int picture_step(ZR_FLIC *, int32_t) {
    return 0;
}
void picture_end(ZR_FLIC *) {}
