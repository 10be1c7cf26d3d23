// The part of the window service that both back ends keep alike: the registered classes, the
// window and menu tables, and the message queue. Posted messages come first, then the quit
// request, then a paint message for each visible window whose client area is invalid; a message
// sent to a window goes to its class's procedure, or to the default procedure when it has none.
// WndRec is a record of handle_table.h with `std::string class_name`, `bool visible, invalid,
// iconic` and `Menu menu`.
//
// post may be called from any thread: the queue and the window table's changes of size and life
// take the model's lock; everything else runs on the window thread.
#pragma once

#include <algorithm>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/handle_table.h"
#include "platform/menu_loop.h"
#include "platform/pl_window.h"

namespace pl {

struct MenuRec {
    std::uint32_t gen = 0;
    bool alive = false;
    std::vector<MenuItem> items;
};

// Every menu of the program, one table for whichever back end is installed: menus hold items,
// popup items own their child menus (destroying a menu destroys its popups), and `version` moves
// on with every change so that a back end knows when its drawing of a menu is out of date.
struct MenuTable {
    std::vector<MenuRec> recs;
    std::uint32_t version = 0;

    MenuRec *find(Menu m) { return handle_find(recs, m.v); }
    Menu add() {
        version++;
        return Menu{handle_add(recs)};
    }
    bool destroy(Menu m);
    // The item an id (searched depth first, popups included) or a position names, and its menu.
    MenuItem *item(Menu m, std::uint32_t item, By by, MenuRec **owner = nullptr);
    Menu load(const char *name, std::uint16_t language);
};
MenuTable &menu_table();  // platform/menus.cpp

// Tells a window's procedure where its client area now lies on the screen (move) and how large it
// is (size), once the back end has changed the window's place or size.
inline void send_geometry(WindowService &service, Wnd wnd, bool move, bool size) {
    if (move) {
        Point o = service.client_to_screen(wnd, Point{0, 0});
        service.send_message(wnd, msg::move, 0, make_lparam(o.x, o.y));
    }
    if (size) {
        Rect c = service.client_rect(wnd);
        service.send_message(wnd, msg::size, 0, make_lparam(c.right, c.bottom));
    }
}

// A mutex that copying or resetting a model leaves alone.
struct ModelLock {
    std::mutex m;
    ModelLock() = default;
    ModelLock(const ModelLock &) {}
    ModelLock &operator=(const ModelLock &) { return *this; }
};

template <class WndRec>
struct WindowModel {
    ModelLock lock;
    std::map<std::string, ClassDesc> classes;
    // Class name -> the names of its menu and icon resources ("" for none).
    struct ClassResources {
        std::string menu, icon;
    };
    std::map<std::string, ClassResources> class_resources;
    std::vector<WndRec> wnds;
    std::deque<Msg> queue;
    MenuLoop loop;
    bool quit = false;
    int quit_code = 0;

    // A class is kept by its name alone: the descriptor's pointers (name, icon, menu resource)
    // belong to the caller and are not kept.
    bool add_class(const ClassDesc &desc) {
        if (!desc.name || classes.count(desc.name)) return false;
        ClassDesc d = desc;
        d.name = d.icon = d.menu_resource = nullptr;
        classes[desc.name] = d;
        class_resources[desc.name] =
            ClassResources{desc.menu_resource ? desc.menu_resource : "", desc.icon ? desc.icon : ""};
        return true;
    }
    void remove_class(const char *name) {
        if (!name) return;
        classes.erase(name);
        class_resources.erase(name);
    }
    // A new window gets its class's menu in the first language, as the resource has it.
    void give_class_menu(WndRec &w) {
        auto c = class_resources.find(w.class_name);
        if (c != class_resources.end() && !c->second.menu.empty())
            w.menu = menu_table().load(c->second.menu.c_str(), 1025);
    }

    // A new window record's handle (0 when none is left).
    std::uint32_t add_window() {
        std::lock_guard<std::mutex> g(lock.m);
        return handle_add(wnds);
    }
    // The window is gone: its record and its posted messages.
    void forget_window(Wnd wnd) {
        std::lock_guard<std::mutex> g(lock.m);
        if (WndRec *w = handle_find(wnds, wnd.v)) w->alive = false;
        drop_queued(wnd);
    }

    bool next_message(Msg *out, bool remove) {
        std::unique_lock<std::mutex> g(lock.m);
        if (!queue.empty()) {
            *out = queue.front();
            if (remove) queue.pop_front();
            return true;
        }
        g.unlock();
        if (quit) {
            *out = Msg{Wnd{}, msg::quit, static_cast<WParam>(quit_code), 0};
            if (remove) quit = false;
            return true;
        }
        for (std::size_t i = 0; i < wnds.size(); i++) {
            WndRec &w = wnds[i];
            if (w.alive && w.visible && w.invalid) {
                *out = Msg{Wnd{handle_of(i, w.gen)}, msg::paint, 0, 0};
                if (remove) w.invalid = false;
                return true;
            }
        }
        return false;
    }
    bool post(Wnd wnd, std::uint32_t m, WParam wp, LParam lp) {
        std::lock_guard<std::mutex> g(lock.m);
        if (!handle_find(wnds, wnd.v)) return false;
        queue.push_back(Msg{wnd, m, wp, lp});
        return true;
    }
    // The posted messages of a window that is gone (the lock held).
    void drop_queued(Wnd wnd) {
        queue.erase(
            std::remove_if(queue.begin(), queue.end(), [&](const Msg &m) { return m.wnd.v == wnd.v; }),
            queue.end());
    }
    void post_quit(int code) {
        quit = true;
        quit_code = code;
    }

