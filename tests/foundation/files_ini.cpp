// INI and string files: the reader's exact name rules, the writer's rewrite through a temporary
// file, the in-place writer of a packed file, kept-open files and the settings file's path.
#include <cstring>

#include "tests/foundation/files_fixture.h"

using files_test::boxes_with;
using files_test::bytes_of;
using files_test::FilesTest;
using files_test::read_file;
using files_test::write_file;

namespace {

const char kSample[] =
    "Top=before any section\r\n"
    "[SoundX]\r\n"
    "MusicVolume=11\r\n"
    "[Sound]\r\n"
    "MusicVolume=75\r\n"
    "Fullscreen = 1\r\n"
    " Indented=1\r\n"
    "Empty=\r\n"
    "Long=0123456789\r\n"
    "Ratio=  2.5 \r\n"
    "[Display]\r\n"
    "Width=640\r\n"
    "Last=no line end";

}  // namespace

TEST_F(FilesTest, ReaderMatchesNamesExactlyAtTheLineStart) {
    write_file("s.ini", kSample);
    ASSERT_EQ(start(false, 1), 1);
    struct Case {
        const char *section, *key;
        int size;
        int result;
        const char *value;
        int failed;
        const char *report;  // NULL: no box
    };
    const Case cases[] = {
        {"Sound", "MusicVolume", 255, 2, "75", 0, nullptr},
        {"SoundX", "MusicVolume", 255, 2, "11", 0, nullptr},
        {"Sound", "Music", 255, 0, "", 1, "Can't find the key in the string file\n\ns.ini,[Sound]Music"},
        {"Sound", "Fullscreen", 255, 0, "", 1, "Can't find the key"},
        {"Sound", "Indented", 255, 0, "", 1, "Can't find the key"},
        {"Sound", "Width", 255, 0, "", 1, "Can't find the key"},  // the search stops at [Display]
        {"sound", "MusicVolume", 255, 0, "", 1,
         "Can't find the section in the string file\n\ns.ini,[sound]MusicVolume"},
        {"Sound", "Empty", 255, 0, "", 0, nullptr},
        {"Sound", "Long", 11, 10, "0123456789", 0, nullptr},  // size - 1 characters fit whole
        {"Sound", "Long", 10, 9, "012345678", 0,
         "Size of the key in the string file is greater than the size of the "
         "buffer\n\n[Sound]Long=0123456789"},
        {"Display", "Last", 255, 11, "no line end", 0, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.section) + "/" + c.key);
        hl::clear_boxes();
        char buf[255];
        std::memset(buf, 'x', sizeof buf);
        EXPECT_EQ(zr_io_ini_get_string(c.section, c.key, buf, c.size, "s.ini"), c.result);
        EXPECT_STREQ(buf, c.value);
        EXPECT_EQ(zr_io_get_status(1), c.failed);
        if (c.report) {
            EXPECT_EQ(boxes_with(c.report), 1);
        } else {
            EXPECT_TRUE(hl::boxes().empty());
        }
    }

    int n = 99;
    EXPECT_EQ(zr_io_ini_get_int("Display", "Width", &n, "s.ini"), 3);
    EXPECT_EQ(n, 640);
    EXPECT_EQ(zr_io_ini_get_int("Display", "Missing", &n, "s.ini"), 0);
    EXPECT_EQ(n, 0);
    float r = -1.0f;
    EXPECT_GT(zr_io_ini_get_float("Sound", "Ratio", &r, "s.ini"), 0);
    EXPECT_FLOAT_EQ(r, 2.5f);
    EXPECT_EQ(zr_io_ini_get_float("Sound", "Missing", &r, "s.ini"), 0);
    EXPECT_FLOAT_EQ(r, 2.5f);

    // The quiet bits silence the missing key, and nothing else.
    hl::clear_boxes();
    EXPECT_EQ(zr_io_ini_set_mode(nullptr, ZR_IO_INI_QUIET_SET), 1);
    char buf[16];
    zr_io_ini_get_string("Sound", "Nope", buf, sizeof buf, "s.ini");
    EXPECT_TRUE(hl::boxes().empty());
    zr_io_ini_get_string("Nope", "Nope", buf, sizeof buf, "s.ini");
    EXPECT_EQ(boxes_with("Can't find the section"), 1);
    EXPECT_EQ(zr_io_ini_set_mode(nullptr, ZR_IO_INI_QUIET_TOGGLE), 1);
    zr_io_ini_get_string("Sound", "Nope", buf, sizeof buf, "s.ini");
    EXPECT_EQ(boxes_with("Can't find the key"), 1);
    EXPECT_EQ(zr_io_ini_get_string("Sound", "Key", buf, sizeof buf, "absent.ini"), 0);
    EXPECT_EQ(zr_io_get_status(1), 1);
}

