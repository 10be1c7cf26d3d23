// The level table: the defaults of every slot, the reading of LEVELS.TXT with its messages, the
// limit of 48 levels, and the bullet patterns and enemy lines that the game could not use.
#include "tests/game/sim_support.h"

namespace {

using gs::SimTest;

// Builds the nine lines of one level in the order the reader demands; lines must hold four
// entries, one per marker. The speed is in tenths, so "38" is read as 3.8.
std::vector<std::string> level(const std::string &type, const std::vector<std::string> &lines,
                               const std::string &pattern = "0123334555", const std::string &speed = "38") {
    std::vector<std::string> l = {"!" + type, "@" + speed, "#20", "$50", "%" + pattern};
    const char markers[] = "^&*(";
    for (int i = 0; i < 4; ++i) l.push_back(std::string(1, markers[i]) + lines[i]);
    return l;
}

// Blanks are empty places but still count towards the length, so the second row is written as ten
// spaces.
const std::vector<std::string> k_grid = {"ABCDEFGHIJ", "          ", "KKKKKKKKKK", "AAAAAAAAAA"};
const std::vector<std::string> k_rings = {"BBBBBBBBBBBBBBBB", "CCCCCCCCCCCC", "DDDDDDDD", "EEEE"};

TEST_F(SimTest, EveryLevelSlotStartsWithItsDefaults) {
    // The count is one past the last level read, as slot 0 is counted too; an empty file therefore
    // gives 1, and two levels give 3.
    EXPECT_EQ(g_levels.count, 1);  // an empty file
    EXPECT_TRUE(gs::g_messages.empty());
    // The interval grows by 50 a slot from 300 and stops at 700. The speed grows by 3 from 26 and
    // stops at 48: slot 7 has 26 + 21 = 47, and slot 8 would have 50.
    const struct {
        int slot, interval, speed;
    } cases[] = {{0, 300, 26}, {1, 350, 29}, {7, 650, 47}, {8, 700, 48}, {49, 700, 48}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.slot);
        EXPECT_EQ(g_levels.mother_interval[c.slot], c.interval);
        EXPECT_EQ(g_levels.mother_speed[c.slot], c.speed);
        EXPECT_EQ(g_levels.type[c.slot], 1);
        EXPECT_FLOAT_EQ(g_levels.speed[c.slot], 3.8f);
        EXPECT_EQ(g_levels.fire_interval[c.slot], 15);
        EXPECT_EQ(g_levels.fire_chance[c.slot], 85);
        EXPECT_STREQ(g_levels.bullets[c.slot], "0123334555");
        for (int l = 0; l < 4; ++l) EXPECT_STREQ(g_levels.enemies[l][c.slot], "AAAAAAAAAA");
    }
}

TEST_F(SimTest, LevelsAreReadInOrderWithCommentsBetween) {
    TearDown();
    std::vector<std::string> file = {"; two levels", ""};
    for (const auto &l : level("1", k_grid, "05", "38")) file.push_back(l);
    file.push_back("comment lines are skipped");
    // The edges of what is accepted: a bare % line gives an empty bullet pattern, and a speed of
    // -7 is read as -0.7.
    for (const auto &l : level("2", k_rings, "", "-7")) file.push_back(l);
    SetUpWith(file);
    EXPECT_TRUE(gs::g_messages.empty()) << gs::g_messages.front();
    ASSERT_EQ(g_levels.count, 3);
    EXPECT_EQ(g_levels.type[1], 1);
    EXPECT_FLOAT_EQ(g_levels.speed[1], 3.8f);
    EXPECT_EQ(g_levels.fire_interval[1], 20);
    EXPECT_EQ(g_levels.fire_chance[1], 50);
    EXPECT_STREQ(g_levels.bullets[1], "05");
    for (int l = 0; l < 4; ++l) EXPECT_EQ(g_levels.enemies[l][1], k_grid[l]);
    EXPECT_EQ(g_levels.type[2], 2);
    EXPECT_FLOAT_EQ(g_levels.speed[2], -0.7f);
    EXPECT_STREQ(g_levels.bullets[2], "");
    for (int l = 0; l < 4; ++l) EXPECT_EQ(g_levels.enemies[l][2], k_rings[l]);
    EXPECT_STREQ(g_levels.enemies[0][3], "AAAAAAAAAA");  // the slot after the last holds defaults
}