    // The program's main window for requests from outside: the first live window of the class that
    // took the single-instance lock, else the first live window that is not a popup.
    Wnd main_window(const std::string &main_class) const {
        for (std::size_t i = 0; i < wnds.size(); i++)
            if (wnds[i].alive && wnds[i].class_name == main_class) return Wnd{handle_of(i, wnds[i].gen)};
        for (std::size_t i = 0; i < wnds.size(); i++)
            if (wnds[i].alive && !(wnds[i].style & ws::popup)) return Wnd{handle_of(i, wnds[i].gen)};
        return Wnd{};
    }
    // A request from outside to end the program (a signal, the session's quit): the main window
    // gets one close message for any number of requests made since the last delivery, as if its
    // close button was pressed; a request made before a window exists waits for one.
    bool close_requested = false;
    void deliver_close_request(const std::string &main_class) {
        if (!close_requested) return;
        Wnd w = main_window(main_class);
        if (!w.v) return;
        close_requested = false;
        post(w, msg::close, 0, 0);
    }
    LResult send(WindowService &service, Wnd wnd, std::uint32_t m, WParam wp, LParam lp) {
        WndRec *w = handle_find(wnds, wnd.v);
        if (!w) return 0;
        auto c = classes.find(w->class_name);
        if (c == classes.end() || !c->second.proc) return service.def_window_proc(wnd, m, wp, lp);
        return c->second.proc(wnd, m, wp, lp);
    }
    // The window system's defaults that the engine relies on: close destroys, Alt+F4 and the
    // system menu's close send close, paint validates, minimise and restore go through
    // `set_iconic(record, iconic)`, which also moves the back end's own window, and the keys and
    // system commands of the menu bar drive the menu loop (menu_loop.h).
    template <class SetIconic>
    LResult default_proc(WindowService &service, Wnd wnd, std::uint32_t m, WParam wp, LParam lp,
                         SetIconic set_iconic) {
        WndRec *w = handle_find(wnds, wnd.v);
        if (!w) return 0;
        switch (m) {
            case msg::close:
                service.destroy_window(wnd);
                return 0;
            case msg::paint:
                w->invalid = false;
                return 0;
            case msg::syscommand:
                switch (wp & 0xFFF0) {
                    case sc::close:
                        service.send_message(wnd, msg::close, 0, 0);
                        return 0;
                    case sc::minimize:
                        set_iconic(*w, true);
                        return 0;
                    case sc::restore:
                        set_iconic(*w, false);
                        return 0;
                    case sc::keymenu:
                    case sc::mousemenu:
                        return loop.sys_command(service, wnd, wp & 0xFFF0, lp, queue);
                    default:
                        return 0;
                }
            case msg::syskeydown:
                // Alt+F4 closes (bit 29: Alt held); other keys may open the menu.
                if (static_cast<int>(wp) == vk::f4 && (lp & (1 << 29))) {
                    loop.key_down();
                    service.send_message(wnd, msg::syscommand, sc::close, 0);
                    return 0;
                }
                return loop.sys_key_down(service, wnd, wp, lp);
            case msg::syskeyup:
                return loop.sys_key_up(service, wnd, wp, lp);
            case msg::keydown:
                loop.key_down();
                return 0;
            case msg::ncactivate:
                return 1;
            default:
                return 0;
        }
    }
    const char *class_icon(const std::string &class_name) {
        auto c = class_resources.find(class_name);
        return c != class_resources.end() && !c->second.icon.empty() ? c->second.icon.c_str() : nullptr;
    }
    LResult dispatch(WindowService &service, const Msg &m) {
        if (m.msg == msg::quit) return 0;
        LResult r = service.send_message(m.wnd, m.msg, m.wp, m.lp);
        loop.dispatched(service, m, queue);
        return r;
    }

    Menu add_menu() { return menu_table().add(); }
    // A window that had the menu has none afterwards.
    bool destroy_menu(Menu m) {
        if (!menu_table().destroy(m)) return false;
        for (WndRec &w : wnds)
            if (w.menu.v == m.v) w.menu = Menu{};
        return true;
    }
    bool set_menu(Wnd wnd, Menu m) {
        WndRec *w = handle_find(wnds, wnd.v);
        if (!w || (m.v && !menu_table().find(m))) return false;
        w->menu = m;
        menu_table().version++;
        return true;
    }
    Menu get_menu(Wnd wnd) {
        WndRec *w = handle_find(wnds, wnd.v);
        return w && menu_table().find(w->menu) ? w->menu : Menu{};
    }
};

}  // namespace pl
