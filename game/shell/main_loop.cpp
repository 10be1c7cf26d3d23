// The main loop with its passes, the 100 Hz timer tick and the game's window procedure.
#include <atomic>

#include "display/zr_dsp.h"
#include "game/front/front.h"
#include "game/shell/shell.h"
#include "input/zr_input.h"
#include "input/zr_play.h"
#include "level/level.h"
#include "platform/pl_input.h"
#include "sound/module/zr_snd.h"

namespace {

// The integers the timer thread reads: single aligned words written by the window thread only.
int32_t relaxed(int32_t &value) {
    return std::atomic_ref<int32_t>(value).load(std::memory_order_relaxed);
}

float frame_ticks() {
    return static_cast<float>(g_timing.pending_ticks.load() + 1);
}

bool frames_may_run() {
    return g_state.active && g_state.ready && g_shell.running;
}

// The attract animation in place of frames: any input leaves it (both Alt keys do not count, so
// that Alt+Enter and Alt+Tab pass), and its end starts the next attract item.
void picture_pass() {
    zr_input_poll();
    zr_input_set_key(pl::dik::lmenu, 0);
    zr_input_set_key(pl::dik::rmenu, 0);
    if (zr_input_any_pressed()) g_picture_state = 2;
    g_picture_state = picture_step(&g_picture, g_picture_state);
    if (!g_picture_state) picture_end(&g_picture);
}

void draw_and_present() {
    zr_input_poll();
    zr_play_update();
    if (g_flags.attract_mode && zr_input_any_pressed()) g_key_map[KEY_A] = 1;
    map_player1_controls(g_player1->control, g_shell.ticks_last_frame);
    if (g_flags.showing_countdown > 0.0f)
        draw_background(g_level_state.cam_x, g_level_state.cam_y);
    else
        render_frame();
    update_overlay(frame_ticks());
    present_frame();
    zr_dsp_show();
    countdown_input_delay(frame_ticks());
    g_shell.frames_drawn++;
}

// How long the peek may wait for an event. A timer tick ends the wait as soon as it has counted
// (the back end's timer wakes the window thread), so a frame starts with its tick and no sooner;
// a picture overlay keeps its own time and asks for less.
std::uint32_t wait_ms() {
    if (frames_may_run() && g_picture_state) return picture_wait_ms(&g_picture, g_picture_state);
    return SHELL_WAIT_MS;
}

}  // namespace

void game_timer_tick(std::uint32_t, void *) {
    if (relaxed(g_state.active) && relaxed(g_state.ready)) g_timing.pending_ticks.fetch_add(1);
    if (relaxed(g_state.music_on) && relaxed(g_state.sound_active))
        zr_snd_music_update(relaxed(g_shell.music_id));
}

int run_tick_phase() {
    int32_t pending = g_timing.pending_ticks.load();
    while (pending > SHELL_MAX_TICKS &&
           !g_timing.pending_ticks.compare_exchange_weak(pending, SHELL_MAX_TICKS)) {
    }
    while (pending < 0 && !g_timing.pending_ticks.compare_exchange_weak(pending, 0)) {
    }
    int n = 0;
    // Ticks that the timer adds meanwhile run in the same phase, up to a cap, so that a machine
    // slower than the timer still ends its phases and answers its window.
    while (g_timing.pending_ticks.load() > 0 && n < SHELL_MAX_PHASE_TICKS) {
        ++n;
        g_timing.tick_step = GAME_TICK_STEP;
        if (!g_flags.paused && g_front.game_over_countdown == 0.0f && g_flags.showing_countdown <= 0.0f)
            game_update();
        decay_analog_keys();
        g_timing.pending_ticks.fetch_sub(1);
    }
    return n;
}

int main_loop_pass(int *code) {
    pl::Msg m;
    if (pl::win().peek_message_wait(&m, wait_ms())) {
        if (m.msg == pl::msg::quit) {
            *code = static_cast<int>(m.wp);
            return 0;
        }
        pl::win().dispatch_message(m);
    }
    if (frames_may_run() && g_picture_state) {
        picture_pass();
        return 1;
    }
    if (!frames_may_run() || !g_timing.pending_ticks.load() || !g_front.attract_started || !g_key_map ||
        !g_player1)
        return 1;
    draw_and_present();
    if (g_picture_state) {  // the menu flow has just started a picture
        clear_frame_keys();
        return 1;
    }
    update_lives_and_escape(frame_ticks());
    g_shell.ticks_last_frame = run_tick_phase();
    clear_frame_keys();
    return 1;
}

pl::LResult game_window_hook(pl::Wnd wnd, std::uint32_t msg, pl::WParam wp, pl::LParam lp) {
    switch (msg) {
        case pl::msg::close:
            game_shutdown();
            break;
        case pl::msg::keydown: {
            auto set = [](int code) {
                if (g_key_map) g_key_map[code] = 1;
            };
            switch (static_cast<int>(wp)) {
                case pl::vk::tab:
                    set(KEY_TAB);
                    break;
                case pl::vk::return_:
                    if (g_flags.attract_mode) set(KEY_ENTER);
                    break;
                case pl::vk::escape:
                    set(KEY_ESC);
                    break;
                case 'P':
                    set(KEY_P);
                    break;
                case pl::vk::f7:
                    set(KEY_PAD_MINUS);
                    break;
                case pl::vk::f8:
                    set(KEY_PAD_PLUS);
                    break;
                case pl::vk::f1:
                    show_help(HELP_TOPIC_MAIN);
                    break;
                default:
                    break;
            }
            if (pl::win().async_key_down(pl::vk::control) && pl::win().async_key_down(pl::vk::shift)) {
                if (wp == 'A') g_sprite_smoothing = !g_sprite_smoothing;
                if (wp == 'I') g_player.invulnerable = !g_player.invulnerable;
                if (wp == 'L') set(KEY_F5);
            }
            break;
        }
        case pl::msg::command:
            switch (wp) {
                case CMD_BACK_TO_GAME:
                    pl::win().post_message(wnd, pl::msg::lbuttondown, 0, 0);
                    break;
                case CMD_EXIT:
                    pl::win().post_message(wnd, pl::msg::close, 0, 0);
                    break;
                case CMD_HELP_TOPICS:
                    show_help(HELP_TOPIC_MAIN);
                    break;
                case CMD_ABOUT:
                    pl::win().run_dialog("AboutBox", wnd, about_box_proc);
                    break;
                default:
                    break;
            }
            break;
        default:
            break;
    }
    zr_input_window_hook(wnd, msg, wp, lp);
    zr_snd_window_proc(wnd, msg, wp, lp);
    return zr_dsp_wndproc(wnd, msg, wp, lp);
}
