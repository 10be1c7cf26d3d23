// The bit readers: the reservoir ring against a model, across its end with every fill left.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>

#include "sound/mp3/mp3_internal.h"

namespace {

std::vector<uint8_t> g_data;
size_t g_at = 0;

int model_read(MP3_STREAM *s, void *dst, int bytes) {
    size_t n = std::min<size_t>(size_t(bytes), g_data.size() - g_at);
    std::memcpy(dst, g_data.data() + g_at, n);
    g_at += n;
    s->delivered = int(n);
    return n == size_t(bytes) ? 0 : MP3_SOURCE_END;
}

TEST(Mp3Bits, ReservoirWordsAcrossTheRingEndMatchAModel) {
    std::mt19937 rng(11);
    g_data.resize(200000);
    for (uint8_t &b : g_data) b = uint8_t(rng());
    g_at = 0;
    std::unique_ptr<MP3_STREAM> s(new MP3_STREAM{});
    s->src_read = model_read;
    std::vector<uint8_t> model;  // every byte appended, in order
    std::vector<int> fills_seen(4, 0);
    while (g_at + 1500 < g_data.size()) {
        // Sizes that leave the fill at 0..3 after a wrap, and random ones.
        int n = int(rng() % 1420) + 1;
        int fill = s->reservoir_fill;
        if (rng() % 3 == 0 && fill > 4096 - 1420) n = 4096 - fill + int(rng() % 4);
        ASSERT_EQ(mp3_append_main_data(s.get(), n), 0);
        model.insert(model.end(), g_data.begin() + long(g_at) - n, g_data.begin() + long(g_at));
        if (s->reservoir_fill < 4) ++fills_seen[size_t(s->reservoir_fill)];
        // Words at random bit positions in the last 2000 bytes, and every word across the ring's end.
        auto check = [&](int back, int shift) {
            size_t byte = model.size() - size_t(back);
            s->reservoir_bit =
                int(((size_t(s->reservoir_fill) + 4096 - size_t(back)) % 4096) * 8 + size_t(shift));
            uint32_t want = (uint32_t(model[byte]) << 24) | (uint32_t(model[byte + 1]) << 16) |
                            (uint32_t(model[byte + 2]) << 8) | model[byte + 3];
            want = (want << shift) >> 8;  // 24 bits from bit `shift` on: 31 bits of the 4 bytes at most
            ASSERT_EQ(mp3_peek_bits(s.get(), 24), want) << back << " " << shift;
        };
        for (int k = 0; k < 20; ++k) {
            check(int(rng() % std::min<size_t>(2000, model.size() - 4)) + 4, int(rng() % 8));
        }
        for (int at = 4093; at < 4096; ++at) {
            int back = (s->reservoir_fill - at + 4096) % 4096;
            if (back >= 4 && size_t(back) <= model.size()) {
                for (int shift = 0; shift < 8; ++shift) check(back, shift);
            }
        }
    }
    for (int f = 0; f < 4; ++f) EXPECT_GT(fills_seen[size_t(f)], 0) << f;
}

TEST(Mp3Bits, ZeroBitsReadAsZeroAndSkipsWrap) {
    std::unique_ptr<MP3_STREAM> s(new MP3_STREAM{});
    std::memset(s->reservoir, 0xFF, sizeof s->reservoir);
    EXPECT_EQ(mp3_get_bits(s.get(), 0), 0u);
    s->reservoir_bit = 32767;
    mp3_skip_bits(s.get(), 2);
    EXPECT_EQ(s->reservoir_bit, 1);
}

}  // namespace
