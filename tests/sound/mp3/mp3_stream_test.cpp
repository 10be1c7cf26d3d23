// The stream: sources, reading, rate and width conversion, the end, looping, tags and gains.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>

#include "sound/mp3/mp3_internal.h"
#include "tests/sound/mp3/mp3_support.h"
#include "tests/support/test_files.h"
#include "tools/writers/mp3_frame.h"

namespace {

// Flags 1 plays the file once and 3 loops it. The local bytes are destroyed on return while
// callers go on reading, so the stream must not depend on this buffer.
MP3_STREAM *open_fixture(const char *name, int bits, int channels, uint32_t rate, int flags = 1) {
    std::vector<uint8_t> bytes = mp3t::fixture_bytes(name);
    ZR_SOUND_FORMAT f = mp3t::format(bits, channels, rate);
    return mp3_open_image(bytes.data(), int(bytes.size()), flags, &f);
}

// Ignores the result of mp3_read, so a total beyond the end of the stream is filled up with
// silence. The last chunk is cut to fit.
std::vector<uint8_t> read_bytes(MP3_STREAM *s, size_t total, int chunk) {
    std::vector<uint8_t> out(total);
    size_t at = 0;
    while (at < total) {
        int n = int(std::min<size_t>(size_t(chunk), total - at));
        mp3_read(s, out.data() + at, n);
        at += size_t(n);
    }
    return out;
}

TEST(Mp3Stream, EveryFrameYields4608BytesAt44100AndHalfAt22050) {
    for (uint32_t rate : {44100u, 22050u}) {
        SCOPED_TRACE(rate);
        MP3_STREAM *s = open_fixture("sine1k_128_js", 16, 2, rate);
        ASSERT_NE(s, nullptr);
        int frames = 0;
        while (mp3_find_frame(s) == 0) {
            s->pending = 0;
            ASSERT_EQ(mp3_decode_frame(s), 0);
            // A frame without output is allowed here; any output must have the full size for the
            // rate.
            if (s->pending) {
                EXPECT_EQ(s->pending, rate == 44100 ? 4608 : 2304);
            }
            ++frames;
        }
        EXPECT_GT(frames, 100);
        mp3_close(s);
    }
    // At 22050 Hz every second source frame is kept.
    MP3_STREAM *full = open_fixture("sine1k_128_js", 16, 2, 44100);
    MP3_STREAM *half = open_fixture("sine1k_128_js", 16, 2, 22050);
    std::vector<uint8_t> a = read_bytes(full, 4608 * 20, 4608), b = read_bytes(half, 2304 * 20, 2304);
    // An output frame is 4 bytes, so frame i of the half-rate stream is compared with frame 2i of
    // the full one, at byte 8i. Equality to the byte means that frames are dropped and not
    // averaged.
    for (size_t i = 0; i < b.size() / 4; ++i) ASSERT_EQ(std::memcmp(&b[4 * i], &a[8 * i], 4), 0) << i;
    mp3_close(full);
    mp3_close(half);
}

TEST(Mp3Stream, ThirtyTwoKilohertzIntoCdRateKeepsTheAverageRateExact) {
    mp3_init_tables();
    // The stream is filled in by hand with no source behind it: only the number of frames
    // converted matters, not their values.
    std::unique_ptr<MP3_STREAM> s(new MP3_STREAM{});
    s->source_rate = 32000;
    s->output_rate = 44100;
    s->output_bits = 16;
    s->output_channels = 2;
    std::vector<uint8_t> out(8192);
    s->output = out.data();
    s->output_capacity = uint32_t(out.size());
    // The source distance per output frame in 16.16 fixed point: 32000 x 65536 / 44100 = 47554.47,
    // cut to 47554. The shifted value still fits 32 bits.
    const uint32_t step = (32000u << 16) / 44100u;
    EXPECT_EQ(step, 47554u);
    // Whole granules in ten seconds: 320000 / 576, cut to 555.
    const int granules = 32000 * 10 / 576;
    uint64_t frames = 0;
    for (int g = 0; g < granules; ++g) {
        // The test takes the output after each granule, so the buffer needs room for one only:
        // about 794 frames, or 3176 of its 8192 bytes.
        s->pending = 0;
        mp3_convert_granule(s.get());
        frames += uint64_t(s->pending) / 4;
    }
    // Output positions k x step below the source positions covered: none lost, none repeated.
    uint64_t covered = uint64_t(granules) * 576u * 65536u;
    // Rounded up because position 0 counts too. 555 granules cover 319680 source frames, which
    // gives 440564 output frames. A fraction lost between granules would change this total.
    EXPECT_EQ(frames, (covered + step - 1) / step);
    // The buffer belongs to out, which is destroyed before s, so the borrowed pointer is cleared
    // first.
    s->output = nullptr;
}

TEST(Mp3Stream, EightBitOutputIsTheHighByteOfSixteenBitOffset) {
    MP3_STREAM *w16 = open_fixture("tones_192", 16, 2, 44100);
    MP3_STREAM *w8 = open_fixture("tones_192", 8, 2, 44100);
    // The 8-bit stream yields half the bytes for the same samples, hence 2304 against 4608 for
    // each frame. The chunk sizes do not divide a frame evenly.
    std::vector<uint8_t> a = read_bytes(w16, 4608 * 10, 4000), b = read_bytes(w8, 2304 * 10, 1000);
    for (size_t i = 0; i < b.size(); ++i) {
        int16_t v;
        std::memcpy(&v, &a[2 * i], 2);
        // The offset makes the sample unsigned before the shift: -32768 gives 0, 0 gives 0x80 and
        // 32767 gives 0xFF.
        ASSERT_EQ(b[i], uint8_t((int32_t(v) + 0x8000) >> 8)) << i;
    }
    mp3_close(w16);
    mp3_close(w8);
}

TEST(Mp3Stream, ReadSizesDoNotChangeTheBytes) {
    MP3_STREAM *one = open_fixture("noise_96", 16, 2, 44100);
    std::vector<uint8_t> whole(4608 * 30);
    mp3_read(one, whole.data(), int(whole.size()));
    MP3_STREAM *many = open_fixture("noise_96", 16, 2, 44100);
    std::mt19937 rng(3);
    std::vector<uint8_t> pieces(whole.size());
    size_t at = 0;
    while (at < pieces.size()) {
        // Sizes run from 0 to 6999, so some reads can be empty, end inside a sample or span
        // several frames. Leftover output has to carry over exactly between calls.
        int n = int(std::min<size_t>(rng() % 7000, pieces.size() - at));
        mp3_read(many, pieces.data() + at, n);
        at += size_t(n);
    }
    EXPECT_EQ(whole, pieces);
    mp3_close(one);
    mp3_close(many);
}

TEST(Mp3Stream, TheEndPadsSilenceAndKeepsReturningZero) {
    for (int bits : {8, 16}) {
        SCOPED_TRACE(bits);
        MP3_STREAM *s = open_fixture("sine1k_mono_64", bits, 1, 44100);
        ASSERT_NE(s, nullptr);
        // Three seconds of mono for a two-second file, so the tail of the buffer must be padding.
        std::vector<uint8_t> buf(44100 * 3 * bits / 8);
        EXPECT_EQ(mp3_read(s, buf.data(), int(buf.size())), 0);
        uint8_t silence = bits == 8 ? 0x80 : 0;
        EXPECT_EQ(buf.back(), silence);
        // Filled with 0x55 so that bytes the read left untouched would show up as a mismatch.
        std::vector<uint8_t> again(1000, 0x55);
        EXPECT_EQ(mp3_read(s, again.data(), int(again.size())), 0);
        EXPECT_EQ(again, std::vector<uint8_t>(1000, silence));
        mp3_close(s);
    }
}

TEST(Mp3Stream, ARewoundStreamPlaysFromItsFirstFrameEvenAfterItsEnd) {
    MP3_STREAM *s = open_fixture("sine1k_mono_64", 16, 1, 44100);
    ASSERT_NE(s, nullptr);
    std::vector<int16_t> first = mp3t::decode_all(s, 1);
    EXPECT_GT(first.size(), 44100u);
    mp3_rewind(s);
    EXPECT_EQ(mp3t::decode_all(s, 1), first);
    // Rewound halfway, it starts afresh too.
    std::vector<int16_t> part(4410);
    mp3_rewind(s);
    EXPECT_EQ(mp3_read(s, part.data(), int(part.size() * 2)), 1);
    mp3_rewind(s);
    EXPECT_EQ(mp3t::decode_all(s, 1), first);
    mp3_close(s);
}

TEST(Mp3Stream, LoopingRestartsAndAStreamWithoutOutputEnds) {
    MP3_STREAM *s = open_fixture("sine1k_mono_64", 16, 1, 44100, 3);
    ASSERT_NE(s, nullptr);
    std::vector<uint8_t> buf(44100 * 2 * 5);  // 5 s from a 2 s file
    EXPECT_EQ(mp3_read(s, buf.data(), int(buf.size())), 1);
    mp3_close(s);
    // Frames that always point back past what the stream holds never give output.
    writers::Mp3Frame f;
    f.bitrate_index = 1;
    // The single frame brings 83 bytes and asks for 300. If its bytes were kept across restarts,
    // the fifth pass would find 332 and play.
    f.main_data_begin = 300;
    std::vector<uint8_t> image = writers::mp3_frame_write(f);
    ZR_SOUND_FORMAT fmt = mp3t::format(16, 2, 44100);
    s = mp3_open_image(image.data(), int(image.size()), 3, &fmt);
    ASSERT_NE(s, nullptr);
    // With looping on, a stream that never gives output must still end, or this read would not
    // return.
    EXPECT_EQ(mp3_read(s, buf.data(), 4096), 0);
    mp3_close(s);
}

TEST(Mp3Stream, TagFields) {
    MP3_STREAM *s = open_fixture("tones_vbr_tags", 16, 2, 44100);
    ASSERT_NE(s, nullptr);
    // Compared by length because tag fields have a fixed width: a four-character year fills its
    // field and leaves no room for a terminator.
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(mp3_tag_title(s)), 12), "FixtureTitle");
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(mp3_tag_artist(s)), 13), "FixtureArtist");
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(mp3_tag_album(s)), 12), "FixtureAlbum");
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(mp3_tag_year(s)), 4), "2024");
    mp3_close(s);
    s = open_fixture("tones_192", 16, 2, 44100);
    ASSERT_NE(s, nullptr);
    // Without a tag the title must still be readable and hold 30 zero bytes.
    EXPECT_EQ(std::vector<uint8_t>(mp3_tag_title(s), mp3_tag_title(s) + 30), std::vector<uint8_t>(30, 0));
    mp3_close(s);
}

