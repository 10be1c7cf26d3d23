// File layer: lookups in the resource file and on disk, packed reads, line ends, seeks, refused
// writes, the index reader's refusals and the records left open at shutdown.
#include <cstring>
#include <filesystem>

#include "tests/foundation/files_fixture.h"

using files_test::boxes_with;
using files_test::bytes_of;
using files_test::FilesTest;
using files_test::read_file;
using files_test::write_file;

namespace {

// The three bodies differ, so the text read back shows which entry was served. Two entries have an
// alternative name as well; the middle one has none.
std::vector<writers::ResourceEntry> sample_entries() {
    return {
        {"DATA\\TEXTS.TXT", "TEXTS.TXT", bytes_of("packed texts"), 0x33},
        {"level\\alien.def", "", bytes_of("alien"), 0xC1},
        {"SND\\WEAPON1.WAV", "WEAPON.WAV", bytes_of("wave"), 0x00},
    };
}

// Reads from the current position and leaves the file at its end, without closing it.
std::string read_all(ZR_IO_FILE *f) {
    std::string out;
    int c;
    while ((c = zr_io_fgetc(f)) != -1) out += static_cast<char>(c);
    return out;
}

}  // namespace

TEST_F(FilesTest, LooksUpPackedEntriesFirstThenTheDisk) {
    write_file("disk.txt", "on disk");
    std::filesystem::create_directories("data");
    // Same path as a packed entry but other contents, so a lookup that tried the disk first would
    // show up as "disk texts".
    write_file("data/texts.txt", "disk texts");
    ASSERT_EQ(start_with(sample_entries()), 1);

    struct Case {
        const char *name;
        const char *content;  // NULL: no file
        bool packed;
        int exists;
    };
    const Case cases[] = {
        {"DATA\\TEXTS.TXT", "packed texts", true, 3},  // packed, and also on disk
        {"data\\texts.txt", "packed texts", true, 3},  // the name is upper-cased before the lookup
        {"Texts.Txt", "packed texts", true, 1},        // alternative name
        {"LEVEL\\ALIEN.DEF", "alien", true, 1},        // stored in lower case, upper-cased at load
        {"weapon.wav", "wave", true, 1},
        {"DISK.TXT", "on disk", false, 2},
        {"nowhere.dat", nullptr, false, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ZR_IO_FILE *f = zr_io_fopen(c.name, "rb");
        if (!c.content) {
            EXPECT_EQ(f, nullptr);
        } else {
            ASSERT_NE(f, nullptr);
            // A record's entry number is above 0 for a packed file and 0 for one on disk.
            EXPECT_EQ(f->entry > 0, c.packed);
            EXPECT_EQ(read_all(f), c.content);
            EXPECT_EQ(zr_io_fclose(f), 0);
        }
        // The result adds 1 for a packed entry and 2 for a disk file, so a name found in both
        // places gives 3. "Texts.Txt" gives 1 because the disk copy lies under data, not in the
        // start directory.
        EXPECT_EQ(zr_io_exists(c.name, ZR_IO_VIA_LAYER | ZR_IO_VIA_DISK), c.exists);
    }
}

TEST_F(FilesTest, ReportsFailedOpensButNotProbes) {
    ASSERT_EQ(start(false, 1), 1);
    EXPECT_EQ(zr_io_exists("absent.txt", ZR_IO_VIA_LAYER | ZR_IO_VIA_DISK), 0);
    EXPECT_EQ(zr_io_exists(nullptr, ZR_IO_VIA_LAYER), 0);
    // Has to come before the failing opens below, which add boxes of their own.
    EXPECT_TRUE(hl::boxes().empty());
    EXPECT_EQ(zr_io_fopen("absent.txt", "rb"), nullptr);
    EXPECT_EQ(boxes_with("Could not open file\n\nabsent.txt"), 1);
    // An empty name is treated as no name at all, hence "(null)" in the report.
    EXPECT_EQ(zr_io_fopen("", "rb"), nullptr);
    EXPECT_EQ(boxes_with("Could not open file\n\n(null)"), 1);
}

TEST_F(FilesTest, DuplicateNameFallsBackToTheNextEntryWhenAnOpenFails) {
    std::vector<writers::ResourceEntry> entries = {
        {"A.TXT", "", bytes_of("first"), 1},
        {"A.TXT", "", bytes_of("second"), 2},
    };
    ASSERT_EQ(start_with(entries, 1), 1);
    ZR_IO_FILE *f = zr_io_fopen("a.txt", "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(read_all(f), "first");
    zr_io_fclose(f);

    // Makes just the next open of the resource file fail. That hits entry 1, since opening a
    // packed entry opens the resource file again; the layer reports it and goes on to entry 2 of
    // the same name.
    hl::fail("file.open:RESOURCE.DAT", 1, 1);
    f = zr_io_fopen("a.txt", "rb");
    ASSERT_NE(f, nullptr);
    // Entry numbers start at 1, which leaves 0 free for disk files.
    EXPECT_EQ(f->entry, 2);
    EXPECT_EQ(read_all(f), "second");
    EXPECT_EQ(boxes_with("Could not open file in the resource"), 1);
    zr_io_fclose(f);
}

TEST_F(FilesTest, PackedEntryReadsAndSeeksStayInsideTheEntry) {
    std::vector<std::uint8_t> body(100);
    // Each byte equals its own position, so a byte read back tells where the read took place. The
    // neighbours hold 'x' and 'y' (120 and 121), values that do not occur in the body.
    for (int i = 0; i < 100; ++i) body[i] = static_cast<std::uint8_t>(i);
    std::vector<writers::ResourceEntry> entries = {
        {"BEFORE", "", bytes_of("xxxxxxxx"), 0x11},
        {"BODY", "", body, 0xA5},
        {"AFTER", "", bytes_of("yyyyyyyy"), 0x22},
    };
    ASSERT_EQ(start_with(entries), 1);
    ZR_IO_FILE *f = zr_io_fopen("body", "rb");
    ASSERT_NE(f, nullptr);

    EXPECT_EQ(zr_io_fseek(f, 0, SEEK_END), 0);
    EXPECT_EQ(zr_io_ftell(f), 100);
    // End of file is reported as soon as the position is at the end, before any read has failed;
    // C's own feof would still give 0 here.
    EXPECT_NE(zr_io_feof(f), 0);
    EXPECT_EQ(zr_io_fgetc(f), -1);

    std::uint8_t buf[200];
    zr_io_fseek(f, 90, SEEK_SET);
    EXPECT_EQ(zr_io_feof(f), 0);
    // Asks for 200 bytes with 10 left: the read is cut at the entry's end instead of running on
    // into AFTER.
    EXPECT_EQ(zr_io_fread(buf, 1, 200, f), 10u);
    EXPECT_EQ(buf[0], 90);
    EXPECT_EQ(buf[9], 99);
    zr_io_fseek(f, 90, SEEK_SET);
    // From 90, 10 bytes remain; items of 4 bytes give 10 / 4 = 2 whole ones.
    EXPECT_EQ(zr_io_fread(buf, 4, 5, f), 2u);  // whole items only

    // A seek past the end stops at the end; one before the start fails, as on disk, and leaves the
    // position where it was. Each seek is followed by one read.
    struct Seek {
        long offset;
        int whence;
        bool done;
        long pos;
    };
    // The rows form a chain and cannot be reordered. The first seek goes to 10 and the read moves
    // on to 11; the refused -500 stays at 11 and the read gives 12; 5 more makes 17. At 100 the
    // read fails and the position stays put. Near the end, -100 from the end gives 0, the read 1,
    // -1 from there 0, the read 1 again, and -2 would be -1, so it is refused.
    const Seek seeks[] = {
        {10, SEEK_SET, true, 10},    {-500, SEEK_CUR, false, 11},  {5, SEEK_CUR, true, 17},
        {1000, SEEK_SET, true, 100}, {-1, SEEK_SET, false, 100},   {-3, SEEK_END, true, 97},
        {50, SEEK_END, true, 100},   {-200, SEEK_END, false, 100}, {-100, SEEK_END, true, 0},
        {-1, SEEK_CUR, true, 0},     {-2, SEEK_CUR, false, 1},     {0, 99, false, 2},
    };
    for (const Seek &s : seeks) {
        SCOPED_TRACE(testing::Message() << s.offset << " from " << s.whence);
        EXPECT_EQ(zr_io_fseek(f, s.offset, s.whence) == 0, s.done);
        EXPECT_EQ(zr_io_ftell(f), s.pos);
        int c = zr_io_fgetc(f);
        EXPECT_EQ(c, s.pos < 100 ? static_cast<int>(s.pos) : -1);  // never a neighbour's byte
    }
    zr_io_rewind(f);
    EXPECT_EQ(zr_io_ftell(f), 0);
    // Cleared first, because the count would otherwise include the earlier reads.
    zr_io_set_read_count(0);
    EXPECT_EQ(zr_io_fread(buf, 1, 100, f), 100u);
    EXPECT_EQ(zr_io_get_read_count(), 100);
    zr_io_fclose(f);
}

TEST_F(FilesTest, LineEndsOfPackedAndDiskTexts) {
    struct Case {
        const char *text;
        std::vector<std::string> lines;
    };
    // A carriage return and a line feed next to each other, in either order, make one line end,
    // and each alone makes one as well. Two equal characters are two ends, so "a\r\rb" has an
    // empty line in the middle. The returned lines carry no line end.
    const Case cases[] = {
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\n\rb\r\n", {"a", "b"}},
        {"a\rb\r\n", {"a", "b"}},
        {"a\nb\r\n", {"a", "b"}},
        {"a\r\rb\r\n", {"a", "", "b"}},
        {"a\r\nlast", {"a", "last"}},  // the last line without a line end is still a line
        {"", {}},
    };
    std::vector<writers::ResourceEntry> entries;
    for (std::size_t i = 0; i < std::size(cases); ++i)
        entries.push_back({"T" + std::to_string(i), "", bytes_of(cases[i].text), 0x0D});
    ASSERT_EQ(start_with(entries), 1);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].text);
        ZR_IO_FILE *f = zr_io_fopen(("t" + std::to_string(i)).c_str(), "rb");
        // Holds for the empty text too: an entry of length 0 opens normally and simply yields no
        // lines.
        ASSERT_NE(f, nullptr);
        char line[255];
        std::vector<std::string> got;
        while (zr_io_fgets(line, sizeof line, f)) got.push_back(line);
        EXPECT_EQ(got, cases[i].lines);
        zr_io_fclose(f);
    }
    // The same last line on disk.
    write_file("disk.txt", "a\r\nlast");
    ZR_IO_FILE *f = zr_io_fopen("disk.txt", "rb");
    ASSERT_NE(f, nullptr);
    char line[255];
    ASSERT_NE(zr_io_fgets(line, sizeof line, f), nullptr);
    EXPECT_STREQ(line, "a");
    ASSERT_NE(zr_io_fgets(line, sizeof line, f), nullptr);
    EXPECT_STREQ(line, "last");
    // The unfinished last line is handed out once; the next call gives NULL, which is what ends
    // loops such as the one above.
    EXPECT_EQ(zr_io_fgets(line, sizeof line, f), nullptr);
    zr_io_fclose(f);
}

