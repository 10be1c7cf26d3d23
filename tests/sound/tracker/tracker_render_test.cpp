// What the player renders, measured: pitch, timing, levels and the stereo split.
#include <gtest/gtest.h>

#include "tests/sound/tracker/tracker_support.h"

using namespace trk;

namespace {

// c2 is the rate at which note 60 plays the sample. With a 64-frame sine loop, 8363 gives 8363 /
// 64 = 130.7 Hz at note 60 and twice that at note 72.
struct PitchCase {
    uint32_t c2;
    int note;
    uint16_t rate;
    uint8_t interpolation;
};

class PitchTest : public testing::TestWithParam<PitchCase> {};

TEST_P(PitchTest, SineLoopPlaysAtBaseRateTimesNoteRatioOver64) {
    const PitchCase &c = GetParam();
    S3mSong s = basic_song();
    s.instruments.push_back(sine_instrument(c.c2));
    s.patterns[0].rows[0].push_back(note(0, c.note));
    Player p;
    p.rate = c.rate;
    ASSERT_TRUE(p.load(s));
    p.start(c.interpolation);
    std::vector<double> l, r;
    p.render(1.0, l, r);
    double expected = sine_pitch(c.c2, c.note);
    // The first tenth of a second is left out so that the start of the note does not disturb the
    // measurement. The 0.1 % tolerance is far below a semitone, which is about 6 %.
    double measured = pitch(l, c.rate / 10, l.size(), c.rate);
    EXPECT_NEAR(measured / expected, 1.0, 0.001) << "measured " << measured << " expected " << expected;
}

// The cases spread the step through the sample, which is the note's rate over the output rate:
// about 0.09 for note 48 at 8363, exactly 0.5 and 1.0 for note 60 at 22050 and 44100, and about
// 3.03 for note 84 at an output of 11025.
INSTANTIATE_TEST_SUITE_P(NotesRatesAndSpeeds, PitchTest,
                         testing::Values(PitchCase{8363, 60, 44100, 4}, PitchCase{8363, 72, 44100, 4},
                                         PitchCase{8363, 48, 44100, 0}, PitchCase{8363, 67, 22050, 4},
                                         PitchCase{22050, 60, 44100, 8}, PitchCase{22050, 55, 11025, 0},
                                         PitchCase{44100, 60, 44100, 4}, PitchCase{44100, 50, 22050, 0},
                                         PitchCase{8363, 84, 11025, 4}));

}  // namespace

