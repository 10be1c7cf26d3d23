// The recorded demos of the data tree: scripted games of three levels that the attract mode
// replays tick for tick without running out of recorded random numbers, long past the get-ready
// glide; the replay check notices a changed file; the recording leaves the program as it was.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "foundation/zr_mem.h"
#include "game/sim/sim.h"
#include "level/level.h"
#include "tools/datatree/datatree.h"
#include "tools/datatree/demo_record.h"
#include "tools/datatree/demos.h"

namespace {

// The tree as the demo topic finds it: pictures, world and texts.
const DataTree &base_tree() {
    static const DataTree t = [] {
        DataTree d;
        dt_art(d);
        dt_texts(d);
        return d;
    }();
    return t;
}

int32_t get32(const std::vector<uint8_t> &b, size_t at) {
    return static_cast<int32_t>(b[at] | b[at + 1] << 8 | b[at + 2] << 16 |
                                static_cast<uint32_t>(b[at + 3]) << 24);
}

void put32(std::vector<uint8_t> &b, size_t at, int32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i));
}

// Folders left in the temporary folder; the test gives the sessions a temporary folder of its own.
int left_in(const std::filesystem::path &folder) {
    int n = 0;
    for (const auto &e : std::filesystem::directory_iterator(folder)) n += e.is_directory() ? 1 : 0;
    return n;
}

// The attract list's recorded demos, in its order.
std::vector<std::string> listed_demos(const DataTree &tree) {
    std::vector<std::string> names;
    const std::vector<uint8_t> *list = tree.get("DATA\\DEMOS.DAT");
    if (!list) return names;
    const std::string text(list->begin(), list->end());
    for (size_t at = 0; at < text.size();) {
        const size_t end = text.find("\r\n", at);
        const std::string line = text.substr(at, end - at);
        if (!line.empty() && line[0] == '#') names.push_back(line.substr(1));
        at = end == std::string::npos ? text.size() : end + 2;
    }
    return names;
}

TEST(RecordedDemo, TheTreesDemosArePlayedGamesOfThreeLevelsThatReplayTickForTick) {
    DataTree tree = base_tree();
    dt_demos(tree);
    const std::vector<std::string> names = listed_demos(tree);
    std::set<int32_t> levels;
    for (const std::string &name : names) {
        SCOPED_TRACE(name);
        auto it = tree.files.find(name);
        ASSERT_NE(it, tree.files.end());
        EXPECT_TRUE(it->second.packed);
        const std::vector<uint8_t> &file = it->second.bytes;
        ASSERT_GE(file.size(), 12u);
        const int32_t level = get32(file, 0), moves = get32(file, 4), rands = get32(file, 8);
        levels.insert(level);
        char expected[32];
        std::snprintf(expected, sizeof expected, "LEVEL\\LEVEL%02d.DEM", level);
        EXPECT_EQ(name, expected) << "the game's own name for the level's recording";
        EXPECT_GE(moves, dt::kDemoMinPlayTicks);
        EXPECT_LE(moves, GAME_MOVEMENT_TABLE);
        EXPECT_GT(rands, 20) << "alien fire and the mothership draw random numbers";
        EXPECT_LE(rands, dt::kDemoMaxRandoms);
        EXPECT_EQ(file.size(), 12u + moves + 4u * rands);

        // The same pilot makes the same file; the attract mode's replay of the tree's file repeats
        // it, the tick that ends the replay drawing its values from the file too.
        dt::DemoRun made, replay;
        std::string error;
        ASSERT_TRUE(dt::dt_demo_make(base_tree(), level, 1, 8, made, error)) << error;
        EXPECT_EQ(made.file, file) << "the same bytes on every build";
        ASSERT_TRUE(dt::dt_demo_replay(base_tree(), file, replay, error)) << error;
        EXPECT_TRUE(replay.replay_done);
        EXPECT_FALSE(replay.replay_ran_dry);
        EXPECT_EQ(replay.replay_randoms, rands) << "every stored value is used, none is missing";
        ASSERT_EQ(replay.states.size(), static_cast<size_t>(moves));
        EXPECT_TRUE(replay.states == made.states);

        // A game worth watching: long past the glide, the ship moving both ways, firing, dodging
        // and shooting the formation down.
        const dt::DemoStats &s = made.stats;
        std::printf(
            "level %d: glide %d ticks, play %d ticks, %d random values, %d volleys, %d jumps, %d aliens, "
            "%d motherships, %d capsules, %d hits taken, left %d right %d\n",
            level, s.glide_ticks, s.play_ticks, s.randoms, s.shots, s.jumps, s.aliens_hit, s.motherships,
            s.items, s.hits_taken, s.left_ticks, s.right_ticks);
        EXPECT_GT(s.glide_ticks, 0);
        EXPECT_GT(s.play_ticks, 10 * s.glide_ticks);
        EXPECT_GT(s.shots, 30);
        EXPECT_GE(s.jumps, 1);
        EXPECT_GT(s.left_ticks, 200);
        EXPECT_GT(s.right_ticks, 200);
        EXPECT_GE(s.aliens_hit, 10);
        EXPECT_LE(s.hits_taken, 3) << "the pilot dodges";
    }
    EXPECT_GE(levels.size(), 3u) << "the attract cycle shows more than one level";
    EXPECT_EQ(levels.size(), names.size()) << "one demo a level";
}

