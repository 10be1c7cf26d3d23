// The window thread's wait for something to do: a window event, or a call of a periodic timer,
// whose thread ends the wait. An idle loop thus sleeps from one timer tick to the next instead of
// looking every millisecond.
#pragma once

#include <cstdint>

union SDL_Event;
struct SDL_Window;

namespace pl {

// Window thread, with nothing queued: waits until SDL has an event (true, the event in *e), a
// timer's call ends the wait (false), or max_ms have passed (false). When a timer's call has ended
// since the previous wait returned, it does not wait at all: that call's work may be what the
// caller has not yet looked at. On X11 (window is any of SDL's windows) the wait is for the X
// connection and the timer; an event that another thread pushes meanwhile is taken at the next
// tick.
bool sdl_wait_event(SDL_Event *e, std::uint32_t max_ms, SDL_Window *window);

// Timer threads, after each call of a timer's procedure: ends a wait under way, or the next one
// before it begins.
void sdl_timer_called();

// Tests: false has the window thread wait in SDL's own wait even on X11, as away from it.
void sdl_wait_on_x11(bool allowed);

// The window thread's waits so far: those that slept, and those skipped because a timer's call had
// come first.
struct SdlWaits {
    std::uint64_t slept = 0, skipped = 0;
};
SdlWaits sdl_waits();

}  // namespace pl
