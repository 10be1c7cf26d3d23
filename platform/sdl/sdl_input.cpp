// The SDL input service: a keyboard over the key events the window service's pump sees, the mouse
// in SDL's relative mode while acquired, and joysticks as SDL game controllers when SDL knows them
// (left stick, buttons A, B, X), else as SDL joysticks (axes 0 and 1, buttons 0..2), scaled to
// their range and dead zone as a device would.
#include "platform/sdl/sdl_input.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/held_keys.h"
#include "platform/sdl/sdl_display.h"
#include "platform/sdl/sdl_init.h"

namespace pl {

namespace {

using namespace input;

// SDL scancodes and the keyboard state's scan codes (extended keys 0x80 | code).
struct ScanPair {
    // SDL scancodes name a key's place, not its letter: the key right of Tab is SDL_SCANCODE_Q on
    // a French keyboard too, although it types A.
    SDL_Scancode sdl;
    int code;
};
// Searched from the front by sdl_dik_of, so the order of rows does not matter while no scancode
// appears twice. Each code is used as an index into InputState::keys and must be below
// kKeyboardBytes; a key without a row is dropped.
constexpr ScanPair k_scan[] = {
    {SDL_SCANCODE_ESCAPE, dik::escape},
    {SDL_SCANCODE_1, dik::n1},
    {SDL_SCANCODE_2, dik::n2},
    {SDL_SCANCODE_3, dik::n3},
    {SDL_SCANCODE_4, dik::n4},
    {SDL_SCANCODE_5, dik::n5},
    {SDL_SCANCODE_6, dik::n6},
    {SDL_SCANCODE_7, dik::n7},
    {SDL_SCANCODE_8, dik::n8},
    {SDL_SCANCODE_9, dik::n9},
    {SDL_SCANCODE_0, dik::n0},
    {SDL_SCANCODE_MINUS, dik::minus},
    {SDL_SCANCODE_EQUALS, dik::equals},
    {SDL_SCANCODE_BACKSPACE, dik::back},
    {SDL_SCANCODE_TAB, dik::tab},
    {SDL_SCANCODE_Q, dik::q},
    {SDL_SCANCODE_W, dik::w},
    {SDL_SCANCODE_E, dik::e},
    {SDL_SCANCODE_R, dik::r},
    {SDL_SCANCODE_T, dik::t},
    {SDL_SCANCODE_Y, dik::y},
    {SDL_SCANCODE_U, dik::u},
    {SDL_SCANCODE_I, dik::i},
    {SDL_SCANCODE_O, dik::o},
    {SDL_SCANCODE_P, dik::p},
    {SDL_SCANCODE_LEFTBRACKET, dik::lbracket},
    {SDL_SCANCODE_RIGHTBRACKET, dik::rbracket},
    {SDL_SCANCODE_RETURN, dik::return_},
    {SDL_SCANCODE_LCTRL, dik::lcontrol},
    {SDL_SCANCODE_A, dik::a},
    {SDL_SCANCODE_S, dik::s},
    {SDL_SCANCODE_D, dik::d},
    {SDL_SCANCODE_F, dik::f},
    {SDL_SCANCODE_G, dik::g},
    {SDL_SCANCODE_H, dik::h},
    {SDL_SCANCODE_J, dik::j},
    {SDL_SCANCODE_K, dik::k},
    {SDL_SCANCODE_L, dik::l},
    {SDL_SCANCODE_SEMICOLON, dik::semicolon},
    {SDL_SCANCODE_APOSTROPHE, dik::apostrophe},
    {SDL_SCANCODE_GRAVE, dik::grave},
    {SDL_SCANCODE_LSHIFT, dik::lshift},
    {SDL_SCANCODE_BACKSLASH, dik::backslash},
    {SDL_SCANCODE_Z, dik::z},
    {SDL_SCANCODE_X, dik::x},
    {SDL_SCANCODE_C, dik::c},
    {SDL_SCANCODE_V, dik::v},
    {SDL_SCANCODE_B, dik::b},
    {SDL_SCANCODE_N, dik::n},
    {SDL_SCANCODE_M, dik::m},
    {SDL_SCANCODE_COMMA, dik::comma},
    {SDL_SCANCODE_PERIOD, dik::period},
    {SDL_SCANCODE_SLASH, dik::slash},
    {SDL_SCANCODE_RSHIFT, dik::rshift},
    {SDL_SCANCODE_KP_MULTIPLY, dik::multiply},
    {SDL_SCANCODE_LALT, dik::lmenu},
    {SDL_SCANCODE_SPACE, dik::space},
    {SDL_SCANCODE_CAPSLOCK, dik::capital},
    {SDL_SCANCODE_F1, dik::f1},
    {SDL_SCANCODE_F2, dik::f2},
    {SDL_SCANCODE_F3, dik::f3},
    {SDL_SCANCODE_F4, dik::f4},
    {SDL_SCANCODE_F5, dik::f5},
    {SDL_SCANCODE_F6, dik::f6},
    {SDL_SCANCODE_F7, dik::f7},
    {SDL_SCANCODE_F8, dik::f8},
    {SDL_SCANCODE_F9, dik::f9},
    {SDL_SCANCODE_F10, dik::f10},
    {SDL_SCANCODE_NUMLOCKCLEAR, dik::numlock},
    {SDL_SCANCODE_SCROLLLOCK, dik::scroll},
    {SDL_SCANCODE_KP_7, dik::numpad7},
    {SDL_SCANCODE_KP_8, dik::numpad8},
    {SDL_SCANCODE_KP_9, dik::numpad9},
    {SDL_SCANCODE_KP_MINUS, dik::subtract},
    {SDL_SCANCODE_KP_4, dik::numpad4},
    {SDL_SCANCODE_KP_5, dik::numpad5},
    {SDL_SCANCODE_KP_6, dik::numpad6},
    {SDL_SCANCODE_KP_PLUS, dik::add},
    {SDL_SCANCODE_KP_1, dik::numpad1},
    {SDL_SCANCODE_KP_2, dik::numpad2},
    {SDL_SCANCODE_KP_3, dik::numpad3},
    {SDL_SCANCODE_KP_0, dik::numpad0},
    {SDL_SCANCODE_KP_PERIOD, dik::decimal},
    {SDL_SCANCODE_NONUSBACKSLASH, dik::oem_102},
    {SDL_SCANCODE_F11, dik::f11},
    {SDL_SCANCODE_F12, dik::f12},
    {SDL_SCANCODE_KP_ENTER, dik::numpadenter},
    {SDL_SCANCODE_RCTRL, dik::rcontrol},
    {SDL_SCANCODE_KP_DIVIDE, dik::divide},
    {SDL_SCANCODE_PRINTSCREEN, dik::sysrq},
    {SDL_SCANCODE_RALT, dik::rmenu},
    {SDL_SCANCODE_PAUSE, dik::pause},
    {SDL_SCANCODE_HOME, dik::home},
    {SDL_SCANCODE_UP, dik::up},
    {SDL_SCANCODE_PAGEUP, dik::prior},
    {SDL_SCANCODE_LEFT, dik::left},
    {SDL_SCANCODE_RIGHT, dik::right},
    {SDL_SCANCODE_END, dik::end},
    {SDL_SCANCODE_DOWN, dik::down},
    {SDL_SCANCODE_PAGEDOWN, dik::next},
    {SDL_SCANCODE_INSERT, dik::insert},
    {SDL_SCANCODE_DELETE, dik::delete_},
    {SDL_SCANCODE_LGUI, dik::lwin},
    {SDL_SCANCODE_RGUI, dik::rwin},
    {SDL_SCANCODE_APPLICATION, dik::apps},
};

// The state shared by the event side and the devices: the sdl_input_* functions below write it,
// Keyboard and Mouse read it. No lock guards it, so events and reads must come from the same
// thread.
struct InputState {
    // One byte per scan code: 0x80 while the key is down, 0 while it is up.
    std::uint8_t keys[kKeyboardBytes] = {};
    HeldKeys held;  // down when the menu loop ended
    // The mouse: movement gathered since the last read, the buttons held, acquisition.
    std::int32_t dx = 0, dy = 0, dz = 0;
    // In the order left, right, middle, X1, with the same 0x80 or 0 as the keys.
    std::uint8_t buttons[4] = {};
    // mouse_lost is set when a loss of focus ends the acquisition. The next read, acquire or
    // unacquire clears it.
    bool mouse_acquired = false, mouse_lost = false;
    // Set by set_cooperative, which must therefore come before acquire: acquire checks the focus
    // of this window.
    Wnd mouse_window;
};
InputState &st() {
    static InputState s;
    return s;
}

// Reads the shared key bytes. Acquisition is only a flag of this object: keys are recorded whether
// or not it is set, so a key already down at acquire shows in the first read.
class Keyboard final : public Device {
  public:
    DiResult set_data_format(DataFormat f) override {
        return f == DataFormat::keyboard ? DiResult::ok : DiResult::failed;
    }
    DiResult set_cooperative(Wnd, std::uint32_t) override { return DiResult::ok; }
    DiResult acquire() override {
        if (acquired_) return DiResult::no_effect;
        acquired_ = true;
        return DiResult::ok;
    }
    DiResult unacquire() override {
        if (!acquired_) return DiResult::no_effect;
        acquired_ = false;
        return DiResult::ok;
    }
    DiResult state(void *out, std::size_t size) override {
        if (!acquired_) return DiResult::not_acquired;
        if (!out || size != kKeyboardBytes) return DiResult::failed;
        // The filter for held keys works on the caller's copy; the shared bytes go on showing what
        // is physically down.
        std::memcpy(out, st().keys, kKeyboardBytes);
        st().held.filter(static_cast<std::uint8_t *>(out));
        return DiResult::ok;
    }
    // Ranges, dead zones, the v2 query and polling are answered only by Joystick; here they fail.
    DiResult set_range(Axis, std::int32_t, std::int32_t) override { return DiResult::failed; }
    DiResult set_deadzone(Axis, std::uint32_t) override { return DiResult::failed; }
    DiResult query_v2() override { return DiResult::failed; }
    DiResult poll() override { return DiResult::failed; }

