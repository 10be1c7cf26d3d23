// The input module's devices: start-up and release, the joystick set-up, the per-frame poll into
// the three state arrays, activation, and the joystick calibration test.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "display/zr_dsp.h"
#include "foundation/zr_error.h"
#include "foundation/zr_sink.h"
#include "input/zr_input.h"
#include "platform/pl_input.h"

// Turns keyboard, mouse and joystick input into three byte arrays in which a nonzero byte means
// pressed or moved. zr_input_init creates the devices, zr_input_activate acquires mouse and
// keyboard, and zr_input_poll then refreshes the arrays. zr_input_window_hook turns window
// messages into activation and deactivation. All of it shares g_in, whose suspended flag keeps a
// lost device from being taken back while input is off.
const char *const zr_input_messages[ZR_INPUT_MSG_COUNT] = {
    "Couldn't create DirectInput!",
    "Couldn't initialize keyboard!",
    "Couldn't initialize joystick",
    "Couldn't initialize mouse",
    "Joystick IDInput::CreateDevice FAILED\n!",
    "Joystick IDInputDevice SetDataFormat FAILED!",
    "Joystick IDInputDevice SetCooperativeLevel FAILED!",
    "Joystick IDInputDevice SetProperty Range FAILED for X!",
    "Joystick IDInputDevice SetProperty Range  FAILED for Y!",
    "Joystick IDInputDevice SetProperty Range  FAILED for Z!",
    "Joystick IDInputDevice SetProperty Deadzone FAILED for X!",
    "Joystick IDInputDevice SetProperty Deadzone FAILED for Y!",
    "Joystick IDInputDevice SetProperty Deadzone FAILED for Z!",
    "Joystick couldn't convert to Device2!",
    "Joystick acquisition failed",
    "Don't have a current joystick device",
    "Mouse SetDataFormat",
    "Mouse SetCooperativeLevel",
    "Keyboard SetDataFormat",
    "Keyboard SetCooperativeLevel",
};

uint8_t g_zr_input_keyboard[ZR_INPUT_KEYBOARD_BYTES];
uint8_t g_zr_input_mouse[ZR_INPUT_DEVICE_BYTES];
uint8_t g_zr_input_joystick[ZR_INPUT_DEVICE_BYTES];

