// The menu model of both back ends: the table of menus, menus built from the program's resources,
// and the item calls of the window service.
#include <cstring>

#include "platform/pl_backend.h"
#include "platform/pl_resources.h"
#include "platform/window_model.h"

namespace pl {

// Keeps menus as records in one process-wide table and reaches them by handle, so a popup is just
// another menu whose handle sits in its parent's item. Loading turns a flat resource list into
// such a tree, and the window service's calls find an item by position or command id and then read
// or edit it in place. Edits move the table's version on, which lets a holder of an older number
// notice them. Item pointers aim into a vector, so they must not be kept across an append or
// removal.
MenuTable &menu_table() {
    static MenuTable t;
    return t;
}

// Empties and retires the record before descending, so a popup that leads back to this menu finds
// no items left and the recursion ends.
bool MenuTable::destroy(Menu m) {
    MenuRec *r = find(m);
    if (!r) return false;
    std::vector<MenuItem> items = std::move(r->items);
    r->items.clear();
    r->alive = false;
    version++;
    for (const MenuItem &i : items)
        if (i.popup.v) destroy(i.popup);
    return true;
}

// A position counts only in the menu given, while an id is searched depth first through its
// popups. Popups and separators never match an id, so they can be reached by position alone. The
// owner is the menu that directly holds the item, perhaps a nested one.
MenuItem *MenuTable::item(Menu m, std::uint32_t item, By by, MenuRec **owner) {
    MenuRec *r = find(m);
    if (!r) return nullptr;
    if (by == By::position) {
        if (item >= r->items.size()) return nullptr;
        if (owner) *owner = r;
        return &r->items[item];
    }
    for (MenuItem &i : r->items) {
        if (!i.popup.v && !i.separator && i.id == item) {
            if (owner) *owner = r;
            return &i;
        }
        if (i.popup.v && i.popup.v != m.v)
            if (MenuItem *found = this->item(i.popup, item, by, owner)) return found;
    }
    return nullptr;
}

Menu MenuTable::load(const char *name, std::uint16_t language) {
    const res::MenuDef *def = res::find_menu(name, language);
    if (!def) return Menu{};
    Menu bar = add();
    if (!bar.v) return Menu{};
    std::vector<Menu> open{bar};  // the menu each line goes into, innermost last
    for (std::size_t k = 0; k < def->count; k++) {
        const res::MenuLine &l = def->lines[k];
        if (l.kind == res::ItemKind::end) {
            // The bar stays on the stack even if there is one end line too many. Lines popup,
            // item, end, item put the first item in the popup and the second in the bar.
            if (open.size() > 1) open.pop_back();
            continue;
        }
        MenuItem it;
        it.text = l.text ? l.text : "";
        if (l.kind == res::ItemKind::separator) it.separator = true;
        if (l.kind == res::ItemKind::item) it.id = l.id;
        Menu child;
        if (l.kind == res::ItemKind::popup) {
            child = add();
            if (!child.v) {
                // Each earlier popup was linked into its parent when it was made, so destroying
                // the bar releases them too.
                destroy(bar);
                return Menu{};
            }
            it.popup = child;
        }
        find(open.back())->items.push_back(std::move(it));
        if (child.v) open.push_back(child);
    }
    return bar;
}

Menu WindowService::load_menu(const char *name, std::uint16_t language) {
    return menu_table().load(name, language);
}

std::vector<std::uint16_t> WindowService::menu_languages(const char *name) {
    std::vector<std::uint16_t> out;
    if (!name) return out;
    const res::Table &t = res::program();
    for (std::size_t i = 0; i < t.menu_count; i++)
        if (!crt_stricmp(t.menus[i].name, name)) out.push_back(t.menus[i].language);
    return out;
}

Menu WindowService::sub_menu(Menu m, int pos) {
    // A negative position must go before the cast, which would make it a huge unsigned number.
    if (pos < 0) return Menu{};
    MenuItem *i = menu_table().item(m, static_cast<std::uint32_t>(pos), By::position);
    return i && menu_table().find(i->popup) ? i->popup : Menu{};
}

// An empty menu gives 0, an unknown one -1.
int WindowService::item_count(Menu m) {
    MenuRec *r = menu_table().find(m);
    return r ? static_cast<int>(r->items.size()) : -1;
}

namespace {
bool take_item(Menu m, std::uint32_t item, By by, bool destroy_popup) {
    MenuTable &t = menu_table();
    MenuRec *owner = nullptr;
    MenuItem *i = t.item(m, item, by, &owner);
    if (!i) return false;
    // The handle is copied first because the erase invalidates the item pointer.
    Menu popup = i->popup;
    owner->items.erase(owner->items.begin() + (i - owner->items.data()));
    t.version++;
    if (destroy_popup && popup.v) t.destroy(popup);
    return true;
}
}  // namespace

bool WindowService::remove_item(Menu m, std::uint32_t item, By by) {
    return take_item(m, item, by, false);
}

bool WindowService::delete_item(Menu m, std::uint32_t item, By by) {
    return take_item(m, item, by, true);
}

// A separator drops the id, text and state flags passed with it.
bool WindowService::append_item(Menu m, std::uint32_t flags, std::uint32_t id, const char *text) {
    MenuRec *r = menu_table().find(m);
    if (!r) return false;
    MenuItem it;
    it.separator = (flags & mf::separator) != 0;
    if (!it.separator) {
        it.id = id;
        it.text = text ? text : "";
        it.grayed = (flags & mf::grayed) != 0;
        it.checked = (flags & mf::checked) != 0;
    }
    r->items.push_back(std::move(it));
    menu_table().version++;
    return true;
}

// Returns the previous state as the flag bit or 0, and -1 when there is no such item. The version
// moves only on a real change.
int WindowService::check_item(Menu m, std::uint32_t item, By by, bool checked) {
    MenuItem *i = menu_table().item(m, item, by);
    if (!i) return -1;
    int old = i->checked ? static_cast<int>(mf::checked) : 0;
    if (i->checked != checked) menu_table().version++;
    i->checked = checked;
    return old;
}

int WindowService::enable_item(Menu m, std::uint32_t item, By by, bool enabled) {
    MenuItem *i = menu_table().item(m, item, by);
    if (!i) return -1;
    int old = i->grayed ? static_cast<int>(mf::grayed) : 0;
    // The two flags have opposite senses, so equal values mean a change: a greyed item being
    // enabled has both true.
    if (i->grayed == enabled) menu_table().version++;
    i->grayed = !enabled;
    return old;
}

bool WindowService::modify_text(Menu m, std::uint32_t item, By by, const char *text) {
    MenuItem *i = menu_table().item(m, item, by);
    if (!i || i->separator) return false;
    i->text = text ? text : "";
    menu_table().version++;
    return true;
}

// A null out makes this a plain test that the item exists.
bool WindowService::item_info(Menu m, std::uint32_t item, By by, MenuItem *out) {
    MenuItem *i = menu_table().item(m, item, by);
    if (!i) return false;
    if (out) *out = *i;
    return true;
}

int WindowService::load_string(std::uint32_t id, char *buf, int size) {
    const res::StringDef *s = res::find_string(id);
    if (!buf || size <= 0) return 0;
    // The buffer is emptied before the lookup result is checked, so a failed load leaves an empty
    // string.
    buf[0] = 0;
    if (!s || sys().inject_fault("win.load_string")) return 0;
    int n = static_cast<int>(std::strlen(s->text));
    // Leaves room for the terminator: with size 5, a 7-character text is cut to 4 and 4 is
    // returned.
    if (n > size - 1) n = size - 1;
    std::memcpy(buf, s->text, static_cast<std::size_t>(n));
    buf[n] = 0;
    return n;
}

}  // namespace pl