  private:
    bool acquired_ = false;
};

// Acquired exclusively: SDL's relative mode with the cursor hidden, only while the window has the
// focus; losing the focus lets it go.
class Mouse final : public Device {
  public:
    // Ends relative mode with the device, so the cursor does not stay captured. The acquisition
    // lies in the shared state, not in the object: a second Mouse would see, and on destruction
    // end, the first one's.
    ~Mouse() override { unacquire(); }
    DiResult set_data_format(DataFormat f) override {
        return f == DataFormat::mouse ? DiResult::ok : DiResult::failed;
    }
    DiResult set_cooperative(Wnd w, std::uint32_t) override {
        st().mouse_window = w;
        return DiResult::ok;
    }
    DiResult acquire() override {
        InputState &s = st();
        if (s.mouse_acquired) return DiResult::no_effect;
        // Without the focus the mouse is not taken, and nothing retries later: the caller has to
        // acquire again once the window has the focus.
        if (!sdl_has_focus(s.mouse_window)) return DiResult::failed;
        if (SDL_SetRelativeMouseMode(SDL_TRUE) != 0) return DiResult::failed;
        s.mouse_acquired = true;
        s.mouse_lost = false;
        // Movement left unread from an earlier acquisition would show as a jump in the first read.
        // The buttons are kept, since they are tracked without acquisition too and one may be held
        // right now.
        s.dx = s.dy = s.dz = 0;
        return DiResult::ok;
    }
    DiResult unacquire() override {
        InputState &s = st();
        // Giving the mouse up on purpose also cancels a pending loss report, so the next read
        // answers not_acquired rather than input_lost.
        s.mouse_lost = false;
        if (!s.mouse_acquired) return DiResult::no_effect;
        SDL_SetRelativeMouseMode(SDL_FALSE);
        s.mouse_acquired = false;
        return DiResult::ok;
    }
    DiResult state(void *out, std::size_t size) override {
        InputState &s = st();
        // Tested before the acquisition, because the focus loss has cleared that flag as well and
        // not_acquired would hide the loss. It is reported once.
        if (s.mouse_lost) {
            s.mouse_lost = false;
            return DiResult::input_lost;
        }
        if (!s.mouse_acquired) return DiResult::not_acquired;
        if (!out || size != sizeof(MouseState)) return DiResult::failed;
        MouseState m;
        m.x = s.dx;
        m.y = s.dy;
        m.z = s.dz;
        std::memcpy(m.buttons, s.buttons, sizeof m.buttons);
        // Movement is relative and used up by a successful read: motions of 3 and 4 read as x = 7,
        // and the next read gives 0. A read refused above for its buffer leaves the movement for
        // the next one.
        s.dx = s.dy = s.dz = 0;
        std::memcpy(out, &m, sizeof m);
        return DiResult::ok;
    }
    DiResult set_range(Axis, std::int32_t, std::int32_t) override { return DiResult::failed; }
    DiResult set_deadzone(Axis, std::uint32_t) override { return DiResult::failed; }
    DiResult query_v2() override { return DiResult::failed; }
    DiResult poll() override { return DiResult::failed; }
};

// Holds one open handle, controller_ or joystick_, or none if opening failed. Every read asks
// attached() first, so unplugging shows as input_lost even while acquired.
class Joystick final : public Device {
  public:
    explicit Joystick(int index) {
        // A game controller is preferred because SDL maps its sticks and buttons to fixed names.
        // If it cannot be opened as one, the plain joystick is tried.
        if (SDL_IsGameController(index)) controller_ = SDL_GameControllerOpen(index);
        if (!controller_) joystick_ = SDL_JoystickOpen(index);
    }
    ~Joystick() override {
        if (controller_) SDL_GameControllerClose(controller_);
        if (joystick_) SDL_JoystickClose(joystick_);
    }
    bool opened() const { return controller_ || joystick_; }

