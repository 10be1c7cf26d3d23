// Windows and messages: the program's main window and its splash, a message queue per program with
// the window system's own defaults, window geometry and a small menu model. Constants keep the
// numeric values that the engine's tables are written in.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/pl.h"
#include "platform/pl_backend.h"

namespace pl {

using WParam = std::uintptr_t;
using LParam = std::intptr_t;
using LResult = std::intptr_t;

struct Rect {
    std::int32_t left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const Rect &) const = default;
};
struct Point {
    std::int32_t x = 0, y = 0;
};
inline std::int32_t width(const Rect &r) {
    return r.right - r.left;
}
inline std::int32_t height(const Rect &r) {
    return r.bottom - r.top;
}
// Two 16-bit values in one message parameter, the first in the low half (positions, sizes).
inline LParam make_lparam(std::int32_t low, std::int32_t high) {
    return static_cast<LParam>((low & 0xFFFF) | ((high & 0xFFFF) << 16));
}

struct Msg {
    Wnd wnd;
    std::uint32_t msg = 0;
    WParam wp = 0;
    LParam lp = 0;
};
using WndProc = LResult (*)(Wnd, std::uint32_t, WParam, LParam);
// A dialog's procedure: the dialog's handle and the message; non-zero when it handled it.
using DlgProc = LResult (*)(Wnd dialog, std::uint32_t, WParam, LParam);

// What a back end shows of a modal dialog: its caption, its controls' texts in layout order and
// its place on the screen.
struct DialogView {
    Wnd owner;
    std::string caption;
    std::vector<int> ids;  // the controls in layout order: their ids and texts
    std::vector<std::string> texts;
    Rect rect;
};

struct Menu {
    std::uint32_t v = 0;  // 0 is no menu
};

// Menu items are named by command id (popups are searched too) or by position (from 0).
enum class By { command, position };
// Item flags of append_item, and the states that check_item and enable_item return.
namespace mf {
constexpr std::uint32_t enabled = 0x0, grayed = 0x1, unchecked = 0x0, checked = 0x8, separator = 0x800;
}
struct MenuItem {
    std::uint32_t id = 0;  // 0 for a separator and a popup
    std::string text;      // Windows-1252; '&' marks the mnemonic, "\t" starts the right-aligned part
    bool separator = false, checked = false, grayed = false;
    Menu popup;  // the child menu of a popup item
};

namespace msg {
constexpr std::uint32_t destroy = 0x0002, move = 0x0003, size = 0x0005, activate = 0x0006, setfocus = 0x0007,
                        killfocus = 0x0008, paint = 0x000F, close = 0x0010, quit = 0x0012,
                        erasebkgnd = 0x0014, setcursor = 0x0020, displaychange = 0x007E, ncpaint = 0x0085,
                        ncactivate = 0x0086, keydown = 0x0100, keyup = 0x0101, char_ = 0x0102,
                        syskeydown = 0x0104, syskeyup = 0x0105, command = 0x0111, syscommand = 0x0112,
                        mousemove = 0x0200, lbuttondown = 0x0201, lbuttonup = 0x0202, entermenuloop = 0x0211,
                        exitmenuloop = 0x0212, initdialog = 0x0110, entersizemove = 0x0231,
                        exitsizemove = 0x0232, querynewpalette = 0x030F, palettechanged = 0x0311,
                        user = 0x0400;
}  // namespace msg

// Virtual keys; digits and letters are their ASCII capitals.
namespace vk {
constexpr int back = 0x08, tab = 0x09, clear = 0x0C, return_ = 0x0D, shift = 0x10, control = 0x11,
              menu = 0x12, pause = 0x13, capital = 0x14, escape = 0x1B, space = 0x20, prior = 0x21,
              next = 0x22, end = 0x23, home = 0x24, left = 0x25, up = 0x26, right = 0x27, down = 0x28,
              snapshot = 0x2C, insert = 0x2D, delete_ = 0x2E, lwin = 0x5B, rwin = 0x5C, apps = 0x5D,
              numpad0 = 0x60, multiply = 0x6A, add = 0x6B, subtract = 0x6D, decimal = 0x6E, divide = 0x6F,
              f1 = 0x70, f2 = 0x71, f3 = 0x72, f4 = 0x73, f5 = 0x74, f6 = 0x75, f7 = 0x76, f8 = 0x77,
              f9 = 0x78, f10 = 0x79, f11 = 0x7A, f12 = 0x7B, numlock = 0x90, scroll = 0x91, oem_1 = 0xBA,
              oem_plus = 0xBB, oem_comma = 0xBC, oem_minus = 0xBD, oem_period = 0xBE, oem_2 = 0xBF,
              oem_3 = 0xC0, oem_4 = 0xDB, oem_5 = 0xDC, oem_6 = 0xDD, oem_7 = 0xDE, oem_102 = 0xE2;
}

