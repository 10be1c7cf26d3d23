// The default mix through the whole program: with the game's own default volumes, the loudest
// song of the builder's render plays and the effects of its loudest moment are started again and
// again across it, as the game starts them; what the device plays never saturates.
#include <algorithm>
#include <cstdio>
#include <map>

#include "tests/e2e/e2e_support.h"
#include "tests/tools/sound_mix.h"

using namespace e2e;

namespace {

using Mix = Program;

TEST_F(Mix, TheLoudestMomentOverItsSongNeverSaturatesTheDevice) {
    // The builder's loudest moment and its song.
    const dt::MixMoment *loudest = nullptr;
    int loudest_peak = 0;
    std::map<std::string, dt::MixSong> songs;
    for (const dt::MixMoment &m : dt::mix_loud_moments()) {
        std::string error;
        if (!songs.count(m.song)) {
            ASSERT_TRUE(dt::dt_mix_song(tree(), m.song, songs[m.song], error)) << error;
        }
        dt::MixRender r;
        ASSERT_TRUE(dt::dt_mix_render(tree(), songs[m.song], m, r, error)) << error;
        if (r.peak > loudest_peak) {
            loudest_peak = r.peak;
            loudest = &m;
        }
    }
    ASSERT_NE(loudest, nullptr);
    const double song_seconds = songs[loudest->song].seconds;

    // A game paused on its first level, so that only what the test starts sounds.
    ASSERT_NO_FATAL_FAILURE(start_new_game(500));
    key_message('P');
    run(300);
    ASSERT_EQ(g_flags.paused, 1);
    ASSERT_EQ(g_state.music_volume, dt::kDefaultMusicVolume);
    ASSERT_EQ(g_state.sound_volume, dt::kDefaultSoundVolume);

    shell_play_music(loudest->song);
    hl::audio_clear_capture();
    // The moment again and again, every 0.3 s after its last start, so that it meets the song
    // everywhere.
    std::vector<dt::MixStart> starts = loudest->effects;
    std::sort(starts.begin(), starts.end(),
              [](const dt::MixStart &a, const dt::MixStart &b) { return a.tick < b.tick; });
    int moments = 0;
    for (double t = 0; t < song_seconds; ++moments) {
        int now = starts.front().tick;
        for (const dt::MixStart &s : starts) {
            run(10 * (s.tick - now));
            now = s.tick;
            shell_play_sound(s.effect);
        }
        run(300);
        t += 0.3 + 0.01 * (starts.back().tick - starts.front().tick);
    }
    const std::vector<int16_t> played = hl::audio_capture();
    std::printf("%d moments of \"%s\" over %s: device peak %d\n", moments, loudest->what, loudest->song,
                audio_peak(played));
    EXPECT_GT(audio_peak(played), 8000) << "the music and the effects sound";
    EXPECT_LT(audio_peak(played), 32767) << "the device saturates";
    EXPECT_TRUE(hl::boxes().empty()) << boxes();
}

}  // namespace
