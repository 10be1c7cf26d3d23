// The audio service on the headless back end: cursors that follow the virtual clock, locks that
// wrap, lost buffers, one-shots that end, stale handles, and the mixer measured in the capture.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <thread>

#include "platform/headless/hl.h"
#include "platform/headless/hl_audio.h"
#include "platform/headless/hl_display.h"
#include "platform/pl_audio.h"
#include "tests/support/audio_measure.h"

namespace {

using pl::DsResult;

// Each test opens the shared audio service, creates and loops a primary buffer, and releases the
// device afterwards, so no buffer outlives its test. A test fills a secondary buffer through make,
// plays it and moves the virtual clock with hl::advance. It then compares the byte cursor or the
// captured device samples with values worked out by hand. Because time moves in exact
// milliseconds, most results are checked for equality and only the level and spectrum tests allow
// a tolerance. The last two tests do without the fixture: one drives device creation itself, the
// other posts window messages from a second thread.
class Audio : public ::testing::Test {
  protected:
    pl::AudioService &a = pl::audio();
    pl::SoundBuffer primary;
    void SetUp() override {
        ASSERT_EQ(a.create_device(), DsResult::ok);
        ASSERT_EQ(a.create_buffer(pl::dsb::primary, 0, nullptr, &primary), DsResult::ok);
        ASSERT_EQ(a.play(primary, true), DsResult::ok);
    }
    void TearDown() override { a.release_device(); }
    // Creates a secondary buffer and, when data is given, copies exactly `bytes` bytes from it.
    // Failures are recorded with EXPECT, because a function that returns a value cannot use
    // ASSERT.
    pl::SoundBuffer make(const pl::WaveFormat &f, std::uint32_t bytes, const void *data = nullptr,
                         std::uint32_t flags = pl::dsb::ctrl_volume | pl::dsb::ctrl_pan |
                                               pl::dsb::ctrl_frequency) {
        pl::SoundBuffer b;
        EXPECT_EQ(a.create_buffer(flags, bytes, &f, &b), DsResult::ok);
        if (data) {
            pl::LockedRegion r;
            EXPECT_EQ(a.lock(b, 0, bytes, &r), DsResult::ok);
            // A lock of the whole buffer from offset 0 cannot wrap, so the first region holds
            // everything and p2 needs no copy.
            std::memcpy(r.p1, data, r.n1);
            EXPECT_EQ(a.unlock(b, r), DsResult::ok);
        }
        return b;
    }
    std::uint32_t cursor(pl::SoundBuffer b) {
        // The start value is no possible position here, so a call that leaves it unset cannot pass
        // for a cursor at 0.
        std::uint32_t c = 0xFFFFFFFF;
        EXPECT_EQ(a.position(b, &c), DsResult::ok);
        return c;
    }
};

TEST_F(Audio, CursorIsRateTimesElapsedTimeInWholeFrames) {
    struct Case {
        std::uint32_t rate;
        std::uint16_t channels, bits;
    } cases[] = {{44100, 2, 16}, {22050, 1, 16}, {11025, 2, 8}, {8000, 1, 8}, {48000, 2, 16}, {11127, 2, 16}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.rate);
        pl::WaveFormat f = pl::pcm_format(c.rate, c.channels, c.bits);
        pl::SoundBuffer b = make(f, c.rate * f.block_align);  // one second
        ASSERT_EQ(a.play(b, true), DsResult::ok);
        std::uint32_t start = hl::now();
        for (std::uint32_t ms : {10u, 250u, 990u, 1500u}) {
            // Each mark is measured from start, so the step is the difference to the previous one:
            // 10 ms, then 240, 740 and 510.
            hl::advance(start + ms - hl::now());
            // Partial frames are dropped before the wrap. At 11127 Hz, 250 ms is 2781.75 frames,
            // so the cursor is 2781 * 4 = 11124 bytes. At 1500 ms it is 16690 frames, which wraps
            // to 5563.
            std::uint64_t frames = static_cast<std::uint64_t>(c.rate) * ms / 1000 % c.rate;
            EXPECT_EQ(cursor(b), frames * f.block_align) << ms << " ms";
        }
        EXPECT_EQ(a.release(b), 0);
    }
}

