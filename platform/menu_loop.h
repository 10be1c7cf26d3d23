// The menu loop of a window's menu bar, one state machine for both back ends, driven through the
// window procedures: an Alt tap, F10 or Alt with a bar mnemonic (keys) and a click in the bar
// (mouse) become the system commands SC_KEYMENU and SC_MOUSEMENU; on either the window gets
// WM_ENTERMENULOOP and, once its menu can be shown, menu mode starts. While it is open the back
// end hands keys and clicks to it instead of the window; a pick ends it with WM_EXITMENULOOP and
// a posted WM_COMMAND, leaving without one with WM_EXITMENULOOP alone. Greyed items and popups
// are never picked, greyed bar items never opened.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "platform/pl_window.h"

namespace pl {

struct MenuLoopState {
    bool active = false;   // menu mode: keys and clicks go to the menu
    bool pending = false;  // waiting for a re-posted WM_ENTERMENULOOP to make the menu showable
    Wnd wnd;
    int bar = -1;            // highlighted bar item
    std::vector<int> items;  // highlighted item of each open popup, outermost first (-1 none)
};

class MenuLoop {
  public:
    const MenuLoopState &state() const { return s_; }
    std::uint32_t version() const { return version_; }  // moves on with every change of the state

    // From the default window procedure.
    LResult sys_key_down(WindowService &w, Wnd wnd, WParam vk, LParam lp);
    LResult sys_key_up(WindowService &w, Wnd wnd, WParam vk, LParam lp);
    void key_down() { alt_tap_ = false; }
    // SC_KEYMENU and SC_MOUSEMENU; `queue` is the window system's queue of posted messages.
    LResult sys_command(WindowService &w, Wnd wnd, WParam cmd, LParam lp, const std::deque<Msg> &queue);
    // After a message has been dispatched: a pending loop starts or ends on the re-post.
    void dispatched(WindowService &w, const Msg &m, const std::deque<Msg> &queue);

    // From the back end while active.
    void key(WindowService &w, int vk);
    void click_bar(WindowService &w, int bar);              // -1: outside the menus
    void click_item(WindowService &w, int level, int pos);  // pos in the open popup of that level
    void hover_item(int level, int pos);
    void leave(WindowService &w);  // focus lost or a click outside
    // The popup open at a level (0 = the bar item's popup); Menu{} when none.
    Menu level_menu(WindowService &w, int level);

  private:
    void start(WindowService &w, LParam how);
    void try_start(WindowService &w, const std::deque<Msg> &queue);
    void open_bar(WindowService &w, int bar);
    bool open_sub(WindowService &w);
    void move_bar(WindowService &w, int step);
    void move_item(WindowService &w, int step);
    void activate_item(WindowService &w, int level, int pos);
    void pick(WindowService &w, std::uint32_t id);
    void end(WindowService &w);
    int mnemonic_at(WindowService &w, Menu m, int vk);
    void changed() { version_++; }

    MenuLoopState s_;
    bool alt_tap_ = false;
    std::uint32_t version_ = 0;
    WParam pending_cmd_ = 0;
    LParam pending_how_ = 0;
};

// The letter marked by '&' in a menu text ("&&" is a literal '&'), as a capital; 0 when none.
int menu_mnemonic(const std::string &text);

}  // namespace pl
