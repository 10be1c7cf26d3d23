#include "tools/datatree/sound_samples.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "tools/datatree/sound_synth.h"

namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr double kMiddleC = 261.6255653;

// A looped cycle of `length` frames, built from harmonic amplitudes that move from `bright` to
// `soft` over the first `attack_cycles` cycles; the loop is the last cycle (soft). A second voice
// `detune_cycles` cycles faster over the whole sample (0 = none) thickens pads; then the whole
// sample is the loop.
writers::S3mInstrument cycle_instrument(const char *name, int length, int attack_cycles,
                                        const std::vector<double> &bright, const std::vector<double> &soft,
                                        int chorus_cycles = 0) {
    int cycles = chorus_cycles ? chorus_cycles : attack_cycles + 1;
    size_t n = static_cast<size_t>(length) * cycles;
    SynthBuffer b(n);
    double top = 0;
    for (size_t i = 0; i < n; ++i) {
        double pos = static_cast<double>(i) / length;  // in cycles
        double mix = attack_cycles > 0 && !chorus_cycles ? std::max(0.0, 1.0 - pos / attack_cycles) : 0.0;
        double v = 0;
        for (size_t h = 0; h < soft.size(); ++h) {
            double a = soft[h] + mix * ((h < bright.size() ? bright[h] : 0.0) - soft[h]);
            v += a * std::sin(kTwoPi * (h + 1) * pos);
            if (chorus_cycles)  // the second voice: one cycle more over the loop
                v += a * std::sin(kTwoPi * (h + 1) * pos * (chorus_cycles + 1) / chorus_cycles + 0.7 * h);
        }
        b[i] = static_cast<float>(v);
        top = std::max(top, std::fabs(v));
    }
    writers::S3mInstrument in;
    in.name = name;
    for (float &x : b) x = static_cast<float>(x / top * 0.95);
    in.samples = synth_to_pcm(b);
    in.loop = true;
    in.loop_start = chorus_cycles ? 0 : static_cast<uint32_t>(attack_cycles * length);
    in.loop_end = static_cast<uint32_t>(n);
    in.c2_speed = static_cast<uint32_t>(std::lround(kMiddleC * length));
    return in;
}

std::vector<double> saw(int partials, double tilt) {
    std::vector<double> a;
    for (int h = 1; h <= partials; ++h) a.push_back(std::pow(1.0 / h, tilt));
    return a;
}

std::vector<double> pulse(int partials, double duty, double tilt) {
    std::vector<double> a;
    for (int h = 1; h <= partials; ++h)
        a.push_back(std::fabs(std::sin(3.14159265358979 * h * duty)) * std::pow(1.0 / h, tilt));
    return a;
}

// A one-shot drum at 22050 Hz (played at C-4 it sounds at its own rate).
writers::S3mInstrument drum(const char *name, SynthBuffer b) {
    synth_finish(b, 22050, 0.95);
    writers::S3mInstrument in;
    in.name = name;
    in.samples = synth_to_pcm(b);
    in.c2_speed = 22050;
    return in;
}

}  // namespace

std::vector<writers::S3mInstrument> dt_song_instruments(int colour) {
    std::vector<writers::S3mInstrument> set;
    const int rate = 22050;
    {
        // The pitch drops fast from a punch to a low body.
        SynthBuffer k(static_cast<size_t>(0.4 * rate));
        double phase = 0;
        for (size_t i = 0; i < k.size(); ++i) {
            double t = static_cast<double>(i) / rate;
            phase += (44 + 150 * std::exp(-t / 0.025)) / rate;
            k[i] = static_cast<float>(std::sin(kTwoPi * phase));
        }
        synth_envelope(k, rate, 0.001, 0.13);
        SynthBuffer click = synth_noise(rate, 0.01, 11, 5000, 1000);
        synth_envelope(click, rate, 0, 0.003);
        synth_mix(k, click, 0.5);
        set.push_back(drum("kick", k));
    }
    {
        SynthBuffer s = synth_noise(rate, 0.26, 22, 9000, 3000);
        synth_envelope(s, rate, 0.001, 0.07);
        SynthBuffer t = synth_tone(rate, 0.12, 210, 160, SynthShape::triangle);
        synth_envelope(t, rate, 0.001, 0.035);
        synth_mix(s, t, 0.8);
        synth_highpass(s, rate, 90);
        set.push_back(drum("snare", s));
    }
    {
        SynthBuffer h = synth_noise(rate, 0.07, 33);
        synth_highpass(h, rate, 6500);
        synth_envelope(h, rate, 0.0005, 0.014);
        set.push_back(drum("closed hat", h));
    }
    {
        SynthBuffer h = synth_noise(rate, 0.45, 44);
        synth_highpass(h, rate, 5000);
        synth_envelope(h, rate, 0.001, 0.13);
        set.push_back(drum("open hat", h));
    }
    // Bass: a saw with a strong fundamental whose brightness falls over the first cycles.
    std::vector<double> bass_soft = saw(colour % 2 ? 10 : 14, colour % 2 ? 1.6 : 1.3);
    bass_soft[0] *= 1.6;
    set.push_back(cycle_instrument("bass", 128, 12, saw(28, 1.0), bass_soft));
    // Lead: a pulse whose width follows the colour.
    const double duties[4] = {0.25, 0.125, 0.33, 0.2};
    set.push_back(cycle_instrument("lead", 64, 8, pulse(24, duties[colour & 3], 0.8),
                                   pulse(16, duties[colour & 3], 1.1)));
    // Arpeggio: a hollow square.
    set.push_back(cycle_instrument("arp", 64, 4, pulse(20, 0.5, 0.9), pulse(12, 0.5, 1.2)));
    // Pad: two soft saws a third of a semitone apart.
    set.push_back(cycle_instrument("pad", 64, 0, {}, saw(8, 1.5), 48));
    {
        // Bell: inharmonic partials ringing out, stored as 16-bit samples.
        SynthBuffer b(static_cast<size_t>(1.4 * rate));
        const double ratio[4] = {1.0, 2.76, 5.40, 8.93}, amp[4] = {1.0, 0.5, 0.25, 0.12},
                     decay[4] = {0.5, 0.3, 0.15, 0.08};
        for (size_t i = 0; i < b.size(); ++i) {
            double t = static_cast<double>(i) / rate, v = 0;
            for (int p = 0; p < 4; ++p)
                v += amp[p] * std::exp(-t / decay[p]) * std::sin(kTwoPi * kMiddleC * ratio[p] * t);
            b[i] = static_cast<float>(v);
        }
        synth_finish(b, rate, 0.95);
        writers::S3mInstrument in;
        in.name = "bell";
        in.samples = synth_to_pcm(b);
        in.sixteen_bit = true;
        in.c2_speed = rate;
        set.push_back(in);
    }
    // Sweep: a triangle for risers and falls under pitch slides.
    set.push_back(cycle_instrument("sweep", 64, 0, {}, {1.0, 0, -1.0 / 9, 0, 1.0 / 25}));
    for (size_t i = 0; i < set.size(); ++i) {
        set[i].file_name = "ZR" + std::to_string(i + 1) + ".SMP";
    }
    return set;
}