    DiResult set_data_format(DataFormat f) override {
        return f == DataFormat::joystick ? DiResult::ok : DiResult::failed;
    }
    DiResult set_cooperative(Wnd, std::uint32_t) override { return DiResult::ok; }
    DiResult acquire() override {
        if (!attached()) return DiResult::input_lost;
        if (acquired_) return DiResult::no_effect;
        acquired_ = true;
        return DiResult::ok;
    }
    DiResult unacquire() override {
        if (!acquired_) return DiResult::no_effect;
        acquired_ = false;
        return DiResult::ok;
    }
    // Gives the values of SDL's last update and does not update by itself; poll comes first when
    // fresh values are wanted.
    DiResult state(void *out, std::size_t size) override {
        if (!attached()) return DiResult::input_lost;
        if (!acquired_) return DiResult::not_acquired;
        if (!out || size != sizeof(JoyState)) return DiResult::failed;
        JoyState j;
        j.x = scaled(raw_axis(0), 0);
        j.y = scaled(raw_axis(1), 1);
        for (int b = 0; b < 3; b++) j.buttons[b] = raw_button(b) ? 0x80 : 0;
        std::memcpy(out, &j, sizeof j);
        return DiResult::ok;
    }
    DiResult set_range(Axis a, std::int32_t lo, std::int32_t hi) override {
        // An empty or reversed range is refused and the old one stays. The stick's centre gives 0,
        // not the middle of the range, so lo is expected at or below 0 and hi at or above it.
        if (lo >= hi) return DiResult::failed;
        lo_[idx(a)] = lo;
        hi_[idx(a)] = hi;
        return DiResult::ok;
    }
    DiResult set_deadzone(Axis a, std::uint32_t v) override {
        // In ten-thousandths of the travel from the centre to one end: 2500 is a quarter, 10000
        // all of it, which makes the axis read 0 throughout.
        if (v > 10000) return DiResult::failed;
        dead_[idx(a)] = v;
        return DiResult::ok;
    }
    // Only a joystick accepts the v2 query, as it is the only device here whose poll works.
    DiResult query_v2() override { return DiResult::ok; }
    DiResult poll() override {
        if (!attached()) return DiResult::input_lost;
        if (!acquired_) return DiResult::not_acquired;
        // SDL's update functions refresh all open devices, not just this one.
        if (controller_)
            SDL_GameControllerUpdate();
        else
            SDL_JoystickUpdate();
        return DiResult::ok;
    }

