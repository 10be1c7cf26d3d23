// The input module: mouse, keyboard and joystick polling into the state arrays, lost devices,
// start-up failures, the joystick set-up and calibration, activation and the window hook.
#include <cstring>
#include <string>

#include "foundation/zr_sink.h"
#include "tests/input/input_support.h"

namespace {

using zin::InputTest;

// Short names for the module's state arrays. They point at the live bytes, so each read shows what
// the last poll left.
const uint8_t *M = g_zr_input_mouse;
const uint8_t *J = g_zr_input_joystick;

TEST_F(InputTest, MouseMovementsGiveDirectionBytes) {
    // x and y are one mouse movement, and the four bytes are the strengths expected from it.
    // Negative x is left and negative y is up.
    struct Case {
        int x, y;
        bool keep_diagonals;
        uint8_t up, down, left, right;
    };
    // Movements up to 8 count as rest and 9 passes. Larger ones stop at 0x80, so -300 and -129
    // both give 0x80. Without diagonals the stronger axis alone survives, and on a tie the
    // vertical one does: (9, 9) gives down 9 and no right.
    const Case cases[] = {
        {-5, 0, false, 0, 0, 0, 0},          {-20, 0, false, 0, 0, 20, 0},   {-300, 0, false, 0, 0, 0x80, 0},
        {30, -10, false, 0, 0, 0, 30},       {-10, -10, false, 10, 0, 0, 0}, {9, 9, false, 0, 9, 0, 0},
        {30, -10, true, 10, 0, 0, 30},       {0, 200, false, 0, 0x80, 0, 0}, {8, -8, false, 0, 0, 0, 0},
        {-129, 129, true, 0, 0x80, 0x80, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y) + (c.keep_diagonals ? " kept" : ""));
        hl::input_reset();
        // The setting must be in the configuration before start() hands it to the module.
        cfg.keep_mouse_diagonals = c.keep_diagonals;
        start();
        hl::queue_mouse(zin::mouse(c.x, c.y));
        zr_input_poll();
        EXPECT_EQ(M[ZR_INPUT_UP], c.up);
        EXPECT_EQ(M[ZR_INPUT_DOWN], c.down);
        EXPECT_EQ(M[ZR_INPUT_LEFT], c.left);
        EXPECT_EQ(M[ZR_INPUT_RIGHT], c.right);
        ZR_MOUSE_READING r{};
        zr_input_get_mouse(&r);
        EXPECT_EQ(r.dx, c.x);  // the reading as the device gave it
        EXPECT_EQ(r.dy, c.y);
    }
}

TEST_F(InputTest, AnyPressedLooksAtMouseJoystickThenKeyboard) {
    start();
    hl::queue_mouse(zin::mouse(0, 0, 0));
    zr_input_poll();
    // A mouse button is reported by a code of its own. 0 is kept for nothing pressed.
    EXPECT_EQ(zr_input_any_pressed(), 7);
    ZR_MOUSE_READING r{};
    zr_input_get_mouse(&r);
    EXPECT_EQ(r.buttons, 1);
    hl::queue_mouse(zin::mouse(0, -20));
    hl::queue_keyboard(zin::keys({0x1E}));
    zr_input_poll();
    // The key is down as well, but the mouse is looked at first and hides it.
    EXPECT_EQ(zr_input_any_pressed(), 1);
    hl::queue_mouse(zin::mouse(0, 0));
    zr_input_poll();  // the keyboard's state is repeated
    // With the mouse at rest the key shows: the result is the scan code plus one, 0x1E + 1 = 0x1F.
    EXPECT_EQ(zr_input_any_pressed(), 0x1F);
    EXPECT_EQ(zr_input_get_key(0x1E), 0x80);
    EXPECT_EQ(zr_input_get_key(256), 0);
    // 256 changes nothing; byte 0 is never set.
    uint8_t before[ZR_INPUT_KEYBOARD_BYTES];
    std::memcpy(before, g_zr_input_keyboard, sizeof before);
    zr_input_set_key(256, 0x80);
    zr_input_set_key(0, 0x80);
    EXPECT_EQ(std::memcmp(before, g_zr_input_keyboard, sizeof before), 0);
    zr_input_set_key(0x38, 0);
    zr_input_set_key(0x1E, 0);
    EXPECT_EQ(zr_input_any_pressed(), 0);
}

