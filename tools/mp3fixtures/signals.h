// Source signals of the MP3 fixtures: the same PCM the encoding script fed to the encoder, made
// again by the tests to measure the decoded files against.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace mp3fixtures {

struct Fixture {
    const char *name;    // file name without ".mp3"
    const char *signal;  // "sine1k", "tones", "noise", "sine_mono"
    int rate;            // Hz
    int channels;        // of the source PCM
    double seconds;
    const char *lame_args;  // the encoder options besides the raw-input ones
};

// Every fixture, in the order the script encodes them.
const std::vector<Fixture> &fixtures();
const Fixture *find_fixture(const std::string &name);

// The source PCM of a fixture: 16-bit samples, channels interleaved.
std::vector<int16_t> fixture_pcm(const Fixture &f);

}  // namespace mp3fixtures