// System commands (the low four bits are the window system's own). SC_KEYMENU's lParam is the
// mnemonic letter or 0; SC_MOUSEMENU's is the bar item clicked.
namespace sc {
constexpr WParam size = 0xF000, move = 0xF010, minimize = 0xF020, maximize = 0xF030, close = 0xF060,
                 mousemenu = 0xF090, keymenu = 0xF100, restore = 0xF120, screensave = 0xF140,
                 monitorpower = 0xF170;
}

// Window styles.
namespace ws {
constexpr std::uint32_t overlapped = 0x00000000, popup = 0x80000000, visible = 0x10000000,
                        caption = 0x00C00000, border = 0x00800000, dlgframe = 0x00400000,
                        sysmenu = 0x00080000, thickframe = 0x00040000, minimizebox = 0x00020000,
                        maximizebox = 0x00010000;
constexpr std::uint32_t overlappedwindow =
    overlapped | caption | sysmenu | thickframe | minimizebox | maximizebox;
}  // namespace ws

// Show commands.
namespace sw {
constexpr int hide = 0, shownormal = 1, showminimized = 2, maximize = 3, show = 5, minimize = 6, restore = 9;
}

// Activation values of msg::activate.
namespace wa {
constexpr WParam inactive = 0, active = 1, clickactive = 2;
}

struct ClassDesc {
    const char *name = nullptr;
    WndProc proc = nullptr;
    std::uint32_t class_style = 0;
    const char *icon = nullptr;  // resource name or null
    bool arrow_cursor = false;
    const char *menu_resource = nullptr;
};

// 8-bit picture with its palette and an optional line of text, painted at the client origin
// (the splash).
struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;
};
struct Picture8 {
    const std::uint8_t *pixels = nullptr;  // width x height bytes, rows top-down
    std::int32_t width = 0, height = 0;
    const Rgb *palette = nullptr;  // 256 entries
    const char *text = nullptr;    // null or empty: no text
    Point text_at;
    Rgb text_color;
};

class WindowService {
  public:
    virtual ~WindowService() = default;
    virtual bool register_class(const ClassDesc &desc) = 0;  // false when the name exists
    virtual void unregister_class(const char *name) = 0;
    // True when another running program owns a window of this class; that window is raised (and
    // restored when minimised). Also starts answering such requests for this program.
    virtual bool other_instance_raise(const char *class_name) = 0;
    // Hidden unless the style has ws::visible; topmost for the splash.
    virtual Wnd create_window(const char *class_name, const char *title, std::uint32_t style, Rect outer,
                              bool topmost) = 0;
    virtual void destroy_window(Wnd w) = 0;  // sends msg::destroy before it returns
    virtual bool is_window(Wnd w) = 0;
    // Moves and sizes at once (w, h outer); msg::move and msg::size are sent before it returns.
    virtual bool set_window_pos(Wnd w, std::int32_t x, std::int32_t y, std::int32_t cx, std::int32_t cy,
                                bool move, bool size) = 0;
    virtual void show_window(Wnd w, int cmd) = 0;
    virtual bool is_iconic(Wnd w) = 0;
    virtual Rect window_rect(Wnd w) = 0;
    virtual Rect client_rect(Wnd w) = 0;  // origin 0, 0
    virtual Point client_to_screen(Wnd w, Point p) = 0;
    virtual std::uint32_t style(Wnd w) = 0;
    virtual void set_style(Wnd w, std::uint32_t style) = 0;
    virtual Rect adjust_window_rect(Rect client, std::uint32_t style, bool has_menu) = 0;
    virtual Rect work_area() = 0;
    virtual Point screen_size() = 0;
    virtual void invalidate(Wnd w) = 0;  // a msg::paint follows once the queue is empty

