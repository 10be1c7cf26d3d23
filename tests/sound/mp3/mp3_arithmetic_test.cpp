// The arithmetic of the decoder against transforms of our own: the filterbank and IMDCT round
// trips, gains, the power law, alias butterflies and the output conversion.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "sound/mp3/mp3_internal.h"

namespace {

const double kPi = 3.14159265358979323846;

// Gives each test built tables and a zeroed stream with empty overlap and filter history, at unit
// gains. The work area mp3_work is global and not reset here, so a test has to fill or clear the
// parts of it that it uses.
struct StreamFixture : testing::Test {
    std::unique_ptr<MP3_STREAM> stream{new MP3_STREAM{}};
    void SetUp() override {
        mp3_init_tables();
        std::memset(stream.get(), 0, sizeof(MP3_STREAM));
        stream->output_channels = 2;
        stream->volume = stream->left_gain = stream->right_gain = 1.0f;
    }
};

// The analysis filterbank of the encoder, from its window C: 32 new samples give 32 subband values.
struct Analysis {
    // The last 512 input samples, newest first.
    double x[512] = {};
    void step(const double *in, double *s) {
        std::memmove(x + 32, x, sizeof(double) * 480);
        // The new samples go in reversed: in[31] lands in x[0] and in[0] in x[31], ahead of the
        // 480 samples just moved up.
        for (int i = 0; i < 32; ++i) x[31 - i] = in[i];
        double y[64] = {};
        for (int i = 0; i < 64; ++i) {
            // The windowed history is folded from 512 to 64 values by adding the eight samples
            // that lie 64 apart; the cosine sum below turns those into 32 subbands.
            for (int j = 0; j < 8; ++j) y[i] += mp3_analysis_window_c[i + 64 * j] * x[i + 64 * j];
        }
        for (int i = 0; i < 32; ++i) {
            double v = 0;
            for (int k = 0; k < 64; ++k) v += std::cos((2 * i + 1) * (k - 16) * kPi / 64.0) * y[k];
            s[i] = v;
        }
    }
};

TEST_F(StreamFixture, AnalysisThenSynthesisReconstructs) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> dist(-0.5, 0.5);
    // Sixteen granules of 18 slots, 288 in all, which makes 9216 samples.
    const int slots = 18 * 16;
    std::vector<double> in(size_t(slots) * 32), out(in.size());
    for (double &v : in) v = dist(rng);
    Analysis a;
    for (int t = 0; t < slots; ++t) {
        double s[32];
        a.step(&in[size_t(t) * 32], s);
        int slot = t % 18;
        // The subband values skip the IMDCT and go straight to where the synthesis reads them, 18
        // slots to a subband. This tests the filterbank by itself.
        for (int sb = 0; sb < 32; ++sb) stream->imdct_out[18 * sb + slot] = float(s[sb]);
        mp3_synthesis(stream.get(), 0, slot);
        for (int j = 0; j < 32; ++j)
            out[size_t(t) * 32 + size_t(j)] = mp3_work.pcm[0][32 * slot + j] / 32768.0;
    }
    // Analysis and synthesis together delay the signal by 481 samples. The margin of 1024 skips
    // the filling of the filters and keeps the index in range: the last i is 8191, and 8191 + 481
    // is below 9216.
    const int delay = 481;
    double sig = 0, err = 0;
    for (size_t i = 1024; i < in.size() - 1024; ++i) {
        sig += in[i] * in[i];
        err += (out[i + delay] - in[i]) * (out[i + delay] - in[i]);
    }
    EXPECT_GE(10 * std::log10(sig / err), 60.0);
}

TEST_F(StreamFixture, DctMatchesTheDefinition) {
    float in[32], out[32];
    for (int i = 0; i < 32; ++i) in[i] = float(std::sin(i * 1.3) + 0.1 * i);
    mp3_dct32(in, out);
    for (int m = 0; m < 32; ++m) {
        double ref = 0;
        // The plain DCT-II sum, with no scale factor and no special treatment of m = 0.
        for (int k = 0; k < 32; ++k) ref += in[k] * std::cos((2 * k + 1) * m * kPi / 64.0);
        EXPECT_NEAR(out[m], ref, 1e-3) << m;
    }
}

