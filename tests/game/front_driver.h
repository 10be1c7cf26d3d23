// The main loop's frame and picture passes as a test drives them: scripted controls and "any
// input" in place of the input devices, the pending ticks set by the test in place of the timer
// thread, and the present step a call the test chooses (a counter, or the display's own).
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>

#include "display/picture/zr_flic.h"
#include "game/front/front.h"
#include "level/level.h"

namespace fd {

struct Driver {
    uint8_t controls[CONTROL_COUNT] = {};
    bool any_input = false;                    // some input device reports a press
    int ticks_last_frame = 0;                  // n of the previous frame
    int frames = 0;                            // frames drawn
    int pictures = 0;                          // picture passes run
    int ticks = 0;                             // game ticks run in all
    std::function<void()> present = [] {};     // present_frame and the display's show
    std::function<void()> after_tick = [] {};  // called after every tick the game ran

    // One pass of the loop; true when it drew a frame.
    bool pass() {
        if (g_picture_state) {
            ++pictures;
            if (any_input) g_picture_state = 2;
            if (!picture_step(&g_picture, g_picture_state)) picture_end(&g_picture);
            return false;
        }
        if (g_timing.pending_ticks.load() == 0 || !g_front.attract_started) return false;
        if (g_flags.attract_mode && any_input && g_key_map) g_key_map[KEY_A] = 1;
        map_player1_controls(controls, ticks_last_frame);
        if (g_flags.showing_countdown > 0.0f) {
            if (g_flags.level_loaded)
                draw_background(g_level_state.cam_x, g_level_state.cam_y);
            else if (g_back_buffer)
                std::memset(g_back_buffer, 0, static_cast<size_t>(g_view.maxx + 1) * (g_view.maxy + 1));
        } else {
            render_frame();
        }
        update_overlay(frame_ticks());
        present();
        countdown_input_delay(frame_ticks());
        ++frames;
        if (g_picture_state) {
            clear_frame_keys();
            return true;
        }
        update_lives_and_escape(frame_ticks());
        int32_t pending = g_timing.pending_ticks.load();
        g_timing.pending_ticks.store(pending > 20 ? 20 : pending < 0 ? 0 : pending);
        ticks_last_frame = 0;
        while (g_timing.pending_ticks.load() > 0) {
            ++ticks_last_frame;
            g_timing.tick_step = GAME_TICK_STEP;
            if (!g_flags.paused && g_front.game_over_countdown <= 0.0f && g_flags.showing_countdown <= 0.0f) {
                game_update();
                after_tick();
            }
            decay_analog_keys();
            g_timing.pending_ticks.fetch_sub(1);
        }
        ticks += ticks_last_frame;
        clear_frame_keys();
        return true;
    }
    // A frame with ticks pending, as the timer would have left them.
    bool frame(int pending = 1) {
        g_timing.pending_ticks.store(pending);
        return pass();
    }
    static double frame_ticks() { return static_cast<double>(g_timing.pending_ticks.load() + 1); }
};

}  // namespace fd
