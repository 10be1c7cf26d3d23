// The hi-score file across interrupted saves: a save that dies at any step leaves the old or the new
// table for the next load, the files such saves left never make a save fail, and a table left only
// in the backup of an older version's save is read and written back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/zr_io.h"
#include "platform/headless/hl.h"
#include "tests/game/sim_support.h"
#include "tests/support/child_process.h"
#include "tests/support/test_files.h"

namespace {

// Ten rows first - 100 * row, named "<letter>AA".
std::string table(int32_t first, char letter) {
    std::string s;
    for (int row = 0; row < HISCORE_ROWS; ++row) {
        const auto u = static_cast<uint32_t>(first - 100 * row);
        for (int i = 0; i < 4; ++i) s += static_cast<char>(u >> (8 * i));
        s += std::string{letter, 'A', 'A', '\0'};
    }
    return s;
}

// The rows as loaded, in the file's layout.
std::string loaded() {
    std::string s;
    for (int row = 0; row < HISCORE_ROWS; ++row) {
        const auto u = static_cast<uint32_t>(g_hiscores.score[row]);
        for (int i = 0; i < 4; ++i) s += static_cast<char>(u >> (8 * i));
        std::string name = g_hiscores.name[row];
        name.resize(4, '\0');
        s += name;
    }
    return s;
}

void set_rows(const std::string &bytes) {
    for (int row = 0; row < HISCORE_ROWS; ++row) {
        const auto *p = reinterpret_cast<const unsigned char *>(bytes.data() + row * HISCORE_RECORD);
        g_hiscores.score[row] =
            static_cast<int32_t>(p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24);
        std::snprintf(g_hiscores.name[row], HISCORE_NAME_BLOCK, "%.3s",
                      bytes.data() + row * HISCORE_RECORD + 4);
    }
}

// The front end as a fresh program has it, whatever an earlier test left loaded; the name blocks
// go back before the heap is checked.
class HiscoreFile : public gs::SimTest {
  protected:
    void SetUp() override {
        gs::SimTest::SetUp();
        front_reset();
    }
    void TearDown() override {
        free_hiscore_names();
        gs::SimTest::TearDown();
    }
};

TEST_F(HiscoreFile, ASaveThatDiesAtAnyStepLeavesTheOldOrTheNewTable) {
    const std::string old_table = table(9000, 'O'), new_table = table(8000, 'N');
    const char *const steps[] = {"file.open:highscor.dat.tmp",  "file.flush:highscor.dat.tmp",
                                 "file.sync:highscor.dat.tmp",  "file.close:highscor.dat.tmp",
                                 "file.rename:highscor.dat",    "file.sync_folder:highscor.dat",
                                 "file.remove:highscor.dat.bak"};
    // The old table in the file, or only in an older version's backup.
    for (const char *old_name : {"highscor.dat", "highscor.dat.bak"}) {
        for (const char *step : steps) {
            SCOPED_TRACE(std::string(old_name) + ", dies at " + step);
            for (const char *name : {"highscor.dat", "highscor.dat.bak", "highscor.dat.tmp"})
                pl::remove(name);
            zt::write_file(old_name, old_table);
            if (std::string(old_name) == HISCORE_FILE) zt::write_file("highscor.dat.bak", table(7000, 'B'));
            load_hiscores();
            ASSERT_EQ(loaded(), old_table);
            set_rows(new_table);
            EXPECT_EQ(zt::run_in_child([&] {
                          hl::die_at(step);
                          save_hiscores();
                      }),
                      hl::k_died);
            EXPECT_LE(zt::temporaries_of(HISCORE_FILE), 1);
            // The next start's load.
            load_hiscores();
            const std::string next = loaded();
            EXPECT_TRUE(next == old_table || next == new_table);
            save_hiscores();
            EXPECT_EQ(zt::read_file(HISCORE_FILE), next);
            EXPECT_EQ(zt::temporaries_of(HISCORE_FILE), 0);
            EXPECT_FALSE(pl::file_exists("highscor.dat.bak"));
        }
    }
    EXPECT_TRUE(gs::g_messages.empty());
}

TEST_F(HiscoreFile, TheFilesOfInterruptedSavesNeverMakeASaveFail) {
    const std::string old_table = table(9000, 'O');
    zt::write_file(HISCORE_FILE, old_table);
    // Every temporary name a save ever used, each left by a save that died.
    zt::write_file("highscor.dat.tmp", "cut");
    for (int n = 1; n < 100; ++n) zt::write_file("highscor.dat." + std::to_string(n) + ".tmp", "cut");
    load_hiscores();
    g_hiscores.score[0] = 12345;
    save_hiscores();
    EXPECT_TRUE(gs::g_messages.empty());
    EXPECT_EQ(zt::temporaries_of(HISCORE_FILE), 0);
    load_hiscores();
    EXPECT_EQ(g_hiscores.score[0], 12345);
}

TEST_F(HiscoreFile, ATableLeftOnlyInTheBackupIsLoadedAndSavedBack) {
    const std::string old_table = table(9000, 'O');
    zt::write_file("highscor.dat.bak", old_table);
    load_hiscores();
    EXPECT_EQ(loaded(), old_table);
    g_hiscores.score[9] = 150;
    save_hiscores();
    EXPECT_EQ(zt::read_file(HISCORE_FILE).substr(0, 72), old_table.substr(0, 72));
    EXPECT_FALSE(pl::file_exists("highscor.dat.bak"));
    EXPECT_TRUE(gs::g_messages.empty());
}

}  // namespace
