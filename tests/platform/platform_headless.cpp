// The headless back end: fault injection, recorded boxes, the virtual clock, scripted system values,
// the start-up probes and process exit.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/headless/hl.h"
#include "platform/pl.h"
#include "platform/pl_audio.h"
#include "platform/pl_backend.h"
#include "platform/pl_gl.h"
#include "platform/pl_input.h"
#include "platform/pl_timer.h"
#include "platform/pl_video.h"
#include "platform/pl_window.h"
#include "tests/support/child_process.h"
#include "tests/support/test_files.h"

namespace {

// Drives the headless back end through the public pl calls, while the hl calls arm it and read
// back what it recorded. A test typically sets a fault, a box answer, the clock or the memory
// size, makes the pl call that uses it, and checks the result. This state is shared by the whole
// process, so tests clear it where cases would mix, and some simply rely on starting fresh, such
// as the one that expects the clock at 0. Endings that really stop the process run in a child;
// exit_process throws here and is caught in place.
TEST(PlatformHeadless, FaultsByOccurrence) {
    struct Case {
        // nth counts calls from 1 and names the first to fail; times says how many fail in a row.
        // An nth of 0 fails each call whatever times says, and a times of 0 fails none.
        int nth, times;
        const char *pattern;  // F fails, . passes, over six calls
    };
    // For example {2, 2} lets call 1 pass and fails calls 2 and 3, while {5, 9} fails calls 5 and
    // 6 and still has failures left when the six calls end.
    const Case cases[] = {
        {1, 1, "F....."}, {2, 2, ".FF..."}, {5, 9, "....FF"}, {0, 1, "FFFFFF"}, {3, 0, "......"},
    };
    for (const Case &c : cases) {
        // Without this the faults of earlier cases would stay armed and add their own failures to
        // the pattern.
        hl::clear_faults();
        hl::fail("ddraw.create", c.nth, c.times);
        std::string got;
        for (int i = 0; i < 6; ++i) got += hl::should_fail("ddraw.create") ? 'F' : '.';
        EXPECT_EQ(got, c.pattern) << c.nth << "/" << c.times;
        // A fault on one name leaves others alone, even when it is set to fail each call.
        EXPECT_FALSE(hl::should_fail("ddraw.load"));
    }
    // Two faults on one name each count for themselves.
    hl::clear_faults();
    hl::fail("crt.malloc", 1);
    // This fault must also count call 1, which the other one fails; if it did not, it would fire
    // on call 4 and give F..F.
    hl::fail("crt.malloc", 3);
    std::string got;
    for (int i = 0; i < 4; ++i) got += hl::should_fail("crt.malloc") ? 'F' : '.';
    EXPECT_EQ(got, "F.F.");

    // A death point ends the process at its call, and only there.
    hl::clear_faults();
    EXPECT_EQ(zt::run_in_child([] {
                  // Armed inside the child, so the parent process never holds a death point. The
                  // name has no argument and so matches calls for a.txt too: the first passes, the
                  // second ends the process.
                  hl::die_at("file.rename", 2);
                  hl::should_fail("file.rename:a.txt");
                  hl::should_fail("file.rename:a.txt");
                  ::_exit(1);  // not reached
              }),
              hl::k_died);
    EXPECT_EQ(zt::run_in_child([] {
                  // With an argument the point matches that file only, so the call for a.txt
                  // returns and the child ends normally with 0.
                  hl::die_at("file.rename:b.txt");
                  hl::should_fail("file.rename:a.txt");
              }),
              0);
}

TEST(PlatformHeadless, FileFaultsMatchTheResolvedPath) {
    zt::write_file("Data/Texts.txt", "t");
    zt::write_file("Data/Other.txt", "o");
    // The fault, the file on disk and the opened path differ in case and slashes, yet must all
    // resolve to one file.
    hl::fail("file.open:DATA\\TEXTS.TXT");
    errno = 0;
    EXPECT_EQ(pl::fopen("data\\texts.txt", "r"), nullptr);
    // EIO tells the injected failure from a file that was not found, which would give ENOENT.
    EXPECT_EQ(errno, EIO);
    std::FILE *f = pl::fopen("data\\other.txt", "r");
    EXPECT_NE(f, nullptr);
    if (f) std::fclose(f);
    f = pl::fopen("data\\texts.txt", "r");  // the second open of it succeeds
    EXPECT_NE(f, nullptr);
    if (f) std::fclose(f);

    // A path through the current directory names the same file.
    hl::fail("file.open:data/other.txt");
    EXPECT_EQ(pl::fopen((pl::current_directory() + "\\DATA\\OTHER.TXT").c_str(), "r"), nullptr);
    // A fault set without counts fails one open and is then used up, so it is armed again for the
    // next spelling.
    hl::fail("file.open:data/other.txt");
    EXPECT_EQ(pl::fopen(".\\data\\other.txt", "r"), nullptr);

    // Without an argument the fault matches every open, and a failed open creates nothing.
    hl::fail("file.open", 0);
    EXPECT_EQ(pl::fopen("data\\other.txt", "rb"), nullptr);
    EXPECT_EQ(pl::fopen("fresh.txt", "w"), nullptr);
    EXPECT_FALSE(std::filesystem::exists("fresh.txt"));
}

TEST(PlatformHeadless, ProbesAndOsIdentity) {
    pl::OsVersion v = pl::os_version();
    EXPECT_TRUE(v.ok);
    EXPECT_EQ(v.platform, 1);
    EXPECT_EQ(v.major, 4u);
    EXPECT_EQ(v.minor, 10u);
    EXPECT_EQ(v.build, 0u);

    const char *steps[] = {"ddraw.load",
                           "ddraw.create",
                           "ddraw.interface2",
                           "dinput.load",
                           "dinput.create",
                           "ddraw.cooperative_level",
                           "ddraw.primary_surface",
                           "ddraw.interface3"};
    for (const char *s : steps) EXPECT_TRUE(pl::dx_probe(s)) << s;
    // Unknown step names and null answer false, so a misspelt step cannot pass as a success.
    EXPECT_FALSE(pl::dx_probe("ddraw.interface7"));
    EXPECT_FALSE(pl::dx_probe(nullptr));

    hl::fail("ddraw.interface3");
    EXPECT_FALSE(pl::dx_probe("ddraw.interface3"));
    // Probing another step in between does not use up or trigger the fault on ddraw.interface3.
    EXPECT_TRUE(pl::dx_probe("ddraw.primary_surface"));
    EXPECT_TRUE(pl::dx_probe("ddraw.interface3"));
}

TEST(PlatformHeadless, BoxesAreRecordedAndAnswered) {
    // Answers are handed out in the order they were scripted; once none is left a box returns ok.
    hl::script_box_answer(pl::id::yes);
    hl::script_box_answer(pl::id::no);
    EXPECT_EQ(pl::message_box(pl::Wnd{7}, "Save?", "Game", pl::mb::yes_no | pl::mb::icon_question),
              pl::id::yes);
    EXPECT_EQ(pl::message_box(pl::Wnd{}, "Again?", "Game", pl::mb::yes_no), pl::id::no);
    EXPECT_EQ(pl::message_box(pl::Wnd{}, "Gone \x80", nullptr, pl::mb::ok | pl::mb::system_modal),
              pl::id::ok);
    const std::vector<hl::Box> &b = hl::boxes();
    ASSERT_EQ(b.size(), 3u);
    EXPECT_EQ(b[0].owner, 7u);
    EXPECT_EQ(b[0].text, "Save?");
    EXPECT_EQ(b[0].caption, "Game");
    EXPECT_EQ(b[0].style, pl::mb::yes_no | pl::mb::icon_question);
    // The null caption passed above is recorded as "Error".
    EXPECT_EQ(b[2].caption, "Error");
    EXPECT_EQ(b[2].text, "Gone \x80");  // recorded as passed, before any conversion
    EXPECT_EQ(b[2].style, pl::mb::system_modal);
    hl::clear_boxes();
    EXPECT_TRUE(hl::boxes().empty());

    pl::debug_output("Couldn't create DDraw\r\n");
    pl::debug_output("second");
    EXPECT_EQ(hl::debug_text(), "Couldn't create DDraw\r\nsecond");
}

TEST(PlatformHeadless, VirtualClockAndSystemValues) {
    EXPECT_EQ(pl::tick_count(), 0u);
    pl::sleep_ms(15);
    EXPECT_EQ(pl::tick_count(), 15u);
    hl::advance(10);
    // hl::now and pl::tick_count read the same clock: 15 from the sleep plus 10 gives 25.
    EXPECT_EQ(hl::now(), 25u);
    hl::advance(0xFFFFFFF0u);  // wraps like a u32
    // 0xFFFFFFF0 is 16 short of 2^32, so adding it moves the clock from 25 to 9.
    EXPECT_EQ(pl::tick_count(), 25u - 16u);

    // Both values exceed 0x7FFFFFFF and are reported as exactly that; smaller ones, as below, come
    // back unchanged.
    hl::set_memory(0xFFFFFFFFu, 0x80000000u);
    pl::MemStatus m = pl::memory_status();
    EXPECT_EQ(m.total_phys, 0x7FFFFFFFu);
    EXPECT_EQ(m.avail_phys, 0x7FFFFFFFu);
    hl::set_memory(64u << 20, 1000);
    m = pl::memory_status();
    EXPECT_EQ(m.total_phys, 64u << 20);
    EXPECT_EQ(m.avail_phys, 1000u);

    pl::set_priority(pl::Priority::high);
    pl::set_priority(pl::Priority::normal);
    EXPECT_EQ(hl::priority_changes(), 2);
}

TEST(PlatformHeadless, ResetGivesAFreshEmptyFolder) {
    std::string first = pl::current_directory();
    EXPECT_EQ(first.rfind("/tmp/", 0), 0u);
    zt::write_file("left.txt", "x");
    // The file, clock, fault and box answer set here are each looked for again after the reset.
    hl::advance(5);
    hl::fail("crt.malloc", 0);
    hl::script_box_answer(pl::id::no);
    hl::reset();
    std::string second = pl::current_directory();
    EXPECT_NE(first, second);
    EXPECT_FALSE(std::filesystem::exists(first));
    EXPECT_TRUE(std::filesystem::is_empty(second));
    EXPECT_EQ(pl::tick_count(), 0u);
    // The fault set above fails each allocation, so a null here would mean it had outlived the
    // reset.
    void *p = pl::crt_malloc(1);
    EXPECT_NE(p, nullptr);
    pl::crt_free(p);
    // A surviving scripted answer would give no; ok is the reply when nothing is scripted, even
    // for a yes/no box.
    EXPECT_EQ(pl::message_box(pl::Wnd{}, "x", nullptr, pl::mb::yes_no), pl::id::ok);
}

// The hooks are lambdas without captures, so they record their order in this file-level list.
std::vector<int> g_hook_order;

TEST(PlatformHeadless, ExitRunsStopHooksOnceThenThrows) {
    g_hook_order.clear();
    // Kept in a variable so that the very same hook can be added twice; a second lambda with the
    // same body would be a different hook.
    static const pl::StopHook first = [] { g_hook_order.push_back(1); };
    pl::add_stop_hook(first);
    pl::add_stop_hook([] { g_hook_order.push_back(2); });
    pl::add_stop_hook(first);  // a service started again is still stopped once
    try {
        pl::exit_process(3);
        FAIL() << "exit_process returned";
    } catch (const pl::ProcessExit &e) {
        EXPECT_EQ(e.code, 3);
    }
    // What started last stops first.
    EXPECT_EQ(g_hook_order, (std::vector<int>{2, 1}));
    // A second exit still throws, but the hooks have already run and the list stays at two
    // entries.
    EXPECT_THROW(pl::exit_process(0), pl::ProcessExit);
    EXPECT_EQ(g_hook_order.size(), 2u);
}

// One install gives every service; a back end without one of them stops the program with a
// message instead of handing out the headless service behind its back.
TEST(PlatformHeadless, InstallGivesEveryServiceAndAMissingOneIsLoud) {
    EXPECT_EQ(&pl::win(), pl::headless_window_service());
    EXPECT_EQ(&pl::video(), pl::headless_video_service());
    EXPECT_EQ(&pl::timer(), pl::headless_timer_service());
    EXPECT_EQ(&pl::opengl(), pl::headless_gl_service());
    EXPECT_EQ(&pl::inp(), pl::headless_input_service());
    EXPECT_EQ(&pl::audio(), pl::headless_audio_service());

    // In this style each death test starts the test program afresh instead of continuing from a
    // bare fork, so the child builds its own statics.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Only the first member is given; aggregate initialisation leaves the remaining services null.
    static pl::Backend partial{pl::headless_backend()->system};
    // The comma expression runs wholly in the child: it installs the partial back end, then asks
    // for the service, which must exit with 70 and print the text.
    EXPECT_EXIT((pl::install(&partial), pl::win()), testing::ExitedWithCode(70), "has no window service");
    EXPECT_EXIT((pl::install(&partial), pl::video()), testing::ExitedWithCode(70), "has no video service");
    EXPECT_EXIT((pl::install(&partial), pl::timer()), testing::ExitedWithCode(70), "has no timer service");
    EXPECT_EXIT((pl::install(&partial), pl::opengl()), testing::ExitedWithCode(70), "has no gl service");
    EXPECT_EXIT((pl::install(&partial), pl::inp()), testing::ExitedWithCode(70), "has no input service");
    EXPECT_EXIT((pl::install(&partial), pl::audio()), testing::ExitedWithCode(70), "has no audio service");
    static pl::Backend empty{};
    EXPECT_EXIT((pl::install(&empty), pl::tick_count()), testing::ExitedWithCode(70),
                "has no system service");
    EXPECT_EQ(pl::backend(), pl::headless_backend());  // the children's installs stay theirs
}

}  // namespace
