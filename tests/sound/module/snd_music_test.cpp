// Music: the refill's arithmetic, continuity of the stream against a straight render whatever the
// timer's steps and the lock's spells, the name dispatch, play, stop, pause and free with their
// ids, the tracker's songs and activation, and the refill under failing allocations and threads.
#include <atomic>
#include <condition_variable>
#include <random>
#include <thread>

#include "tests/sound/module/snd_music_support.h"

namespace {

using snt::SndTest;

// Runs the music calls on two predictable sources: SONG.S3M, a tracker song with a straight render
// to compare against, and test streams behind the MP3 operations whose bytes follow a formula.
// Tests call init() themselves, so that one can set the device caps first. They then load an id,
// play it, alternate clock steps with zr_snd_music_update and compare the capture, which
// play_fresh lines up with the song's start. A straight render uses the module's own player, so it
// is made before init().
class SndMusic : public SndTest {
  protected:
    void SetUp() override {
        SndTest::SetUp();
        snt::install_test_mp3();
        snt::write_bytes("SONG.S3M", writers::s3m_write(snt::varied_song()));
    }
    void TearDown() override {
        // Base teardown comes first, while the close operation is still installed for any stream
        // left open.
        SndTest::TearDown();
        snt::remove_test_mp3();
    }
    // Plays `id` from a cleared capture.
    void play_fresh(int id) {
        // Cleared before play so that sample 0 of the capture is the first sample heard from the
        // song.
        hl::audio_clear_capture();
        ASSERT_EQ(zr_snd_music_play(id), 1);
    }
    // Random steps of 1..max_step ms between refills for `ms`.
    static void random_refills(std::uint32_t ms, int id, std::uint32_t max_step, std::uint32_t seed) {
        // The last step may begin 1 ms before the end, so the clock runs over by up to max_step -
        // 1 ms; the expected render must be that much longer.
        std::mt19937 rng(seed);
        std::uint32_t end = hl::now() + ms;
        while (hl::now() < end) {
            hl::advance(1 + rng() % max_step);
            zr_snd_music_update(id);
        }
    }
    // Copies the whole stream buffer. A lock from offset 0 over the full size does not wrap, so
    // the first region holds everything; a failed lock gives an empty vector.
    std::vector<std::uint8_t> stream_bytes() {
        pl::LockedRegion r;
        std::vector<std::uint8_t> out;
        if (pl::audio().lock(zr_snd_stream_buffer(), 0, g_snd.output_size, &r) != pl::DsResult::ok)
            return out;
        auto *p = static_cast<std::uint8_t *>(r.p1);
        out.assign(p, p + r.n1);
        pl::audio().unlock(zr_snd_stream_buffer(), r);
        return out;
    }
};

// Blocks are numbered 0 to 9. The span starts at the write block and stops before the play block,
// or at the end of the ring when play lies behind: play 3 and write 8 fill 8 and 9, and blocks 0
// to 2 are left for the next call. Equal numbers mean nothing is due.
TEST(SndRefill, TheSpanRunsFromTheWriteBlockToThePlayBlockOrTheEnd) {
    struct Case {
        int play, write;
        int due, first, count, next_write;
    } cases[] = {
        {3, 8, 1, 8, 2, 0}, {5, 2, 1, 2, 3, 5}, {4, 4, 0, 0, 0, 4}, {0, 9, 1, 9, 1, 0}, {9, 0, 1, 0, 9, 9}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.play << " " << c.write);
        int first = -1, count = -1;
        EXPECT_EQ(zr_snd_refill_span(c.play, c.write, &first, &count), c.due);
        if (!c.due) continue;
        EXPECT_EQ(first, c.first);
        EXPECT_EQ(count, c.count);
        int w = first + count > 9 ? 0 : first + count;
        EXPECT_EQ(w, c.next_write);
    }
}

TEST_F(SndMusic, ATrackerSongStreamsExactlyAsItsStraightRenderWhateverTheTimersSteps) {
    std::vector<std::int16_t> want = snt::straight_render(snt::varied_song(), 13);
    ASSERT_EQ(init(), 1);
    int id = zr_snd_music_load("SONG.S3M");
    ASSERT_EQ(id, 1);
    play_fresh(id);
    // Steps stay below 900 ms: the stream holds ten blocks of 100 ms and the one being played is
    // not rewritten, so only nine can be ready ahead.
    random_refills(12000, id, 899, 1);
    std::vector<std::int16_t> cap = hl::audio_capture();
    ASSERT_GE(cap.size(), 12u * 44100 * 2);
    EXPECT_EQ(snt::first_difference(cap, want), SIZE_MAX);
    EXPECT_GT(zt::rms(zt::channel(cap, 0)), 500);
}

