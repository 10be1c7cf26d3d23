// The attract mode's recorded demo replayed through the whole program: it plays as many ticks as
// the simulation alone plays with the same file and draws exactly the recorded random numbers, so
// the frames, the overlay and the input between the ticks change nothing the replay decides.
#include "tests/e2e/e2e_support.h"
#include "tools/datatree/demo_record.h"

using namespace e2e;

namespace {

using Demo = Program;

TEST_F(Demo, TheFirstAttractDemoReplaysAsTheSimulationAloneDoes) {
    const std::vector<uint8_t> *file = tree().get("LEVEL\\LEVEL01.DEM");
    ASSERT_NE(file, nullptr);
    dt::DemoRun alone;
    std::string error;
    ASSERT_TRUE(dt::dt_demo_replay(tree(), *file, alone, error)) << error;
    ASSERT_TRUE(alone.replay_done);
    ASSERT_FALSE(alone.replay_ran_dry);

    SetUp();  // the replay alone used the folder; a fresh one for the program
    start_ok();
    ASSERT_EQ(g_demo_index, 1);  // the first entry, the recorded demo, runs
    size_t play_ticks = 0;
    int32_t randoms = 0;
    int code = 0;
    for (int ms = 0; ms < 200000 && g_demo_index == 1; ++ms) {
        hl::advance(1);
        for (int k = 0; k < 3; ++k) {
            const bool playing = !g_level_state.get_ready;
            const int frames = g_shell.frames_drawn;
            ASSERT_TRUE(main_loop_pass(&code));
            if (g_demo_index == 1) randoms = std::max(randoms, g_demo.random_index);
            if (g_shell.frames_drawn == frames || g_shell.ticks_last_frame == 0) continue;
            ASSERT_EQ(g_shell.ticks_last_frame, 1);  // one tick a phase at 1 ms steps
            if (playing && g_demo_index == 1) ++play_ticks;
        }
    }
    EXPECT_NE(g_demo_index, 1) << "the demo ended and the next entry began";
    EXPECT_EQ(play_ticks, alone.states.size() + 1);  // the tick that sees the end, too
    EXPECT_EQ(randoms, alone.replay_randoms);
    EXPECT_TRUE(hl::boxes().empty()) << boxes();
}

}  // namespace
