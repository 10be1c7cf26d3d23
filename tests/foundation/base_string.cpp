// Engine strings: heap copies, the capacity rule of copy and concat, trim, tokens, numbers.
#include <cstring>

#include "tests/foundation/base_support.h"

using namespace base_test;

namespace {

class String : public BaseModules {
  protected:
    // The base call comes first because it resets the headless platform and starts the registry.
    // Strings get a config of their own with reporting on, while config_ keeps the lists quiet;
    // boxes are cleared last so each test counts from none.
    void SetUp() override {
        BaseModules::SetUp();
        string_config_.report_errors = 1;
        zr_string_init(&string_config_);
        hl::clear_boxes();
    }
    ZR_MODULE_CONFIG string_config_{1};
};

const std::string k_too_big = "In module String \n\n String too big\n\n";
const std::string k_null =
    "In module String \n\n Passed a NULL string to string function.  Shame on you.\n\n";

TEST_F(String, CreateCopiesIntoTheHeap) {
    start_heap(0x10000, 0);
    struct Case {
        const char *src;
        // 0 takes the whole source and allocates two bytes beyond it: 5 for abc. A nonzero length
        // takes that many characters plus one zero: 4 bytes for the first 3 of abcdef. With a null
        // source it gives an empty text with that much room.
        unsigned short len;
        int result;
        std::vector<char> bytes;  // the block's bytes
    } cases[] = {
        {"abc", 0, 1, {'a', 'b', 'c', 0, 0}},
        {"abcdef", 3, 1, {'a', 'b', 'c', 0}},
        {nullptr, 2, 1, {0, '?', 0}},  // '?': not looked at
        {nullptr, 0, 0, {}},
    };
    for (const Case &c : cases) {
        // A non-null start value, so the null after a failure must have been written by the call.
        char *s = reinterpret_cast<char *>(1);
        EXPECT_EQ(zr_string_create(&s, c.src, c.len), c.result);
        if (!c.result) {
            EXPECT_EQ(s, nullptr);
            continue;
        }
        ASSERT_NE(s, nullptr);
        const ZR_MEM_ELE *record = nullptr;
        // Finds the heap's record for s to learn the size asked for. It follows the nodes directly
        // and so leaves that list's cursor alone.
        for (ZR_LIST_NODE *n = g_zr_mem_list->head; n; n = n->next)
            if (static_cast<ZR_MEM_ELE *>(n->data)->ptr == s) record = static_cast<ZR_MEM_ELE *>(n->data);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->size, int(c.bytes.size()));
        for (std::size_t i = 0; i < c.bytes.size(); ++i)
            if (c.bytes[i] != '?') {
                EXPECT_EQ(s[i], c.bytes[i]) << i;
            }
        EXPECT_EQ(zr_string_destroy(s), 1);
    }
    EXPECT_EQ(zr_string_destroy(nullptr), 0);
    // One box in all: the create with neither source nor length failed without reporting.
    EXPECT_EQ(box_texts(),
              std::vector<std::string>{"In module String \n\n Trying to destroy a null string\n\n"});
}

TEST_F(String, CopyAndConcatMeasureTheTextTheTargetHolds) {
    char buf[32];
    std::strcpy(buf, "abcd");
    EXPECT_EQ(zr_string_copy(buf, "wxyz"), 1);
    EXPECT_STREQ(buf, "wxyz");
    EXPECT_EQ(zr_string_copy(buf, "vwxyz"), 0);  // the buffer is larger, the text it holds is not
    EXPECT_STREQ(buf, "wxyz");
    EXPECT_EQ(zr_string_copy(buf, ""), 1);
    EXPECT_STREQ(buf, "");
    std::strcpy(buf, "ab");
    // The sum counts: ab plus c is 3 characters against the 2 held, so only an empty addition
    // fits.
    EXPECT_EQ(zr_string_concat(buf, "c"), 0);
    EXPECT_EQ(zr_string_concat(buf, ""), 1);
    EXPECT_STREQ(buf, "ab");
    EXPECT_EQ(box_texts(), (std::vector<std::string>{k_too_big, k_too_big}));
}