TEST_F(SndMusic, AStreamBehindTheMp3OperationsStreamsExactly) {
    ASSERT_EQ(init(), 1);
    int id = zr_snd_music_load("MUSIC\\THEME.MP3");
    EXPECT_EQ(id, 0);  // no such file
    zt::write_file("THEME.MP3", "mp3");
    id = zr_snd_music_load("THEME.mp3");
    ASSERT_EQ(id, 1);
    ASSERT_NE(snt::g_last_stream, nullptr);
    // A song loaded by name loops; one taken from the play list does not, so that its end can
    // bring the next.
    EXPECT_TRUE(snt::g_last_stream->loop);
    play_fresh(id);
    EXPECT_EQ(snt::g_last_stream->volume, 75);
    random_refills(10000, id, 899, 2);
    std::vector<std::int16_t> cap = hl::audio_capture();
    std::vector<std::int16_t> want = snt::test_stream_samples(11 * 44100);
    ASSERT_GE(cap.size(), 10u * 44100 * 2);
    EXPECT_EQ(snt::first_difference(cap, want), SIZE_MAX);
    zr_snd_set_music_volume(40);
    EXPECT_EQ(snt::g_last_stream->volume, 40);
    EXPECT_EQ(zr_snd_music_set_pan(id, -150), 1);
    EXPECT_EQ(snt::g_last_stream->pan, -100);
    EXPECT_EQ(zr_snd_music_free(id), 1);
    EXPECT_EQ(snt::g_test_streams_open, 0);
}

// Holds the music lock on a thread of its own while asked to.
class LockHolder {
  public:
    // The thread that locks a std::mutex has to be the one that unlocks it, so this thread does
    // both and hold() only states a wish in want_. held_ records what is done, and m_ guards the
    // flags, not the music.
    LockHolder()
        : thread_([this] {
              std::unique_lock<std::mutex> g(m_);
              while (!quit_) {
                  cv_.wait(g, [this] { return quit_ || want_ != held_; });
                  if (want_ && !held_) {
                      snd_music_mutex().lock();
                      held_ = true;
                  } else if (!want_ && held_) {
                      snd_music_mutex().unlock();
                      held_ = false;
                  }
                  cv_.notify_all();
              }
              if (held_) snd_music_mutex().unlock();
          }) {}
    ~LockHolder() {
        {
            // The flag is set under m_ so that the thread cannot miss it between its test and its
            // wait; m_ is released before join, since the thread needs it to leave the wait.
            std::lock_guard<std::mutex> g(m_);
            quit_ = true;
        }
        cv_.notify_all();
        thread_.join();
    }
    // Returns only once the lock is really taken or released, so the next refill's answer is
    // certain. A caller that itself holds the music lock would wait here for ever with on set.
    void hold(bool on) {
        std::unique_lock<std::mutex> g(m_);
        want_ = on;
        cv_.notify_all();
        cv_.wait(g, [this] { return held_ == want_; });
    }

  private:
    std::mutex m_;
    std::condition_variable cv_;
    bool want_ = false, held_ = false, quit_ = false;
    // Declared last: members are built in this order, and the thread uses the mutex, the condition
    // and the flags as soon as it starts.
    std::thread thread_;
};

TEST_F(SndMusic, RefillsSkippedWhileAnotherThreadHoldsTheLockLoseNothing) {
    std::vector<std::int16_t> want = snt::straight_render(snt::varied_song(), 11);
    ASSERT_EQ(init(), 1);
    int id = zr_snd_music_load("SONG.S3M");
    play_fresh(id);
    LockHolder other;
    std::mt19937 rng(3);
    int refused = 0;
    while (hl::now() < 10000) {
        // A refill, then a spell of up to 0.8 s with the lock held elsewhere.
        hl::advance(10);
        zr_snd_music_update(id);
        // A spell of at most 799 is walked in whole 10 ms steps, so 790 ms plus the 10 before the
        // refill keep the gap at 800, within the 900 ms rendered ahead.
        std::uint32_t spell = rng() % 800;
        other.hold(true);
        for (std::uint32_t t = 0; t + 10 <= spell; t += 10) {
            hl::advance(10);
            // The refill does not wait for the lock: it answers 0 at once and leaves the due
            // blocks to the next one.
            refused += zr_snd_music_update(id) == 0;
        }
        other.hold(false);
    }
    EXPECT_GT(refused, 100);
    std::vector<std::int16_t> cap = hl::audio_capture();
    ASSERT_GE(cap.size(), 9u * 44100 * 2);
    EXPECT_EQ(snt::first_difference(cap, want), SIZE_MAX);
}

