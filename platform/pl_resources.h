// The program's compiled-in resources: menus in several languages, numbered strings, dialog
// layouts and icons. The resource compiler (resources/) writes one table of these records as a
// generated source; the window service builds menus and dialogs from it. Texts are Windows-1252.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pl::res {

// One line of a menu, in file order: a popup opens a level that its `end` closes.
enum class ItemKind : std::uint8_t { item, separator, popup, end };
struct MenuLine {
    ItemKind kind;
    std::uint32_t id;  // command of an item; 0 otherwise
    const char *text;  // "" for a separator and an end
};
struct MenuDef {
    const char *name;
    std::uint16_t language;
    const MenuLine *lines;
    std::size_t count;
};

struct StringDef {
    std::uint32_t id;
    const char *text;
};

struct ControlDef {
    std::int32_t id;
    const char *text;
    std::int32_t x, y, w, h;
};
struct DialogDef {
    const char *name;
    const char *caption;
    std::int32_t x, y, w, h;
    const ControlDef *controls;  // layout order
    std::size_t count;
};

struct IconDef {
    const char *name;
    const std::uint8_t *bmp;  // a whole BMP file
    std::size_t size;
};

struct Table {
    const MenuDef *menus;
    std::size_t menu_count;
    const StringDef *strings;
    std::size_t string_count;
    const DialogDef *dialogs;
    std::size_t dialog_count;
    const IconDef *icons;
    std::size_t icon_count;
};

// The program's table (the generated source of resources/ defines it).
const Table &program();

// Look-ups by name (compared without regard to case, as resource names are) and by id; null when
// absent.
const MenuDef *find_menu(const char *name, std::uint16_t language);
const StringDef *find_string(std::uint32_t id);
const DialogDef *find_dialog(const char *name);
const IconDef *find_icon(const char *name);

}  // namespace pl::res