TEST_F(InputTest, KeepingModeSumsSaturatesAndDropsTheSmallerOpposite) {
    start();
    // Mode 2 is the keeping mode: strengths add up over polls instead of following the last
    // movement.
    zr_input_set_mouse_mode(2);
    for (int x : {20, 20, -30}) {
        hl::queue_mouse(zin::mouse(x, 0));
        zr_input_poll();
    }
    // Right reached 40, then left 30 came: the smaller of the two goes.
    EXPECT_EQ(M[ZR_INPUT_RIGHT], 40);
    EXPECT_EQ(M[ZR_INPUT_LEFT], 0);
    // Five movements of 50 would sum to 250, so the byte must stop at 0x80.
    for (int i = 0; i < 5; i++) {
        hl::queue_mouse(zin::mouse(0, 50));
        zr_input_poll();
    }
    EXPECT_EQ(M[ZR_INPUT_DOWN], 0x80);
    EXPECT_EQ(M[ZR_INPUT_RIGHT], 0);  // the diagonal rule kept the stronger axis
    // 0x80 - 0x30 leaves 0x50. The next decay of 0x60 is larger than what is left and must end at
    // 0, not wrap around in the unsigned byte.
    zr_input_decay_mouse(0x30);
    EXPECT_EQ(M[ZR_INPUT_DOWN], 0x50);
    zr_input_decay_mouse(0x60);
    EXPECT_EQ(M[ZR_INPUT_DOWN], 0);
    // No such mode exists, so the polls after it still have to read the mouse as usual.
    zr_input_set_mouse_mode(7);  // ignored
    hl::queue_mouse(zin::mouse(0, 0));
    hl::queue_mouse(zin::mouse(-20, 0));
    zr_input_poll();
    zr_input_poll();
    EXPECT_EQ(M[ZR_INPUT_LEFT], 20);
    zr_input_clear_mouse();
    EXPECT_EQ(M[ZR_INPUT_LEFT], 0);
    zr_input_set_mouse_mode(1);
    hl::queue_mouse(zin::mouse(0, 0));
    zr_input_poll();
    zr_input_poll();
    EXPECT_EQ(M[ZR_INPUT_LEFT], 0);
}

// The outcome of a tie does not depend on which direction came first: right wins over left and
// down over up.
TEST_F(InputTest, EqualOppositesInKeepingModeClearLeftOrUp) {
    struct Case {
        const char *what;
        int x1, y1, x2, y2;
        int cleared, kept;
    };
    const Case cases[] = {
        {"right then left", 20, 0, -20, 0, ZR_INPUT_LEFT, ZR_INPUT_RIGHT},
        {"left then right", -20, 0, 20, 0, ZR_INPUT_LEFT, ZR_INPUT_RIGHT},
        {"down then up", 0, 20, 0, -20, ZR_INPUT_UP, ZR_INPUT_DOWN},
        {"up then down", 0, -20, 0, 20, ZR_INPUT_UP, ZR_INPUT_DOWN},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Every case starts from a fresh module, since kept strengths would otherwise carry over
        // from the one before.
        hl::input_reset();
        start();
        zr_input_set_mouse_mode(2);
        hl::queue_mouse(zin::mouse(c.x1, c.y1));
        hl::queue_mouse(zin::mouse(c.x2, c.y2));
        zr_input_poll();
        zr_input_poll();
        EXPECT_EQ(M[c.cleared], 0);
        EXPECT_EQ(M[c.kept], 20);
    }
}

