// The main window: geometry, size handling, keys, system commands, the menu loop and the
// display's menu commands.
#include "tests/display/dsp_support.h"

namespace {

using dsp::count_of;
using dsp::DspTest;

TEST_F(DspTest, WindowRectFollowsMinimumAspectAndWorkArea) {
    // Client w x h of the overlapped window with its menu: outer (w + 8) x (h + 46) in the
    // headless metrics; the work area is 1024 x 740.
    struct Case {
        // x and y place the outer window, while w and h ask for a client size; keep goes into
        // params.keep_aspect before the start.
        int x, y, w, h, keep;
        pl::Rect outer;
    } cases[] = {
        {10, 20, 320, 200, 0, {10, 20, 338, 266}},
        {10, 20, 100, 50, 0, {10, 20, 338, 266}},    // raised to the minimum
        {0, 0, 640, 300, 1, {0, 0, 648, 446}},       // width moved most: height follows
        {0, 0, 420, 300, 1, {0, 0, 428, 308}},       // a tie goes to the width
        {0, 0, 330, 400, 1, {0, 0, 648, 446}},       // height moved most: width follows
        {-50, 10, 320, 200, 0, {0, 10, 328, 256}},   // left of the work area
        {2000, 10, 320, 200, 0, {0, 10, 328, 256}},  // beyond its right
        {10, 800, 320, 200, 0, {10, 0, 338, 246}},   // below its bottom
        {0, 0, 1100, 800, 0, {0, 0, 1024, 740}},     // larger: cut to it
    };
    for (const Case &c : cases) {
        // Kept aspect is judged against the client size in force, so every row needs a display
        // freshly started at 320 x 200. Without the restart the tie row, 100 more each way, would
        // be measured from the size the row before it left behind.
        TearDown();
        SetUp();
        params.keep_aspect = c.keep;
        ASSERT_TRUE(start());
        pl::Rect r;
        // In the tie row the width 420 gives the height 420 * 200 / 320 = 262, rounded down, and
        // 262 + 46 puts the bottom edge at 308.
        zr_dsp_set_window_rect(c.x, c.y, c.w, c.h, &r);
        EXPECT_EQ(r.left, c.outer.left) << c.x << "," << c.y << " " << c.w << "x" << c.h;
        EXPECT_EQ(r.top, c.outer.top) << c.x << "," << c.y << " " << c.w << "x" << c.h;
        EXPECT_EQ(r.right, c.outer.right) << c.x << "," << c.y << " " << c.w << "x" << c.h;
        EXPECT_EQ(r.bottom, c.outer.bottom) << c.x << "," << c.y << " " << c.w << "x" << c.h;
    }
}

TEST_F(DspTest, FirstStartCentresTheDesignSize) {
    ASSERT_TRUE(start());
    pl::Rect w = pl::win().window_rect(g_zr_dsp_window);
    EXPECT_EQ(w.left, (1024 - 328) / 2);
    // The vertical centre is taken from the whole screen height: (768 - 246) / 2 = 261. The work
    // area's 740 would give 247.
    EXPECT_EQ(w.top, (768 - 246) / 2);
    EXPECT_EQ(pl::width(client()), 320);
    EXPECT_EQ(pl::height(client()), 200);
    EXPECT_EQ(ready, 1);
    EXPECT_EQ(full, 0);
}

TEST_F(DspTest, UserResizeSnapsToMinimumAndKeepsAspect) {
    ASSERT_TRUE(start());
    send(pl::msg::entersizemove);
    EXPECT_EQ(active, 0);
    pl::Rect w = pl::win().window_rect(g_zr_dsp_window);
    pl::win().set_window_pos(g_zr_dsp_window, w.left, w.top, 200 + 8, 100 + 46, true, true);
    EXPECT_EQ(pl::width(client()), 320);
    EXPECT_EQ(pl::height(client()), 200);

    // 500 x 300 is not the 320:200 shape; with kept aspect the height would become 312, so an
    // unchanged 300 shows a free resize.
    pl::win().set_window_pos(g_zr_dsp_window, w.left, w.top, 500 + 8, 300 + 46, true, true);
    EXPECT_EQ(vs().width, 500);
    EXPECT_EQ(vs().height, 300);
    EXPECT_EQ(shared.width, 500);  // the game's copy follows
    // Both records must name the same buffer after a resize, or the game would draw into pixels
    // that the display no longer shows.
    EXPECT_EQ(shared.pixels, vs().pixels);
    EXPECT_GT(resized, 0);

    params.keep_aspect = 1;
    // The height follows the design shape, 640 * 200 / 320 = 400. Following the shape of the
    // current 500 x 300 client would give 384.
    pl::win().set_window_pos(g_zr_dsp_window, w.left, w.top, 640 + 8, 300 + 46, true, true);
    EXPECT_EQ(pl::width(client()), 640);
    EXPECT_EQ(pl::height(client()), 400);
    EXPECT_EQ(vs().width, 640);
    EXPECT_EQ(vs().height, 400);
    EXPECT_EQ(g_dsp.in_size, 0);
}

TEST_F(DspTest, DigitKeysResizeThePictureInFullscreenOnly) {
    ASSERT_TRUE(start());
    send(pl::msg::keydown, '2');
    EXPECT_EQ(vs().width, 320);  // window mode: nothing
    TearDown();
    SetUp();
    ASSERT_TRUE(start(true));
    ASSERT_TRUE(hl::video_fullscreen());
    // Keys 2 and 1 widen and narrow the picture by 12, 4 and 3 do the same to its height. The
    // repeated 3 and 1 run into the floor, which is the design size 320 x 200.
    struct Step {
        int key, w, h;
    } steps[] = {{'2', 332, 200}, {'2', 344, 200}, {'1', 332, 200}, {'4', 332, 212},
                 {'3', 332, 200}, {'3', 332, 200}, {'1', 320, 200}, {'1', 320, 200}};
    for (const Step &s : steps) {
        send(pl::msg::keydown, static_cast<pl::WParam>(s.key));
        EXPECT_EQ(vs().width, s.w) << static_cast<char>(s.key);
        EXPECT_EQ(vs().height, s.h) << static_cast<char>(s.key);
        // Centred in the mode.
        EXPECT_EQ(vs().x, (cur().width - vs().width) / 2);
    }
    // In a 320 x 200 mode the picture cannot grow.
    send(pl::msg::syscommand, pl::sc::maximize);
    // Picture and mode are now equally wide, so a further step of 12 would not fit: 332 > 320.
    ASSERT_EQ(cur().width, 320);
    send(pl::msg::keydown, '2');
    send(pl::msg::keydown, '4');
    EXPECT_EQ(vs().width, 320);
    EXPECT_EQ(vs().height, 200);
}

TEST_F(DspTest, F4AltEnterAndAltTabSwitchFullscreen) {
    ASSERT_TRUE(start());
    send(pl::msg::keydown, pl::vk::f4);
    auto q = queue();
    // F4 does not switch by itself. It posts the key message of Alt+Enter, so both keys share one
    // path, and full changes once the queue is pumped.
    ASSERT_EQ(q.size(), 2u);
    EXPECT_EQ(q[0].msg, pl::msg::syskeyup);
    EXPECT_EQ(q[0].wp, static_cast<pl::WParam>(pl::vk::return_));
    EXPECT_EQ(q[1].msg, pl::msg::lbuttondown);
    hl::pump();
    EXPECT_EQ(full, 1);
    EXPECT_TRUE(hl::video_fullscreen());
    EXPECT_EQ(cur().width, 640);  // the high-resolution entry
    EXPECT_EQ(active, 1);

    hl::clear_queue();
    // The queue was emptied just before, so the one syscommand counted below comes from this key.
    send(pl::msg::syskeyup, pl::vk::tab);
    EXPECT_EQ(full, 0);
    EXPECT_EQ(count_of(queue(), pl::msg::syscommand), 1);
    EXPECT_FALSE(hl::video_fullscreen());

    send(pl::msg::syskeyup, pl::vk::return_);
    EXPECT_EQ(full, 1);
    send(pl::msg::syskeyup, pl::vk::return_);
    EXPECT_EQ(full, 0);
}

TEST_F(DspTest, EveryCommandPostsOneButtonMessage) {
    ASSERT_TRUE(start());
    const int ids[] = {50001, 50002, 50003, 50004, 50005, 50006, 50100, 50103,
                       50150, 50201, 50300, 50399, 40004, 51001, 41002};
    for (int id : ids) {
        // Emptying the queue here keeps the counts apart and also drops what the previous command
        // posted before it is delivered, so no command's follow-up message can disturb the next.
        hl::clear_queue();
        send(pl::msg::command, static_cast<pl::WParam>(id));
        EXPECT_EQ(count_of(queue(), pl::msg::lbuttondown), 1) << id;
    }
}

TEST_F(DspTest, SystemCommands) {
    ASSERT_TRUE(start());
    send(pl::msg::activate, pl::wa::active);
    EXPECT_EQ(active, 1);
    // A result of 0 means the message was swallowed: neither the screen saver nor the monitor's
    // power saving may start, and the active state stays as it was.
    EXPECT_EQ(send(pl::msg::syscommand, pl::sc::screensave), 0);
    EXPECT_EQ(send(pl::msg::syscommand, pl::sc::monitorpower), 0);
    EXPECT_EQ(active, 1);

    send(pl::msg::syscommand, pl::sc::minimize);
    EXPECT_EQ(active, 0);
    EXPECT_EQ(g_dsp.minimized, 1);
    EXPECT_TRUE(pl::win().is_iconic(g_zr_dsp_window));
    send(pl::msg::syscommand, pl::sc::restore);
    EXPECT_EQ(active, 1);
    EXPECT_EQ(g_dsp.minimized, 0);

    // Maximize does not enlarge the window but enters the low-resolution fullscreen mode, hence
    // 320 x 200 below.
    EXPECT_EQ(send(pl::msg::syscommand, pl::sc::maximize), 0);
    EXPECT_EQ(full, 1);
    EXPECT_EQ(low, 1);
    EXPECT_EQ(cur().width, 320);
    EXPECT_EQ(cur().height, 200);

    send(pl::msg::activate, pl::wa::inactive);
    EXPECT_EQ(active, 0);
    send(pl::msg::lbuttondown);
    EXPECT_EQ(active, 1);
    // A lower bound, because active has gone up and down several times by now and the exact number
    // of priority changes is not part of the contract.
    EXPECT_GE(hl::priority_changes(), 2);
}

TEST_F(DspTest, MenuLoopInASmallModeSwitchesFirstAndAsksOnce) {
    ASSERT_TRUE(start());
    send(pl::msg::syscommand, pl::sc::maximize);  // 320 x 200 fullscreen
    hl::clear_queue();
    // The 320 x 200 mode is left for a larger one first, and the message is posted again so that
    // the menu loop starts in the new mode.
    send(pl::msg::entermenuloop);
    EXPECT_EQ(active, 0);
    EXPECT_EQ(cur().width, 1024);
    EXPECT_EQ(cur().bpp, 8);
    EXPECT_EQ(count_of(queue(), pl::msg::entermenuloop), 1);
    hl::pump();
    // The repeated message now finds the larger mode and must not post itself a second time.
    EXPECT_EQ(count_of(queue(), pl::msg::entermenuloop), 0);
    EXPECT_TRUE(pl::win().style(g_zr_dsp_window) & pl::ws::caption);
}

TEST_F(DspTest, MenuLoopOnASmallDesktopDoesNotRepeat) {
    hl::set_modes({dsp::mode(320, 200, 8, 60, pl::ddmode::mode_x), dsp::mode(320, 240, 8)});
    hl::set_desktop(dsp::mode(320, 240, 8));
    hl::set_screen(320, 240, pl::Rect{0, 0, 320, 240});
    ASSERT_TRUE(start(true));
    send(pl::msg::syscommand, pl::sc::maximize);
    ASSERT_EQ(cur().height, 200);
    hl::clear_queue();
    // The switch can reach no more than the desktop's 320 x 240, which is still small. Asking
    // again after it would repeat forever, so nothing may be posted.
    send(pl::msg::entermenuloop);
    EXPECT_EQ(cur().height, 240);
    EXPECT_EQ(count_of(queue(), pl::msg::entermenuloop), 0);
    // The bound catches a message that keeps posting itself; how many others are pending is left
    // open.
    EXPECT_LT(hl::pump(), 10);
}

TEST_F(DspTest, RefusedSwitchIntoFullscreenKeepsTheWindow) {
    ASSERT_TRUE(start());
    g_dsp.full = zr_dsp_find_mode(320, 200, 8);
    // Raised after the start, so the limit has to be read from the app record at the moment of the
    // switch.
    app.min_width = 640;
    app.min_height = 480;
    // The result is 1 although the switch is refused, so callers must look at g_dsp.fullscreen to
    // learn the outcome.
    EXPECT_EQ(zr_dsp_toggle_fullscreen(), 1);
    EXPECT_EQ(g_dsp.fullscreen, 0);
    EXPECT_EQ(full, 0);
    EXPECT_NE(dsp::box_texts().find("New video mode resolution must be at least equal to 640x480."),
              std::string::npos);
}

TEST_F(DspTest, ResolutionSwitchesActOnlyOnTheModeInForce) {
    ASSERT_TRUE(start());
    // The apply fails once, the desktop mode in a window takes over: the picture is not grown.
    hl::fail("dd.create_primary");
    // Here too 1 is returned after the fallback, and the picture stays at 320 because the
    // high-resolution mode never came into force.
    EXPECT_EQ(zr_dsp_hires_fullscreen(), 1);
    EXPECT_EQ(g_dsp.fullscreen, 0);
    EXPECT_EQ(g_dsp.current, g_dsp.desktop);
    EXPECT_EQ(vs().width, 320);
    EXPECT_NE(dsp::box_texts().find("Using default video mode."), std::string::npos);
    // Success grows the picture to the mode.
    EXPECT_EQ(zr_dsp_hires_fullscreen(), 1);
    EXPECT_EQ(cur().width, 640);
    EXPECT_EQ(vs().width, 640);
    EXPECT_EQ(vs().height, 480);
    EXPECT_EQ(high, 1);
}

TEST_F(DspTest, SizeListWithoutFlaggedEntriesDoesNothing) {
    // With no entry flagged, neither switch has a size to go to. Both still return 1 and post
    // their button message, which makes the two counted below.
    sizes[0].flags = sizes[1].flags = 0;
    ASSERT_TRUE(start());
    EXPECT_EQ(zr_dsp_lowres_fullscreen(), 1);
    EXPECT_EQ(zr_dsp_hires_fullscreen(), 1);
    EXPECT_EQ(g_dsp.fullscreen, 0);
    EXPECT_EQ(count_of(queue(), pl::msg::lbuttondown), 2);
}

TEST_F(DspTest, LanguageCommandsSkipMissingEntries) {
    ZR_LANG en{nullptr, nullptr, nullptr, nullptr, 1, 1}, de{nullptr, nullptr, nullptr, nullptr, 4, 1};
    ZR_LANG *entries[3] = {&en, nullptr, &de};
    ZR_LANG_LIST list{3, 0, 1, entries};
    app.languages = &list;
    ASSERT_TRUE(start());
    // Command 50300 + n selects slot n. Slot 1 holds a null pointer, so the selection stays at 0.
    send(pl::msg::command, 50301);
    EXPECT_EQ(list.current, 0);
    send(pl::msg::command, 50302);
    EXPECT_EQ(list.current, 2);
    list.current = 1;  // a current slot without an entry
    send(pl::msg::command, 50300);
    EXPECT_EQ(list.current, 0);
    zr_dsp_shutdown();  // saves the language while the list still exists
    // list and its entries are locals that end before the fixture's TearDown, so the pointer must
    // not outlive them.
    app.languages = nullptr;
}

TEST_F(DspTest, DefaultSizeIsTheDesignSizeWherever) {
    app.x = 100;
    app.y = 50;
    ASSERT_TRUE(start());
    pl::Rect w = pl::win().window_rect(g_zr_dsp_window);
    zr_dsp_set_window_rect(w.left, w.top, 640, 400, nullptr);
    ASSERT_EQ(pl::width(client()), 640);
    send(pl::msg::command, ZR_CMD_DEFAULT_SIZE);
    EXPECT_EQ(pl::width(client()), 320);
    EXPECT_EQ(pl::height(client()), 200);
}

TEST_F(DspTest, InitRefusesBadDesignSizeAndSecondInstance) {
    app.design_width = 0;
    EXPECT_EQ(zr_dsp_init(&app), 0);
    // The design width is valid again, so the next refusal can only come from the other instance.
    app.design_width = 320;
    hl::set_other_instance(true);
    EXPECT_EQ(zr_dsp_init(&app), 0);
    // The running instance is asked to come forward once, and neither refusal shows a message box.
    EXPECT_EQ(hl::raise_requests(), 1);
    EXPECT_TRUE(hl::boxes().empty());
}

TEST_F(DspTest, CloseAskedBeforeTheWindowIsDelivered) {
    app.fullscreen_default = 0;
    // No window exists yet to receive a close message, so the request is remembered until
    // zr_dsp_init has made one.
    zr_dsp_fatal("Early trouble");
    ASSERT_EQ(hl::boxes().size(), 1u);
    ASSERT_TRUE(zr_dsp_init(&app));
    EXPECT_EQ(count_of(queue(), pl::msg::close), 1);
    hl::pump();
    // Starting from -1 shows that the 0 below was really written by the quit request.
    int code = -1;
    EXPECT_TRUE(hl::quit_posted(&code));
    EXPECT_EQ(code, 0);
}

}  // namespace
