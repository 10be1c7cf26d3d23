// The SDL back end's wait for messages on a real (virtual) display: a 10 ms timer's ticks end the
// window thread's waits, one wait a tick and no more, also with a joystick attached; a tick that
// came before the wait began ends it at once, and a window event or a tick ends it while it
// sleeps. Skips itself when no display can be opened.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/pl.h"
#include "platform/pl_sdl.h"
#include "platform/pl_sdl_events.h"
#include "platform/pl_timer.h"
#include "platform/pl_window.h"
#include "platform/sdl/sdl_init.h"
#include "platform/sdl/sdl_wait.h"
#include "tests/platform/sdl_test_window.h"

// Xlib after the test framework, whose names its macros would take.
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace {

constexpr std::uint32_t kLongWaitMs = 30000;  // a wait that no working wake lets run out

std::atomic<int> g_ticks{0};
void count_tick(std::uint32_t, void *) {
    g_ticks.fetch_add(1);
}

// The times this thread gave up the processor of its own accord: every sleep, whoever ends it.
long thread_sleeps() {
    return sdl_test::status_number("/proc/thread-self/status", "voluntary_ctxt_switches:");
}

class SdlWait : public testing::Test {
  protected:
    void SetUp() override {
        pl::install_sdl();
        if (!std::getenv("DISPLAY") || !pl::sdl_ensure_video()) GTEST_SKIP() << "no display";
        wnd_ = sdl_test::open_window("ZRVANTO-WAIT", pl::ws::overlappedwindow, pl::Rect{0, 0, 320, 200});
        ASSERT_TRUE(wnd_.v);
    }
    void TearDown() override {
        if (wnd_.v) pl::win().destroy_window(wnd_);
        pl::win().unregister_class("ZRVANTO-WAIT");
    }
    // Takes what the window's creation queued, waiting for nothing.
    void drain() {
        pl::Msg m;
        while (pl::win().peek_message(&m, true)) pl::win().dispatch_message(m);
    }
    // A loop that does nothing but wait for messages while a 10 ms timer ticks 100 times: the
    // waits that slept and the times the thread slept in all.
    void run_100_ticks(std::uint64_t *waits, long *sleeps) {
        g_ticks = 0;
        std::uint32_t id = pl::timer().start_periodic(10, count_tick, nullptr);
        ASSERT_NE(id, 0u);
        const std::uint64_t slept = pl::sdl_waits().slept;
        const long before = thread_sleeps();
        pl::Msg m;
        while (g_ticks.load() < 100)
            if (pl::win().peek_message_wait(&m, 1000)) pl::win().dispatch_message(m);
        *sleeps = thread_sleeps() - before;
        *waits = pl::sdl_waits().slept - slept;
        pl::timer().kill(id);
    }
    pl::Wnd wnd_;
};

TEST_F(SdlWait, TicksEndTheWaitsOneWaitATick) {
    std::uint64_t waits = 0;
    long sleeps = 0;
    run_100_ticks(&waits, &sleeps);
    // Waits of up to a second that nothing ended would have slept once or twice in all; ticks
    // ending them sleep about once a tick, and the wait never looks in steps of its own.
    EXPECT_GE(waits, 20u);
    EXPECT_LE(waits, 150u);
    EXPECT_LE(sleeps, 150);
}

TEST_F(SdlWait, ATickBeforeTheWaitEndsItAtOnce) {
    pl::Msg m;
    pl::win().peek_message_wait(&m, 1);  // the last tick seen
    const pl::SdlWaits before = pl::sdl_waits();
    pl::sdl_timer_called();  // a tick whose work the loop has not looked at yet
    pl::win().peek_message_wait(&m, kLongWaitMs);
    EXPECT_EQ(pl::sdl_waits().slept, before.slept);
    EXPECT_EQ(pl::sdl_waits().skipped, before.skipped + 1);
}

// What ends a wait that would sleep for half a minute: a key from the X server and a tick in the
// wait on the X connection, a tick and an event another thread pushes in SDL's own wait (the one
// used away from X11).
TEST_F(SdlWait, AnEventOrATickEndsASleepingWait) {
    enum Source { x_key, tick, sdl_tick, sdl_push };
    const struct {
        const char *name;
        Source source;
    } cases[] = {{"a key from the X server", x_key},
                 {"a tick", tick},
                 {"a tick in SDL's wait", sdl_tick},
                 {"an event pushed in SDL's wait", sdl_push}};
    const unsigned long x_window = pl::sdl_x_window(wnd_);
    if (!x_window) GTEST_SKIP() << "not on X11";
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::atomic<bool> done{false};
        std::thread other([&] {
            Display *d = XOpenDisplay(nullptr);
            // Until the window thread has come back: the first one may come before it sleeps.
            while (!done.load()) {
                if (c.source == x_key && d) {
                    XEvent k{};
                    k.xkey.type = KeyPress;
                    k.xkey.window = x_window;
                    k.xkey.root = DefaultRootWindow(d);
                    k.xkey.same_screen = True;
                    k.xkey.keycode = XKeysymToKeycode(d, XK_Left);
                    XSendEvent(d, x_window, True, KeyPressMask, &k);
                    XFlush(d);
                } else if (c.source == sdl_push) {
                    pl::sdl_push_key(wnd_, "Left", true);
                } else {
                    pl::sdl_timer_called();
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            if (d) XCloseDisplay(d);
        });
        pl::Msg m;
        const std::uint64_t slept = pl::sdl_waits().slept;
        pl::sdl_wait_on_x11(c.source == x_key || c.source == tick);
        const auto start = std::chrono::steady_clock::now();
        const bool got = pl::win().peek_message_wait(&m, kLongWaitMs);
        const auto waited = std::chrono::steady_clock::now() - start;
        pl::sdl_wait_on_x11(true);
        done = true;
        other.join();
        EXPECT_LT(waited, std::chrono::milliseconds(kLongWaitMs / 2));  // it did not run out
        EXPECT_EQ(got, c.source == x_key || c.source == sdl_push);
        if (c.source == x_key) {
            EXPECT_EQ(m.msg, pl::msg::keydown);
        }
        EXPECT_LE(pl::sdl_waits().slept, slept + 1);
        drain();
    }
}

// Last: the joystick stays attached.
TEST_F(SdlWait, AJoystickDoesNotMakeTheWaitLook) {
    if (pl::sdl_attach_virtual_joystick() < 0) GTEST_SKIP() << "no virtual joystick";
    std::uint64_t waits = 0;
    long sleeps = 0;
    run_100_ticks(&waits, &sleeps);
    EXPECT_LE(waits, 150u);
    EXPECT_LE(sleeps, 150);  // SDL's wait, were it to poll the joystick, would sleep a millisecond at a time
}

}  // namespace
