// The host hooks: the fatal-message text, its length limit, the checked heap calls, the default
// wiring to the message sink and the platform's process exit, and the quit request of a host with
// the display.
#include "platform/headless/hl.h"
#include "platform/pl.h"
#include "tests/level/world_support.h"

namespace {

using lt::WorldTest;

int g_cleanups = 0;

TEST_F(WorldTest, FatalErrorFormatsBehindThePrefixAndRequestsTheEnd) {
    fatal_error("Wrong sprite number : %i", 300);
    EXPECT_EQ(lt::g_messages, std::vector<std::string>{"Error: Wrong sprite number : 300"});
    EXPECT_EQ(lt::g_quits, 1);
    const std::string name(2000, 'N');
    fatal_error("Bitmap name already exist : %s", name.c_str());
    const std::string &cut = lt::g_messages.back();
    EXPECT_EQ(cut.size(), 503u);  // 504 bytes with the NUL
    EXPECT_EQ(cut.substr(0, 35), "Error: Bitmap name already exist : ");
}

TEST_F(WorldTest, CheckedHeapCallsReportTheirFailures) {
    EXPECT_NE(free_checked(nullptr), 0);
    EXPECT_EQ(lt::g_messages, std::vector<std::string>{"Error: Trying to free a NULL pointer"});
    void *p = alloc_named(100, "probe in the hooks test");
    ASSERT_NE(p, nullptr);
    EXPECT_STREQ(zr_mem_get_name(p), "probe in the hooks test");
    EXPECT_EQ(free_checked(p), 0);
    EXPECT_EQ(alloc_named(0x7FFFFFFF, "too big"), nullptr);
    EXPECT_EQ(lt::g_messages.back(), "Error: Can't allocate more memory");
    play_sound_hook(7);
    EXPECT_EQ(lt::g_sounds, std::vector<int>{7});
    request_quit();
    EXPECT_EQ(lt::g_quits, 3);
}

TEST_F(WorldTest, DefaultHooksUseTheSinkAndThePlatformExit) {
    level_hooks_reset();
    try {
        level_end_process(1);
        ADD_FAILURE() << "level_end_process returned";
    } catch (const pl::ProcessExit &e) {
        EXPECT_EQ(e.code, 1);
    }
    play_sound_hook(3);  // no game yet: nothing happens
    // Without a display to close, a fatal error shows its box and then ends the process, and so
    // does a quit request.
    g_cleanups = 0;
    for (bool fatal : {true, false}) {
        SCOPED_TRACE(fatal);
        hl::clear_boxes();
        level_set_abort_cleanup([] { ++g_cleanups; });
        try {
            if (fatal)
                fatal_error("Sorry, Not enough memory for tiles");
            else
                request_quit();
            ADD_FAILURE() << "the process went on";
        } catch (const pl::ProcessExit &e) {
            EXPECT_EQ(e.code, 0);
        }
        ASSERT_EQ(hl::boxes().size(), fatal ? 1u : 0u);
        if (fatal) {
            EXPECT_EQ(hl::boxes().back().text, "Error: Sorry, Not enough memory for tiles");
        }
    }
    EXPECT_EQ(g_cleanups, 2);  // what a load in progress holds is released first
}

}  // namespace
