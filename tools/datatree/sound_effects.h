// The game's 23 sound effects, synthesised: RIFF WAVE PCM in a spread of formats (8 and 16 bits,
// mono and stereo, 11025, 22050 and 44100 Hz).
#pragma once

#include <array>
#include <vector>

#include "game/sim/sim.h"
#include "tools/writers/wave.h"

constexpr int DT_EFFECT_COUNT = GAME_SOUND_EFFECTS;

// The file names the game loads, sound number n at index n - 1: the game's own table.
inline constexpr std::array<const char *, DT_EFFECT_COUNT> DT_EFFECT_NAMES = [] {
    std::array<const char *, DT_EFFECT_COUNT> names{};
    for (int i = 0; i < DT_EFFECT_COUNT; ++i) names[i] = g_sound_effect_files[i].file;
    return names;
}();

// The effects, sound number n at index n - 1.
std::vector<writers::WaveSound> dt_sound_effects();