TEST_F(Audio, StopKeepsThePositionAndPlayResumesFromIt) {
    pl::WaveFormat f = pl::pcm_format(22050, 2, 16);
    pl::SoundBuffer b = make(f, 22050 * 4);
    a.play(b, true);
    hl::advance(100);
    ASSERT_EQ(a.stop(b), DsResult::ok);
    // 100 ms at 22050 Hz is 2205 frames of 4 bytes. The next 300 ms must not move it, since the
    // buffer is stopped.
    EXPECT_EQ(cursor(b), 2205u * 4);
    hl::advance(300);
    EXPECT_EQ(cursor(b), 2205u * 4);
    // Starts nonzero so that the 0 below has to come from the call.
    std::uint32_t st = 9;
    a.status(b, &st);
    EXPECT_EQ(st, 0u);
    a.play(b, true);
    hl::advance(100);
    EXPECT_EQ(cursor(b), 4410u * 4);
    a.status(b, &st);
    EXPECT_EQ(st, pl::dss::playing | pl::dss::looping);
    a.set_position(b, 1000 * 4 + 3);  // within a frame: the frame's start
    EXPECT_EQ(cursor(b), 1000u * 4);
}

TEST_F(Audio, LockAcrossTheEndGivesTwoRegionsAndWritesBoth) {
    pl::WaveFormat f = pl::pcm_format(11025, 1, 8);
    pl::SoundBuffer b = make(f, 1000);
    pl::LockedRegion r;
    // 900 + 300 runs 200 bytes past the end of 1000, so the lock splits into 100 bytes at the tail
    // and 200 at the start.
    ASSERT_EQ(a.lock(b, 900, 300, &r), DsResult::ok);
    EXPECT_EQ(r.n1, 100u);
    EXPECT_EQ(r.n2, 200u);
    ASSERT_NE(r.p2, nullptr);
    std::memset(r.p1, 1, r.n1);
    std::memset(r.p2, 2, r.n2);
    pl::LockedRegion second;
    EXPECT_EQ(a.lock(b, 0, 10, &second), DsResult::failed);  // one lock at a time
    ASSERT_EQ(a.unlock(b, r), DsResult::ok);
    pl::LockedRegion all;
    ASSERT_EQ(a.lock(b, 0, 1000, &all), DsResult::ok);
    auto *p = static_cast<std::uint8_t *>(all.p1);
    EXPECT_EQ(all.p2, nullptr);
    EXPECT_EQ(p[0], 2);
    EXPECT_EQ(p[199], 2);
    EXPECT_EQ(p[200], 0x80);  // never written: silence
    EXPECT_EQ(p[899], 0x80);
    EXPECT_EQ(p[900], 1);
    EXPECT_EQ(p[999], 1);
    a.unlock(b, all);
    // A lock may be neither longer than the buffer nor start at its end, even though a range that
    // crosses the end is allowed.
    EXPECT_EQ(a.lock(b, 0, 1001, &r), DsResult::failed);
    EXPECT_EQ(a.lock(b, 1000, 1, &r), DsResult::failed);
}

TEST_F(Audio, ALostBufferAnswersLostUntilRestored) {
    pl::SoundBuffer b = make(pl::pcm_format(44100, 2, 16), 4410 * 4);
    // The fault fires once, at the first lock. The second lock and the play still answer lost
    // because the loss is a state of the buffer that only restore clears in this test.
    hl::fail("ds.lock_lost");
    pl::LockedRegion r;
    EXPECT_EQ(a.lock(b, 0, 16, &r), DsResult::buffer_lost);
    EXPECT_EQ(a.lock(b, 0, 16, &r), DsResult::buffer_lost);
    EXPECT_EQ(a.play(b, false), DsResult::buffer_lost);
    EXPECT_EQ(a.restore(b), DsResult::ok);
    ASSERT_EQ(a.lock(b, 0, 16, &r), DsResult::ok);
    EXPECT_EQ(a.unlock(b, r), DsResult::ok);
}