TEST_F(SndMusic, AfterASpellAboveNineTenthsTheSongGoesOnWhereRenderingStopped) {
    std::vector<std::int16_t> want = snt::straight_render(snt::varied_song(), 8);
    ASSERT_EQ(init(), 1);
    int id = zr_snd_music_load("SONG.S3M");
    play_fresh(id);
    snt::SndTest::refill_for(2000, id);
    {
        LockHolder other;
        other.hold(true);
        // With no refill the device circles the one-second buffer and repeats old blocks, which is
        // the stale part the checks below skip.
        for (int i = 0; i < 150; ++i) {  // 1.5 s without a refill
            hl::advance(10);
            EXPECT_EQ(zr_snd_music_update(id), 0);
        }
        other.hold(false);
    }
    snt::SndTest::refill_for(3000, id);
    std::vector<std::int16_t> cap = hl::audio_capture();
    // What was rendered before the spell plays in order (2 s refilled, one second ahead) ...
    std::size_t a = snt::first_difference(cap, want);
    ASSERT_NE(a, SIZE_MAX);
    // 2 s refilled are 176400 samples and eight blocks of 8820 are rendered ahead, so the first
    // mismatch must not come before 246960.
    EXPECT_GE(a, 2u * 44100 * 2 + 2 * 4410 * 8);
    // ... and once refills run again, the song goes on from the first frame not yet heard, whole.
    std::size_t b = SIZE_MAX;
    // a is the place in the song where the capture left it. Each offset is tried against the song
    // from a; a match of one block, 8820 samples, or to the end (SIZE_MAX) counts. Steps of 2 keep
    // the channels aligned.
    for (std::size_t at = a; at + 4410 * 2 < cap.size(); at += 2)
        if (snt::first_difference(cap, want, at, a) >= 4410 * 2) {
            b = at;
            break;
        }
    ASSERT_NE(b, SIZE_MAX);
    EXPECT_LT(b - a, 2u * 44100 * 2);  // the stale part lasts less than the spell plus a block
    EXPECT_EQ(snt::first_difference(cap, want, b, a), SIZE_MAX);
}

TEST_F(SndMusic, ALostStreamIsRestoredAndARefillInsideALockedOperationWaits) {
    std::vector<std::int16_t> want = snt::straight_render(snt::varied_song(), 4);
    ASSERT_EQ(init(), 1);
    int id = zr_snd_music_load("SONG.S3M");
    play_fresh(id);
    snt::SndTest::refill_for(500, id);
    hl::fail("ds.lock_lost");  // the next copy finds the buffer lost: restored, copied again
    snt::SndTest::refill_for(500, id);
    {
        SndLock held;  // a timer that fires inside a window-thread operation
        hl::advance(10);
        // Refused even though the lock is this thread's own, so a timer firing here cannot enter
        // half-done work.
        EXPECT_EQ(zr_snd_music_update(id), 0);
    }
    snt::SndTest::refill_for(2000, id);
    EXPECT_EQ(snt::first_difference(hl::audio_capture(), want), SIZE_MAX);
}

TEST_F(SndMusic, BoxesAskedForUnderTheLockShowOnceItIsLetGo) {
    ASSERT_EQ(init(), 1);
    {
        SndLock held;
        EXPECT_EQ(zr_snd_music_load("NONE.S3M"), 0);
        EXPECT_TRUE(hl::boxes().empty());  // the refill must not wait behind a box
    }
    ASSERT_EQ(hl::boxes().size(), 1u);
    EXPECT_EQ(hl::boxes()[0].text, "File not found NONE.S3M");
}

