// Texts that follow the language: the messages and credits files named in TEXTS.TXT for the
// current language, reloaded after every menu rebuild, and the About box filled from TEXTS.TXT.
#include <string>

#include "display/zr_dsp.h"
#include "foundation/zr_io.h"
#include "foundation/zr_mem.h"
#include "game/front/front.h"
#include "platform/pl_window.h"
#include "sound/module/zr_snd.h"

// Builds key and section names from the current language's abbreviation, looks them up in the
// texts file, and hands the results to the message and credits loaders or to a dialog. The lookups
// go through text_value, which turns a missing key into an empty string. The language list starts
// out null, so language_abbreviation is the one place that reads it and its callers handle a null
// result.
ZR_LANG_LIST *g_languages = nullptr;

namespace {

constexpr int k_value_size = 81;  // values are cut at 80 characters as read

// The value of key in section of TEXTS.TXT; false when it is missing.
bool text_value(const std::string &section, const char *key, std::string &out) {
    char buf[k_value_size];
    const int ok = zr_io_ini_get_string(section.c_str(), key, buf, k_value_size, GAME_TEXTS_FILE);
    // buf is read only after a successful lookup; otherwise out is emptied, so a caller that
    // reuses one string cannot see an earlier value.
    out = ok ? buf : "";
    return ok != 0;
}

std::string text_value(const std::string &section, const char *key) {
    std::string v;
    text_value(section, key, v);
    return v;
}

// Null when there is no list, no current language or no abbreviation, so callers need only one
// test.
const char *language_abbreviation() {
    const ZR_LANG *lang = g_languages ? zr_lang_current(g_languages) : nullptr;
    return lang && lang->abbreviation ? lang->abbreviation : nullptr;
}

}  // namespace

std::string replace_first(const std::string &format, const char *placeholder, const std::string &value) {
    std::string out = format;
    const size_t at = out.find(placeholder);
    // Plain substitution, not printf formatting: other percent signs in the text stay as they are,
    // and a value that itself contains the placeholder is not scanned again.
    if (at != std::string::npos) out.replace(at, std::char_traits<char>::length(placeholder), value);
    return out;
}

void reload_texts_for_language() {
    const char *abbreviation = language_abbreviation();
    if (abbreviation) {
        std::string file;
        // For the abbreviation EN the key is Messages_EN. The old messages are freed only once the
        // key is found, and before the new file is loaded.
        if (text_value("Messages", ("Messages_" + std::string(abbreviation)).c_str(), file)) {
            free_game_messages();
            Load_Game_Messages(file.c_str());
        }
        if (text_value("Messages", ("Credits_" + std::string(abbreviation)).c_str(), file)) {
            free_credits();
            Load_Credits(file.c_str());
        }
    }
    // Runs even when no language is known, because the sound module has to follow each menu
    // rebuild.
    zr_snd_menu_rebuilt();
}

pl::LResult about_box_proc(pl::Wnd dialog, uint32_t message, pl::WParam wp, pl::LParam) {
    pl::WindowService &w = pl::win();
    if (message == pl::msg::initdialog) {
        const char *abbreviation = language_abbreviation();
        const std::string section = "AboutBox_" + std::string(abbreviation ? abbreviation : "");
        const std::string title = text_value("Application", "Title");
        w.set_item_text(dialog, 101, title.c_str());
        w.set_dialog_caption(dialog, replace_first(text_value(section, "Title"), "%s", title).c_str());
        w.set_item_text(dialog, 102, text_value("Application", "Version").c_str());
        // The amount is read once while the dialog is being set up, so it does not change while
        // the box stays open.
        const std::string memory =
            replace_first(text_value(section, "Memory"), "%d", std::to_string(zr_mem_get_allocated()));
        w.set_item_text(dialog, 107, memory.c_str());
        w.set_item_text(dialog, 104, text_value(section, "Copyright1").c_str());
        w.set_item_text(dialog, 105, text_value(section, "Copyright2").c_str());
        w.set_item_text(dialog, 106, text_value(section, "Reserved").c_str());
        w.set_item_text(dialog, 103, text_value(section, "License").c_str());
        const pl::Rect main = w.window_rect(g_zr_dsp_window);
        const pl::Rect box = w.dialog_rect(dialog);
        // Half of the spare width goes on the left: a main window from 100 to 900 and a box 300
        // wide give 100 + (800 - 300) / 2 = 350. Negative results are raised to 0 below.
        int x = main.left + ((main.right - main.left) - (box.right - box.left)) / 2;
        int y = main.top + ((main.bottom - main.top) - (box.bottom - box.top)) / 2;
        w.move_dialog(dialog, x < 0 ? 0 : x, y < 0 ? 0 : y);
        return 1;
    }
    if (message == pl::msg::command) {
        // The low 16 bits of a command's wp hold the control id; the upper bits must be masked off
        // before comparing.
        const auto id = static_cast<int>(wp & 0xFFFF);
        if (id == pl::id::ok || id == pl::id::cancel) {
            w.end_dialog(dialog, 1);
            return 1;
        }
    }
    return 0;
}
