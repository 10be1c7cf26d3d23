// Recorded demos and the replayable random numbers: a scripted game recorded, written, read back
// and replayed tick for tick; the reader's refusals; the random numbers once the recorded ones are
// used up; the demo step at the recorded count and at the table's end; the key map.
#include "tests/game/sim_support.h"

namespace {

using gs::SimTest;

// What the recorded run and its replay are compared by, one per tick. Floats are compared exactly,
// so the replay must do the same arithmetic in the same order. The two demo indexes are included
// so that an extra random draw shows on its own tick, even while positions still agree.
struct TickState {
    float ship_x, vx, jump;
    int score, aliens_left, random_index, movement_index;
    double falling[GAME_FALLING][2];
    double mother_x;
    bool operator==(const TickState &o) const {
        if (ship_x != o.ship_x || vx != o.vx || jump != o.jump || score != o.score ||
            aliens_left != o.aliens_left || random_index != o.random_index ||
            movement_index != o.movement_index || mother_x != o.mother_x)
            return false;
        for (int i = 0; i < GAME_FALLING; ++i)
            if (falling[i][0] != o.falling[i][0] || falling[i][1] != o.falling[i][1]) return false;
        return true;
    }
};

// Reads through the pools into objects, so a level must be loaded. Falling slots are read whether
// in use or free.
TickState snapshot() {
    TickState s{};
    s.ship_x = g_player.x;
    s.vx = g_player.vx;
    s.jump = g_player.jump_height;
    s.score = g_player.score;
    s.aliens_left = g_formation.aliens_left;
    s.random_index = g_demo.random_index;
    s.movement_index = g_demo.movement_index;
    for (int i = 0; i < GAME_FALLING; ++i) {
        s.falling[i][0] = objects[g_pools.falling[i]].x;
        s.falling[i][1] = objects[g_pools.falling[i]].z;
    }
    s.mother_x = objects[g_pools.aliens[g_formation.mother_slot]].x;
    return s;
}

// The scripted input of tick t of play.
void script(int t) {
    // Left for ticks 0 to 89, Right for 90 to 179, neither for 180 to 269, then Left again. tick()
    // decays both entries after each update, so 32 is written afresh on each tick.
    g_key_map[KEY_LEFT] = (t / 90) % 3 == 0 ? 32 : 0;
    g_key_map[KEY_RIGHT] = (t / 90) % 3 == 1 ? 32 : 0;
    g_key_map[KEY_SPACE] = (t % 7) < 3;
    g_key_map[KEY_ENTER] = t == 200 || t == 900;
}

TEST_F(SimTest, RecordedGameReplaysTickForTick) {
    constexpr int kTicks = 1500;
    start();
    // The replay below must set invulnerability, fire and the mothership timer to these same
    // values, or the two runs part. The formation is set as well as the table because start() has
    // already filled it.
    g_player.invulnerable = 1;
    g_levels.fire_interval[1] = 3;  // busy alien fire
    g_levels.fire_chance[1] = 100;
    g_formation.fire_interval = 3.0f;
    g_formation.fire_chance = 100.0f;
    g_formation.mother_timer = 100.0f;
    // One tick of S before play() turns recording on while the get-ready glide still runs, so it
    // is on before the first scripted tick.
    hold(KEY_S);
    tick();
    release(KEY_S);
    ASSERT_TRUE(g_demo.recording);
    play();
    std::vector<TickState> recorded;
    std::vector<int> values;
    for (int t = 0; t < kTicks; ++t) {
        script(t);
        tick();
        recorded.push_back(snapshot());
    }
    // Without these two checks a game in which nothing happened would replay perfectly and prove
    // little.
    ASSERT_GT(g_demo.random_index, 100) << "the game drew random numbers";
    ASSERT_LT(g_formation.aliens_left, 40) << "the script shot aliens";
    values.assign(g_demo.random, g_demo.random + g_demo.random_index);
    const std::string name = demo_save_name();
    EXPECT_EQ(name, "LEVEL\\LEVEL01.DEM");
    ASSERT_EQ(write_demo_file(name.c_str()), 1);
    EXPECT_FALSE(g_demo.recording);

    // A fresh attract mode replays the file.
    const int recorded_moves = g_demo.movement_index;
    unload_level();
    // The reset gives the state of a fresh program, so the pointers to the two demo tables are
    // carried across it by hand; read_demo_file needs them to have somewhere to put the recording.
    uint8_t *movement = g_demo.movement;
    int32_t *random = g_demo.random;
    gs::reset_game_state();
    g_demo.movement = movement;
    g_demo.random = random;
    g_flags.attract_mode = 1;
    g_flags.particles_on = 1;
    // Wrong on purpose: the level 1 expected after the reading can then come only from the file.
    g_level_state.level = 7;
    ASSERT_EQ(read_demo_file("level\\level01.dem"), 1)
        << (gs::g_messages.empty() ? "" : gs::g_messages.back());
    EXPECT_EQ(g_level_state.level, 1);
    EXPECT_EQ(g_demo.movement_count, recorded_moves);
    ASSERT_EQ(g_demo.random_count, static_cast<int>(values.size()));
    g_player.invulnerable = 1;
    g_player.jumps_left = 3;
    // Called directly, because start() would set the level itself and hide what the file gave. The
    // fire and mothership values follow it, since it fills those fields from the level table.
    start_level(319, 199);
    g_formation.fire_interval = 3.0f;
    g_formation.fire_chance = 100.0f;
    g_formation.mother_timer = 100.0f;
    std::fill(g_key_map, g_key_map + GAME_KEY_MAP_SIZE, 0);
    play();
    for (int t = 0; t < kTicks; ++t) {
        tick();
        ASSERT_TRUE(snapshot() == recorded[t]) << "tick " << t;
        // done stays off through the last recorded tick, 1499, and comes on with the one extra
        // tick after the loop.
        EXPECT_FALSE(g_demo.done);
    }
    for (size_t i = 0; i < values.size(); ++i) ASSERT_EQ(g_demo.random[i], values[i]);
    tick();
    EXPECT_TRUE(g_demo.done);
}

TEST_F(SimTest, DemoFilesThatCannotBeReplayedAreRefused) {
    const uint8_t moves[3] = {1, 2, 3};
    const int32_t rands[2] = {5, 7};
    const std::vector<uint8_t> good = demo_file_bytes(1, moves, 3, rands, 2);
    // 12 bytes of header, one byte per move and four per random value: 12 + 3 + 2 * 4 = 23.
    ASSERT_EQ(good.size(), 12u + 3 + 8);
    struct Case {
        const char *name;
        std::vector<uint8_t> bytes;
        const char *error;
    };
    std::vector<uint8_t> truncated = good;
    truncated.pop_back();
    // LEVELS.TXT is empty here, so level 1 runs on defaults and level 2 is already past the table.
    // The truncated file has 22 bytes: its counts are good, but the last value lacks a byte.
    std::vector<Case> cases = {
        {"empty", {}, "The demo file is too short"},
        {"header cut", std::vector<uint8_t>(good.begin(), good.begin() + 11), "The demo file is too short"},
        {"level 0", demo_file_bytes(0, moves, 3, rands, 2), "Wrong level number in the demo file: 0"},
        {"level past the table", demo_file_bytes(2, moves, 3, rands, 2),
         "Wrong level number in the demo file: 2"},
        {"negative moves", demo_file_bytes(1, moves, -1, rands, 2), "Wrong step counts in the demo file"},
        {"too many moves", demo_file_bytes(1, nullptr, 20001, nullptr, 0),
         "Wrong step counts in the demo file"},
        {"too many values", demo_file_bytes(1, nullptr, 0, nullptr, 10001),
         "Wrong step counts in the demo file"},
        {"truncated", truncated, "The demo file is shorter than its step counts"},
        {"negative value", demo_file_bytes(1, moves, 3, std::vector<int32_t>{5, -7}.data(), 2),
         "Wrong random value in the demo file"},
    };
    // Marker values: a refused file must leave the counts of the demo already in memory untouched.
    g_demo.movement_count = 77;
    g_demo.random_count = 66;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        EXPECT_EQ(demo_parse(c.bytes.data(), c.bytes.size(), error), 0);
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(g_demo.movement_count, 77);
        EXPECT_EQ(g_demo.random_count, 66);
    }
    std::string error;
    ASSERT_EQ(demo_parse(good.data(), good.size(), error), 1);
    EXPECT_EQ(g_demo.movement_count, 3);
    EXPECT_EQ(g_demo.movement[2], 3);
    EXPECT_EQ(g_demo.random[1], 7);
    // Through the file layer the reason goes to the message box.
    gs::put("BAD.DEM", demo_file_bytes(9, moves, 3, rands, 2));
    EXPECT_EQ(read_demo_file("BAD.DEM"), 0);
    // Exactly one message also shows that the direct demo_parse calls above reported only through
    // their error string.
    ASSERT_EQ(gs::g_messages.size(), 1u);
    EXPECT_EQ(gs::g_messages[0], "Error: Wrong level number in the demo file: 9 (BAD.DEM)");
    EXPECT_EQ(read_demo_file("NONE.DEM"), 0);
    EXPECT_EQ(gs::g_messages.back(), "Error: Cant open demo file");
}