TEST(RecordedDemo, TheReplayCheckNoticesAChangedFile) {
    dt::DemoRun made;
    std::string error;
    ASSERT_TRUE(dt::dt_demo_record(base_tree(), 1, 1, made, error)) << error;
    const std::vector<uint8_t> &good = made.file;
    const int32_t moves = get32(good, 4), rands = get32(good, 8);
    ASSERT_GT(rands, 4);

    struct Case {
        const char *name;
        std::vector<uint8_t> bytes;
        bool same_states, ran_dry, done;
    };
    std::vector<uint8_t> fire_flipped = good;
    for (int32_t t = 0; t < moves; ++t)  // the first volley taken back
        if (fire_flipped[12 + t] & MOVE_FIRE) {
            fire_flipped[12 + t] &= static_cast<uint8_t>(~MOVE_FIRE);
            break;
        }
    std::vector<uint8_t> values_cut(good.begin(), good.end() - 4 * (rands / 2));
    put32(values_cut, 8, rands - rands / 2);
    std::vector<uint8_t> moves_cut(good.begin(), good.begin() + 12 + 40);
    put32(moves_cut, 4, 40);
    put32(moves_cut, 8, 0);
    const std::vector<Case> cases = {
        {"unchanged", good, true, false, true},
        {"one fire press taken back", fire_flipped, false, false, true},
        {"half the random values cut", values_cut, false, true, true},
        {"shorter than the glide", moves_cut, false, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        dt::DemoRun replay;
        ASSERT_TRUE(dt::dt_demo_replay(base_tree(), c.bytes, replay, error)) << error;
        EXPECT_EQ(replay.states == made.states, c.same_states);
        EXPECT_EQ(replay.replay_ran_dry, c.ran_dry);
        EXPECT_EQ(replay.replay_done, c.done);
    }
    // A demo that ends during the glide plays no tick of the game.
    dt::DemoRun replay;
    ASSERT_TRUE(dt::dt_demo_replay(base_tree(), moves_cut, replay, error));
    EXPECT_TRUE(replay.states.empty());
    // A file the game refuses is a failed replay with the game's reason.
    std::vector<uint8_t> bad_level = good;
    put32(bad_level, 0, 99);
    EXPECT_FALSE(dt::dt_demo_replay(base_tree(), bad_level, replay, error));
    EXPECT_NE(error.find("Wrong level number in the demo file: 99"), std::string::npos) << error;
}

TEST(RecordedDemo, RecordingLeavesTheProgramAsItWas) {
    const std::filesystem::path here = std::filesystem::current_path();
    const std::filesystem::path temp = here / "temp";
    std::filesystem::create_directory(temp);
    const char *old_temp = std::getenv("TMPDIR");
    const std::string saved_temp = old_temp ? old_temp : "";
    ::setenv("TMPDIR", temp.c_str(), 1);
    std::string error;
    dt::DemoRun run;
    // Without a heap: the session starts and ends its own.
    ASSERT_EQ(zr_mem_get_heap(), nullptr);
    ASSERT_TRUE(dt::dt_demo_record(base_tree(), 1, 1, run, error)) << error;
    EXPECT_EQ(zr_mem_get_heap(), nullptr);
    // With the program's heap running: the session uses it and gives every byte back.
    ZR_MEM_CONFIG config{0, 32 << 20};
    ASSERT_EQ(zr_mem_init(&config), 1);
    const int32_t before = zr_mem_get_allocated();
    dt::DemoRun again;
    ASSERT_TRUE(dt::dt_demo_record(base_tree(), 1, 1, again, error)) << error;
    EXPECT_EQ(again.file, run.file);
    EXPECT_EQ(zr_mem_get_allocated(), before);
    zr_mem_exit();
    EXPECT_EQ(std::filesystem::current_path(), here);
    EXPECT_EQ(left_in(temp), 0) << "the recording folder is removed";
    EXPECT_EQ(objects, nullptr);
    EXPECT_EQ(g_key_map, nullptr);
    EXPECT_EQ(g_back_buffer, nullptr);

    // A tree whose world is damaged fails with the game's message and leaves nothing behind.
    struct Case {
        const char *name;
        const char *file;
        const char *message;
    };
    const std::vector<Case> cases = {
        {"no world", "LEVEL\\ALIEN.DEF", "Error opening the level file"},
        {"no level table", "DATA\\LEVELS.TXT", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DataTree broken = base_tree();
        broken.files.erase(c.file);
        EXPECT_FALSE(dt::dt_demo_record(broken, 1, 1, run, error));
        if (c.message) {
            EXPECT_NE(error.find(c.message), std::string::npos) << error;
        }
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(std::filesystem::current_path(), here);
        EXPECT_EQ(left_in(temp), 0);
        EXPECT_EQ(zr_mem_get_heap(), nullptr);
    }
    // The sessions work in the temporary folder named by the environment.
    ::setenv("TMPDIR", (here / "missing").c_str(), 1);
    EXPECT_FALSE(dt::dt_demo_record(base_tree(), 1, 1, run, error));
    EXPECT_EQ(error, "can't make a folder for the recording");
    EXPECT_EQ(std::filesystem::current_path(), here);
    if (old_temp)
        ::setenv("TMPDIR", saved_temp.c_str(), 1);
    else
        ::unsetenv("TMPDIR");
}

}  // namespace
