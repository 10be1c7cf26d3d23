// The front end's state and player 1's key binding, which changes with what is open: in the menu
// and the name entry Enter selects, in play the Up arrow also jumps.
#include "game/game.h"
#include "input/zr_play.h"
#include "platform/pl_input.h"

GAME_FRONT g_front = {};
ZR_PLAYER *g_player1 = nullptr;

void bind_player1_keys() {
    if (!g_player1) return;
    namespace dik = pl::dik;
    const int action8 = g_flags.menu_open || g_front.name_entry ? dik::return_ : dik::up;
    zr_play_setup(g_player1, 1, dik::up, dik::down, dik::left, dik::right, dik::i, dik::o, dik::space,
                  action8);
}