  private:
    // Anything other than Axis::x counts as the second axis; the arrays hold just two entries.
    static int idx(Axis a) { return a == Axis::x ? 0 : 1; }
    bool attached() const {
        return controller_ ? SDL_GameControllerGetAttached(controller_) == SDL_TRUE
                           : joystick_ && SDL_JoystickGetAttached(joystick_) == SDL_TRUE;
    }
    int raw_axis(int a) const {
        if (controller_)
            return SDL_GameControllerGetAxis(controller_,
                                             a ? SDL_CONTROLLER_AXIS_LEFTY : SDL_CONTROLLER_AXIS_LEFTX);
        return SDL_JoystickGetAxis(joystick_, a);
    }
    bool raw_button(int b) const {
        // Indexed by the button number 0..2 that state asks for; a plain joystick uses the same
        // number as its own button index.
        static const SDL_GameControllerButton k_buttons[3] = {
            SDL_CONTROLLER_BUTTON_A, SDL_CONTROLLER_BUTTON_B, SDL_CONTROLLER_BUTTON_X};
        if (controller_) return SDL_GameControllerGetButton(controller_, k_buttons[b]) != 0;
        return SDL_JoystickGetButton(joystick_, b) != 0;
    }
    // v held to +-1, the dead zone d: |v| <= d gives 0, else the rest of the way scaled to the
    // range's end.
    std::int32_t scaled(int raw, int a) const {
        // SDL's axis runs from -32768 to 32767, so full left divides to slightly below -1 and is
        // held to -1.
        double v = std::clamp(raw / 32767.0, -1.0, 1.0);
        double d = dead_[a] / 10000.0;
        // A dead zone of 10000 makes d equal to 1 and returns here, which keeps the divisor 1.0 -
        // d below from being zero.
        if (std::fabs(v) <= d || d >= 1.0) return 0;
        // The distance from the centre to the end on the stick's side, as a positive number: lo =
        // -1000 gives 1000.
        double end = v < 0 ? -static_cast<double>(lo_[a]) : static_cast<double>(hi_[a]);
        // With the range -1000..1000 and a dead zone of 2000, raw 16384 gives v = 0.5 and d = 0.2,
        // so 1000 * 0.3 / 0.8 = 375; raw -16384 gives -375. Output thus starts from 0 at the dead
        // zone's edge, without a step, and still reaches the end of the range.
        double m = std::trunc(end * (std::fabs(v) - d) / (1.0 - d));
        return static_cast<std::int32_t>(v < 0 ? -m : m);
    }

