// The player registry: default bindings, set-up of configurations, the control bytes computed
// from the state arrays, removal and the codes that name no control.
#include <cstring>

#include "tests/input/input_support.h"

namespace {

using zin::InputTest;

// The values index the control bytes of a player record and follow the order of the codes passed
// to zr_play_setup, so one number serves for both the binding and the byte it drives.
enum { UP, DOWN, LEFT, RIGHT, C5, C6, FIRE, ACTION };

// The tests write device state straight into the three global arrays and call zr_play_update, so
// no polling stands between a pressed key and the control byte being checked.
class PlayerTest : public InputTest {
  protected:
    ZR_PLAYER_CONFIG pcfg{0};
    ZR_PLAYER p1{}, p2{};
    void SetUp() override {
        InputTest::SetUp();
        clear();
        // A fatal failure here keeps the test body from running, so no test works on a registry
        // that failed to start.
        ASSERT_EQ(zr_play_init(&pcfg), 1);
    }
    void TearDown() override {
        // Reverse of SetUp: the registry ends before the base fixture takes down what it set up
        // first.
        zr_play_deinit();
        InputTest::TearDown();
    }
    static void clear() {
        std::memset(g_zr_input_keyboard, 0, sizeof g_zr_input_keyboard);
        std::memset(g_zr_input_mouse, 0, sizeof g_zr_input_mouse);
        std::memset(g_zr_input_joystick, 0, sizeof g_zr_input_joystick);
    }
    // The game's binding of player 1 (action on B).
    void bind_game_keys() {
        // The codes are all keyboard codes and replace only the keyboard bindings. The default
        // mouse and joystick bindings stay, which the mouse button 2 case below relies on.
        ASSERT_EQ(zr_play_setup(&p1, 1, 0xC8, 0xD0, 0xCB, 0xCD, 0x17, 0x18, 0x39, 0x30), 1);
    }
};

TEST_F(PlayerTest, ControlBytesFromTheBoundDevices) {
    ASSERT_EQ(zr_play_register(&p1), 1);
    bind_game_keys();
    struct Case {
        const char *what;
        int keyboard, mouse, joystick;  // byte set, -1 none
        uint8_t value;                  // the value written into mouse/joystick bytes
        int control;
        uint8_t expected;
    };
    // Devices bound to one control are ORed, not added or ranked: the Left arrow gives 0x80 and a
    // mouse move of 20 is 0x14, so LEFT reads 0x94. A lone analogue value passes through
    // unchanged, as the 12 does.
    const Case cases[] = {
        {"B gives action", 0x30, -1, -1, 0, ACTION, 0x80},
        {"mouse button 2 still gives action", -1, 7, -1, 0x80, ACTION, 0x80},
        {"Enter gives nothing", 0x1C, -1, -1, 0, ACTION, 0},
        {"Left arrow ORed with a mouse move left", 0xCB, 2, -1, 20, LEFT, 0x94},
        {"joystick deflection", -1, -1, 3, 12, RIGHT, 12},
        {"joystick button 1 fires", -1, -1, 6, 0x80, FIRE, 0x80},
        {"control5 on I", 0x17, -1, -1, 0, C5, 0x80},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        clear();
        if (c.keyboard >= 0) g_zr_input_keyboard[c.keyboard] = 0x80;
        if (c.mouse >= 0) g_zr_input_mouse[c.mouse] = c.value;
        if (c.joystick >= 0) g_zr_input_joystick[c.joystick] = c.value;
        zr_play_update();
        EXPECT_EQ(p1.control[c.control], c.expected);
        // The other controls must stay 0, which catches an input that reaches more than the
        // control it is bound to.
        for (int k = 0; k < ZR_PLAY_CONTROLS; k++)
            if (k != c.control) {
                EXPECT_EQ(p1.control[k], 0) << k;
            }
    }
}

TEST_F(PlayerTest, LaterConfigurationsShowOnlyWithoutEarlierInput) {
    ASSERT_EQ(zr_play_register(&p1), 1);
    bind_game_keys();
    // Configuration 2 gets a code for FIRE only; -1 stands for no code and raises no error.
    // Configuration 1 has FIRE on 0x39, which is not pressed, so the byte can come only from 0x1D.
    ASSERT_EQ(zr_play_setup(&p1, 2, -1, -1, -1, -1, -1, -1, 0x1D, -1), 1);
    g_zr_input_keyboard[0x1D] = 0x80;
    zr_play_update();
    EXPECT_EQ(p1.control[FIRE], 0x80);
    // Configuration 3 is not in use: its default bindings show nothing.
    clear();
    g_zr_input_joystick[0] = 9;  // the default joystick up, also bound in configuration 1
    zr_play_update();
    EXPECT_EQ(p1.control[UP], 9);
    // Registration zeroed the record; the owner areas stay untouched by updates.
    EXPECT_EQ(p1.owner_head[0], 0);
    // Nonzero marks, because an update that cleared the whole record would go unnoticed on bytes
    // that are already 0.
    p1.owner_head[5] = 0x55;
    p1.owner_tail[455] = 0x66;
    zr_play_update();
    EXPECT_EQ(p1.owner_head[5], 0x55);
    EXPECT_EQ(p1.owner_tail[455], 0x66);
}

TEST_F(PlayerTest, ASecondPlayerGetsTheLaterKeysAndByteZero) {
    ASSERT_EQ(zr_play_register(&p1), 1);
    ASSERT_EQ(zr_play_register(&p2), 1);
    // Listed in control order, UP to ACTION. Player 2 is never set up here, so these are the
    // bindings registration itself gave.
    const int keys[] = {0x11, 0x1F, 0x1E, 0x20, 0x13, 0x21, 0x2A, 0x1D};
    for (int c = 0; c < ZR_PLAY_CONTROLS; c++) {
        SCOPED_TRACE(c);
        clear();
        g_zr_input_keyboard[keys[c]] = 0x80;
        zr_play_update();
        EXPECT_EQ(p2.control[c], 0x80);
    }
    // The mouse and joystick move player 1 only; byte 0 is what player 2's other bindings read.
    clear();
    std::memset(g_zr_input_mouse, 0x80, sizeof g_zr_input_mouse);
    std::memset(g_zr_input_joystick, 0x20, sizeof g_zr_input_joystick);
    // If this left byte 0 pressed, the bindings that read it would show up in player 2's controls,
    // which are expected to stay 0.
    zr_input_set_key(0, 0x80);
    zr_play_update();
    for (int c = 0; c < ZR_PLAY_CONTROLS; c++) EXPECT_EQ(p2.control[c], 0) << c;
    // Mouse and joystick ORed: 0x80 | 0x20 is 0xA0.
    EXPECT_EQ(p1.control[UP], 0xA0);
    // A removal does not bring the first player's bindings back.
    ASSERT_EQ(zr_play_remove(&p2), 1);
    ZR_PLAYER p3{};
    ASSERT_EQ(zr_play_register(&p3), 1);
    clear();
    g_zr_input_keyboard[0xC8] = 0x80;
    zr_play_update();
    EXPECT_EQ(p3.control[UP], 0);
}

TEST_F(PlayerTest, SetupFailuresAndCodes) {
    ASSERT_EQ(zr_play_register(&p1), 1);
    struct Case {
        int configuration;
        ZR_PLAYER *player;
        int result, message;
    };
    // Configurations run from 1 to 5. The number is checked before the player, so 6 with a null
    // player reports the configuration. The last row expects -1, the value preset below, meaning
    // that no error was written.
    const Case cases[] = {{0, &p1, 0, ZR_PLAY_MSG_CONFIGURATION},
                          {6, nullptr, 0, ZR_PLAY_MSG_CONFIGURATION},
                          {1, nullptr, 0, ZR_PLAY_MSG_NULL_PLAYER},
                          {1, &p2, 0, ZR_PLAY_MSG_NOT_REGISTERED},
                          {5, &p1, 1, -1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.configuration);
        g_zr_error_code = -1;
        EXPECT_EQ(zr_play_setup(c.player, c.configuration, -1, -1, -1, -1, -1, -1, -1, -1), c.result);
        EXPECT_EQ(g_zr_error_code, c.message);
    }
    // A bad code mid-setup reports and leaves that control; the codes before and after are set.
    for (int bad : {256, 438, 538, -2, 399}) {
        SCOPED_TRACE(bad);
        g_zr_error_code = -1;
        // The result is still 1 with a bad code, so a caller learns of it only from
        // g_zr_error_code.
        EXPECT_EQ(zr_play_setup(&p1, 1, 0x10, bad, 0x12, -1, -1, -1, -1, -1), 1);
        EXPECT_EQ(g_zr_error_code, ZR_PLAY_MSG_NO_CONTROL);
        clear();
        g_zr_input_keyboard[0x10] = g_zr_input_keyboard[0xD0] = g_zr_input_keyboard[0x12] = 0x80;
        zr_play_update();
        EXPECT_EQ(p1.control[UP], 0x80);
        EXPECT_EQ(p1.control[DOWN], 0x80);  // still the default Down arrow
        EXPECT_EQ(p1.control[LEFT], 0x80);
    }
    // A state byte is found by taking the device's base from the code: 437 - 400 is mouse byte 37.
    EXPECT_EQ(zr_play_code_to_state(437), g_zr_input_mouse + 37);
    EXPECT_EQ(zr_play_code_to_state(500), g_zr_input_joystick);
    EXPECT_EQ(zr_play_code_to_state(255), g_zr_input_keyboard + 255);
    g_zr_error_code = -1;
    EXPECT_EQ(zr_play_code_to_state(300), nullptr);
    EXPECT_EQ(g_zr_error_code, ZR_PLAY_MSG_NO_CONTROL);
    // The result is the base of the code's device. Keyboard codes and codes naming no control both
    // give 0, so only the null from zr_play_code_to_state tells them apart.
    EXPECT_EQ(zr_play_code_device(0), 0);
    EXPECT_EQ(zr_play_code_device(405), 400);
    EXPECT_EQ(zr_play_code_device(537), 500);
    EXPECT_EQ(zr_play_code_device(538), 0);
}

TEST_F(PlayerTest, RegistrationAndRemoval) {
    EXPECT_EQ(zr_play_register(nullptr), 0);
    EXPECT_EQ(g_zr_error_code, ZR_PLAY_MSG_NULL_PLAYER);
    // Filled with junk so that the zero checked after registration must have been written by it.
    std::memset(&p1, 0x5A, sizeof p1);
    ASSERT_EQ(zr_play_register(&p1), 1);
    EXPECT_EQ(p1.owner_tail[0], 0);
    ASSERT_EQ(zr_play_register(&p1), 1);  // twice: two nodes, both set up
    ASSERT_EQ(zr_play_setup(&p1, 1, -1, -1, -1, -1, -1, -1, 0x2C, -1), 1);
    g_zr_input_keyboard[0x2C] = 0x80;
    zr_play_update();
    EXPECT_EQ(p1.control[FIRE], 0x80);
    // One removal drops both nodes of the doubly registered player; the second call below finds
    // none and fails.
    EXPECT_EQ(zr_play_remove(&p1), 1);
    g_zr_error_code = -1;
    EXPECT_EQ(zr_play_remove(&p1), 0);
    EXPECT_EQ(g_zr_error_code, ZR_PLAY_MSG_NOT_REGISTERED);
    EXPECT_EQ(zr_play_remove(nullptr), 0);
    // A null configuration is refused even though SetUp has already started the registry.
    EXPECT_EQ(zr_play_init(nullptr), 0);
}

}  // namespace
