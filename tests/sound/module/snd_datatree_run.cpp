// The sound module on the game's data tree: each of the 23 effects loaded and played is found in
// the capture at its onset with the level its attenuation gives, and the first level's music,
// refilled by a 10 ms timer on the virtual clock, gives a minute of sound equal to the tracker's
// straight render, written out as a WAVE file.
#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "tests/sound/module/snd_music_support.h"
#include "tests/tools/sound_tree.h"
#include "tools/datatree/datatree.h"
#include "tools/datatree/sound_effects.h"

namespace {

inline ZR_FILE_CONFIG g_tree_io{0, const_cast<char *>("RESOURCE.DAT"), const_cast<char *>("ZRVANTO.INI")};

// Adds the game's data tree to the plain sound fixture: the tree is written into the working
// directory first, then the file layer is closed and started again on the archive and INI names
// above, so the sound calls find the tree's names.
class SndTree : public snt::SndTest {
  protected:
    void SetUp() override {
        SndTest::SetUp();
        ASSERT_TRUE(dt_write(sound_tree(), "."));
        zr_io_deinit();
        ASSERT_EQ(zr_io_init(&g_tree_io), 1);
        zr_io_ini_path();
        // Taken again after the restart so that what the file layer holds counts in the baseline
        // and the closing heap comparison sees only the sound module.
        heap_before = zr_mem_get_allocated();
    }
};

// The left (or only) channel of a WAVE file's frames, as 16-bit values.
std::vector<double> source_left(const std::vector<std::uint8_t> &file, pl::WaveFormat *format) {
    ZR_SND_WAVE_INFO info{};
    std::vector<double> out;
    // On a refused file *format stays unset, so callers must test for an empty result before they
    // use the rate.
    if (zr_snd_wav_parse(file.data(), static_cast<std::uint32_t>(file.size()), &info) != 0) return out;
    *format = info.format;
    // Stepping by block_align reads only the first channel. Unsigned 8-bit samples are centred on
    // 128 and scaled up, so 0 gives -32768 and 255 gives 32512; 16-bit ones are joined low byte
    // first.
    for (std::uint32_t at = info.data_offset; at < info.data_offset + info.data_size;
         at += info.format.block_align)
        out.push_back(info.format.bits == 8 ? (file[at] - 128) * 256.0
                                            : static_cast<std::int16_t>(file[at] | file[at + 1] << 8));
    return out;
}

TEST_F(SndTree, EveryEffectPlaysAtItsOnsetWithTheLevelOfItsAttenuation) {
    ASSERT_EQ(init(), 1);
    ASSERT_EQ(sound_volume, 75);
    const double gain = std::pow(10.0, zr_snd_attenuation(75) / 2000.0);  // -249
    std::vector<ZR_SOUND_EFFECT *> fx;
    for (int i = 0; i < DT_EFFECT_COUNT; ++i) {
        fx.push_back(zr_snd_effect_load(DT_EFFECT_NAMES[i]));
        ASSERT_NE(fx.back(), nullptr) << DT_EFFECT_NAMES[i];
    }
    for (int i = 0; i < DT_EFFECT_COUNT; ++i) {
        SCOPED_TRACE(DT_EFFECT_NAMES[i]);
        pl::WaveFormat w;
        std::vector<double> src = source_left(*sound_tree().get(DT_EFFECT_NAMES[i]), &w);
        ASSERT_FALSE(src.empty());
        double seconds = static_cast<double>(src.size()) / w.rate;
        hl::audio_clear_capture();
        ASSERT_EQ(zr_snd_effect_play(fx[i], 0, 0), 1);
        // The play time is cut to whole milliseconds, so the extra 20 ms carry the clock past the
        // end and give the silent frames read below.
        hl::advance(static_cast<std::uint32_t>(seconds * 1000) + 20);
        EXPECT_EQ(zr_snd_effect_is_playing(fx[i]), 0);
        std::vector<double> got = zt::channel(hl::audio_capture(), 0);
        std::size_t frames = static_cast<std::size_t>(seconds * 44100);
        ASSERT_GE(got.size(), frames + 10);
        EXPECT_EQ(got[frames + 5], 0) << "sounds on after its end";
        double peak = 0;
        for (double v : src) peak = std::max(peak, std::fabs(v));
        // Five percent of the peak. The capture is searched with this times the gain, so a peak of
        // 20000 means 1000 in the source and about 751 in the capture, the same point of the
        // sound.
        double threshold = peak * 0.05;
        double src_onset = static_cast<double>(zt::onset(src, threshold)) * 44100 / w.rate;
        double got_onset = static_cast<double>(zt::onset(got, threshold * gain));
        EXPECT_NEAR(got_onset, src_onset, 2.0 * 44100 / w.rate + 1);
        // The level: the least-squares gain of the capture against the source at the device rate.
        got.resize(frames);
        double dot = 0, norm = 0;
        for (std::size_t k = 0; k < frames; ++k) {
            double pos = static_cast<double>(k) * w.rate / 44100;
            auto at = static_cast<std::size_t>(pos);
            double a = src[at], b = at + 1 < src.size() ? src[at + 1] : a;
            // Linear interpolation to the device rate: at 22050 Hz, k = 3 gives pos 1.5, halfway
            // between src[1] and src[2]. The last frame has no successor and is held.
            double ref = a + (b - a) * (pos - at);
            dot += got[k] * ref;
            norm += ref * ref;
        }
        EXPECT_NEAR(dot / norm, gain, gain * 0.005);
    }
    for (ZR_SOUND_EFFECT *e : fx) EXPECT_EQ(zr_snd_effect_free(e), 1);
    EXPECT_EQ(zr_snd_deinit(), 1);
    EXPECT_EQ(zr_mem_get_allocated(), heap_before);
}

TEST_F(SndTree, TheFirstLevelsMusicRefilledByTheTimerEqualsItsStraightRenderForAMinute) {
    const std::vector<std::uint8_t> *level1 = sound_tree().get("SND\\1.s3m");
    ASSERT_NE(level1, nullptr);
    // The render starts and shuts down the same player the module uses, so it has to finish before
    // init(). Its 61 s outlast the 60 s capture.
    std::vector<std::int16_t> want = snt::straight_render_bytes(*level1, 61);
    ASSERT_EQ(init(), 1);
    int id = zr_snd_music_load("SND\\1.s3m");
    ASSERT_EQ(id, 1);
    hl::audio_clear_capture();
    ASSERT_EQ(zr_snd_music_play(id), 1);
    static int refills = 0;
    // The captureless timer callback needs a static counter, whose initialiser runs once per
    // process; this resets it for a repeated run.
    refills = 0;
    std::uint32_t timer = pl::timer().start_periodic(
        10, [](std::uint32_t, void *) { refills += zr_snd_music_update(1); }, nullptr);
    ASSERT_NE(timer, 0u);
    for (int t = 0; t < 6000; ++t) {
        hl::advance(10);
        hl::run_timers();
    }
    pl::timer().kill(timer);
    // A minute holds 600 blocks of 100 ms and each due refill adds 1, so ten are left as margin.
    EXPECT_GE(refills, 590);
    std::vector<std::int16_t> cap = hl::audio_capture();
    ASSERT_EQ(cap.size(), 60u * 44100 * 2);
    EXPECT_EQ(snt::first_difference(cap, want), SIZE_MAX);
    EXPECT_GT(zt::rms(zt::channel(cap, 0)), 1000);

    writers::WaveSound w;
    w.rate = 44100;
    w.channels = 2;
    w.bits = 16;
    w.samples = cap;
    snt::write_bytes("SND1_CAPTURE.WAV", writers::wave_write(w));
    EXPECT_EQ(std::filesystem::file_size("SND1_CAPTURE.WAV"), 44u + cap.size() * 2);
    if (const char *dir = std::getenv("ZR_SOUND_CAPTURES"))
        std::filesystem::copy_file("SND1_CAPTURE.WAV", std::filesystem::path(dir) / "SND1_CAPTURE.WAV",
                                   std::filesystem::copy_options::overwrite_existing);
}

}  // namespace