TEST_F(InputTest, LostDevicesAreAcquiredAndReadAgainUnlessSuspended) {
    start();
    hl::queue_mouse(zin::mouse(-20, 0));
    hl::queue_keyboard(zin::keys({0x39}));
    // The scripted result is used up by one call. The first read reports the loss, and the second
    // read in the same poll then delivers the queued state.
    hl::script_input("di.mouse.state", pl::DiResult::input_lost);
    hl::script_input("di.keyboard.state", pl::DiResult::input_lost);
    zr_input_poll();
    EXPECT_EQ(M[ZR_INPUT_LEFT], 20);
    EXPECT_EQ(g_zr_input_keyboard[0x39], 0x80);
    EXPECT_TRUE(hl::input_acquired("mouse"));

    // A failed read keeps the earlier reading and leaves the bytes alone.
    zr_input_set_mouse_mode(2);
    hl::queue_mouse(zin::mouse(40, 5));
    hl::script_input("di.mouse.state", pl::DiResult::failed);
    zr_input_poll();
    ZR_MOUSE_READING r{};
    zr_input_get_mouse(&r);
    EXPECT_EQ(r.dx, -20);
    EXPECT_EQ(M[ZR_INPUT_LEFT], 20);

    // Suspended: no acquire, no second read.
    zr_input_activate(0);
    EXPECT_FALSE(hl::input_acquired("mouse"));
    int reads = hl::input_reads("mouse");
    zr_input_poll();
    // The count of reads is unchanged, so a suspended module does not even try the device.
    EXPECT_EQ(hl::input_reads("mouse"), reads);
    EXPECT_FALSE(hl::input_acquired("mouse"));
    EXPECT_EQ(M[ZR_INPUT_RIGHT], 0);
}

TEST_F(InputTest, JoystickPollResults) {
    hl::set_joysticks(1);
    start();
    hl::queue_joystick(0, zin::joy(-32, 10, 0));
    // Not acquired at first: the poll acquires it and reads nothing.
    EXPECT_EQ(zr_input_poll(), 0);
    // The second poll finds the joystick acquired and reads it, which is why other tests also poll
    // twice.
    EXPECT_EQ(zr_input_poll(), 1);
    EXPECT_EQ(J[ZR_INPUT_LEFT], 32);
    EXPECT_EQ(J[ZR_INPUT_DOWN], 10);
    EXPECT_EQ(J[ZR_INPUT_BUTTON1], 0x80);
    EXPECT_EQ(J[ZR_INPUT_RIGHT] | J[ZR_INPUT_UP], 0);
    struct Case {
        const char *call;
        pl::DiResult result;
        int polled;
        bool acquired_after;
    };
    // no_effect counts as success. After every other result the poll returns 0 and the direction
    // bytes are cleared, so a stick held over does not go on steering.
    const Case cases[] = {
        {"di.joystick.poll", pl::DiResult::no_effect, 1, true},
        {"di.joystick.poll", pl::DiResult::failed, 0, true},
        {"di.joystick.poll", pl::DiResult::input_lost, 0, true},  // acquired again at once
        {"di.joystick.state", pl::DiResult::input_lost, 0, true},
        {"di.joystick.state", pl::DiResult::failed, 0, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.call) + " " + std::to_string(static_cast<int>(c.result)));
        hl::script_input(c.call, c.result);
        EXPECT_EQ(zr_input_poll(), c.polled);
        EXPECT_EQ(J[ZR_INPUT_LEFT], c.polled ? 32 : 0);
        EXPECT_EQ(hl::input_acquired("joystick"), c.acquired_after);
        // The fault lasted for one call, so the next poll works again without any help.
        EXPECT_EQ(zr_input_poll(), 1);
    }
    hl::script_input("di.joystick.acquire", pl::DiResult::failed);
    EXPECT_EQ(zr_input_acquire_joystick(), 0);
    EXPECT_EQ(g_zr_error_code, ZR_INPUT_MSG_JOY_ACQUIRE);
}

