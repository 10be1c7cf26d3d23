// Controls of the headless window, video and timer services, for tests only: scripted screen and
// work area, mode list and desktop mode, captured frames and splash paints, the message queue, and
// timers fired from the virtual clock.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/menu_loop.h"
#include "platform/pl_timer.h"
#include "platform/pl_video.h"
#include "platform/pl_window.h"

namespace hl {

// Fresh window, video, OpenGL, timer and input state: no windows, classes or menus, an empty queue, screen
// 1024 x 768 with a work area above a 28-pixel task bar, metrics frame 4, caption 19, menu bar 19,
// the desktop mode 1024 x 768 x 32 and the default mode list, no timers.
void display_reset();

// Window metrics and the screen.
struct Metrics {
    std::int32_t frame = 4;   // each side of a sizing frame
    std::int32_t border = 1;  // each side of a thin border or dialog frame
    std::int32_t caption = 19;
    std::int32_t menu_bar = 19;
};
void set_metrics(const Metrics &m);
void set_screen(std::int32_t w, std::int32_t h, pl::Rect work_area);
void set_other_instance(bool running);  // other_instance_raise answers it
int raise_requests();                   // how many times another instance was asked to raise
// The session's quit, as a signal (SIGINT, SIGTERM) brings it: the next look at the queue posts
// one close message to the main window.
void quit_event();
void set_key_down(int vk, bool down);  // async_key_down

// The queue.
std::vector<pl::Msg> queued();  // posted messages not yet taken, oldest first
void clear_queue();
bool quit_posted(int *code);
// Dispatches every queued message (and paints) until the queue is empty; at most `limit` of them.
int pump(int limit = 1000);

// Windows.
struct WindowInfo {
    bool alive = false, visible = false, iconic = false, topmost = false;
    std::string class_name, title;
    std::uint32_t style = 0;
    pl::Rect outer;
    pl::Menu menu;
};
WindowInfo window_info(pl::Wnd w);
bool cursor_shown();

// The menu loop. A click on bar item `bar` (-1: outside the menus) opens it (through
// SC_MOUSEMENU when the loop is not running yet), then a click on `item` (>= 0) of the innermost
// popup open; a key goes to the running menu.
void menu_click(int bar, int item = -1);
void menu_key(int vk);
pl::MenuLoopState menu_state();

// Dialogs shown by run_dialog, and the button each answers (queued; with none left id::ok).
const std::vector<pl::DialogView> &dialogs();
void script_dialog_answer(int button);

// Splash paints.
struct PictureFrame {
    pl::Wnd wnd;
    std::int32_t width = 0, height = 0;
    std::vector<std::uint8_t> pixels;
    std::vector<pl::Rgb> palette;
    std::string text;
    pl::Point text_at;
    pl::Rgb text_color;
};
const std::vector<PictureFrame> &pictures();

// Video.
void set_modes(const std::vector<pl::VideoMode> &modes);  // enumeration order
void set_desktop(const pl::VideoMode &mode);
void set_standard_vga_caps(bool caps);
void set_pitch_padding(std::int32_t bytes);
void lose_surfaces();  // the primary chain answers surface_lost until restored
void set_restore_allowed(bool allowed);

// Every presented picture; only the last few keep their pixels.
struct Frame {
    std::uint32_t time = 0;
    std::int32_t width = 0, height = 0, bpp = 0;
    bool fullscreen = false;
    std::vector<std::uint8_t> pixels;  // rows of width x bytes per pixel, no padding
    std::vector<pl::Rgb> palette;      // 256 entries
};
int frame_count();
const Frame &last_frame();
void clear_frames();
bool video_fullscreen();  // the device shows a flipping chain
pl::VideoMode video_mode_in_force();

// Timers: every timer whose deadline the virtual clock has passed runs (as often as it is due).
// peek_message runs them too.
void run_timers();
int timers_running();

}  // namespace hl