TEST_F(Audio, AOneShotEndsByItselfAndAReleasedHandleFailsSafely) {
    // 1103 frames at 11025 Hz last just over 100 ms, so the buffer still plays at 90 ms and has
    // ended at 110 ms.
    pl::SoundBuffer b =
        make(pl::pcm_format(11025, 1, 16), 1103 * 2, nullptr, pl::dsb::static_ | pl::dsb::ctrl_volume);
    ASSERT_EQ(a.play(b, false), DsResult::ok);
    std::uint32_t st = 0;
    hl::advance(90);
    a.status(b, &st);
    EXPECT_EQ(st, pl::dss::playing);
    hl::advance(20);
    a.status(b, &st);
    EXPECT_EQ(st, 0u);
    // Running to the end rewinds the cursor, unlike stop, which keeps it.
    EXPECT_EQ(cursor(b), 0u);
    EXPECT_EQ(a.set_pan(b, 100), DsResult::failed);  // made without pan control
    EXPECT_EQ(a.release(b), 0);
    pl::LockedRegion r;
    EXPECT_EQ(a.play(b, false), DsResult::failed);
    EXPECT_EQ(a.lock(b, 0, 2, &r), DsResult::failed);
    EXPECT_EQ(a.status(b, &st), DsResult::failed);
    EXPECT_EQ(a.release(b), -1);
    pl::SoundBuffer again = make(pl::pcm_format(11025, 1, 16), 64);
    EXPECT_NE(again.v, b.v);  // the slot comes back under a new generation
    // The old handle must not reach the new buffer, even though that buffer now occupies its slot.
    EXPECT_EQ(a.status(b, &st), DsResult::failed);
}

TEST_F(Audio, DeviceFormatAtUnityComesOutBitForBit) {
    std::vector<std::int16_t> pcm(44100 * 2);
    // A fixed seed gives the same noise on every run. The unsigned arithmetic wraps by definition,
    // and the upper 16 bits cover the whole sample range, so any rounding or scaling in the mixer
    // would show.
    std::uint32_t seed = 12345;
    for (auto &s : pcm) {
        seed = seed * 1103515245 + 12345;
        s = static_cast<std::int16_t>(seed >> 16);
    }
    hl::audio_clear_capture();
    // The clock does not move between here and play, so this is the index at which the buffer's
    // first sample lands.
    std::size_t at = hl::audio_capture().size();
    pl::SoundBuffer b = make(pl::pcm_format(44100, 2, 16), 44100 * 4, pcm.data());
    a.play(b, false);
    hl::advance(1000);
    std::vector<std::int16_t> cap = hl::audio_capture();
    ASSERT_GE(cap.size(), at + pcm.size());
    EXPECT_TRUE(std::equal(pcm.begin(), pcm.end(), cap.begin() + static_cast<long>(at)));
}

