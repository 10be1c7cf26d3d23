// Replacing a disk file through a temporary file beside it: the file holds its old or its new
// contents whatever step fails or wherever the process dies, the temporary files an earlier save
// left are cleared, and no file of another name is touched.
#include <sys/stat.h>

#include <algorithm>
#include <string>

#include "tests/foundation/files_fixture.h"
#include "tests/support/child_process.h"
#include "tests/support/test_files.h"

using files_test::FilesTest;
using files_test::read_file;
using files_test::write_file;

namespace {

bool writes(std::FILE *out, const char *text) {
    return std::fputs(text, out) != EOF;
}

void clear_folder() {
    for (const std::string &name : pl::folder_names("f.dat")) {
        if (pl::remove(name.c_str()) != 0) ::rmdir(name.c_str());
    }
}

}  // namespace

TEST_F(FilesTest, ReplacingAFileClearsItsOwnLeftoversAndNoOtherFile) {
    struct Case {
        const char *name;
        const char *before;              // NULL: no file
        std::vector<std::string> found;  // names already there, each holding its own name
        const char *mode;
        bool write_ok;
        int result;
        const char *after;  // "<none>": no file
    };
    // Names an earlier save made for f.dat: its temporary files and the backup of older versions.
    const std::vector<std::string> leftovers = {"f.dat.tmp", "f.dat.1.tmp", "f.dat.57.tmp", "F.DAT.TMP",
                                                "f.dat.bak"};
    // Names that are not ours to remove.
    const std::vector<std::string> others = {"f.dat.old",    "f.dat.tmp.txt", "f.dat.x.tmp", "f.dat.100.tmp",
                                             "f.dat.01.tmp", "g.dat.tmp",     "f.datx.tmp",  "f.dat.0.tmp"};
    std::vector<std::string> all = leftovers;
    all.insert(all.end(), others.begin(), others.end());
    const Case cases[] = {
        {"new file", nullptr, {}, "wb", true, 1, "new\n"},
        {"old file replaced", "old", {}, "wb", true, 1, "new\n"},
        {"text mode", "old", {}, "w", true, 1, "new\r\n"},
        {"leftovers and others", "old", all, "wb", true, 1, "new\n"},
        {"leftovers, no old file", nullptr, all, "w", true, 1, "new\r\n"},
        {"write fails", "old", all, "wb", false, 0, "old"},
        {"write fails, no old file", nullptr, {}, "wb", false, 0, "<none>"},
    };
    ASSERT_EQ(start(false), 1);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        clear_folder();
        if (c.before) write_file("f.dat", c.before);
        for (const std::string &t : c.found) write_file(t.c_str(), t);
        EXPECT_EQ(zr_io_replace_file("f.dat", c.mode,
                                     [&](std::FILE *out) { return writes(out, "new\n") && c.write_ok; }),
                  c.result);
        EXPECT_EQ(read_file("f.dat"), c.after);
        // Of the names like temporary files, only the four others are left.
        EXPECT_EQ(zt::temporaries_of("f.dat"), c.found.empty() ? 0 : 4);
        for (const std::string &t : c.found) {
            const bool ours = std::find(leftovers.begin(), leftovers.end(), t) != leftovers.end();
            // A backup goes only once the new file is in place: it may be all that holds the old one.
            const bool kept = !ours || (t == "f.dat.bak" && c.result == 0);
            EXPECT_EQ(read_file(t.c_str()), kept ? t : "<none>") << t;
        }
    }
}

TEST_F(FilesTest, ReplacingAFileGivesUpWhenNoTemporaryFileCanBeMade) {
    ASSERT_EQ(start(false), 1);
    write_file("f.dat", "old");
    bool called = false;
    auto write = [&](std::FILE *out) {
        called = true;
        return writes(out, "new");
    };
    // A failure other than a name in use is not retried under another name.
    hl::fail("file.open:f.dat.tmp", 1, 1);
    EXPECT_EQ(zr_io_replace_file("f.dat", "wb", write), 0);
    EXPECT_FALSE(called);
    EXPECT_FALSE(pl::file_exists("f.dat.1.tmp"));
    // A name held by something that cannot be removed (a folder) moves on to the next name.
    ASSERT_EQ(::mkdir("f.dat.tmp", 0700), 0);
    EXPECT_EQ(zr_io_replace_file("f.dat", "wb", write), 1);
    EXPECT_EQ(read_file("f.dat"), "new");
    EXPECT_FALSE(pl::file_exists("f.dat.1.tmp"));
    // Every name held so: nothing is written.
    for (int n = 1; n < 100; ++n)
        ASSERT_EQ(::mkdir(("f.dat." + std::to_string(n) + ".tmp").c_str(), 0700), 0);
    called = false;
    EXPECT_EQ(zr_io_replace_file("f.dat", "wb", write), 0);
    EXPECT_FALSE(called);
    EXPECT_EQ(read_file("f.dat"), "new");
    // A bad file name or mode is refused.
    EXPECT_EQ(zr_io_replace_file(nullptr, "wb", write), 0);
    EXPECT_EQ(zr_io_replace_file("f.dat", "rb", write), 0);
    EXPECT_EQ(zr_io_replace_file("folder/", "wb", write), 0);
    EXPECT_FALSE(called);
}

