// The menu loop's state machine (menu_loop.h).
#include "platform/menu_loop.h"

#include <cctype>

#include "platform/pl_backend.h"
#include "platform/pl_input.h"

namespace pl {

namespace {

constexpr LParam kRepeat = LParam(1) << 30;  // the key was already down
// Set in a key message's lParam while Alt is down.
constexpr LParam kAltHeld = LParam(1) << 29;

bool selectable(const MenuItem &it) {
    return !it.separator && !it.grayed;
}

// Tells whether the window still has an entermenuloop message of its own to come, which is what
// try_start may wait for.
bool waiting(const std::deque<Msg> &queue, Wnd wnd) {
    for (const Msg &m : queue)
        if (m.msg == msg::entermenuloop && m.wnd.v == wnd.v) return true;
    return false;
}

// The first item from `from` in direction `step` (wrapping) that can be highlighted; -1 for none.
int next_selectable(WindowService &w, Menu m, int from, int step) {
    int n = w.item_count(m);
    if (n <= 0) return -1;
    int i = from;
    for (int k = 0; k < n; k++) {
        // The remainder of a negative number is negative in C++, hence the added n: with three
        // items, going up from 0 gives -1, then 2. From -1 going down gives 0. The n-th try is
        // `from` itself, so a lone selectable item finds itself again.
        i = ((i + step) % n + n) % n;
        MenuItem it;
        if (w.item_info(m, static_cast<std::uint32_t>(i), By::position, &it) && selectable(it)) return i;
    }
    return -1;
}

}  // namespace

// Finds the upper-case letter after the first single '&', or 0 if there is none. A doubled '&' is
// a literal one and is skipped as a pair, so "Save && E&xit" gives 'X'. A trailing '&' marks
// nothing.
int menu_mnemonic(const std::string &text) {
    for (std::size_t i = 0; i + 1 < text.size(); i++) {
        if (text[i] != '&') continue;
        if (text[i + 1] == '&') {
            i++;
            continue;
        }
        return std::toupper(static_cast<unsigned char>(text[i + 1]));
    }
    return 0;
}

// The first match wins. Grayed items match as well, so their key highlights them in activate_item
// without picking anything.
int MenuLoop::mnemonic_at(WindowService &w, Menu m, int vk) {
    int letter = std::toupper(vk);
    for (int i = 0; i < w.item_count(m); i++) {
        MenuItem it;
        if (w.item_info(m, static_cast<std::uint32_t>(i), By::position, &it) && !it.separator &&
            menu_mnemonic(it.text) == letter)
            return i;
    }
    return -1;
}

// Pressing Alt only arms alt_tap_; the menu opens in sys_key_up if no other key came in between.
// F10 opens it at once, and Alt with a letter or digit does so only when the bar has that
// mnemonic.
LResult MenuLoop::sys_key_down(WindowService &w, Wnd wnd, WParam vk, LParam lp) {
    int k = static_cast<int>(vk);
    if (k == vk::menu) {
        // Repeats must not arm the tap: while Alt is held after Alt+F, a repeated Alt would
        // otherwise make its release open the menu.
        if (!(lp & kRepeat)) alt_tap_ = true;
        return 0;
    }
    alt_tap_ = false;
    if (k == vk::f10) {
        w.send_message(wnd, msg::syscommand, sc::keymenu, 0);
    } else if ((lp & kAltHeld) && std::isalnum(k) && mnemonic_at(w, w.get_menu(wnd), k) >= 0) {
        w.send_message(wnd, msg::syscommand, sc::keymenu, static_cast<LParam>(std::toupper(k)));
    }
    return 0;
}

LResult MenuLoop::sys_key_up(WindowService &w, Wnd wnd, WParam vk, LParam) {
    if (static_cast<int>(vk) == vk::menu && alt_tap_) {
        alt_tap_ = false;
        w.send_message(wnd, msg::syscommand, sc::keymenu, 0);
    }
    return 0;
}

// Ignored while a loop is active or pending. The command and its parameter are stored because the
// start may be put off until later. The window hears entermenuloop before its menu is looked up,
// so it can attach one in answer.
LResult MenuLoop::sys_command(WindowService &w, Wnd wnd, WParam cmd, LParam lp,
                              const std::deque<Msg> &queue) {
    if (s_.active || s_.pending) return 0;
    alt_tap_ = false;
    pending_cmd_ = cmd;
    pending_how_ = lp;
    s_.wnd = wnd;
    w.send_message(wnd, msg::entermenuloop, 0, 0);
    try_start(w, queue);
    return 0;
}

// With a menu the loop starts. Without one it waits once, if an entermenuloop message is still
// queued for the window. Called again from dispatched, with pending set, it does not wait a second
// time but gives up and sends exitmenuloop.
void MenuLoop::try_start(WindowService &w, const std::deque<Msg> &queue) {
    if (w.get_menu(s_.wnd).v) {
        start(w, pending_how_);
    } else if (!s_.pending && waiting(queue, s_.wnd)) {
        s_.pending = true;  // the window makes its menu showable first
        changed();
    } else {
        s_.pending = false;
        Wnd wnd = s_.wnd;
        s_ = MenuLoopState{};
        changed();
        w.send_message(wnd, msg::exitmenuloop, 0, 0);
    }
}

// Has to be called after a message was dispatched; only the awaited entermenuloop of the waiting
// window has an effect.
void MenuLoop::dispatched(WindowService &w, const Msg &m, const std::deque<Msg> &queue) {
    if (!s_.pending || m.msg != msg::entermenuloop || m.wnd.v != s_.wnd.v) return;
    try_start(w, queue);
}

// For sc::mousemenu `how` is a position on the bar; otherwise it is a mnemonic letter, or 0 to
// activate the bar with no popup open.
void MenuLoop::start(WindowService &w, LParam how) {
    s_.pending = false;
    s_.active = true;
    s_.items.clear();
    s_.bar = 0;
    Menu bar = w.get_menu(s_.wnd);
    if (pending_cmd_ == sc::mousemenu) {
        open_bar(w, static_cast<int>(how));
        if (!s_.items.empty()) s_.items[0] = -1;  // a click opens the popup with nothing highlighted
    } else if (how) {
        int i = mnemonic_at(w, bar, static_cast<int>(how));
        if (i >= 0) open_bar(w, i);
    }
    changed();
}

// Level 0 is the popup under the bar entry, and each further level hangs on the item highlighted
// above it. With bar 2 and items {3, 1}, level 1 is the submenu of item 3 in popup 2.
Menu MenuLoop::level_menu(WindowService &w, int level) {
    if (!s_.active || level < 0 || level >= static_cast<int>(s_.items.size())) return Menu{};
    Menu m = w.sub_menu(w.get_menu(s_.wnd), s_.bar);
    for (int k = 0; k < level && m.v; k++) m = w.sub_menu(m, s_.items[k]);
    return m;
}

// `items` has one entry per open popup, so it stays empty for an entry that is grayed or has no
// popup. An entry of -1 is an open popup with nothing highlighted.
void MenuLoop::open_bar(WindowService &w, int bar) {
    Menu m = w.get_menu(s_.wnd);
    int n = w.item_count(m);
    if (bar < 0 || bar >= n) return;
    s_.bar = bar;
    s_.items.clear();
    MenuItem it;
    if (w.item_info(m, static_cast<std::uint32_t>(bar), By::position, &it) && it.popup.v && !it.grayed)
        s_.items.push_back(next_selectable(w, it.popup, -1, 1));
    changed();
}

// False means that nothing was opened, which key() takes as the sign to move along the bar on the
// right arrow.
bool MenuLoop::open_sub(WindowService &w) {
    if (s_.items.empty()) return false;
    int level = static_cast<int>(s_.items.size()) - 1;
    MenuItem it;
    if (s_.items[level] < 0 ||
        !w.item_info(level_menu(w, level), static_cast<std::uint32_t>(s_.items[level]), By::position, &it) ||
        !it.popup.v || it.grayed)
        return false;
    s_.items.push_back(next_selectable(w, it.popup, -1, 1));
    changed();
    return true;
}

void MenuLoop::move_bar(WindowService &w, int step) {
    int n = w.item_count(w.get_menu(s_.wnd));
    if (n <= 0) return;
    int bar = ((s_.bar + step) % n + n) % n;
    if (s_.items.empty()) {
        s_.bar = bar;
        changed();
    } else {
        open_bar(w, bar);
    }
}

// Needs an open popup. If no item can be highlighted, the highlight stays where it was.
void MenuLoop::move_item(WindowService &w, int step) {
    int level = static_cast<int>(s_.items.size()) - 1;
    // Going up with nothing highlighted starts from 0 to reach the last item; from -1, five items
    // would give 3 instead of 4.
    int from = s_.items[level] < 0 && step < 0 ? 0 : s_.items[level];
    int i = next_selectable(w, level_menu(w, level), from, step);
    if (i >= 0) s_.items[level] = i;
    changed();
}

void MenuLoop::activate_item(WindowService &w, int level, int pos) {
    MenuItem it;
    if (!w.item_info(level_menu(w, level), static_cast<std::uint32_t>(pos), By::position, &it)) return;
    // Closes popups deeper than this level before the item is acted on, so that open_sub opens its
    // submenu right below.
    s_.items.resize(level + 1);
    s_.items[level] = pos;
    changed();
    if (!selectable(it)) return;
    if (it.popup.v)
        open_sub(w);
    else
        pick(w, it.id);
}

// An empty `items` means that just the bar is active; up, down and Enter then open the current
// popup. Left and Escape close one popup level, but with a single popup open Left moves to the
// neighbouring bar entry, and Escape on the bare bar ends the loop.
void MenuLoop::key(WindowService &w, int vk) {
    if (!s_.active) return;
    int deepest = static_cast<int>(s_.items.size()) - 1;
    switch (vk) {
        case vk::left:
            if (s_.items.size() > 1) {
                s_.items.pop_back();
                changed();
            } else {
                move_bar(w, -1);
            }
            break;
        case vk::right:
            if (!open_sub(w)) move_bar(w, 1);
            break;
        case vk::up:
        case vk::down:
            if (s_.items.empty())
                open_bar(w, s_.bar);
            else
                move_item(w, vk == vk::up ? -1 : 1);
            break;
        case vk::return_:
            if (s_.items.empty())
                open_bar(w, s_.bar);
            else if (s_.items[deepest] >= 0)
                activate_item(w, deepest, s_.items[deepest]);
            break;
        case vk::escape:
            if (s_.items.empty()) {
                end(w);
            } else {
                s_.items.pop_back();
                changed();
            }
            break;
        default: {
            Menu m = s_.items.empty() ? w.get_menu(s_.wnd) : level_menu(w, deepest);
            int i = mnemonic_at(w, m, vk);
            if (i < 0) break;
            if (s_.items.empty())
                open_bar(w, i);
            else
                activate_item(w, deepest, i);
            break;
        }
    }
}

void MenuLoop::click_bar(WindowService &w, int bar) {
    if (!s_.active) return;
    if (bar < 0) {
        end(w);
        return;
    }
    open_bar(w, bar);
    if (!s_.items.empty()) s_.items[0] = -1;
}

void MenuLoop::click_item(WindowService &w, int level, int pos) {
    if (!s_.active || level < 0 || level >= static_cast<int>(s_.items.size())) return;
    activate_item(w, level, pos);
}

// Returning early when nothing changes avoids a changed() for every pointer move within an item.
// Otherwise deeper popups close; hovering does not open a submenu.
void MenuLoop::hover_item(int level, int pos) {
    if (!s_.active || level < 0 || level >= static_cast<int>(s_.items.size())) return;
    if (s_.items[level] == pos && static_cast<int>(s_.items.size()) == level + 1) return;
    s_.items.resize(level + 1);
    s_.items[level] = pos;
    changed();
}

void MenuLoop::leave(WindowService &w) {
    if (s_.active || s_.pending) end(w);
}

// The window is remembered first because end() clears the state. The command is posted after
// exitmenuloop has been sent, so the window leaves the menu before it acts. Only the low 16 bits
// of the id are passed on: 0x12345 arrives as 0x2345.
void MenuLoop::pick(WindowService &w, std::uint32_t id) {
    Wnd wnd = s_.wnd;
    end(w);
    w.post_message(wnd, msg::command, id & 0xFFFF, 0);
}

// The state is cleared before the message goes out, so a handler of exitmenuloop finds no loop
// active and a leave() from there does nothing.
void MenuLoop::end(WindowService &w) {
    Wnd wnd = s_.wnd;
    s_ = MenuLoopState{};
    changed();
    // The key that picked an item or closed the menu is the menu's, not the program's.
    if (InputService *input = backend()->input) input->hold_keys();
    w.send_message(wnd, msg::exitmenuloop, 0, 0);
}

}  // namespace pl