TEST_F(FilesTest, PackedEntriesRefuseEveryWriteAndTheResourceFileStaysIntact) {
    ASSERT_EQ(start_with(sample_entries()), 1);
    const std::string before = read_file(resource_name);
    // The open itself succeeds even for modes that would cut or create a disk file; only the write
    // calls are refused.
    for (const char *mode : {"w", "wb", "w+", "wb+", "w+b", "r+", "r+b", "r+t", "a", "ab", "a+"}) {
        SCOPED_TRACE(mode);
        // Cleared for each mode, so the count of 3 below stands for one box from each of fwrite,
        // fputc and fputs.
        hl::clear_boxes();
        ZR_IO_FILE *f = zr_io_fopen("DATA\\TEXTS.TXT", mode);
        ASSERT_NE(f, nullptr);
        EXPECT_GT(f->entry, 0);
        EXPECT_EQ(zr_io_fwrite("zz", 1, 2, f), -1);
        EXPECT_EQ(zr_io_fputc('z', f), -1);
        EXPECT_EQ(zr_io_fputs("zz", f), -1);
        // Shown even with reports off, with the entry's name.
        EXPECT_EQ(
            boxes_with("Attempting to write into the resource. This is not allowed.\n\nDATA\\TEXTS.TXT"), 3);
        EXPECT_EQ(zr_io_fclose(f), 0);
        // Compared after the close, so bytes written late by a buffer flush would be noticed as
        // well.
        EXPECT_EQ(read_file(resource_name), before);
    }
}

