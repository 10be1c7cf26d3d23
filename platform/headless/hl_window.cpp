// The headless window service: windows are records with a fixed metrics model, messages go
// through one queue, and the window system's defaults are emulated where the engine relies on them.
#include <algorithm>
#include <deque>
#include <set>

#include "platform/headless/hl.h"
#include "platform/headless/hl_display.h"
#include "platform/headless/hl_services.h"
#include "platform/pl_window.h"
#include "platform/window_model.h"

namespace {

using namespace pl;

// Visibility is kept in its own flag and the visible bit is stripped from the stored style, so the
// two cannot disagree; HeadlessWindow::style puts the bit back. The generation goes into the
// handle together with the index in the window list (see menu_click).
struct WndRec {
    std::uint32_t gen = 0;
    bool alive = false, visible = false, iconic = false, topmost = false, invalid = false;
    std::string class_name, title;
    std::uint32_t style = 0;
    Rect outer;
    Menu menu;
};

// The queue, window classes, window list and menu loop come from WindowModel. What is added here
// is what a test scripts (metrics, screen, keys, dialog answers) and what it looks at afterwards
// (raises, pictures, dialogs).
struct WinState : WindowModel<WndRec> {
    hl::Metrics metrics;
    Point screen{1024, 768};
    Rect work{0, 0, 1024, 740};
    bool other_instance = false;
    int raises = 0;
    // Set by other_instance_raise when no other instance runs; peek_message passes it on when it
    // delivers a close request.
    std::string main_class;
    std::set<int> keys;
    bool cursor = true;
    std::vector<hl::PictureFrame> pictures;
    std::vector<DialogView> dialogs;
    std::deque<int> dialog_answers;
};

WinState &st() {
    static WinState s;
    return s;
}

// Frame thickness of a style on each side, and the height of the caption.
std::int32_t side(std::uint32_t style) {
    const hl::Metrics &m = st().metrics;
    if (style & ws::thickframe) return m.frame;
    if (style & (ws::dlgframe | ws::border)) return m.border;
    return 0;
}
// Every bit of ws::caption has to be set; a style that has only some of them gets no caption
// height.
std::int32_t caption(std::uint32_t style) {
    return (style & ws::caption) == ws::caption ? st().metrics.caption : 0;
}

class HeadlessWindow final : public WindowService {
  public:
    bool register_class(const ClassDesc &desc) override {
        if (!desc.name || hl::should_fail("win.register_class")) return false;
        return st().add_class(desc);
    }
    void unregister_class(const char *name) override { st().remove_class(name); }
    // Another instance is scripted by set_other_instance. If there is one, the request is merely
    // counted for raise_requests; if not, this program is the main one and its class name is
    // remembered for close requests, a null name as an empty one.
    bool other_instance_raise(const char *class_name) override {
        if (st().other_instance)
            st().raises++;
        else
            st().main_class = class_name ? class_name : "";
        return st().other_instance;
    }
    // Needs a class that is registered at this moment; otherwise the empty handle comes back and
    // the scripted failure is not even asked for. A window created visible starts out invalid, a
    // hidden one does not.
    Wnd create_window(const char *class_name, const char *title, std::uint32_t style, Rect outer,
                      bool topmost) override {
        if (!class_name || !st().classes.count(class_name) || hl::should_fail("win.create_window"))
            return Wnd{};
        std::uint32_t h = st().add_window();
        WndRec *w = handle_find(st().wnds, h);
        if (!w) return Wnd{};
        w->class_name = class_name;
        w->title = title ? title : "";
        w->style = style & ~ws::visible;
        w->visible = (style & ws::visible) != 0;
        w->outer = outer;
        w->topmost = topmost;
        w->invalid = w->visible;
        st().give_class_menu(*w);
        return Wnd{h};
    }
    // The destroy message goes out while the window still exists, so its procedure can use the
    // handle. That procedure may change the window list, therefore the record is looked up again
    // afterwards instead of being kept across the call. An unknown handle is ignored.
    void destroy_window(Wnd wnd) override {
        if (!handle_find(st().wnds, wnd.v)) return;
        send_message(wnd, msg::destroy, 0, 0);
        if (WndRec *w = handle_find(st().wnds, wnd.v))
            menu_table().destroy(w->menu);  // a window's menu goes with it
        st().forget_window(wnd);
    }
    bool is_window(Wnd wnd) override { return handle_find(st().wnds, wnd.v) != nullptr; }
    bool set_window_pos(Wnd wnd, std::int32_t x, std::int32_t y, std::int32_t cx, std::int32_t cy, bool move,
                        bool size) override {
        WndRec *w = handle_find(st().wnds, wnd.v);
        if (!w) return false;
        // Moving shifts right and bottom by the same distance as left and top, so the size stays.
        // A rect of 10,10,110,60 moved to 30,20 becomes 30,20,130,70. Sizing comes second because
        // it measures from the new corner, and negative sizes count as 0.
        Rect r = w->outer;
        if (move) {
            r.right += x - r.left;
            r.bottom += y - r.top;
            r.left = x;
            r.top = y;
        }
        if (size) {
            r.right = r.left + std::max(cx, 0);
            r.bottom = r.top + std::max(cy, 0);
        }
        w->outer = r;
        w->invalid = w->visible;
        // Comes after the record is updated, so that a procedure asking for the rectangles sees
        // the new ones. The record pointer is not used past this point, since the messages may
        // alter the window list.
        send_geometry(*this, wnd, move, size);
        return true;
    }
    // Hiding leaves the iconic flag as it is, so a minimized window that is hidden and shown by
    // some other command is still minimized. Commands not named here just make the window visible
    // and invalid.
    void show_window(Wnd wnd, int cmd) override {
        WndRec *w = handle_find(st().wnds, wnd.v);
        if (!w) return;
        if (cmd == sw::hide) {
            w->visible = false;
            return;
        }
        w->visible = true;
        w->invalid = true;
        if (cmd == sw::minimize || cmd == sw::showminimized) w->iconic = true;
        if (cmd == sw::restore || cmd == sw::shownormal) w->iconic = false;
    }
    bool is_iconic(Wnd wnd) override {
        WndRec *w = handle_find(st().wnds, wnd.v);
        return w && w->iconic;
    }
    Rect window_rect(Wnd wnd) override {
        WndRec *w = handle_find(st().wnds, wnd.v);
        return w ? w->outer : Rect{};
    }
    // The frame is found by adjusting an empty rectangle, whose resulting size is what the
    // borders, caption and menu bar take up. With sides of 4, a caption of 20 and no menu it is
    // -4,-24,4,4, so an outer size of 200 by 100 leaves 192 by 72. A window smaller than its frame
    // has an empty client area.
    Rect client_rect(Wnd wnd) override {
        WndRec *w = handle_find(st().wnds, wnd.v);
        if (!w) return Rect{};
        Rect frame = adjust_window_rect(Rect{}, w->style, menu_table().find(w->menu) != nullptr);
        std::int32_t cw = width(w->outer) - width(frame), ch = height(w->outer) - height(frame);
        return Rect{0, 0, std::max(cw, 0), std::max(ch, 0)};
    }
    // Uses the same frame as client_rect: its left and top are negative, so subtracting them steps
    // inward. With the frame -4,-24,4,4 and a window at 50,60 the client origin lies at 54,84. For
    // an unknown window the point comes back unchanged.
    Point client_to_screen(Wnd wnd, Point p) override {
        WndRec *w = handle_find(st().wnds, wnd.v);
        if (!w) return p;
        Rect frame = adjust_window_rect(Rect{}, w->style, menu_table().find(w->menu) != nullptr);
        return Point{w->outer.left - frame.left + p.x, w->outer.top - frame.top + p.y};
    }
    std::uint32_t style(Wnd wnd) override {
        WndRec *w = handle_find(st().wnds, wnd.v);
        return w ? w->style | (w->visible ? ws::visible : 0) : 0;
    }
    // The visible bit can show a window here but its absence does not hide one; show_window with
    // sw::hide does that.
    void set_style(Wnd wnd, std::uint32_t style) override {
        if (WndRec *w = handle_find(st().wnds, wnd.v)) {
            w->style = style & ~ws::visible;
            if (style & ws::visible) w->visible = true;
        }
    }
    // Sides and bottom grow by the frame thickness alone; caption and menu bar add to the top.
    // client_rect and client_to_screen depend on this, so a change here moves the client area of
    // every window.
    Rect adjust_window_rect(Rect c, std::uint32_t style, bool has_menu) override {
        std::int32_t s = side(style);
        std::int32_t top = s + caption(style) + (has_menu ? st().metrics.menu_bar : 0);
        return Rect{c.left - s, c.top - top, c.right + s, c.bottom + s};
    }
    Rect work_area() override { return st().work; }
    Point screen_size() override { return st().screen; }
    void invalidate(Wnd wnd) override {
        if (WndRec *w = handle_find(st().wnds, wnd.v)) w->invalid = true;
    }