// Our own MDCT over block types 0, 1, 2, 2, 3, 0 into the decoder's IMDCT with overlap-add.
TEST_F(StreamFixture, MdctThenImdctReconstructs) {
    // Type 1 leads from long to short blocks and type 3 back again. The order matters, since
    // aliasing cancels only when the overlapping window halves of neighbouring blocks match.
    const int types[] = {0, 0, 1, 2, 2, 3, 0, 0};
    const int blocks = 8;
    std::vector<double> x(size_t(18 * (blocks + 2)));
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = std::sin(0.37 * double(i)) * 0.5 + 0.2 * std::cos(1.9 * double(i));
    std::vector<double> out(x.size(), 0.0);
    for (int b = 0; b < blocks; ++b) {
        const double *seg = &x[size_t(18 * b)];
        float *in = mp3_work.xr[0];
        std::memset(in, 0, sizeof(float) * 18);
        int t = types[b];
        if (t != 2) {
            for (int k = 0; k < 18; ++k) {
                double v = 0;
                for (int n = 0; n < 36; ++n)
                    v +=
                        mp3_tab.imdct_window[t][n] * seg[n] * std::cos(kPi / 72 * (2 * n + 19) * (2 * k + 1));
                // A forward and an inverse transform of N coefficients, both unscaled, return the
                // signal N / 2 times too large after overlap-add. That gives 9 for the 18 long
                // coefficients and 3 for the 6 short ones.
                in[k] = float(v / 9.0);
            }
        } else {
            for (int w = 0; w < 3; ++w) {
                for (int k = 0; k < 6; ++k) {
                    double v = 0;
                    for (int n = 0; n < 12; ++n)
                        v += mp3_tab.imdct_window[2][n] * seg[6 + 6 * w + n] *
                             std::cos(kPi / 24 * (2 * n + 7) * (2 * k + 1));
                    // Short coefficients are interleaved by window: frequency 0 of windows 0, 1
                    // and 2 first, then frequency 1.
                    in[3 * k + w] = float(v / 3.0);
                }
            }
        }
        mp3_imdct(stream.get(), t, 0, 0);
        for (int i = 0; i < 18; ++i) out[size_t(18 * b + i)] = stream->imdct_out[i];
    }
    // The first 18 samples are left out because block 0 has no block before it to cancel its
    // aliasing.
    for (int i = 18; i < 18 * blocks; ++i) EXPECT_NEAR(out[size_t(i)], x[size_t(i)], 1e-4) << i;
}

TEST_F(StreamFixture, GainsAndThePowerLaw) {
    // A global gain of 210 is unity and four steps double it, so the factor is 2^((gain - 210) /
    // 4).
    EXPECT_EQ(mp3_long_gain(0, 210, 0, 0, 0), 1.0f);
    EXPECT_EQ(mp3_long_gain(0, 214, 0, 0, 0), 2.0f);
    EXPECT_EQ(mp3_long_gain(0, 206, 0, 0, 0), 0.5f);
    EXPECT_EQ(mp3_short_gain(210, 0, 0, 0), 1.0f);
    // One step of subblock gain takes off eight quarter steps, which cancels 218 - 210.
    EXPECT_EQ(mp3_short_gain(218, 1, 0, 0), 1.0f);
    EXPECT_NEAR(mp3_long_gain(11, 214, 0, 0, 1), std::sqrt(2.0),
                1e-6);  // pretab 1 at band 11: two quarter steps
    // Scale factor 1 plus pretab 1 makes 2, at two quarter steps each: 214 - 210 - 4 = 0, so the
    // gain is 1.
    EXPECT_EQ(mp3_long_gain(11, 214, 0, 1, 1), 1.0f);
    EXPECT_EQ(mp3_long_gain(11, 214, 1, 1, 0), 1.0f);  // scalefac_scale: four quarter steps a step
    // The exponent here is -210 - 4 * 15 = -270 quarter steps, far under the limit, and the result
    // is exactly zero.
    EXPECT_EQ(mp3_long_gain(0, 0, 1, 15, 1), 0.0f);    // below 2^(-127/4)
    // 8206 is the largest magnitude the bitstream can code, 15 from the Huffman table plus 8191
    // from 13 extra bits.
    EXPECT_NEAR(mp3_pow43(8206, 1.0f), std::pow(8206.0, 4.0 / 3.0), 0.05);
    EXPECT_NEAR(mp3_pow43(-8191, 0.5f), -0.5 * std::pow(8191.0, 4.0 / 3.0), 0.05);
    EXPECT_NEAR(mp3_pow43(3, 1.0f), std::pow(3.0, 4.0 / 3.0), 1e-5);
}

