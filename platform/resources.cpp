// Look-ups in the program's compiled-in resources.
#include <cstring>

#include "platform/pl.h"
#include "platform/pl_resources.h"

namespace pl::res {

// Each look-up scans its array of the program's table from the start, so the first match wins, and
// returns a pointer into that table, not a copy.
const MenuDef *find_menu(const char *name, std::uint16_t language) {
    if (!name) return nullptr;
    const Table &t = program();
    // One name can stand for several menus, one per language, so both must match; no other
    // language is tried instead.
    for (std::size_t i = 0; i < t.menu_count; i++)
        if (t.menus[i].language == language && !crt_stricmp(t.menus[i].name, name)) return &t.menus[i];
    return nullptr;
}

const StringDef *find_string(std::uint32_t id) {
    const Table &t = program();
    for (std::size_t i = 0; i < t.string_count; i++)
        if (t.strings[i].id == id) return &t.strings[i];
    return nullptr;
}

const DialogDef *find_dialog(const char *name) {
    // A null name counts as absent and never reaches the comparison.
    if (!name) return nullptr;
    const Table &t = program();
    for (std::size_t i = 0; i < t.dialog_count; i++)
        if (!crt_stricmp(t.dialogs[i].name, name)) return &t.dialogs[i];
    return nullptr;
}

const IconDef *find_icon(const char *name) {
    if (!name) return nullptr;
    const Table &t = program();
    // With an icon_count of 0 the array is never read.
    for (std::size_t i = 0; i < t.icon_count; i++)
        if (!crt_stricmp(t.icons[i].name, name)) return &t.icons[i];
    return nullptr;
}

}  // namespace pl::res