    virtual bool peek_message(Msg *out, bool remove) = 0;  // any window; msg::quit last
    // As peek_message with remove, but when nothing is queued the back end may wait up to max_ms
    // for a window event or the end of a timer's call first (sdl: a timer's thread ends the wait),
    // so that an idle loop sleeps from tick to tick; headless never waits.
    virtual bool peek_message_wait(Msg *out, std::uint32_t max_ms) {
        (void)max_ms;
        return peek_message(out, true);
    }
    virtual LResult dispatch_message(const Msg &m) = 0;
    virtual bool post_message(Wnd w, std::uint32_t m, WParam wp, LParam lp) = 0;
    virtual LResult send_message(Wnd w, std::uint32_t m, WParam wp, LParam lp) = 0;
    virtual void post_quit_message(int code) = 0;
    virtual LResult def_window_proc(Wnd w, std::uint32_t m, WParam wp, LParam lp) = 0;
    virtual bool async_key_down(int vk) = 0;
    virtual void show_cursor(bool shown) = 0;

    // Menus: the model that the menu code builds; a destroyed handle fails safely.
    virtual Menu create_menu() = 0;
    virtual bool destroy_menu(Menu m) = 0;     // its popups die with it
    virtual bool set_menu(Wnd w, Menu m) = 0;  // Menu{} detaches
    virtual Menu get_menu(Wnd w) = 0;
    virtual void draw_menu_bar(Wnd w) = 0;

    // Menu resources and items, alike for every back end (window_model.h). A call on a handle that
    // names no live menu returns its failure value (Menu{}, -1, false) and changes nothing.
    Menu load_menu(const char *name, std::uint16_t language);     // Menu{} when the resource lacks it
    std::vector<std::uint16_t> menu_languages(const char *name);  // resource order
    Menu sub_menu(Menu m, int pos);                               // the popup at pos
    int item_count(Menu m);
    bool remove_item(Menu m, std::uint32_t item, By by);  // a popup it held lives on on its own
    bool delete_item(Menu m, std::uint32_t item, By by);  // destroys a popup with it
    bool append_item(Menu m, std::uint32_t flags, std::uint32_t id, const char *text);
    int check_item(Menu m, std::uint32_t item, By by, bool checked);   // the old state: mf::checked or 0
    int enable_item(Menu m, std::uint32_t item, By by, bool enabled);  // the old state: mf::grayed or 0
    bool modify_text(Menu m, std::uint32_t item, By by, const char *text);
    bool item_info(Menu m, std::uint32_t item, By by, MenuItem *out);
    // The string resource `id` cut to size - 1 characters and ended; its length, 0 when absent (or
    // when the headless back end fails "win.load_string").
    int load_string(std::uint32_t id, char *buf, int size);

    // The splash's picture and text, painted into the window's client area.
    virtual void paint_picture(Wnd w, const Picture8 &picture) = 0;

    // Modal dialogs from the program's resources. run_dialog deactivates the owner, gives the
    // procedure WM_INITDIALOG, shows the dialog (show_dialog, the back end's part: the id of the
    // button pressed), gives the procedure WM_COMMAND with that id, activates the owner again and
    // returns the value given to end_dialog (the button's id when the procedure gave none); -1
    // when the resource has no such dialog. The other calls fail on a handle of no running dialog.
    int run_dialog(const char *resource, Wnd owner, DlgProc proc);
    bool set_item_text(Wnd dialog, int id, const char *text);
    bool set_dialog_caption(Wnd dialog, const char *text);
    Rect dialog_rect(Wnd dialog);  // screen coordinates; empty for no dialog
    bool move_dialog(Wnd dialog, std::int32_t x, std::int32_t y);
    bool end_dialog(Wnd dialog, int result);
    virtual int show_dialog(const DialogView &view) = 0;
};

// Shorthand for the installed back end's window service.
WindowService &win();

// The headless back end's window service.
WindowService *headless_window_service();

}  // namespace pl
