// Text mode as the Windows C library has it: LF written as CR LF, CR LF read as LF, Ctrl-Z ends the
// input, and positions count the bytes of the file.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/pl.h"
#include "tests/support/test_files.h"

namespace {

std::string read_all(std::FILE *f) {
    std::string s;
    char buf[7];  // small, so that reads end in the middle of CR LF pairs
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
    return s;
}

TEST(PlatformTextMode, WritesTranslateLineEnds) {
    struct Case {
        const char *mode;
        const char *want;
    };
    const Case cases[] = {{"w", "a\r\n\r\nb\r\r\n"}, {"wt", "a\r\n\r\nb\r\r\n"}, {"wb", "a\n\nb\r\n"}};
    for (const Case &c : cases) {
        std::FILE *f = pl::fopen("out.txt", c.mode);
        ASSERT_NE(f, nullptr) << c.mode;
        std::fputs("a\n", f);
        std::fputc('\n', f);
        std::fprintf(f, "%s\r\n", "b");
        std::fclose(f);
        EXPECT_EQ(zt::read_file("out.txt"), c.want) << c.mode;
    }
}

TEST(PlatformTextMode, ReadsTranslateAndStopAtCtrlZ) {
    const std::string bytes = "l1\r\nl2\rl3\n\r\n\r\r\nend\x1Atail\r\n";
    const std::string text = "l1\nl2\rl3\n\n\r\nend";
    zt::write_file("in.txt", bytes);

    std::FILE *f = pl::fopen("IN.TXT", "r");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(read_all(f), text);
    EXPECT_TRUE(std::feof(f));
    EXPECT_EQ(std::fgetc(f), EOF);
    std::fclose(f);

    f = pl::fopen("in.txt", "rt");
    ASSERT_NE(f, nullptr);
    std::string by_char;
    for (int c; (c = std::fgetc(f)) != EOF;) by_char += static_cast<char>(c);
    EXPECT_EQ(by_char, text);
    std::fclose(f);

    // Lines, and positions that count the CRs: ftell after each line is the byte after its LF.
    f = pl::fopen("in.txt", "r");
    ASSERT_NE(f, nullptr);
    const char *lines[] = {"l1\n", "l2\rl3\n", "\n", "\r\n", "end"};
    const long after[] = {4, 10, 12, 15, 18};
    char line[64];
    for (int i = 0; i < 5; ++i) {
        ASSERT_NE(std::fgets(line, sizeof line, f), nullptr) << i;
        EXPECT_STREQ(line, lines[i]);
        EXPECT_EQ(std::ftell(f), after[i]) << i;
    }
    EXPECT_EQ(std::fgets(line, sizeof line, f), nullptr);
    // Seeking goes by file bytes: back to a told position, or past the Ctrl-Z.
    ASSERT_EQ(std::fseek(f, 4, SEEK_SET), 0);
    ASSERT_NE(std::fgets(line, sizeof line, f), nullptr);
    EXPECT_STREQ(line, "l2\rl3\n");
    ASSERT_EQ(std::fseek(f, 19, SEEK_SET), 0);
    EXPECT_EQ(read_all(f), "tail\n");
    ASSERT_EQ(std::fseek(f, 0, SEEK_END), 0);
    EXPECT_EQ(std::ftell(f), static_cast<long>(bytes.size()));
    std::fclose(f);

    // Binary mode sees every byte.
    f = pl::fopen("in.txt", "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(read_all(f), bytes);
    std::fclose(f);
}

TEST(PlatformTextMode, AppendAndUpdateModes) {
    // "a" appends translated text; "a+" first drops a Ctrl-Z that ends the file.
    zt::write_file("log.txt", "x\r\n");
    std::FILE *f = pl::fopen("LOG.TXT", "a");
    ASSERT_NE(f, nullptr);
    std::fprintf(f, "%s: %s\n", "Error", "one");
    std::fclose(f);
    EXPECT_EQ(zt::read_file("log.txt"), "x\r\nError: one\r\n");

    zt::write_file("log2.txt", "x\r\n\x1A");
    f = pl::fopen("log2.txt", "a+t");
    ASSERT_NE(f, nullptr);
    std::fputs("y\n", f);
    std::fclose(f);
    EXPECT_EQ(zt::read_file("log2.txt"), "x\r\ny\r\n");

    // "w+": written, rewound, read back.
    f = pl::fopen("new.txt", "w+");
    ASSERT_NE(f, nullptr);
    std::fputs("p\nq\n", f);
    EXPECT_EQ(std::ftell(f), 6);
    std::rewind(f);
    char line[16];
    ASSERT_NE(std::fgets(line, sizeof line, f), nullptr);
    EXPECT_STREQ(line, "p\n");
    ASSERT_NE(std::fgets(line, sizeof line, f), nullptr);
    EXPECT_STREQ(line, "q\n");
    std::fclose(f);
    EXPECT_EQ(zt::read_file("new.txt"), "p\r\nq\r\n");

    // "r+": read a line, then overwrite in place from there.
    zt::write_file("upd.txt", "abc\r\ndef\r\n");
    f = pl::fopen("upd.txt", "r+");
    ASSERT_NE(f, nullptr);
    ASSERT_NE(std::fgets(line, sizeof line, f), nullptr);
    EXPECT_STREQ(line, "abc\n");
    ASSERT_EQ(std::fseek(f, 0, SEEK_CUR), 0);
    std::fputs("X\n", f);
    // fflush leaves the file complete on disk while the stream stays open.
    ASSERT_EQ(std::fflush(f), 0);
    EXPECT_EQ(zt::read_file("upd.txt"), "abc\r\nX\r\n\r\n");
    std::fclose(f);
}

}  // namespace