namespace {

// Six ticks of 2.5 / 125 = 0.02 s make 0.12 s, or 5292 frames a row and 882 a tick.
const double kRow = 0.12 * 44100;  // speed 6, tempo 125

// Returns the frame at which each click starts. Loading is checked with EXPECT because ASSERT can
// only be used in a function returning void, so callers check the number of onsets before they
// index it.
std::vector<size_t> click_onsets(const S3mSong &s, double seconds) {
    Player p;
    EXPECT_TRUE(p.load(s));
    p.start(0);
    std::vector<double> mono = p.render_mono_sum(seconds);
    return onsets(mono, 1000);
}

// Puts one click on channel 0 in each of the first rows. Tests add a command by replacing cell 0
// of such a row; later rows are empty and need a push_back instead.
S3mSong click_song(int rows) {
    S3mSong s = basic_song();
    s.instruments.push_back(click_instrument());
    for (int r = 0; r < rows; ++r) s.patterns[0].rows[r].push_back(note(0, 60));
    return s;
}

TEST(Timing, OneClickPerRowEverySpeedTimes2Point5OverTempo) {
    struct Case {
        uint8_t speed, tempo;
    };
    for (Case c : {Case{6, 125}, Case{3, 125}, Case{6, 150}, Case{4, 80}}) {
        S3mSong s = click_song(40);
        s.speed = c.speed;
        s.tempo = c.tempo;
        // A row is speed ticks of 2.5 / tempo seconds: speed 4 at tempo 80 gives 0.125 s, or
        // 5512.5 frames.
        double row = c.speed * 2.5 / c.tempo * 44100;
        std::vector<size_t> on = click_onsets(s, 30 * row / 44100);
        ASSERT_GE(on.size(), 28u) << int(c.speed) << " " << int(c.tempo);
        // Each onset is compared with a multiple of the row counted from the first click, so a
        // small error per row adds up and shows.
        for (size_t k = 0; k < on.size(); ++k)
            EXPECT_NEAR(static_cast<double>(on[k]), on[0] + k * row, 353) << "row " << k;
        double mean = static_cast<double>(on.back() - on.front()) / (on.size() - 1);
        EXPECT_NEAR(mean / row, 1.0, 0.01);
    }
}

TEST(Timing, SpeedAndTempoCommandsChangeTheRowLength) {
    S3mSong s = click_song(20);
    s.patterns[0].rows[4][0] = with_cmd(s.patterns[0].rows[4][0], 'A', 3);      // speed 3 from row 4
    s.patterns[0].rows[10][0] = with_cmd(s.patterns[0].rows[10][0], 'T', 250);  // tempo 250 from row 10
    std::vector<size_t> on = click_onsets(s, 1.5);
    ASSERT_GE(on.size(), 16u);
    EXPECT_NEAR(static_cast<double>(on[4] - on[0]), 4 * kRow, 400);
    // A command already governs its own row: rows 4 to 9 are six rows of half length, 15876
    // frames. From row 10 the doubled tempo halves them again, to 1323 frames each.
    EXPECT_NEAR(static_cast<double>(on[10] - on[4]), 6 * kRow / 2, 400);
    EXPECT_NEAR(static_cast<double>(on[15] - on[10]), 5 * kRow / 4, 400);
}

TEST(Timing, NoteDelayShiftsPatternDelayRepeatsNoteCutShortens) {
    // S D3: the note of row 2 sounds three ticks late.
    S3mSong s = click_song(4);
    s.patterns[0].rows[2][0] = with_cmd(s.patterns[0].rows[2][0], 'S', 0xD3);
    std::vector<size_t> on = click_onsets(s, 0.5);
    ASSERT_GE(on.size(), 4u);
    double tick = kRow / 6;
    EXPECT_NEAR(static_cast<double>(on[2] - on[0]), 2 * kRow + 3 * tick, 400);
    // The delay moves only the note: row 3 still starts on time, so its click follows the late one
    // by half a row.
    EXPECT_NEAR(static_cast<double>(on[3] - on[0]), 3 * kRow, 400);

    // S E2 on row 1: the row plays three times, so row 2's click comes two rows later.
    S3mSong d = click_song(4);
    d.patterns[0].rows[1][0] = with_cmd(d.patterns[0].rows[1][0], 'S', 0xE2);
    on = click_onsets(d, 0.8);
    ASSERT_GE(on.size(), 3u);
    // One play and two repeats make three rows. The next onset being row 2's also shows that the
    // repeats do not strike row 1's note again.
    EXPECT_NEAR(static_cast<double>(on[2] - on[1]), 3 * kRow, 400);

    // S C2: a held level stops after two ticks.
    S3mSong c = basic_song();
    c.instruments.push_back(dc_instrument());
    c.patterns[0].rows[0].push_back(with_cmd(note(0, 60), 'S', 0xC2));
    Player p;
    ASSERT_TRUE(p.load(c));
    p.start(0);
    std::vector<double> x = p.render_mono_sum(0.2);
    size_t last = 0;
    // The scan runs to the end of the render, so a level that came back after the cut would move
    // last and fail the check.
    for (size_t i = 0; i < x.size(); ++i)
        if (std::fabs(x[i]) > 100) last = i;
    EXPECT_NEAR(static_cast<double>(last), 2 * tick, 400);
}

// Plays a song whose rows each carry a distinct pitch and reads the pitch of every row window
// back as the note that was played (-1 for silence).
std::vector<int> played_notes(const S3mSong &s, int rows, uint8_t seq_flags = 3) {
    Player p;
    EXPECT_TRUE(p.load(s));
    p.start(4, seq_flags);
    std::vector<double> l, r;
    p.render(rows * 0.12 + 0.05, l, r);
    std::vector<int> out;
    for (int k = 0; k < rows; ++k) {
        // Drops 1200 frames at the start of the row and 400 at its end, which keeps the change of
        // note out of the window. The 3692 frames left hold about five cycles of note 48, the
        // lowest used here.
        size_t a = static_cast<size_t>(k * kRow + 1200), b = static_cast<size_t>((k + 1) * kRow - 400);
        // Silence is sorted out first, as it has no pitch to put through the logarithm below.
        if (rms(l, a, b) < 200) {
            out.push_back(-1);
            continue;
        }
        double f = pitch(l, a, b, 44100);
        // Inverts the pitch rule of the 64-frame loop: 261.3 Hz x 64 / 8363 = 2, one octave above
        // 60, so note 72.
        int n = static_cast<int>(std::lround(60 + 12 * std::log2(f * 64 / 8363)));
        out.push_back(n);
    }
    return out;
}

// Pattern p plays note 48 + 2p on row 0 and breaks to the next order entry.
S3mSong one_row_patterns(int patterns) {
    S3mSong s = basic_song();
    s.instruments.push_back(sine_instrument());
    s.patterns.resize(patterns);
    // The break makes each order entry last a single row, so one window of played_notes stands for
    // one entry. Patterns lie two semitones apart, which lets the note name the pattern.
    for (int p = 0; p < patterns; ++p) s.patterns[p].rows[0].push_back(with_cmd(note(0, 48 + 2 * p), 'C', 0));
    return s;
}

TEST(PlayOrder, OrdersJumpsBreaksMarkersAndTheEnd) {
    struct Case {
        const char *what;
        std::vector<uint8_t> orders;
        int jump_pattern, jump_to;  // pattern whose row 0 jumps (B) instead of breaking, or -1
        uint8_t seq_flags;
        std::vector<int> patterns;  // expected pattern per row, -1 silence
    };
    // In the orders 0xFE is skipped and 0xFF ends the list. Flags of 1 run the song and stop it
    // where it would loop, while 3 lets it go round. The trailing -1 entries check that it stays
    // silent after the end.
    const Case cases[] = {
        {"plain, stop at the loop", {0, 1, 2, 0xFF}, -1, 0, 1, {0, 1, 2, -1, -1}},
        {"looping allowed", {0, 1, 2, 0xFF}, -1, 0, 3, {0, 1, 2, 0, 1, 2}},
        {"skip marker", {0, 0xFE, 1, 2}, -1, 0, 1, {0, 1, 2, -1}},
        {"B jumps", {0, 1, 2, 3}, 1, 3, 1, {0, 1, 3, -1}},
        {"B back flags the loop", {0, 1, 2, 3}, 2, 1, 1, {0, 1, 2, -1, -1}},
        {"B back with looping", {0, 1, 2, 3}, 2, 1, 3, {0, 1, 2, 1, 2, 1}},
    };
    for (const Case &c : cases) {
        S3mSong s = one_row_patterns(4);
        s.orders = c.orders;
        // The jump replaces the break in the cell but keeps the pattern's own note, so the row can
        // still be recognised.
        if (c.jump_pattern >= 0)
            s.patterns[c.jump_pattern].rows[0][0] =
                with_cmd(note(0, 48 + 2 * c.jump_pattern), 'B', static_cast<uint8_t>(c.jump_to));
        std::vector<int> got = played_notes(s, static_cast<int>(c.patterns.size()), c.seq_flags);
        std::vector<int> want;
        for (int p : c.patterns) want.push_back(p < 0 ? -1 : 48 + 2 * p);
        EXPECT_EQ(got, want) << c.what;
    }
}

TEST(PlayOrder, BreakRowPatternLoopAndRowRepeat) {
    // C 05 from pattern 0 starts pattern 1 at row 5.
    S3mSong s = basic_song();
    s.instruments.push_back(sine_instrument());
    s.patterns.resize(2);
    s.orders = {0, 1};
    s.patterns[0].rows[0].push_back(with_cmd(note(0, 50), 'C', 0x05));
    // Row r holds note 52 + r, so entering at row 5 is heard as 57.
    for (int r = 0; r < 8; ++r) s.patterns[1].rows[r].push_back(note(0, 52 + r));
    EXPECT_EQ(played_notes(s, 4), (std::vector<int>{50, 57, 58, 59}));

    // S B0 on row 1, S B1 on row 2: rows 1 and 2 play twice.
    S3mSong l = basic_song();
    l.instruments.push_back(sine_instrument());
    for (int r = 0; r < 5; ++r) l.patterns[0].rows[r].push_back(note(0, 50 + r));
    l.patterns[0].rows[1][0] = with_cmd(l.patterns[0].rows[1][0], 'S', 0xB0);
    l.patterns[0].rows[2][0] = with_cmd(l.patterns[0].rows[2][0], 'S', 0xB1);
    // B0 marks the start of the loop and B1 asks for one repeat. On the second pass the count is
    // used up, so play goes on to row 3, note 53.
    EXPECT_EQ(played_notes(l, 6), (std::vector<int>{50, 51, 52, 51, 52, 53}));
}

TEST(Levels, VolumeColumnScalesTheLevelLinearly) {
    double full = 0;
    // 64 has to come first, since its level is the reference for the others; volume 16 must then
    // measure a quarter of it.
    for (int v : {64, 48, 32, 16, 8, 1}) {
        S3mSong s = basic_song();
        s.instruments.push_back(dc_instrument());
        s.patterns[0].rows[0].push_back(note(0, 60, 1, v));
        Player p;
        ASSERT_TRUE(p.load(s));
        p.start(0);
        std::vector<double> x = p.render_mono_sum(0.2);
        double level = rms(x, 2000, x.size());
        if (v == 64) full = level;
        EXPECT_NEAR(level / full, v / 64.0, 0.02 + 1.0 / 64) << v;
    }
}

TEST(Levels, PanSplitsLeftAndRightInProportion) {
    struct Case {
        uint16_t version;
        char letter;
        uint8_t info;
        double right_share;
        bool stereo;
    };
    // S 8x places the note at x times 8 out of 128, so 0x84 gives 32 / 128 and even 0x8F stops at
    // 120 / 128. X counts out of 0x80 and does reach full right. In the mono case the pan has no
    // effect and both sides are equal.
    const Case cases[] = {
        {0x1320, 'S', 0x80, 0.0, true},  {0x1320, 'S', 0x84, 32 / 128.0, true},
        {0x1320, 'S', 0x88, 0.5, true},  {0x1320, 'S', 0x8F, 120 / 128.0, true},
        {0x1400, 'X', 0x00, 0.0, true},  {0x1400, 'X', 0x20, 0.25, true},
        {0x1400, 'X', 0x40, 0.5, true},  {0x1400, 'X', 0x80, 1.0, true},
        {0x1400, 'X', 0x80, 0.5, false},
    };
    for (const Case &c : cases) {
        S3mSong s = basic_song();
        s.version = c.version;
        // The top bit of an S3M master volume selects stereo; 48 leaves it clear.
        if (!c.stereo) s.master = 48;
        s.instruments.push_back(dc_instrument());
        s.patterns[0].rows[0].push_back(with_cmd(note(0, 60), c.letter, c.info));
        Player p;
        ASSERT_TRUE(p.load(s));
        p.start(0);
        std::vector<double> l, r;
        p.render(0.2, l, r);
        double L = rms(l, 2000, l.size()), R = rms(r, 2000, r.size());
        // The level is constant, so each rms is the level of its side and the ratio is the pan
        // share itself.
        EXPECT_NEAR(R / (L + R), c.right_share, 0.01) << c.letter << std::hex << int(c.info);
    }
}

}  // namespace

