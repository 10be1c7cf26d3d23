// Effects over time, measured per tick: pitch slides, portamento, glissando, arpeggio and
// vibrato from the pitch of each tick; volume slides, tremor and retrigger from its level.
#include <gtest/gtest.h>

#include "tests/sound/tracker/tracker_support.h"

using namespace trk;

namespace {

constexpr int kTempo = 40;                      // a tick lasts 2.5 / 40 s
constexpr double kTick = 44100 * 2.5 / kTempo;  // 2756.25 frames

// Renders rows of a one-channel song at tempo 40 and returns the left channel.
std::vector<double> render_slow(S3mSong s, double ticks, uint8_t interpolation = 4) {
    s.tempo = kTempo;
    Player p;
    EXPECT_TRUE(p.load(s));
    p.start(interpolation);
    std::vector<double> l, r;
    p.render(ticks * kTick / 44100 + 0.01, l, r);
    return l;
}

// Pitch of tick k. A tick's sub-ticks run before the chunk (8 ms) that contains them, so a tick
// may begin up to one chunk early: the window leaves that part out.
double tick_pitch(const std::vector<double> &x, int k) {
    size_t a = static_cast<size_t>(k * kTick + 50), b = static_cast<size_t>((k + 1) * kTick - 400);
    return pitch(x, a, b, 44100);
}

double tick_level(const std::vector<double> &x, int k) {
    size_t a = static_cast<size_t>(k * kTick + 50), b = static_cast<size_t>((k + 1) * kTick - 400);
    return rms(x, a, b);
}

S3mSong sine_row(S3mCell first) {
    S3mSong s = basic_song();
    s.instruments.push_back(sine_instrument(22050));
    s.patterns[0].rows[0].push_back(first);
    return s;
}

// Sine pitch for a period in the player's units.
double period_pitch(double period) {
    return 3665166336.0 / period / 256.0 / 64.0;
}

TEST(PitchEffects, SlidesMoveThePeriodByFourTimesTheInfoPerTick) {
    for (char letter : {'E', 'F'}) {
        std::vector<double> x = render_slow(sine_row(with_cmd(note(0, 60), letter, 0x08)), 6);
        double p0 = 3665166336.0 / (22050.0 * 256);
        for (int k = 0; k < 6; ++k) {
            double period = p0 + (letter == 'E' ? 32.0 : -32.0) * k;
            // Each step goes through a truncated frequency, so the period may drift by one a tick.
            EXPECT_NEAR(tick_pitch(x, k) / period_pitch(period), 1.0, 0.01) << letter << " tick " << k;
        }
    }
}

TEST(PitchEffects, FineSlidesActOnceOnTheFirstTick) {
    std::vector<double> x = render_slow(sine_row(with_cmd(note(0, 60), 'E', 0xF8)), 6);
    double p0 = 3665166336.0 / (22050.0 * 256);
    for (int k = 0; k < 6; ++k) EXPECT_NEAR(tick_pitch(x, k) / period_pitch(p0 + 32), 1.0, 0.003) << k;
}

TEST(PitchEffects, PortamentoApproachesTheTargetWithoutOvershoot) {
    S3mSong s = sine_row(note(0, 60));
    S3mCell g = cmd(0, 'G', 0x20);
    int target = 63;
    g.note = writers::s3m_note((target - 12) / 12, (target - 12) % 12);
    s.patterns[0].rows[1].push_back(g);
    for (int r = 2; r < 4; ++r) s.patterns[0].rows[r].push_back(cmd(0, 'G', 0));
    std::vector<double> x = render_slow(s, 24);
    double goal = sine_pitch(22050, target), last = 0;
    bool reached = false;
    for (int k = 6; k < 24; ++k) {
        double f = tick_pitch(x, k);
        EXPECT_LE(f, goal * 1.002) << k;
        EXPECT_GE(f, last * 0.999) << k;
        last = f;
        if (std::fabs(f / goal - 1) < 0.002) reached = true;
    }
    EXPECT_TRUE(reached);
}

TEST(PitchEffects, GlissandoMovesInSemitoneSteps) {
    S3mSong s = sine_row(with_cmd(note(0, 60), 'S', 0x11));
    s.version = 0x1320;
    S3mCell g = cmd(0, 'G', 0x04);
    g.note = writers::s3m_note(5, 0);  // note 72
    s.patterns[0].rows[1].push_back(g);
    for (int r = 2; r < 6; ++r) s.patterns[0].rows[r].push_back(cmd(0, 'G', 0));
    std::vector<double> x = render_slow(s, 36);
    for (int k = 7; k < 36; ++k) {
        double semis = 12 * std::log2(tick_pitch(x, k) / sine_pitch(22050, 60));
        EXPECT_NEAR(semis, std::round(semis), 0.05) << k;
    }
}

TEST(PitchEffects, ArpeggioCyclesThroughTheNoteAndTwoIntervals) {
    std::vector<double> x = render_slow(sine_row(with_cmd(note(0, 60), 'J', 0x47)), 6);
    const int steps[3] = {0, 4, 7};
    for (int k = 0; k < 6; ++k)
        EXPECT_NEAR(tick_pitch(x, k) / sine_pitch(22050, 60 + steps[k % 3]), 1.0, 0.002) << k;
}

TEST(PitchEffects, VibratoSwingsThePeriodBySineTimesDepth) {
    S3mSong s = sine_row(with_cmd(note(0, 60), 'H', 0x8F));
    s.patterns[0].rows[1].push_back(cmd(0, 'H', 0));
    std::vector<double> x = render_slow(s, 12);
    double p0 = std::floor(3665166336.0 / (22050.0 * 256));
    double swing = 255 * 15 / 32;  // sine peak x depth >> 5
    // Speed 8 of 64 positions per later tick: the peak at tick 2, back through the note at 4.
    EXPECT_NEAR(tick_pitch(x, 0) / period_pitch(p0), 1.0, 0.003);
    EXPECT_NEAR(tick_pitch(x, 2) / period_pitch(p0 + swing), 1.0, 0.003);
    EXPECT_NEAR(tick_pitch(x, 4) / period_pitch(p0), 1.0, 0.003);
    auto period_of = [](double f) { return 3665166336.0 / (f * 256 * 64); };
    // Positions 24 and 40 lie either side of the note by the same period offset.
    EXPECT_NEAR(period_of(tick_pitch(x, 3)) - p0, p0 - period_of(tick_pitch(x, 5)), 1.5);
    EXPECT_NEAR(tick_pitch(x, 6) / tick_pitch(x, 5), 1.0, 0.003);  // a row's first tick holds
    EXPECT_NEAR(tick_pitch(x, 7) / period_pitch(p0 - swing), 1.0, 0.003);
}

TEST(VolumeEffects, VolumeSlideStepsTheLevelEachLaterTick) {
    S3mSong s = basic_song();
    s.instruments.push_back(dc_instrument());
    s.patterns[0].rows[0].push_back(with_cmd(note(0, 60), 'D', 0x40));  // up: stays at full
    s.patterns[0].rows[1].push_back(cmd(0, 'D', 0x08));                 // down 16 per tick
    std::vector<double> x = render_slow(s, 12, 0);
    double full = tick_level(x, 5);
    for (int k = 6; k < 12; ++k)
        EXPECT_NEAR(tick_level(x, k) / full, (128.0 - 16 * (k - 6)) / 128, 0.02) << k;
}

TEST(VolumeEffects, TremorSoundsForXPlusOneTicksAndRestsForYPlusOne) {
    S3mSong s = basic_song();
    s.instruments.push_back(dc_instrument());
    s.patterns[0].rows[0].push_back(with_cmd(note(0, 60), 'I', 0x21));
    for (int r = 1; r < 3; ++r) s.patterns[0].rows[r].push_back(cmd(0, 'I', 0x21));
    std::vector<double> x = render_slow(s, 15, 0);
    double full = tick_level(x, 0);
    for (int k = 0; k < 15; ++k) {
        bool on = k % 5 < 3;
        EXPECT_NEAR(tick_level(x, k) / full, on ? 1.0 : 0.0, 0.05) << k;
    }
}

TEST(VolumeEffects, RetriggerPlaysTheNoteEveryYTicksWithItsVolumeChange) {
    S3mSong s = basic_song();
    s.instruments.push_back(click_instrument());
    s.patterns[0].rows[0].push_back(with_cmd(note(0, 60), 'Q', 0x72));  // halves every retrigger
    s.patterns[0].rows[1].push_back(cmd(0, 'Q', 0x72));
    std::vector<double> x = render_slow(s, 12, 0);
    std::vector<size_t> on = onsets(x, 20);
    ASSERT_GE(on.size(), 4u);
    for (size_t i = 1; i < 4; ++i) EXPECT_NEAR(static_cast<double>(on[i] - on[i - 1]), 2 * kTick, 400) << i;
    double a = std::fabs(x[on[1] + 10]), b = std::fabs(x[on[2] + 10]);
    EXPECT_NEAR(b / a, 0.5, 0.05);
}

TEST(VolumeEffects, AKeyedOffVoiceFadesInsteadOfClickingEvenWithoutInterpolation) {
    S3mSong s = basic_song();
    s.instruments.push_back(dc_instrument());
    s.patterns[0].rows[0].push_back(note(0, 60));
    S3mCell off;
    off.note = writers::S3M_KEY_OFF;
    s.patterns[0].rows[1].push_back(off);
    std::vector<double> x = render_slow(s, 12, 0);
    double level = tick_level(x, 2), biggest_step = 0;
    for (size_t i = 1; i < x.size(); ++i) biggest_step = std::max(biggest_step, std::fabs(x[i] - x[i - 1]));
    EXPECT_GT(level, 1000);
    EXPECT_LT(biggest_step, level / 4);
    EXPECT_LT(tick_level(x, 8), 1);
}

}  // namespace