TEST_F(StreamFixture, AliasButterfliesInvert) {
    float *xr = mp3_work.xr[0];
    std::vector<float> before(576);
    for (int i = 0; i < 576; ++i) before[size_t(i)] = xr[i] = float(std::sin(i * 0.7));
    mp3_antialias(0);
    // The inverse butterflies: (cs, -ca) undo (cs, ca) since cs^2 + ca^2 = 1.
    for (int border = 1; border < 32; ++border) {
        for (int i = 0; i < 8; ++i) {
            float &lo = xr[18 * border - 1 - i];
            float &hi = xr[18 * border + i];
            float a = lo, b = hi;
            lo = a * mp3_tab.cs[i] + b * mp3_tab.ca[i];
            hi = b * mp3_tab.cs[i] - a * mp3_tab.ca[i];
        }
    }
    for (int i = 0; i < 576; ++i) EXPECT_NEAR(xr[i], before[size_t(i)], 1e-5) << i;
}

TEST_F(StreamFixture, OutputTruncatesTowardZeroAndClips) {
    // Samples are already at 16-bit scale here. Truncation takes 0.9 and -0.9 both to 0, and
    // values past the range stop at 32767 and -32768 instead of wrapping.
    const float in[] = {0.9f, -0.9f, 1.7f, -1.7f, 40000.0f, -40000.0f, 32767.5f, -32768.5f};
    const int16_t want[] = {0, 0, 1, -1, 32767, -32768, 32767, -32768};
    for (int i = 0; i < 576; ++i) mp3_work.pcm[0][i] = mp3_work.pcm[1][i] = 0;
    for (int i = 0; i < 8; ++i) mp3_work.pcm[0][i] = in[i];
    stream->output_channels = 1;
    stream->volume = 1.0f;
    mp3_output_granule(stream.get(), 1);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(mp3_work.granule[i], want[i]) << i;
    // Mono into stereo at unit gains: both channels alike.
    stream->output_channels = 2;
    mp3_output_granule(stream.get(), 1);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(mp3_work.granule[2 * i], want[i]);
        EXPECT_EQ(mp3_work.granule[2 * i + 1], want[i]);
    }
}

// A subband above the count passes its stored overlap on with the odd-subband inversion, just as
// the transform of silence would.
TEST_F(StreamFixture, SubbandsAboveTheCountInvertLikeTransformedOnes) {
    // Cleared side information means block type 0, the same type the reference transforms are
    // given below.
    std::memset(&mp3_work.side, 0, sizeof mp3_work.side);
    // Every subband holds 1 to 18, none of them zero, so a missed sign change shows: sample 1 of
    // subband 1 must come out as -2.
    for (int i = 0; i < 576; ++i) stream->overlap[0][i] = float(i % 18 + 1);
    std::memset(mp3_work.xr[0], 0, sizeof mp3_work.xr[0]);
    mp3_work.subbands[0] = 32;
    // The copy is taken before the hybrid step, which uses up the stored overlap, so both paths
    // start from the same state.
    std::unique_ptr<MP3_STREAM> copy(new MP3_STREAM(*stream));
    mp3_hybrid_channel(stream.get(), 0, 0);  // silence: only subbands 0 and 1 transformed
    for (int sb = 0; sb < 32; ++sb) mp3_imdct(copy.get(), 0, sb, 0);  // every subband transformed
    for (int i = 0; i < 576; ++i) EXPECT_FLOAT_EQ(stream->imdct_out[i], copy->imdct_out[i]) << i;
}

}  // namespace
