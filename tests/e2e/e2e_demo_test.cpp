// The attract mode's recorded demos replayed through the whole program: each plays as many ticks
// as the simulation alone plays with the same file and draws exactly the recorded random numbers,
// so the frames, the overlay and the input between the ticks change nothing the replay decides.
#include "tests/e2e/e2e_support.h"
#include "tools/datatree/demo_record.h"

using namespace e2e;

namespace {

using Demo = Program;

// The attract list's entries that are recorded demos: their places in the list and their files.
std::vector<std::pair<int, std::string>> recorded_entries() {
    std::vector<std::pair<int, std::string>> entries;
    const std::vector<uint8_t> *list = tree().get("DATA\\DEMOS.DAT");
    if (!list) return entries;
    const std::string text(list->begin(), list->end());
    int entry = 0;
    for (size_t at = 0; at < text.size();) {
        const size_t end = text.find("\r\n", at);
        const std::string line = text.substr(at, end - at);
        DEMO_ENTRY e;
        if (demo_parse_entry(line, e)) {  // the game's own reading of a line
            if (e.kind == DEMO_RECORDED) entries.push_back({entry, e.name});
            ++entry;
        }
        at = end == std::string::npos ? text.size() : end + 2;
    }
    return entries;
}

TEST_F(Demo, EveryAttractDemoReplaysAsTheSimulationAloneDoes) {
    const auto entries = recorded_entries();
    ASSERT_GE(entries.size(), 3u);
    for (const auto &[entry, name] : entries) {
        SCOPED_TRACE(name);
        if (g_shell.started) {  // the program that played the demo before ends first
            close_and_finish();
            quit = false;
            SetUp();
        }
        const std::vector<uint8_t> *file = tree().get(name);
        ASSERT_NE(file, nullptr);
        dt::DemoRun alone;
        std::string error;
        ASSERT_TRUE(dt::dt_demo_replay(tree(), *file, alone, error)) << error;
        ASSERT_TRUE(alone.replay_done);
        ASSERT_FALSE(alone.replay_ran_dry);

        SetUp();  // the replay alone used the folder; a fresh program in a fresh folder, whose attract mode
                  // begins on this entry
        g_demo_index = entry;
        start_ok();
        ASSERT_EQ(g_demo_index, entry + 1);
        size_t play_ticks = 0;
        int32_t randoms = 0;
        int code = 0;
        for (int ms = 0; ms < 200000 && g_demo_index == entry + 1; ++ms) {
            hl::advance(1);
            for (int k = 0; k < 3; ++k) {
                const bool playing = !g_level_state.get_ready;
                const int frames = g_shell.frames_drawn;
                ASSERT_TRUE(main_loop_pass(&code));
                if (g_demo_index == entry + 1) randoms = std::max(randoms, g_demo.random_index);
                if (g_shell.frames_drawn == frames || g_shell.ticks_last_frame == 0) continue;
                ASSERT_EQ(g_shell.ticks_last_frame, 1);  // one tick a phase at 1 ms steps
                if (playing && g_demo_index == entry + 1) ++play_ticks;
            }
        }
        EXPECT_NE(g_demo_index, entry + 1) << "the demo ended and the next entry began";
        EXPECT_EQ(play_ticks, alone.states.size() + 1);  // the tick that sees the end, too
        EXPECT_EQ(randoms, alone.replay_randoms);
        EXPECT_TRUE(hl::boxes().empty()) << boxes();
    }
}

}  // namespace
