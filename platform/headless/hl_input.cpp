// The headless input service: scripted device list and states, results by call name, faults from
// hl::fail.
#include "platform/headless/hl_input.h"

#include <cstring>
#include <deque>
#include <map>
#include <string>

#include "platform/headless/hl.h"
#include "platform/held_keys.h"

namespace {

using namespace pl;
using namespace pl::input;

// Simulates keyboard, mouse and joystick devices from queued states and scripted results. The
// service creates a system, which creates devices; each HlDevice only points at a DeviceState
// inside the one static InputState, where the hl functions queue data and read counters. Most
// calls first ask step for a scripted result or a fault and go on with their own work only on ok.
// A device must be acquired before state hands out data, and losing input ends the acquisition.
struct DeviceState {
    bool acquired = false;
    std::deque<std::vector<std::uint8_t>> states;
    std::vector<std::uint8_t> last;  // repeated once the queue is empty
    // Counts successful reads only; one that fails for whatever reason leaves it alone.
    int reads = 0;
};

struct InputState {
    int joysticks = 0;
    DeviceState keyboard, mouse;
    // The menu loop ended: the keys down in the keyboard's next state are held back (held_keys.h).
    bool hold_next = false;
    HeldKeys held;
    std::map<int, DeviceState> joystick;
    // The index of the joystick created last, which input_acquired and input_reads mean by
    // "joystick"; -1 before the first.
    int last_joystick = -1;
    std::map<std::string, std::deque<DiResult>> scripted;
};

InputState &st() {
    static InputState s;
    return s;
}

// A scripted result, else failed for an injected fault, else ok.
DiResult step(const std::string &call) {
    auto s = st().scripted.find(call);
    if (s != st().scripted.end() && !s->second.empty()) {
        DiResult r = s->second.front();
        s->second.pop_front();
        return r;
    }
    // A scripted result returns before this point and is not counted for hl::fail: with one result
    // scripted and a fault set on the 2nd call, it is the 3rd call that fails.
    return hl::should_fail(call.c_str()) ? DiResult::failed : DiResult::ok;
}

// Copies the raw object, so T must be trivially copyable. The length matches the sizeof that the
// device was created with.
template <class T>
std::vector<std::uint8_t> bytes_of(const T &v) {
    std::vector<std::uint8_t> b(sizeof v);
    std::memcpy(b.data(), &v, sizeof v);
    return b;
}

class HlDevice final : public Device {
  public:
    HlDevice(std::string kind, DeviceState *dev, std::size_t size)
        : kind_(std::move(kind)), dev_(dev), size_(size) {}
    // The record outlives the device, so it is released here; otherwise the next device on it
    // would find itself already acquired. Queued states and the read count stay.
    ~HlDevice() override { dev_->acquired = false; }

    DiResult set_data_format(DataFormat) override { return step(call("format")); }
    DiResult set_cooperative(Wnd, std::uint32_t) override { return step(call("cooperative")); }
    // Scripted results and faults come before the check for a repeated acquire. A scripted ok does
    // not force success: it goes on to the normal handling.
    DiResult acquire() override {
        DiResult r = step(call("acquire"));
        if (r != DiResult::ok) return r;
        if (dev_->acquired) return DiResult::no_effect;
        dev_->acquired = true;
        return DiResult::ok;
    }
    // Does not go through step, so it can be neither scripted nor made to fail.
    DiResult unacquire() override {
        if (!dev_->acquired) return DiResult::no_effect;
        dev_->acquired = false;
        return DiResult::ok;
    }
    DiResult state(void *out, std::size_t size) override {
        DiResult r = step(call("state"));
        // Later reads then answer not_acquired until the caller acquires again, which lets a test
        // follow the recovery path.
        if (r == DiResult::input_lost) dev_->acquired = false;
        if (r != DiResult::ok) return r;
        if (!dev_->acquired) return DiResult::not_acquired;
        if (!out || size != size_) return DiResult::failed;
        // Reached only after all the checks, so a failed read does not use up a queued state.
        if (!dev_->states.empty()) {
            dev_->last = std::move(dev_->states.front());
            dev_->states.pop_front();
        }
        // Clearing first makes a device with nothing queued so far read as idle, and fills the
        // rest when the state is shorter than the buffer.
        std::memset(out, 0, size);
        if (!dev_->last.empty()) std::memcpy(out, dev_->last.data(), std::min(dev_->last.size(), size));
        if (dev_ == &st().keyboard) {
            auto *keys = static_cast<std::uint8_t *>(out);
            // Taken from this state before filtering, so the keys to hold back are those down
            // right now. The flag waits through failed reads and is spent by the first successful
            // one.
            if (st().hold_next) st().held.hold(keys);
            st().hold_next = false;
            // Works on the caller's buffer; last keeps the raw keys, so a repeated state is
            // filtered afresh at each read.
            st().held.filter(keys);
        }
        dev_->reads++;
        return DiResult::ok;
    }
    // Refused on other devices before step is asked, so no scripted result is used up. The range
    // values are not kept.
    DiResult set_range(Axis a, std::int32_t, std::int32_t) override {
        return joystick() ? step(call(a == Axis::x ? "range_x" : "range_y")) : DiResult::failed;
    }
    DiResult set_deadzone(Axis a, std::uint32_t) override {
        return joystick() ? step(call(a == Axis::x ? "deadzone_x" : "deadzone_y")) : DiResult::failed;
    }
    DiResult query_v2() override { return joystick() ? step(call("v2")) : DiResult::failed; }
    DiResult poll() override {
        if (!joystick()) return DiResult::failed;
        DiResult r = step(call("poll"));
        if (r == DiResult::input_lost) dev_->acquired = false;
        if (r != DiResult::ok) return r;
        return dev_->acquired ? DiResult::ok : DiResult::not_acquired;
    }