namespace {

TEST(PlayOrder, EdgeCasesOfTheOrderList) {
    // Only skip markers: the sequencer stops at once.
    {
        S3mSong s = one_row_patterns(2);
        // With no entry to play, a search that merely skipped markers and wrapped round would not
        // end.
        s.orders = {0xFE, 0xFE};
        Player p;
        ASSERT_TRUE(p.load(s));
        p.start();
        p.render_bytes(4410);
        MOD_STATUS_RECORD st;
        mod_get_status(&st);
        EXPECT_EQ(st.seq_flags & MOD_SEQ_RUNNING, 0);
    }
    // B and C on one row (two channels): the row of C in the order entry of B.
    {
        S3mSong s = basic_song(2);
        s.instruments.push_back(sine_instrument());
        s.patterns.resize(3);
        s.orders = {0, 1, 2};
        s.patterns[0].rows[0].push_back(with_cmd(note(0, 50), 'B', 2));
        s.patterns[0].rows[0].push_back(cmd(1, 'C', 0x03));
        for (int r = 0; r < 6; ++r) s.patterns[2].rows[r].push_back(note(0, 56 + r));
        // Note 70 would be heard if C went to the next entry and the jump of B were lost.
        s.patterns[1].rows[0].push_back(note(0, 70));
        EXPECT_EQ(played_notes(s, 3), (std::vector<int>{50, 59, 60}));
    }
    // A break to a row beyond the pattern plays one empty row, then the next entry.
    {
        S3mSong s = one_row_patterns(3);
        s.orders = {0, 1, 2};
        // 0x70 is beyond row 63 whether it is read as hexadecimal or as decimal digits.
        s.patterns[0].rows[0][0] = with_cmd(note(0, 48), 'C', 0x70);
        // The second 48 is the first note ringing on through the empty row. That row uses up entry
        // 1, so its note 50 is not heard and entry 2 follows with 52.
        EXPECT_EQ(played_notes(s, 3), (std::vector<int>{48, 48, 52}));
    }
}

TEST(Timing, APatternPlaysItsSixtyFourRowsAndTheNextBeginsOneRowAfterTheLast) {
    S3mSong s = basic_song();
    s.speed = 3;
    s.instruments.push_back(click_instrument());
    s.patterns.resize(2);
    s.orders = {0, 1};
    s.patterns[0].rows[0].push_back(note(0, 60));
    s.patterns[0].rows[63].push_back(note(0, 60));
    s.patterns[1].rows[0].push_back(note(0, 60));
    const double row = 3 * 2.5 / 125 * 44100;
    // 66 rows cover the 64 of the first pattern and two of the second. An extra or missing row at
    // the join would move the last gap away from one row of 2646 frames.
    std::vector<size_t> on = click_onsets(s, 66 * row / 44100);
    ASSERT_EQ(on.size(), 3u);
    EXPECT_NEAR(static_cast<double>(on[1] - on[0]), 63 * row, 353);
    EXPECT_NEAR(static_cast<double>(on[2] - on[1]), row, 353);
}

TEST(Timing, AZeroNoteDelayNeverPlaysInOldModulesAndWaitsATickInNewOnes) {
    for (uint16_t version : {0x1320, 0x1400}) {
        S3mSong s = click_song(1);
        s.version = version;
        s.patterns[0].rows[0][0] = with_cmd(s.patterns[0].rows[0][0], 'S', 0xD0);
        // In the old version the delayed click is not heard, so this one gives the search an onset
        // to find, at 2 x 5292 = 10584 frames.
        s.patterns[0].rows[2].push_back(note(0, 60));
        std::vector<size_t> on = click_onsets(s, 0.4);
        ASSERT_FALSE(on.empty());
        if (version < 0x1400) {
            EXPECT_NEAR(static_cast<double>(on[0]), 2 * kRow, 400);  // only row 2's click
        } else {
            // Measured from the start of the render: one tick is 882 frames.
            EXPECT_NEAR(static_cast<double>(on[0]), kRow / 6, 400);
        }
    }
}

}  // namespace