TEST_F(InputTest, InitFailuresStopThereAndLeaveTheRestUndone) {
    struct Case {
        const char *fault;
        int message;
        bool mouse, keyboard;  // created
    };
    // The steps run in this order, and the first failure ends the start. A device whose format or
    // cooperative step fails has already been created, hence the true entries.
    const Case cases[] = {
        {"di.create", ZR_INPUT_MSG_NO_DIRECTINPUT, false, false},
        {"di.mouse.create", ZR_INPUT_MSG_MOUSE, false, false},
        {"di.mouse.format", ZR_INPUT_MSG_MOUSE_FORMAT, true, false},
        {"di.mouse.cooperative", ZR_INPUT_MSG_MOUSE_COOPERATIVE, true, false},
        {"di.keyboard.create", ZR_INPUT_MSG_KEYBOARD, true, false},
        {"di.keyboard.format", ZR_INPUT_MSG_KEYBOARD_FORMAT, true, true},
        {"di.keyboard.cooperative", ZR_INPUT_MSG_KEYBOARD_COOPERATIVE, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fault);
        hl::clear_faults();
        hl::input_reset();
        hl::fail(c.fault);
        // Set to a value that is no message, so that the code found afterwards must come from this
        // start.
        g_zr_error_code = -1;
        EXPECT_EQ(zr_input_init(&cfg), 0);
        EXPECT_EQ(g_zr_error_code, c.message);
        // Activation acquires whatever devices exist, which makes it a probe for how far the start
        // had come.
        zr_input_activate(1);
        EXPECT_EQ(hl::input_acquired("mouse"), c.mouse);
        EXPECT_EQ(hl::input_acquired("keyboard"), c.keyboard);
        EXPECT_EQ(zr_input_poll(), 0);
        // Deinit has to cope with a start that stopped halfway.
        zr_input_deinit();
    }
    EXPECT_EQ(hl::boxes().size(), 0u);  // reports are off
}

TEST_F(InputTest, JoystickSetUpFailuresGoOnOrStop) {
    struct Case {
        const char *fault;
        int nth;  // which joystick's step fails
        int message;
        int used;  // joystick in use afterwards, -1 none
    };
    // A failed create, format, cooperative or v2 step drops that joystick and goes on with the
    // next. A failed range or dead zone ends the joystick set-up, but a joystick that was ready
    // before stays in use, as with range_y at the second one.
    const Case cases[] = {
        {nullptr, 0, -1, 1},  // the last one set up wins
        {"di.joystick.create", 2, ZR_INPUT_MSG_JOY_CREATE, 0},
        {"di.joystick.format", 2, ZR_INPUT_MSG_JOY_FORMAT, 0},
        {"di.joystick.cooperative", 1, ZR_INPUT_MSG_JOY_COOPERATIVE, 1},
        {"di.joystick.range_x", 1, ZR_INPUT_MSG_JOY_RANGE_X, -1},  // stops: the second is never tried
        {"di.joystick.range_y", 2, ZR_INPUT_MSG_JOY_RANGE_Y, 0},
        {"di.joystick.deadzone_x", 1, ZR_INPUT_MSG_JOY_DEADZONE_X, -1},
        {"di.joystick.deadzone_y", 1, ZR_INPUT_MSG_JOY_DEADZONE_Y, -1},
        {"di.joystick.v2", 1, ZR_INPUT_MSG_JOY_V2, 1},
        {"di.joystick.v2", 2, ZR_INPUT_MSG_JOY_V2, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.fault ? c.fault : "none") + " #" + std::to_string(c.nth));
        hl::clear_faults();
        hl::input_reset();
        hl::set_joysticks(2);
        // The two sticks lean to different sides by different amounts, so the bytes tell which one
        // is read: left 5 is joystick 0, right 7 is joystick 1.
        hl::queue_joystick(0, zin::joy(-5, 0));
        hl::queue_joystick(1, zin::joy(7, 0));
        if (c.fault) hl::fail(c.fault, c.nth);
        g_zr_error_code = -1;
        EXPECT_EQ(zr_input_init(&cfg), 1);  // joystick trouble never fails the start
        EXPECT_EQ(g_zr_error_code, c.message);
        zr_input_activate(1);
        // The first poll merely acquires the joystick, and the reading comes with the second.
        zr_input_poll();
        EXPECT_EQ(zr_input_poll(), c.used >= 0 ? 1 : 0);
        EXPECT_EQ(J[ZR_INPUT_LEFT], c.used == 0 ? 5 : 0);
        EXPECT_EQ(J[ZR_INPUT_RIGHT], c.used == 1 ? 7 : 0);
        zr_input_deinit();
    }
}

