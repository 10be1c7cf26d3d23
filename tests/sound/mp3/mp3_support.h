// Helpers of the MP3 tests: fixture files, whole-stream decoding and the measurements.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sound/mp3/mp3.h"

namespace mp3t {

std::vector<uint8_t> fixture_bytes(const std::string &name);  // tests/sound/mp3/fixtures/<name>.mp3

ZR_SOUND_FORMAT format(int bits, int channels, uint32_t rate);

// Reads the stream to its end in reads of `chunk` bytes; the trailing silence of the last read is
// dropped. 16-bit output only.
std::vector<int16_t> decode_all(MP3_STREAM *stream, int channels, int chunk = 4096);
std::vector<int16_t> decode_image(const std::vector<uint8_t> &bytes, int channels, uint32_t rate);

// One channel of interleaved PCM as doubles.
std::vector<double> channel(const std::vector<int16_t> &pcm, int channels, int which);
// The delay (in samples) of `decoded` against `source` that maximises their correlation.
int best_delay(const std::vector<double> &source, const std::vector<double> &decoded, int max_delay);
// SNR in dB of `decoded` (delayed by `delay`) against `source`, over [from, to) of the source.
double snr_db(const std::vector<double> &source, const std::vector<double> &decoded, int delay, int from,
              int to);
double rms(const std::vector<double> &v, int from, int to);
// Power of the frequency f in v[from, to) by the Goertzel recurrence.
double goertzel(const std::vector<double> &v, int from, int to, double f, double rate);

// Level in dB of each third-octave band (centres 100 Hz .. `top` Hz) of v[from, to), by 4096-point
// power spectra averaged over the range.
std::vector<double> third_octave_levels(const std::vector<double> &v, int from, int to, double rate,
                                        double top, std::vector<double> *centres);

}  // namespace mp3t