    // Timers run before the queue is read, so a message that a timer procedure posts can be
    // returned by this same call. The close request is likewise delivered first.
    bool peek_message(Msg *out, bool remove) override {
        hl::run_timers();
        st().deliver_close_request(st().main_class);
        return st().next_message(out, remove);
    }
    LResult dispatch_message(const Msg &m) override { return st().dispatch(*this, m); }
    bool post_message(Wnd wnd, std::uint32_t m, WParam wp, LParam lp) override {
        return st().post(wnd, m, wp, lp);
    }
    LResult send_message(Wnd wnd, std::uint32_t m, WParam wp, LParam lp) override {
        return st().send(*this, wnd, m, wp, lp);
    }
    void post_quit_message(int code) override { st().post_quit(code); }
    LResult def_window_proc(Wnd wnd, std::uint32_t m, WParam wp, LParam lp) override {
        // The shared model works on any record type, so it is given this function to store the
        // iconic state in the headless record.
        return st().default_proc(*this, wnd, m, wp, lp, [](WndRec &w, bool iconic) { w.iconic = iconic; });
    }
    bool async_key_down(int k) override { return st().keys.count(k) != 0; }
    void show_cursor(bool shown) override { st().cursor = shown; }

    Menu create_menu() override {
        if (hl::should_fail("win.create_menu")) return Menu{};
        return st().add_menu();
    }
    bool destroy_menu(Menu m) override { return st().destroy_menu(m); }
    bool set_menu(Wnd wnd, Menu m) override { return st().set_menu(wnd, m); }
    Menu get_menu(Wnd wnd) override { return st().get_menu(wnd); }
    void draw_menu_bar(Wnd) override {}

