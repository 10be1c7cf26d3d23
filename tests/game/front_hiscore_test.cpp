// The hi-score table: defaults and the file on disk, the insertion of a new score, the name entry
// with its wraps and confirmation, the checked save and the rows drawn.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/zr_io.h"
#include "platform/headless/hl.h"
#include "tests/game/sim_support.h"
#include "tools/writers/resource_file.h"

namespace {

// Builds hi-score files as raw bytes, lets the game load, change and save them, and compares
// g_hiscores and the file with the bytes expected. A record is a 32-bit score, low byte first, and
// four name bytes. The table, the edit row and the name-entry flag are globals, so the fixture
// resets the front end before a test and frees the names after it. Name entry needs hiscore_insert
// first, which picks the edit row; press then plays one frame per key.
std::string table_bytes(const std::vector<std::pair<int32_t, std::string>> &rows) {
    std::string s;
    for (const auto &[score, name] : rows) {
        const auto u = static_cast<uint32_t>(score);
        // The unsigned copy keeps the shifts well defined for negative scores too. 1000 is 0x3E8
        // and becomes the bytes E8 03 00 00.
        for (int i = 0; i < 4; ++i) s += static_cast<char>(u >> (8 * i));
        std::string n = name.substr(0, 3);
        // Pads with NULs, so "QQ" takes the same four bytes as a full name.
        n.resize(4, '\0');
        s += n;
    }
    return s;
}

// The name of row i in stepped_rows: "RAA", "RBA", ...
std::string stepped_name(int i) {
    return std::string("R") + static_cast<char>('A' + i) + "A";
}

// Ten rows 1000, 900, ... 100, named "RAA".."RJA".
std::vector<std::pair<int32_t, std::string>> stepped_rows() {
    std::vector<std::pair<int32_t, std::string>> rows;
    // Row 9 gets 1000 - 900 = 100, the same score as a default row, so tests that must tell the
    // two apart look at the name as well.
    for (int i = 0; i < HISCORE_ROWS; ++i) rows.push_back({1000 - 100 * i, stepped_name(i)});
    return rows;
}

class HiscoreTest : public gs::SimTest {
  protected:
    void SetUp() override {
        gs::SimTest::SetUp();
        front_reset();
    }
    void TearDown() override {
        // The name blocks are allocated by the load, so they are released before the base class
        // finishes its own tear-down.
        free_hiscore_names();
        g_front = GAME_FRONT{};
        gs::SimTest::TearDown();
    }
    // Presses code for one name-entry frame with no input delay left.
    void press(int code) {
        // Name entry ignores keys while a delay runs, and each accepted key starts a new one, so
        // without this a second press would do nothing.
        g_flags.input_delay = 0.0f;
        hold(code);
        hiscore_name_entry(2.0);
        release(code);
    }
    std::string name(int row) const { return g_hiscores.name[row]; }
};

TEST_F(HiscoreTest, WithoutAFileTheRowsHoldDefaultsAndTheFileIsReadOnDiskOnly) {
    load_hiscores();
    for (int row = 0; row < HISCORE_ROWS; ++row) {
        EXPECT_EQ(g_hiscores.score[row], 100);
        EXPECT_EQ(name(row), "AAA");
    }
    free_hiscore_names();
    // Freeing the names also marks the table as not loaded, which lets the next load start afresh.
    EXPECT_EQ(g_hiscores.loaded, 0);

    // A short file: two whole records and half of a third; the rest keep their defaults. Names
    // are cut at three characters.
    std::string bytes = table_bytes({{5000, "ZED"}, {4000, "QQ"}, {3000, "XYZ"}});
    bytes[8 + 7] = 'W';  // no NUL after the third letter
    // Byte 8 + 4 = 12 is where the second record's name begins. Four letters leave no NUL in the
    // block, and the W must not turn up in the loaded name.
    std::memcpy(&bytes[8 + 4], "QQQW", 4);
    // 20 bytes are two records of 8 and the 4 score bytes of the third. Its 3000 is there in full,
    // but without a name the row must stay at its default.
    zt::write_file(HISCORE_FILE, bytes.substr(0, 20));
    load_hiscores();
    EXPECT_EQ(g_hiscores.score[0], 5000);
    EXPECT_EQ(name(0), "ZED");
    EXPECT_EQ(g_hiscores.score[1], 4000);
    EXPECT_EQ(name(1), "QQQ");
    for (int row = 2; row < HISCORE_ROWS; ++row) {
        EXPECT_EQ(g_hiscores.score[row], 100);
        EXPECT_EQ(name(row), "AAA");
    }
    free_hiscore_names();
}

TEST_F(HiscoreTest, ADamagedRecordLoadsAsTheDefaultRowAndTheOthersAsTheyStand) {
    struct Case {
        const char *what;
        int32_t score;
        std::string name;  // the four name bytes
        bool kept;
    };
    // The explicit length 4 keeps the NUL bytes inside the names. The literals are split after
    // \xFE and \x80 because a following B or C would be read as another hex digit. The score limit
    // is tested on both sides: HISCORE_MAX_SCORE is kept and one more is not.
    const Case cases[] = {
        {"highest int32", 2147483647, std::string("ABC", 4), false},
        {"lowest int32", -2147483647 - 1, std::string("ABC", 4), false},
        {"negative", -1, std::string("ABC", 4), false},
        {"past seven digits", HISCORE_MAX_SCORE + 1, std::string("ABC", 4), false},
        {"lower-case letter", 500, std::string("AbC", 4), false},
        {"digit", 500, std::string("A1C", 4), false},
        {"byte 0xFE", 500,
         std::string("A\xFE"
                     "C",
                     4),
         false},
        {"byte 0x80", 500,
         std::string("\x80"
                     "BC",
                     4),
         false},
        {"empty name", 500, std::string(4, '\0'), false},
        {"two letters", 500, std::string("AB\0\0", 4), false},
        {"all zero", 0, std::string(4, '\0'), false},
        {"score 0", 0, std::string("ABC", 4), true},
        {"seven digits", HISCORE_MAX_SCORE, std::string("ABC", 4), true},
        {"first and last letters", 500, std::string("= =", 4), true},
        {"spaces", 500, std::string("   ", 4), true},
        {"signs", 500, std::string("=-+", 4), true},
        {"no NUL after the letters", 500, "XYZW", true},
    };
    const std::string good = table_bytes(stepped_rows());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::string bytes = good;
        // Starts with a placeholder name because table_bytes cuts names at three letters; the
        // replace then puts in all four bytes as given, so "XYZW" reaches the file whole.
        std::string record = table_bytes({{c.score, "AAA"}});
        record.replace(4, 4, c.name);
        // Record 3 begins at byte 3 * 8 = 24. The replacement has the same length, so the other
        // nine stay in place.
        bytes.replace(3 * HISCORE_RECORD, HISCORE_RECORD, record);
        zt::write_file(HISCORE_FILE, bytes);
        load_hiscores();
        for (int row = 0; row < HISCORE_ROWS; ++row) {
            SCOPED_TRACE(row);
            if (row != 3) {
                EXPECT_EQ(g_hiscores.score[row], 1000 - 100 * row);
                EXPECT_EQ(name(row), stepped_name(row));
            } else if (c.kept) {
                EXPECT_EQ(g_hiscores.score[row], c.score);
                EXPECT_EQ(name(row), c.name.substr(0, 3));
            } else {
                // Score and name fall back together: a good score of 500 beside a bad name is
                // given up as well.
                EXPECT_EQ(g_hiscores.score[row], 100);
                EXPECT_EQ(name(row), "AAA");
            }
        }
        free_hiscore_names();
    }
    // Damage is repaired silently, without a message box.
    EXPECT_TRUE(gs::g_messages.empty());
}

