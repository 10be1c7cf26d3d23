// Player-level properties: voices and stealing, chunking, determinism, pausing, and a render
// that makes no heap call in steady state.
#include <gtest/gtest.h>

#include "sound/tracker/mod_internal.h"
#include "tests/sound/tracker/tracker_support.h"

using namespace trk;

namespace {

// Four channels busy with notes and effects that register voice and channel effects.
S3mSong busy_song() {
    S3mSong s = basic_song(4);
    s.instruments.push_back(sine_instrument());
    s.instruments.push_back(square_instrument());
    s.instruments.push_back(dc_instrument(60));
    s.patterns.resize(2);
    s.orders = {0, 1};
    const char fx[] = {'H', 'G', 'Q', 'D', 'J', 'R', 'E', 'F', 'I', 'K', 'L', 'P'};
    for (int p = 0; p < 2; ++p)
        for (int r = 0; r < 64; ++r)
            for (int c = 0; c < 4; ++c) {
                // Cells where r + c is a multiple of 3 hold a note; the others hold only a
                // command. Row 1, channel 2, pattern 0 gives 48 + (7 + 10) % 24 = note 65 at
                // volume 40 + 1 = 41.
                S3mCell cell = (r + c) % 3 == 0 ? note(static_cast<uint8_t>(c), 48 + (r * 7 + c * 5 + p) % 24,
                                                       static_cast<uint8_t>(1 + (r + c) % 3), 40 + r % 24)
                                                : S3mCell{};
                // The blank cells get no channel from the line above, and their command has to act
                // on channel c.
                cell.channel = static_cast<uint8_t>(c);
                // A step of 3 letters per channel over 12 letters gives the four channels of a row
                // four different commands; p shifts the second pattern by one letter.
                char letter = fx[(r + c * 3 + p) % 12];
                cell =
                    with_cmd(cell, letter, static_cast<uint8_t>(letter == 'Q' ? 0x23 : 0x21 + (r % 5) * 16));
                s.patterns[p].rows[r].push_back(cell);
            }
    return s;
}

TEST(Voices, SeventeenNotesOnSeventeenChannelsUseSixteenVoicesStealingTheFirst) {
    S3mSong s = basic_song(17);
    s.version = 0x1400;
    s.instruments.push_back(dc_instrument(4));
    // The first sixteen notes share row 0 and the seventeenth waits for row 1 at 0.12 s, so the
    // first render of 0.1 s ends before a voice has to be stolen.
    for (int c = 0; c < 17; ++c)
        s.patterns[0].rows[c == 16 ? 1 : 0].push_back(note(static_cast<uint8_t>(c), 60));
    Player p;
    ASSERT_TRUE(p.load(s));
    p.start(0);
    std::vector<double> x = p.render_mono_sum(0.1);
    double sixteen = rms(x, 1000, 5000);
    x = p.render_mono_sum(0.1);
    // Row 1 begins 882 frames into this second render, so measuring from frame 1000 takes in only
    // what follows the steal and its 60-frame volume ramp.
    double after = rms(x, 1000, x.size());
    EXPECT_NEAR(after / sixteen, 1.0, 0.01);  // still sixteen voices' worth of level
    uint32_t busy = 0;
    for (uint32_t v = 0; v < 16; ++v)
        if (!(voice_flags[v] & VF_FREE)) ++busy;
    EXPECT_EQ(busy, 16u);
    EXPECT_EQ(voice_channel[0], 16);  // all equally loud: the lowest voice was taken
    EXPECT_FALSE(chan_flags[0] & 2);  // channel 0 lost its voice
    // The link must hold both ways: voice 0 names channel 16 and channel 16 names voice 0.
    EXPECT_EQ(chan_voice[16], 0);
}

TEST(Voices, WithAllVoicesBusyANoteReleasesItsChannelsVoiceAndTakesIt) {
    S3mSong s = basic_song(16);
    s.version = 0x1400;
    s.instruments.push_back(dc_instrument(4));
    for (int c = 0; c < 16; ++c) s.patterns[0].rows[0].push_back(note(static_cast<uint8_t>(c), 60));
    s.patterns[0].rows[1].push_back(note(5, 64));
    Player p;
    ASSERT_TRUE(p.load(s));
    p.start(0);
    p.render_mono_sum(0.2);
    // Row 0 hands out voices in channel order, so voice 5 is the one channel 5 already held.
    EXPECT_EQ(chan_voice[5], 5);
    EXPECT_EQ(voice_note[5], 64);
    EXPECT_EQ(voice_channel[5], 5);
    // The released voice was reused rather than left to fade, and no second voice was given up for
    // the note.
    for (uint32_t v = 0; v < 16; ++v) EXPECT_FALSE(voice_flags[v] & (VF_FREE | VF_RELEASED)) << v;
}

// The note that takes its own channel's released voice keeps it as the channel's current voice,
// so that the volume column and the commands of its row act on it.
TEST(Voices, ANoteThatTakesItsChannelsOwnVoiceKeepsItAsTheCurrentVoice) {
    S3mSong s = basic_song(16);
    s.version = 0x1400;
    s.instruments.push_back(dc_instrument(4));
    for (int c = 0; c < 16; ++c) s.patterns[0].rows[0].push_back(note(static_cast<uint8_t>(c), 60));
    s.patterns[0].rows[1].push_back(note(5, 64, 0, 8));  // the channel's instrument, volume 8
    Player p;
    ASSERT_TRUE(p.load(s));
    p.start(0);
    p.render_mono_sum(0.2);
    ASSERT_EQ(voice_note[5], 64);
    // The bit of value 2 says that the channel has a current voice; the stealing test above
    // expects it cleared on the channel that loses its voice.
    EXPECT_TRUE(chan_flags[5] & 2);
    EXPECT_EQ(chan_voice[5], 5);
    // Volumes are held at twice the column's value, so 8 reads back as 16, and the voice and the
    // channel must agree on it.
    EXPECT_EQ(voice_note_volume[5], 16);
    EXPECT_EQ(chan_note_volume[5], 16);
}

TEST(Render, DoesNotDependOnChunkingAndIsDeterministic) {
    std::vector<uint8_t> ref;
    for (uint32_t piece : {4410u, 1u, 7u, 353u, 1000u, 65536u}) {
        // Each piece size loads and starts afresh after another render has run, so state left over
        // from the earlier pass would also show as a difference.
        Player p;
        ASSERT_TRUE(p.load(busy_song()));
        p.start(8);
        std::vector<uint8_t> out = p.render_bytes(3 * 44100, piece);
        if (ref.empty())
            ref = out;
        else
            EXPECT_TRUE(out == ref) << "piece " << piece;
    }
}

TEST(Render, PauseAndResumeEqualTheStraightRenderShifted) {
    std::vector<uint8_t> straight;
    {
        // The calls that set parameters and read the status name no player: they act on shared
        // state. The straight render is therefore finished before the second player loads its
        // song.
        Player a;
        ASSERT_TRUE(a.load(busy_song()));
        a.start(4);
        straight = a.render_bytes(2 * 44100);
    }
    Player b;
    ASSERT_TRUE(b.load(busy_song()));
    b.start(4);
    std::vector<uint8_t> first = b.render_bytes(30000, 777);
    // The fourth argument holds the sequencer flags: 1 is running and 2 is looping. Passing 2
    // drops only the running bit, and the MOD_KEEP values leave the other settings alone.
    mod_set_params(MOD_KEEP32, MOD_KEEP16, MOD_KEEP8, 2, MOD_KEEP16, MOD_KEEP16, MOD_KEEP16, MOD_KEEP16);
    MOD_STATUS_RECORD before, after;
    mod_get_status(&before);
    std::vector<uint8_t> paused = b.render_bytes(10000);
    mod_get_status(&after);
    EXPECT_EQ(before.order, after.order);
    EXPECT_EQ(before.row, after.row);
    for (uint8_t byte : paused) ASSERT_EQ(byte, 0);
    mod_set_params(MOD_KEEP32, MOD_KEEP16, MOD_KEEP8, 3, MOD_KEEP16, MOD_KEEP16, MOD_KEEP16, MOD_KEEP16);
    std::vector<uint8_t> rest = b.render_bytes(2 * 44100 - 30000);
    first.insert(first.end(), rest.begin(), rest.end());
    // The 10000 paused frames are left out: 30000 + 58200 frames must match the straight 88200
    // byte for byte, with no ramp or lost frame at the seam.
    EXPECT_TRUE(first == straight);
}

TEST(Render, SteadyStateMakesNoHeapCall) {
    Player p;
    ASSERT_TRUE(p.load(busy_song()));
    p.start(4);
    p.render_bytes(44100);
    // The count is taken after one second, so what loading, starting and the first notes allocate
    // is not held against the loop. The two patterns last 2 x 64 x 0.12 = 15.36 s, so the minute
    // that follows outlasts the whole order list.
    uint64_t calls = pool_heap_calls();
    for (int second = 0; second < 60; ++second) p.render_bytes(44100, 441);
    EXPECT_EQ(pool_heap_calls(), calls);
}

TEST(Render, EveryOutputFormatCarriesTheSameMix) {
    // A full-left DC level, rendered in each format, reads back as the same level.
    S3mSong s = basic_song();
    s.instruments.push_back(dc_instrument(100));
    s.patterns[0].rows[0].push_back(with_cmd(note(0, 60), 'S', 0x80));
    double ref = 0;
    for (uint8_t fmt : {0x13, 0x11, 0x03, 0x01, 0x02, 0x00, 0x12, 0x10, 0x33, 0x53, 0x73}) {
        Player p;
        p.format = fmt;
        ASSERT_TRUE(p.load(s));
        p.start(0);
        std::vector<uint8_t> b = p.render_bytes(4000);
        // Frame 3000 lies well past the opening ramp and still inside row 0.
        size_t at = 3000 * p.bytes_per_frame();
        bool wide = fmt & 1, stereo = fmt & 2, sgn = fmt & 0x10, swab = fmt & 0x20, rl = fmt & 0x40;
        auto sample = [&](size_t off) -> double {
            // Brings each format to a signed 16-bit scale. An unsigned 8-bit 0x90 becomes 0x90 -
            // 0x80 = 16, then 16 x 256 = 4096.
            int v = wide ? (swab ? (b[off] << 8) | b[off + 1] : b[off] | (b[off + 1] << 8)) : b[off];
            if (!sgn) v -= wide ? 0x8000 : 0x80;
            if (wide && sgn) v = static_cast<int16_t>(v);
            if (!wide && sgn) v = static_cast<int8_t>(v);
            return wide ? v : v * 256.0;
        };
        // With the 0x40 bit set the right sample comes first, so left sits one sample further on:
        // 2 bytes when wide, 1 when not.
        double left = sample(at + (stereo && rl ? (wide ? 2 : 1) : 0));
        double right = stereo ? sample(at + (rl ? 0 : (wide ? 2 : 1))) : 0;
        double level = stereo ? left : left * 2;  // mono carries (L + R) / 2
        // The first format, 0x13, sets the reference for the rest. The 8-bit formats get a wider
        // tolerance because one of their steps is worth 256 here.
        if (!ref) ref = level;
        EXPECT_NEAR(level / ref, 1.0, wide ? 0.01 : 0.05) << std::hex << int(fmt);
        if (stereo) {
            EXPECT_NEAR(right, 0, 256) << std::hex << int(fmt);
        }
    }
}

TEST(Render, APartialFrameAtTheEndGetsSilenceAndAMissingSongRendersSilence) {
    Player p;
    ASSERT_TRUE(p.load(busy_song()));
    p.start(4);
    // A hundred 4-byte frames and 3 bytes over; the 0xAB filling shows up wherever the player
    // fails to write.
    std::vector<uint8_t> b(4 * 100 + 3, 0xAB);
    mod_play(b.data(), static_cast<uint32_t>(b.size()));
    EXPECT_EQ(b[400], 0);
    EXPECT_EQ(b[401], 0);
    EXPECT_EQ(b[402], 0);
    mod_stop();
    std::vector<uint8_t> u(64, 0xAB);
    // The third argument is the format. 0x00 is unsigned 8-bit mono, whose silence is 0x80 and not
    // zero.
    mod_set_params(MOD_KEEP32, MOD_KEEP16, 0x00, MOD_KEEP8, MOD_KEEP16, MOD_KEEP16, MOD_KEEP16, MOD_KEEP16);
    mod_play(u.data(), 64);
    for (uint8_t x : u) EXPECT_EQ(x, 0x80);
}

}  // namespace
