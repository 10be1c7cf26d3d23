// The data tree's music, played through the game's own tracker player: every module is accepted,
// sounds (bass and highs both present), does not clip, stays centred, and comes back to its loop
// entry; the composition uses every effect command, and sample loops join without a step.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <set>

#include "tests/sound/tracker/tracker_support.h"
#include "tools/datatree/sound_samples.h"
#include "tools/datatree/sound_songs.h"

namespace {

const std::vector<DtSong> &songs() {
    static const std::vector<DtSong> s = dt_sound_songs();
    return s;
}

// The player as the sound module sets it up; the module plays in calls of the buffer's size.
void play(std::vector<uint8_t> &buffer) {
    mod_play(buffer.data(), static_cast<uint32_t>(buffer.size()));
}

MOD_STATUS_RECORD status() {
    MOD_STATUS_RECORD s{};
    mod_get_status(&s);
    return s;
}

class Music : public ::testing::TestWithParam<size_t> {};

std::string param_name(const ::testing::TestParamInfo<size_t> &info) {
    std::string n = songs()[info.param].name.substr(4);
    for (char &c : n)
        if (c == '.') c = '_';
    return n;
}

TEST_P(Music, SoundsFullWithBassAndHighsWithoutClippingOrOffset) {
    const DtSong &s = songs()[GetParam()];
    trk::Player p;  // 44.1 kHz, signed 16-bit stereo
    ASSERT_TRUE(p.load(s.song));
    EXPECT_EQ(p.song->sample_count, static_cast<uint32_t>(DT_INS_COUNT));
    p.start(4, 3);
    const int seconds = 24;
    std::vector<uint8_t> buf(44100 * 4);
    double sum[2] = {0, 0}, low_sq = 0, high_sq = 0, total_sq = 0, side_sq = 0;
    double low = 0, slow = 0;  // one-pole filter states on the mono sum
    long clipped = 0, frames = 0;
    double peak = 0;
    for (int sec = 0; sec < seconds; ++sec) {
        play(buf);
        double sq = 0;
        for (size_t i = 0; i < buf.size(); i += 4) {
            double l = static_cast<int16_t>(buf[i] | buf[i + 1] << 8) / 32768.0;
            double r = static_cast<int16_t>(buf[i + 2] | buf[i + 3] << 8) / 32768.0;
            sum[0] += l;
            sum[1] += r;
            clipped += (std::fabs(l) > 0.999) + (std::fabs(r) > 0.999);
            peak = std::max(peak, std::max(std::fabs(l), std::fabs(r)));
            double m = (l + r) / 2;
            side_sq += (l - r) * (l - r) / 4;
            sq += m * m;
            low += 0.0213 * (m - low);   // about 150 Hz
            slow += 0.435 * (m - slow);  // about 4 kHz: what is left above it is the highs
            low_sq += low * low;
            high_sq += (m - slow) * (m - slow);
            ++frames;
        }
        total_sq += sq;
        EXPECT_GT(std::sqrt(sq / 44100), 0.02) << "silent in second " << sec;
    }
    double rms = std::sqrt(total_sq / frames);
    std::printf("%s: rms %.3f peak %.3f low %.3f high %.4f side %.3f clipped %ld\n", s.name.c_str(), rms,
                peak, std::sqrt(low_sq / frames), std::sqrt(high_sq / frames), std::sqrt(side_sq / frames),
                clipped);
    EXPECT_LT(rms, 0.35);
    EXPECT_LT(clipped, frames / 1000) << "clips";
    EXPECT_LT(std::fabs(sum[0] / frames), 0.01);
    EXPECT_LT(std::fabs(sum[1] / frames), 0.01);
    EXPECT_GT(std::sqrt(low_sq / frames), 0.25 * rms) << "no bass";
    EXPECT_GT(std::sqrt(high_sq / frames), 0.01 * rms) << "no highs";
    EXPECT_GT(std::sqrt(side_sq / frames), 0.1 * rms) << "no stereo image";
}

TEST_P(Music, ReturnsToItsLoopEntryAndPlaysOnAfterIt) {
    const DtSong &s = songs()[GetParam()];
    size_t target = 0;  // the loop entry's index in the written order list, markers included
    for (size_t i = 0, seen = 0; i < s.song.orders.size(); ++i) {
        if (s.song.orders[i] >= 0xFE) continue;
        if (seen++ == static_cast<size_t>(s.loop_order)) {
            target = i;
            break;
        }
    }
    std::vector<uint8_t> bytes = writers::s3m_write(s.song);
    double length = 0;
    {
        // Without looping allowed the sequencer stops where the song first comes back.
        trk::Player p;
        p.rate = 11025;
        p.format = 0;  // unsigned 8-bit mono
        ASSERT_TRUE(p.load_bytes(bytes));
        p.start(4, MOD_SEQ_RUNNING);
        std::vector<uint8_t> buf(1103);
        while ((status().seq_flags & MOD_SEQ_RUNNING) && length < 600) {
            play(buf);
            length += 0.1;
        }
        MOD_STATUS_RECORD st = status();
        std::printf("%s: loops after %.1f s to order %u\n", s.name.c_str(), length, st.order);
        EXPECT_TRUE(st.seq_flags & MOD_SEQ_LOOPED);
        EXPECT_EQ(st.order, target);
        EXPECT_EQ(st.row, 0);
        EXPECT_GT(length, 30.0);
        EXPECT_LT(length, 180.0);
    }
    {
        // With looping allowed it goes on past that point with sound.
        trk::Player p;
        p.rate = 11025;
        p.format = 0;
        ASSERT_TRUE(p.load_bytes(bytes));
        p.start(4, MOD_SEQ_RUNNING | MOD_SEQ_LOOP_ALLOWED);
        std::vector<uint8_t> buf(static_cast<size_t>(11025 * (length + 5)));
        play(buf);
        EXPECT_TRUE(status().seq_flags & MOD_SEQ_RUNNING);
        double sq = 0;
        size_t from = buf.size() - 4 * 11025;
        for (size_t i = from; i < buf.size(); ++i) sq += (buf[i] - 128.0) * (buf[i] - 128.0);
        EXPECT_GT(std::sqrt(sq / (buf.size() - from)), 2.0);
    }
}

INSTANTIATE_TEST_SUITE_P(EveryModule, Music, ::testing::Range<size_t>(0, 9), param_name);

TEST(MusicComposition, NineModulesAcrossThreeEffectRuleSetsUsingEveryCommand) {
    ASSERT_EQ(songs().size(), 9u);
    std::set<char> commands, newer_only;
    std::set<int> specials, kinds, sample_formats;
    uint16_t flags = 0;
    bool key_off = false, skip = false, sixteen_bit = false;
    for (const DtSong &s : songs()) {
        int kind = s.song.version < 0x1310 ? 1 : s.song.version < 0x1400 ? 2 : 3;
        kinds.insert(kind);
        sample_formats.insert(s.song.sample_format);
        flags |= s.song.flags;
        for (const writers::S3mPattern &p : s.song.patterns)
            for (const auto &row : p.rows)
                for (const writers::S3mCell &c : row) {
                    key_off |= c.note == writers::S3M_KEY_OFF;
                    if (c.command < 0) continue;
                    char letter = static_cast<char>('A' + c.command - 1);
                    commands.insert(letter);
                    if (letter == 'S') specials.insert(c.info >> 4);
                    if (kind == 3) newer_only.insert(letter);
                }
        for (uint8_t o : s.song.orders) skip |= o == 0xFE;
        for (const writers::S3mInstrument &in : s.song.instruments) sixteen_bit |= in.sixteen_bit;
    }
    EXPECT_EQ(kinds, (std::set<int>{1, 2, 3}));
    EXPECT_EQ(sample_formats, (std::set<int>{1, 2}));  // signed and unsigned sample data
    EXPECT_EQ(flags & 0x41, 0x41);                     // old-style vibrato and fast slides
    for (char c = 'A'; c <= 'Y'; ++c) EXPECT_TRUE(commands.count(c)) << c;
    // Channel volume, global volume slide, the pan command and panbrello act only under the newer rules.
    for (char c : {'M', 'N', 'W', 'X', 'Y'}) EXPECT_TRUE(newer_only.count(c)) << c;
    for (int x : {0x3, 0x8, 0xB, 0xC, 0xD, 0xE}) EXPECT_TRUE(specials.count(x)) << "S" << x;
    EXPECT_TRUE(key_off);
    EXPECT_TRUE(skip);
    EXPECT_TRUE(sixteen_bit);
}

TEST(MusicComposition, SampleLoopsJoinWithoutAStep) {
    for (int colour = 0; colour < 4; ++colour)
        for (const writers::S3mInstrument &in : dt_song_instruments(colour)) {
            if (!in.loop) continue;
            SCOPED_TRACE(in.name);
            ASSERT_LT(in.loop_start + 2, in.loop_end);
            ASSERT_LE(in.loop_end, in.samples.size());
            int largest = 0;
            for (uint32_t i = in.loop_start + 1; i < in.loop_end; ++i)
                largest = std::max(largest, std::abs(in.samples[i] - in.samples[i - 1]));
            int join = std::abs(in.samples[in.loop_start] - in.samples[in.loop_end - 1]);
            EXPECT_LE(join, largest + 64) << "loop step " << join << " against " << largest;
        }
}

}  // namespace