    // Never waits: the view is recorded for dialogs() and the oldest scripted answer is returned
    // at once, or id::ok when none is left.
    int show_dialog(const DialogView &view) override {
        st().dialogs.push_back(view);
        if (st().dialog_answers.empty()) return id::ok;
        int a = st().dialog_answers.front();
        st().dialog_answers.pop_front();
        return a;
    }

    // Records a copy of the picture; nothing is recorded for an unknown window, missing pixels or
    // palette, or an empty size. The pixels must be packed one byte each without row padding, and
    // the palette must have 256 entries.
    void paint_picture(Wnd wnd, const Picture8 &p) override {
        if (!handle_find(st().wnds, wnd.v) || !p.pixels || !p.palette || p.width <= 0 || p.height <= 0)
            return;
        hl::PictureFrame f;
        f.wnd = wnd;
        f.width = p.width;
        f.height = p.height;
        f.pixels.assign(p.pixels, p.pixels + static_cast<std::size_t>(p.width) * p.height);
        f.palette.assign(p.palette, p.palette + 256);
        f.text = p.text ? p.text : "";
        f.text_at = p.text_at;
        f.text_color = p.text_color;
        st().pictures.push_back(std::move(f));
    }
};

}  // namespace

namespace pl {
WindowService *headless_window_service() {
    static HeadlessWindow service;
    return &service;
}
}  // namespace pl

