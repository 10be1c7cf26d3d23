/*
 * Makes mono sounds as float buffers: the generators return a new buffer and the shaping steps
 * change one in place. A buffer does not carry its sample rate, so the same rate has to be passed
 * to each step. Levels may exceed 1 along the way, as mixing and echo simply add. synth_finish
 * therefore belongs last, just before the conversion to 16 bits, which clips what is still too
 * large.
 */
#include "tools/datatree/sound_synth.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr double kTwoPi = 6.283185307179586;
}

// f0 and f1 must both be positive, since their ratio is raised to a power. A glide from 880 to 440
// Hz passes 622 Hz halfway.
SynthBuffer synth_tone(int rate, double seconds, double f0, double f1, SynthShape shape, double duty) {
    size_t n = static_cast<size_t>(seconds * rate);
    SynthBuffer b(n);
    double phase = 0;
    for (size_t i = 0; i < n; ++i) {
        double t = n > 1 ? static_cast<double>(i) / static_cast<double>(n - 1) : 0;
        double f = f0 * std::pow(f1 / f0, t);
        double v = 0;
        // Counts the harmonics below half the sample rate, so that none folds back as a false
        // pitch: at 22050 Hz a 1000 Hz tone gets 11.
        int partials = std::max(1, static_cast<int>(rate / 2 / f));
        switch (shape) {
            case SynthShape::sine:
                v = std::sin(kTwoPi * phase);
                break;
            case SynthShape::saw:
                for (int k = 1; k <= partials && k <= 40; ++k) v += std::sin(kTwoPi * k * phase) / k;
                v *= 0.55;
                break;
            case SynthShape::square:
                // A pulse of width `duty` as the difference of two saws.
                for (int k = 1; k <= partials && k <= 40; ++k)
                    v += (std::sin(kTwoPi * k * phase) - std::sin(kTwoPi * k * (phase - duty))) / k;
                v *= 0.5;
                break;
            case SynthShape::triangle:
                for (int k = 1; k <= partials && k <= 15; k += 2)
                    v += ((k / 2) % 2 ? -1.0 : 1.0) * std::sin(kTwoPi * k * phase) / (k * k);
                // The full series peaks at pi squared over 8, about 1.234, so this brings the peak
                // to about 1.
                v *= 0.81;
                break;
        }
        b[i] = static_cast<float>(v);
        // The phase is accumulated because the frequency changes from sample to sample; computing
        // it from i and f alone would bend the glide.
        phase += f / rate;
        phase -= std::floor(phase);
    }
    return b;
}

SynthBuffer synth_noise(int rate, double seconds, uint32_t seed, double c0, double c1) {
    size_t n = static_cast<size_t>(seconds * rate);
    SynthBuffer b(n);
    dt::Rng rng(seed);
    double y = 0;
    for (size_t i = 0; i < n; ++i) {
        double x = rng.uniform();
        if (c0 > 0) {
            double t = n > 1 ? static_cast<double>(i) / static_cast<double>(n - 1) : 0;
            double c = c0 * std::pow(c1 / c0, t);
            // One-pole coefficient for the current cutoff: 1000 Hz at a rate of 22050 gives about
            // 0.25, so y closes a quarter of the gap per sample.
            double a = 1.0 - std::exp(-kTwoPi * c / rate);
            y += a * (x - y);
            b[i] = static_cast<float>(y);
        } else {
            b[i] = static_cast<float>(x);
        }
    }
    return b;
}

void synth_envelope(SynthBuffer &b, int rate, double attack, double decay) {
    size_t na = static_cast<size_t>(attack * rate);
    for (size_t i = 0; i < b.size(); ++i) {
        double g = 1;
        if (i < na) g = static_cast<double>(i) / na;
        double t = static_cast<double>(i) / rate - attack;
        if (decay > 0 && t > 0) g *= std::exp(-t / decay);
        b[i] = static_cast<float>(b[i] * g);
    }
}

void synth_tremolo(SynthBuffer &b, int rate, double hz, double depth) {
    for (size_t i = 0; i < b.size(); ++i) {
        double m = (1 - depth) + depth * (0.5 + 0.5 * std::sin(kTwoPi * hz * i / rate));
        b[i] = static_cast<float>(b[i] * m);
    }
}

void synth_lowpass(SynthBuffer &b, int rate, double cutoff) {
    double a = 1.0 - std::exp(-kTwoPi * cutoff / rate), y = 0;
    for (float &x : b) {
        y += a * (x - y);
        x = static_cast<float>(y);
    }
}

void synth_highpass(SynthBuffer &b, int rate, double cutoff) {
    double a = 1.0 - std::exp(-kTwoPi * cutoff / rate), low = 0;
    for (float &x : b) {
        low += a * (x - low);
        x = static_cast<float>(x - low);
    }
}

// src must not be dst itself, because growing dst would change the length being read.
void synth_mix(SynthBuffer &dst, const SynthBuffer &src, double gain, size_t at) {
    if (dst.size() < at + src.size()) dst.resize(at + src.size(), 0.0f);
    for (size_t i = 0; i < src.size(); ++i) dst[at + i] += static_cast<float>(gain * src[i]);
}

void synth_echo(SynthBuffer &b, int rate, double delay, double feedback, int repeats) {
    size_t d = static_cast<size_t>(delay * rate);
    if (d == 0) return;
    // Repeats are mixed from this copy, as b grows meanwhile. With feedback 0.5 they come in at
    // 0.5, 0.25, 0.125.
    SynthBuffer dry = b;
    double g = 1;
    for (int r = 1; r <= repeats; ++r) {
        g *= feedback;
        synth_mix(b, dry, g, d * r);
    }
}

void synth_finish(SynthBuffer &b, int rate, double peak) {
    if (b.empty()) return;
    double mean = 0;
    for (float x : b) mean += x;
    mean /= static_cast<double>(b.size());
    double top = 0;
    for (float &x : b) {
        x = static_cast<float>(x - mean);
        top = std::max(top, std::fabs(static_cast<double>(x)));
    }
    double scale = top > 0 ? peak / top : 0;
    // Capping the fade at a quarter of the length keeps the two ramps apart in very short sounds.
    size_t fade = std::min(b.size() / 4, static_cast<size_t>(rate / 250));  // 4 ms
    for (size_t i = 0; i < b.size(); ++i) {
        double g = scale;
        if (i < fade) g *= static_cast<double>(i) / fade;
        if (b.size() - 1 - i < fade) g *= static_cast<double>(b.size() - 1 - i) / fade;
        b[i] = static_cast<float>(b[i] * g);
    }
}

std::vector<int16_t> synth_to_pcm(const SynthBuffer &b) {
    std::vector<int16_t> out(b.size());
    for (size_t i = 0; i < b.size(); ++i) {
        long v = std::lround(static_cast<double>(b[i]) * 32767.0);
        out[i] = static_cast<int16_t>(std::clamp(v, -32768L, 32767L));
    }
    return out;
}

std::vector<int16_t> synth_to_pcm_stereo(const SynthBuffer &left, const SynthBuffer &right) {
    size_t n = std::max(left.size(), right.size());
    SynthBuffer l = left, r = right;
    l.resize(n, 0.0f);
    r.resize(n, 0.0f);
    std::vector<int16_t> a = synth_to_pcm(l), c = synth_to_pcm(r), out(2 * n);
    for (size_t i = 0; i < n; ++i) {
        out[2 * i] = a[i];
        out[2 * i + 1] = c[i];
    }
    return out;
}