TEST_F(FilesTest, AccessFollowsTheOpenMode) {
    ASSERT_EQ(start(false, 1), 1);
    write_file("f.bin", "abc");
    struct Case {
        const char *mode;
        int access;
    };
    // access is a set of bits, 1 for reading and 2 for writing. "r+" and "w+" give 3, while "a+"
    // stays at 2 like "a".
    const Case cases[] = {{"r", 1},  {"rb", 1}, {"w", 2},   {"wb", 2}, {"a", 2},
                          {"a+", 2}, {"r+", 3}, {"r+b", 3}, {"w+", 3}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mode);
        if (c.mode[0] != 'r') write_file("f.bin", "abc");
        ZR_IO_FILE *f = zr_io_fopen("f.bin", c.mode);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->access, c.access);
        zr_io_fclose(f);
    }
    // Reads on a file opened for writing only fail quietly; a record without access (a mode
    // without r, w or a) is refused with a report, and fgetc then gives -1, not a byte.
    ZR_IO_FILE *w = zr_io_fopen("f.bin", "wb");
    ASSERT_NE(w, nullptr);
    char buf[8];
    EXPECT_EQ(zr_io_fgetc(w), -1);
    // Checked before access is set to 0, because from then on the same call does report.
    EXPECT_TRUE(hl::boxes().empty());
    w->access = 0;
    EXPECT_EQ(zr_io_fgetc(w), -1);
    EXPECT_EQ(zr_io_fread(buf, 1, 1, w), 0u);
    EXPECT_EQ(zr_io_fgets(buf, sizeof buf, w), nullptr);
    EXPECT_EQ(boxes_with("This file is open in WRITE_ONLY\n\nFile: f.bin in zr_io_fgetc"), 1);
    EXPECT_EQ(boxes_with("This file is open in WRITE_ONLY\n\nFile: f.bin in zr_io_fread"), 1);
    EXPECT_EQ(boxes_with("This file is open in WRITE_ONLY\n\nFile: f.bin in zr_io_fgets"), 1);
    zr_io_fclose(w);
    ZR_IO_FILE *r = zr_io_fopen("f.bin", "rb");
    EXPECT_EQ(zr_io_flush(r), -1);
    EXPECT_EQ(boxes_with("This file is open in READ_ONLY\n\nFile: f.bin in zr_io_flush"), 1);
    zr_io_fclose(r);
}