namespace {

using pl::DiResult;
namespace in = pl::input;

// Movement from -8 to 8 in one poll is ignored, so slight jitter does not count as a direction.
constexpr int kMouseThreshold = 8;
// The same value as kSaturated (0x80 is 128), so one fast movement can fill a direction byte by
// itself.
constexpr int kMouseClamp = 128;
constexpr uint8_t kSaturated = 0x80;
constexpr int kCalibrationPolls = 1000;
// Each calibration poll can count twice, once per axis, so the count may reach 2000. A stick off
// centre on one axis throughout gives 1000 and fails the test.
constexpr int kCalibrationLimit = 700;

const char kUncalibrated[] =
    "Warning!  Your joystick appears to be uncalibrated!\nYou should either calibrate it or disable "
    "it.\n\nUntil "
    "your joystick is successfully calibrated, you will not be able to use the joystick with this program.";

// The system is declared before the devices, so at program exit the devices are destroyed first.
struct InputModule {
    ZR_INPUT_CONFIG *settings = nullptr;
    int id = -1;
    std::unique_ptr<in::System> system;
    std::unique_ptr<in::Device> mouse, keyboard, joystick;
    // Kept apart from the joystick pointer: the calibration test clears it to stop the polling
    // while the device object stays.
    int32_t joystick_present = 0;
    int32_t suspended = 0;
    int32_t clearing_mouse = 1;  // 1: the mouse bytes are cleared before every poll; 0: they add up
    // Raw movement and buttons for zr_input_get_mouse, without the threshold and clamp applied to
    // the byte array.
    in::MouseState last_mouse;
};
InputModule g_in;

// Without settings the report flag is passed as 0.
void raise(int code) {
    ZR_MODULE_CONFIG flags{g_in.settings ? g_in.settings->report_errors : 0};
    zr_error_raise(&flags, g_in.id, code);
}

// no_effect counts as success, for instance when a device that is already acquired is acquired
// again.
bool ok(DiResult r) {
    return r == DiResult::ok || r == DiResult::no_effect;
}

// Gives up the acquisition before destroying the object. An empty pointer is ignored, so
// zr_input_deinit can run repeatedly.
void release(std::unique_ptr<in::Device> &d) {
    if (!d) return;
    d->unacquire();
    d.reset();
}

// One attached joystick; false stops the enumeration.
bool set_up_joystick(const in::JoystickId &id) {
    // The device stays local until every step has passed; on a failure it is destroyed here and a
    // joystick set up earlier remains in use.
    std::unique_ptr<in::Device> d = g_in.system->create_joystick(id);
    if (!d) {
        raise(ZR_INPUT_MSG_JOY_CREATE);
        return true;
    }
    if (!ok(d->set_data_format(in::DataFormat::joystick))) {
        raise(ZR_INPUT_MSG_JOY_FORMAT);
        return true;
    }
    if (!ok(d->set_cooperative(g_zr_dsp_window, in::coop::nonexclusive | in::coop::background))) {
        raise(ZR_INPUT_MSG_JOY_COOPERATIVE);
        return true;
    }
    // Sets the scale poll_joystick works with: the sign picks the direction and the magnitude, at
    // most 32, fits a byte. Unlike the steps above, a failure in the range or dead zone steps ends
    // the enumeration.
    if (!ok(d->set_range(in::Axis::x, -32, 32))) {
        raise(ZR_INPUT_MSG_JOY_RANGE_X);
        return false;
    }
    if (!ok(d->set_range(in::Axis::y, -32, 32))) {
        raise(ZR_INPUT_MSG_JOY_RANGE_Y);
        return false;
    }
    // poll_joystick treats a nonzero axis as a pressed direction, so the dead zone is what makes a
    // stick near its centre read as released.
    if (!ok(d->set_deadzone(in::Axis::x, 5000))) {
        raise(ZR_INPUT_MSG_JOY_DEADZONE_X);
        return false;
    }
    if (!ok(d->set_deadzone(in::Axis::y, 5000))) {
        raise(ZR_INPUT_MSG_JOY_DEADZONE_Y);
        return false;
    }
    if (!ok(d->query_v2())) {
        raise(ZR_INPUT_MSG_JOY_V2);
        return true;
    }
    // With several joysticks the last one set up is used.
    release(g_in.joystick);
    g_in.joystick = std::move(d);
    g_in.joystick_present = 1;
    return true;
}

// A device's state; a lost device is acquired again and read once more unless input is off.
DiResult read(in::Device &d, void *out, std::size_t size) {
    DiResult r = d.state(out, size);
    if (r == DiResult::input_lost && !g_in.suspended && ok(d.acquire())) r = d.state(out, size);
    return r;
}

// The sum is formed as an int and then limited, so it cannot wrap round in the byte: 100 + 60
// gives 128.
void add_saturating(uint8_t &b, int v) {
    b = static_cast<uint8_t>(std::min<int>(b + v, kSaturated));
}

// The smaller of two opposite bytes is cleared (the first on a tie).
void resolve_opposites(uint8_t &first, uint8_t &second) {
    if (!first || !second) return;
    // With 40 and 90 the first byte is cleared and the 90 stays.
    if (first <= second)
        first = 0;
    else
        second = 0;
}

void poll_mouse() {
    in::MouseState m;
    // After a failed read the bytes stay as zr_input_poll left them: zero in clearing mode, the
    // old sums in adding mode.
    if (read(*g_in.mouse, &m, sizeof m) != DiResult::ok) return;
    g_in.last_mouse = m;  // only a successful read is kept
    uint8_t *b = g_zr_input_mouse;
    int x = std::clamp(m.x, -kMouseClamp, kMouseClamp), y = std::clamp(m.y, -kMouseClamp, kMouseClamp);
    // A movement of x = -20 adds 20 to the left byte; the bytes hold magnitudes only, so the
    // direction lies in which byte is raised.
    if (x < -kMouseThreshold) add_saturating(b[ZR_INPUT_LEFT], -x);
    if (x > kMouseThreshold) add_saturating(b[ZR_INPUT_RIGHT], x);
    if (y < -kMouseThreshold) add_saturating(b[ZR_INPUT_UP], -y);
    if (y > kMouseThreshold) add_saturating(b[ZR_INPUT_DOWN], y);
    // Buttons are assigned rather than added, so a released button drops to 0 in adding mode too.
    for (int i = 0; i < 4; i++) b[ZR_INPUT_BUTTON1 + i] = (m.buttons[i] & 0x80) ? kSaturated : 0;
    bool horizontal = b[ZR_INPUT_LEFT] || b[ZR_INPUT_RIGHT], vertical = b[ZR_INPUT_UP] || b[ZR_INPUT_DOWN];
    if (horizontal && vertical && !(g_in.settings && g_in.settings->keep_mouse_diagonals)) {
        // Keeps the axis that moved more in this poll: x = 30, y = -12 clears up and down. On a
        // tie the vertical direction stays.
        if (std::abs(y) < std::abs(x))
            b[ZR_INPUT_UP] = b[ZR_INPUT_DOWN] = 0;
        else
            b[ZR_INPUT_LEFT] = b[ZR_INPUT_RIGHT] = 0;
    }
    // Opposite bytes can both be nonzero only in adding mode, when earlier polls moved the other
    // way.
    resolve_opposites(b[ZR_INPUT_LEFT], b[ZR_INPUT_RIGHT]);
    resolve_opposites(b[ZR_INPUT_UP], b[ZR_INPUT_DOWN]);
}

void poll_keyboard() {
    // Read into a local copy first, so a failed read leaves the last good key states in place.
    uint8_t keys[ZR_INPUT_KEYBOARD_BYTES];
    if (read(*g_in.keyboard, keys, sizeof keys) != DiResult::ok) return;
    keys[0] = 0;  // byte 0 is what unbound controls read: nothing ever sets it
    std::memcpy(g_zr_input_keyboard, keys, sizeof keys);
}

// Needs a joystick in g_in. Returns 1 only when a fresh state was read; since zr_input_poll has
// cleared the bytes, an early return reads as a centred stick with no buttons.
int poll_joystick() {
    in::Device &j = *g_in.joystick;
    DiResult r = j.poll();
    if (!ok(r)) {
        // Acquiring here only prepares the next poll; this one still reports nothing.
        if (r == DiResult::not_acquired || r == DiResult::input_lost) j.acquire();
        return 0;
    }
    in::JoyState s;
    r = j.state(&s, sizeof s);
    if (r == DiResult::input_lost) {
        zr_input_acquire_joystick();
        return 0;
    }
    if (r != DiResult::ok) return 0;
    uint8_t *b = g_zr_input_joystick;
    auto mag = [](std::int32_t v) { return static_cast<uint8_t>(std::min<std::int32_t>(std::abs(v), 0xFF)); };
    // Only the side the stick leans to is written, and a centred axis writes neither, so the bytes
    // must be cleared before each poll.
    if (s.x < 0) b[ZR_INPUT_LEFT] = mag(s.x);
    if (s.x > 0) b[ZR_INPUT_RIGHT] = mag(s.x);
    if (s.y < 0) b[ZR_INPUT_UP] = mag(s.y);
    if (s.y > 0) b[ZR_INPUT_DOWN] = mag(s.y);
    for (int i = 0; i < 3; i++)
        if (s.buttons[i] & 0x80) b[ZR_INPUT_BUTTON1 + i] = kSaturated;
    return 1;
}

void clear_arrays() {
    std::memset(g_zr_input_keyboard, 0, sizeof g_zr_input_keyboard);
    std::memset(g_zr_input_mouse, 0, sizeof g_zr_input_mouse);
    std::memset(g_zr_input_joystick, 0, sizeof g_zr_input_joystick);
}

}  // namespace