TEST_F(HiscoreTest, AGoodFileIsTheSameAfterALoadAndASave) {
    // The scores run from the highest one allowed down to 0, and the names mix letters, spaces and
    // signs. A load that altered or rejected a valid row would change the saved bytes.
    const std::string good = table_bytes({{HISCORE_MAX_SCORE, "ZZZ"},
                                          {5000000, "   "},
                                          {1000000, "=-+"},
                                          {999999, ".,;"},
                                          {50000, "!@#"},
                                          {7500, "$%&"},
                                          {2500, "*()"},
                                          {100, "AAA"},
                                          {1, "Q Q"},
                                          {0, "A=A"}});
    ASSERT_EQ(good.size(), 80u);
    zt::write_file(HISCORE_FILE, good);
    load_hiscores();
    save_hiscores();
    EXPECT_TRUE(zt::read_file(HISCORE_FILE) == good);
    EXPECT_TRUE(gs::g_messages.empty());
}

TEST_F(HiscoreTest, ATablePackedInTheResourceFileIsIgnoredAndTheSaveLandsOnDisk) {
    const std::string packed = table_bytes(stepped_rows());
    std::vector<writers::ResourceEntry> entries = {
        {"highscor.dat", "", std::vector<uint8_t>(packed.begin(), packed.end()), 9}};
    gs::put("RESOURCE.DAT", writers::resource_write(entries));
    // The file layer keeps the settings record by pointer beyond its end.
    static char resource[] = "RESOURCE.DAT";
    static ZR_FILE_CONFIG io;
    // Assigned on each run, not in the declaration, because a static is initialised once and the
    // end of this test clears the resource name.
    io = {0, resource, nullptr};
    ASSERT_EQ(zr_io_init(&io), 1);
    load_hiscores();
    // The packed table has 1000 in row 0, so 100 shows that the defaults were used and not the
    // archive.
    EXPECT_EQ(g_hiscores.score[0], 100);
    save_hiscores();
    zr_io_deinit();
    // The record outlives the test, so it must stop naming an archive that belongs to this test
    // alone.
    io.resource_file = nullptr;
    EXPECT_TRUE(gs::g_messages.empty());
    EXPECT_EQ(zt::read_file(HISCORE_FILE).size(), 80u);
}

