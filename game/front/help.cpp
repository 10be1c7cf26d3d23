// The help file: an old-style ".hlp" file goes to the help viewer, any other file is opened with
// the desktop's viewer for it.
#include <string>

#include "display/zr_dsp.h"
#include "game/front/front.h"
#include "level/level.h"
#include "platform/pl.h"

std::string g_help_file;

int show_help(int topic) {
    if (get_fullscreen() && g_game_seams.toggle_fullscreen) g_game_seams.toggle_fullscreen();
    zr_dsp_set_priority(2);
    const char *file = g_help_file.c_str();
    if (g_help_file.find(".hlp") != std::string::npos) {
        const int result =
            pl::win_help(g_zr_dsp_window, file, pl::help::context, static_cast<uint32_t>(topic));
        if (result)
            g_help_used = 1;
        else
            zr_dsp_set_priority(1);
        return result;
    }
    if (pl::shell_open(g_zr_dsp_window, file) <= 32) {
        const std::string text =
            "Sorry, an error occured while trying to launch the application to display the help file: " +
            g_help_file;
        if (g_level_hooks.show_message) g_level_hooks.show_message(text.c_str(), nullptr, 0);
    }
    return 0;
}
