// The Sound pop-up's item operations: the only place where the module touches the main window's
// menu. The platform's menu model has no pop-up items yet, so taking the pop-ups finds none and the
// marks and greying are kept for when it does.
#include "sound/module/snd_internal.h"

void snd_menu_take() {
    g_snd.sound_menu = pl::Menu{};
    g_snd.quality_menu = pl::Menu{};
}

void snd_menu_check(pl::Menu, int, bool) {}

void snd_menu_enable_sound_popup(bool) {}