TEST_F(FilesTest, DamagedResourceFilesAreRefusedAndTheDiskServes) {
    std::vector<writers::ResourceEntry> one = {{"X.TXT", "", bytes_of("packed"), 7}};
    // An intact file, from which the 12-byte tail and the copy with a bad table offset are made.
    std::vector<std::uint8_t> good = writers::resource_write(one);
    writers::ResourceOptions bad_magic;
    bad_magic.magic = 0xBABEFACF;
    writers::ResourceOptions huge_count;
    huge_count.override_count = true;
    // 0x15555557 * 12 is 2^32 + 20, so in 32 bits the table would seem to need only 20 bytes and
    // pass a size check.
    huge_count.count = 0x15555556;  // (count + 1) * 12 wraps in 32 bits
    writers::ResourceOptions two;
    two.override_count = true;
    two.count = 2;  // the table ends inside the second record
    std::vector<std::uint8_t> offset_past = good;
    offset_past[offset_past.size() - 9] = 0xFF;  // table offset beyond the trailer

    const std::vector<std::vector<std::uint8_t>> files = {
        {},
        std::vector<std::uint8_t>(8, 0),
        std::vector<std::uint8_t>(good.end() - 12, good.end()),  // 12 bytes: no room for a trailer
        writers::resource_write(one, bad_magic),
        writers::resource_write(one, huge_count),
        writers::resource_write(one, two),
        offset_past,
    };
    write_file("x.txt", "disk");
    for (std::size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(i);
        hl::clear_boxes();
        write_file(resource_name, files[i]);
        // A refused resource file makes zr_io_init return 0, yet the layer is up: the open below
        // works and is served from disk.
        EXPECT_EQ(start(true, 1), 0);
        EXPECT_EQ(boxes_with("Could not initialize the resource file"), 1);
        ZR_IO_FILE *f = zr_io_fopen("X.TXT", "rb");
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->entry, 0);
        EXPECT_EQ(read_all(f), "disk");
        zr_io_fclose(f);
        // Each round needs its own shutdown, since the next one starts the layer again with
        // another file.
        zr_io_deinit();
    }
    // A missing resource file is the one report shown with reports off.
    hl::clear_boxes();
    pl::remove(resource_name);
    EXPECT_EQ(start(true, 0), 0);
    ASSERT_EQ(hl::boxes().size(), 1u);
    EXPECT_NE(hl::boxes()[0].text.find("Could not open file\n\nRESOURCE.DAT"), std::string::npos);
}