TEST_F(SimTest, PlaybackRandomNumbersGoOnDeterministicallyWhenUsedUp) {
    const int32_t rands[2] = {11, 22};
    const std::vector<uint8_t> file = demo_file_bytes(1, nullptr, 0, rands, 2);
    g_flags.attract_mode = 1;
    std::vector<int> first, second;
    // The second pass starts after six draws, so equal results also need demo_parse to rewind the
    // random numbers, including whatever produces draws 3 to 6.
    for (auto *out : {&first, &second}) {
        std::string error;
        ASSERT_EQ(demo_parse(file.data(), file.size(), error), 1);
        for (int i = 0; i < 6; ++i) out->push_back(game_rand());
    }
    EXPECT_EQ(first, second);
    EXPECT_EQ(first[0], 11);
    EXPECT_EQ(first[1], 22);
    for (int i = 2; i < 6; ++i) EXPECT_GE(first[i], 0);
    EXPECT_EQ(g_demo.random_index, 2) << "nothing is read past the recorded values";
    // Recording: values go into the table, the table's last one is refused once.
    g_flags.attract_mode = 0;
    g_demo.recording = 1;
    // The first draw moves the index from size - 2 to size - 1. The next two find it there, leave
    // it alone and give one message between them.
    g_demo.random_index = GAME_RANDOM_TABLE - 2;
    game_rand();
    EXPECT_EQ(g_demo.random_index, GAME_RANDOM_TABLE - 1);
    game_rand();
    game_rand();
    EXPECT_EQ(g_demo.random_index, GAME_RANDOM_TABLE - 1);
    ASSERT_EQ(gs::g_messages.size(), 1u);
    EXPECT_EQ(gs::g_messages[0], "Error: Too many rand steps...");
}