namespace {

TEST(VolumeEffects, ChannelSongAndGlobalVolumesScaleTheLevel) {
    struct Case {
        const char *what;
        uint16_t version;
        char letter;
        uint8_t info;
        int tick;          // tick whose level is read
        double level;      // relative to the same note without the command
        int note_row = 0;  // the global volume of types 1 and 2 applies to notes that follow
    };
    const Case cases[] = {
        {"M: channel volume", 0x1400, 'M', 0x20, 1, 0.5},
        {"M is ignored before type 3", 0x1320, 'M', 0x20, 1, 1.0},
        {"N: channel volume slide down", 0x1400, 'N', 0x04, 4, (128 - 4 * 8) / 128.0},
        {"V: song volume in type 3", 0x1400, 'V', 0x40, 1, 0.5},
        {"V: global volume in type 2", 0x1320, 'V', 0x20, 7, 0.5, 1},
        {"V above 64 is ignored in type 2", 0x1320, 'V', 0x41, 7, 1.0, 1},
        {"W: song volume slide down", 0x1400, 'W', 0x08, 3, (128 - 3 * 8) / 128.0},
    };
    for (const Case &c : cases) {
        double levels[2];
        for (int with = 0; with < 2; ++with) {
            S3mSong s = basic_song();
            s.version = c.version;
            s.instruments.push_back(dc_instrument());
            s.patterns[0].rows[c.note_row].push_back(note(0, 60));
            if (with) s.patterns[0].rows[0].push_back(cmd(0, c.letter, c.info));
            std::vector<double> x = render_slow(s, 12, 0);
            levels[with] = tick_level(x, c.tick);
        }
        EXPECT_NEAR(levels[1] / levels[0], c.level, 0.02) << c.what;
    }
}

TEST(VolumeEffects, TheHighestGlobalVolumeAfterALowerOneGivesFullLevel) {
    struct Case {
        const char *what;
        uint16_t version;
        uint8_t lower, highest;
    };
    const Case cases[] = {
        {"V 0x40 in type 2", 0x1320, 0x20, 0x40},
        {"V 0x80 in type 3", 0x1400, 0x40, 0x80},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Row 0 sets the lower volume, row 2 the highest; a note on rows 1 and 3 (type 2 takes the
        // global volume at note time).
        double levels[2][2];
        for (int with = 0; with < 2; ++with) {
            S3mSong s = basic_song();
            s.version = c.version;
            s.speed = 1;
            s.instruments.push_back(dc_instrument());
            s.patterns[0].rows[1].push_back(note(0, 60));
            s.patterns[0].rows[3].push_back(note(0, 60));
            if (with) {
                s.patterns[0].rows[0].push_back(cmd(0, 'V', c.lower));
                s.patterns[0].rows[2].push_back(cmd(0, 'V', c.highest));
            }
            std::vector<double> x = render_slow(s, 5, 0);
            levels[with][0] = tick_level(x, 1);
            levels[with][1] = tick_level(x, 3);
        }
        EXPECT_NEAR(levels[1][0] / levels[0][0], 0.5, 0.02);
        EXPECT_NEAR(levels[1][1] / levels[0][1], 1.0, 0.02);
    }
}

TEST(VolumeEffects, TremoloSwingsTheLevelBySineTimesDepth) {
    S3mSong s = basic_song();
    s.instruments.push_back(dc_instrument());
    s.patterns[0].rows[0].push_back(with_cmd(note(0, 60, 1, 32), 'R', 0x8F));
    std::vector<double> x = render_slow(s, 6, 0);
    double base = tick_level(x, 0);  // position 0: no offset
    double swing = 255.0 * 15 / 64;  // sine peak x depth >> 6, on the 0..128 volume scale
    EXPECT_NEAR(tick_level(x, 2) / base, (64 + std::floor(swing)) / 64, 0.03);  // position 16
    EXPECT_NEAR(tick_level(x, 4) / base, 1.0, 0.03);                            // position 32
}

TEST(PitchEffects, FineVibratoSwingsAQuarterAsFar) {
    double swing[2];
    for (int fine = 0; fine < 2; ++fine) {
        std::vector<double> x = render_slow(sine_row(with_cmd(note(0, 60), fine ? 'U' : 'H', 0x8F)), 6);
        double p0 = std::floor(3665166336.0 / (22050.0 * 256));
        swing[fine] = 3665166336.0 / (tick_pitch(x, 2) * 256 * 64) - p0;
    }
    EXPECT_NEAR(swing[1] / swing[0], 0.25, 0.03);
}

}  // namespace
