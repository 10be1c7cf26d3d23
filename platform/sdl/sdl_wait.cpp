// The window thread's wait and the timer thread's wake. The timer thread counts its calls and,
// while the window thread waits, pushes an SDL event of its own type, which SDL's wait returns on.
// The window thread says it waits before it looks at the count and the timer thread counts before
// it looks whether anyone waits, so either the window thread sees the call and does not wait, or
// the timer thread sees the wait and ends it: no call is missed.
#include "platform/sdl/sdl_wait.h"

#include <SDL.h>

#include <atomic>

namespace pl {

namespace {

std::atomic<std::uint64_t> g_calls{0};  // timer calls ended so far
std::atomic<bool> g_waiting{false};     // the window thread is in (or about to enter) its wait
std::atomic<Uint32> g_wake_type{0};     // the wake event's type, 0 until registered
std::uint64_t g_seen = 0;               // window thread: the calls when the previous wait returned
SdlWaits g_waits;                       // window thread

Uint32 wake_type() {
    Uint32 type = g_wake_type.load();
    if (type) return type;
    type = SDL_RegisterEvents(1);
    if (type == static_cast<Uint32>(-1)) return 0;  // none left: waits end by time only
    g_wake_type.store(type);
    return type;
}

}  // namespace

bool sdl_wait_event(SDL_Event *e, std::uint32_t max_ms) {
    const Uint32 type = wake_type();
    g_waiting.store(true);
    bool got = false;
    if (g_calls.load() != g_seen) {
        g_waits.skipped++;
    } else {
        g_waits.slept++;
        got = SDL_WaitEventTimeout(e, static_cast<int>(max_ms)) == 1;
    }
    g_waiting.store(false);
    g_seen = g_calls.load();
    return got && (!type || e->type != type);
}

void sdl_timer_called() {
    g_calls.fetch_add(1);
    const Uint32 type = g_wake_type.load();
    if (!type || !g_waiting.load()) return;
    SDL_Event e{};
    e.type = type;
    SDL_PushEvent(&e);
}

SdlWaits sdl_waits() {
    return g_waits;
}

}  // namespace pl