TEST_F(SimTest, DamagedLevelTablesAreReportedAndKeepNothingOfTheBadLevel) {
    struct Case {
        const char *name;
        std::vector<std::string> lines;
        const char *message;
    };
    std::vector<std::string> swapped = level("1", k_grid);
    // Puts the # line before the @ line. Each value is there, but out of order, which is reported
    // as a missing parameter.
    std::swap(swapped[1], swapped[2]);
    // Each case is read as level 2, after a good level 1. The enemy lines are checked one at a
    // time, so an empty line after the faulty one does not change the message. The texts are
    // compared exactly, spelling included.
    std::vector<Case> cases = {
        {"order", swapped, "Parameter missing in levels.txt file, during definition of level 2"},
        {"type", level("3", k_grid), "Level type should be 1 or 2!"},
        {"grid line", level("1", {"AAAAAAAAA", "", "", ""}),
         "The lenght of an enemy forces line in level type 1 should be 10"},
        {"ring 1", level("2", {"BBBBBBBBBBBBBBB", "", "", ""}),
         "The lenght of an enemy forces line in level type 2 should be 16 for the first line"},
        {"ring 2", level("2", {k_rings[0], "CCCCCCCCCCCCC", "", ""}),
         "The lenght of an enemy forces line in level type 2 should be 12 for the second line"},
        {"ring 3", level("2", {k_rings[0], k_rings[1], "DDDDDDD", ""}),
         "The lenght of an enemy forces line in level type 2 should be 8 for the 3rd line"},
        {"ring 4", level("2", {k_rings[0], k_rings[1], k_rings[2], "EEEEE"}),
         "The lenght of an enemy forces line in level type 2 should be 4 for the 4th line"},
        {"pattern", level("1", k_grid, "0126"),
         "The alien bullet pattern of level 2 should hold only the digits 0 to 5"},
        {"pattern letter", level("1", k_grid, "01a"),
         "The alien bullet pattern of level 2 should hold only the digits 0 to 5"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        // Pattern "1" differs from the default, so finding it in slot 1 shows that the good level
        // was kept.
        std::vector<std::string> file = level("1", k_grid, "1");
        file.insert(file.end(), c.lines.begin(), c.lines.end());
        SetUpWith(file);
        ASSERT_EQ(gs::g_messages.size(), 1u);
        EXPECT_EQ(gs::g_messages[0], std::string("Error: ") + c.message);
        EXPECT_EQ(g_levels.count, 2);
        EXPECT_STREQ(g_levels.bullets[1], "1");
        // The "ring 4" case fails only on its last line, when type, pattern and three rings have
        // already been read; slot 2 must still be back at its defaults.
        EXPECT_STREQ(g_levels.bullets[2], "0123334555");
        EXPECT_EQ(g_levels.type[2], 1);
        EXPECT_STREQ(g_levels.enemies[0][2], "AAAAAAAAAA");
    }
    TearDown();
    pl::remove("DATA/LEVELS.TXT");
    SetUpWith({});
    // SetUpWith writes the file again; read a missing one directly.
    gs::g_messages.clear();
    EXPECT_EQ(levels_read_file("DATA\\NONE.TXT"), 0);
    ASSERT_EQ(gs::g_messages.size(), 1u);
    EXPECT_EQ(gs::g_messages[0], "Error: Cant open levels.txt file");
}

TEST_F(SimTest, FortyEightLevelsAreAcceptedAndTheFortyNinthRefused) {
    for (int n : {48, 49}) {
        SCOPED_TRACE(n);
        TearDown();
        std::vector<std::string> file;
        for (int i = 0; i < n; ++i) {
            // The pattern is a single digit that cycles through 0 to 5, so a level stored in the
            // wrong slot would show.
            const std::string pattern(1, static_cast<char>('0' + i % 6));
            for (const auto &l : level("1", k_grid, pattern)) file.push_back(l);
        }
        SetUpWith(file);
        // Both files end with 49, slot 0 included. The 49th level would have gone into slot 49
        // with pattern "0"; that slot must still hold its default pattern, and the refusal is
        // reported once.
        EXPECT_EQ(g_levels.count, 49);
        EXPECT_STREQ(g_levels.bullets[48], "5");  // level 48: 47 % 6
        EXPECT_STREQ(g_levels.bullets[49], "0123334555");
        if (n == 48) {
            EXPECT_TRUE(gs::g_messages.empty());
        } else {
            ASSERT_EQ(gs::g_messages.size(), 1u);
            EXPECT_EQ(gs::g_messages[0], "Error: Too many levels in levels.txt file");
        }
    }
}

}  // namespace