TEST_F(InputTest, CalibrationCountsDeflectedPolls) {
    const char warning[] =
        "Warning!  Your joystick appears to be uncalibrated!\nYou should either calibrate it or disable "
        "it.\n\n"
        "Until your joystick is successfully calibrated, you will not be able to use the joystick with this "
        "program.";
    // The values lie on both sides of the limit: 700 deflected polls are still accepted, and one
    // more is not.
    for (int deflected : {0, 700, 701}) {
        SCOPED_TRACE(deflected);
        hl::clear_boxes();
        hl::input_reset();
        hl::set_joysticks(1);
        start();
        // Acquired beforehand, since a poll that still has to acquire reads nothing and would
        // shift the count.
        ASSERT_EQ(zr_input_acquire_joystick(), 1);
        for (int i = 0; i < deflected; i++) hl::queue_joystick(0, zin::joy(-10, 0));
        // The centred reading comes last. With up to 700 deflected ones before it, the check
        // reaches it and passes.
        hl::queue_joystick(0, zin::joy(0, 0));
        int ok = zr_input_check_joystick();
        EXPECT_EQ(ok, deflected <= 700 ? 1 : 0);
        if (ok) {
            EXPECT_TRUE(hl::boxes().empty());
            continue;
        }
        ASSERT_EQ(hl::boxes().size(), 1u);
        EXPECT_EQ(hl::boxes()[0].text, warning);
        EXPECT_EQ(hl::boxes()[0].caption, "Warning!");
        hl::queue_joystick(0, zin::joy(-10, 0));
        EXPECT_EQ(zr_input_poll(), 0);  // off until the program ends
        EXPECT_EQ(J[ZR_INPUT_LEFT], 0);
        zr_input_deinit();
    }
    // Without a joystick nothing counts.
    hl::input_reset();
    start();
    EXPECT_EQ(zr_input_check_joystick(), 1);
}

