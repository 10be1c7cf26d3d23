// The C run-time routines whose results must be the same on every machine.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

#include "platform/headless/hl.h"
#include "platform/pl.h"

namespace {

// These tests pin the run-time routines to exact results: the random sequence, a stable sort,
// number and case conversion, and heap calls that fail on request. Expected values are mostly
// written out as literals; the sort is compared with std::stable_sort on the same input. The
// random test relies on the generator starting at seed 1, so its first loop must run before any
// call to crt_srand.
TEST(PlatformCrt, ClassicGeneratorSequence) {
    const int first[] = {41, 18467, 6334, 26500, 19169};
    for (int want : first) EXPECT_EQ(pl::crt_rand(), want);
    pl::crt_srand(1);
    for (int want : first) EXPECT_EQ(pl::crt_rand(), want);
    // Another seed gives another sequence, always within 15 bits.
    pl::crt_srand(12345);
    int max = 0;
    bool differs = false;
    for (int i = 0; i < 10000; ++i) {
        int r = pl::crt_rand();
        ASSERT_GE(r, 0);
        max = std::max(max, r);
        if (i < 5 && r != first[i]) differs = true;
    }
    EXPECT_TRUE(differs);
    // The two bounds together show that the results stay within 15 bits and also reach the top of
    // that range.
    EXPECT_LE(max, 32767);
    EXPECT_GT(max, 32000);
    // A fresh test state starts again from seed 1.
    hl::reset();
    EXPECT_EQ(pl::crt_rand(), 41);
}

// The order field keeps the item's original index, which the comparison ignores, so it reveals
// whether equal keys changed places.
struct Item {
    unsigned char key;
    unsigned short order;
    unsigned char pad;
};

int by_key(const void *a, const void *b) {
    return static_cast<const Item *>(a)->key - static_cast<const Item *>(b)->key;
}

TEST(PlatformCrt, SortIsStable) {
    for (std::size_t n : {0u, 1u, 2u, 3u, 7u, 16u, 17u, 1000u}) {
        std::vector<Item> items(n);
        for (std::size_t i = 0; i < n; ++i) {
            // With only five keys, the sizes from 7 up are bound to contain duplicates, without
            // which stability could not be seen.
            items[i] =
                Item{static_cast<unsigned char>(pl::crt_rand() % 5), static_cast<unsigned short>(i), 0};
        }
        std::vector<Item> want = items;
        std::stable_sort(want.begin(), want.end(),
                         [](const Item &a, const Item &b) { return a.key < b.key; });
        pl::crt_qsort(items.data(), n, sizeof(Item), by_key);
        for (std::size_t i = 0; i < n; ++i) {
            ASSERT_EQ(items[i].key, want[i].key) << n << " " << i;
            ASSERT_EQ(items[i].order, want[i].order) << n << " " << i;
        }
    }
    // Elements of an odd size.
    char three[] = "cc1aa2bb3aa4";
    // Only the two letters are compared, so the digit shows the original order: aa2 must stay
    // ahead of aa4.
    pl::crt_qsort(three, 4, 3, [](const void *a, const void *b) { return std::memcmp(a, b, 2); });
    EXPECT_STREQ(three, "aa2aa4bb3cc1");
}

TEST(PlatformCrt, ItoaRadixesAndSigns) {
    struct Case {
        int value, radix;
        const char *want;
    };
    // Only radix 10 writes a minus sign. The others treat the value as unsigned 32-bit, so -1 in
    // radix 16 is ffffffff. A radix outside 2 to 36 gives an empty string.
    const Case cases[] = {
        {0, 10, "0"},
        {1234, 10, "1234"},
        {-1, 10, "-1"},
        {INT_MIN, 10, "-2147483648"},
        {INT_MAX, 10, "2147483647"},
        {255, 16, "ff"},
        {-1, 16, "ffffffff"},
        {INT_MIN, 16, "80000000"},
        {5, 2, "101"},
        {-5, 2, "11111111111111111111111111111011"},
        {1234, 8, "2322"},
        {35, 36, "z"},
        {-35, 36, "1z141y5"},
        {7, 1, ""},
        {7, 37, ""},
    };
    for (const Case &c : cases) {
        // The longest result is 32 binary digits and a terminator.
        char buf[40];
        EXPECT_EQ(pl::crt_itoa(c.value, buf, c.radix), buf);
        EXPECT_STREQ(buf, c.want) << c.value << " radix " << c.radix;
    }
}

TEST(PlatformCrt, CaseConversionAndComparison) {
    // The byte 0xe9 lies outside ASCII and must survive both conversions, which work in place on
    // this array.
    char s[] = "Data\\Texts_1.txt\xe9";
    EXPECT_STREQ(pl::crt_strupr(s), "DATA\\TEXTS_1.TXT\xe9");
    EXPECT_STREQ(pl::crt_strlwr(s), "data\\texts_1.txt\xe9");
    EXPECT_EQ(pl::crt_stricmp("ALIEN.DEF", "alien.def"), 0);
    EXPECT_LT(pl::crt_stricmp("abc", "ABD"), 0);
    EXPECT_GT(pl::crt_stricmp("abcd", "ABC"), 0);
    // Letters compare as lower case, so '_' sorts before them.
    EXPECT_LT(pl::crt_stricmp("_", "A"), 0);
    EXPECT_EQ(pl::crt_strnicmp("HELLOx", "helloy", 5), 0);
    EXPECT_NE(pl::crt_strnicmp("HELLOx", "helloy", 6), 0);
    // The count exceeds both strings, so the comparison has to end at their terminators.
    EXPECT_EQ(pl::crt_strnicmp("ab", "AB", 10), 0);
}

TEST(PlatformCrt, HeapCallsFailWhenInjected) {
    // The number picks which call fails, counted from here: the second one, and the third works
    // again.
    hl::fail("crt.malloc", 2);
    void *a = pl::crt_malloc(16);
    void *b = pl::crt_malloc(16);
    void *c = pl::crt_malloc(16);
    EXPECT_NE(a, nullptr);
    EXPECT_EQ(b, nullptr);
    EXPECT_NE(c, nullptr);

    hl::fail("crt.realloc");
    EXPECT_EQ(pl::crt_realloc(a, 64), nullptr);  // the block stays as it was
    a = pl::crt_realloc(a, 64);
    ASSERT_NE(a, nullptr);
    std::memset(a, 1, 64);
    // This frees c, so it must not be passed to crt_free below.
    EXPECT_EQ(pl::crt_realloc(c, 0), nullptr);  // size 0 frees

    // A count of 0 makes every call fail until clear_faults.
    hl::fail("crt.calloc", 0);
    EXPECT_EQ(pl::crt_calloc(4, 4), nullptr);
    EXPECT_EQ(pl::crt_calloc(4, 4), nullptr);
    hl::clear_faults();
    auto *z = static_cast<unsigned char *>(pl::crt_calloc(4, 4));
    ASSERT_NE(z, nullptr);
    EXPECT_EQ(z[15], 0);
    pl::crt_free(z);
    pl::crt_free(a);
    pl::crt_free(nullptr);

    EXPECT_TRUE(pl::crt_heap_ok());
    hl::set_heap_ok(false);
    EXPECT_FALSE(pl::crt_heap_ok());
}

}  // namespace