TEST_F(SimTest, DemoStepStopsAtTheRecordedCountAndTheTablesEnd) {
    start();
    g_flags.attract_mode = 1;
    g_demo.movement_count = 3;
    g_demo.movement_index = 0;
    // Ticks 1 to 3 use the three moves; tick 4 finds the count reached and sets done, which then
    // stays set. The index stops at 3.
    const bool expected_done[] = {false, false, false, true, true};
    for (bool done : expected_done) {
        tick();
        EXPECT_EQ(g_demo.done != 0, done);
    }
    EXPECT_EQ(g_demo.movement_index, 3);
    // Past the recorded count a replay has no input, whatever the table holds there.
    play();
    g_demo.movement_count = 0;
    // A move that would fire if it were read, with the cooldown at 0 so that nothing else holds
    // the shot back.
    g_demo.movement[0] = MOVE_FIRE | MOVE_LEFT;
    g_player.fire_cooldown = 0.0f;
    tick();
    EXPECT_EQ(live_shots(), 0);
    EXPECT_EQ(g_demo.movement_index, 0);
    // Recording up to the table's end reports once and writes nothing past it.
    g_flags.attract_mode = 0;
    play();
    g_demo.recording = 1;
    // One past the last entry. Three ticks must leave the index there and report once, not three
    // times.
    g_demo.movement_index = GAME_MOVEMENT_TABLE;
    tick(3);
    EXPECT_EQ(g_demo.movement_index, GAME_MOVEMENT_TABLE);
    ASSERT_EQ(gs::g_messages.size(), 1u);
    EXPECT_EQ(gs::g_messages[0], "Error: Too many demo steps...");
}