// Starts by releasing what an earlier call set up, so it can be called again. A failed mouse or
// keyboard step returns 0, while joystick failures are only reported, as a joystick is optional.
int zr_input_init(ZR_INPUT_CONFIG *settings) {
    zr_input_deinit();
    g_in.settings = settings;
    // Settings and id must be in place before the first raise, which uses both.
    g_in.id = zr_error_register("Input", zr_input_messages);
    g_in.joystick_present = 0;
    g_in.suspended = 0;
    g_in.clearing_mouse = 1;
    g_in.last_mouse = in::MouseState{};
    clear_arrays();
    g_zr_sink_hooks.input_activate = zr_input_activate;

    g_in.system = pl::inp().create();
    if (!g_in.system) {
        raise(ZR_INPUT_MSG_NO_DIRECTINPUT);
        return 0;
    }
    for (const in::JoystickId &id : g_in.system->attached_joysticks())
        if (!set_up_joystick(id)) break;

    g_in.mouse = g_in.system->create_mouse();
    if (!g_in.mouse) {
        raise(ZR_INPUT_MSG_MOUSE);
        return 0;
    }
    if (!ok(g_in.mouse->set_data_format(in::DataFormat::mouse))) {
        raise(ZR_INPUT_MSG_MOUSE_FORMAT);
        return 0;
    }
    // The mouse is held exclusively and only while the window is in the foreground; the keyboard
    // below is shared and readable in the background, so it is zr_input_activate that stops it
    // when the window loses focus.
    if (!ok(g_in.mouse->set_cooperative(g_zr_dsp_window, in::coop::exclusive | in::coop::foreground))) {
        raise(ZR_INPUT_MSG_MOUSE_COOPERATIVE);
        return 0;
    }
    g_in.keyboard = g_in.system->create_keyboard();
    if (!g_in.keyboard) {
        raise(ZR_INPUT_MSG_KEYBOARD);
        return 0;
    }
    if (!ok(g_in.keyboard->set_data_format(in::DataFormat::keyboard))) {
        raise(ZR_INPUT_MSG_KEYBOARD_FORMAT);
        return 0;
    }
    if (!ok(g_in.keyboard->set_cooperative(g_zr_dsp_window, in::coop::nonexclusive | in::coop::background))) {
        raise(ZR_INPUT_MSG_KEYBOARD_COOPERATIVE);
        return 0;
    }
    return 1;
}

