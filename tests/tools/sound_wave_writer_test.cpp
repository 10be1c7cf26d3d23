// The WAVE writer: sample bytes, the chunk layout, and the variants a reader must cope with.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "tools/writers/wave.h"

namespace {

uint32_t le32(const std::vector<uint8_t> &b, size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

TEST(WaveWriter, SamplesFieldsAndChunkPlacesForEachVariant) {
    struct Case {
        uint16_t channels, bits;
        uint32_t rate;
        std::vector<int16_t> samples;
        std::vector<uint8_t> fmt_extra, chunk;
        std::vector<uint8_t> data;  // expected data bytes
        size_t data_at;             // where the "data" tag lies
    };
    const std::vector<uint8_t> list = {'L', 'I', 'S', 'T', 4, 0, 0, 0, 'a', 'b', 'c', 'd'};
    const Case cases[] = {
        // 8-bit samples are unsigned: the high byte plus 128; an odd data chunk is padded.
        {1, 8, 11025, {0, -32768, 32767}, {}, {}, {128, 0, 255}, 36},
        {2, 16, 44100, {1, -2}, {}, {}, {1, 0, 0xFE, 0xFF}, 36},
        {1, 16, 22050, {0x1234}, {0, 0}, {}, {0x34, 0x12}, 38},  // 18-byte fmt with an extra-size word
        {2, 8, 22050, {256, -256}, {}, list, {129, 127}, 48},    // a chunk between "fmt " and "data"
    };
    for (const Case &c : cases) {
        writers::WaveSound w;
        w.channels = c.channels;
        w.bits = c.bits;
        w.rate = c.rate;
        w.samples = c.samples;
        w.fmt_extra = c.fmt_extra;
        w.chunk_before_data = c.chunk;
        std::vector<uint8_t> f = writers::wave_write(w);
        SCOPED_TRACE(testing::Message() << c.channels << " channels, " << c.bits << " bits");
        ASSERT_GE(f.size(), c.data_at + 8 + c.data.size());
        EXPECT_EQ(std::string(f.begin(), f.begin() + 4), "RIFF");
        EXPECT_EQ(le32(f, 4), f.size() - 8);
        EXPECT_EQ(std::string(f.begin() + 8, f.begin() + 16), "WAVEfmt ");
        EXPECT_EQ(le32(f, 16), 16 + c.fmt_extra.size());
        EXPECT_EQ(f[20] | f[21] << 8, 1);
        EXPECT_EQ(f[22] | f[23] << 8, c.channels);
        EXPECT_EQ(le32(f, 24), c.rate);
        uint32_t align = c.channels * c.bits / 8;
        EXPECT_EQ(le32(f, 28), c.rate * align);
        EXPECT_EQ(f[32] | f[33] << 8, static_cast<int>(align));
        EXPECT_EQ(f[34] | f[35] << 8, c.bits);
        if (!c.chunk.empty()) {
            EXPECT_TRUE(std::equal(c.chunk.begin(), c.chunk.end(), f.begin() + 36));
        }
        EXPECT_EQ(std::string(f.begin() + c.data_at, f.begin() + c.data_at + 4), "data");
        EXPECT_EQ(le32(f, c.data_at + 4), c.data.size());
        EXPECT_EQ(std::vector<uint8_t>(f.begin() + c.data_at + 8, f.begin() + c.data_at + 8 + c.data.size()),
                  c.data);
        EXPECT_EQ(f.size() % 2, 0u);
    }
}

}  // namespace
