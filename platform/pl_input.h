// Input devices: a system object that lists the attached joysticks and creates the keyboard, the
// mouse and joystick devices; each device takes a data format and a cooperative level, is
// acquired and read as a whole state. Keyboard states are 256 bytes indexed by scan code (0x80
// while down); mouse states carry the movement since the last read; joystick axes are scaled to
// the range and dead zone set on them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/pl.h"
#include "platform/pl_backend.h"

namespace pl {

enum class DiResult { ok, no_effect, input_lost, not_acquired, failed };

// Keyboard scan codes of the 256-byte keyboard state (extended keys 0x80 | code).
namespace dik {
constexpr int escape = 0x01, n1 = 0x02, n2 = 0x03, n3 = 0x04, n4 = 0x05, n5 = 0x06, n6 = 0x07, n7 = 0x08,
              n8 = 0x09, n9 = 0x0A, n0 = 0x0B, minus = 0x0C, equals = 0x0D, back = 0x0E, tab = 0x0F, q = 0x10,
              w = 0x11, e = 0x12, r = 0x13, t = 0x14, y = 0x15, u = 0x16, i = 0x17, o = 0x18, p = 0x19,
              lbracket = 0x1A, rbracket = 0x1B, return_ = 0x1C, lcontrol = 0x1D, a = 0x1E, s = 0x1F, d = 0x20,
              f = 0x21, g = 0x22, h = 0x23, j = 0x24, k = 0x25, l = 0x26, semicolon = 0x27, apostrophe = 0x28,
              grave = 0x29, lshift = 0x2A, backslash = 0x2B, z = 0x2C, x = 0x2D, c = 0x2E, v = 0x2F, b = 0x30,
              n = 0x31, m = 0x32, comma = 0x33, period = 0x34, slash = 0x35, rshift = 0x36, multiply = 0x37,
              lmenu = 0x38, space = 0x39, capital = 0x3A, f1 = 0x3B, f2 = 0x3C, f3 = 0x3D, f4 = 0x3E,
              f5 = 0x3F, f6 = 0x40, f7 = 0x41, f8 = 0x42, f9 = 0x43, f10 = 0x44, numlock = 0x45,
              scroll = 0x46, numpad7 = 0x47, numpad8 = 0x48, numpad9 = 0x49, subtract = 0x4A, numpad4 = 0x4B,
              numpad5 = 0x4C, numpad6 = 0x4D, add = 0x4E, numpad1 = 0x4F, numpad2 = 0x50, numpad3 = 0x51,
              numpad0 = 0x52, decimal = 0x53, oem_102 = 0x56, f11 = 0x57, f12 = 0x58, numpadenter = 0x9C,
              rcontrol = 0x9D, divide = 0xB5, sysrq = 0xB7, rmenu = 0xB8, pause = 0xC5, home = 0xC7,
              up = 0xC8, prior = 0xC9, left = 0xCB, right = 0xCD, end = 0xCF, down = 0xD0, next = 0xD1,
              insert = 0xD2, delete_ = 0xD3, lwin = 0xDB, rwin = 0xDC, apps = 0xDD;
}

namespace input {

enum class DataFormat { keyboard, mouse, joystick };
enum class Axis { x, y };

// Cooperative levels.
namespace coop {
constexpr std::uint32_t exclusive = 0x1, nonexclusive = 0x2, foreground = 0x4, background = 0x8;
}

struct MouseState {
    std::int32_t x = 0, y = 0, z = 0;  // movement since the last read; the wheel 120 a notch
    std::uint8_t buttons[4] = {};      // left, right, middle, fourth: 0x80 while down
};
struct JoyState {
    std::int32_t x = 0, y = 0, z = 0, rx = 0, ry = 0, rz = 0;
    std::int32_t sliders[2] = {};
    std::uint32_t pov[4] = {};
    std::uint8_t buttons[32] = {};
};
static_assert(sizeof(MouseState) == 16 && sizeof(JoyState) == 80);
constexpr std::size_t kKeyboardBytes = 256;

class Device {
  public:
    virtual ~Device() = default;
    virtual DiResult set_data_format(DataFormat format) = 0;
    virtual DiResult set_cooperative(Wnd window, std::uint32_t level) = 0;
    virtual DiResult acquire() = 0;  // no_effect when already acquired
    virtual DiResult unacquire() = 0;
    // The whole state into `out` (256 bytes, a MouseState or a JoyState by the data format).
    virtual DiResult state(void *out, std::size_t size) = 0;
    // Joysticks only; the other devices answer failed.
    virtual DiResult set_range(Axis axis, std::int32_t lo, std::int32_t hi) = 0;
    virtual DiResult set_deadzone(Axis axis, std::uint32_t ten_thousandths) = 0;
    virtual DiResult query_v2() = 0;  // the second-version interface (polling)
    virtual DiResult poll() = 0;      // no_effect for a device that needs no polling
};

struct JoystickId {
    int index = 0;
    std::string name;
};

class System {
  public:
    virtual ~System() = default;
    virtual std::vector<JoystickId> attached_joysticks() = 0;
    virtual std::unique_ptr<Device> create_keyboard() = 0;  // null on failure
    virtual std::unique_ptr<Device> create_mouse() = 0;
    virtual std::unique_ptr<Device> create_joystick(const JoystickId &id) = 0;
};

}  // namespace input

class InputService {
  public:
    virtual ~InputService() = default;
    virtual std::unique_ptr<input::System> create() = 0;  // null on failure
    // The menu loop has ended: the keys down now reach the keyboard's state again only once they
    // have been released and pressed anew (held_keys.h).
    virtual void hold_keys() {}
};

// The installed back end's input service.
InputService &inp();
InputService *headless_input_service();

}  // namespace pl
