// The decoder's tables: the Huffman form built from the published codes, and the band rows.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "sound/mp3/mp3_internal.h"

namespace {

struct Tables : testing::Test {
    void SetUp() override { mp3_init_tables(); }
};

TEST_F(Tables, EveryCodeTableIsPrefixFreeWithItsWordCountAndKraftSum) {
    struct Case {
        int table, size;
    };
    // Tables 1 to 15 (4 and 14 unused), 16 and 24, and the count1 tables (16 patterns each).
    const Case cases[] = {{1, 2},  {2, 3},  {3, 3},   {5, 4},   {6, 4},   {7, 6},   {8, 6},  {9, 6}, {10, 8},
                          {11, 8}, {12, 8}, {13, 16}, {15, 16}, {16, 16}, {24, 16}, {32, 4}, {33, 4}};
    int total = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.table);
        const Mp3HuffmanTable &h = mp3_huffman[c.table];
        ASSERT_EQ(h.count, c.size * c.size);
        total += h.count;
        double kraft = 0;
        for (int i = 0; i < h.count; ++i) {
            int len = (h.words[i] >> 8) & 31;
            kraft += std::ldexp(1.0, -len);
            if (i) {
                EXPECT_LT(h.words[i - 1], h.words[i]);
            }
            // No code is a prefix of another: neighbours in sorted order are where it would show.
            for (int j = 0; j < h.count; ++j) {
                if (j == i) continue;
                int lj = (h.words[j] >> 8) & 31;
                if (lj < len) continue;
                ASSERT_NE(h.words[j] >> (32 - len), h.words[i] >> (32 - len)) << i << " " << j;
            }
        }
        // Every published table is a complete code: its Kraft sum is exactly 1.
        EXPECT_NEAR(kraft, 1.0, 1e-12);
    }
    EXPECT_EQ(total, 1410);
    // Shared words: 4 and 14 decode as 5 and 15, 17..23 as 16, 25..31 as 24.
    EXPECT_EQ(mp3_huffman[4].words, mp3_huffman[5].words);
    EXPECT_EQ(mp3_huffman[14].words, mp3_huffman[15].words);
    for (int t = 17; t < 24; ++t) EXPECT_EQ(mp3_huffman[t].words, mp3_huffman[16].words);
    for (int t = 25; t < 32; ++t) EXPECT_EQ(mp3_huffman[t].words, mp3_huffman[24].words);
    EXPECT_EQ(mp3_huffman[0].count, 1);
    EXPECT_EQ(mp3_huffman[0].words[0], 0u);
}

// Every published code, written into the reservoir with junk after it, decodes to its values
// through the index and search.
TEST_F(Tables, EveryCodeRoundTripsThroughTheDecoder) {
    std::unique_ptr<MP3_STREAM> s(new MP3_STREAM{});
    for (int t = 1; t < 34; ++t) {
        const Mp3HuffmanCodeList &list = mp3_huffman_code_lists[t];
        for (int i = 0; i < list.count; ++i) {
            const Mp3HuffmanCode &c = list.codes[i];
            uint32_t bits = (c.code << (32 - c.length)) | (0x5A5A5A5Au >> c.length);
            std::memset(s->reservoir, 0, 16);
            for (int b = 0; b < 4; ++b) s->reservoir[b] = uint8_t(bits >> (24 - 8 * b));
            s->reservoir_bit = 0;
            int x = -1, y = -1;
            ASSERT_EQ(mp3_huffman_pair(s.get(), t, &x, &y), c.length) << t << " " << i;
            EXPECT_EQ(x, c.x);
            EXPECT_EQ(y, c.y);
            EXPECT_EQ(s->reservoir_bit, c.length);
        }
    }
}

TEST_F(Tables, BandRowsRiseAndEndAtTheLastLine) {
    for (int id = 0; id < 2; ++id) {
        for (int r = 0; r < 3; ++r) {
            SCOPED_TRACE(id * 3 + r);
            for (int b = 1; b < 22; ++b)
                EXPECT_LT(mp3_tab.long_band_end[id][r][b - 1], mp3_tab.long_band_end[id][r][b]);
            for (int b = 1; b < 13; ++b)
                EXPECT_LT(mp3_tab.short_band_end[id][r][b - 1], mp3_tab.short_band_end[id][r][b]);
            EXPECT_EQ(mp3_tab.long_band_end[id][r][21], 575);
            EXPECT_EQ(mp3_tab.short_band_end[id][r][12], 191);
            // The reorder table is a permutation of the 576 lines.
            std::vector<int> seen(576, 0);
            for (int i = 0; i < 576; ++i) ++seen[mp3_tab.reorder[id][r][i]];
            for (int i = 0; i < 576; ++i) EXPECT_EQ(seen[size_t(i)], 1);
        }
    }
}

TEST_F(Tables, ACodeThatMatchesNoWordIsRefused) {
    // An incomplete table of one word "1" (x = 1, y = 2): bits "0..." match nothing.
    std::unique_ptr<MP3_STREAM> s(new MP3_STREAM{});
    static const uint32_t words[1] = {(1u << 31) | (1u << 8) | 0x12u};
    Mp3HuffmanTable saved = mp3_huffman[1];
    mp3_huffman[1].words = words;
    mp3_huffman[1].count = 1;
    for (int g = 0; g < 8; ++g) mp3_huffman[1].index[g] = 1;
    for (int g = 8; g <= 16; ++g) mp3_huffman[1].index[g] = g == 16 ? 1 : 0;
    std::memset(s->reservoir, 0, 8);
    int x = 0, y = 0;
    EXPECT_EQ(mp3_huffman_pair(s.get(), 1, &x, &y), -1);
    s->reservoir[0] = 0x80;
    EXPECT_EQ(mp3_huffman_pair(s.get(), 1, &x, &y), 1);
    EXPECT_EQ(x, 1);
    EXPECT_EQ(y, 2);
    mp3_huffman[1] = saved;
}

}  // namespace
