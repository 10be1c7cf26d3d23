// The window thread's wait and the timer thread's wake. On X11 the window thread sleeps in poll on
// the X connection and an event counter of its own, which the timer thread writes: a tick wakes it
// straight away, without a message through the X server. Elsewhere it sleeps in SDL's wait, which
// the timer thread ends by pushing an SDL event of its own type.
//
// The timer thread counts its calls. The window thread says it waits before it looks at the
// count, and the timer thread counts before it looks whether anyone waits: either the window
// thread sees the call and does not wait, or the timer thread sees the wait and ends it (the
// counter stays readable and the pushed event queued until the window thread takes them), so no
// call is missed.
#include "platform/sdl/sdl_wait.h"

#include <SDL.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>

#include "platform/sdl/sdl_x11.h"

namespace pl {

namespace {

enum Waiting { none, on_x11, in_sdl };

std::atomic<std::uint64_t> g_calls{0};  // timer calls ended so far
std::atomic<int> g_waiting{none};       // how the window thread waits (or is about to)
std::atomic<Uint32> g_wake_type{0};     // the wake event's type, 0 until registered
std::atomic<bool> g_x11_allowed{true};
std::uint64_t g_seen = 0;  // window thread: the calls when the previous wait returned
SdlWaits g_waits;          // window thread

int wake_fd() {
    static const int fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    return fd;
}

Uint32 wake_type() {
    Uint32 type = g_wake_type.load();
    if (type) return type;
    type = SDL_RegisterEvents(1);
    if (type == static_cast<Uint32>(-1)) return 0;  // none left: SDL's waits end by time only
    g_wake_type.store(type);
    return type;
}

// Sleeps until the X connection has something to read, the timer writes the counter, or max_ms
// have passed; then takes what the connection brought.
bool wait_on_x11(SDL_Event *e, int x_fd, std::uint32_t max_ms) {
    pollfd fds[2] = {{x_fd, POLLIN, 0}, {wake_fd(), POLLIN, 0}};
    poll(fds, 2, static_cast<int>(max_ms));
    SDL_PumpEvents();
    return SDL_PeepEvents(e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1;
}

}  // namespace

bool sdl_wait_event(SDL_Event *e, std::uint32_t max_ms, SDL_Window *window) {
    int x_fd = -1;
    bool queued = false;
    const bool x11 = g_x11_allowed.load() && wake_fd() >= 0 && sdl_x11_connection(window, &x_fd, &queued);
    const Uint32 type = x11 ? 0 : wake_type();
    g_waiting.store(x11 ? on_x11 : in_sdl);
    bool got = false;
    if (g_calls.load() != g_seen) {
        g_waits.skipped++;
    } else if (!x11) {
        g_waits.slept++;
        got = SDL_WaitEventTimeout(e, static_cast<int>(max_ms)) == 1;
    } else if (queued || SDL_PeepEvents(e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1) {
        // Events read already, or pushed by another thread: nothing to wait for.
        got = queued
                  ? (SDL_PumpEvents(), SDL_PeepEvents(e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1)
                  : true;
    } else {
        g_waits.slept++;
        got = wait_on_x11(e, x_fd, max_ms);
    }
    g_waiting.store(none);
    if (x11) {
        std::uint64_t n;
        ssize_t r = read(wake_fd(), &n, sizeof n);  // the wake, taken (or nothing: it would block)
        (void)r;
    }
    g_seen = g_calls.load();
    if (got && type && e->type == type) return false;
    return got;
}

void sdl_timer_called() {
    g_calls.fetch_add(1);
    switch (g_waiting.load()) {
        case on_x11: {
            const std::uint64_t one = 1;
            ssize_t r = write(wake_fd(), &one, sizeof one);
            (void)r;
            break;
        }
        case in_sdl:
            if (const Uint32 type = g_wake_type.load()) {
                SDL_Event e{};
                e.type = type;
                SDL_PushEvent(&e);
            }
            break;
        default:
            break;
    }
}

void sdl_wait_on_x11(bool allowed) {
    g_x11_allowed.store(allowed);
}

SdlWaits sdl_waits() {
    return g_waits;
}

}  // namespace pl