TEST_F(Audio, VolumeAndPanScaleTheLevelAsTheirDecibelsSay) {
    // A constant signal has an RMS equal to its own value, so the measured level is the gain times
    // 20000 whatever part of the buffer is heard.
    std::vector<std::int16_t> dc(4410 * 2, 20000);
    struct Case {
        std::int32_t volume, pan;
        // Volume and pan are in hundredths of a decibel, so the gain is 10^(v / 2000): -602 gives
        // about 0.5. Positive pan lowers the left side and negative pan the right. Volume and pan
        // add up, as in the last case, where the left side gets -863 - 602 = -1465. The value
        // -10000 is expected as silence.
        double left, right;
    } cases[] = {{-249, 0, std::pow(10, -249 / 2000.0), std::pow(10, -249 / 2000.0)},
                 {-863, 0, std::pow(10, -863 / 2000.0), std::pow(10, -863 / 2000.0)},
                 {-10000, 0, 0, 0},
                 {0, 602, std::pow(10, -602 / 2000.0), 1},
                 {0, -602, 1, std::pow(10, -602 / 2000.0)},
                 {0, 10000, 0, 1},
                 {0, -10000, 1, 0},
                 {-863, 602, std::pow(10, -1465 / 2000.0), std::pow(10, -863 / 2000.0)}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.volume << " " << c.pan);
        pl::SoundBuffer b = make(pl::pcm_format(44100, 2, 16), 4410 * 4, dc.data());
        ASSERT_EQ(a.set_volume(b, c.volume), DsResult::ok);
        ASSERT_EQ(a.set_pan(b, c.pan), DsResult::ok);
        hl::audio_clear_capture();
        a.play(b, true);
        hl::advance(100);
        a.stop(b);
        std::vector<std::int16_t> cap = hl::audio_capture();
        ASSERT_EQ(cap.size(), 4410u * 2);
        // The tolerance is 0.1 % of the level plus half a step for rounding. The fixed part is
        // what remains when the expected level is 0.
        EXPECT_NEAR(zt::rms(zt::channel(cap, 0)), 20000 * c.left, 20000 * c.left * 0.001 + 0.5);
        EXPECT_NEAR(zt::rms(zt::channel(cap, 1)), 20000 * c.right, 20000 * c.right * 0.001 + 0.5);
        a.release(b);
    }
    // This buffer has the volume and pan controls, so the failures below come from the range:
    // volume runs from -10000 to 0, and pan may not exceed 10000.
    pl::SoundBuffer b = make(pl::pcm_format(44100, 2, 16), 64);
    EXPECT_EQ(a.set_volume(b, 1), DsResult::failed);
    EXPECT_EQ(a.set_volume(b, -10001), DsResult::failed);
    EXPECT_EQ(a.set_pan(b, 10001), DsResult::failed);
}

TEST_F(Audio, TheSumSaturates) {
    std::vector<std::int16_t> loud(441 * 2, 30000);
    pl::SoundBuffer b1 = make(pl::pcm_format(44100, 2, 16), 441 * 4, loud.data());
    pl::SoundBuffer b2 = make(pl::pcm_format(44100, 2, 16), 441 * 4, loud.data());
    hl::audio_clear_capture();
    a.play(b1, false);
    a.play(b2, false);
    hl::advance(10);
    std::vector<std::int16_t> cap = hl::audio_capture();
    ASSERT_EQ(cap.size(), 441u * 2);
    // 30000 + 30000 = 60000 must clamp to 32767. Wrapping to 16 bits would give -5536 instead.
    for (std::int16_t s : cap) ASSERT_EQ(s, 32767);
}

TEST_F(Audio, AnUpsampledSineKeepsItsPitchWithImagesBelowMinus35Decibels) {
    const double f = 1000;
    for (int bits : {16, 8}) {
        SCOPED_TRACE(bits);
        std::vector<std::int16_t> s = zt::sine16(f, 11025, 11025, 1);
        std::vector<std::uint8_t> bytes;
        for (std::int16_t v : s) {
            if (bits == 8) {
                // 8-bit samples are unsigned around 128, while 16-bit ones are signed and stored
                // low byte first.
                bytes.push_back(static_cast<std::uint8_t>((v >> 8) + 128));
            } else {
                bytes.push_back(static_cast<std::uint8_t>(v & 0xFF));
                bytes.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
            }
        }
        pl::SoundBuffer b = make(pl::pcm_format(11025, 1, static_cast<std::uint16_t>(bits)),
                                 static_cast<std::uint32_t>(bytes.size()), bytes.data());
        hl::audio_clear_capture();
        a.play(b, true);
        hl::advance(1000);
        a.stop(b);
        std::vector<double> left = zt::channel(hl::audio_capture(), 0);
        ASSERT_EQ(left.size(), 44100u);
        double wanted = zt::goertzel(left, f, 44100);
        // Linear interpolation takes 2.3 % off a tenth of the source rate; the pitch stays.
        EXPECT_NEAR(wanted, 16000 * 0.977, 16000 * 0.01);
        // Over one second of samples, tones 3 Hz apart separate cleanly, so a shift in pitch would
        // move energy into these neighbours.
        EXPECT_LT(zt::goertzel(left, f - 3, 44100), wanted * 0.05);
        EXPECT_LT(zt::goertzel(left, f + 3, 44100), wanted * 0.05);
        // Upsampling leaves mirror images around multiples of the source rate, here at 10025,
        // 12025 and 21050 Hz. The -35 dB limit is about 1.8 % of the wanted amplitude.
        for (double image : {11025 - f, 11025 + f, 22050 - f}) {
            double level = zt::goertzel(left, image, 44100);
            EXPECT_LT(20 * std::log10(level / wanted), -35.0) << image << " Hz";
        }
        a.release(b);
    }
}