// Devices go before the system that created them. The sink hook is cleared only if it still points
// at this module's function.
void zr_input_deinit() {
    release(g_in.mouse);
    release(g_in.keyboard);
    release(g_in.joystick);
    g_in.system.reset();
    g_in.joystick_present = 0;
    if (g_zr_sink_hooks.input_activate == zr_input_activate) g_zr_sink_hooks.input_activate = nullptr;
}

// The result says whether the joystick was read; mouse and keyboard failures do not show in it.
// Keyboard bytes are not cleared first because a successful read replaces the whole array.
int zr_input_poll() {
    std::memset(g_zr_input_joystick, 0, sizeof g_zr_input_joystick);
    if (g_in.clearing_mouse) std::memset(g_zr_input_mouse, 0, sizeof g_zr_input_mouse);
    if (g_in.mouse) poll_mouse();
    if (g_in.keyboard) poll_keyboard();
    return g_in.joystick_present && g_in.joystick ? poll_joystick() : 0;
}

// The joystick is not handled here; poll_joystick acquires it when a poll finds it unacquired.
void zr_input_activate(int active) {
    if (active) {
        if (g_in.mouse) {
            g_in.mouse->acquire();
            pl::win().show_cursor(false);
        }
        if (g_in.keyboard) g_in.keyboard->acquire();
    } else {
        if (g_in.mouse) {
            g_in.mouse->unacquire();
            pl::win().show_cursor(true);
        }
        if (g_in.keyboard) g_in.keyboard->unacquire();
    }
    // While input is off, key releases are not seen. Without clearing, a key held at the switch
    // would stay pressed in the arrays.
    clear_arrays();
    g_in.suspended = active ? 0 : 1;
}

int zr_input_window_hook(pl::Wnd hwnd, uint32_t msg, pl::WParam wp, pl::LParam) {
    switch (msg) {
        case pl::msg::activate:
            zr_input_activate(wp != 0);
            break;
        case pl::msg::setfocus:
        case pl::msg::lbuttondown:
            // Posted rather than called directly, so the activation runs from a later message,
            // after the handling of this one.
            pl::win().post_message(hwnd, ZR_INPUT_MSG_REACTIVATE, 0, 0);
            break;
        case ZR_INPUT_MSG_REACTIVATE:
            zr_input_activate(1);
            break;
        case pl::msg::killfocus:
        case pl::msg::entermenuloop:
        case pl::msg::entersizemove:
            zr_input_activate(0);
            break;
        case pl::msg::syscommand:
            if (wp == pl::sc::minimize) zr_input_activate(0);
            if (wp == pl::sc::restore) zr_input_activate(1);
            break;
        case pl::msg::setcursor:
            pl::win().show_cursor(g_in.suspended != 0);
            break;
        default:
            break;
    }
    return 1;
}