// Every step after the write that fails (a full disk, a failing rename) keeps the old bytes and
// leaves no temporary file; one that fails once the new file is in place does not undo it.
TEST_F(FilesTest, ReplacingAFileKeepsTheOldBytesWhenAStepFails) {
    struct Case {
        const char *fault;
        int result;
    };
    const Case cases[] = {
        {"file.flush:f.dat.tmp", 0}, {"file.sync:f.dat.tmp", 0},    {"file.close:f.dat.tmp", 0},
        {"file.rename:f.dat", 0},    {"file.sync_folder:f.dat", 1}, {"file.remove:f.dat.bak", 1},
    };
    ASSERT_EQ(start(false), 1);
    for (const char *mode : {"wb", "w"}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(mode) + " " + c.fault);
            clear_folder();
            write_file("f.dat", "old bytes");
            write_file("f.dat.bak", "older bytes");
            hl::fail(c.fault);
            EXPECT_EQ(zr_io_replace_file("f.dat", mode, [](std::FILE *out) { return writes(out, "new"); }),
                      c.result);
            hl::clear_faults();
            EXPECT_EQ(read_file("f.dat"), c.result ? "new" : "old bytes");
            EXPECT_EQ(zt::temporaries_of("f.dat"), 0);
            EXPECT_EQ(zr_io_saved_name("f.dat"), "f.dat");
        }
    }
}

// The process dies at each step of a save; what it leaves is read back as the old or the new
// contents, with at most one temporary file, and the next save clears what is left.
TEST_F(FilesTest, ADeathAtAnyStepOfASaveLeavesTheOldOrTheNewFile) {
    const char *const steps[] = {
        "file.remove:f.dat.3.tmp",  // clearing a leftover
        "file.open:f.dat.tmp",      // creating the temporary file
        "write",                    // half of it written
        "file.flush:f.dat.tmp",
        "file.sync:f.dat.tmp",
        "file.close:f.dat.tmp",
        "file.rename:f.dat",
        "file.sync_folder:f.dat",
        "file.remove:f.dat.bak",
        "",  // the save completes
    };
    ASSERT_EQ(start(false), 1);
    // The old contents in the file, or (an older version's interrupted save) in its backup alone.
    for (const bool in_backup : {false, true}) {
        for (const char *mode : {"wb", "w"}) {
            for (const char *step : steps) {
                SCOPED_TRACE(std::string(in_backup ? "backup " : "file ") + mode + " " + step);
                clear_folder();
                write_file(in_backup ? "f.dat.bak" : "f.dat", "old contents");
                if (!in_backup) write_file("f.dat.bak", "old contents");
                write_file("f.dat.3.tmp", "cut");
                const std::string died_at = step;
                const int status = zt::run_in_child([&] {
                    if (!died_at.empty() && died_at != "write") hl::die_at(step);
                    zr_io_replace_file("f.dat", mode, [&](std::FILE *out) {
                        writes(out, "new ");
                        if (died_at == "write") {
                            std::fflush(out);
                            ::_exit(hl::k_died);
                        }
                        return writes(out, "contents");
                    });
                });
                EXPECT_EQ(status, died_at.empty() ? 0 : hl::k_died);
                // The file itself is never missing once it was there.
                const std::string file = read_file("f.dat");
                if (!in_backup) {
                    EXPECT_TRUE(file == "old contents" || file == "new contents") << file;
                }
                const std::string saved = read_file(zr_io_saved_name("f.dat").c_str());
                EXPECT_TRUE(saved == "old contents" || saved == "new contents") << saved;
                EXPECT_LE(zt::temporaries_of("f.dat"), 1);
                // The next save clears the leftovers.
                EXPECT_EQ(
                    zr_io_replace_file("f.dat", "wb", [](std::FILE *out) { return writes(out, "next"); }), 1);
                EXPECT_EQ(read_file("f.dat"), "next");
                EXPECT_EQ(zt::temporaries_of("f.dat"), 0);
                EXPECT_FALSE(pl::file_exists("f.dat.bak"));
            }
        }
    }
}

TEST_F(FilesTest, TheSavedNameIsTheFileUnlessOnlyItsBackupHoldsIt) {
    struct Case {
        const char *name;
        const char *file, *backup;  // NULL: none
        const char *read;
    };
    const Case cases[] = {
        {"file alone", "file", nullptr, "f.dat"},
        {"file and backup", "file", "backup", "f.dat"},
        {"backup alone", nullptr, "backup", "f.dat.bak"},
        {"empty file and backup", "", "backup", "f.dat.bak"},
        {"empty file and empty backup", "", "", "f.dat"},
        {"nothing", nullptr, nullptr, "f.dat"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        clear_folder();
        if (c.file) write_file("f.dat", c.file);
        if (c.backup) write_file("f.dat.bak", c.backup);
        EXPECT_EQ(zr_io_saved_name("f.dat"), c.read);
    }
    // A folder of the file's name is no file to read.
    clear_folder();
    ASSERT_EQ(::mkdir("f.dat", 0700), 0);
    write_file("f.dat.bak", "backup");
    EXPECT_EQ(zr_io_saved_name("f.dat"), "f.dat.bak");
}
