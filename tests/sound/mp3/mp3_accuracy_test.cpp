// Decoding the fixtures against the PCM they were encoded from: delay, SNR, level, spectrum, and
// what the decoder met in them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <set>

#include "sound/mp3/mp3_internal.h"
#include "tests/sound/mp3/mp3_support.h"
#include "tools/mp3fixtures/signals.h"

namespace {

// The encoder's delay plus the decoder's: the same at every rate. The file that keeps the
// encoder's Info frame (a frame of silence to a decoder that does not read it) starts one MPEG-1
// frame later.
const int kDelay = 1105;
const int kInfoFrame = 1152;

int expected_delay(const std::string &name) {
    return name == "tones_vbr_tags" ? kDelay + kInfoFrame : kDelay;
}

// One fixture's source and decoded PCM, split by channel. Decoded sample i + delay belongs to
// source sample i, and from and to are counted in source samples, so each access to dec has to add
// the delay.
struct Measured {
    const mp3fixtures::Fixture *fixture = nullptr;
    int delay = -1;
    std::vector<double> src[2], dec[2];
    int from = 0, to = 0;
    double snr(int c) const { return mp3t::snr_db(src[c], dec[c], delay, from, to); }
    // Least-squares gain of the decoded channel against its source, in dB.
    double level(int c) const {
        // The gain is sum(src * dec) / sum(src * src), which noise unrelated to the source barely
        // moves. A decoded signal of 0.95 times the source gives 20 * log10(0.95), about -0.45 dB.
        // The source must not be silent over the range, or the divisor is zero.
        double num = 0, den = 0;
        for (int i = from; i < to; ++i) {
            num += src[c][size_t(i)] * dec[c][size_t(i + delay)];
            den += src[c][size_t(i)] * src[c][size_t(i)];
        }
        return 20 * std::log10(num / den);
    }
    // SNR once that gain is taken out.
    double snr_at_level(int c) const {
        // The gain goes back from dB to a factor and scales the source before subtraction. Without
        // this, a pure gain of 0.95 leaves an error of 0.05 and caps the SNR at about 26 dB,
        // however exact the waveform is.
        double g = std::pow(10.0, level(c) / 20), sig = 0, err = 0;
        for (int i = from; i < to; ++i) {
            double e = dec[c][size_t(i + delay)] - g * src[c][size_t(i)];
            sig += src[c][size_t(i)] * src[c][size_t(i)];
            err += e * e;
        }
        return 10 * std::log10(sig / err);
    }
};

Measured measure(const std::string &name, int search_from = -1, int search_to = -1) {
    // The default search covers 20 samples either side of the expected delay. It must stay narrow
    // for tones: a 1 kHz sine at 44100 Hz matches itself again 44.1 samples away, so a wide search
    // could settle on the wrong period.
    if (search_from < 0) search_from = expected_delay(name) - 20, search_to = expected_delay(name) + 20;
    Measured m;
    m.fixture = mp3fixtures::find_fixture(name);
    EXPECT_NE(m.fixture, nullptr) << name;
    // EXPECT records a failure and carries on, so the function has to return by itself before
    // using the null pointer.
    if (!m.fixture) return m;
    const mp3fixtures::Fixture &f = *m.fixture;
    std::vector<int16_t> src = mp3fixtures::fixture_pcm(f);
    // Each fixture is decoded once for the whole program.
    static std::map<std::string, std::vector<int16_t>> decoded;
    auto found = decoded.find(name);
    if (found == decoded.end()) {
        found =
            decoded.emplace(name, mp3t::decode_image(mp3t::fixture_bytes(name), 2, uint32_t(f.rate))).first;
    }
    // A std::map does not move its values when others are added, so a reference into the cache
    // stays good across later calls.
    const std::vector<int16_t> &dec = found->second;
    EXPECT_FALSE(dec.empty()) << name;
    if (dec.empty()) return m;
    for (int c = 0; c < 2; ++c) {
        // The decoder is asked for stereo each time, so a mono source is compared with both output
        // channels.
        m.src[c] = mp3t::channel(src, f.channels, f.channels == 2 ? c : 0);
        m.dec[c] = mp3t::channel(dec, 2, c);
    }
    int best = search_from;
    double best_c = -1e300;
    // The delay is the shift with the largest product sum over 10000 source samples, taken from
    // sample 2000 on to stay clear of the start. On a tie the strict comparison keeps the smaller
    // shift.
    for (int d = search_from; d <= search_to; ++d) {
        double c = 0;
        for (size_t i = 2000; i < 12000 && i + size_t(d) < m.dec[0].size(); ++i)
            c += m.src[0][i] * m.dec[0][i + size_t(d)];
        if (c > best_c) best_c = c, best = d;
    }
    m.delay = best;
    // MPEG-1 rates have 1152 samples a frame, the lower rates 576. Two frames are left out at each
    // end, where the codec starts up and runs out. That margin also exceeds the delay, 2304
    // against at most 2257 and 1152 against 1105, so i + delay stays within the source's length.
    int frame = f.rate >= 32000 ? 1152 : 576;
    m.from = 2 * frame;
    m.to = int(m.src[0].size()) - 2 * frame;
    return m;
}

TEST(Mp3Accuracy, TheDelayIsFoundByCorrelationAndIsTheSameAtEveryRate) {
    // Noise has one correlation peak; searched over the whole range it gives the delay.
    Measured noise = measure("noise_320", 0, 3000);
    EXPECT_EQ(noise.delay, kDelay);
    for (const mp3fixtures::Fixture &f : mp3fixtures::fixtures()) {
        SCOPED_TRACE(f.name);
        EXPECT_EQ(measure(f.name).delay, expected_delay(f.name));
    }
}

TEST(Mp3Accuracy, SineAt128kStereo) {
    for (const char *name : {"sine1k_128_js", "sine1k_128_crc"}) {
        SCOPED_TRACE(name);
        Measured m = measure(name);
        for (int c = 0; c < 2; ++c) {
            // The constant-rate files carry the encoder's own gain of 0.95 (-0.45 dB), the same on
            // every sample: the waveform is measured once that gain is taken out, and the gain is
            // bounded on its own.
            EXPECT_GE(m.snr_at_level(c), 30.0);
            EXPECT_NEAR(m.level(c), -0.45, 0.2);
        }
        double best_f = 0, best_p = -1;
        // The tone's frequency is found as the strongest of the steps of 0.05 Hz, which would show
        // a wrong output rate or a pitch shift that the level alone might miss.
        for (double fq = 990; fq <= 1010; fq += 0.05) {
            double p = mp3t::goertzel(m.dec[0], m.from + m.delay, m.to + m.delay, fq, 44100);
            if (p > best_p) best_p = p, best_f = fq;
        }
        EXPECT_NEAR(best_f, 1000.0, 0.5);
    }
    // L = R in joint stereo decodes to L = R bit for bit.
    Measured js = measure("sine1k_128_js");
    EXPECT_EQ(js.dec[0], js.dec[1]);
}

TEST(Mp3Accuracy, VariableRateFileMatchesItsSourceAtUnitGain) {
    Measured m = measure("tones_vbr_tags");
    for (int c = 0; c < 2; ++c) {
        // The raw SNR is used here on purpose, since it also fails on a gain error: 0.95 alone
        // would bring it down to about 26 dB.
        EXPECT_GE(m.snr(c), 30.0) << c;
        EXPECT_NEAR(m.level(c), 0.0, 0.2) << c;
    }
}

TEST(Mp3Accuracy, TwoTonesStayInTheirOwnChannels) {
    for (const char *name : {"tones_192", "tones_vbr_tags", "tones_22k_64", "tones_16k"}) {
        SCOPED_TRACE(name);
        Measured m = measure(name);
        double rate = m.fixture->rate;
        // The four values are each tone's strength in each channel. The left should hold 440 Hz
        // and the right 1500 Hz, and 30 dB means the foreign tone has at most a thousandth of the
        // power.
        double l440 = mp3t::goertzel(m.dec[0], m.from + m.delay, m.to + m.delay, 440, rate);
        double l1500 = mp3t::goertzel(m.dec[0], m.from + m.delay, m.to + m.delay, 1500, rate);
        double r440 = mp3t::goertzel(m.dec[1], m.from + m.delay, m.to + m.delay, 440, rate);
        double r1500 = mp3t::goertzel(m.dec[1], m.from + m.delay, m.to + m.delay, 1500, rate);
        EXPECT_GE(10 * std::log10(l440 / l1500), 30.0);
        EXPECT_GE(10 * std::log10(r1500 / r440), 30.0);
    }
}

TEST(Mp3Accuracy, EveryRateDecodesWithinTheBounds) {
    struct Case {
        const char *name;
        double snr;
    };
    // Noise gets the lowest bound because lossy coding keeps its spectrum far better than its
    // waveform; the spectrum has a test of its own below.
    for (Case c : {Case{"sine1k_128_js", 30.0}, Case{"noise_320", 10.0}, Case{"sine1k_32k", 30.0},
                   Case{"sine1k_48k", 30.0}, Case{"tones_22k_64", 25.0}, Case{"sine1k_24k_mono", 25.0},
                   Case{"tones_16k", 25.0}, Case{"sine1k_mono_64", 25.0}, Case{"tones_192", 30.0}}) {
        SCOPED_TRACE(c.name);
        Measured m = measure(c.name);
        for (int ch = 0; ch < 2; ++ch) EXPECT_GE(m.snr_at_level(ch), c.snr) << ch;
        // The wide tolerance lets both kinds of file through, those at unit gain and those at
        // about -0.45 dB.
        EXPECT_NEAR(m.level(0), 0.0, 0.6);
        std::printf("%-18s SNR %.1f / %.1f dB at level %.2f dB (raw SNR %.1f dB)\n", c.name,
                    m.snr_at_level(0), m.snr_at_level(1), m.level(0), m.snr(0));
    }
}

TEST(Mp3Accuracy, NoiseKeepsItsSpectrumPerThirdOctave) {
    for (const char *name : {"noise_320", "noise_96", "noise_nores"}) {
        SCOPED_TRACE(name);
        Measured m = measure(name);
        for (int c = 0; c < 2; ++c) {
            std::vector<double> centres;
            // Both calls use the same rate and upper limit, so the bands correspond one to one and
            // centres serves for either result. The decoded range is shifted by the delay to cover
            // the same stretch of noise.
            auto a = mp3t::third_octave_levels(m.src[c], m.from, m.to, 44100, 10000, &centres);
            auto b =
                mp3t::third_octave_levels(m.dec[c], m.from + m.delay, m.to + m.delay, 44100, 10000, &centres);
            for (size_t i = 0; i < centres.size(); ++i) {
                EXPECT_NEAR(b[i], a[i], 1.5) << "band " << centres[i] << " Hz, channel " << c;
            }
        }
    }
}

// Every fixture decodes without a refused frame; what the frames hold is reported.
TEST(Mp3Accuracy, EveryFixtureDecodesAndReportsWhatItHolds) {
    for (const mp3fixtures::Fixture &f : mp3fixtures::fixtures()) {
        SCOPED_TRACE(f.name);
        std::vector<uint8_t> bytes = mp3t::fixture_bytes(f.name);
        ZR_SOUND_FORMAT fmt = mp3t::format(16, 2, uint32_t(f.rate));
        MP3_STREAM *s = mp3_open_image(bytes.data(), int(bytes.size()), 1, &fmt);
        ASSERT_NE(s, nullptr);
        int frames = 0, refused = 0, ms = 0, blocks[4] = {0, 0, 0, 0}, mixed = 0;
        std::set<int> tables;
        for (;;) {
            // A nonzero result ends the loop, and it must be the end of the source: losing the
            // frame sync halfway fails the test here.
            int r = mp3_find_frame(s);
            if (r) {
                EXPECT_EQ(r, MP3_SOURCE_END);
                break;
            }
            // A protection bit of 0 means a checksum follows the header. It has to be read before
            // decoding, or its two bytes would be taken for side information.
            if (s->header.protection == 0) mp3_read_crc(s);
            if (mp3_decode_frame(s)) ++refused;
            ++frames;
            // Mode 1 is joint stereo, and bit 1 of the mode extension turns mid/side coding on for
            // this frame.
            if (s->header.mode == 1 && (s->header.mode_extension & 2)) ++ms;
            // An MPEG-1 frame has two granules, an MPEG-2 frame one. The side information sits in
            // the shared work area, so it is counted before the next frame overwrites it.
            for (int gr = 0; gr < (s->header.ID ? 2 : 1); ++gr) {
                for (int ch = 0; ch < int(s->source_channels); ++ch) {
                    const MP3_GRANULE_INFO &g = mp3_work.side.gr[gr][ch];
                    ++blocks[g.block_type & 3];
                    mixed += int(g.mixed_block_flag);
                    for (int t = 0; t < 3; ++t) tables.insert(int(g.table_select[t]));
                }
            }
        }
        EXPECT_EQ(refused, 0);
        EXPECT_GT(frames, 0);
        std::string ts;
        for (int t : tables) ts += std::to_string(t) + " ";
        std::printf("%-18s frames %4d  blocks %d/%d/%d/%d mixed %d  M/S frames %d  tables %s\n", f.name,
                    frames, blocks[0], blocks[1], blocks[2], blocks[3], mixed, ms, ts.c_str());
        mp3_close(s);
    }
}

}  // namespace
