#include "tools/datatree/sound_effects.h"

#include <algorithm>
#include <cmath>

#include "tools/datatree/sound_synth.h"

namespace {

using S = SynthShape;

double note_hz(int midi) {
    return 440.0 * std::pow(2.0, (midi - 69) / 12.0);
}

// 8-bit files keep the high byte; rounding to it here keeps quiet parts centred.
void round_for_bits(writers::WaveSound &w) {
    if (w.bits != 8) return;
    for (int16_t &s : w.samples) {
        long v = std::lround(s / 256.0);
        s = static_cast<int16_t>(std::clamp(v, -128L, 127L) * 256);
    }
}

// Each effect is finished to its own peak, a share of kMixLevel: at that level the game's loudest
// moments (the music with the effects one event starts together) stay below full scale at the
// default volumes.
constexpr double kMixLevel = 0.36;

writers::WaveSound mono(int rate, int bits, SynthBuffer b, double peak = 0.85) {
    synth_finish(b, rate, peak * kMixLevel);
    writers::WaveSound w;
    w.channels = 1;
    w.rate = static_cast<uint32_t>(rate);
    w.bits = static_cast<uint16_t>(bits);
    w.samples = synth_to_pcm(b);
    round_for_bits(w);
    return w;
}

writers::WaveSound stereo(int rate, int bits, SynthBuffer l, SynthBuffer r, double peak = 0.85) {
    synth_finish(l, rate, peak * kMixLevel);
    synth_finish(r, rate, peak * kMixLevel);
    writers::WaveSound w;
    w.channels = 2;
    w.rate = static_cast<uint32_t>(rate);
    w.bits = static_cast<uint16_t>(bits);
    w.samples = synth_to_pcm_stereo(l, r);
    round_for_bits(w);
    return w;
}

// A note of a jingle: a bright pulse with a sine an octave down, plucked.
SynthBuffer chime(int rate, int midi, double seconds, double decay, double duty = 0.3) {
    SynthBuffer a = synth_tone(rate, seconds, note_hz(midi), note_hz(midi), S::square, duty);
    SynthBuffer b = synth_tone(rate, seconds, note_hz(midi - 12), note_hz(midi - 12), S::sine);
    synth_mix(a, b, 0.6);
    synth_envelope(a, rate, 0.004, decay);
    return a;
}

// Notes one after another, `step` seconds apart, each ringing for `ring` seconds.
SynthBuffer jingle(int rate, const std::vector<int> &notes, double step, double ring, double decay,
                   double duty = 0.3) {
    SynthBuffer out;
    for (size_t i = 0; i < notes.size(); ++i)
        if (notes[i] > 0)  // 0 is a rest
            synth_mix(out, chime(rate, notes[i], ring, decay, duty), 1.0,
                      static_cast<size_t>(i * step * rate));
    return out;
}

// An explosion: filtered noise whose cutoff falls, a low thump under it.
SynthBuffer boom(int rate, double seconds, uint32_t seed, double bright, double thump_hz, double decay) {
    SynthBuffer n = synth_noise(rate, seconds, seed, bright, 120);
    synth_envelope(n, rate, 0.002, decay);
    SynthBuffer t = synth_tone(rate, seconds * 0.6, thump_hz, thump_hz * 0.35, S::sine);
    synth_envelope(t, rate, 0.002, decay * 0.5);
    synth_mix(n, t, 0.9);
    return n;
}

}  // namespace