TEST_F(HiscoreTest, AScoreEntersBelowEveryRowItDoesNotBeat) {
    struct Case {
        const char *what;
        bool file;
        int32_t score;
        int row;  // -1: does not enter
        std::vector<int> shown;
    };
    // The file's rows are 1000 - 100 * row, so 350 lies between row 6 with 400 and row 7 with 300
    // and takes row 7. A tie goes below the row already there, which is why 100 cannot enter a
    // default table while 101 goes to the top. Five rows are shown: the first four, then row 4, or
    // the new row when it lies further down.
    const std::vector<Case> cases = {
        {"no file, 101", false, 101, 0, {0, 1, 2, 3, 4}},
        {"equal to row 0", false, 100, -1, {}},
        {"equal to the file's row 0", true, 1000, 1, {0, 1, 2, 3, 4}},
        {"below row 9", true, 99, -1, {}},
        {"equal to row 9", true, 100, -1, {}},
        {"eighth place", true, 350, 7, {0, 1, 2, 3, 7}},
        {"tenth place", true, 150, 9, {0, 1, 2, 3, 9}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.file)
            zt::write_file(HISCORE_FILE, table_bytes(stepped_rows()));
        else
            pl::remove(HISCORE_FILE);
        // A successful insertion leaves both of these set, so they go back by hand or the next
        // case would see the last one's result.
        g_front.name_entry = 0;
        g_hiscores.edit_row = -1;
        gs::g_music.clear();
        // No load comes before this: the names were freed, so the insertion has to read the table
        // from disk itself.
        const int entered = hiscore_insert(c.score);
        EXPECT_EQ(entered, c.row >= 0);
        if (c.row >= 0) {
            EXPECT_EQ(g_hiscores.edit_row, c.row);
            EXPECT_EQ(g_hiscores.score[c.row], c.score);
            EXPECT_EQ(name(c.row), "AAA");
            EXPECT_EQ(g_front.name_entry, 1);
            EXPECT_EQ(gs::g_music, std::vector<std::string>{"SND\\HISCORE.S3M"});
            int shown[HISCORE_SHOWN];
            hiscore_shown_rows(shown);
            EXPECT_EQ(std::vector<int>(shown, shown + HISCORE_SHOWN), c.shown);
            if (c.file) {
                // The rows below moved down by one; the tenth was dropped.
                for (int row = c.row + 1; row < HISCORE_ROWS; ++row) {
                    // For 350 in row 7, row 8 now holds the old row 7, 1000 - 100 * 7 = 300, and
                    // row 9 the old row 8 with 200.
                    EXPECT_EQ(g_hiscores.score[row], 1000 - 100 * (row - 1));
                    EXPECT_EQ(name(row), stepped_name(row - 1));
                }
            }
        } else {
            EXPECT_EQ(g_front.name_entry, 0);
            EXPECT_TRUE(gs::g_music.empty());
        }
        free_hiscore_names();
    }
}

