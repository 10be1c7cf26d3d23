// The tree's sound as a player hears it at the game's default volumes: a song rendered by the
// game's tracker player as the sound module starts it (44100 Hz, 16-bit stereo, its interpolation,
// the music volume as the player's master volume), and effects read by the sound module's WAVE
// reader and mixed in by the sound device's mixer (resampled to 44100 Hz, scaled by the
// attenuation the sound module gives their volume, summed and saturated).
//
// The loud moments are the places of play where most sounds meet: the music at its loudest, with
// the effects that one event of the game starts in the same tick, and those that sound on from a
// moment before.
//
// The song render uses the tracker player's own state, so it is for tests, never while the sound
// module plays.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "game/front/front.h"

struct DataTree;

namespace dt {

// The game's volumes without a settings file.
constexpr int kDefaultMusicVolume = GAME_DEFAULT_MUSIC_VOLUME;
constexpr int kDefaultSoundVolume = GAME_DEFAULT_SOUND_VOLUME;
constexpr int kDefaultInterpolation = GAME_DEFAULT_INTERPOLATION;

struct MixStart {
    int effect;  // SND_..., 1..23
    int tick;    // start, in 10 ms ticks from the moment (negative: it sounds on from before)
};

struct MixMoment {
    const char *what;
    const char *song;  // the music that plays, as the game names it
    std::vector<MixStart> effects;
};

// The loudest moments of the game, by what it plays together.
const std::vector<MixMoment> &mix_loud_moments();

// A song as the program plays it at the default music volume, from its start to where it first
// comes back to its loop entry and the loop once more: what lies around its loudest sample.
struct MixSong {
    std::string name;
    double seconds = 0;            // the length rendered
    size_t first_frame = 0;        // where the samples below begin in the song
    std::vector<int16_t> samples;  // stereo, a few seconds on each side of the loudest one
    size_t peak_at = 0;            // index of the loudest sample in them
    int peak() const;
    double peak_seconds() const;
};
bool dt_mix_song(const DataTree &tree, const std::string &name, MixSong &out, std::string &error);

struct MixRender {
    int peak = 0;                  // largest magnitude the device played; 32767 or more: it saturated
    int effects_peak = 0;          // the effects' loudest sample without the music, in that channel
    std::vector<int16_t> samples;  // what the device played around the moment, stereo
};

// Renders the moment over the song (which must be the moment's), the song's loudest sample under
// the effects' loudest one (same channel, same sense). False with the reason when an effect is
// missing or refused.
bool dt_mix_render(const DataTree &tree, const MixSong &song, const MixMoment &moment, MixRender &out,
                   std::string &error);

}  // namespace dt
