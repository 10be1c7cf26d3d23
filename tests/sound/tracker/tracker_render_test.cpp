// What the player renders, measured: pitch, timing, levels and the stereo split.
#include <gtest/gtest.h>

#include "tests/sound/tracker/tracker_support.h"

using namespace trk;

namespace {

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
    double measured = pitch(l, c.rate / 10, l.size(), c.rate);
    EXPECT_NEAR(measured / expected, 1.0, 0.001) << "measured " << measured << " expected " << expected;
}

INSTANTIATE_TEST_SUITE_P(NotesRatesAndSpeeds, PitchTest,
                         testing::Values(PitchCase{8363, 60, 44100, 4}, PitchCase{8363, 72, 44100, 4},
                                         PitchCase{8363, 48, 44100, 0}, PitchCase{8363, 67, 22050, 4},
                                         PitchCase{22050, 60, 44100, 8}, PitchCase{22050, 55, 11025, 0},
                                         PitchCase{44100, 60, 44100, 4}, PitchCase{44100, 50, 22050, 0},
                                         PitchCase{8363, 84, 11025, 4}));

}  // namespace