namespace {

TEST(Mixer, AVolumeChangeRampsOverRateOver735Frames) {
    S3mSong s = basic_song();
    s.instruments.push_back(dc_instrument());
    // The note starts at volume 0 and row 1 raises it with a volume alone, so the rise measured is
    // the ramp of a sounding voice and not the start of a note.
    s.patterns[0].rows[0].push_back(note(0, 60, 1, 0));
    S3mCell v;
    v.volume = 64;
    s.patterns[0].rows[1].push_back(v);
    Player p;
    ASSERT_TRUE(p.load(s));
    p.start(0);
    std::vector<double> x = p.render_mono_sum(0.3);
    double full = x.back();
    ASSERT_GT(full, 1000);
    size_t low = 0, high = 0;
    for (size_t i = 0; i < x.size(); ++i) {
        // Zero stands for not found yet, which works because the render starts silent and frame 0
        // cannot cross either threshold.
        if (!low && x[i] > 0.1 * full) low = i;
        if (!high && x[i] > 0.9 * full) high = i;
    }
    // The ramp is linear over 44100 / 735 = 60 frames, so going from 10 % to 90 % takes 48 of
    // them.
    EXPECT_NEAR(static_cast<double>(high - low), 0.8 * 44100 / 735, 3);
}

TEST(Mixer, TwoVoicesOnOneBusSumEvenWhenTheFirstEndsMidChunk) {
    S3mSong s = basic_song(2);
    s.instruments.push_back(click_instrument());
    s.instruments.push_back(dc_instrument(50));
    s.patterns[0].rows[0].push_back(note(0, 60, 1));
    s.patterns[0].rows[0].push_back(note(1, 60, 2));
    Player p;
    ASSERT_TRUE(p.load(s));
    p.start(0);
    std::vector<double> x = p.render_mono_sum(0.05);
    // By frame 1000 the click is long over and the steady voice is heard alone.
    double dc = x[1000];
    EXPECT_GT(dc, 500);
    EXPECT_NEAR(x[20], dc * 3, dc * 0.05);  // click at 100 plus level 50
    // From frame 44 the click has ended. A bus that dropped or repeated part of the second voice
    // when the first one stopped would miss this tolerance of 1.
    for (size_t i = 44; i < x.size(); ++i) ASSERT_NEAR(x[i], dc, 1) << i;
}

}  // namespace