TEST_F(HiscoreTest, TheNameEntryWrapsLettersConfirmsAndSavesTheTable) {
    zt::write_file(HISCORE_FILE, table_bytes(stepped_rows()));
    ASSERT_EQ(hiscore_insert(350), 1);
    ASSERT_EQ(g_hiscores.edit_row, 7);
    // Replaces the first letter of the "AAA" that the insertion wrote, to stand at one end of the
    // letter cycle.
    g_hiscores.name[7][0] = '=';
    press(KEY_UP);  // '=' wraps to the space
    EXPECT_EQ(name(7)[0], ' ');
    // The delay depends on the key: 17 after a letter change, 34 after a move with Left and 51
    // after Space, that is one, two and three times 17.
    EXPECT_EQ(g_flags.input_delay, 17.0f);
    press(KEY_DOWN);  // and back
    EXPECT_EQ(name(7)[0], '=');
    press(KEY_DOWN);
    EXPECT_EQ(name(7)[0], '-');

    // Nothing happens while an input delay runs.
    g_flags.input_delay = 5.0f;
    // Held by hand and not through press, which would clear the very delay under test.
    hold(KEY_UP);
    hiscore_name_entry(2.0);
    release(KEY_UP);
    EXPECT_EQ(name(7)[0], '-');

    press(KEY_SPACE);
    EXPECT_EQ(g_hiscores.letter, 1);
    EXPECT_EQ(g_flags.input_delay, 51.0f);
    // Changes the second letter from A to B. Left then goes back to position 0, Right twice to 2,
    // and Enter to 3, the confirm position, which leaves "-BA".
    press(KEY_UP);
    press(KEY_LEFT);
    EXPECT_EQ(g_hiscores.letter, 0);
    EXPECT_EQ(g_flags.input_delay, 34.0f);
    press(KEY_RIGHT);
    press(KEY_RIGHT);
    press(KEY_ENTER);
    EXPECT_EQ(g_hiscores.letter, 3);
    press(KEY_UP);  // no letter at the confirm position
    press(KEY_RIGHT);
    EXPECT_EQ(g_hiscores.letter, 3);
    EXPECT_EQ(name(7), "-BA");
    // Reaching the confirm position does not save by itself; the file still holds the old table
    // until one more press.
    EXPECT_EQ(g_hiscores.confirmed, 0);
    EXPECT_TRUE(zt::read_file(HISCORE_FILE) == table_bytes(stepped_rows()));

    press(KEY_SPACE);  // the fourth Space or Enter saves
    EXPECT_EQ(g_hiscores.confirmed, 1);
    auto rows = stepped_rows();
    // The new row goes in front of the old row 7, and the last row drops off to keep ten.
    rows.insert(rows.begin() + 7, {350, "-BA"});
    rows.pop_back();
    const std::string golden = table_bytes(rows);
    ASSERT_EQ(golden.size(), 80u);
    EXPECT_TRUE(zt::read_file(HISCORE_FILE) == golden);
    const int letter = SND_HISCORE_LETTER, along = SND_HISCORE_NAME;
    // Three letter changes, Space, one letter change, then Left, Right, Right, Enter and the final
    // Space make ten sounds. The key held during the delay and the two ignored at the confirm
    // position make none.
    EXPECT_EQ(gs::g_sounds,
              (std::vector<int>{letter, letter, letter, along, letter, along, along, along, along, along}));
    EXPECT_TRUE(gs::g_messages.empty());
}

TEST_F(HiscoreTest, AFailedSaveIsFatalKeepsTheOldFileAndLeavesNoTemporaryFile) {
    const std::string old = table_bytes(stepped_rows());
    zt::write_file(HISCORE_FILE, old);
    load_hiscores();
    g_hiscores.score[0] = 123456;
    // The fault strikes when the temporary file is opened, before the old table could be replaced,
    // so the file on disk must match byte for byte afterwards.
    hl::fail("file.open:highscor.dat.tmp", 0);
    save_hiscores();
    hl::clear_faults();
    ASSERT_EQ(gs::g_messages.size(), 1u);
    EXPECT_EQ(gs::g_messages[0], "Error: Cant create hi_score file");
    EXPECT_TRUE(zt::read_file(HISCORE_FILE) == old);
    EXPECT_FALSE(pl::file_exists("highscor.dat.tmp"));
    EXPECT_FALSE(pl::file_exists("highscor.dat.bak"));
}

TEST_F(HiscoreTest, TheEditedRowIsDrawnInTheLastSlotAndOnlyThere) {
    start();
    zt::write_file(HISCORE_FILE, table_bytes(stepped_rows()));
    load_hiscores();
    std::fill(screen_.begin(), screen_.end(), 0);
    draw_hiscores();
    const std::vector<uint8_t> plain = screen_;
    // Not all pixels may be 0: had nothing been drawn, the comparison below would have no real
    // table to go by.
    EXPECT_NE(std::count(plain.begin(), plain.end(), 0), static_cast<long>(plain.size()));

    // 350 takes row 7, so the five slots now show rows 0, 1, 2, 3 and 7.
    ASSERT_EQ(hiscore_insert(350), 1);
    std::fill(screen_.begin(), screen_.end(), 0);
    g_hiscores.blink = 1;
    draw_hiscores();
    // Rows 0..3 are unchanged but row 0 is no longer lit, and the fifth slot differs.
    int differ_above = 0, differ_slot = 0;
    // Sorts the changed pixels by height. The fifth slot starts at 23 + 19 * 4 = 99 layout units,
    // scaled to a pixel row by vproj / 100; changes above that line belong to the first four
    // slots.
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) {
            if (screen_[y * 320 + x] == plain[y * 320 + x]) continue;
            (y >= static_cast<int>((23.0 + 19.0 * 4) * g_view.vproj / 100.0) ? differ_slot : differ_above)++;
        }
    EXPECT_GT(differ_slot, 0);
    EXPECT_GT(differ_above, 0);  // row 0 changes its tint
}

}  // namespace
