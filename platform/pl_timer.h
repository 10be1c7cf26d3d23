// Periodic timers. A timer calls its procedure every period on a thread of its own; kill returns
// only after a running call has finished, so nothing runs once it returns (a kill from inside the
// procedure itself only stops further calls).
#pragma once

#include <cstdint>

#include "platform/pl_backend.h"

namespace pl {

using TimerProc = void (*)(std::uint32_t id, void *user);

class TimerService {
  public:
    virtual ~TimerService() = default;
    // Id of the new timer, 0 on failure ("timer.start").
    virtual std::uint32_t start_periodic(std::uint32_t period_ms, TimerProc proc, void *user) = 0;
    virtual void kill(std::uint32_t id) = 0;  // unknown or 0: nothing
};

TimerService &timer();
TimerService *headless_timer_service();  // the virtual clock's timers

// The thread timer that the SDL back end uses: absolute deadlines, periods missed by more than
// about 100 ms are skipped rather than run in a burst.
TimerService *thread_timer_service();
// Called on a thread timer's thread after each call of its procedure (the SDL back end ends the
// window thread's wait with it, so that the window sees the call's work at once); null for none.
void set_thread_timer_wake(void (*wake)());

}  // namespace pl