namespace hl {

// The menu table lives outside WinState, so it needs its own reset; otherwise menus would outlast
// the windows that used them.
void window_reset() {
    st() = WinState{};
    pl::menu_table() = pl::MenuTable{};
}
void set_metrics(const Metrics &m) {
    st().metrics = m;
}
void set_screen(std::int32_t w, std::int32_t h, pl::Rect work_area) {
    st().screen = pl::Point{w, h};
    st().work = work_area;
}
void set_other_instance(bool running) {
    st().other_instance = running;
}
int raise_requests() {
    return st().raises;
}
// Only raises a flag; the close request is delivered by the next peek_message.
void quit_event() {
    st().close_requested = true;
}
void set_key_down(int k, bool down) {
    if (down)
        st().keys.insert(k);
    else
        st().keys.erase(k);
}
// Returns a copy made under the queue's lock, so it can be examined while further messages are
// posted.
std::vector<pl::Msg> queued() {
    std::lock_guard<std::mutex> g(st().lock.m);
    return std::vector<pl::Msg>(st().queue.begin(), st().queue.end());
}
void clear_queue() {
    std::lock_guard<std::mutex> g(st().lock.m);
    st().queue.clear();
}
// The code is written even when the answer is false, so look at the return value first.
bool quit_posted(int *code) {
    if (code) *code = st().quit_code;
    return st().quit;
}
// Returns how many messages were dispatched; the quit message ends the loop without counting.
// Three messages followed by quit give 3 with a limit of 10. The limit also stops a program whose
// procedures keep posting new messages.
int pump(int limit) {
    int n = 0;
    pl::Msg m;
    while (n < limit && pl::win().peek_message(&m, true)) {
        if (m.msg == pl::msg::quit) {
            st().quit = true;  // stays visible to quit_posted
            break;
        }
        pl::win().dispatch_message(m);
        n++;
    }
    return n;
}
// An unknown window gives the default info. The style here lacks the visible bit, which is
// reported in `visible` instead.
WindowInfo window_info(pl::Wnd wnd) {
    WindowInfo info;
    WndRec *w = handle_find(st().wnds, wnd.v);
    if (!w) return info;
    info.alive = true;
    info.visible = w->visible;
    info.iconic = w->iconic;
    info.topmost = w->topmost;
    info.class_name = w->class_name;
    info.title = w->title;
    info.style = w->style;
    info.outer = w->outer;
    info.menu = pl::win().get_menu(wnd);
    return info;
}
bool cursor_shown() {
    return st().cursor;
}
// Without an active loop the click goes, as a system command, to the first living window that has
// a menu, so the window's procedure sees it as it would a real one. If the loop is not active
// straight after that, the item click is dropped. A negative bar closes an active menu.
void menu_click(int bar, int item) {
    pl::MenuLoop &loop = st().loop;
    pl::WindowService &w = pl::win();
    if (!loop.state().active) {
        if (bar < 0) return;
        for (std::size_t i = 0; i < st().wnds.size(); i++) {
            WndRec &r = st().wnds[i];
            if (r.alive && w.get_menu(pl::Wnd{pl::handle_of(i, r.gen)}).v) {
                w.send_message(pl::Wnd{pl::handle_of(i, r.gen)}, pl::msg::syscommand, pl::sc::mousemenu, bar);
                break;
            }
        }
        if (!loop.state().active) return;
    } else if (bar < 0 || loop.state().bar != bar || loop.state().items.empty()) {
        loop.click_bar(w, bar);
    }
    // The item is clicked in the deepest open popup. menu_click(1, 2) on a closed menu opens popup
    // 1 and clicks its item 2; if that opens a submenu, menu_click(1, 0) then clicks the submenu's
    // first item.
    int deepest = static_cast<int>(loop.state().items.size()) - 1;
    if (item >= 0 && deepest >= 0) loop.click_item(w, deepest, item);
}
// Goes straight to the loop without passing through the queue, and does nothing while no menu is
// active.
void menu_key(int vk) {
    st().loop.key(pl::win(), vk);
}
const std::vector<pl::DialogView> &dialogs() {
    return st().dialogs;
}
void script_dialog_answer(int button) {
    st().dialog_answers.push_back(button);
}
pl::MenuLoopState menu_state() {
    return st().loop.state();
}
const std::vector<PictureFrame> &pictures() {
    return st().pictures;
}

}  // namespace hl
