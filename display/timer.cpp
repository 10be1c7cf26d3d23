// The display's periodic timer: one at a time, started with the game's tick callback and stopped
// first at shutdown. The stop waits for a running callback, so nothing the callback uses may be
// freed before it returns, and nothing runs after.
#include "display/dsp_core.h"
#include "foundation/zr_sink.h"

namespace {

const char kTimerFailed[] = "Timer Init failed. You should restart Windows and try again";
unsigned g_timer_id = 0;

// The process exit stops a timer that is still running.
void stop_at_exit() {
    zr_timer_stop(&g_timer_id);
}

}  // namespace

unsigned zr_timer_start(pl::TimerProc callback, unsigned period_ms) {
    // One timer at a time: a second start would double the tick rate.
    if (g_timer_id != 0) return 0;
    unsigned id = pl::timer().start_periodic(period_ms, callback, nullptr);
    if (id == 0) {
        zr_dsp_fatal(kTimerFailed);
        return 0;
    }
    g_timer_id = id;
    pl::add_stop_hook(stop_at_exit);
    return id;
}

void zr_timer_stop(unsigned *id) {
    if (!id) return;
    if (*id != 0) {
        pl::timer().kill(*id);
        if (*id == g_timer_id) g_timer_id = 0;
    }
    *id = 0;
}
