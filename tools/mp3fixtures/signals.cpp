#include "tools/mp3fixtures/signals.h"

#include <cmath>

namespace mp3fixtures {

const std::vector<Fixture> &fixtures() {
    static const std::vector<Fixture> list = {
        {"sine1k_128_js", "sine1k", 44100, 2, 3.0, "-m j -b 128 -t"},
        {"sine1k_128_crc", "sine1k", 44100, 2, 2.0, "-m s -b 128 -p -t"},
        {"tones_192", "tones", 44100, 2, 2.0, "-m s -b 192 -t"},
        {"noise_320", "noise", 44100, 2, 2.0, "-m s -b 320 -t"},
        {"noise_96", "noise", 44100, 2, 2.0, "-m j -b 96 -t"},
        {"noise_nores", "noise", 44100, 2, 2.0, "-m j -b 128 --nores -t"},
        {"sine1k_32k", "sine1k", 32000, 2, 2.0, "-m j -b 128 -t"},
        {"sine1k_48k", "sine1k", 48000, 2, 2.0, "-m j -b 128 -t"},
        {"tones_22k_64", "tones", 22050, 2, 2.0, "-m s -b 64 -t"},
        {"sine1k_24k_mono", "sine_mono", 24000, 1, 2.0, "-m m -b 48 -t"},
        {"tones_16k", "tones", 16000, 2, 2.0, "-m s -b 48 -t"},
        {"sine1k_mono_64", "sine_mono", 44100, 1, 2.0, "-m m -b 64 -t"},
        {"tones_vbr_tags", "tones", 44100, 2, 2.0,
         "-m j -V 4 --add-id3v2 --tt FixtureTitle --ta FixtureArtist --tl FixtureAlbum --ty 2024"},
    };
    return list;
}

const Fixture *find_fixture(const std::string &name) {
    for (const Fixture &f : fixtures()) {
        if (name == f.name) return &f;
    }
    return nullptr;
}

std::vector<int16_t> fixture_pcm(const Fixture &f) {
    const double pi = 3.14159265358979323846;
    int frames = int(f.rate * f.seconds);
    std::vector<int16_t> pcm(size_t(frames) * size_t(f.channels));
    std::string kind = f.signal;
    uint32_t seed = 12345;
    auto noise = [&seed]() {
        seed = seed * 1664525u + 1013904223u;
        return (double(seed >> 8) / 8388608.0) - 1.0;  // -1..1
    };
    for (int i = 0; i < frames; ++i) {
        double t = double(i) / f.rate;
        double l, r;
        if (kind == "sine1k" || kind == "sine_mono") {
            l = r = 0.5 * std::sin(2 * pi * 1000.0 * t);
        } else if (kind == "tones") {
            l = 0.5 * std::sin(2 * pi * 440.0 * t);
            r = 0.5 * std::sin(2 * pi * 1500.0 * t);
        } else {
            // White noise with a click (a 2 ms pulse) every 250 ms: the clicks call for short blocks.
            l = 0.03 * noise();
            r = 0.03 * noise();
            int phase = i % (f.rate / 4);
            if (phase < f.rate / 500) {
                l += 0.8;
                r -= 0.8;
            }
        }
        pcm[size_t(i) * f.channels] = int16_t(std::lround(l * 32767.0));
        if (f.channels == 2) pcm[size_t(i) * 2 + 1] = int16_t(std::lround(r * 32767.0));
    }
    return pcm;
}

}  // namespace mp3fixtures
