// What the display tests on the SDL back end share: the game's application record over a small
// size list, with the integers the display publishes into.
#pragma once

#include <cstdint>

#include "display/zr_dsp.h"

namespace dsp_sdl {

// The display keeps a pointer to the record: the object must live until the display is shut down.
struct App {
    ZR_WINDOW_SIZE sizes[3] = {{320, 200, ZR_SIZE_LOWRES}, {640, 480, ZR_SIZE_HIGHRES}, {0, 0, 0}};
    int32_t active = 0, ready = 0, full = 0, low = 0, high = 0;
    ZR_DSP_APP app{};

    App(const char *class_name, const char *title) {
        app.class_name = class_name;
        app.title = title;
        app.window_sizes = sizes;
        app.x = app.y = -1;
        app.design_width = app.min_width = 320;
        app.design_height = app.min_height = 200;
        app.out_active = &active;
        app.out_ready = &ready;
        app.out_fullscreen = &full;
        app.out_lowres = &low;
        app.out_hires = &high;
        app.show_command = pl::sw::show;
    }
    App(const App &) = delete;
    App &operator=(const App &) = delete;
};

}  // namespace dsp_sdl
