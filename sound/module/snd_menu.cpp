// The Sound pop-up's item operations: the only place where the module touches the main window's
// menu. Pop-ups are taken by position (the Sound pop-up in the bar, the quality pop-up in it), the
// marks are set by command, and the Sound pop-up is greyed by its position in the bar.
#include "display/zr_dsp.h"
#include "platform/pl_window.h"
#include "sound/module/snd_internal.h"

void snd_menu_take() {
    g_snd.sound_menu = pl::Menu{};
    g_snd.quality_menu = pl::Menu{};
    if (!g_snd.config || !g_snd.config->sound_menu_position) return;
    pl::WindowService &w = pl::win();
    pl::Menu bar = w.get_menu(g_zr_dsp_window);
    if (!bar.v) return;
    g_snd.sound_menu = w.sub_menu(bar, g_snd.config->sound_menu_position);
    if (g_snd.sound_menu.v && g_snd.config->quality_menu_position)
        g_snd.quality_menu = w.sub_menu(g_snd.sound_menu, g_snd.config->quality_menu_position);
}

void snd_menu_check(pl::Menu menu, int command, bool checked) {
    pl::win().check_item(menu, static_cast<std::uint32_t>(command), pl::By::command, checked);
}

void snd_menu_enable_sound_popup(bool enabled) {
    if (!g_snd.config || !g_snd.config->sound_menu_position) return;
    pl::Menu bar = pl::win().get_menu(g_zr_dsp_window);
    if (!bar.v) return;
    pl::win().enable_item(bar, static_cast<std::uint32_t>(g_snd.config->sound_menu_position),
                          pl::By::position, enabled);
    pl::win().draw_menu_bar(g_zr_dsp_window);
}
