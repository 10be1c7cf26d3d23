// The program from its entry to its end: start-up into the attract mode, the loop's pace, the
// shutdown and its figures.
#include "tests/e2e/e2e_support.h"

using namespace e2e;

namespace {

using Startup = Program;

TEST_F(Startup, ReachesTheAttractModeAndPresentsAtTheTimersPace) {
    start_ok();
    EXPECT_EQ(g_front.attract_started, 1);
    EXPECT_EQ(g_flags.attract_mode, 1);
    run(1000);
    EXPECT_TRUE(hl::boxes().empty()) << boxes();
    EXPECT_TRUE(g_state.active);
    EXPECT_TRUE(g_state.ready);
    // 100 ticks a second, one frame for each pass that found ticks pending.
    EXPECT_GE(g_shell.frames_drawn, 95);
    EXPECT_LE(g_shell.frames_drawn, 101);
    EXPECT_GT(hl::frame_count(), 90);
}

}  // namespace