// One bad record costs only that entry, unlike a damaged table, which costs the whole resource
// file. So start_with still returns 1 here.
TEST_F(FilesTest, AnEntryReachingIntoTheTableIsDroppedAndTheOthersStay) {
    write_file("A.TXT", "disk a");
    write_file("C.TXT", "disk c");
    for (int report : {0, 1}) {
        SCOPED_TRACE(report);
        hl::clear_boxes();
        std::vector<writers::ResourceEntry> entries = {
            {"A.TXT", "", bytes_of("good"), 0x21},
            {"B.TXT", "", bytes_of("bad"), 0x42},
            {"C.TXT", "", bytes_of("cc"), 0x63},
            {"C.TXT", "", bytes_of("second c"), 0x07},
        };
        // The four bodies hold 4 + 3 + 2 + 8 = 17 bytes together, so 20 cannot fit in them
        // wherever B.TXT lies.
        entries[1].stated_size = 20;  // runs from the data into the table
        // Close to the top of the signed 32-bit range: adding an offset of 16 or more would
        // overflow, so a check on offset plus size could be fooled.
        entries[2].stated_size = 0x7FFFFFF0;
        ASSERT_EQ(start_with(entries, report), 1);
        // Reported once, at load, and only when reports are on.
        EXPECT_EQ(boxes_with("Could not open file in the resource\n\nB.TXT"), report);
        EXPECT_EQ(boxes_with("Could not open file in the resource\n\nC.TXT"), report);
        // One box each for B.TXT and the first C.TXT. Counted before the opens below, because the
        // failed open of B.TXT may add another.
        EXPECT_EQ(hl::boxes().size(), report ? 2u : 0u);

        struct Case {
            const char *name;
            const char *content;  // NULL: no file
            bool packed;
        };
        // The disk copies of A.TXT and C.TXT must not appear, since a good packed entry remains
        // for both. B.TXT has neither another entry nor a disk file, so its open fails.
        const Case cases[] = {
            {"A.TXT", "good", true},
            {"B.TXT", nullptr, false},
            {"C.TXT", "second c", true},  // the next entry of the same name serves
        };
        for (const Case &c : cases) {
            SCOPED_TRACE(c.name);
            ZR_IO_FILE *f = zr_io_fopen(c.name, "rb");
            if (!c.content) {
                EXPECT_EQ(f, nullptr);
                continue;
            }
            ASSERT_NE(f, nullptr);
            EXPECT_EQ(f->entry > 0, c.packed);
            EXPECT_EQ(read_all(f), c.content);
            zr_io_fclose(f);
        }
        zr_io_deinit();
    }
}