TEST_F(InputTest, ActivationAndTheWindowHook) {
    start();
    EXPECT_TRUE(hl::input_acquired("mouse"));
    EXPECT_TRUE(hl::input_acquired("keyboard"));
    EXPECT_FALSE(hl::cursor_shown());
    // Filled with a non-zero value so that the check below proves the bytes were cleared by the
    // deactivation.
    std::memset(g_zr_input_mouse, 3, sizeof g_zr_input_mouse);
    zr_input_activate(0);
    EXPECT_FALSE(hl::input_acquired("mouse"));
    EXPECT_FALSE(hl::input_acquired("keyboard"));
    EXPECT_TRUE(hl::cursor_shown());
    EXPECT_EQ(zr_input_any_pressed(), 0);

    pl::Wnd w{1};
    struct Case {
        uint32_t msg;
        pl::WParam wp;
        int active_after;  // -1: unchanged
    };
    // Reactivation stands between the messages that switch input off, so that each of them has
    // something to switch off. A system command is compared whole: minimize | 2 and restore | 1
    // change nothing.
    const Case cases[] = {
        {pl::msg::activate, 1, 1},
        {pl::msg::activate, 0, 0},
        {ZR_INPUT_MSG_REACTIVATE, 0, 1},
        {pl::msg::killfocus, 0, 0},
        {ZR_INPUT_MSG_REACTIVATE, 0, 1},
        {pl::msg::entermenuloop, 0, 0},
        {ZR_INPUT_MSG_REACTIVATE, 0, 1},
        {pl::msg::entersizemove, 0, 0},
        {pl::msg::syscommand, pl::sc::restore, 1},
        {pl::msg::syscommand, pl::sc::minimize | 2, -1},
        {pl::msg::syscommand, pl::sc::minimize, 0},
        {pl::msg::syscommand, pl::sc::restore | 1, -1},
        {pl::msg::keydown, 'A', -1},
    };
    bool active = false;
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.msg) + "/" + std::to_string(c.wp));
        // The hook returns 1 for all of these messages, whether it acts on them or not.
        EXPECT_EQ(zr_input_window_hook(w, c.msg, c.wp, 0), 1);
        if (c.active_after >= 0) active = c.active_after;
        EXPECT_EQ(hl::input_acquired("mouse"), active);
        // The cursor follows the active state: hidden while the module holds the mouse, shown
        // otherwise.
        zr_input_window_hook(w, pl::msg::setcursor, 0, 0);
        EXPECT_EQ(hl::cursor_shown(), !active);
    }
    // Focus and a click ask for input back through a posted message.
    pl::ClassDesc cls;
    cls.name = "HOOK";
    ASSERT_TRUE(pl::win().register_class(cls));
    // A created window is used here because the answer is posted to its message queue.
    pl::Wnd real =
        pl::win().create_window("HOOK", "", pl::ws::overlappedwindow, pl::Rect{0, 0, 50, 50}, false);
    zr_input_window_hook(real, pl::msg::setfocus, 0, 0);
    zr_input_window_hook(real, pl::msg::lbuttondown, 0, 0);
    std::vector<pl::Msg> q = hl::queued();
    // One posted message for each of the two calls. Input is switched on when the message comes
    // back through the hook, not at once.
    ASSERT_EQ(q.size(), 2u);
    EXPECT_EQ(q[0].msg, ZR_INPUT_MSG_REACTIVATE);
    EXPECT_EQ(q[1].msg, ZR_INPUT_MSG_REACTIVATE);
}

TEST_F(InputTest, AMessageBoxSwitchesInputOffAndOn) {
    start();
    // The start installs this hook, through which the error sink can release the mouse and
    // keyboard while a box is open.
    EXPECT_EQ(g_zr_sink_hooks.input_activate, &zr_input_activate);
    std::memset(g_zr_input_keyboard, 0x80, sizeof g_zr_input_keyboard);
    zr_dsp_error("text", nullptr, 0);
    EXPECT_EQ(hl::boxes().size(), 1u);
    EXPECT_TRUE(hl::input_acquired("mouse"));
    EXPECT_EQ(zr_input_any_pressed(), 0);  // cleared by both switches
    zr_input_deinit();
    // The hook must go with the module, or a later box would switch devices that are already
    // closed.
    EXPECT_EQ(g_zr_sink_hooks.input_activate, nullptr);
}

TEST_F(InputTest, KeysToCharacters) {
    struct Case {
        unsigned short code;
        unsigned char flags, ch;
    };
    // Flag 1 selects the shifted character, as in '1' and '!'. Keys with no shifted form, such as
    // 0x1C, give the same result both ways. Codes without a character, and 256, which is past the
    // table, give 0.
    const Case cases[] = {
        {0x1C, 0, 19},   {0x1C, 1, 19},  {0x01, 0, 1},   {0x0E, 1, 8},   {0x0F, 0, 9},   {0x37, 0, '*'},
        {0x37, 1, '*'},  {0x02, 0, '1'}, {0x02, 1, '!'}, {0x1E, 0, 'a'}, {0x1E, 1, 'A'}, {0x28, 1, '"'},
        {0x2B, 0, '\\'}, {0x39, 1, ' '}, {0x0D, 1, '+'}, {256, 0, 0},    {0x3B, 0, 0},   {0xC8, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(zr_input_key_to_char(c.code, c.flags), c.ch);
    }
}

}  // namespace