TEST_F(SimTest, PlayerControlsMapIntoTheKeyMap) {
    struct Case {
        const char *name;
        std::array<uint8_t, CONTROL_COUNT> control;
        int n;
        int left, right, up, down;
    };
    // Controls 0 to 3 are up, down, left and right. A digital 0x80 on left or right gives 4n + 12,
    // so 3 ticks give 24; n = 0 gives 32, as 5 ticks would. A smaller analog value is stored as it
    // is. The result is kept in a byte: 70 ticks make 292, stored as 36. Up and down store a plain
    // 1.
    const Case cases[] = {
        {"digital left, 3 ticks", {0, 0, 0x80, 0, 0, 0, 0, 0}, 3, 24, 0, 0, 0},
        {"digital right, no tick", {0, 0, 0, 0x80, 0, 0, 0, 0}, 0, 0, 32, 0, 0},
        {"analog left", {0, 0, 10, 0, 0, 0, 0, 0}, 3, 10, 0, 0, 0},
        {"left wins", {0, 0, 0x80, 0x80, 0, 0, 0, 0}, 1, 16, 0, 0, 0},
        {"up wins", {0x80, 0x80, 0, 0, 0, 0, 0, 0}, 1, 0, 0, 1, 0},
        {"down", {0, 0x80, 0, 0, 0, 0, 0, 0}, 1, 0, 0, 0, 1},
        {"digital press wraps", {0, 0, 0x80, 0, 0, 0, 0, 0}, 70, (4 * 70 + 12) & 0xFF, 0, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::fill(g_key_map, g_key_map + GAME_KEY_MAP_SIZE, 0);
        map_player1_controls(c.control.data(), c.n);
        EXPECT_EQ(g_key_map[KEY_LEFT], c.left);
        EXPECT_EQ(g_key_map[KEY_RIGHT], c.right);
        EXPECT_EQ(g_key_map[KEY_UP], c.up);
        EXPECT_EQ(g_key_map[KEY_DOWN], c.down);
    }
    // Decay: a press of 4n + 12 lasts through n ticks; an analog 10 is gone after 3.
    std::fill(g_key_map, g_key_map + GAME_KEY_MAP_SIZE, 0);
    // Each call takes off 4 and stops at 0: Right goes 10, 6, 2, 0 and does not wrap round to 254.
    g_key_map[KEY_LEFT] = 24;
    g_key_map[KEY_RIGHT] = 10;
    const int left[] = {20, 16, 12}, right[] = {6, 2, 0};
    for (int t = 0; t < 3; ++t) {
        decay_analog_keys();
        EXPECT_EQ(g_key_map[KEY_LEFT], left[t]);
        EXPECT_EQ(g_key_map[KEY_RIGHT], right[t]);
    }
    // Fire and action; then the frame's clearing, which keeps Left and Right unless the menu is open.
    const uint8_t fire[CONTROL_COUNT] = {0, 0, 0, 0, 0x80, 0x80, 0x80, 0x80};
    map_player1_controls(fire, 1);
    EXPECT_EQ(g_key_map[KEY_SPACE], 1);
    EXPECT_EQ(g_key_map[KEY_ENTER], 1);
    // With the other entries at 1, a zero found later must come from clear_frame_keys. Counting
    // the zeros then shows that nothing outside the list was cleared.
    for (int code = 0; code < GAME_KEY_MAP_SIZE; ++code)
        if (code != KEY_LEFT && code != KEY_RIGHT) g_key_map[code] = 1;
    clear_frame_keys();
    const int cleared[] = {0x39, 0x0C, 0x0D, 0x4E, 0x4A, 0x49, 0x51, 0x48, 0x50, 0x01,
                           0x23, 0x19, 0x1C, 0x0F, 0x1F, 0x1E, 0x3F, 0x40, 0x41, 0x42};
    int zeros = 0;
    for (int code = 0; code < GAME_KEY_MAP_SIZE; ++code) zeros += g_key_map[code] == 0;
    for (int code : cleared) EXPECT_EQ(g_key_map[code], 0) << code;
    EXPECT_EQ(zeros, 20 + 1) << "the cleared entries and Right (already 0)";
    // The 12 left over from the decay above: neither mapping controls with Left up nor the
    // clearing has touched it.
    EXPECT_EQ(g_key_map[KEY_LEFT], 12);
    g_flags.menu_open = 1;
    clear_frame_keys();
    EXPECT_EQ(g_key_map[KEY_LEFT], 0);
}

TEST_F(SimTest, MessagesAndCreditsComeFromTheHashLines) {
    gs::put_text("MSG.TXT", {"#first text", "first text", "", "#", "#third"});
    ASSERT_EQ(Load_Game_Messages("MSG.TXT"), 1);
    // Only lines starting with # count, and the mark is dropped. A lone # makes an empty message,
    // and an index past the count gives an empty string.
    ASSERT_EQ(game_message_count, 3);
    EXPECT_STREQ(game_message(0), "first text");
    EXPECT_STREQ(game_message(1), "");
    EXPECT_STREQ(game_message(2), "third");
    EXPECT_STREQ(game_message(42), "");
    free_game_messages();
    free_game_messages();
    EXPECT_EQ(game_message_count, 0);

    std::vector<std::string> many;
    // One more than the 70 that fit. The load fails, yet the first 70 stay loaded and are freed
    // below.
    for (int i = 0; i < 71; ++i) many.push_back("#m" + std::to_string(i));
    gs::put_text("MANY.TXT", many);
    EXPECT_EQ(Load_Game_Messages("MANY.TXT"), 0);
    EXPECT_EQ(game_message_count, 70);
    ASSERT_EQ(gs::g_messages.size(), 1u);
    EXPECT_EQ(gs::g_messages[0], "Error: Too many game messages !!");
    free_game_messages();

    gs::put_text("CRED.TXT", {"#line one", "#line two"});
    ASSERT_EQ(Load_Credits("CRED.TXT"), 1);
    gs::put_text("CRED2.TXT", {"#only"});
    // Loaded over the first credits without freeing them: the new text must replace the old, so
    // entry 1 is empty again instead of "line two".
    ASSERT_EQ(Load_Credits("CRED2.TXT"), 1);
    EXPECT_EQ(game_credit_count, 1);
    EXPECT_STREQ(game_credits[0], "only");
    EXPECT_STREQ(game_credits[1], "");
    EXPECT_STREQ(game_credits[149], "");
    EXPECT_EQ(Load_Credits("NONE.TXT"), 0);
    EXPECT_EQ(gs::g_messages.back(), "Error: Cant open credits.txt file");
}

}  // namespace
