// The end-to-end harness: the whole program in-process on the headless back end. Each test gets a
// fresh back end and a fresh folder holding the built data tree; the program starts as its entry
// point starts it, and the harness then runs the main loop's passes while it moves the virtual
// clock on in 1 ms steps, so that the 10 ms timer and everything behind it run as in play.
// Keys reach the program as the window system and the input devices give them.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "display/dsp_core.h"
#include "display/zr_dsp.h"
#include "foundation/zr_mem.h"
#include "game/front/front.h"
#include "game/shell/shell.h"
#include "platform/headless/hl.h"
#include "platform/headless/hl_audio.h"
#include "platform/headless/hl_display.h"
#include "platform/headless/hl_input.h"
#include "platform/pl_input.h"
#include "platform/pl_window.h"
#include "tests/tools/datatree_support.h"
#include "tools/datatree/datatree.h"

namespace e2e {

// The data tree, built once per test program.
using dtt::tree;

inline char g_instance;

class Program : public ::testing::Test {
  protected:
    bool quit = false;
    int quit_code = -1;
    std::vector<uint8_t> keys = std::vector<uint8_t>(256, 0);

    void SetUp() override {
        hl::reset();
        hl::display_reset();
        hl::input_reset();
        zr_dsp_reset_state();
        // What a fresh process holds before the start-up.
        sim_reset();
        front_reset();
        ASSERT_TRUE(dt_write(tree(), "."));
    }
    void TearDown() override {
        if (!quit && g_shell.started) close_and_finish();
    }

    int start() { return shell_start_up(&g_instance, "", pl::sw::shownormal); }
    void start_ok() {
        ASSERT_EQ(start(), 1);
        ASSERT_TRUE(hl::boxes().empty()) << boxes();
        activate();
    }
    // A new game chosen from the menu that any input opens, after `attract_ms` of the attract
    // mode, and run on for 4 s.
    void start_new_game(int attract_ms) {
        start_ok();
        run(attract_ms);
        tap(pl::dik::space);  // any input opens the menu
        run(1500);
        tap(pl::dik::return_);  // "New game"
        ASSERT_EQ(g_flags.attract_mode, 0);
        run(4000);
    }
    // The window gains the focus, as the window system tells a window that it shows.
    void activate() { pl::win().post_message(g_zr_dsp_window, pl::msg::activate, pl::wa::active, 0); }

    // One main-loop pass; false once the quit message was taken.
    bool pass() {
        if (quit) return false;
        if (!main_loop_pass(&quit_code)) quit = true;
        return !quit;
    }
    // ms of virtual time: each millisecond the clock moves on and the loop runs a few passes (the
    // first takes what the timer posted, the next draws when a tick is pending).
    void run(int ms) {
        for (int i = 0; i < ms && !quit; ++i) {
            hl::advance(1);
            for (int k = 0; k < 3 && pass(); ++k) {
            }
        }
    }
    // Runs passes until the quit message is taken (at most limit passes).
    void finish(int limit = 10000) {
        for (int i = 0; i < limit && pass(); ++i) hl::advance(1);
    }
    void close_and_finish() {
        pl::win().post_message(g_zr_dsp_window, pl::msg::close, 0, 0);
        finish();
    }

    // A key as the window system gives it (virtual key) and as the keyboard device reads it.
    void key_message(int vk) { pl::win().post_message(g_zr_dsp_window, pl::msg::keydown, vk, 0); }
    void hold(int dik, bool down) {
        keys[dik] = down ? 0x80 : 0;
        hl::queue_keyboard(keys);
    }
    // Pressed for ms of virtual time, then released.
    void tap(int dik, int ms = 30) {
        hold(dik, true);
        run(ms);
        hold(dik, false);
        run(ms);
    }

    static std::string boxes() {
        std::string all;
        for (const hl::Box &b : hl::boxes()) all += "[" + b.text + "]";
        return all;
    }
};

// The loudest sample of what the audio device played.
inline int audio_peak(const std::vector<int16_t> &samples) {
    int peak = 0;
    for (int16_t s : samples) peak = std::max(peak, std::abs(static_cast<int>(s)));
    return peak;
}

}  // namespace e2e
