// Physical measures of captured sound for the audio tests: one channel of an interleaved capture,
// the level of a span (RMS), the power at one frequency (Goertzel) and where a sound starts.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace zt {

// Channel c (0 left, 1 right) of interleaved stereo frames [from, to).
inline std::vector<double> channel(const std::vector<std::int16_t> &stereo, int c, std::size_t from = 0,
                                   std::size_t to = SIZE_MAX) {
    std::vector<double> out;
    std::size_t frames = stereo.size() / 2;
    if (to > frames) to = frames;
    for (std::size_t i = from; i < to; ++i) out.push_back(stereo[2 * i + c]);
    return out;
}

inline double rms(const std::vector<double> &x) {
    double s = 0;
    for (double v : x) s += v * v;
    return x.empty() ? 0 : std::sqrt(s / x.size());
}

// Amplitude of the component at `freq` Hz (a full-scale sine of amplitude A gives about A).
inline double goertzel(const std::vector<double> &x, double freq, double rate) {
    double w = 2 * 3.14159265358979323846 * freq / rate, c = 2 * std::cos(w);
    double s1 = 0, s2 = 0;
    for (double v : x) {
        double s0 = v + c * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    double power = s1 * s1 + s2 * s2 - c * s1 * s2;
    return x.empty() ? 0 : 2 * std::sqrt(std::fabs(power)) / x.size();
}

// First frame at or after `from` whose magnitude exceeds threshold; SIZE_MAX when none.
inline std::size_t onset(const std::vector<double> &x, double threshold, std::size_t from = 0) {
    for (std::size_t i = from; i < x.size(); ++i)
        if (std::fabs(x[i]) > threshold) return i;
    return SIZE_MAX;
}

inline std::vector<std::int16_t> sine16(double freq, double rate, std::size_t frames, int channels,
                                        double amplitude = 16000) {
    std::vector<std::int16_t> s;
    for (std::size_t i = 0; i < frames; ++i) {
        auto v = static_cast<std::int16_t>(
            std::lround(amplitude * std::sin(2 * 3.14159265358979323846 * freq * i / rate)));
        for (int c = 0; c < channels; ++c) s.push_back(v);
    }
    return s;
}

}  // namespace zt
