// Windows-style names on the case-sensitive file system: resolution of every name part, creation
// with the given spelling, remove, rename and existence on resolved names, and the calls of a save.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>

#include "platform/pl.h"
#include "tests/support/test_files.h"

namespace {

void make_tree() {
    zt::write_file("Data/Texts.txt", "texts");
    zt::write_file("snd/Weapon1.WAV", "wave");
    zt::write_file("LEVEL/Sub/alien.def", "def");
    zt::write_file("both/A.txt", "upper");
    zt::write_file("both/a.txt", "lower");
}

TEST(PlatformFiles, ResolvesEveryPartIgnoringCase) {
    make_tree();
    struct Case {
        const char *name;
        bool creating;
        const char *want;
    };
    const Case cases[] = {
        {"DATA\\TEXTS.TXT", false, "Data/Texts.txt"},
        {"data\\texts.txt", false, "Data/Texts.txt"},
        {"Data/Texts.txt", false, "Data/Texts.txt"},
        {"snd\\weapon1.wav", false, "snd/Weapon1.WAV"},
        {"level\\SUB\\Alien.DEF", false, "LEVEL/Sub/alien.def"},
        {".\\data\\texts.txt", false, "./Data/Texts.txt"},
        {"data\\\\texts.txt", false, "Data/Texts.txt"},
        // The exact spelling wins; of several case-insensitive matches, the first in byte order.
        {"both\\a.txt", false, "both/a.txt"},
        {"both\\A.TXT", false, "both/A.txt"},
        // What does not exist keeps its spelling from the first missing part on.
        {"data\\New.Txt", true, "Data/New.Txt"},
        {"data\\NoSuch.txt", false, "Data/NoSuch.txt"},
        {"Missing\\Texts.txt", true, "Missing/Texts.txt"},
        {"", false, ""},
    };
    for (const Case &c : cases) EXPECT_EQ(pl::resolve_path(c.name, c.creating), c.want) << c.name;

    std::string abs = pl::current_directory();
    EXPECT_EQ(pl::resolve_path((abs + "\\DATA\\TEXTS.TXT").c_str(), false), abs + "/Data/Texts.txt");
    EXPECT_EQ(pl::resolve_path(nullptr, false), "");
}

TEST(PlatformFiles, OpensAndCreatesThroughResolvedNames) {
    make_tree();
    std::FILE *f = pl::fopen("DATA\\TEXTS.TXT", "rb");
    ASSERT_NE(f, nullptr);
    char buf[16] = {};
    EXPECT_EQ(std::fread(buf, 1, sizeof buf, f), 5u);
    EXPECT_STREQ(buf, "texts");
    std::fclose(f);

    // A new file in a folder found case-insensitively keeps the spelling it was given.
    f = pl::fopen("data\\Scores.DAT", "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("x", f);
    std::fclose(f);
    EXPECT_TRUE(std::filesystem::exists("Data/Scores.DAT"));
    EXPECT_FALSE(std::filesystem::exists("data"));

    // An exclusive creation takes a free name only: an existing file, or a link, stays as it was.
    errno = 0;
    EXPECT_EQ(pl::fopen("data\\Scores.DAT", "wx"), nullptr);
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(zt::read_file("Data/Scores.DAT"), "x");
    std::filesystem::create_symlink("Gone.dat", "Data/link.dat");
    EXPECT_EQ(pl::fopen("data\\link.dat", "wbx"), nullptr);
    EXPECT_FALSE(std::filesystem::exists("Data/Gone.dat"));
    f = pl::fopen("data\\Fresh.txt", "wx");
    ASSERT_NE(f, nullptr);
    std::fputs("a\n", f);
    std::fclose(f);
    EXPECT_EQ(zt::read_file("Data/Fresh.txt"), "a\r\n");  // still text mode
    EXPECT_EQ(pl::fopen("data\\texts.txt", "rx"), nullptr);

    // Folders and missing files do not open; a bad mode is refused.
    errno = 0;
    EXPECT_EQ(pl::fopen("data", "rb"), nullptr);
    EXPECT_EQ(errno, EISDIR);
    EXPECT_EQ(pl::fopen("data\\none.txt", "r"), nullptr);
    EXPECT_EQ(pl::fopen("data\\texts.txt", "x"), nullptr);
    EXPECT_EQ(pl::fopen(nullptr, "r"), nullptr);
    EXPECT_EQ(pl::fopen("", "r"), nullptr);
}

TEST(PlatformFiles, RemoveRenameAndExistence) {
    make_tree();
    EXPECT_TRUE(pl::file_exists("data\\TEXTS.txt"));
    EXPECT_FALSE(pl::file_exists("data"));  // a folder is not a file
    EXPECT_FALSE(pl::file_exists("data\\none.txt"));
    EXPECT_FALSE(pl::file_exists(nullptr));

    // Renaming onto an existing file fails and leaves both; a free name takes the given spelling.
    errno = 0;
    EXPECT_NE(pl::rename("SND\\WEAPON1.WAV", "data\\texts.txt"), 0);
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(zt::read_file("Data/Texts.txt"), "texts");
    EXPECT_EQ(pl::rename("SND\\WEAPON1.WAV", "data\\Weapon.wav"), 0);
    EXPECT_EQ(zt::read_file("Data/Weapon.wav"), "wave");
    EXPECT_FALSE(std::filesystem::exists("snd/Weapon1.WAV"));
    // A change of case only renames the file itself.
    EXPECT_EQ(pl::rename("data\\weapon.wav", "DATA\\WEAPON.WAV"), 0);
    EXPECT_EQ(zt::read_file("Data/WEAPON.WAV"), "wave");
    EXPECT_FALSE(std::filesystem::exists("Data/Weapon.wav"));
    EXPECT_NE(pl::rename("data\\none.txt", "data\\other.txt"), 0);

    EXPECT_EQ(pl::remove("DATA\\WEAPON.wav"), 0);
    EXPECT_FALSE(std::filesystem::exists("Data/WEAPON.WAV"));
    EXPECT_NE(pl::remove("data\\WEAPON.WAV"), 0);
    EXPECT_NE(pl::remove("snd"), 0);  // folders stay, empty or not
    EXPECT_TRUE(std::filesystem::is_directory("snd"));
}

// The calls a save is made of: a replacing rename, a close that reports what the disk refused, the
// folder's names and a readable file's size.
TEST(PlatformFiles, ReplaceSyncedCloseAndTheFolderSeen) {
    make_tree();
    zt::write_file("Data/new.txt", "new");
    EXPECT_EQ(pl::replace("DATA\\NEW.TXT", "data\\texts.txt"), 0);
    EXPECT_EQ(zt::read_file("Data/Texts.txt"), "new");
    EXPECT_FALSE(std::filesystem::exists("Data/new.txt"));
    EXPECT_NE(pl::replace("data\\texts.txt", "snd"), 0);  // a folder is not replaced
    EXPECT_TRUE(std::filesystem::is_directory("snd"));
    EXPECT_NE(pl::replace("data\\none.txt", "data\\texts.txt"), 0);
    EXPECT_EQ(zt::read_file("Data/Texts.txt"), "new");

    EXPECT_EQ(pl::readable_size("data\\TEXTS.TXT"), 3);
    EXPECT_EQ(pl::readable_size("data"), -1);
    EXPECT_EQ(pl::readable_size("data\\none.txt"), -1);
    std::vector<std::string> names = pl::folder_names("DATA\\whatever");
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Texts.txt"}));
    EXPECT_EQ(pl::sync_folder("data\\texts.txt"), 0);

    // A synced close in both modes leaves the bytes in the file.
    for (const char *mode : {"wb", "w"}) {
        std::FILE *f = pl::fopen("data\\out.txt", mode);
        ASSERT_NE(f, nullptr);
        std::fputs("a\n", f);
        EXPECT_EQ(pl::close_synced(f, "data\\out.txt"), 0);
        EXPECT_EQ(zt::read_file("Data/out.txt"), std::string(mode) == "w" ? "a\r\n" : "a\n");
    }
    // A full disk: the buffered bytes cannot be written, and the close says so.
    std::FILE *full = pl::fopen("/dev/full", "wb");
    if (full) {
        EXPECT_GE(std::fputs("a\n", full), 0);  // buffered
        errno = 0;
        EXPECT_EQ(pl::close_synced(full, "/dev/full"), -1);
        EXPECT_EQ(errno, ENOSPC);
    }
}

}  // namespace
