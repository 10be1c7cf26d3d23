/*
 * Loads MP3 fixtures, decodes them to 16-bit samples and measures how close the result is to a
 * reference. Decoding opens an image, reads it to the end and trims the padding, leaving
 * interleaved samples that are split by channel into doubles. The measurements work on those:
 * best_delay finds the lag of the decoder's output, which snr_db needs in order to line up the
 * signals. Levels can be taken over time, at one frequency or in third-octave bands. Ranges given
 * as from and to exclude to, and most of these functions do not check them.
 */
#include "tests/sound/mp3/mp3_support.h"

#include <cmath>
#include <complex>
#include <fstream>
#include <iterator>

namespace mp3t {

std::vector<uint8_t> fixture_bytes(const std::string &name) {
    // A file that cannot be opened gives an empty vector and no error of its own.
    std::ifstream in(std::string(ZR_MP3_FIXTURES) + "/" + name + ".mp3", std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

ZR_SOUND_FORMAT format(int bits, int channels, uint32_t rate) {
    ZR_SOUND_FORMAT f{};
    f.bits = uint8_t(bits);
    f.channels = uint8_t(channels);
    // Both rates are set to the same value, so the format asks for one exact rate; remaining
    // fields are zero.
    f.lowest_rate = rate;
    f.rate = rate;
    return f;
}

std::vector<int16_t> decode_all(MP3_STREAM *stream, int channels, int chunk) {
    std::vector<int16_t> out;
    // chunk counts bytes while the buffer counts 16-bit samples, so chunk must be even.
    std::vector<int16_t> buf(size_t(chunk) / 2);
    // The limit on reads ends the loop even for a looping stream, which would always report more.
    for (int guard = 0; guard < 100000; ++guard) {
        int more = mp3_read(stream, buf.data(), chunk);
        // The whole buffer is added even on the last read, whose unused part holds silence.
        out.insert(out.end(), buf.begin(), buf.end());
        if (!more) break;
    }
    // Trailing silence of the last read.
    while (out.size() >= size_t(channels) && out.back() == 0) out.pop_back();
    // Trimming can stop inside a frame when one channel ends in zero. Seven stereo samples are cut
    // to six, so the result always holds whole frames.
    out.resize(out.size() / size_t(channels) * size_t(channels));
    return out;
}

std::vector<int16_t> decode_image(const std::vector<uint8_t> &bytes, int channels, uint32_t rate) {
    ZR_SOUND_FORMAT f = format(16, channels, rate);
    MP3_STREAM *s = mp3_open_image(bytes.data(), int(bytes.size()), 1, &f);
    if (!s) return {};
    std::vector<int16_t> pcm = decode_all(s, channels);
    mp3_close(s);
    return pcm;
}

std::vector<double> channel(const std::vector<int16_t> &pcm, int channels, int which) {
    std::vector<double> v(pcm.size() / size_t(channels));
    for (size_t i = 0; i < v.size(); ++i) v[i] = pcm[i * size_t(channels) + size_t(which)];
    return v;
}

int best_delay(const std::vector<double> &source, const std::vector<double> &decoded, int max_delay) {
    int best = 0;
    // Starts below any real sum, so that a negative correlation can still win. On a tie the
    // smaller delay stays.
    double best_c = -1e300;
    size_t n = source.size() < 20000 ? source.size() : 20000;
    for (int d = 0; d <= max_delay; ++d) {
        double c = 0;
        // The first 2000 samples are left out, and at most 18000 are compared.
        for (size_t i = 2000; i < n && i + size_t(d) < decoded.size(); ++i)
            c += source[i] * decoded[i + size_t(d)];
        if (c > best_c) best_c = c, best = d;
    }
    return best;
}

double snr_db(const std::vector<double> &source, const std::vector<double> &decoded, int delay, int from,
              int to) {
    double sig = 0, err = 0;
    for (int i = from; i < to; ++i) {
        // Samples missing from the decoded signal count as 0, so a short decode lowers the result.
        double d = size_t(i + delay) < decoded.size() ? decoded[size_t(i + delay)] : 0.0;
        sig += source[size_t(i)] * source[size_t(i)];
        err += (d - source[size_t(i)]) * (d - source[size_t(i)]);
    }
    // An error with a tenth of the signal's amplitude gives 20 dB. The tiny floor avoids a
    // division by zero for identical signals.
    return 10.0 * std::log10(sig / (err > 0 ? err : 1e-30));
}

double rms(const std::vector<double> &v, int from, int to) {
    double s = 0;
    for (int i = from; i < to; ++i) s += v[size_t(i)] * v[size_t(i)];
    return std::sqrt(s / (to - from));
}

double goertzel(const std::vector<double> &v, int from, int to, double f, double rate) {
    double w = 2.0 * 3.14159265358979323846 * f / rate;
    double c = 2.0 * std::cos(w), s1 = 0, s2 = 0;
    for (int i = from; i < to; ++i) {
        double s0 = v[size_t(i)] + c * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    // The squared magnitude at f, not divided by the length: compare results only between ranges
    // of equal length.
    return s1 * s1 + s2 * s2 - c * s1 * s2;
}

namespace {

void fft(std::vector<std::complex<double>> &a) {
    size_t n = a.size();
    // Puts the values in bit-reversed order, for which the size must be a power of two. With 8
    // values, 1 and 4 change places; i < j keeps a pair from being swapped back.
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    for (size_t len = 2; len <= n; len <<= 1) {
        double ang = -2 * 3.14159265358979323846 / double(len);
        std::complex<double> wl(std::cos(ang), std::sin(ang));
        for (size_t i = 0; i < n; i += len) {
            std::complex<double> w(1);
            for (size_t j = 0; j < len / 2; ++j) {
                std::complex<double> u = a[i + j], t = a[i + j + len / 2] * w;
                a[i + j] = u + t;
                a[i + j + len / 2] = u - t;
                w *= wl;
            }
        }
    }
}

}  // namespace

std::vector<double> third_octave_levels(const std::vector<double> &v, int from, int to, double rate,
                                        double top, std::vector<double> *centres) {
    const size_t n = 4096;
    std::vector<double> power(n / 2, 0.0);
    // Blocks do not overlap, and a tail shorter than 4096 samples is ignored. A range shorter than
    // one block leaves every band at the floor.
    for (int at = from; at + int(n) <= to; at += int(n)) {
        std::vector<std::complex<double>> a(n);
        for (size_t i = 0; i < n; ++i) {
            // The Hann window fades each block to zero at its ends, which keeps a strong tone from
            // leaking into distant bands.
            double w = 0.5 - 0.5 * std::cos(2 * 3.14159265358979323846 * double(i) / double(n));
            a[i] = v[size_t(at) + i] * w;
        }
        fft(a);
        for (size_t i = 0; i < n / 2; ++i) power[i] += std::norm(a[i]);
    }
    std::vector<double> levels;
    centres->clear();
    // The 1% margin keeps a last centre that lands slightly above top through rounding.
    for (double c = 100; c <= top * 1.01; c *= std::pow(2.0, 1.0 / 3.0)) {
        double lo = c / std::pow(2.0, 1.0 / 6.0), hi = c * std::pow(2.0, 1.0 / 6.0), sum = 0;
        for (size_t i = 0; i < n / 2; ++i) {
            double f = double(i) * rate / double(n);
            // The upper edge is excluded so that neighbouring bands do not share a bin. At 44100
            // Hz bins are 10.8 Hz apart, and the 100 Hz band, 89.1 to 112.2, gets bins 9 and 10.
            if (f >= lo && f < hi) sum += power[i];
        }
        // The floor gives an empty band -90 dB, where the logarithm of 0 would be infinite.
        levels.push_back(10 * std::log10(sum + 1e-9));
        centres->push_back(c);
    }
    return levels;
}

}  // namespace mp3t