TEST(Mp3Stream, PanAndVolumeGains) {
    MP3_STREAM *s = open_fixture("tones_192", 16, 2, 44100);
    ASSERT_NE(s, nullptr);
    mp3_set_volume(s, 75);
    mp3_set_pan(s, 50);
    // Volume 75 gives 0.75, and pan 50 takes half of it from the left: 0.375. The right channel
    // keeps its gain.
    EXPECT_FLOAT_EQ(s->left_gain, 0.375f);
    EXPECT_FLOAT_EQ(s->right_gain, 0.75f);
    mp3_set_pan(s, -100);
    // The left gain is back at 0.75, so each pan is worked out from the volume and not from the
    // gains the last pan left.
    EXPECT_FLOAT_EQ(s->left_gain, 0.75f);
    EXPECT_FLOAT_EQ(s->right_gain, 0.0f);
    mp3_close(s);
}

TEST(Mp3Stream, MonoIntoStereoGivesIdenticalChannels) {
    std::vector<int16_t> pcm = mp3t::decode_image(mp3t::fixture_bytes("sine1k_mono_64"), 2, 44100);
    ASSERT_FALSE(pcm.empty());
    EXPECT_EQ(mp3t::channel(pcm, 2, 0), mp3t::channel(pcm, 2, 1));
}

