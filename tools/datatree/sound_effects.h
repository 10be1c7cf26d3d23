// The game's 23 sound effects, synthesised: RIFF WAVE PCM in a spread of formats (8 and 16 bits,
// mono and stereo, 11025, 22050 and 44100 Hz).
#pragma once

#include <vector>

#include "tools/writers/wave.h"

constexpr int DT_EFFECT_COUNT = 23;

// The file names the game loads, sound number n at index n - 1.
extern const char *const DT_EFFECT_NAMES[DT_EFFECT_COUNT];

// The effects, sound number n at index n - 1.
std::vector<writers::WaveSound> dt_sound_effects();
