// The menu loop as the game's window sees it: the messages its procedure gets for an Alt tap, F10,
// Alt with a mnemonic, clicks, keys through the popups, picks and leaving, greyed items, the keys
// that never open the menu, small fullscreen modes, input switched off on entry, and the keys held
// when it ends kept from the game until pressed anew.
#include <string>

#include "tests/display/dsp_support.h"
#include "tests/input/input_support.h"

namespace {

struct Logged {
    uint32_t msg;
    pl::WParam wp;
};
std::vector<Logged> g_log;

// The game's order: the input hook first, then the display's procedure.
pl::LResult logging_proc(pl::Wnd w, uint32_t m, pl::WParam wp, pl::LParam lp) {
    switch (m) {
        case pl::msg::entermenuloop:
        case pl::msg::exitmenuloop:
        case pl::msg::command:
        case pl::msg::lbuttondown:
            g_log.push_back({m, wp});
            break;
        default:
            break;
    }
    zr_input_window_hook(w, m, wp, lp);
    return zr_dsp_wndproc(w, m, wp, lp);
}

std::string names(const std::vector<Logged> &log) {
    std::string s;
    for (const Logged &l : log) {
        switch (l.msg) {
            case pl::msg::entermenuloop:
                s += "enter ";
                break;
            case pl::msg::exitmenuloop:
                s += "exit ";
                break;
            case pl::msg::command:
                s += "command " + std::to_string(l.wp) + " ";
                break;
            case pl::msg::lbuttondown:
                s += "click ";
                break;
        }
    }
    return s;
}

constexpr pl::LParam kAlt = pl::LParam(1) << 29;

class MenuLoopTest : public dsp::DspTest {
  protected:
    ZR_INPUT_CONFIG input{0, 0};
    void SetUp() override {
        DspTest::SetUp();
        g_log.clear();
        app.window_proc = logging_proc;
    }
    void TearDown() override {
        zr_input_deinit();
        DspTest::TearDown();
    }
    void go(bool fullscreen = false) {
        ASSERT_TRUE(start(fullscreen));
        ASSERT_EQ(zr_input_init(&input), 1);
        zr_input_activate(1);
        hl::pump();
        g_log.clear();
    }
    void post(uint32_t m, pl::WParam wp, pl::LParam lp = 0) {
        pl::win().post_message(g_zr_dsp_window, m, wp, lp);
    }
    void alt_tap() {
        post(pl::msg::syskeydown, pl::vk::menu, kAlt);
        post(pl::msg::syskeyup, pl::vk::menu, kAlt);
        hl::pump();
    }
    std::string log() {
        std::string s = names(g_log);
        g_log.clear();
        return s;
    }
    pl::MenuLoopState state() { return hl::menu_state(); }
};

TEST_F(MenuLoopTest, AltTapF10AndAltLetterOpenTheMenu) {
    go();
    alt_tap();
    EXPECT_TRUE(state().active);
    EXPECT_EQ(state().bar, 0);
    EXPECT_TRUE(state().items.empty());
    EXPECT_EQ(log(), "enter ");
    EXPECT_EQ(active, 0);
    hl::menu_key(pl::vk::escape);
    hl::pump();
    EXPECT_FALSE(state().active);
    EXPECT_EQ(log(), "exit ");  // no command, and the game stays inactive until a click
    EXPECT_EQ(active, 0);

    post(pl::msg::syskeydown, pl::vk::f10, 0);
    hl::pump();
    EXPECT_TRUE(state().active);
    EXPECT_EQ(state().bar, 0);
    hl::menu_key(pl::vk::escape);

    post(pl::msg::syskeydown, 'D', kAlt);  // "&Display"
    hl::pump();
    EXPECT_TRUE(state().active);
    EXPECT_EQ(state().bar, 1);
    EXPECT_EQ(state().items, std::vector<int>{0});
    hl::menu_key(pl::vk::escape);
    EXPECT_TRUE(state().active);  // one level closed
    EXPECT_TRUE(state().items.empty());
    hl::menu_key(pl::vk::escape);
    EXPECT_FALSE(state().active);
    hl::pump();
    log();

    // Alt with a letter that is no mnemonic does nothing.
    post(pl::msg::syskeydown, 'Q', kAlt);
    hl::pump();
    EXPECT_FALSE(state().active);
    EXPECT_EQ(log(), "");
}

TEST_F(MenuLoopTest, AClickPicksAndTheDisplayGetsItsCommand) {
    go();
    hl::menu_click(0);
    EXPECT_TRUE(state().active);
    EXPECT_EQ(state().items, std::vector<int>{-1});
    hl::menu_click(0, 0);  // "&Back to Game" (no Language popup without a language list)
    hl::pump();
    EXPECT_FALSE(state().active);
    EXPECT_EQ(log(), "enter exit command 40004 click ");
    EXPECT_EQ(active, 1);

    // A click outside leaves without a command.
    hl::menu_click(1);
    hl::menu_click(-1);
    hl::pump();
    EXPECT_FALSE(state().active);
    EXPECT_EQ(log(), "enter exit ");
}

TEST_F(MenuLoopTest, KeysMoveThroughThePopups) {
    go();
    alt_tap();
    hl::menu_key(pl::vk::right);
    EXPECT_EQ(state().bar, 1);
    hl::menu_key(pl::vk::down);  // opens the Display popup
    EXPECT_EQ(state().items, std::vector<int>{0});
    hl::menu_key(pl::vk::down);
    hl::menu_key(pl::vk::down);  // over the separator
    EXPECT_EQ(state().items, std::vector<int>{3});
    hl::menu_key(pl::vk::up);
    EXPECT_EQ(state().items, std::vector<int>{1});
    hl::menu_key(pl::vk::up);
    hl::menu_key(pl::vk::up);  // wraps to the last item, the Change Resolution popup
    EXPECT_EQ(state().items, std::vector<int>{7});
    hl::menu_key(pl::vk::right);  // opens it
    ASSERT_EQ(state().items.size(), 2u);
    hl::menu_key(pl::vk::left);  // closes one level
    EXPECT_EQ(state().items, std::vector<int>{7});
    hl::menu_key(pl::vk::left);
    EXPECT_EQ(state().bar, 0);
    hl::menu_key(pl::vk::left);  // wraps across the bar
    EXPECT_EQ(state().bar, 3);
    EXPECT_EQ(state().items, std::vector<int>{0});
    hl::menu_key('A');  // "&About"
    hl::pump();
    EXPECT_EQ(log(), "enter exit command 41002 click ");
}

TEST_F(MenuLoopTest, GreyedItemsAndBarItemsAreNeverPicked) {
    go();
    pl::Menu bar = pl::win().get_menu(g_zr_dsp_window);
    pl::win().enable_item(bar, 40004, pl::By::command, false);
    pl::win().enable_item(bar, 2, pl::By::position, false);  // the Sound popup, greyed in the bar
    hl::menu_click(0, 0);
    EXPECT_TRUE(state().active);
    hl::menu_key(pl::vk::return_);
    EXPECT_TRUE(state().active);
    hl::menu_key(pl::vk::down);  // the greyed item is skipped
    EXPECT_EQ(state().items, std::vector<int>{2});
    hl::menu_click(2);
    EXPECT_TRUE(state().items.empty());  // not opened
    hl::menu_key(pl::vk::down);
    EXPECT_TRUE(state().items.empty());
    hl::menu_key('M');  // a mnemonic of the greyed popup's items: nothing
    EXPECT_TRUE(state().active);
    hl::menu_key(pl::vk::escape);
    hl::pump();
    EXPECT_EQ(log(), "enter exit ");
}

TEST_F(MenuLoopTest, AltEnterAltTabAndAltF4NeverOpenTheMenu) {
    go();
    post(pl::msg::syskeydown, pl::vk::menu, kAlt);
    post(pl::msg::syskeydown, pl::vk::return_, kAlt);
    post(pl::msg::syskeyup, pl::vk::return_, kAlt);
    post(pl::msg::syskeyup, pl::vk::menu, kAlt);
    hl::pump();
    EXPECT_FALSE(state().active);
    EXPECT_EQ(full, 1);  // Alt+Enter went fullscreen instead
    post(pl::msg::syskeydown, pl::vk::menu, kAlt);
    post(pl::msg::syskeydown, pl::vk::tab, kAlt);
    post(pl::msg::syskeyup, pl::vk::menu, kAlt);
    hl::pump();
    EXPECT_FALSE(state().active);
    EXPECT_EQ(log().find("enter"), std::string::npos);
    post(pl::msg::syskeydown, pl::vk::menu, kAlt);
    post(pl::msg::syskeydown, pl::vk::f4, kAlt);
    post(pl::msg::syskeyup, pl::vk::menu, kAlt);
    hl::pump();
    EXPECT_FALSE(state().active);
    EXPECT_EQ(log().find("enter"), std::string::npos);
    EXPECT_FALSE(pl::win().is_window(g_zr_dsp_window));  // closed
}

TEST_F(MenuLoopTest, SmallFullscreenSwitchesOnceThenOpens) {
    go();
    send(pl::msg::syscommand, pl::sc::maximize);  // 320 x 200 fullscreen, the menu kept aside
    hl::pump();
    ASSERT_EQ(cur().width, 320);
    log();
    alt_tap();
    EXPECT_EQ(cur().width, 1024);
    EXPECT_TRUE(state().active);
    EXPECT_EQ(log(), "enter enter ");
    hl::menu_key(pl::vk::escape);
    hl::pump();
    EXPECT_EQ(log(), "exit ");
}

TEST_F(MenuLoopTest, FullscreenAtLeast640OpensAtOnceAndInputGoesOff) {
    go();
    send(pl::msg::command, ZR_CMD_HIRES);  // 640 x 480 fullscreen
    hl::pump();
    ASSERT_EQ(cur().width, 640);
    EXPECT_TRUE(hl::input_acquired("mouse"));
    EXPECT_FALSE(hl::cursor_shown());
    g_zr_input_keyboard[0x39] = 0x80;
    log();
    alt_tap();
    EXPECT_TRUE(state().active);
    EXPECT_EQ(cur().width, 640);
    EXPECT_NE(pl::win().get_menu(g_zr_dsp_window).v, 0u);
    EXPECT_EQ(log(), "enter ");
    EXPECT_FALSE(hl::input_acquired("mouse"));
    EXPECT_TRUE(hl::cursor_shown());
    EXPECT_EQ(zr_input_any_pressed(), 0);
}

TEST_F(MenuLoopTest, KeysHeldWhenTheMenuEndsReachTheGameOnlyWhenPressedAgain) {
    struct Case {
        const char *how;
        bool by_key;  // Enter picks "Back to Game"; else a click does, with Enter held all along
    };
    for (const Case &c : {Case{"Enter picks", true}, Case{"a click picks", false}}) {
        SCOPED_TRACE(c.how);
        go();
        hl::queue_keyboard(zin::keys({pl::dik::left}));  // held from before the menu opened
        zr_input_poll();
        ASSERT_EQ(g_zr_input_keyboard[pl::dik::left], 0x80);
        hl::menu_click(0);
        hl::queue_keyboard(zin::keys({pl::dik::left, pl::dik::return_}));
        if (c.by_key) {
            hl::menu_key(pl::vk::down);  // "&Back to Game"
            hl::menu_key(pl::vk::return_);
        } else {
            hl::menu_click(0, 0);
        }
        hl::pump();
        ASSERT_EQ(log(), "enter exit command 40004 click ");
        ASSERT_TRUE(hl::input_acquired("keyboard"));
        // Held on: both keys read as released, however often the keyboard is read.
        for (int i = 0; i < 3; i++) {
            zr_input_poll();
            EXPECT_EQ(g_zr_input_keyboard[pl::dik::return_], 0) << i;
            EXPECT_EQ(g_zr_input_keyboard[pl::dik::left], 0) << i;
        }
        // Left let go and pressed again counts; Enter, still held, does not; a key first pressed
        // now counts at once.
        hl::queue_keyboard(zin::keys({pl::dik::return_}));
        hl::queue_keyboard(zin::keys({pl::dik::left, pl::dik::return_, pl::dik::space}));
        zr_input_poll();
        zr_input_poll();
        EXPECT_EQ(g_zr_input_keyboard[pl::dik::left], 0x80);
        EXPECT_EQ(g_zr_input_keyboard[pl::dik::return_], 0);
        EXPECT_EQ(g_zr_input_keyboard[pl::dik::space], 0x80);
        hl::queue_keyboard(zin::keys({}));
        hl::queue_keyboard(zin::keys({pl::dik::return_}));
        zr_input_poll();
        zr_input_poll();
        EXPECT_EQ(g_zr_input_keyboard[pl::dik::return_], 0x80);
        TearDown();
        SetUp();
    }
}

}  // namespace