TEST(Mp3Stream, FileSourceReadsTheSameAsTheImage) {
    std::vector<uint8_t> bytes = mp3t::fixture_bytes("tones_22k_64");
    zt::write_file("song.mp3", std::string(bytes.begin(), bytes.end()));
    ZR_SOUND_FORMAT fmt = mp3t::format(16, 2, 22050);
    // The flags may change how the file is opened and read, but not a single decoded sample.
    for (int flags : {0, 1}) {
        SCOPED_TRACE(flags);
        MP3_STREAM *s = mp3_open("song.mp3", flags, &fmt);
        ASSERT_NE(s, nullptr);
        std::vector<int16_t> from_file = mp3t::decode_all(s, 2);
        mp3_close(s);
        EXPECT_EQ(from_file, mp3t::decode_image(bytes, 2, 22050));
    }
    EXPECT_EQ(mp3_open("missing.mp3", 1, &fmt), nullptr);
    // 12 bits is not an accepted sample width, so opening fails although the file itself is good.
    ZR_SOUND_FORMAT bad = mp3t::format(12, 2, 22050);
    EXPECT_EQ(mp3_open("song.mp3", 1, &bad), nullptr);
    // Three bytes are too few even for a frame header, which takes four.
    zt::write_file("short.mp3", "TAG");
    EXPECT_EQ(mp3_open("short.mp3", 1, &fmt), nullptr);
}

}  // namespace

namespace {

// A two-channel file into one output channel is the mean of the two decoded channels (before the
// conversion to integers, so within one step of the mean of the stereo output).
TEST(Mp3Stream, DownmixIsTheMeanOfTheStereoDecode) {
    for (const char *name : {"tones_192", "noise_96"}) {
        SCOPED_TRACE(name);
        std::vector<uint8_t> bytes = mp3t::fixture_bytes(name);
        std::vector<int16_t> stereo = mp3t::decode_image(bytes, 2, 44100);
        std::vector<int16_t> mono = mp3t::decode_image(bytes, 1, 44100);
        ASSERT_GT(mono.size(), 44100u);
        for (size_t i = 0; i < 44100; ++i) {
            // Dividing by 2.0 keeps the half: samples 3 and 4 have the mean 3.5. The tolerance of
            // 1.5 covers the separate integer conversions of left, right and mono.
            double mean = (stereo[2 * i] + stereo[2 * i + 1]) / 2.0;
            ASSERT_NEAR(mono[i], mean, 1.5) << i;
        }
    }
}

}  // namespace