TEST_F(SndMusic, MutingEveryChannelSilencesTheSongAndUnmutingBringsItBack) {
    ASSERT_EQ(init(), 1);
    int id = zr_snd_music_load("SONG.S3M");
    play_fresh(id);
    snt::SndTest::refill_for(500, id);
    zr_snd_mute_music_channel(256, 1);
    snt::SndTest::refill_for(2000, id);  // the second rendered before the mute plays out first
    std::vector<std::int16_t> cap = hl::audio_capture();
    EXPECT_GT(zt::rms(zt::channel(cap, 0, 0, 44100)), 500);
    // The capture is 2.5 s and at most one second rendered before the mute still plays, so from
    // about 1.5 s on it is silent; this reads the last half second.
    EXPECT_LT(zt::rms(zt::channel(cap, 0, cap.size() / 2 - 22050)), 1);
    zr_snd_mute_music_channel(256, 0);
    hl::audio_clear_capture();
    snt::SndTest::refill_for(2000, id);
    EXPECT_GT(zt::rms(zt::channel(hl::audio_capture(), 0, 44100)), 500);
}

TEST_F(SndMusic, NamesAreDispatchedByTheirExtension) {
    ASSERT_EQ(init(), 1);
    zt::write_file("song.s3m", std::string(writers::s3m_write(snt::varied_song()).size(), 'x'));
    snt::write_bytes("low.s3m", writers::s3m_write(snt::varied_song()));
    zt::write_file("TUNE.WAV", "x");
    zt::write_file("BAD.MP3", "x");
    struct Case {
        const char *name;
        bool loads;
        const char *box;
    } cases[] = {{"low.s3m", true, nullptr},
                 {"song.s3m", false, "Could not load song.s3m"},
                 {"TUNE.WAV", false, nullptr},
                 {"NONE.S3M", false, "File not found NONE.S3M"},
                 {"BAD.MP3", false, "Could not load BAD.MP3"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        hl::clear_boxes();
        int id = zr_snd_music_load(c.name);
        EXPECT_EQ(id != 0, c.loads);
        if (c.box) {
            ASSERT_EQ(hl::boxes().size(), 1u);
            EXPECT_EQ(hl::boxes()[0].text, c.box);
            EXPECT_EQ(hl::boxes()[0].caption, "Error");
        } else {
            EXPECT_TRUE(hl::boxes().empty());
        }
        if (id) {
            EXPECT_EQ(g_snd.music[id - 1].type, ZR_MUSIC_TRACKER);
        }
    }
    snt::remove_test_mp3();  // an empty table of operations loads no MP3 at all
    zt::write_file("GOOD.MP3", "x");
    hl::clear_boxes();
    EXPECT_EQ(zr_snd_music_load("GOOD.MP3"), 0);
    EXPECT_TRUE(box_with("Could not load GOOD.MP3"));
}

TEST_F(SndMusic, PlayStopAndFreeFollowThePlayingId) {
    ASSERT_EQ(init(), 1);
    int a = zr_snd_music_load("SONG.S3M");
    zt::write_file("B.MP3", "x");
    int b = zr_snd_music_load("B.MP3");
    ASSERT_EQ(a, 1);
    ASSERT_EQ(b, 2);
    EXPECT_EQ(zr_snd_music_play(0), 0);
    EXPECT_EQ(zr_snd_music_play(7), 0);  // a free entry
    EXPECT_EQ(zr_snd_music_requested(), 0);
    EXPECT_EQ(zr_snd_music_play(11), 0);  // beyond the table
    ASSERT_EQ(zr_snd_music_play(a), 1);
    EXPECT_EQ(zr_snd_music_playing(), a);
    EXPECT_EQ(zr_snd_music_play(b), 0);  // stop first
    EXPECT_EQ(zr_snd_music_playing(), a);
    EXPECT_EQ(zr_snd_music_requested(), b);
    EXPECT_EQ(zr_snd_music_stop(b), 1);  // any id stops what plays
    EXPECT_EQ(zr_snd_music_playing(), 0);
    EXPECT_FALSE(g_snd.song_active);
    EXPECT_EQ(zr_snd_music_stop(a), 0);  // nothing plays
    EXPECT_EQ(zr_snd_music_update(a), 0);
    // Stopping fills the whole buffer with silence; the device keeps looping it and would
    // otherwise repeat the last second.
    for (std::uint8_t byte : stream_bytes()) ASSERT_EQ(byte, 0);
    play_fresh(a);
    snt::SndTest::refill_for(1500, a);
    EXPECT_EQ(zr_snd_music_free(b), 1);
    EXPECT_EQ(snt::g_test_streams_open, 0);
    EXPECT_EQ(zr_snd_music_free(a), 1);  // stops it first
    EXPECT_EQ(zr_snd_music_playing(), 0);
    EXPECT_EQ(zr_snd_music_free(0), 0);
    EXPECT_EQ(zr_snd_music_free(11), 0);
    EXPECT_EQ(zr_snd_music_free(a), 1);  // a free entry frees nothing
}

TEST_F(SndMusic, ARestartedSongBeginsAgain) {
    std::vector<std::int16_t> want = snt::straight_render(snt::varied_song(), 3);
    ASSERT_EQ(init(), 1);
    int id = zr_snd_music_load("SONG.S3M");
    ASSERT_EQ(zr_snd_music_play(id), 1);
    snt::SndTest::refill_for(1700, id);
    zr_snd_music_stop(id);
    play_fresh(id);
    snt::SndTest::refill_for(2500, id);
    EXPECT_EQ(snt::first_difference(hl::audio_capture(), want), SIZE_MAX);
}

TEST_F(SndMusic, PauseFillsTheStreamWithSilenceAndResumeGoesOnWhereRenderingStopped) {
    std::vector<std::int16_t> want = snt::straight_render(snt::varied_song(), 6);
    ASSERT_EQ(init(), 1);
    int id = zr_snd_music_load("SONG.S3M");
    play_fresh(id);
    snt::SndTest::refill_for(1000, id);  // rendered so far: 1 s at start + 1 s of refills
    ASSERT_EQ(zr_snd_music_pause(id, true), 1);
    for (std::uint8_t byte : stream_bytes()) ASSERT_EQ(byte, 0);
    EXPECT_EQ(zr_snd_music_playing(), id);
    hl::audio_clear_capture();
    ASSERT_EQ(zr_snd_music_pause(id, false), 1);
    snt::SndTest::refill_for(2000, id);
    std::vector<std::int16_t> cap = hl::audio_capture();
    // The second rendered ahead was overwritten by the silence and is not rendered again, so the
    // capture starts 2 s into the song, at sample 176400.
    EXPECT_EQ(snt::first_difference(cap, want, 0, 2 * 44100 * 2), SIZE_MAX);
    EXPECT_EQ(zr_snd_music_pause(0, true), 0);
    EXPECT_EQ(zr_snd_music_pause(12, true), 0);
}

TEST_F(SndMusic, EightBitOutputPausesWith0x80Bytes) {
    // No 16-bit capability is offered, so init() settles on 8-bit output. Those samples are
    // unsigned, and silence is their midpoint 0x80 rather than 0.
    hl::audio_set_caps(pl::dscaps::primary_stereo);
    ASSERT_EQ(init(), 1);
    int id = zr_snd_music_load("SONG.S3M");
    ASSERT_EQ(zr_snd_music_play(id), 1);
    snt::SndTest::refill_for(300, id);
    zr_snd_music_pause(id, true);
    for (std::uint8_t byte : stream_bytes()) ASSERT_EQ(byte, 0x80);
    zr_snd_music_pause(id, false);
    zr_snd_music_stop(id);
    for (std::uint8_t byte : stream_bytes()) ASSERT_EQ(byte, 0x80);
}

TEST_F(SndMusic, AFreedRequestIsForgottenSoMusicOnPlaysNothingStale) {
    ASSERT_EQ(init(), 1);
    zr_snd_toggle_music();  // off
    int a = zr_snd_music_load("SONG.S3M");
    // With music off the play is refused, but its id is remembered for the moment music comes
    // back.
    EXPECT_EQ(zr_snd_music_play(a), 0);
    EXPECT_EQ(zr_snd_music_requested(), a);
    zr_snd_music_free(a);  // the next level frees it ...
    // If freeing left the request in place, music on would ask for an entry that is empty or holds
    // another song.
    EXPECT_EQ(zr_snd_music_requested(), 0);
    EXPECT_EQ(zr_snd_music_load("NONE.S3M"), 0);  // ... and its music fails to load
    zr_snd_toggle_music();                        // F2: on
    EXPECT_EQ(zr_snd_music_playing(), 0);
    int c = zr_snd_music_load("SONG.S3M");
    EXPECT_EQ(c, a);  // the same entry, taken again
    ASSERT_EQ(zr_snd_music_play(c), 1);
    snt::SndTest::refill_for(500, c);

    // A request made while music is off is served when it comes back on.
    zr_snd_music_stop(c);
    zr_snd_toggle_music();
    EXPECT_EQ(zr_snd_music_play(c), 0);
    zr_snd_toggle_music();
    EXPECT_EQ(zr_snd_music_playing(), c);
    // Off pauses what plays and keeps it playing in the table; on resumes it.
    zr_snd_toggle_music();
    EXPECT_EQ(zr_snd_music_playing(), c);
    for (std::uint8_t byte : stream_bytes()) ASSERT_EQ(byte, 0);
    zr_snd_set_music_volume(60);  // switches music on
    EXPECT_EQ(music_on, 1);
    EXPECT_EQ(music_volume, 60);
    MOD_STATUS_RECORD st{};
    mod_get_status(&st);
    // Full volume is 131072, so 60 percent is 7864320 / 100 = 78643 in whole numbers.
    EXPECT_EQ(st.master_volume, 60u * 131072 / 100);
    EXPECT_EQ(st.seq_flags & MOD_SEQ_RUNNING, MOD_SEQ_RUNNING);
}

TEST_F(SndMusic, TwoTrackerSongsKeepTheirOwnBlocksAndFreeInEitherOrder) {
    std::vector<std::int16_t> want = snt::straight_render(snt::varied_song(), 3);
    for (bool first_freed_first : {true, false}) {
        SCOPED_TRACE(first_freed_first);
        ASSERT_EQ(init(), 1);
        int a = zr_snd_music_load("SONG.S3M");
        int b = zr_snd_music_load("SONG.S3M");
        ASSERT_NE(a, b);
        // Both ids come from the same file yet have a block each, so freeing one must not touch
        // the other.
        EXPECT_NE(g_snd.music[a - 1].handle, g_snd.music[b - 1].handle);
        play_fresh(b);
        snt::SndTest::refill_for(2000, b);
        EXPECT_EQ(snt::first_difference(hl::audio_capture(), want), SIZE_MAX);
        if (first_freed_first) {
            EXPECT_EQ(zr_snd_music_free(a), 1);  // not the playing one: b plays on
            EXPECT_EQ(zr_snd_music_playing(), b);
            snt::SndTest::refill_for(200, b);
            EXPECT_EQ(zr_snd_music_free(b), 1);
        } else {
            EXPECT_EQ(zr_snd_music_free(b), 1);
            EXPECT_EQ(zr_snd_music_free(a), 1);
        }
        hl::clear_boxes();
        EXPECT_EQ(zr_snd_deinit(), 1);
        EXPECT_TRUE(hl::boxes().empty());  // the song pool was empty
        EXPECT_EQ(zr_mem_get_allocated(), heap_before);
    }
}

TEST_F(SndMusic, ShutdownWithMusicLoadedAndPlayingShowsNothingAndEmptiesTheHeap) {
    ASSERT_EQ(init(), 1);
    int a = zr_snd_music_load("SONG.S3M");
    zr_snd_music_load("SONG.S3M");
    zt::write_file("B.MP3", "x");
    zr_snd_music_load("B.MP3");
    zr_snd_music_play(a);
    snt::SndTest::refill_for(300, a);
    // Nothing was stopped or freed by the test: deinit has to stop the song, close the stream,
    // free all three entries and release the device's buffers.
    EXPECT_EQ(zr_snd_deinit(), 1);
    EXPECT_TRUE(hl::boxes().empty());
    EXPECT_EQ(zr_mem_get_allocated(), heap_before);
    EXPECT_EQ(snt::g_test_streams_open, 0);
    EXPECT_EQ(hl::audio_buffer_count(), 0);
}

TEST_F(SndMusic, TheTenthEntryGrowsTheTableAtOnce) {
    ASSERT_EQ(init(), 1);
    zt::write_file("B.MP3", "x");
    for (int i = 1; i <= 9; ++i) EXPECT_EQ(zr_snd_music_load("B.MP3"), i);
    // Nine entries leave one free; the tenth fills it and doubles the table in the same call, so
    // the eleventh load finds room.
    EXPECT_EQ(zr_snd_music_capacity(), 10);
    EXPECT_EQ(zr_snd_music_load("B.MP3"), 10);
    EXPECT_EQ(zr_snd_music_capacity(), 20);
    EXPECT_EQ(zr_snd_music_load("B.MP3"), 11);
}

TEST_F(SndMusic, PanSetsTheBalance) {
    ASSERT_EQ(init(), 1);
    int id = zr_snd_music_load("SONG.S3M");
    zr_snd_music_play(id);
    struct Case {
        int pan;
        std::uint16_t balance;
    } cases[] = {{-100, 0}, {0, 128}, {100, 256}, {-300, 0}, {50, 192}};
    // The balance is (pan + 100) * 256 / 200: 50 gives 192 and 0 gives 128. Values outside
    // -100..100 are clamped first, so -300 gives 0.
    for (const Case &c : cases) {
        ASSERT_EQ(zr_snd_music_set_pan(id, c.pan), 1);
        MOD_STATUS_RECORD st{};
        mod_get_status(&st);
        EXPECT_EQ(st.balance, c.balance) << c.pan;
    }
    zr_snd_set_interpolation(8);
    MOD_STATUS_RECORD st{};
    mod_get_status(&st);
    EXPECT_EQ(st.output_format, MOD_FMT_16BIT | MOD_FMT_STEREO | MOD_FMT_SIGNED | 8);
}

class SndMusicPassThrough : public SndMusic {
  protected:
    void SetUp() override {
        // Set before the base set-up, which has to see it already; the tests here make the crt
        // allocation calls fail.
        heap = false;
        SndMusic::SetUp();
    }
};

TEST_F(SndMusicPassThrough, AFailedActivationPlaysNothingAndKeepsTheSong) {
    ASSERT_EQ(init(), 1);
    int id = zr_snd_music_load("SONG.S3M");
    ASSERT_NE(id, 0);
    // Armed after the load so that the song is in memory and only its activation fails.
    hl::fail("crt.malloc", 0);
    hl::fail("crt.calloc", 0);
    EXPECT_EQ(zr_snd_music_play(id), 0);
    EXPECT_EQ(zr_snd_music_playing(), 0);
    EXPECT_EQ(g_snd.music[id - 1].type, ZR_MUSIC_TRACKER);
    EXPECT_EQ(zr_snd_music_update(id), 0);
    // The faults are lifted before the retry, which succeeds because the failed activation left
    // the loaded song whole.
    hl::clear_faults();
    std::vector<std::uint8_t> s = stream_bytes();
    for (std::uint8_t byte : s) ASSERT_EQ(byte, 0);
    EXPECT_EQ(zr_snd_music_play(id), 1);
}

TEST_F(SndMusicPassThrough, RefillsNeverAllocate) {
    std::vector<std::int16_t> want = snt::straight_render(snt::varied_song(), 61);
    ASSERT_EQ(init(), 1);
    int id = zr_snd_music_load("SONG.S3M");
    play_fresh(id);
    // Only after play, since activation does allocate. From here a refill that asked for memory
    // would get none, and the capture would leave the render.
    hl::fail("crt.malloc", 0);
    hl::fail("crt.calloc", 0);
    hl::fail("crt.realloc", 0);
    snt::SndTest::refill_for(60000, id);
    hl::clear_faults();
    std::vector<std::int16_t> cap = hl::audio_capture();
    ASSERT_EQ(cap.size(), 60u * 44100 * 2);
    EXPECT_EQ(snt::first_difference(cap, want), SIZE_MAX);
}

TEST_F(SndMusic, TheRefillOnARealThreadKeepsOutOfTheWindowThreadsWay) {
    ASSERT_EQ(init(), 1);
    zt::write_file("B.MP3", "x");
    std::atomic<bool> stop{false};
    std::atomic<int> refills{0};
    std::thread timer([&] {
        while (!stop) {
            // Three ids are tried though the loop below holds one at a time: the calls also hit
            // entries that are empty or just freed.
            for (int id = 1; id <= 3; ++id) refills += zr_snd_music_update(id);
            std::this_thread::yield();
        }
    });
    for (int round = 0; round < 40; ++round) {
        int a = zr_snd_music_load(round % 2 ? "SONG.S3M" : "B.MP3");
        zr_snd_music_play(a);
        for (int i = 0; i < 5; ++i) {
            hl::advance(30);
            // The virtual clock alone gives the other thread no time to run; the real sleep lets
            // refills fall between the window thread's calls.
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        zr_snd_set_music_volume(round % 100);
        zr_snd_set_interpolation(round % 3 * 4);
        if (round % 5 == 0) zr_snd_toggle_music();
        zr_snd_music_stop(a);
        zr_snd_music_free(a);
    }
    // The thread is stopped and joined before deinit, so no refill runs during shutdown or while
    // the heap is counted.
    stop = true;
    timer.join();
    EXPECT_GT(refills.load(), 0);
    EXPECT_EQ(zr_snd_deinit(), 1);
    EXPECT_EQ(zr_mem_get_allocated(), heap_before);
}

}  // namespace

namespace {

class SndList : public snt::SndTest {
  protected:
    // Static because the list's next takes a captureless lambda, which cannot reach a member of
    // the fixture object.
    static inline int picks = 0;
    void SetUp() override {
        SndTest::SetUp();
        snt::install_test_mp3();
        picks = 0;
        zt::write_file("ONE.MP3", "x");
        zt::write_file("TWO.MP3", "x");
        // A count above 0 turns the list on although entries stays null: the replaced next
        // supplies the names, ONE on odd picks and TWO on even ones.
        g_zr_snd_list.count = 2;
        g_zr_snd_list.next = [] { return ++picks % 2 ? "ONE.MP3" : "TWO.MP3"; };
    }
    void TearDown() override {
        SndTest::TearDown();
        g_zr_snd_list = ZR_MP3_LIST{nullptr, 0, 0, -1, 1, 0, 0, nullptr};
        snt::remove_test_mp3();
        snt::g_test_stream_length = 44100 * 4 * 30;
    }
};

TEST_F(SndList, AListSongIsHeardToItsEndBeforeTheNextOneStarts) {
    // 44100 * 4 bytes make a second. Set before the load, because a stream copies the length when
    // it is opened.
    snt::g_test_stream_length = 44100 * 4 * 5 / 2;  // 2.5 s
    ASSERT_EQ(init(), 1);
    int id = zr_snd_music_load("IGNORED.S3M");
    ASSERT_EQ(id, 1);
    EXPECT_EQ(picks, 1);
    EXPECT_FALSE(snt::g_last_stream->loop);
    hl::audio_clear_capture();
    ASSERT_EQ(zr_snd_music_play(id), 1);
    EXPECT_EQ(g_zr_snd_list.advance, 0);
    // While the list song plays, the game's own requests change nothing.
    EXPECT_EQ(zr_snd_music_load("OTHER.S3M"), 1);
    EXPECT_EQ(zr_snd_music_stop(id), 1);
    EXPECT_EQ(zr_snd_music_free(id), 1);
    EXPECT_EQ(zr_snd_music_playing(), id);
    EXPECT_EQ(snt::g_test_streams_open, 1);
    for (int t = 0; t < 450; ++t) {  // 4.5 s of refills, the window's messages handled as they come
        hl::advance(10);
        zr_snd_music_update(1);
        hl::pump();
    }
    // One pick at the load and one at the end of the first song; the second song would last beyond
    // the 4.5 s.
    EXPECT_EQ(picks, 2);
    EXPECT_EQ(snt::g_test_streams_open, 1);
    EXPECT_EQ(zr_snd_music_playing(), 1);
    std::vector<std::int16_t> cap = hl::audio_capture();
    std::vector<std::int16_t> song = snt::test_stream_samples(44100 * 5 / 2);
    std::size_t n = snt::first_difference(cap, song);
    EXPECT_GE(n, song.size());  // the whole first song was heard
    // The second song starts from its beginning after the first one's silence.
    std::size_t second = SIZE_MAX;
    // Both songs yield the same bytes, so the second is found by looking for the first block of
    // the sequence again behind the first song's end.
    for (std::size_t at = song.size(); at + 4410 * 2 < cap.size(); at += 2)
        if (snt::first_difference(cap, song, at, 0) >= 4410 * 2) {
            second = at;
            break;
        }
    ASSERT_NE(second, SIZE_MAX);
    EXPECT_LT(second - song.size(), 2u * 44100 * 2);
    EXPECT_EQ(zr_snd_deinit(), 1);
    EXPECT_EQ(snt::g_test_streams_open, 0);
}

TEST_F(SndList, MusicOnWithNothingPlayingPlaysTheListsFirstId) {
    ASSERT_EQ(init(), 1);
    zr_snd_toggle_music();
    EXPECT_EQ(zr_snd_music_load("X.S3M"), 1);
    // No play was asked for, so switching music on falls back to the list and starts id 1 by
    // itself.
    zr_snd_toggle_music();
    EXPECT_EQ(zr_snd_music_playing(), 1);
}

}  // namespace