TEST_F(FilesTest, WriterRewritesTheFileAndLeavesNoBackup) {
    ASSERT_EQ(start(false), 1);
    struct Case {
        const char *name;
        const char *before;  // NULL: no file
        const char *key, *value;
        const char *after;
    };
    const Case cases[] = {
        {"new file", nullptr, "MusicVolume", "80", "[Sound]\r\nMusicVolume=80\r\n"},
        {"no section", "[Display]\r\nWidth=640\r\n", "MusicVolume", "80",
         "[Display]\r\nWidth=640\r\n\r\n[Sound]\r\nMusicVolume=80\r\n"},
        {"replace", "[Sound]\r\nMusicVolume=75\r\nEffects=1\r\n", "MusicVolume", "80",
         "[Sound]\r\nMusicVolume=80\r\nEffects=1\r\n"},
        {"prefix key stays", "[Sound]\r\nMusicVolume=75\r\n", "Music", "1",
         "[Sound]\r\nMusicVolume=75\r\nMusic=1\r\n"},
        {"prefix section stays", "[SoundX]\r\nMusicVolume=75\r\n[Sound]\r\nEffects=1\r\n", "MusicVolume",
         "80", "[SoundX]\r\nMusicVolume=75\r\n[Sound]\r\nEffects=1\r\nMusicVolume=80\r\n"},
        {"before next section", "[Sound]\r\nEffects=1\r\n[Display]\r\nWidth=640\r\n", "MusicVolume", "80",
         "[Sound]\r\nEffects=1\r\nMusicVolume=80\r\n[Display]\r\nWidth=640\r\n"},
        {"before empty line", "[Sound]\r\nEffects=1\r\n\r\nMusicVolume=75\r\n", "MusicVolume", "80",
         "[Sound]\r\nEffects=1\r\nMusicVolume=80\r\n\r\nMusicVolume=75\r\n"},
        {"section at the end without line end", "[Display]\r\nW=1\r\n[Sound]", "MusicVolume", "80",
         "[Display]\r\nW=1\r\n[Sound]\r\nMusicVolume=80\r\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        pl::remove("w.ini");
        if (c.before) write_file("w.ini", c.before);
        EXPECT_EQ(zr_io_ini_set_string("Sound", c.key, c.value, "w.ini"), 1);
        EXPECT_EQ(read_file("w.ini"), c.after);
        EXPECT_FALSE(pl::file_exists("w.ini.bak"));
        EXPECT_FALSE(pl::file_exists("w.ini.tmp"));
    }

    // Writing twice replaces the line; the reader sees the new value.
    pl::remove("w.ini");
    write_file("w.ini", "[Display]\r\nWidth=640\r\n");
    EXPECT_EQ(zr_io_ini_set_int("Sound", "MusicVolume", 80, "w.ini"), 1);
    EXPECT_EQ(zr_io_ini_set_int("Sound", "MusicVolume", -7, "w.ini"), 1);
    EXPECT_EQ(read_file("w.ini"), "[Display]\r\nWidth=640\r\n\r\n[Sound]\r\nMusicVolume=-7\r\n");
    EXPECT_EQ(zr_io_ini_set_float("Sound", "Ratio", 0.5f, "w.ini"), 1);
    float r = 0;
    zr_io_ini_get_float("Sound", "Ratio", &r, "w.ini");
    EXPECT_FLOAT_EQ(r, 0.5f);
    char buf[32];
    zr_io_ini_get_string("Sound", "Ratio", buf, sizeof buf, "w.ini");
    EXPECT_STREQ(buf, "0.500000");

    // The temporary files interrupted saves left are cleared; a file of another name stays.
    write_file("w.ini.tmp", "[Sound]\r\nMusic");
    write_file("w.ini.7.tmp", "[Sound]\r\n");
    write_file("w.ini.txt", "someone else's");
    EXPECT_EQ(zr_io_ini_set_int("Sound", "MusicVolume", 5, "w.ini"), 1);
    EXPECT_FALSE(pl::file_exists("w.ini.tmp"));
    EXPECT_FALSE(pl::file_exists("w.ini.7.tmp"));
    EXPECT_EQ(read_file("w.ini.txt"), "someone else's");
    zr_io_ini_get_string("Sound", "MusicVolume", buf, sizeof buf, "w.ini");
    EXPECT_STREQ(buf, "5");
}

// An older version that died between moving the settings to ".bak" and putting the new file in
// their place left only the backup: it is read, the next write takes its contents into the file
// again, and the backup goes.
TEST_F(FilesTest, SettingsLeftOnlyInTheBackupAreReadAndWrittenBack) {
    ASSERT_EQ(start(false), 1);
    write_file("w.ini.bak", "[Application]\r\nLanguage=2\r\n\r\n[Sound]\r\nMusicVolume=30\r\n");
    char buf[8];
    EXPECT_EQ(zr_io_ini_get_string("Sound", "MusicVolume", buf, sizeof buf, "w.ini"), 2);
    EXPECT_STREQ(buf, "30");
    EXPECT_EQ(zr_io_ini_set_int("Display", "Fullscreen", 1, "w.ini"), 1);
    EXPECT_EQ(
        read_file("w.ini"),
        "[Application]\r\nLanguage=2\r\n\r\n[Sound]\r\nMusicVolume=30\r\n\r\n[Display]\r\nFullscreen=1\r\n");
    EXPECT_FALSE(pl::file_exists("w.ini.bak"));
    // An empty file (a cut write) counts as missing while a backup holds the settings.
    write_file("w.ini", "");
    write_file("w.ini.bak", "[Sound]\r\nMusicVolume=30\r\n");
    int volume = 0;
    zr_io_ini_get_int("Sound", "MusicVolume", &volume, "w.ini");
    EXPECT_EQ(volume, 30);
}

TEST_F(FilesTest, FailedRewriteKeepsTheOldFile) {
    ASSERT_EQ(start(false), 1);
    const char old[] = "[Sound]\r\nMusicVolume=75\r\n";
    // The temporary file cannot be made: the settings stay where the reader finds them.
    write_file("w.ini", old);
    hl::fail("file.open:w.ini.tmp", 1, 1);
    EXPECT_EQ(zr_io_ini_set_string("Sound", "MusicVolume", "80", "w.ini"), 0);
    EXPECT_EQ(read_file("w.ini"), old);
    EXPECT_FALSE(pl::file_exists("w.ini.bak"));
    EXPECT_FALSE(pl::file_exists("w.ini.tmp"));
    // An old file that cannot be read stays: it is not replaced by one holding only the new line.
    hl::fail("file.open:w.ini", 2, 1);  // the first open only asks whether the file is packed
    EXPECT_EQ(zr_io_ini_set_string("Sound", "MusicVolume", "80", "w.ini"), 0);
    EXPECT_EQ(read_file("w.ini"), old);
    EXPECT_FALSE(pl::file_exists("w.ini.tmp"));
    // A backup left by an earlier run is replaced and then removed.
    write_file("w.ini", old);
    write_file("w.ini.bak", "stale backup");
    EXPECT_EQ(zr_io_ini_set_string("Sound", "MusicVolume", "80", "w.ini"), 1);
    EXPECT_FALSE(pl::file_exists("w.ini.bak"));
}

TEST_F(FilesTest, PackedSettingsAreReadButNeverChanged) {
    const std::string ini = "[Sound]\r\nMusicVolume=75\r\n\r\n[Display]\r\nWidth=640\r\n";
    ASSERT_EQ(start_with({{"PACKED.INI", "", bytes_of(ini), 0x77}}, 1), 1);
    const std::string before = read_file(resource_name);
    // A backup on disk does not hide the packed file.
    write_file("packed.ini.bak", "[Display]\r\nWidth=320\r\n");
    char buf[32];
    EXPECT_EQ(zr_io_ini_get_string("Display", "Width", buf, sizeof buf, "packed.ini"), 3);
    EXPECT_STREQ(buf, "640");

    struct Case {
        const char *section, *key, *value;
        const char *report;
    };
    const Case cases[] = {
        {"Sound", "MusicVolume", "80", "Attempting to write into the resource."},  // same length
        {"Sound", "MusicVolume", "100", "Size of the key in the string file is greater"},
        {"Sound", "Effects", "1", "Can't find the key in the string file\n\npacked.ini, [Sound]Effects"},
        {"Missing", "X", "1", "Can't find the section in the string file\n\npacked.ini, [Missing]"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.report);
        hl::clear_boxes();
        EXPECT_EQ(zr_io_ini_set_string(c.section, c.key, c.value, "packed.ini"), 0);
        EXPECT_EQ(boxes_with(c.report), 1);
        EXPECT_EQ(read_file(resource_name), before);
    }
    EXPECT_FALSE(pl::file_exists("packed.ini"));
}

TEST_F(FilesTest, KeptOpenFilesAnswerFromWhereTheyAre) {
    write_file("k.ini", "[A]\r\nx=1\r\ny=2\r\n[B]\r\nz=3\r\n");
    ASSERT_EQ(start(false, 1), 1);
    EXPECT_EQ(zr_io_ini_set_mode("k.ini", ZR_IO_INI_KEEP_OPEN), 1);
    EXPECT_EQ(zr_io_ini_set_mode("k.ini", ZR_IO_INI_KEEP_OPEN), 0);
    EXPECT_EQ(boxes_with("Called zr_io_ini_set_mode (KEEP_OPEN) with a file that is already open"), 1);
    struct Case {
        const char *section, *key, *value;
    };
    // Out of order: the search wraps around within the file and within the section.
    const Case cases[] = {
        {"A", "y", "2"}, {"A", "x", "1"}, {"B", "z", "3"}, {"A", "y", "2"}, {"B", "z", "3"}};
    for (const Case &c : cases) {
        char buf[8];
        EXPECT_EQ(zr_io_ini_get_string(c.section, c.key, buf, sizeof buf, "k.ini"), 1);
        EXPECT_STREQ(buf, c.value);
    }
    char buf[8];
    EXPECT_EQ(zr_io_ini_get_string("B", "x", buf, sizeof buf, "k.ini"), 0);
    EXPECT_EQ(zr_io_ini_set_mode("k.ini", ZR_IO_INI_KEEP_CLOSE), 1);
    EXPECT_EQ(zr_io_ini_set_mode("k.ini", ZR_IO_INI_KEEP_CLOSE), 0);
    EXPECT_EQ(boxes_with("Called zr_io_ini_set_mode (KEEP_CLOSE) with a file that is not open"), 1);
    EXPECT_EQ(zr_io_ini_set_mode(nullptr, ZR_IO_INI_KEEP_OPEN), 0);
    EXPECT_EQ(boxes_with("Passed a NULL filename to zr_io_ini_set_mode()"), 1);
    EXPECT_EQ(zr_io_ini_set_mode("k.ini", 0), 0);
    EXPECT_EQ(zr_io_ini_set_mode("k.ini", 5), 0);
    EXPECT_EQ(zr_io_ini_set_mode("absent.ini", ZR_IO_INI_KEEP_OPEN), 0);
    // A file still kept at shutdown is closed with the others.
    EXPECT_EQ(zr_io_ini_set_mode("k.ini", ZR_IO_INI_KEEP_OPEN), 1);
}

TEST_F(FilesTest, SettingsPathIsBuiltOnceFromTheStartDirectory) {
    ASSERT_EQ(start(false), 1);
    const char *path = zr_io_ini_path();
    ASSERT_NE(path, nullptr);
    std::string expected = pl::current_directory() + "\\settings.ini";
    EXPECT_EQ(std::string(path), expected);
    EXPECT_EQ(zr_io_ini_path(), path);
    EXPECT_EQ(zr_io_ini_set_int("System", "UsedHeap", 0, path), 1);
    EXPECT_EQ(read_file("settings.ini"), "[System]\r\nUsedHeap=0\r\n");
    zr_io_deinit();
    // Once the layer is down the bare name is used, and writes still work.
    EXPECT_STREQ(zr_io_ini_path(), "settings.ini");
    EXPECT_EQ(zr_io_ini_set_int("System", "UsedHeap", 4, zr_io_ini_path()), 1);
    EXPECT_EQ(read_file("settings.ini"), "[System]\r\nUsedHeap=4\r\n");
}