TEST_F(Audio, TheLastFrameOfALoopingResampledBufferBlendsTowardFrameZero) {
    // Four frames at a quarter of the device rate: every device frame is a quarter further on.
    const std::int32_t left[4] = {16384, 0, 0, -16384}, right[4] = {-8192, 0, 0, 8192};
    for (int bits : {16, 8})
        for (int channels : {1, 2}) {
            SCOPED_TRACE(testing::Message() << bits << " bits, " << channels << " channels");
            std::vector<std::uint8_t> bytes;
            for (int k = 0; k < 4; ++k)
                for (int c = 0; c < channels; ++c) {
                    std::int32_t v = c ? right[k] : left[k];
                    if (bits == 8) {
                        bytes.push_back(static_cast<std::uint8_t>((v >> 8) + 128));
                    } else {
                        bytes.push_back(static_cast<std::uint8_t>(v & 0xFF));
                        bytes.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
                    }
                }
            pl::WaveFormat f =
                pl::pcm_format(11025, static_cast<std::uint16_t>(channels), static_cast<std::uint16_t>(bits));
            for (bool looping : {true, false}) {
                SCOPED_TRACE(looping ? "looping" : "once");
                pl::SoundBuffer b = make(f, static_cast<std::uint32_t>(bytes.size()), bytes.data());
                hl::audio_clear_capture();
                a.play(b, looping);
                hl::advance(1);  // 44 device frames: nearly three laps
                std::vector<std::int16_t> cap = hl::audio_capture();
                ASSERT_EQ(cap.size(), 44u * 2);
                for (int ch = 0; ch < 2; ++ch) {
                    // A mono source plays on both sides, so the right output is then compared with
                    // the left data.
                    const std::int32_t *s = ch && channels == 2 ? right : left;
                    // A one-shot has only 4 * 4 = 16 device frames of sound to compare; a looping
                    // buffer is checked over all 44.
                    for (int i = 0; i < (looping ? 44 : 16); ++i) {
                        // Past the last frame a loop blends toward frame 0, while a one-shot holds
                        // frame 3. At i = 13, k is 3: looping gives -16384 + 32768 / 4 = -8192,
                        // and once gives -16384.
                        int k = i / 4 % 4, next = k == 3 ? (looping ? 0 : 3) : k + 1;
                        std::int32_t want = s[k] + (s[next] - s[k]) * (i % 4) / 4;
                        ASSERT_EQ(cap[2 * i + ch], want) << "device frame " << i << ", channel " << ch;
                    }
                }
                a.release(b);
            }
        }
}

TEST_F(Audio, SetFrequencyChangesTheRateFromTheCurrentCursor) {
    pl::WaveFormat f = pl::pcm_format(22050, 1, 16);
    pl::SoundBuffer b = make(f, 22050 * 2);
    a.play(b, true);
    hl::advance(100);
    ASSERT_EQ(a.set_frequency(b, 11025), DsResult::ok);
    hl::advance(100);
    // The first 100 ms count at the old rate and the next at the new one: 2205 + 1102 frames
    // (1102.5 cut), or 6614 bytes. Applying the new rate to the whole time would give a smaller
    // cursor.
    EXPECT_EQ(cursor(b), (2205u + 1102u) * 2);
}