    SDL_GameController *controller_ = nullptr;
    SDL_Joystick *joystick_ = nullptr;
    bool acquired_ = false;
    // The defaults are SDL's own axis range without a dead zone, so an axis left unset reads as
    // its raw value.
    std::int32_t lo_[2] = {-32768, -32768}, hi_[2] = {32767, 32767};
    std::uint32_t dead_[2] = {0, 0};
};

class SdlSystem final : public System {
  public:
    // The list is empty when SDL's input cannot start. The index in each entry is SDL's device
    // index of this moment, which may shift when devices are plugged in or out, so an old list
    // should not be used for create_joystick.
    std::vector<JoystickId> attached_joysticks() override {
        std::vector<JoystickId> v;
        if (!sdl_ensure_input()) return v;
        for (int i = 0; i < SDL_NumJoysticks(); i++) {
            const char *n =
                SDL_IsGameController(i) ? SDL_GameControllerNameForIndex(i) : SDL_JoystickNameForIndex(i);
            // SDL may have no name for a device; it is then listed with an empty one.
            v.push_back(JoystickId{i, n ? n : ""});
        }
        return v;
    }
    std::unique_ptr<Device> create_keyboard() override { return std::make_unique<Keyboard>(); }
    std::unique_ptr<Device> create_mouse() override { return std::make_unique<Mouse>(); }
    std::unique_ptr<Device> create_joystick(const JoystickId &id) override {
        if (!sdl_ensure_input()) return nullptr;
        auto j = std::make_unique<Joystick>(id.index);
        // A device that cannot be opened, for instance because it is gone since the listing, gives
        // null instead of a dead object.
        if (!j->opened()) return nullptr;
        return j;
    }
};

class SdlInput final : public InputService {
  public:
    std::unique_ptr<System> create() override {
        // Keys and mouse arrive as events of SDL windows, so without video there is no input
        // system either and the caller gets null.
        if (!sdl_ensure_video()) return nullptr;
        return std::make_unique<SdlSystem>();
    }
    void hold_keys() override { st().held.hold(st().keys); }
};

}  // namespace

InputService *sdl_input_service() {
    static SdlInput s;
    return &s;
}

// Gives 0 for a scancode without a row, which callers take as no key.
int sdl_dik_of(SDL_Scancode s) {
    for (const ScanPair &p : k_scan)
        if (p.sdl == s) return p.code;
    return 0;
}

// Runs whether or not a Keyboard is acquired. A repeated press just writes 0x80 again; only a
// release is passed on to held.
void sdl_input_key(SDL_Scancode s, bool down) {
    int code = sdl_dik_of(s);
    if (!code) return;  // unknown keys are dropped
    st().keys[code] = down ? 0x80 : 0;
    if (!down) st().held.release(static_cast<std::size_t>(code));
}

// Adds up, since several motion events can arrive between two reads. Movement while the mouse is
// not acquired is dropped.
void sdl_input_mouse_motion(int dx, int dy) {
    if (!st().mouse_acquired) return;
    st().dx += dx;
    st().dy += dy;
}

void sdl_input_mouse_wheel(int notches) {
    // 120 per notch is the Windows wheel unit: two notches add 240, one the other way takes 120
    // off.
    if (st().mouse_acquired) st().dz += 120 * notches;
}

// Unlike movement, buttons are recorded without acquisition, so a press or release in between is
// not missed. Buttons beyond X1 are ignored.
void sdl_input_mouse_button(Uint8 button, bool down) {
    int i = button == SDL_BUTTON_LEFT     ? 0
            : button == SDL_BUTTON_RIGHT  ? 1
            : button == SDL_BUTTON_MIDDLE ? 2
            : button == SDL_BUTTON_X1     ? 3
                                          : -1;
    if (i >= 0) st().buttons[i] = down ? 0x80 : 0;
}

// Releases that happen while another window has the focus do not arrive here, so keys and buttons
// would stay down for good; all are put up now. Getting the focus back does not acquire the mouse
// again, the caller must.
void sdl_input_focus_lost() {
    InputState &s = st();
    std::memset(s.keys, 0, sizeof s.keys);
    s.held.clear();
    std::memset(s.buttons, 0, sizeof s.buttons);
    if (s.mouse_acquired) {
        SDL_SetRelativeMouseMode(SDL_FALSE);
        s.mouse_acquired = false;
        s.mouse_lost = true;  // the next read says so, later ones that it is not acquired
    }
}

bool sdl_input_mouse_acquired() {
    return st().mouse_acquired;
}

}  // namespace pl

#include "platform/sdl/sdl_key_tables.h"

namespace pl {

// Takes a plain int, so the range is checked before the cast to the enum. 0, SDL's unknown
// scancode, and values from SDL_NUM_SCANCODES up give 0, the same answer as a key without a row.
int sdl_table_scan_code(int scancode) {
    if (scancode <= 0 || scancode >= SDL_NUM_SCANCODES) return 0;
    return sdl_dik_of(static_cast<SDL_Scancode>(scancode));
}

}  // namespace pl