TEST_F(String, TrimAndCase) {
    struct Case {
        const char *in, *out;
    } cases[] = {
        {"  a b  ", "a b"}, {"   ", ""},          {"", ""},       {" x", "x"},
        {"x ", "x"},        {"\ta \n", "\ta \n"}, {" \t ", "\t"},
    };
    // Spaces alone are trimmed; a tab or newline stays and shields the spaces inside it, so space,
    // tab, space becomes a tab.
    for (const Case &c : cases) {
        char buf[16];
        std::strcpy(buf, c.in);
        zr_string_trim(buf);
        EXPECT_STREQ(buf, c.out) << '"' << c.in << '"';
    }
    char word[] = "MiXed 1";
    zr_string_upper(word);
    EXPECT_STREQ(word, "MIXED 1");
    zr_string_lower(word);
    EXPECT_STREQ(word, "mixed 1");
    zr_string_replace_char(word, ' ', '_');
    EXPECT_STREQ(word, "mixed_1");
    EXPECT_EQ(zr_string_find("key=value", "="), 3);
    EXPECT_EQ(zr_string_find("key", "x"), -1);
    EXPECT_EQ(zr_string_length("four"), 4);
    EXPECT_TRUE(hl::boxes().empty());

    zr_string_trim(nullptr);
    zr_string_upper(nullptr);
    zr_string_lower(nullptr);
    zr_string_replace_char(nullptr, 'a', 'b');
    // Not found and null both give -1; the box is what tells them apart.
    EXPECT_EQ(zr_string_find(nullptr, "a"), -1);
    EXPECT_EQ(box_texts(), std::vector<std::string>(5, k_null));
}

TEST_F(String, TokenMovesTheRestToTheStart) {
    struct Case {
        const char *src;
        char delim;
        // With no delimiter within max characters the split falls at max and drops nothing: abcdef
        // with 3 gives abc and def. A delimiter that is found is dropped.
        int max;
        bool result;
        const char *token, *rest;
    } cases[] = {
        {"key=value", '=', 10, true, "key", "value"},
        {"abc", ',', 10, true, "abc", ""},  // not terminated by the call
        {"a,b,c", ',', 10, true, "a", "b,c"},
        {",x", ',', 10, true, "", "x"},
        {"abcdef", ',', 3, true, "abc", "def"},
        {"", ',', 10, false, "", ""},
    };
    for (const Case &c : cases) {
        char src[16];
        std::strcpy(src, c.src);
        // Zero-filled because a token that ends without a delimiter may be left unterminated, and
        // the comparison below needs an end.
        char dst[16] = {};
        char *r = zr_string_token(src, c.delim, dst, c.max);
        EXPECT_EQ(r != nullptr, c.result) << c.src;
        EXPECT_STREQ(dst, c.token) << c.src;
        EXPECT_STREQ(src, c.rest) << c.src;
    }
    char src[] = "a=b", dst[4];
    EXPECT_EQ(zr_string_token(src, '\0', dst, 3), nullptr);
    EXPECT_EQ(zr_string_token(src, '=', dst, 0), nullptr);
    EXPECT_EQ(zr_string_token(nullptr, '=', dst, 3), nullptr);
    // A zero delimiter, a zero maximum and a null source share the null string message; the empty
    // source in the table raised no box.
    EXPECT_EQ(box_texts(), std::vector<std::string>(3, k_null));
}

TEST_F(String, NumbersToTextAndBack) {
    char buf[64];
    struct Case {
        void (*format)(char *);
        const char *text;
    } cases[] = {
        {[](char *b) { zr_string_from_short(b, -32768); }, "-32768"},
        {[](char *b) { zr_string_from_ushort(b, 65535); }, "65535"},
        {[](char *b) { zr_string_from_int(b, -2147483647 - 1); }, "-2147483648"},
        {[](char *b) { zr_string_from_uint(b, 4294967295u); }, "4294967295"},
        {[](char *b) { zr_string_from_long(b, -7); }, "-7"},
        {[](char *b) { zr_string_from_ulong(b, 4000000000u); }, "4000000000"},
        {[](char *b) { zr_string_from_float(b, 1.5f); }, "1.500000"},
        {[](char *b) { zr_string_from_double(b, -0.25); }, "-0.250000"},
        {[](char *b) { zr_string_from_char(b, 'A'); }, "A"},
        {[](char *b) { zr_string_from_uchar(b, 'z'); }, "z"},
    };
    for (const Case &c : cases) {
        // buf is reused, so each formatter must end its own text: A is written over -0.250000.
        c.format(buf);
        EXPECT_STREQ(buf, c.text);
    }
    // Leading space is skipped and parsing stops at the x.
    EXPECT_EQ(zr_string_to_int(" 42x"), 42);
    EXPECT_EQ(zr_string_to_long("-9"), -9);
    EXPECT_DOUBLE_EQ(zr_string_to_float("2.5e1"), 25.0);
    EXPECT_DOUBLE_EQ(zr_string_to_double("-0.125"), -0.125);
}

}  // namespace
