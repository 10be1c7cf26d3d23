// Settings and shutdown, the periodic timer, the splash window, screenshots and resize lists.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "foundation/zr_error.h"
#include "foundation/zr_list.h"
#include "foundation/zr_mem.h"
#include "tests/display/dsp_support.h"
#include "tools/writers/pcx.h"

namespace {

using dsp::count_of;
using dsp::DspTest;

// Built from an iterator range, so zero bytes in the picture data are kept, where a C string would
// end at the first of them.
std::string bytes_of(const std::vector<uint8_t> &v) {
    return std::string(v.begin(), v.end());
}

TEST_F(DspTest, SettingsAreWrittenAtCloseAndReadBack) {
    ASSERT_TRUE(start());
    EXPECT_NE(ini_text().find("Fullscreen=1"), std::string::npos);  // until an orderly close
    // The saved WindowPosition pairs the corner of the outer window with the size of the client
    // area: after the restart the window rectangle starts at 100, 80 while it is the client that
    // measures 400 x 300.
    zr_dsp_set_window_rect(100, 80, 400, 300, nullptr);
    zr_dsp_shutdown();
    std::string text = ini_text();
    EXPECT_NE(text.find("Fullscreen=0"), std::string::npos) << text;
    EXPECT_NE(text.find("Resolution=1024x768x32"), std::string::npos) << text;
    EXPECT_NE(text.find("WindowPosition=100,80,400,300"), std::string::npos) << text;
    EXPECT_NE(text.find("FullPosition="), std::string::npos) << text;

    // The simulated display and the module's own state are both reset, so the position and sizes
    // checked below can come back only through the settings file.
    hl::display_reset();
    zr_dsp_reset_state();
    ASSERT_TRUE(start());
    pl::Rect w = pl::win().window_rect(g_zr_dsp_window);
    EXPECT_EQ(w.left, 100);
    EXPECT_EQ(w.top, 80);
    EXPECT_EQ(pl::width(client()), 400);
    EXPECT_EQ(pl::height(client()), 300);
    EXPECT_EQ(vs().width, 400);  // applied once the modes are known
    EXPECT_EQ(vs().height, 300);
}

// Start, close and a second shutdown free only what exists: with reports on, the heap shows a box
// for every NULL handed to it.
TEST_F(DspTest, StartAndShutdownFreeNoNullBlocks) {
    ZR_MODULE_CONFIG errors{0};
    ZR_MEM_CONFIG heap{1, 8 << 20};
    zr_error_init(&errors);
    zr_list_init(&errors);
    zr_io_ini_path();  // the file layer's path is kept until its deinit: made before the heap starts
    ASSERT_EQ(zr_mem_init(&heap), 1);
    // The result is kept and asserted only after zr_mem_exit. A failing ASSERT returns from the
    // test at once and would leave the heap running for the tests that follow.
    bool started = start();
    zr_dsp_shutdown();
    zr_dsp_shutdown();
    zr_dsp_reset_state();
    EXPECT_EQ(zr_mem_exit(), 1);
    ASSERT_TRUE(started);
    EXPECT_EQ(dsp::box_texts(), "");
}

TEST_F(DspTest, UnreadableSettingsFallBack) {
    // Four ways to be malformed: no numbers, two fields of four, a letter, and an empty value. The
    // start must still succeed, as a 320-wide window on the 1024-wide desktop mode.
    ini("Resolution=garbage\nWindowPosition=1,2\nFullPosition=x\nFullscreen=\n");
    ASSERT_TRUE(start());
    EXPECT_EQ(full, 0);
    EXPECT_EQ(pl::width(client()), 320);
    EXPECT_EQ(cur().width, 1024);
}

TEST_F(DspTest, TimerStartsOnceStopsCleanlyAndReportsFailure) {
    ASSERT_TRUE(start());
    // Static because the callback is a lambda without captures, which can still reach a static
    // local. It is set to 0 by hand since a static keeps its value when the test is repeated in
    // one process.
    static int calls;
    calls = 0;
    unsigned id = zr_timer_start([](std::uint32_t, void *) { calls++; }, 10);
    ASSERT_NE(id, 0u);
    EXPECT_EQ(zr_timer_start([](std::uint32_t, void *) {}, 10), 0u);  // one at a time
    // 35 at a period of 10 makes calls due at 10, 20 and 30, so three. The clock is simulated, and
    // the count is exact rather than dependent on the machine's load.
    hl::advance(35);
    hl::run_timers();
    EXPECT_EQ(calls, 3);
    // Stop takes the address of the id and sets it to 0, so a second stop through the same
    // variable meets 0 and does nothing. The advance by 50 in between would have made five more
    // calls.
    zr_timer_stop(&id);
    EXPECT_EQ(id, 0u);
    hl::advance(50);
    hl::run_timers();
    EXPECT_EQ(calls, 3);
    zr_timer_stop(&id);
    EXPECT_EQ(id, 0u);
    unsigned zero = 0;
    zr_timer_stop(&zero);
    EXPECT_EQ(zero, 0u);
    EXPECT_EQ(hl::timers_running(), 0);

    // A failed start returns 0 just as the refused second start above does. What tells them apart
    // is the message box and the close message queued for the program.
    hl::fail("timer.start");
    EXPECT_EQ(zr_timer_start([](std::uint32_t, void *) {}, 10), 0u);
    ASSERT_FALSE(hl::boxes().empty());
    EXPECT_EQ(hl::boxes().back().text, "Timer Init failed. You should restart Windows and try again");
    EXPECT_EQ(hl::boxes().back().caption, "Zrvanto");
    EXPECT_EQ(count_of(hl::queued(), pl::msg::close), 1);
}

// Shared between the test's thread and the timer's thread. The callbacks write the atomics without
// taking m, which is there only because a condition variable needs a lock to wait on.
struct Probe {
    std::mutex m;
    std::condition_variable cv;
    std::atomic<int> calls{0};
    std::atomic<bool> inside{false};
    std::atomic<std::uint32_t> self{0};
};

TEST(DspThreadTimer, NoCallAfterKillAndKillFromInside) {
    pl::TimerService *t = pl::thread_timer_service();
    Probe p;
    // The 2 ms sleep is longer than the 1 ms period, so the timer is inside this callback much of
    // the time and the kill below is likely to arrive in the middle of a call.
    auto proc = [](std::uint32_t, void *user) {
        auto *q = static_cast<Probe *>(user);
        q->inside = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        q->calls++;
        q->inside = false;
        q->cv.notify_all();
    };
    std::uint32_t id = t->start_periodic(1, proc, &p);
    ASSERT_NE(id, 0u);
    {
        std::unique_lock<std::mutex> lock(p.m);
        // The predicate reads the count again at each wake-up, so a wake-up before the third call
        // does no harm. The 30 seconds only bound the wait when the timer does not run.
        p.cv.wait_for(lock, std::chrono::seconds(30), [&] { return p.calls >= 3; });
    }
    // Kill must wait for a running call to end and let no later one begin. The callback holds a
    // pointer to p on this stack, so a call after the return could write to an object that is
    // gone.
    t->kill(id);
    EXPECT_FALSE(p.inside);
    int after = p.calls;
    // About twenty periods long, enough for a timer that was still alive to raise the count.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(p.calls, after);
    t->kill(id);  // again: nothing

    Probe q;
    // Killing from inside the callback is the case where waiting for the running call would be
    // waiting for itself, a deadlock. The id comes from the callback's parameter because the first
    // call may run before start_periodic has returned it.
    auto self_kill = [](std::uint32_t id, void *user) {
        auto *r = static_cast<Probe *>(user);
        r->calls++;
        pl::thread_timer_service()->kill(id);
        r->cv.notify_all();
    };
    ASSERT_NE(t->start_periodic(1, self_kill, &q), 0u);
    {
        std::unique_lock<std::mutex> lock(q.m);
        q.cv.wait_for(lock, std::chrono::seconds(30), [&] { return q.calls >= 1; });
    }
    // Leaves time for a wrongly surviving timer to call again, and for the first call to finish
    // with q before q is destroyed.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(q.calls, 1);
}

// A splash picture of w x h pixels of index 1, palette entry 1 orange.
void splash_files(int w, int h, int depth, const std::string &section) {
    writers::PcxImage img;
    img.width = w;
    img.height = h;
    img.depth = depth;
    // Three bytes a pixel at 24 bits and one otherwise, also at 4 bits: the writer is handed whole
    // bytes and the packing is left to it.
    img.pixels.assign(static_cast<std::size_t>(w) * h * (depth == 24 ? 3 : 1), 1);
    img.palette.assign(768, 0);
    // Entry n starts at byte 3 * n, so entry 1 is bytes 3 to 5: red 200, green 100, blue 50.
    img.palette[3] = 200;
    img.palette[4] = 100;
    img.palette[5] = 50;
    zt::write_file("splash.pcx", bytes_of(writers::pcx_write(img)));
    zt::write_file("texts.txt", section);
}

TEST_F(DspTest, SplashShowsPictureTextAndColour) {
    struct Case {
        const char *section;
        std::string text;
        pl::Rgb color;
    } cases[] = {
        {"[S]\nBitmap=splash.pcx\nText=Loading\nPosX=5\nPosY=6\n", "Loading", {0, 0, 0}},
        {"[S]\nBitmap=splash.pcx\nText=Hi\nPosX=5\nPosY=6\nColorR=255\nColorG=128\nColorB=1\n",
         "Hi",
         {255, 128, 1}},
        {"[S]\nBitmap=splash.pcx\n", "", {0, 0, 0}},
    };
    for (const Case &c : cases) {
        // The runner has already called SetUp once, so the loop tears that down first and builds a
        // fresh fixture for the case. The last SetUp is then matched by the runner's own TearDown.
        TearDown();
        SetUp();
        splash_files(250, 10, 8, c.section);
        ASSERT_EQ(zr_dsp_splashon("texts.txt", "S", &app), 1) << c.section;
        ASSERT_FALSE(hl::pictures().empty());
        const hl::PictureFrame &f = hl::pictures().back();
        EXPECT_EQ(f.width, 252);  // rounded up to a multiple of 4, the added columns index 0
        EXPECT_EQ(f.height, 10);
        // Column 249 is the last one of the source, and 250 and 251 are the padding that brings
        // 250 up to 252.
        EXPECT_EQ(f.pixels[249], 1);
        EXPECT_EQ(f.pixels[250], 0);
        EXPECT_EQ(f.pixels[251], 0);
        EXPECT_EQ(f.palette[1].r, 200);
        EXPECT_EQ(f.text, c.text);
        if (!c.text.empty()) {
            EXPECT_EQ(f.text_at.x, 5);
            EXPECT_EQ(f.text_at.y, 6);
            EXPECT_EQ(f.text_color.r, c.color.r);
            EXPECT_EQ(f.text_color.g, c.color.g);
            EXPECT_EQ(f.text_color.b, c.color.b);
        }
        hl::WindowInfo wi = hl::window_info(f.wnd);
        EXPECT_TRUE(wi.topmost);
        EXPECT_EQ(pl::width(wi.outer), 254);  // client plus a one-pixel dialog frame
        EXPECT_EQ(pl::height(wi.outer), 12);
        // Centred across the 1024-wide desktop: (1024 - 254) / 2 = 385, measured with the frame
        // and not with the 252-wide client.
        EXPECT_EQ(wi.outer.left, (1024 - 254) / 2);
        // While the splash is up the hook must name its window as owner. An unset hook is read as
        // 0, which makes the check fail instead of calling through a null pointer.
        EXPECT_EQ(g_zr_sink_hooks.owner ? g_zr_sink_hooks.owner() : 0u, f.wnd.v);
        EXPECT_FALSE(hl::cursor_shown());
        zr_dsp_splashoff();
        EXPECT_FALSE(hl::window_info(f.wnd).alive);
        // Once more with nothing shown, which must do no harm.
        zr_dsp_splashoff();
    }
}

TEST_F(DspTest, FourBitSplashPicturesAreWidenedToBytes) {
    splash_files(250, 3, 4, "[S]\nBitmap=splash.pcx\n");
    ASSERT_EQ(zr_dsp_splashon("texts.txt", "S", &app), 1);
    const hl::PictureFrame &f = hl::pictures().back();
    EXPECT_EQ(f.width, 252);
    EXPECT_EQ(f.height, 3);
    EXPECT_EQ(f.pixels[0], 1);
    // Last source pixel of the third row: 249 + 2 * 252 = 753. It is found there only if the rows
    // were widened to one byte a pixel and laid out 252 apart.
    EXPECT_EQ(f.pixels[249 + 2 * 252], 1);
    EXPECT_EQ(f.pixels[251], 0);
    zr_dsp_splashoff();
}

TEST_F(DspTest, SplashRefusesPicturesItCannotPaint) {
    // Three refusals follow: a 24-bit picture, a section without a Bitmap line, and a picture file
    // that does not exist. In none of them may a picture have been painted.
    splash_files(16, 4, 24, "[S]\nBitmap=splash.pcx\n");
    EXPECT_EQ(zr_dsp_splashon("texts.txt", "S", &app), 0);
    zt::write_file("texts.txt", "[S]\nText=x\n");
    EXPECT_EQ(zr_dsp_splashon("texts.txt", "S", &app), 0);
    zt::write_file("texts.txt", "[S]\nBitmap=missing.pcx\n");
    EXPECT_EQ(zr_dsp_splashon("texts.txt", "S", &app), 0);
    EXPECT_TRUE(hl::pictures().empty());
    zr_dsp_splashoff();  // nothing shown: only the main window's part, which does not exist yet
}

TEST_F(DspTest, SplashOffShowsTheMainWindow) {
    splash_files(8, 8, 8, "[S]\nBitmap=splash.pcx\n");
    ASSERT_EQ(zr_dsp_splashon("texts.txt", "S", &app), 1);
    ASSERT_TRUE(start());
    // The main window is created behind the splash but stays hidden until splashoff, which shows
    // it and hands it the owner role as well.
    EXPECT_FALSE(hl::window_info(g_zr_dsp_window).visible);
    zr_dsp_splashoff();
    EXPECT_TRUE(hl::window_info(g_zr_dsp_window).visible);
    EXPECT_EQ(g_zr_sink_hooks.owner(), g_zr_dsp_window.v);
}

TEST_F(DspTest, ScreenshotsTakeTheFirstFreeNameAndKeepOthers) {
    ASSERT_TRUE(start());
    zt::write_file("Snap0000.pcx", "keep");
    // The different case is deliberate: the search must count SNAP0002.PCX as taking number 2, so
    // the second shot, made through the F9 key, goes to number 3.
    zt::write_file("SNAP0002.PCX", "keep too");
    EXPECT_EQ(zr_dsp_snapshot(), 1);
    std::string shot = zt::read_file("Snap0001.pcx");
    ASSERT_FALSE(shot.empty());
    // A PCX file begins with the byte 0x0A, so this tells a real picture from a file that was
    // merely created.
    EXPECT_EQ(static_cast<uint8_t>(shot[0]), 0x0A);
    EXPECT_EQ(zt::read_file("Snap0000.pcx"), "keep");
    send(pl::msg::keydown, pl::vk::f9);
    EXPECT_EQ(zt::read_file("SNAP0002.PCX"), "keep too");
    EXPECT_FALSE(zt::read_file("Snap0003.pcx").empty());
}

TEST_F(DspTest, AScreenshotThatCannotBeWrittenLeavesNoFile) {
    ASSERT_TRUE(start());
    // The name is claimed, then the writer cannot open it.
    hl::fail("file.open:Snap0000.pcx");
    EXPECT_EQ(zr_dsp_snapshot(), 0);
    hl::clear_faults();
    EXPECT_FALSE(pl::file_exists("Snap0000.pcx"));
    EXPECT_EQ(zr_dsp_snapshot(), 1);  // the name is free for the next shot
    EXPECT_FALSE(zt::read_file("Snap0000.pcx").empty());
}

TEST_F(DspTest, DeepScreensAreShotAsTga) {
    params.depth = 16;
    // Bit counts of red, green and blue, then their shifts, for 5-6-5 pixels. It is set before the
    // start because the 32-bit desktop surface gives no 16-bit format to take over.
    g_zr_dsp_state.format = {5, 6, 5, 8, 3, -3};
    ASSERT_TRUE(start());
    EXPECT_EQ(zr_dsp_snapshot(), 1);
    EXPECT_FALSE(zt::read_file("Snap0000.tga").empty());
}

TEST_F(DspTest, ResizeListsRescaleRoundAndClamp) {
    int16_t early[4] = {1, 2, 3, 4};
    EXPECT_EQ(zr_dsp_rect_add(__FILE__, __LINE__, early), 0);  // before the display exists
    ASSERT_TRUE(start());
    int16_t r[4] = {0, 0, 320, 200};
    ASSERT_EQ(zr_dsp_rect_add(__FILE__, __LINE__, r), 1);
    // The two numbers are changes, not sizes: 320 + 320 = 640 and 200 + 280 = 480. The rectangle
    // registered at 320 x 200 grows by 2 across and 2.4 down.
    zr_dsp_resize_virtual(&vs(), 320, 280, nullptr);
    ASSERT_EQ(vs().width, 640);
    ASSERT_EQ(vs().height, 480);
    EXPECT_EQ(r[2], 640);
    EXPECT_EQ(r[3], 480);

    int16_t m[4] = {0, 0, 0, 0};
    ASSERT_EQ(zr_dsp_rect_add("f.cpp", 1, m), 1);
    // The list holds the address of m and its own design copy, so a change made directly in m must
    // be reported through modify or the next resize would overwrite it. At 640 x 480, 10 becomes
    // 10 / 2 = 5 and 10 / 2.4 = 4.17, rounded to 4.
    m[0] = m[1] = 10;
    m[2] = m[3] = 20;
    ASSERT_EQ(zr_dsp_rect_modify("f.cpp", 2, m, 0), 1);  // design (5, 4, 10, 8)
    zr_dsp_resize_virtual(&vs(), -320, -280, nullptr);
    EXPECT_EQ(r[2], 320);
    EXPECT_EQ(r[3], 200);
    EXPECT_EQ(m[0], 5);
    EXPECT_EQ(m[1], 4);
    EXPECT_EQ(m[2], 10);
    EXPECT_EQ(m[3], 8);

    int16_t huge[4] = {20000, -20000, 0, 0};
    ASSERT_EQ(zr_dsp_rect_add("f.cpp", 3, huge), 1);
    // 320 + 960 = 1280 is refused as a whole and the width stays 320, while 320 + 700 = 1020 below
    // still fits.
    zr_dsp_resize_virtual(&vs(), 960, 0, nullptr);
    ASSERT_EQ(vs().width, 320);  // beyond the 1024-wide desktop mode
    zr_dsp_resize_virtual(&vs(), 700, 0, nullptr);
    ASSERT_EQ(vs().width, 1020);
    // 20000 * 1020 / 320 = 63750 does not fit an int16_t and is held at 32767 instead of wrapping
    // to a negative number. The second value scales with the height, which did not change.
    EXPECT_EQ(huge[0], 32767);
    EXPECT_EQ(huge[1], -20000);

    // Twice without the debug flag: two nodes, removed one at a time.
    int16_t twice[4] = {1, 1, 1, 1};
    EXPECT_EQ(zr_dsp_rect_add("f.cpp", 4, twice), 1);
    EXPECT_EQ(zr_dsp_rect_add("f.cpp", 5, twice), 1);
    EXPECT_EQ(zr_dsp_rect_remove(twice), 1);
    EXPECT_EQ(zr_dsp_rect_remove(twice), 1);
    EXPECT_EQ(zr_dsp_rect_remove(twice), 0);

    params.debug = 1;
    // With the debug flag set a duplicate is refused, and the box names the file and line handed
    // in by the caller, which is why the add functions take them.
    EXPECT_EQ(zr_dsp_rect_add("f.cpp", 7, r), 0);
    EXPECT_EQ(hl::boxes().back().text,
              "Warning: Rectangle already added to the resize list. file f.cpp, line 7");
    EXPECT_EQ(hl::boxes().back().caption, "in zr_dsp_rect_add ()");
    EXPECT_EQ(zr_dsp_rect_modify("g.cpp", 9, twice, 1), 0);
    EXPECT_EQ(hl::boxes().back().text, "Warning: Rectangle not in the resize list. file g.cpp, line 9");
    params.debug = 0;

    // Added while the screen is 1020 wide, yet taken as design coordinates of the 320 x 200
    // screen: the resize turns 160 into 160 * 1020 / 320 = 510.
    float p[2] = {160.0f, 100.0f};
    ASSERT_EQ(zr_dsp_point_float_add("f.cpp", 8, p), 1);
    zr_dsp_resize_points();
    EXPECT_FLOAT_EQ(p[0], 160.0f * 1020 / 320);
    EXPECT_FLOAT_EQ(p[1], 100.0f);
    EXPECT_EQ(zr_dsp_point_float_remove(p), 1);
}

}  // namespace
