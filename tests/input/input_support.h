// Shared fixture of the input tests: a fresh headless back end and error registry, the input
// module started with reports off, and helpers for device states.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "foundation/zr_error.h"
#include "input/zr_input.h"
#include "input/zr_play.h"
#include "platform/headless/hl.h"
#include "platform/headless/hl_display.h"
#include "platform/headless/hl_input.h"

namespace zin {

inline pl::input::MouseState mouse(int x, int y, int button = -1) {
    pl::input::MouseState m;
    m.x = x;
    m.y = y;
    if (button >= 0) m.buttons[button] = 0x80;
    return m;
}

inline std::vector<std::uint8_t> keys(std::initializer_list<int> down) {
    std::vector<std::uint8_t> k(256, 0);
    for (int c : down) k[c] = 0x80;
    return k;
}

inline pl::input::JoyState joy(int x, int y, int button = -1) {
    pl::input::JoyState j;
    j.x = x;
    j.y = y;
    if (button >= 0) j.buttons[button] = 0x80;
    return j;
}

class InputTest : public ::testing::Test {
  protected:
    ZR_MODULE_CONFIG errors{0};
    ZR_INPUT_CONFIG cfg{0, 0};
    void SetUp() override {
        hl::reset();
        hl::display_reset();
        zr_error_init(&errors);
        g_zr_error_code = -1;
    }
    void TearDown() override { zr_input_deinit(); }
    // Started and switched on, as the display's open leaves it.
    void start() {
        ASSERT_EQ(zr_input_init(&cfg), 1);
        zr_input_activate(1);
    }
};

}  // namespace zin
