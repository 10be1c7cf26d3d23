// The vectorised mixing loops against the portable ones, which are the reference: the same
// frames and the same voice state after the loop, for every variant below a step of 1.0, adding
// and storing, over a table of steps, volumes, positions and loop points; a whole busy song
// rendered to the same bytes on every path; and the vectorised signed 16-bit stereo converter
// against the two-buffer one, through clipping.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "sound/tracker/mod_internal.h"
#include "tracker_support.h"

namespace {

struct LoopCase {
    uint32_t step_frac;
    int32_t vl, vr;
    uint32_t pos, frac, end, loop_length;
    bool same_selector;
};

std::vector<MOD_MIX_PATH> fast_paths() {
    std::vector<MOD_MIX_PATH> paths;
    MOD_MIX_PATH best = mod_best_mix_path();
    if (best >= MOD_MIX_SSE2) paths.push_back(MOD_MIX_SSE2);
    if (best >= MOD_MIX_AVX2) paths.push_back(MOD_MIX_AVX2);
    return paths;
}

bool same_job(const MOD_MIX_JOB &a, const MOD_MIX_JOB &b) {
    return a.pos == b.pos && a.frac == b.frac && a.cur == b.cur && a.prev == b.prev && a.prev2 == b.prev2 &&
           a.last_l == b.last_l && a.last_r == b.last_r && a.selector == b.selector;
}

TEST(MixPaths, EveryLoopGivesThePortableLoopsFramesAndState) {
    if (fast_paths().empty()) GTEST_SKIP() << "no vectorised path on this processor";
    std::mt19937 rng(12);
    std::vector<int8_t> data(4096);
    for (auto &b : data) b = static_cast<int8_t>(rng());
    data[100] = -128;
    data[101] = 127;
    data[102] = -128;  // the widest curve
    const LoopCase cases[] = {
        {1, 300, 200, 0, 0, 4096, 0, false},                    // the slowest step
        {0x0100, 12800, 12800, 10, 0xFF00, 4096, 0, true},      // long runs
        {0x2000, 25000, 5000, 98, 0x8000, 2000, 1000, false},   // the edge between the SSE2 ways
        {0x2001, -7000, 9000, 97, 0xFFFF, 2000, 1000, true},    // negative volumes
        {0x5555, 1 << 20, 3, 200, 123, 3000, 64, false},        // large volumes, short loop
        {0x8000, 1 << 23, -(1 << 23), 99, 0, 1000, 999, true},  // the largest volumes a sum can take
        {0xC000, 0, 12345, 100, 0x4000, 105, 5, false},         // the end a few bytes on
        {0xFFFF, 32767, 32768, 0, 0xFFFF, 4096, 4096, true},    // a carry on every frame
        {0xFFFF, 640, 320, 4080, 0x1234, 4096, 16, false},      // only the last bytes
    };
    int compared = 0;
    for (const LoopCase &c : cases)
        for (uint32_t variant = 0; variant < 3; ++variant)
            for (bool add : {false, true})
                for (uint32_t n : {1u, 3u, 4u, 7u, 64u, 360u}) {
                    SCOPED_TRACE(testing::Message() << "step " << c.step_frac << " variant " << variant
                                                    << " add " << add << " frames " << n << " pos " << c.pos);
                    MOD_MIX_JOB job{};
                    job.data = data.data();
                    job.pos = c.pos;
                    job.frac = c.frac;
                    job.step_frac = c.step_frac;
                    job.end = c.end;
                    job.loop_length = c.loop_length;
                    job.looping = c.loop_length > 0;
                    job.vl = c.vl;
                    job.vr = c.vr;
                    job.cur = 5;
                    job.prev = -77;
                    job.prev2 = 120;
                    job.last_l = job.last_r = 99;
                    uint8_t index = static_cast<uint8_t>(variant * 4);
                    job.selector = c.same_selector ? index : 0xFF;
                    // The mixer never asks for frames past the end.
                    uint64_t room = ((static_cast<uint64_t>(c.end) << 16) -
                                     ((uint64_t(c.pos) << 16) + c.frac) + c.step_frac - 1) /
                                    c.step_frac;
                    uint32_t frames = room < n ? static_cast<uint32_t>(room) : n;
                    std::vector<int32_t> start(2 * 360 + 8);
                    for (auto &x : start) x = static_cast<int32_t>(rng() % (1u << 25)) - (1 << 24);
                    std::vector<int32_t> want = start;
                    MOD_MIX_JOB ref = job;
                    mod_mix_portable(ref, want.data(), frames, index, add, variant);
                    for (MOD_MIX_PATH path : fast_paths()) {
                        SCOPED_TRACE(testing::Message() << "path " << static_cast<int>(path));
                        MOD_FAST_LOOP loop = mod_fast_loop(path, add, variant);
                        ASSERT_NE(loop, nullptr);
                        std::vector<int32_t> got = start;
                        MOD_MIX_JOB fast = job;
                        loop(fast, got.data(), frames, index);
                        EXPECT_EQ(got, want);
                        EXPECT_TRUE(same_job(fast, ref));
                        ++compared;
                    }
                }
    EXPECT_GT(compared, 300);
}

// 16 channels of notes over three octaves with volume changes, slides, vibrato and arpeggio: ramps,
// loop wraps, one-shot ends and every variant, at 44.1 and 22.05 kHz.
trk::S3mSong busy_song() {
    trk::S3mSong s = trk::basic_song(16);
    s.instruments.push_back(trk::sine_instrument());
    s.instruments.push_back(trk::square_instrument(12000));
    s.instruments.push_back(trk::click_instrument());
    const char effects[] = {'D', 'H', 'J', 'E', 'F', 'R', 'P', 'X'};
    for (int row = 0; row < 64; ++row)
        for (int c = 0; c < 16; ++c) {
            if ((row + c) % 3 == 0) {
                trk::S3mCell n = trk::note(static_cast<uint8_t>(c), 36 + (row * 7 + c * 5) % 48,
                                           static_cast<uint8_t>(1 + (row + c) % 3), 20 + (row + c) % 44);
                s.patterns[0].rows[row].push_back(trk::with_cmd(n, effects[(row + c) % 8], 0x23));
            } else {
                s.patterns[0].rows[row].push_back(
                    trk::cmd(static_cast<uint8_t>(c), effects[(row * 3 + c) % 8], 0x14));
            }
        }
    return s;
}

TEST(MixPaths, ABusySongRendersToTheSameBytesOnEveryPath) {
    std::vector<MOD_MIX_PATH> paths = fast_paths();
    if (paths.empty()) GTEST_SKIP() << "no vectorised path on this processor";
    MOD_MIX_PATH before = mod_select_mix_path(MOD_MIX_PORTABLE);
    for (uint16_t rate : {44100, 22050})
        for (uint8_t interpolation : {0, 4, 8}) {
            SCOPED_TRACE(testing::Message() << "rate " << rate << " interpolation " << int(interpolation));
            std::vector<uint8_t> want;
            for (int p = -1; p < static_cast<int>(paths.size()); ++p) {
                mod_select_mix_path(p < 0 ? MOD_MIX_PORTABLE : paths[p]);
                trk::Player player;
                player.rate = rate;
                ASSERT_TRUE(player.load(busy_song()));
                player.start(interpolation);
                std::vector<uint8_t> got = player.render_bytes(rate * 2, 1111);
                if (p < 0)
                    want = got;
                else
                    EXPECT_TRUE(got == want) << "path " << static_cast<int>(paths[p]);
            }
        }
    mod_select_mix_path(before);
}

TEST(MixPaths, InterleavedSigned16BitStereoClipsAsTheTwoBufferConverter) {
    const uint32_t frames = 22050;
    std::vector<uint8_t> interleaved(frames * 4), left(frames * 2), right(frames * 2);
    for (bool split : {false, true}) {
        trk::Player player;
        ASSERT_TRUE(player.load(busy_song()));
        player.start(4);
        // Eight times the usual master volume: loud passages clip at both ends.
        mod_set_params(8 * 131072, MOD_KEEP16, MOD_KEEP8, MOD_KEEP8, MOD_KEEP16, MOD_KEEP16, MOD_KEEP16,
                       MOD_KEEP16);
        if (split)
            mod_play_split(left.data(), right.data(), frames * 2);
        else
            mod_play(interleaved.data(), frames * 4);
    }
    int clipped = 0;
    for (uint32_t i = 0; i < frames; ++i) {
        ASSERT_EQ(interleaved[4 * i], left[2 * i]) << i;
        ASSERT_EQ(interleaved[4 * i + 1], left[2 * i + 1]) << i;
        ASSERT_EQ(interleaved[4 * i + 2], right[2 * i]) << i;
        ASSERT_EQ(interleaved[4 * i + 3], right[2 * i + 1]) << i;
        int16_t l = static_cast<int16_t>(left[2 * i] | (left[2 * i + 1] << 8));
        clipped += l == 32767 || l == -32768;
    }
    EXPECT_GT(clipped, 10);
}

}  // namespace
