// The headless timer service: timers fire on the calling thread when the virtual clock has passed
// their deadline (peek_message and hl::run_timers look), as often as they are due.
#include <vector>

#include "platform/headless/hl.h"
#include "platform/headless/hl_display.h"
#include "platform/headless/hl_services.h"
#include "platform/pl_timer.h"

namespace {

using namespace pl;

struct VTimer {
    std::uint32_t id = 0, period = 0, next = 0;
    TimerProc proc = nullptr;
    void *user = nullptr;
};

struct TimerState {
    std::vector<VTimer> timers;
    std::uint32_t next_id = 1;
    bool running = false;
};

TimerState &ts() {
    static TimerState s;
    return s;
}

class HeadlessTimer final : public TimerService {
  public:
    std::uint32_t start_periodic(std::uint32_t period_ms, TimerProc proc, void *user) override {
        if (!proc || period_ms == 0 || hl::should_fail("timer.start")) return 0;
        VTimer t;
        t.id = ts().next_id++;
        t.period = period_ms;
        t.next = hl::now() + period_ms;
        t.proc = proc;
        t.user = user;
        ts().timers.push_back(t);
        return t.id;
    }
    void kill(std::uint32_t id) override {
        auto &v = ts().timers;
        for (auto it = v.begin(); it != v.end(); ++it)
            if (it->id == id) {
                v.erase(it);
                return;
            }
    }
};

}  // namespace

namespace pl {
TimerService *headless_timer_service() {
    static HeadlessTimer service;
    return &service;
}
}  // namespace pl

namespace hl {
void timer_reset() {
    ts() = TimerState{};
}
void run_timers() {
    TimerState &s = ts();
    if (s.running) return;  // a procedure that pumps messages does not run timers again
    s.running = true;
    bool fired = true;
    while (fired) {
        fired = false;
        for (std::size_t i = 0; i < s.timers.size(); i++) {
            VTimer t = s.timers[i];
            if (static_cast<std::int32_t>(hl::now() - t.next) < 0) continue;
            s.timers[i].next = t.next + t.period;
            t.proc(t.id, t.user);  // may kill timers; the loop looks again
            fired = true;
            break;
        }
    }
    s.running = false;
}
int timers_running() {
    return static_cast<int>(ts().timers.size());
}
}  // namespace hl
