// The default mix of the tree's sound, rendered as the program plays it: at the game's own default
// volumes every loud moment of play (a song at its loudest under the effects that one event starts
// together) peaks below full scale, with both the music and the effects clearly in it; and the
// render does see a mix that saturates.
#include "tests/tools/sound_mix.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <string>

#include "game/front/front.h"
#include "tests/tools/sound_tree.h"
#include "tools/datatree/datatree.h"
#include "tools/datatree/sound_effects.h"
#include "tools/writers/wave.h"

namespace {

// The songs of the moments from the sound tree, each rendered once.
const dt::MixSong &song(const std::string &name) {
    static std::map<std::string, dt::MixSong> songs;
    auto it = songs.find(name);
    if (it == songs.end()) {
        dt::MixSong s;
        std::string error;
        EXPECT_TRUE(dt::dt_mix_song(sound_tree(), name, s, error)) << error;
        it = songs.emplace(name, std::move(s)).first;
    }
    return it->second;
}

TEST(SoundMix, TheRenderUsesTheGamesOwnDefaultVolumes) {
    // The game's state before anything has run: the volumes it keeps without a settings file.
    EXPECT_EQ(g_state.music_volume, dt::kDefaultMusicVolume);
    EXPECT_EQ(g_state.sound_volume, dt::kDefaultSoundVolume);
    EXPECT_EQ(g_state.interpolation, dt::kDefaultInterpolation);
}

TEST(SoundMix, EveryLoudMomentOfTheDefaultMixPeaksBelowFullScale) {
    int loudest = 0;
    std::string where;
    std::set<std::string> songs;
    for (const dt::MixMoment &m : dt::mix_loud_moments()) {
        SCOPED_TRACE(std::string(m.what) + " over " + m.song);
        const dt::MixSong &s = song(m.song);
        ASSERT_FALSE(s.samples.empty());
        songs.insert(m.song);
        dt::MixRender r;
        std::string error;
        ASSERT_TRUE(dt::dt_mix_render(sound_tree(), s, m, r, error)) << error;
        EXPECT_LT(r.peak, 32767) << "the mix saturates";
        // The moment is loud for real: the music and the effects both carry it.
        EXPECT_GT(s.peak(), 5000);
        EXPECT_GT(r.effects_peak, 5000);
        EXPECT_GT(r.peak, s.peak());
        if (r.peak > loudest) {
            loudest = r.peak;
            where =
                std::string(m.what) + " over " + m.song + " at " + std::to_string(s.peak_seconds()) + " s";
        }
    }
    std::printf("loudest moment: %s, peak %d (%.1f dB below full scale)\n", where.c_str(), loudest,
                -20.0 * std::log10(loudest / 32767.0));
    EXPECT_EQ(songs.size(), 9u) << "every song of the tree meets its effects";
}

TEST(SoundMix, TheRenderSeesAMixThatSaturates) {
    // The effects as loud as they were before the mix was levelled: the moment saturates.
    DataTree loud = sound_tree();
    std::vector<writers::WaveSound> effects = dt_sound_effects();
    for (int i = 0; i < DT_EFFECT_COUNT; ++i) {
        for (int16_t &v : effects[i].samples)
            v = static_cast<int16_t>(std::clamp(static_cast<int>(v * 2.8), -32768, 32767));
        loud.put(DT_EFFECT_NAMES[i], writers::wave_write(effects[i]), true);
    }
    const dt::MixMoment &m = dt::mix_loud_moments().front();
    dt::MixRender quiet, saturated;
    std::string error;
    // The louder tree's songs are the sound tree's: the one render serves both.
    ASSERT_TRUE(dt::dt_mix_render(sound_tree(), song(m.song), m, quiet, error)) << error;
    ASSERT_TRUE(dt::dt_mix_render(loud, song(m.song), m, saturated, error)) << error;
    EXPECT_LT(quiet.peak, 32767);
    EXPECT_GE(saturated.peak, 32767);
}

}  // namespace
