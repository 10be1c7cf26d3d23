// Settings that always lead back to a working display: a run killed in fullscreen, the window kept
// while fullscreen, and sizes beyond the screen.
#include "tests/display/dsp_support.h"

namespace {

using dsp::DspTest;

class DspSettingsTest : public DspTest {
  protected:
    // Another run of the program: the same settings file, everything else new.
    void restart() {
        hl::display_reset();
        zr_dsp_reset_state();
    }
    void toggle() {
        send(pl::msg::syskeyup, pl::vk::return_);
        hl::clear_queue();
    }
    pl::Rect outer() { return pl::win().window_rect(g_zr_dsp_window); }
    // In a window at the place of `was`, with a client area and a virtual screen of w x h.
    void expect_window(const pl::Rect &was, int w, int h) {
        EXPECT_EQ(full, 0);
        EXPECT_EQ(outer().left, was.left);
        EXPECT_EQ(outer().top, was.top);
        EXPECT_EQ(pl::width(client()), w);
        EXPECT_EQ(pl::height(client()), h);
        EXPECT_EQ(vs().width, w);
        EXPECT_EQ(vs().height, h);
    }
    void expect_filled_fullscreen() {
        EXPECT_EQ(full, 1);
        EXPECT_EQ(vs().width, cur().width);
        EXPECT_EQ(vs().height, cur().height);
    }
};

TEST_F(DspSettingsTest, KilledFullscreenRunStartsInAWorkingWindow) {
    // An orderly windowed run leaves its window.
    ASSERT_TRUE(start());
    zr_dsp_set_window_rect(200, 150, 800, 500, nullptr);
    zr_dsp_shutdown();
    restart();
    // The next run goes fullscreen and is killed there: no close writes its state.
    ASSERT_TRUE(start());
    toggle();
    ASSERT_EQ(full, 1);
    restart();

    ASSERT_TRUE(start());
    EXPECT_EQ(full, 0) << ini_text();
    EXPECT_FALSE(hl::video_fullscreen());
    EXPECT_EQ(pl::width(client()), 320);
    EXPECT_EQ(pl::height(client()), 200);
    EXPECT_EQ(vs().width, 320);
    EXPECT_EQ(vs().height, 200);

    // Fullscreen fills the mode; back in the window the window is what it was.
    pl::Rect before = outer();
    toggle();
    expect_filled_fullscreen();
    toggle();
    expect_window(before, 320, 200);

    // Closed in fullscreen, the next start is fullscreen as it was, and its window is the kept one.
    toggle();
    zr_dsp_shutdown();
    std::string text = ini_text();
    EXPECT_NE(text.find("Fullscreen=1"), std::string::npos) << text;
    char expected[64];
    std::snprintf(expected, sizeof expected, "WindowPosition=%d,%d,320,200", before.left, before.top);
    EXPECT_NE(text.find(expected), std::string::npos) << text;
    restart();
    ASSERT_TRUE(start());
    expect_filled_fullscreen();
    toggle();
    expect_window(before, 320, 200);
}

TEST_F(DspSettingsTest, LeavingFullscreenRestoresTheKeptWindow) {
    struct Case {
        const char *name;
        bool placed;
        int x, y, w, h;
    } cases[] = {{"placed window", true, 200, 150, 800, 500},
                 {"fresh centred window", false, 0, 0, 320, 200}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        ASSERT_TRUE(start());
        if (c.placed) zr_dsp_set_window_rect(c.x, c.y, c.w, c.h, nullptr);
        pl::Rect before = outer();
        for (int round = 0; round < 2; round++) {
            toggle();
            ASSERT_EQ(full, 1);
            toggle();
            expect_window(before, c.w, c.h);
        }
        // The low-resolution fullscreen and back keep it too.
        send(pl::msg::command, ZR_CMD_LOWRES);
        ASSERT_EQ(full, 1);
        toggle();
        expect_window(before, c.w, c.h);
    }
}

TEST_F(DspSettingsTest, SettingsBeyondTheScreenAreClamped) {
    // The work area is 1024 x 740 and the window frame 8 x 46.
    struct Case {
        const char *display;
        pl::Rect outer;
        bool fullscreen;
    } cases[] = {
        {"WindowPosition=5000,4000,320,200\n", {0, 0, 328, 246}, false},
        {"WindowPosition=900,700,5000,4000\n", {0, 0, 1024, 740}, false},
        {"WindowPosition=800,600,320,200\n", {696, 494, 1024, 740}, false},
        {"WindowPosition=-300,-200,320,200\n", {0, 0, 328, 246}, false},
        {"Fullscreen=1\nResolution=640x480x8\nFullPosition=-100,-100,9000,9000\n", {}, true},
        {"Fullscreen=1\nResolution=4000x3000x8\nFullPosition=0,0,4000,3000\n",
         {348, 261, 676, 507},
         false},  // a mode that is gone: the centred design window
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.display);
        TearDown();
        SetUp();
        ini(c.display);
        ASSERT_TRUE(start());
        EXPECT_EQ(full, c.fullscreen ? 1 : 0);
        if (c.fullscreen) {
            EXPECT_LE(vs().width, cur().width);
            EXPECT_LE(vs().height, cur().height);
            EXPECT_GE(vs().x, 0);
            EXPECT_GE(vs().y, 0);
            continue;
        }
        pl::Rect o = outer();
        EXPECT_EQ(o.left, c.outer.left);
        EXPECT_EQ(o.top, c.outer.top);
        EXPECT_EQ(o.right, c.outer.right);
        EXPECT_EQ(o.bottom, c.outer.bottom);
        EXPECT_EQ(vs().width, pl::width(client()));
        EXPECT_EQ(vs().height, pl::height(client()));
    }
}

int g_closes = 0;

// The game's part of the close: its shutdown, then the display's procedure destroys the window.
pl::LResult closing_proc(pl::Wnd w, uint32_t m, pl::WParam wp, pl::LParam lp) {
    if (m == pl::msg::close && g_closes++ == 0) zr_dsp_shutdown();
    return zr_dsp_wndproc(w, m, wp, lp);
}

TEST_F(DspSettingsTest, SignalsQuitEventClosesOnceWithSettingsSaved) {
    g_closes = 0;
    app.window_proc = closing_proc;
    ASSERT_TRUE(start());
    zr_dsp_set_window_rect(100, 80, 400, 300, nullptr);
    hl::clear_queue();
    hl::quit_event();  // SIGINT, then SIGTERM before the program looked
    hl::quit_event();
    hl::pump();
    EXPECT_EQ(g_closes, 1);
    int code = -1;
    EXPECT_TRUE(hl::quit_posted(&code));
    EXPECT_EQ(code, 0);
    std::string text = ini_text();
    EXPECT_NE(text.find("Fullscreen=0"), std::string::npos) << text;
    EXPECT_NE(text.find("WindowPosition=100,80,400,300"), std::string::npos) << text;
}

}  // namespace