std::vector<writers::WaveSound> dt_sound_effects() {
    std::vector<writers::WaveSound> fx;
    // 1 weapon1: the basic laser, a falling pulse.
    {
        SynthBuffer b = synth_tone(22050, 0.18, 1900, 320, S::square, 0.25);
        synth_envelope(b, 22050, 0.002, 0.07);
        fx.push_back(mono(22050, 8, b));
    }
    // 2 weapon2: the double laser, two detuned saws falling.
    {
        SynthBuffer b = synth_tone(22050, 0.22, 1400, 220, S::saw);
        synth_mix(b, synth_tone(22050, 0.22, 1475, 231, S::saw), 0.8);
        synth_envelope(b, 22050, 0.002, 0.08);
        fx.push_back(mono(22050, 16, b));
    }
    // 3 weapon3: plasma, a wobbling sine pair spread left and right.
    {
        SynthBuffer l = synth_tone(44100, 0.32, 660, 180, S::sine);
        synth_mix(l, synth_tone(44100, 0.32, 1320, 300, S::triangle), 0.5);
        SynthBuffer r = synth_tone(44100, 0.32, 700, 170, S::sine);
        synth_mix(r, synth_tone(44100, 0.32, 1400, 290, S::triangle), 0.5);
        synth_tremolo(l, 44100, 28, 0.6);
        synth_tremolo(r, 44100, 31, 0.6);
        synth_envelope(l, 44100, 0.003, 0.12);
        synth_envelope(r, 44100, 0.003, 0.12);
        fx.push_back(stereo(44100, 16, l, r));
    }
    // 4 weapon4: the spread shot, a hiss with a falling zap.
    {
        SynthBuffer b = synth_noise(11025, 0.25, 4, 4000, 800);
        synth_mix(b, synth_tone(11025, 0.25, 2400, 400, S::square, 0.5), 0.7);
        synth_envelope(b, 11025, 0.001, 0.06);
        fx.push_back(mono(11025, 8, b));
    }
    // 5 weapon5: the heavy cannon, a low pulse with a crack, wide.
    {
        SynthBuffer l = synth_tone(22050, 0.38, 220, 55, S::square, 0.4);
        synth_mix(l, synth_noise(22050, 0.38, 5, 3000, 200), 0.8);
        SynthBuffer r = synth_tone(22050, 0.38, 226, 56, S::square, 0.4);
        synth_mix(r, synth_noise(22050, 0.38, 55, 3000, 200), 0.8);
        synth_envelope(l, 22050, 0.002, 0.12);
        synth_envelope(r, 22050, 0.002, 0.12);
        fx.push_back(stereo(22050, 8, l, r));
    }
    // 6 gamestar: a rising major arpeggio, echoed to the right.
    {
        SynthBuffer l = jingle(44100, {60, 64, 67, 72, 76, 79, 84}, 0.09, 0.5, 0.18);
        SynthBuffer r = l;
        synth_echo(r, 44100, 0.045, 0.6, 3);
        fx.push_back(stereo(44100, 16, l, r));
    }
    // 7 winlevel: a fanfare, two voices a sixth apart.
    {
        SynthBuffer l = jingle(44100, {67, 67, 67, 72, 0, 76, 79}, 0.13, 0.7, 0.3, 0.25);
        SynthBuffer r = jingle(44100, {64, 64, 64, 67, 0, 72, 76}, 0.13, 0.7, 0.3, 0.45);
        synth_echo(l, 44100, 0.21, 0.35, 2);
        synth_echo(r, 44100, 0.17, 0.35, 2);
        fx.push_back(stereo(44100, 16, l, r));
    }
    // 8 esckey: menu back, a short falling blip.
    {
        SynthBuffer b = synth_tone(11025, 0.12, 990, 440, S::square, 0.5);
        synth_envelope(b, 11025, 0.002, 0.05);
        fx.push_back(mono(11025, 8, b, 0.7));
    }
    // 9 menenter: menu enter, two rising tones.
    {
        SynthBuffer b = jingle(22050, {76, 83}, 0.06, 0.1, 0.05, 0.5);
        fx.push_back(mono(22050, 8, b, 0.7));
    }
    // 10 menchang: the menu cursor, a tick.
    {
        SynthBuffer b = synth_tone(11025, 0.06, 1320, 1100, S::triangle);
        synth_envelope(b, 11025, 0.001, 0.018);
        fx.push_back(mono(11025, 16, b, 0.6));
    }
    // 11 gameover: a slow falling minor line.
    {
        SynthBuffer l = jingle(22050, {67, 63, 60, 55, 51, 48}, 0.26, 0.9, 0.4, 0.5);
        SynthBuffer r = l;
        synth_echo(l, 22050, 0.13, 0.45, 4);
        synth_echo(r, 22050, 0.19, 0.45, 4);
        synth_lowpass(r, 22050, 3000);
        fx.push_back(stereo(22050, 16, l, r));
    }
    // 12 hsletter: a letter chosen, a click-blip.
    {
        SynthBuffer b = synth_tone(22050, 0.05, 1760, 1760, S::square, 0.5);
        synth_envelope(b, 22050, 0.001, 0.012);
        fx.push_back(mono(22050, 8, b, 0.6));
    }
    // 13 hsname: the name entered, a bell chord.
    {
        SynthBuffer b = jingle(44100, {72, 79, 84, 88}, 0.05, 0.8, 0.25, 0.5);
        fx.push_back(mono(44100, 16, b));
    }
    // 14 eneexplo: an alien blown apart.
    fx.push_back(mono(22050, 16, boom(22050, 0.55, 14, 6000, 180, 0.12)));
    // 15 bulexplo: a bullet popped.
    fx.push_back(mono(11025, 8, boom(11025, 0.2, 15, 4500, 300, 0.04), 0.7));
    // 16 basexplo: a base destroyed, a long rumble.
    {
        SynthBuffer l = boom(22050, 1.3, 16, 3000, 90, 0.35);
        SynthBuffer r = boom(22050, 1.3, 160, 3000, 85, 0.35);
        fx.push_back(stereo(22050, 16, l, r));
    }
    // 17 plaexplo: the ship destroyed, a crash with a falling cry.
    {
        SynthBuffer l = boom(44100, 1.6, 17, 8000, 120, 0.4);
        SynthBuffer r = boom(44100, 1.6, 170, 8000, 115, 0.4);
        SynthBuffer cry = synth_tone(44100, 1.2, 880, 60, S::saw);
        synth_envelope(cry, 44100, 0.01, 0.4);
        synth_mix(l, cry, 0.35);
        synth_mix(r, cry, 0.35, 441);
        fx.push_back(stereo(44100, 16, l, r));
    }
    // 18 motexplo: the mothership destroyed, three booms rolling left to right.
    {
        SynthBuffer l, r;
        for (int k = 0; k < 3; ++k) {
            SynthBuffer b = boom(44100, 0.9, 18 + k, 7000 - 1500 * k, 140 - 25 * k, 0.2);
            size_t at = static_cast<size_t>(k * 0.28 * 44100);
            synth_mix(l, b, 1.0 - 0.35 * k, at);
            synth_mix(r, b, 0.3 + 0.35 * k, at);
        }
        fx.push_back(stereo(44100, 8, l, r));
    }
    // 19 newweapo: a new weapon, a rising sweep with a shimmer.
    {
        SynthBuffer l = synth_tone(22050, 0.6, 300, 2400, S::square, 0.3);
        SynthBuffer r = synth_tone(22050, 0.6, 303, 2430, S::saw);
        synth_tremolo(l, 22050, 16, 0.7);
        synth_tremolo(r, 22050, 12, 0.7);
        synth_envelope(l, 22050, 0.02, 0.3);
        synth_envelope(r, 22050, 0.02, 0.3);
        fx.push_back(stereo(22050, 16, l, r));
    }
    // 20 enemyfal: a falling alien, a long descending whistle.
    {
        SynthBuffer b = synth_tone(11025, 1.0, 2600, 180, S::triangle);
        synth_tremolo(b, 11025, 9, 0.3);
        synth_envelope(b, 11025, 0.02, 0.6);
        fx.push_back(mono(11025, 16, b, 0.75));
    }
    // 21 extralif: an extra life, a quick major arpeggio twice.
    {
        SynthBuffer b = jingle(44100, {72, 76, 79, 84, 76, 79, 84, 88}, 0.07, 0.4, 0.12, 0.5);
        fx.push_back(mono(44100, 16, b));
    }
    // 22 jump: a rising blip.
    {
        SynthBuffer b = synth_tone(22050, 0.25, 220, 880, S::square, 0.5);
        synth_envelope(b, 22050, 0.003, 0.1);
        fx.push_back(mono(22050, 8, b, 0.7));
    }
    // 23 mothersh: the mothership passing, a warbling two-tone hum.
    {
        const int rate = 22050;
        SynthBuffer b(static_cast<size_t>(2.4 * rate));
        double phase = 0, phase2 = 0;
        for (size_t i = 0; i < b.size(); ++i) {
            double t = static_cast<double>(i) / rate;
            double f = 520 + 160 * std::sin(6.283185307179586 * 7 * t);
            phase += f / rate;
            phase2 += f * 1.5 / rate;
            b[i] = static_cast<float>(std::sin(6.283185307179586 * phase) +
                                      0.35 * std::sin(6.283185307179586 * phase2));
        }
        synth_envelope(b, rate, 0.25, 0);
        SynthBuffer tail(b.size());
        for (size_t i = 0; i < b.size(); ++i)  // fades over the last half second
            tail[i] = static_cast<float>(std::min(1.0, (b.size() - i) / (0.5 * rate)));
        for (size_t i = 0; i < b.size(); ++i) b[i] *= tail[i];
        fx.push_back(mono(rate, 16, b, 0.7));
    }
    return fx;
}