// Returns the byte's index plus 1, so that 0 can mean nothing pressed: mouse byte 4 gives 5. The
// number does not tell the device; mouse is searched first, then joystick, then keyboard.
int zr_input_any_pressed() {
    for (int i = 0; i < ZR_INPUT_DEVICE_BYTES; i++)
        if (g_zr_input_mouse[i]) return i + 1;
    for (int i = 0; i < ZR_INPUT_DEVICE_BYTES; i++)
        if (g_zr_input_joystick[i]) return i + 1;
    for (int i = 0; i < ZR_INPUT_KEYBOARD_BYTES; i++)
        if (g_zr_input_keyboard[i]) return i + 1;
    return 0;
}

// The value holds until the next successful keyboard read or clearing of the arrays overwrites it.
void zr_input_set_key(unsigned short code, unsigned char value) {
    // Byte 0 stays 0: every unbound control of a later player reads it.
    if (code > 0 && code < ZR_INPUT_KEYBOARD_BYTES) g_zr_input_keyboard[code] = value;
}

unsigned char zr_input_get_key(unsigned short code) {
    return code < ZR_INPUT_KEYBOARD_BYTES ? g_zr_input_keyboard[code] : 0;
}

// Without a mouse, out is left untouched.
void zr_input_get_mouse(ZR_MOUSE_READING *out) {
    if (!out || !g_in.mouse) return;
    const in::MouseState &m = g_in.last_mouse;
    out->dx = m.x;
    out->dy = m.y;
    out->dz = m.z;
    // One bit per button: buttons 0 and 2 held give 1 + 4 = 5.
    out->buttons = 0;
    for (int i = 0; i < 4; i++)
        if (m.buttons[i] & 0x80) out->buttons |= 1 << i;
}

int zr_input_check_joystick() {
    // The polls follow each other at once, so they sample one moment of the stick.
    int count = 0;
    for (int i = 0; i < kCalibrationPolls; i++) {
        zr_input_poll();
        if (g_zr_input_joystick[ZR_INPUT_UP] || g_zr_input_joystick[ZR_INPUT_DOWN]) count++;
        if (g_zr_input_joystick[ZR_INPUT_LEFT] || g_zr_input_joystick[ZR_INPUT_RIGHT]) count++;
    }
    if (count > kCalibrationLimit) {
        zr_dsp_error(kUncalibrated, "Warning!", 0);
        // Stops zr_input_poll from reading the joystick until zr_input_init finds one again.
        g_in.joystick_present = 0;
        return 0;
    }
    return 1;
}

int zr_input_acquire_joystick() {
    if (!g_in.joystick) {
        raise(ZR_INPUT_MSG_NO_JOYSTICK);
        return 0;
    }
    if (!ok(g_in.joystick->acquire())) {
        raise(ZR_INPUT_MSG_JOY_ACQUIRE);
        return 0;
    }
    return 1;
}

// Brings mouse and keyboard in line with the suspended flag, without changing the flag, the arrays
// or the cursor.
void zr_input_reacquire() {
    for (in::Device *d : {g_in.mouse.get(), g_in.keyboard.get()}) {
        if (!d) continue;
        if (g_in.suspended)
            d->unacquire();
        else
            d->acquire();
    }
}

// Mode 1 clears the mouse bytes before every poll, mode 2 lets movement add up; other values
// change nothing.
void zr_input_set_mouse_mode(unsigned char mode) {
    if (mode == 1) g_in.clearing_mouse = 1;
    if (mode == 2) g_in.clearing_mouse = 0;
}

// Lets the sums of adding mode fade: with amount 15, a byte of 100 becomes 85 and one of 10
// becomes 0. In clearing mode there is nothing to fade. The loop relies on the four direction
// indexes being consecutive, from up to right.
void zr_input_decay_mouse(unsigned char amount) {
    if (!g_in.mouse || g_in.clearing_mouse) return;
    for (int i = ZR_INPUT_UP; i <= ZR_INPUT_RIGHT; i++)
        g_zr_input_mouse[i] =
            g_zr_input_mouse[i] > amount ? static_cast<uint8_t>(g_zr_input_mouse[i] - amount) : 0;
}

void zr_input_clear_mouse() {
    if (g_in.mouse) std::memset(g_zr_input_mouse, 0, sizeof g_zr_input_mouse);
}