TEST_F(FilesTest, ShutdownClosesFilesLeftOpen) {
    write_file("a.txt", "a");
    write_file("b.txt", "b");
    for (int report : {0, 1}) {
        SCOPED_TRACE(report);
        hl::clear_boxes();
        ASSERT_EQ(start(false, report), 1);
        // The records are dropped on purpose, so that zr_io_deinit finds them still open.
        ASSERT_NE(zr_io_fopen("a.txt", "rb"), nullptr);
        ASSERT_NE(zr_io_fopen("b.txt", "rb"), nullptr);
        // Files left open do not make the shutdown fail; it returns 1 with reports on or off.
        EXPECT_EQ(zr_io_deinit(), 1);
        if (report) {
            // First the general message, then one box for each file, in the order they were
            // opened.
            ASSERT_EQ(hl::boxes().size(), 3u);
            EXPECT_NE(hl::boxes()[0].text.find("One or more files were not closed"), std::string::npos);
            EXPECT_EQ(hl::boxes()[1].text, "Name: 'a.txt' File not closed.");
            EXPECT_EQ(hl::boxes()[1].caption, "File I/O Info");
            EXPECT_EQ(hl::boxes()[2].text, "Name: 'b.txt' File not closed.");
        } else {
            EXPECT_TRUE(hl::boxes().empty());
        }
    }
}

TEST_F(FilesTest, DirectoriesAndCopies) {
    ASSERT_EQ(start_with(sample_entries(), 1), 1);
    char dir[260];
    zr_io_get_current_dir(dir, sizeof dir);
    EXPECT_EQ(dir[std::strlen(dir) - 1], '\\');
    // Filled beforehand, so the empty result shows that the function wrote to the buffer. A path
    // that does not fit is not cut short; the caller gets "".
    char small[4] = "xyz";
    zr_io_get_current_dir(small, sizeof small);
    EXPECT_STREQ(small, "");

    struct Case {
        const char *path;
        int size;
        int result;
        const char *out;
    };
    // The result is the length of the directory part with its last separator, 3 + 5 + 5 = 13 for
    // the first row, and 0 when there is none; a lone leading backslash counts as none. "DATA\"
    // needs 5 characters and the NUL, so a size of 5 gives -1 and an empty string while 6 is
    // enough.
    const Case cases[] = {
        {"C:\\GAME\\DATA\\TEXTS.TXT", 64, 13, "C:\\GAME\\DATA\\"},
        {"C:TEXTS.TXT", 64, 2, "C:"},
        {"TEXTS.TXT", 64, 0, ""},
        {"\\TEXTS.TXT", 64, 0, ""},
        {"DATA\\X", 5, -1, ""},
        {"DATA\\X", 6, 5, "DATA\\"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        char out[64] = "junk";
        EXPECT_EQ(zr_io_fgetdir(c.path, out, c.size), c.result);
        EXPECT_STREQ(out, c.out);
    }
    // Only the row with size 5 reports; paths without a directory part are no error.
    EXPECT_EQ(boxes_with("Buffer passed to this function is too small\n\nzr_io_fgetdir (DATA\\X)"), 1);

    // The destination comes first. The source also names a packed entry, and through the layer
    // that one is copied.
    EXPECT_EQ(zr_io_copy_file("copy.txt", "data\\texts.txt", ZR_IO_VIA_LAYER), 1);
    EXPECT_EQ(read_file("copy.txt"), "packed texts");
    write_file("plain.txt", "plain");
    EXPECT_EQ(zr_io_copy_file("copy2.txt", "plain.txt", ZR_IO_VIA_DISK), 1);
    EXPECT_EQ(read_file("copy2.txt"), "plain");
    EXPECT_EQ(zr_io_copy_file("copy3.txt", "weapon.wav", ZR_IO_VIA_DISK), 1);  // disk first, then packed
    EXPECT_EQ(read_file("copy3.txt"), "wave");
    EXPECT_EQ(zr_io_copy_file("copy4.txt", "absent", ZR_IO_VIA_LAYER), 0);
    // With no flag set there is no place to look, so the copy fails although plain.txt exists.
    EXPECT_EQ(zr_io_copy_file("copy4.txt", "plain.txt", 0), 0);
}