TEST_F(Audio, CallsFromAnotherThreadAreSafe) {
    pl::SoundBuffer b = make(pl::pcm_format(44100, 2, 16), 4410 * 4);
    a.play(b, true);
    std::thread t([&] {
        for (int i = 0; i < 2000; ++i) {
            pl::LockedRegion r;
            // The offset stays a multiple of the 4-byte frame. At i = 1102 it is 17632 of 17640,
            // so that lock wraps and only its first 8 bytes are cleared.
            if (a.lock(b, (i * 16) % (4410 * 4), 16, &r) == DsResult::ok) {
                std::memset(r.p1, 0, r.n1);
                a.unlock(b, r);
            }
            std::uint32_t c;
            a.position(b, &c);
        }
    });
    for (int i = 0; i < 2000; ++i) {
        hl::advance(1);
        // The count is read only to compete with the worker's calls; its value is checked after
        // the join.
        hl::audio_frames_played();
    }
    t.join();
    // One millisecond is 44.1 device frames, and the fraction has to be carried between steps:
    // 2000 steps make 88200 frames, where dropping it each time would make 88000.
    EXPECT_EQ(hl::audio_frames_played(), 2000u * 441 / 10);
}

TEST(AudioDevice, FaultsFailTheNamedCallAndTheCapsAreScripted) {
    pl::AudioService &a = pl::audio();
    // The fault hits the next call only, so the second create_device succeeds.
    hl::fail("ds.create_device");
    EXPECT_EQ(a.create_device(), DsResult::failed);
    ASSERT_EQ(a.create_device(), DsResult::ok);
    EXPECT_EQ(a.create_device(), DsResult::failed);  // once until released
    EXPECT_EQ(a.set_cooperative(pl::Wnd{}), DsResult::failed);
    hl::audio_set_caps(pl::dscaps::primary_8bit | pl::dscaps::primary_mono);
    std::uint32_t caps = 0;
    ASSERT_EQ(a.caps(&caps), DsResult::ok);
    EXPECT_EQ(caps, pl::dscaps::primary_8bit | pl::dscaps::primary_mono);
    pl::SoundBuffer p;
    ASSERT_EQ(a.create_buffer(pl::dsb::primary, 0, nullptr, &p), DsResult::ok);
    // With only 22050 Hz on the list, the two set_format calls differ in nothing but the rate.
    hl::audio_set_rates({22050});
    EXPECT_EQ(a.set_format(p, pl::pcm_format(44100, 1, 8)), DsResult::failed);
    EXPECT_EQ(a.set_format(p, pl::pcm_format(22050, 1, 8)), DsResult::ok);
    EXPECT_EQ(hl::audio_buffer_count(), 1);
    // The primary buffer is still held here; releasing the device takes it along, which brings the
    // count to 0.
    EXPECT_EQ(a.release_device(), 0);
    EXPECT_EQ(hl::audio_buffer_count(), 0);
    EXPECT_FALSE(hl::audio_device_open());
}

TEST(WindowQueue, PostIsSafeFromAnotherThread) {
    hl::display_reset();
    pl::ClassDesc d;
    d.name = "post-test";
    ASSERT_TRUE(pl::win().register_class(d));
    pl::Wnd w = pl::win().create_window("post-test", "", 0, pl::Rect{}, false);
    std::thread t([&] {
        for (int i = 0; i < 1000; ++i) pl::win().post_message(w, pl::msg::user + 1, i, 0);
    });
    int seen = 0;
    pl::Msg m;
    // Peeking does not wait, so the loop polls while the thread is still posting. Other messages
    // are taken off and ignored, and the running number in wp shows that none is lost, doubled or
    // out of order.
    while (seen < 1000) {
        if (pl::win().peek_message(&m, true) && m.msg == pl::msg::user + 1) {
            EXPECT_EQ(m.wp, static_cast<pl::WParam>(seen));
            ++seen;
        }
    }
    t.join();
    pl::win().destroy_window(w);
}

}  // namespace
