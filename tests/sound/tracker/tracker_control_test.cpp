// The control interface: loading through the file layer, timing figures, parameters, muting,
// song measurement, sample voices and the empty song.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "platform/pl.h"
#include "sound/tracker/mod_internal.h"
#include "tests/sound/tracker/tracker_support.h"

using namespace trk;

namespace {

// Drives the player's control calls on small generated S3M songs and checks globals, return codes
// and rendered audio. The songs come from a builder that puts one note on row 0 and a pattern
// break on the last row asked for, so a song's length follows from its row count. Most tests load
// a song into a Player, start it, then change parameters, render or measure. Player state is
// global, so tests that compare two runs end the first Player before creating the second. The
// empty-song test does its setup and release by hand.
S3mSong rows_song(int rows) {
    S3mSong s = basic_song();
    s.instruments.push_back(sine_instrument());
    s.patterns[0].rows[0].push_back(note(0, 60));
    s.patterns[0].rows[rows - 1].push_back(cmd(0, 'C', 0));
    s.orders = {0, 0xFF};
    return s;
}

TEST(Control, LoadsAModuleThroughTheFileLayer) {
    std::vector<uint8_t> bytes = writers::s3m_write(rows_song(4));
    std::FILE *f = pl::fopen("song.s3m", "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    Player p;
    // The file was written in lower case and is asked for in upper case, so the load also depends
    // on the file layer ignoring case in names.
    p.song = s3m_load("SONG.S3M", 2, p.song_pool);
    ASSERT_NE(p.song, nullptr);
    EXPECT_EQ(p.song->sample_count, 1u);
    mod_set_song_slot(0, p.song);
    EXPECT_EQ(s3m_load("MISSING.S3M", 2, p.song_pool), nullptr);
}

TEST(Control, ChunkAndSubtickFigures) {
    Player p;
    ASSERT_TRUE(p.load(rows_song(4)));
    p.start();
    // Both figures are 16.16 fixed point with the rest cut off: 352.8 * 65536 = 23121100.8 gives
    // 23121100. Sub-ticks per chunk are 8 * 1440000 / 4800000 = 2.4, stored as 157286.
    EXPECT_EQ(g_mod_chunk_frames, 23121100u);                           // 352.8 frames of 8 ms at 44.1 kHz
    EXPECT_EQ(g_mod_chunk_subticks, (8ull * 1440000 << 16) / 4800000);  // 300 sub-ticks a second
    // The tick length is 600000000 / tempo, so tempo 32 gives 18750000 and 11520000 / 18750000 =
    // 0.6144 sub-ticks a chunk; at 125 chunks a second that is 76.8.
    mod_set_tick_length(600000000u / 32);
    EXPECT_NEAR(g_mod_chunk_subticks / 65536.0 * 125, 76.8, 0.01);
}

TEST(Control, KeepValuesChangeNothingAndARateChangeKeepsTheChunkPhase) {
    Player p;
    ASSERT_TRUE(p.load(rows_song(8)));
    p.start();
    p.render_bytes(1000);
    MOD_STATUS_RECORD a, b;
    mod_get_status(&a);
    int32_t pending = g_mod_pending_frames;
    mod_set_params(MOD_KEEP32, MOD_KEEP16, MOD_KEEP8, MOD_KEEP8, MOD_KEEP16, MOD_KEEP16, MOD_KEEP16,
                   MOD_KEEP16);
    mod_get_status(&b);
    EXPECT_EQ(std::memcmp(&a, &b, sizeof(a)), 0);
    EXPECT_EQ(g_mod_pending_frames, pending);
    // Halving the rate halves the frames in a chunk, so the pending count must be rescaled with
    // it. The ratio is taken beforehand because the call changes both globals.
    double phase = pending / static_cast<double>(g_mod_chunk_frames);
    mod_set_params(MOD_KEEP32, 22050, MOD_KEEP8, MOD_KEEP8, MOD_KEEP16, MOD_KEEP16, MOD_KEEP16, MOD_KEEP16);
    EXPECT_NEAR(g_mod_pending_frames / static_cast<double>(g_mod_chunk_frames), phase, 0.001);
    EXPECT_EQ(g_mod_output_rate, 22050);
}

TEST(Control, MutingEveryChannelSilencesAndKeepsVoicesInTime) {
    Player p;
    S3mSong s = basic_song(2);
    s.instruments.push_back(dc_instrument());
    s.patterns[0].rows[0].push_back(note(0, 60));
    s.patterns[0].rows[0].push_back(note(1, 60));
    ASSERT_TRUE(p.load(s));
    p.start(0);
    p.render_bytes(4410);
    // 256 addresses all channels at once; a second argument of 0 mutes and 1 unmutes. Bit 0 of
    // chan_flags holds the muted state.
    mod_mute_channel(256, 0);
    EXPECT_EQ(chan_flags[0] & 1, 1);
    EXPECT_EQ(chan_flags[1] & 1, 1);
    std::vector<double> x = p.render_mono_sum(0.05);
    // The window skips 400 frames, more than one chunk of 352.8, so sound mixed before the mute
    // does not count.
    EXPECT_LT(rms(x, 400, x.size()), 1);
    uint32_t before = voice_position[0];
    mod_mute_channel(1, 1);
    mod_mute_channel(7, 1);  // beyond the song's channels: ignored
    EXPECT_EQ(chan_flags[1] & 1, 0);
    EXPECT_NE(before, 0u);
}

TEST(Control, SongLengthCountsTheFramesToTheEnd) {
    Player p;
    ASSERT_TRUE(p.load(rows_song(10)));
    p.start();
    uint32_t frames = 1;
    EXPECT_EQ(mod_song_length(0, &frames), 0);  // at order 0, row 0: nothing to play
    EXPECT_EQ(frames, 0u);
    mod_set_params(MOD_KEEP32, MOD_KEEP16, MOD_KEEP8, 3, MOD_KEEP16, MOD_KEEP16, MOD_KEEP16, MOD_KEEP16);
    uint32_t both[2] = {0, 0};
    EXPECT_EQ(mod_song_length_keep(both), 0);
    // A row is 6 ticks of 20 ms, hence 0.12 s, and ten rows make 52920 frames; the tolerance is a
    // little over one chunk.
    EXPECT_NEAR(both[0], 10 * 0.12 * 44100, 400);  // ten rows, then the song stops
    EXPECT_EQ(g_mod_seq_flags, 3);                 // kept
}

TEST(Control, EmptyOrderListPlaysSilenceWithoutReadingOrders) {
    Player p;
    S3mSong s = rows_song(4);
    s.orders.clear();
    ASSERT_TRUE(p.load(s));
    p.start();
    std::vector<double> x = p.render_mono_sum(0.5);
    EXPECT_LT(rms(x, 0, x.size()), 1);
    uint32_t frames = 0;
    // Without orders there is no end to count to: the call returns 2 and gives the largest 32-bit
    // value as the length.
    EXPECT_EQ(mod_song_length(0, &frames), 2);
    EXPECT_EQ(frames, 0xFFFFFFFFu);
}

TEST(Control, SampleVoicesPlayAtTheirOwnRateOutsideTheSong) {
    Player p;
    ASSERT_TRUE(p.load(rows_song(4)));
    p.start();
    // The fourth value goes to g_mod_seq_flags. The song's own note must stay silent here, or the
    // pitch measured below would not be the sample voice's alone.
    mod_set_params(MOD_KEEP32, MOD_KEEP16, MOD_KEEP8, 2, MOD_KEEP16, MOD_KEEP16, MOD_KEEP16, MOD_KEEP16);
    std::vector<int8_t> sine(64);
    for (int i = 0; i < 64; ++i)
        sine[i] = static_cast<int8_t>(std::lround(100 * std::sin(i * 6.2831853 / 64)));
    // Starts outside the 0..15 range checked below, so a call that leaves it unwritten fails the
    // test.
    uint32_t voice = 99;
    ASSERT_EQ(mod_play_sample(sine.data(), 11025, 100, 64, VF_LOOP, 0, 64, &voice), 0);
    EXPECT_LT(voice, 16u);
    std::vector<double> l, r;
    p.render(0.5, l, r);
    // One 64-sample cycle at 11025 Hz repeats 172.27 times a second, whatever the output rate.
    EXPECT_NEAR(pitch(l, 1000, l.size(), 44100) / (11025 / 64.0), 1.0, 0.001);
    EXPECT_EQ(mod_register_sample(1, sine.data(), 11025, 64, 64, 0, 0, 64), 0);
}

// A sample voice that cannot move (a rate of 0) ends at once; the chunk it was the first to
// write gets silence, not what the bus held from the chunk before.
TEST(Control, ASampleVoiceThatEndsAtOnceLeavesNoStaleBusBehind) {
    Player p;
    ASSERT_TRUE(p.load(rows_song(4)));
    p.start();
    mod_set_params(MOD_KEEP32, MOD_KEEP16, MOD_KEEP8, 2, MOD_KEEP16, MOD_KEEP16, MOD_KEEP16, MOD_KEEP16);
    std::vector<int8_t> dc(64, 100);
    uint32_t voice = 99;
    ASSERT_EQ(mod_play_sample(dc.data(), 11025, 100, 64, VF_LOOP, 0, 64, &voice), 0);
    std::vector<double> l, r;
    p.render(0.05, l, r);
    // Makes sure the bus held a loud signal just before; otherwise the exact zeros below could
    // pass with nothing stale to leak.
    ASSERT_GT(rms(l, 0, l.size()), 100);
    mod_voice_stop(voice);
    ASSERT_EQ(mod_play_sample(dc.data(), 0, 100, 64, 0, 0, 64, &voice), 0);
    p.render(0.05, l, r);
    EXPECT_EQ(rms(l, 0, l.size()), 0);
    EXPECT_EQ(rms(r, 0, r.size()), 0);
}

TEST(Control, ALargerMaximumChunkAfterActivationStaysWithinTheSongsBuffers) {
    // With 100 ms chunks at tempo 32 a chunk runs to about 570 frames, past buffers made for 360.
    S3mSong slow = rows_song(4);
    slow.tempo = 32;
    std::vector<uint8_t> expected, got;
    {
        Player p;
        ASSERT_TRUE(p.load(slow));
        p.start();
        expected = p.render_bytes(8000, 8000);
    }
    {
        Player p;
        ASSERT_TRUE(p.load(slow));
        p.start();
        // A sub-tick at tempo 32 lasts 44100 / 76.8 = 574 frames. Output identical to the first
        // run shows that the new maximum of 4000 does not change how the song is cut into chunks.
        mod_set_output(16, 1, 0, 0, 100, 4000);  // the buffers were made for 360 frames
        got = p.render_bytes(8000, 8000);
    }
    EXPECT_EQ(got, expected);
}

TEST(Control, AnEmptySongActivatesAndRendersSilence) {
    mod_init_default();
    // Must come before activation, which sizes the song's buffers for the maximum chunk given
    // here.
    mod_set_output(16, 1, 0, 0, 8, 360);
    ASSERT_EQ(mod_new_song(2), 0);
    ASSERT_EQ(mod_activate_song(2), 0);
    mod_song_start();
    mod_set_params(131072, 44100, 0x13, 3, 0, 0, 256, 128);
    // A non-zero fill, so bytes that mod_play leaves unwritten are told apart from rendered
    // silence.
    std::vector<uint8_t> out(4000, 0xAB);
    mod_play(out.data(), 4000);
    for (uint8_t b : out) ASSERT_EQ(b, 0);
    mod_stop();
    mod_free_new_song(2);
    EXPECT_EQ(mod_get_song_slot(2), nullptr);
    mod_release_state();
    EXPECT_EQ(mod_deinit(), 1);
}

}  // namespace

namespace {

TEST(Control, SplitOutputCarriesEachChannelInItsOwnBuffer) {
    std::vector<uint8_t> both;
    {
        Player p;
        ASSERT_TRUE(p.load(rows_song(8)));
        p.start(4);
        both = p.render_bytes(3000, 3000);
    }
    Player p;
    ASSERT_TRUE(p.load(rows_song(8)));
    p.start(4);
    std::vector<uint8_t> left(6000), right(6000);
    // Each split buffer holds 2 bytes a frame, so 6000 bytes match 3000 interleaved frames of 4
    // bytes, left sample first.
    mod_play_split(left.data(), right.data(), 6000);
    for (size_t i = 0; i < 3000; ++i) {
        ASSERT_EQ(left[2 * i], both[4 * i]) << i;
        ASSERT_EQ(left[2 * i + 1], both[4 * i + 1]) << i;
        ASSERT_EQ(right[2 * i], both[4 * i + 2]) << i;
        ASSERT_EQ(right[2 * i + 1], both[4 * i + 3]) << i;
    }
}

TEST(Control, SkippingFramesMovesTheSongAsRenderingDoes) {
    MOD_STATUS_RECORD rendered, skipped;
    {
        Player p;
        ASSERT_TRUE(p.load(rows_song(40)));
        p.start();
        p.render_bytes(100000);
        mod_get_status(&rendered);
    }
    Player p;
    ASSERT_TRUE(p.load(rows_song(40)));
    p.start();
    // The count is in bytes, 4 per 16-bit stereo frame, so this covers the same 100000 frames as
    // the render above.
    mod_skip_frames(100000 * 4);
    mod_get_status(&skipped);
    EXPECT_EQ(skipped.order, rendered.order);
    EXPECT_EQ(skipped.row, rendered.row);
    // At 5292 frames a row, 100000 frames end in row 18. This check keeps two runs stuck at row 0
    // from passing as equal.
    EXPECT_GT(skipped.row, 10);
}

}  // namespace
