// Sound synthesis for the data tree: oscillators, noise, envelopes and simple filters working on
// float buffers (-1..1), and the conversion to full-scale 16-bit values. Everything is computed
// from its arguments; noise comes from a seeded generator, so the same call gives the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "tools/datatree/rng.h"

using SynthBuffer = std::vector<float>;

enum class SynthShape { sine, square, saw, triangle };

// A tone whose frequency glides exponentially from f0 to f1 over the buffer; duty is the pulse
// width of the square. Band-limited enough for effects: the square and saw are summed partials
// below the Nyquist frequency.
SynthBuffer synth_tone(int rate, double seconds, double f0, double f1, SynthShape shape, double duty = 0.5);

// White noise, low-passed with a cutoff that glides from c0 to c1 Hz (0 = no filter).
SynthBuffer synth_noise(int rate, double seconds, uint32_t seed, double c0 = 0, double c1 = 0);

// Multiplies by an envelope: a linear attack, then exponential decay with the given time constant
// (0 = hold), and a short fade at both ends so that a sound starts and ends at rest.
void synth_envelope(SynthBuffer &b, int rate, double attack, double decay);

// Amplitude modulation by (1 - depth) + depth * (0.5 + 0.5 sin), at `hz`.
void synth_tremolo(SynthBuffer &b, int rate, double hz, double depth);

// One-pole filters.
void synth_lowpass(SynthBuffer &b, int rate, double cutoff);
void synth_highpass(SynthBuffer &b, int rate, double cutoff);

// dst += gain * src, starting at frame `at`; dst grows as needed.
void synth_mix(SynthBuffer &dst, const SynthBuffer &src, double gain, size_t at = 0);

// A feedback echo: delay in seconds, each repeat `feedback` times the last; the buffer grows by
// `repeats` delays.
void synth_echo(SynthBuffer &b, int rate, double delay, double feedback, int repeats);

// Removes the mean, scales the peak to `peak` (0..1), and fades the first and last few frames.
void synth_finish(SynthBuffer &b, int rate, double peak);

// Full-scale 16-bit values, rounded and clamped.
std::vector<int16_t> synth_to_pcm(const SynthBuffer &b);
// Two buffers interleaved as left, right (the shorter one padded with silence).
std::vector<int16_t> synth_to_pcm_stereo(const SynthBuffer &left, const SynthBuffer &right);
