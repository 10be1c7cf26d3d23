// The real MP3 stream behind the music operations, and the play list: its file, its order, its
// shuffle and two songs played through the module into the headless capture.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <random>

#include "sound/module/snd_internal.h"
#include "sound/mp3/mp3.h"
#include "tests/sound/module/snd_music_support.h"

namespace {

// A fixture that cannot be opened gives an empty vector rather than an error. The stream iterators
// read raw bytes, white space included.
std::vector<std::uint8_t> fixture(const std::string &name) {
    std::ifstream in(std::string(ZR_MP3_FIXTURES) + "/" + name + ".mp3", std::ios::binary);
    return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The fixture decoded straight, as the module's stream plays it: 16-bit stereo at 44100 Hz at the
// music volume, to its end.
std::vector<std::int16_t> straight_decode(const std::string &name, int volume) {
    std::vector<std::uint8_t> bytes = fixture(name);
    ZR_SOUND_FORMAT f{16, 2, 44100, 44100};
    MP3_STREAM *s = mp3_open_image(bytes.data(), int(bytes.size()), 1, &f);
    std::vector<std::int16_t> out;
    if (!s) return out;
    mp3_set_volume(s, volume);
    // One tenth of a second: 4410 stereo frames, 8820 samples. mp3_read answers 0 at the end, and
    // the block of that last call is not added, so the result is a whole number of these blocks.
    std::vector<std::int16_t> buf(4410 * 2);
    while (mp3_read(s, buf.data(), int(buf.size() * 2))) out.insert(out.end(), buf.begin(), buf.end());
    mp3_close(s);
    return out;
}

// Returns a sample index, not a frame index, or SIZE_MAX. Steps of 2 keep left against left, so
// from must be even.
size_t find(const std::vector<std::int16_t> &hay, const std::vector<std::int16_t> &needle, size_t from = 0) {
    for (size_t at = from; at + needle.size() <= hay.size(); at += 2) {
        if (std::equal(needle.begin(), needle.end(), hay.begin() + long(at))) return at;
    }
    return SIZE_MAX;
}

// Puts the real decoder and the real play list behind the module. The tests write fixture songs
// into the working directory, play them through the music calls and compare the capture with
// straight_decode.
class SndMp3 : public snt::SndTest {
  protected:
    void SetUp() override {
        SndTest::SetUp();
        g_zr_snd_mp3 = ZR_SND_MP3_OPS{mp3_open, mp3_read, mp3_set_volume, mp3_set_pan, mp3_close, mp3_rewind};
        g_zr_snd_list.next = zr_snd_mp3_list_next;
    }
    void TearDown() override {
        SndTest::TearDown();
        // The list outlives a test, so its entries, count and position are put back to their start
        // values after the base teardown.
        g_zr_snd_list = ZR_MP3_LIST{nullptr, 0, 0, -1, 1, 0, 0, zr_snd_mp3_list_next};
    }
    void put_fixture(const std::string &name, const std::string &as) { snt::write_bytes(as, fixture(name)); }
    void refills(std::uint32_t ms, int id) {
        for (std::uint32_t t = 0; t < ms; t += 10) {
            hl::advance(10);
            zr_snd_music_update(id);
            // Window messages are handled between refills, which the change from one list song to
            // the next relies on.
            hl::pump();
        }
    }
};

TEST_F(SndMp3, AnMp3MusicIdPlaysItsDecodedStreamBitForBit) {
    put_fixture("tones_192", "SONG.MP3");
    ASSERT_EQ(init(), 1);
    int id = zr_snd_music_load("SONG.MP3");
    ASSERT_EQ(id, 1);
    hl::audio_clear_capture();
    ASSERT_EQ(zr_snd_music_play(id), 1);
    // Copied by value, since the getter hands out a pointer, and taken after play so that only the
    // refills are measured.
    const ZR_MEM_STATS before = *zr_mem_get_stats();
    std::mt19937 rng(5);
    std::uint32_t end = hl::now() + 1500;
    while (hl::now() < end) {
        // Uneven steps of 1 to 200 ms from a fixed seed make the refills cover differing numbers
        // of blocks while each run stays repeatable.
        hl::advance(1 + rng() % 200);
        zr_snd_music_update(id);
    }
    const ZR_MEM_STATS after = *zr_mem_get_stats();
    // Playing takes nothing from the heap.
    EXPECT_EQ(after.live_allocs, before.live_allocs);
    EXPECT_EQ(after.net_bytes, before.net_bytes);
    EXPECT_EQ(after.peak_live_allocs, before.peak_live_allocs);
    std::vector<std::int16_t> cap = hl::audio_capture();
    std::vector<std::int16_t> want = straight_decode("tones_192", 75);
    ASSERT_GE(cap.size(), 44100u * 2);
    EXPECT_EQ(snt::first_difference(cap, want), SIZE_MAX);
    // Volume and pan reach the stream's gains.
    auto *stream = static_cast<MP3_STREAM *>(snd_music_entry(id)->handle);
    zr_snd_set_music_volume(40);
    EXPECT_FLOAT_EQ(stream->volume, 0.40f);
    EXPECT_EQ(zr_snd_music_set_pan(id, 50), 1);
    // Pan scales one side linearly: 50 leaves half of the left, 0.40 * 0.5 = 0.20, and the right
    // keeps the full volume.
    EXPECT_FLOAT_EQ(stream->left_gain, 0.20f);
    EXPECT_FLOAT_EQ(stream->right_gain, 0.40f);
    EXPECT_EQ(zr_snd_music_free(id), 1);
}

TEST_F(SndMp3, AStoppedMp3PlayedAgainStartsFromItsBeginning) {
    put_fixture("tones_192", "SONG.MP3");
    ASSERT_EQ(init(), 1);
    int id = zr_snd_music_load("SONG.MP3");
    ASSERT_EQ(id, 1);
    ASSERT_EQ(zr_snd_music_play(id), 1);
    refills(700, id);  // decoded so far: 1.7 s of the 2 s song
    ASSERT_EQ(zr_snd_music_stop(id), 1);
    hl::audio_clear_capture();
    // Without a rewind here the stream would go on from 1.7 s and differ from the straight decode
    // at once.
    ASSERT_EQ(zr_snd_music_play(id), 1);
    refills(1500, id);
    std::vector<std::int16_t> cap = hl::audio_capture();
    std::vector<std::int16_t> want = straight_decode("tones_192", 75);
    ASSERT_GE(cap.size(), 44100u * 3 / 2 * 2);
    EXPECT_GT(zt::rms(zt::channel(cap, 0)), 1000);
    EXPECT_EQ(snt::first_difference(cap, want), SIZE_MAX);
}

TEST_F(SndMp3, ARefusedFileIsNotLoaded) {
    // The letter x is 0x78, so the file holds no 0xFF byte and thus no MPEG frame sync.
    zt::write_file("BAD.MP3", std::string(2000, 'x'));
    ASSERT_EQ(init(), 1);
    EXPECT_EQ(zr_snd_music_load("BAD.MP3"), 0);
    EXPECT_TRUE(box_with("Could not load BAD.MP3"));
}

TEST_F(SndMp3, ListFileLines) {
    std::string long_name = std::string(296, 'a') + ".MP3";  // 300 characters, one entry
    zt::write_file("music/x.mp3", "x");
    zt::write_file("LIST.TXT",
                   "\n# COMMENT.MP3\nREADME.TXT\nmusic/x.mp3\r\nSONG.MP3.BAK\n" + long_name + "\nLAST.MP3");
    EXPECT_EQ(zr_snd_mp3_list_load("NONE.TXT"), 0);
    EXPECT_TRUE(hl::boxes().empty());
    // Four of the seven lines count: the empty line, the comment and README.TXT are dropped, the
    // carriage return is cut off, and .mp3 counts in either case and anywhere in the name, so
    // SONG.MP3.BAK stays. The files need not exist.
    ASSERT_EQ(zr_snd_mp3_list_load("LIST.TXT"), 4);
    EXPECT_STREQ(g_zr_snd_list.entries[0].name, "music/x.mp3");
    EXPECT_STREQ(g_zr_snd_list.entries[1].name, "SONG.MP3.BAK");
    EXPECT_EQ(std::string(g_zr_snd_list.entries[2].name), long_name);
    EXPECT_STREQ(g_zr_snd_list.entries[3].name, "LAST.MP3");
    // Loading again appends, growing the table past its first 10 entries.
    for (int i = 0; i < 3; ++i) zr_snd_mp3_list_load("LIST.TXT");
    EXPECT_EQ(g_zr_snd_list.count, 16);
    EXPECT_GE(g_zr_snd_list.capacity, 20);
    EXPECT_STREQ(g_zr_snd_list.entries[15].name, "LAST.MP3");
}

TEST_F(SndMp3, InOrderAndFromAChosenStart) {
    zt::write_file("LIST.TXT", "A.MP3\nB.MP3\nC.MP3\n");
    ASSERT_EQ(zr_snd_mp3_list_load("LIST.TXT"), 3);
    // The arguments are the starting entry and the shuffle flag; the first next returns the
    // starting entry itself, and after the last it wraps to the first.
    EXPECT_EQ(zr_snd_mp3_list_set(0, 0), 1);
    for (const char *want : {"A.MP3", "B.MP3", "C.MP3", "A.MP3"}) EXPECT_STREQ(zr_snd_mp3_list_next(), want);
    zr_snd_mp3_list_set(2, 0);
    EXPECT_STREQ(zr_snd_mp3_list_next(), "C.MP3");
    zr_snd_mp3_list_set(7, 0);  // out of range: from the first
    EXPECT_STREQ(zr_snd_mp3_list_next(), "A.MP3");
}

TEST_F(SndMp3, ShufflePlaysEveryEntryOncePerRound) {
    zt::write_file("LIST.TXT", "A.MP3\nB.MP3\nC.MP3\nD.MP3\nE.MP3\n");
    ASSERT_EQ(zr_snd_mp3_list_load("LIST.TXT"), 5);
    hl::advance(123457);  // a fixed tick count
    rand_seed(77);
    zr_snd_mp3_list_set(0, 1);
    EXPECT_NE(g_zr_snd_list.seed, 0u);
    for (int round = 0; round < 3; ++round) {
        std::map<std::string, int> seen;
        // Five picks with five distinct names can only be one of each; a repeat within a round
        // would leave the map at 4 or fewer.
        for (int i = 0; i < 5; ++i) ++seen[zr_snd_mp3_list_next()];
        EXPECT_EQ(seen.size(), 5u) << round;
    }
    EXPECT_EQ(rand_get_seed(), 77u);  // the generator's own seed is given back
}

TEST_F(SndMp3, TwoSongsPlayEachToItsEnd) {
    put_fixture("sine1k_mono_64", "ONE.MP3");
    put_fixture("tones_192", "TWO.MP3");
    zt::write_file("LIST.TXT", "ONE.MP3\nTWO.MP3\n");
    ASSERT_EQ(init(), 1);
    ASSERT_EQ(zr_snd_mp3_list_load("LIST.TXT"), 2);
    zr_snd_mp3_list_set(0, 0);
    // With a list loaded the name is not looked at: the next list entry is opened instead, here
    // ONE.MP3, and no such S3M file exists.
    int id = zr_snd_music_load("IGNORED.S3M");
    ASSERT_EQ(id, 1);
    hl::audio_clear_capture();
    ASSERT_EQ(zr_snd_music_play(id), 1);
    // The game's own requests answer 1 and change nothing while the list song plays.
    EXPECT_EQ(zr_snd_music_load("OTHER.S3M"), 1);
    EXPECT_EQ(zr_snd_music_stop(id), 1);
    EXPECT_EQ(zr_snd_music_free(id), 1);
    EXPECT_EQ(zr_snd_music_playing(), id);
    refills(6000, id);
    std::vector<std::int16_t> cap = hl::audio_capture();
    std::vector<std::int16_t> one = straight_decode("sine1k_mono_64", 75);
    std::vector<std::int16_t> two = straight_decode("tones_192", 75);
    ASSERT_GT(one.size(), 44100u * 2);
    // The first song's last second is heard whole, then the second song from its start.
    std::vector<std::int16_t> last_second(one.end() - 44100 * 2, one.end());
    size_t end_one = find(cap, last_second);
    ASSERT_NE(end_one, SIZE_MAX);
    // Samples 26460 to 44100, from 0.3 to 0.5 s of the song. A quiet start could match other
    // silence, so the loud part is located first and the comparison below steps back 26460 samples
    // to the true start.
    std::vector<std::int16_t> start_two(two.begin() + 4410 * 2 * 3,
                                        two.begin() + 4410 * 2 * 5);  // past its quiet start
    size_t at_two = find(cap, start_two, end_one + last_second.size());
    ASSERT_NE(at_two, SIZE_MAX);
    EXPECT_EQ(snt::first_difference(cap, two, at_two - 4410 * 2 * 3, 0), SIZE_MAX);
    EXPECT_EQ(zr_snd_deinit(), 1);
}

}  // namespace
