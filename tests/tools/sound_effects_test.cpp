// The data tree's sound effects, read back from their WAVE bytes: the layout the game's reader
// accepts, a spread of formats, and sounds that are audible at the mix's level, centred and start
// and end at rest.
#include "tools/datatree/sound_effects.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

#include "tests/tools/sound_tree.h"
#include "tools/datatree/datatree.h"

namespace {

// The top byte is made unsigned before the shift: as a promoted int, a byte of 128 or more shifted
// by 24 would run into the sign bit. The four bytes from `at` must lie inside `b`; parse makes
// sure of that with its size check.
uint32_t le32(const std::vector<uint8_t> &b, size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}
uint16_t le16(const std::vector<uint8_t> &b, size_t at) {
    return static_cast<uint16_t>(b[at] | b[at + 1] << 8);
}
// The length test comes first, so the comparison never reads past the end of `b`; `t` must hold at
// least four characters.
bool tag(const std::vector<uint8_t> &b, size_t at, const char *t) {
    return b.size() >= at + 4 && std::equal(t, t + 4, b.begin() + static_cast<long>(at));
}

// A WAVE file as the game reads it: "fmt " of 16 bytes followed at once by "data".
struct Wave {
    uint16_t channels = 0, bits = 0;
    uint32_t rate = 0;
    std::vector<std::vector<double>> frames;  // per channel, -1..1
};

::testing::AssertionResult parse(const std::vector<uint8_t> &b, Wave &w) {
    // 44 bytes are the 12 of the RIFF header, the 24 of the fmt chunk and the 8 that head the data
    // chunk, so the fixed offsets read below all lie inside the file.
    if (b.size() < 44) return ::testing::AssertionFailure() << "short file";
    if (!tag(b, 0, "RIFF") || !tag(b, 8, "WAVE") || !tag(b, 12, "fmt "))
        return ::testing::AssertionFailure() << "not a RIFF WAVE with fmt first";
    // The RIFF size leaves out its own tag and size field, hence 8 less than the file.
    if (le32(b, 4) != b.size() - 8) return ::testing::AssertionFailure() << "RIFF size " << le32(b, 4);
    if (le32(b, 16) != 16) return ::testing::AssertionFailure() << "fmt length " << le32(b, 16);
    if (le16(b, 20) != 1) return ::testing::AssertionFailure() << "format tag " << le16(b, 20);
    w.channels = le16(b, 22);
    w.rate = le32(b, 24);
    w.bits = le16(b, 34);
    uint16_t align = le16(b, 32);
    // A frame holds one sample for each channel: 16-bit stereo gives 2 * 16 / 8 = 4 bytes.
    if (align != w.channels * w.bits / 8) return ::testing::AssertionFailure() << "block align " << align;
    if (le32(b, 28) != w.rate * align) return ::testing::AssertionFailure() << "bytes per second";
    if (!tag(b, 36, "data")) return ::testing::AssertionFailure() << "data does not follow fmt";
    uint32_t n = le32(b, 40);
    // The data must be whole frames, fit in the file and leave at most one byte after it, the pad
    // that RIFF puts behind a chunk of odd length.
    if (n % align || 44 + n > b.size() || b.size() - 44 - n > 1)
        return ::testing::AssertionFailure() << "data size " << n << " in " << b.size() << " bytes";
    w.frames.assign(w.channels, {});
    for (uint32_t i = 0; i < n / align; ++i)
        for (int c = 0; c < w.channels; ++c) {
            // Samples are interleaved by channel: in 16-bit stereo, frame 3 of channel 1 is at 44
            // + 3 * 4 + 1 * 2 = 58.
            size_t at = 44 + i * align + c * (w.bits / 8);
            // 8-bit PCM is unsigned with silence at 128, while 16-bit is signed, so 0xFFFF must
            // become -1 before the division.
            double v = w.bits == 8 ? (b[at] - 128) / 128.0 : static_cast<int16_t>(le16(b, at)) / 32768.0;
            w.frames[c].push_back(v);
        }
    return ::testing::AssertionSuccess();
}

TEST(SoundEffects, EveryEffectIsPlainPcmThatSoundsAndRestsAtBothEnds) {
    // Gathered over all the effects and compared after the loop as exact sets, so a format that
    // drops out fails as surely as a new one.
    std::set<int> bits, channels, rates;
    for (const char *name : DT_EFFECT_NAMES) {
        SCOPED_TRACE(name);
        const std::vector<uint8_t> *bytes = sound_tree().get(name);
        ASSERT_NE(bytes, nullptr);
        Wave w;
        ASSERT_TRUE(parse(*bytes, w));
        bits.insert(w.bits);
        channels.insert(w.channels);
        rates.insert(static_cast<int>(w.rate));
        double seconds = static_cast<double>(w.frames[0].size()) / w.rate;
        EXPECT_GT(seconds, 0.04);
        EXPECT_LT(seconds, 3.0);
        // The tolerance at rest is counted in sample steps: in 8 bits 127 to 129 pass and 126, two
        // steps off, fails; in 16 bits two steps pass.
        double quant = w.bits == 8 ? 1.5 / 128 : 2.0 / 32768;
        for (const std::vector<double> &ch : w.frames) {
            double sum = 0, sq = 0, peak = 0;
            for (double v : ch) {
                sum += v;
                sq += v * v;
                peak = std::max(peak, std::fabs(v));
            }
            EXPECT_LT(std::fabs(sum / ch.size()), 0.002) << "offset from centre";
            // The root mean square measures loudness over the whole sound, so a single spike in
            // near silence can't pass.
            EXPECT_GT(std::sqrt(sq / ch.size()), 0.03) << "too quiet";
            // Levelled for the mix: the loudest at about a third of full scale, none lost under it.
            EXPECT_GT(peak, 0.15) << "too quiet for the mix";
            EXPECT_LT(peak, 0.4) << "louder than the mix leaves room for";
            EXPECT_LE(std::fabs(ch.front()), quant) << "starts with a click";
            EXPECT_LE(std::fabs(ch.back()), quant) << "ends with a click";
        }
    }
    EXPECT_EQ(bits, (std::set<int>{8, 16}));
    EXPECT_EQ(channels, (std::set<int>{1, 2}));
    EXPECT_EQ(rates, (std::set<int>{11025, 22050, 44100}));
}

TEST(SoundEffects, FallingAlienWhistlesDownAndExplosionIsNoiseNotTone) {
    // Zero crossings per frame: the falling alien's whistle crosses far less often near its end; an
    // explosion starts with a hiss that crosses far more often than its thump would.
    auto crossings = [](const std::vector<double> &x, size_t from, size_t to) {
        int n = 0;
        // Zero counts as positive, so 0.1, 0, -0.1 is one crossing. Dividing by the length lets
        // stretches of different sizes be compared.
        for (size_t i = from + 1; i < to; ++i) n += (x[i - 1] < 0) != (x[i] < 0);
        return n / static_cast<double>(to - from);
    };
    Wave fall, boom;
    // Effect numbers start at 1 and the name table at 0.
    ASSERT_TRUE(parse(*sound_tree().get(DT_EFFECT_NAMES[SND_ALIEN_FALLS - 1]), fall));
    size_t n = fall.frames[0].size();
    EXPECT_GT(crossings(fall.frames[0], 0, n / 4), 2.5 * crossings(fall.frames[0], n / 2, 3 * n / 4));
    ASSERT_TRUE(parse(*sound_tree().get(DT_EFFECT_NAMES[SND_ALIEN_EXPLODES - 1]), boom));
    // Multiplying by the rate turns crossings per frame into crossings per second: 0.1 at 22050
    // gives 2205. A steady tone crosses twice a cycle, so the limit matches one of 1000 Hz.
    EXPECT_GT(crossings(boom.frames[0], 0, boom.frames[0].size() / 8) * boom.rate, 2000.0);
}

TEST(SoundTree, AllFilesUnderTheGamesNamesMostPackedSomeLooseAndTheSameEveryBuild) {
    const DataTree &t = sound_tree();
    int packed = 0, loose_effects = 0, loose_music = 0;
    for (const auto &[name, file] : t.files) {
        // The length test keeps `size() - 4` from wrapping on a short name.
        bool music = name.size() > 4 &&
                     (name.substr(name.size() - 4) == ".s3m" || name.substr(name.size() - 4) == ".S3M");
        if (file.packed)
            ++packed;
        else
            (music ? loose_music : loose_effects) += 1;
    }
    for (const char *name : DT_EFFECT_NAMES) EXPECT_NE(t.get(name), nullptr) << name;
    for (const char *name : {"SND\\1.s3m", "SND\\2.s3m", "SND\\3.s3m", "SND\\4.s3m", "SND\\5.s3m",
                             "SND\\6.s3m", "SND\\7.s3m", "SND\\DEMOS.S3M", "SND\\HISCORE.S3M"})
        EXPECT_NE(t.get(name), nullptr) << name;
    EXPECT_EQ(t.files.size(), 32u);
    EXPECT_GE(loose_effects, 1);
    EXPECT_GE(loose_music, 1);
    // With 32 files and at least two of them loose, 28 to 30 can be packed.
    EXPECT_GE(packed, 28);
    DataTree again;
    dt_sound(again);
    // The lookup is tested before it is dereferenced, so a name absent from the second build fails
    // the check instead of crashing the test.
    for (const auto &[name, file] : t.files)
        EXPECT_TRUE(again.get(name) && *again.get(name) == file.bytes) << name;
}

}  // namespace