  private:
    bool joystick() const { return kind_ == "joystick"; }
    // Builds the name that script_input and hl::fail go by, such as "di.joystick.poll".
    std::string call(const char *what) const { return "di." + kind_ + "." + what; }
    std::string kind_;
    // Not owned. It points into the static InputState, and std::map keeps its nodes in place as
    // joysticks are added.
    DeviceState *dev_;
    std::size_t size_;
};

class HlSystem final : public System {
  public:
    std::vector<JoystickId> attached_joysticks() override {
        std::vector<JoystickId> v;
        for (int i = 0; i < st().joysticks; i++)
            v.push_back(JoystickId{i, "Joystick " + std::to_string(i + 1)});
        return v;
    }
    std::unique_ptr<Device> create_keyboard() override {
        if (step("di.keyboard.create") != DiResult::ok) return nullptr;
        return std::make_unique<HlDevice>("keyboard", &st().keyboard, kKeyboardBytes);
    }
    std::unique_ptr<Device> create_mouse() override {
        if (step("di.mouse.create") != DiResult::ok) return nullptr;
        return std::make_unique<HlDevice>("mouse", &st().mouse, sizeof(MouseState));
    }
    std::unique_ptr<Device> create_joystick(const JoystickId &id) override {
        // The index is checked first, so a bad id uses up no scripted result: with 2 joysticks
        // only 0 and 1 get through.
        if (id.index < 0 || id.index >= st().joysticks || step("di.joystick.create") != DiResult::ok)
            return nullptr;
        st().last_joystick = id.index;
        return std::make_unique<HlDevice>("joystick", &st().joystick[id.index], sizeof(JoyState));
    }
};

class HlInput final : public InputService {
  public:
    std::unique_ptr<System> create() override {
        if (step("di.create") != DiResult::ok) return nullptr;
        return std::make_unique<HlSystem>();
    }
    void hold_keys() override { st().hold_next = true; }
};

}  // namespace

namespace pl {
InputService *headless_input_service() {
    static HlInput s;
    return &s;
}
}  // namespace pl

namespace hl {

void input_reset() {
    // Devices still held keep pointing at these records; only their contents start again.
    InputState &s = st();
    s.joysticks = 0;
    s.keyboard = DeviceState{};
    s.mouse = DeviceState{};
    s.hold_next = false;
    s.held.clear();
    // Clears the records one by one; emptying the map would destroy those that live joystick
    // devices point at.
    for (auto &j : s.joystick) j.second = DeviceState{};
    s.last_joystick = -1;
    s.scripted.clear();
}
void set_joysticks(int count) {
    st().joysticks = count;
}
// Pads with zeros or cuts to kKeyboardBytes, so a test may give just the leading keys.
void queue_keyboard(const std::vector<std::uint8_t> &keys) {
    std::vector<std::uint8_t> k(kKeyboardBytes, 0);
    std::memcpy(k.data(), keys.data(), std::min(keys.size(), k.size()));
    st().keyboard.states.push_back(k);
}
void queue_mouse(const MouseState &state) {
    st().mouse.states.push_back(bytes_of(state));
}
// The index is not compared with the joystick count, so states can be queued before the joystick
// is attached or created.
void queue_joystick(int index, const JoyState &state) {
    st().joystick[index].states.push_back(bytes_of(state));
}
// Results queue up per full call name, and ok lets a call through: ok then input_lost on
// "di.mouse.state" makes the second read lose the device.
void script_input(const char *call, DiResult result) {
    st().scripted[call].push_back(result);
}
// A null or unknown name answers false, as does "joystick" before one has been created.
bool input_acquired(const char *device) {
    std::string d = device ? device : "";
    if (d == "keyboard") return st().keyboard.acquired;
    if (d == "mouse") return st().mouse.acquired;
    if (d == "joystick" && st().last_joystick >= 0) return st().joystick[st().last_joystick].acquired;
    return false;
}
int input_reads(const char *device) {
    std::string d = device ? device : "";
    if (d == "keyboard") return st().keyboard.reads;
    if (d == "mouse") return st().mouse.reads;
    if (d == "joystick" && st().last_joystick >= 0) return st().joystick[st().last_joystick].reads;
    return 0;
}

}  // namespace hl
