// Replacing a disk file through a temporary file beside it: free temporary names, the old file kept
// whenever anything fails, and no file of another owner written over.
#include <algorithm>
#include <string>

#include "tests/foundation/files_fixture.h"

using files_test::FilesTest;
using files_test::read_file;
using files_test::write_file;

namespace {

bool writes(std::FILE *out, const char *text) {
    return std::fputs(text, out) != EOF;
}

}  // namespace

TEST_F(FilesTest, ReplacingAFileNeverWritesOverAnother) {
    struct Case {
        const char *name;
        const char *before;              // NULL: no file
        std::vector<std::string> taken;  // temporary names already in use, with their own text
        const char *mode;
        bool write_ok;
        int result;
        const char *after;  // "<none>": no file
    };
    const Case cases[] = {
        {"new file", nullptr, {}, "wb", true, 1, "new\n"},
        {"old file replaced", "old", {}, "wb", true, 1, "new\n"},
        {"text mode", "old", {}, "w", true, 1, "new\r\n"},
        {"temporary name in use", "old", {"f.dat.tmp"}, "wb", true, 1, "new\n"},
        {"two names in use", "old", {"f.dat.tmp", "f.dat.1.tmp"}, "wb", true, 1, "new\n"},
        {"stale backup", "old", {"f.dat.bak"}, "wb", true, 1, "new\n"},
        {"write fails", "old", {"f.dat.tmp"}, "wb", false, 0, "old"},
        {"write fails, no old file", nullptr, {}, "wb", false, 0, "<none>"},
    };
    ASSERT_EQ(start(false), 1);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (int n = 0; n < 3; ++n)
            pl::remove(n ? ("f.dat." + std::to_string(n) + ".tmp").c_str() : "f.dat.tmp");
        pl::remove("f.dat");
        pl::remove("f.dat.bak");
        if (c.before) write_file("f.dat", c.before);
        for (const std::string &t : c.taken) write_file(t.c_str(), "owner's " + t);
        EXPECT_EQ(zr_io_replace_file("f.dat", c.mode,
                                     [&](std::FILE *out) { return writes(out, "new\n") && c.write_ok; }),
                  c.result);
        EXPECT_EQ(read_file("f.dat"), c.after);
        // Files of other owners stay as they were (a stale backup is the file's own and goes), and
        // no temporary file is left.
        for (const std::string &t : c.taken)
            EXPECT_EQ(read_file(t.c_str()), t == "f.dat.bak" ? "<none>" : "owner's " + t) << t;
        EXPECT_FALSE(pl::file_exists("f.dat.bak"));
        for (const char *t : {"f.dat.tmp", "f.dat.1.tmp", "f.dat.2.tmp"}) {
            const bool taken = std::find(c.taken.begin(), c.taken.end(), t) != c.taken.end();
            EXPECT_EQ(pl::file_exists(t), taken) << t;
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
    // Every name in use: nothing is written.
    write_file("f.dat.tmp", "taken");
    for (int n = 1; n < 100; ++n) write_file(("f.dat." + std::to_string(n) + ".tmp").c_str(), "taken");
    EXPECT_EQ(zr_io_replace_file("f.dat", "wb", write), 0);
    EXPECT_FALSE(called);
    EXPECT_EQ(read_file("f.dat"), "old");
    EXPECT_EQ(read_file("f.dat.99.tmp"), "taken");
    // A bad file name or mode is refused.
    EXPECT_EQ(zr_io_replace_file(nullptr, "wb", write), 0);
    EXPECT_EQ(zr_io_replace_file("f.dat", "rb", write), 0);
    EXPECT_FALSE(called);
}
