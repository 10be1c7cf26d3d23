// One-shot effects and WAVE streaming: the RIFF walker, the stream's blocks and refill, its end,
// and the one-shot's timer and posted free; no timer outlives the module.
#include <cmath>

#include "tests/sound/module/snd_support.h"

namespace {

using snt::SndTest;

// A WAVE file of 16-bit noise-like frames (sample i is a hash of i), as its samples too.
std::vector<std::int16_t> noise(std::size_t samples) {
    std::vector<std::int16_t> s(samples);
    std::uint32_t x = 7;
    for (auto &v : s) {
        // The state starts at 7 on each call, so a shorter result is a prefix of a longer one and
        // a failing comparison repeats exactly.
        x = x * 1664525u + 1013904223u;
        // The high half is taken because the low bits of a generator modulo 2^32 repeat quickly;
        // with this odd multiplier and odd increment the lowest bit merely alternates.
        v = static_cast<std::int16_t>(x >> 16);
    }
    return s;
}

constexpr std::uint32_t fourcc(const char *s) {
    // The first character goes into the lowest byte, as a little-endian read of a chunk id gives
    // it: "WAVE" becomes 0x45564157. The string must have at least four characters.
    return static_cast<std::uint32_t>(s[0]) | static_cast<std::uint32_t>(s[1]) << 8 |
           static_cast<std::uint32_t>(s[2]) << 16 | static_cast<std::uint32_t>(s[3]) << 24;
}

TEST_F(SndTest, TheRiffWalkerSkipsOtherChunksAndReadsTheData) {
    writers::WaveSound w;
    w.rate = 22050;
    w.channels = 1;
    w.samples = noise(1001);
    w.fmt_extra = {0, 0};
    // The size field says 5 ("INFO" and "x"), but the chunk takes 6 bytes after its header. A
    // walker that moved on by 5 would land on the pad byte and miss the data chunk behind it.
    w.chunk_before_data = {'L', 'I', 'S', 'T', 5, 0, 0, 0, 'I', 'N', 'F', 'O', 'x', 0};  // odd: padded
    std::vector<std::uint8_t> bytes = writers::wave_write(w);
    snt::write_bytes("LONG.WAV", bytes);
    ZR_SND_MMIO *m = nullptr;
    pl::WaveFormat *f = nullptr;
    ZR_SND_CHUNK riff{}, data{};
    ASSERT_EQ(zr_snd_mmio_open_wave("LONG.WAV", &m, &f, &riff), 0);
    EXPECT_EQ(riff.form, fourcc("WAVE"));
    EXPECT_EQ(f->rate, 22050u);
    EXPECT_EQ(f->block_align, 2);
    ASSERT_EQ(zr_snd_mmio_seek_data(&m, &data, &riff), 0);
    EXPECT_EQ(data.size, 2002u);
    std::vector<std::uint8_t> got(4000);
    unsigned n = 0;
    // Each read takes what it delivered off data.size, so the chunk record doubles as the count of
    // bytes left: 2002 - 1000 = 1002.
    EXPECT_EQ(zr_snd_mmio_read(m, 1000, got.data(), &data, &n), 0);
    EXPECT_EQ(n, 1000u);
    EXPECT_EQ(data.size, 1002u);
    // Asking for more than is left is no error: the call returns 0 and n tells the short count.
    EXPECT_EQ(zr_snd_mmio_read(m, 3000, got.data() + 1000, &data, &n), 0);
    EXPECT_EQ(n, 1002u);
    for (std::size_t i = 0; i < 1001; ++i)
        ASSERT_EQ(static_cast<std::int16_t>(got[2 * i] | got[2 * i + 1] << 8), w.samples[i]);
    EXPECT_EQ(zr_snd_mmio_close(&m, &f), 0);
    EXPECT_EQ(m, nullptr);
    EXPECT_EQ(f, nullptr);

    unsigned size = 0;
    std::uint8_t *whole = nullptr;
    // Both results belong to the caller: the sample bytes and the format are separate heap blocks,
    // and the heap comparison at the end fails if either is kept.
    ASSERT_EQ(zr_snd_mmio_load_wave("LONG.WAV", &size, &whole, &f), 0);
    EXPECT_EQ(size, 2002u);
    EXPECT_EQ(whole[0], got[0]);
    zr_mem_free(whole);
    zr_mem_free(f);

    // Bytes: a chunk is found among others; a size past the end is cut to what is there.
    ZR_SND_CHUNK c{};
    // The search starts at 12, past the "RIFF" id, the size and the "WAVE" form, four bytes each.
    ASSERT_EQ(
        zr_snd_riff_find(bytes.data(), 12, static_cast<std::uint32_t>(bytes.size()), fourcc("data"), &c), 0);
    EXPECT_EQ(c.size, 2002u);
    EXPECT_EQ(
        zr_snd_riff_find(bytes.data(), 12, static_cast<std::uint32_t>(bytes.size()), fourcc("fact"), &c), 1);
    EXPECT_NE(zr_snd_mmio_open_wave("NONE.WAV", &m, &f, &riff), 0);
    zt::write_file("TEXT.WAV", "RIFF\x04\0\0\0TEXT");
    EXPECT_NE(zr_snd_mmio_open_wave("TEXT.WAV", &m, &f, &riff), 0);
    // f still held the address freed above, so these checks show that a failed open clears its
    // outputs.
    EXPECT_EQ(m, nullptr);
    EXPECT_EQ(f, nullptr);
    EXPECT_EQ(zr_mem_get_allocated(), heap_before);
}

TEST_F(SndTest, AStreamedWaveFilePlaysExactlyAndEnds) {
    ASSERT_EQ(init(), 1);
    writers::WaveSound w;
    w.rate = 44100;
    w.channels = 2;
    w.samples = noise(44100 * 2 * 3);  // 3 s
    snt::write_bytes("MUSIC.WAV", writers::wave_write(w));
    // Clearing right before the start makes captured sample 0 the first sample of the stream,
    // which the comparison below relies on.
    hl::audio_clear_capture();
    ASSERT_EQ(zr_snd_wave_stream_start("MUSIC.WAV"), 0);
    ZR_WAVE_STREAM_STATE st = zr_snd_wave_stream_state();
    // A block is a fifth of a second: 44100 * 4 / 5 = 35280 bytes. Six of them make a buffer of
    // 1.2 s.
    EXPECT_EQ(st.block_bytes, 35280u);
    EXPECT_EQ(st.buffer_bytes, 6u * 35280);
    // The 500 steps of 10 ms give a 3 s file 5 s to finish, so a stream that never ends fails the
    // test instead of hanging it.
    for (int t = 0; t < 500 && !zr_snd_wave_stream_state().finished; ++t) {
        hl::advance(10);
        hl::run_timers();
    }
    EXPECT_EQ(zr_snd_wave_stream_state().finished, 1);
    EXPECT_GE(hl::now(), 3000u);  // not before the last frame was heard
    for (int t = 0; t < 30; ++t) {
        hl::advance(10);
        hl::run_timers();
    }
    std::vector<std::int16_t> cap = hl::audio_capture();
    ASSERT_GE(cap.size(), w.samples.size() + 8820);
    // The file has the rate, channels and sample size of the capture, so the samples must match
    // one for one; a repeated or dropped block shows up as an early mismatch.
    auto diff = std::mismatch(w.samples.begin(), w.samples.end(), cap.begin());
    EXPECT_EQ(diff.first - w.samples.begin(), static_cast<long>(w.samples.size()));
    // 8820 interleaved samples are 4410 stereo frames, or 0.1 s of silence.
    for (std::size_t i = w.samples.size(); i < w.samples.size() + 8820; ++i) ASSERT_EQ(cap[i], 0);
    EXPECT_GE(zr_snd_wave_stream_state().bytes_played, 3u * 176400);
}

TEST_F(SndTest, AfterItsDataTheStreamPlaysSilenceForGood) {
    ASSERT_EQ(init(), 1);
    // The lengths end the data at different places in a block. At 44100 Hz a block is 8820 frames,
    // so 145530 frames fill 16.5 blocks; at 22050 Hz it is 4410, so 44100 frames fill exactly 10.
    struct Case {
        const char *what;
        std::uint32_t rate;
        std::uint16_t channels, bits;
        std::uint32_t frames;
    } cases[] = {
        {"3.3 s", 44100, 2, 16, 44100 * 33 / 10},
        {"0.5 s, shorter than the buffer", 11025, 1, 8, 5512},
        {"2 s, ending with a block", 22050, 2, 16, 44100},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        writers::WaveSound w;
        w.rate = c.rate;
        w.channels = c.channels;
        w.bits = c.bits;
        w.samples = noise(std::size_t{c.frames} * c.channels);
        snt::write_bytes("END.WAV", writers::wave_write(w));
        hl::audio_clear_capture();
        ASSERT_EQ(zr_snd_wave_stream_start("END.WAV"), 0);
        // The capture runs at 44100 Hz whatever the file's rate: 5512 frames at 11025 Hz become
        // 22048.
        const std::size_t end = std::size_t{c.frames} * 44100 / c.rate;  // device frames of data
        // Three seconds is more than two turns of a 1.2 s buffer, so old data left in any block
        // would be heard again within the window.
        const std::size_t quiet = 3 * 44100;
        while (hl::audio_capture().size() / 2 < end + quiet) {
            hl::advance(10);
            hl::run_timers();
        }
        EXPECT_EQ(zr_snd_wave_stream_state().finished, 1);
        std::vector<std::int16_t> cap = hl::audio_capture();
        for (int ch = 0; ch < 2; ++ch) {
            std::vector<double> x = zt::channel(cap, ch, 0, end + quiet);
            // Without this check a stream that played nothing at all would pass the silence test.
            EXPECT_GT(zt::rms(std::vector<double>(x.begin(), x.begin() + long(end))), 5000);
            std::size_t loud = zt::onset(x, 0, end);
            EXPECT_EQ(loud, SIZE_MAX)
                << "sound " << (double(loud) - double(end)) / 44100 << " s after the end";
        }
    }
}

TEST_F(SndTest, TheStreamsBlocksAreWholeFramesAndTheBlockUnderTheCursorIsNeverWritten) {
    ASSERT_EQ(init(), 1);
    writers::WaveSound w;
    w.rate = 11127;
    w.channels = 2;
    w.samples = noise(11127 * 2 * 4);
    snt::write_bytes("ODD.WAV", writers::wave_write(w));
    ASSERT_EQ(zr_snd_wave_stream_start("ODD.WAV"), 0);
    // A fifth of a second would be 11127 * 4 / 5 = 8901 bytes, which splits a frame; rounding down
    // to a multiple of 4 gives 8900.
    EXPECT_EQ(zr_snd_wave_stream_state().block_bytes, 8900u);  // 2225 frames
    pl::SoundBuffer b = zr_snd_wave_stream_buffer();
    // With the buffer stopped the cursor moves only by set_position, and the refill runs only
    // where the test calls the timer function itself.
    pl::audio().stop(b);
    // The cursor exactly at the write offset: the block is being entered and stays untouched.
    ASSERT_EQ(pl::audio().set_position(b, 0), pl::DsResult::ok);
    zr_snd_wave_stream_timer(0, nullptr);
    EXPECT_EQ(zr_snd_wave_stream_state().write_offset, 0u);
    // This is the last frame of block 0, so the cursor is still inside the block that would be
    // written next.
    ASSERT_EQ(pl::audio().set_position(b, 8900 - 4), pl::DsResult::ok);
    zr_snd_wave_stream_timer(0, nullptr);
    EXPECT_EQ(zr_snd_wave_stream_state().write_offset, 0u);
    // The cursor has now entered block 1, which releases block 0: one refill moves the write
    // offset on by one block.
    ASSERT_EQ(pl::audio().set_position(b, 8900), pl::DsResult::ok);
    zr_snd_wave_stream_timer(0, nullptr);
    EXPECT_EQ(zr_snd_wave_stream_state().write_offset, 8900u);
}

TEST_F(SndTest, AShortStreamCountsDownToFinished) {
    ASSERT_EQ(init(), 1);
    snt::write_bytes("SHORT.WAV", writers::wave_write(snt::dc_wave(11025, 1, 8, 5512)));
    ASSERT_EQ(zr_snd_wave_stream_start("SHORT.WAV"), 0);
    ZR_WAVE_STREAM_STATE st = zr_snd_wave_stream_state();
    EXPECT_EQ(st.block_bytes, 2205u);
    // The 5512 data bytes fit into the six blocks of 2205 filled at the start, so the end of the
    // file is known before any timer runs.
    EXPECT_EQ(st.ending, 1);
    // 5512 = 2 * 2205 + 1102, hence the third block.
    EXPECT_EQ(st.countdown, 3);  // the blocks that hold data: two whole and a part
    for (int t = 0; t < 300; ++t) {
        hl::advance(10);
        hl::run_timers();
    }
    EXPECT_EQ(zr_snd_wave_stream_state().finished, 1);
    std::vector<double> left = zt::channel(hl::audio_capture(), 0);
    EXPECT_GT(std::fabs(left[100]), 10000);
    EXPECT_EQ(left[44100 * 2], 0);  // silence once it has ended
}

TEST_F(SndTest, AStreamThatCannotStartReleasesEverything) {
    ASSERT_EQ(init(), 1);
    EXPECT_EQ(zr_snd_wave_stream_start("NONE.WAV"), 15);
    writers::WaveSound w = snt::dc_wave(22050, 1, 16, 22050);
    // Apart from this tag the file is built like OK.WAV, which does start below, so the tag alone
    // causes the refusal.
    w.format_tag = 3;
    snt::write_bytes("FLOAT.WAV", writers::wave_write(w));
    EXPECT_EQ(zr_snd_wave_stream_start("FLOAT.WAV"), 15);
    snt::write_bytes("OK.WAV", writers::wave_write(snt::dc_wave(22050, 1, 16, 22050)));
    hl::fail("timer.start");
    EXPECT_EQ(zr_snd_wave_stream_start("OK.WAV"), 15);
    // Two buffers are what init leaves behind; the stream's own must be gone although only its
    // timer failed.
    EXPECT_EQ(hl::audio_buffer_count(), 2);
    EXPECT_EQ(hl::timers_running(), 0);
    ASSERT_EQ(zr_snd_wave_stream_start("OK.WAV"), 0);
    // The count stays at one stream buffer and one timer, so the second start has to release the
    // first stream's before it keeps its own.
    ASSERT_EQ(zr_snd_wave_stream_start("OK.WAV"), 0);  // a new start replaces the old state
    EXPECT_EQ(hl::audio_buffer_count(), 3);
    EXPECT_EQ(hl::timers_running(), 1);
}

TEST_F(SndTest, AOneShotPlaysAtItsFullVolumeAndIsFreedByThePostedMessage) {
    ASSERT_EQ(init(), 1);
    snt::write_bytes("ONCE.WAV", writers::wave_write(snt::dc_wave(44100, 1, 16, 22050)));
    hl::audio_clear_capture();
    ASSERT_EQ(zr_snd_effect_play_once("ONCE.WAV"), 0);
    EXPECT_EQ(g_snd.effect_count, 1);
    EXPECT_EQ(hl::timers_running(), 1);
    // The sound lasts 0.5 s and the loop 0.7 s, so the timer sees the end but can only post the
    // message; pump() below delivers it.
    for (int t = 0; t < 70; ++t) {
        hl::advance(10);
        hl::run_timers();
    }
    EXPECT_EQ(g_snd.effect_count, 1);  // the free waits for the window thread
    ASSERT_EQ(hl::queued().size(), 1u);
    EXPECT_EQ(hl::queued()[0].msg, ZR_SND_WM_ONESHOT_DONE);
    hl::pump();
    EXPECT_EQ(g_snd.effect_count, 0);
    EXPECT_EQ(hl::timers_running(), 0);
    EXPECT_EQ(hl::audio_buffer_count(), 2);
    EXPECT_TRUE(hl::boxes().empty());
    std::vector<double> left = zt::channel(hl::audio_capture(), 0);
    // The wave is constant, so its RMS over 16384 is the gain. Attenuation is in hundredths of a
    // decibel, hence the 2000: -600 would give about 0.5. The slice leaves out both edges of the
    // sound.
    EXPECT_NEAR(zt::rms(std::vector<double>(left.begin() + 100, left.begin() + 22000)) / 16384,
                std::pow(10.0, zr_snd_attenuation(75) / 2000.0), 0.002);
}

TEST_F(SndTest, AOneShotThatCannotBeWatchedIsFreedAtOnce) {
    ASSERT_EQ(init(), 1);
    snt::write_bytes("ONCE.WAV", writers::wave_write(snt::dc_wave(44100, 1, 16, 44100)));
    EXPECT_EQ(zr_snd_effect_play_once("NONE.WAV"), 1);
    hl::fail("timer.start");
    // Without a timer nothing would notice the end of the sound, so the loaded effect is given
    // back before the call returns.
    EXPECT_EQ(zr_snd_effect_play_once("ONCE.WAV"), 1);
    EXPECT_EQ(g_snd.effect_count, 0);
    EXPECT_EQ(hl::audio_buffer_count(), 2);
    // The clock stands still here, so no one-shot ends and each call takes another slot.
    for (int i = 0; i < ZR_SND_ONESHOT_SLOTS; ++i) EXPECT_EQ(zr_snd_effect_play_once("ONCE.WAV"), 0);
    EXPECT_EQ(zr_snd_effect_play_once("ONCE.WAV"), 1);  // no slot left: nothing loaded
    EXPECT_EQ(g_snd.effect_count, ZR_SND_ONESHOT_SLOTS);
}

TEST_F(SndTest, NoTimerOrBufferOutlivesShutdown) {
    ASSERT_EQ(init(), 1);
    snt::write_bytes("ONCE.WAV", writers::wave_write(snt::dc_wave(44100, 1, 16, 44100)));
    ASSERT_EQ(zr_snd_effect_play_once("ONCE.WAV"), 0);
    ASSERT_EQ(zr_snd_effect_play_once("ONCE.WAV"), 0);
    ASSERT_EQ(zr_snd_wave_stream_start("ONCE.WAV"), 0);
    // One timer for each of the two one-shots and one for the stream, all still playing when the
    // module shuts down.
    EXPECT_EQ(hl::timers_running(), 3);
    EXPECT_EQ(zr_snd_deinit(), 1);
    EXPECT_EQ(hl::timers_running(), 0);
    EXPECT_EQ(hl::audio_buffer_count(), 0);
    EXPECT_EQ(zr_mem_get_allocated(), heap_before);
    EXPECT_TRUE(hl::boxes().empty());
}

}  // namespace
