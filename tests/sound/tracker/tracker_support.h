// Helpers of the player's tests: songs written with the S3M writer from generated samples, a
// rendering harness, and physical measures of what the player renders (pitch, onsets, levels).
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "sound/tracker/mod_player.h"
#include "tools/writers/s3m.h"

namespace trk {

using writers::S3mCell;
using writers::S3mInstrument;
using writers::S3mPattern;
using writers::S3mSong;

// Samples, as full-scale 16-bit values.
inline S3mInstrument sine_instrument(uint32_t c2 = 8363, int amplitude = 100) {
    S3mInstrument in;
    in.name = "sine";
    for (int i = 0; i < 64; ++i)
        in.samples.push_back(static_cast<int16_t>(
            std::lround(amplitude * std::sin(2 * 3.14159265358979323846 * i / 64.0)) * 256));
    in.loop = true;
    in.loop_start = 0;
    in.loop_end = 64;
    in.c2_speed = c2;
    return in;
}

inline S3mInstrument square_instrument(uint32_t c2 = 8363) {
    S3mInstrument in;
    for (int i = 0; i < 64; ++i) in.samples.push_back(static_cast<int16_t>((i < 32 ? 100 : -100) * 256));
    in.loop = true;
    in.loop_end = 64;
    in.c2_speed = c2;
    return in;
}

// A looped constant level: a volume probe.
inline S3mInstrument dc_instrument(int level = 100, uint32_t c2 = 8363) {
    S3mInstrument in;
    in.samples.assign(256, static_cast<int16_t>(level * 256));
    in.loop = true;
    in.loop_end = 256;
    in.c2_speed = c2;
    return in;
}

// A 1 ms click at 44.1 kHz (44 frames at step 1.0 with a rate of 44100), not looped.
inline S3mInstrument click_instrument() {
    S3mInstrument in;
    in.samples.assign(44, static_cast<int16_t>(100 * 256));
    in.c2_speed = 44100;
    return in;
}

inline S3mCell note(uint8_t channel, int note_number, uint8_t instrument = 1, int volume = -1) {
    S3mCell c;
    c.channel = channel;
    int n = note_number - 12;  // converted note = octave x 12 + semitone + 12
    c.note = writers::s3m_note(n / 12, n % 12);
    c.instrument = instrument;
    c.volume = volume;
    return c;
}

inline S3mCell cmd(uint8_t channel, char letter, uint8_t info) {
    S3mCell c;
    c.channel = channel;
    c.command = writers::s3m_cmd(letter);
    c.info = info;
    return c;
}

inline S3mCell with_cmd(S3mCell c, char letter, uint8_t info) {
    c.command = writers::s3m_cmd(letter);
    c.info = info;
    return c;
}

// A song with n enabled channels, one pattern and order {0}.
inline S3mSong basic_song(int channels = 1) {
    S3mSong s;
    s.use_channels(channels);
    s.orders = {0};
    s.patterns.resize(1);
    return s;
}

// The player, set up as the sound module sets it up, with one song active.
struct Player {
    MOD_POOL_CHUNK *song_pool = nullptr;
    MOD_SONG_BLOCK *song = nullptr;
    uint8_t format = MOD_FMT_16BIT | MOD_FMT_STEREO | MOD_FMT_SIGNED;
    uint16_t rate = 44100;

    Player() {
        mod_init_default();
        mod_set_output(16, 1, 0, 0, 8, 360);
        song_pool = pool_create();
    }
    ~Player() {
        mod_stop();
        if (song) mod_free_song(0, song_pool);
        pool_destroy(song_pool);
        mod_release_state();
        mod_deinit();
    }
    bool load(const S3mSong &s, int mode = 2) {
        std::vector<uint8_t> bytes = writers::s3m_write(s);
        return load_bytes(bytes, mode);
    }
    bool load_bytes(const std::vector<uint8_t> &bytes, int mode = 2) {
        song = s3m_convert(bytes.data(), bytes.size(), mode, song_pool);
        if (!song) return false;
        mod_set_song_slot(0, song);
        return true;
    }
    // Activation, start and parameters as the sound module gives them (MusicVolume 100).
    void start(uint8_t interpolation = 4, uint8_t seq_flags = 3) {
        mod_activate_song(0);
        mod_song_start();
        mod_set_params(131072, rate, static_cast<uint8_t>(format | interpolation), seq_flags, 0, 0, 256, 128);
    }
    uint32_t bytes_per_frame() const { return (format & 1 ? 2u : 1u) * (format & 2 ? 2u : 1u); }
    // Renders frames into a byte buffer, in calls of `piece` frames.
    std::vector<uint8_t> render_bytes(uint32_t frames, uint32_t piece = 4410) {
        std::vector<uint8_t> out(frames * bytes_per_frame());
        uint32_t done = 0;
        while (done < frames) {
            uint32_t n = frames - done < piece ? frames - done : piece;
            mod_play(out.data() + done * bytes_per_frame(), n * bytes_per_frame());
            done += n;
        }
        return out;
    }
    // Signed 16-bit stereo: left and right channels.
    void render(double seconds, std::vector<double> &left, std::vector<double> &right,
                uint32_t piece = 4410) {
        uint32_t frames = static_cast<uint32_t>(seconds * rate);
        std::vector<uint8_t> b = render_bytes(frames, piece);
        left.resize(frames);
        right.resize(frames);
        for (uint32_t i = 0; i < frames; ++i) {
            left[i] = static_cast<int16_t>(b[4 * i] | (b[4 * i + 1] << 8));
            right[i] = static_cast<int16_t>(b[4 * i + 2] | (b[4 * i + 3] << 8));
        }
    }
    std::vector<double> render_mono_sum(double seconds) {
        std::vector<double> l, r;
        render(seconds, l, r);
        for (size_t i = 0; i < l.size(); ++i) l[i] += r[i];
        return l;
    }
};

// Frequency by rising zero crossings with linear interpolation, over [from, to).
inline double pitch(const std::vector<double> &x, size_t from, size_t to, double rate) {
    double first = -1, last = -1;
    int n = 0;
    for (size_t i = from + 1; i < to && i < x.size(); ++i)
        if (x[i - 1] < 0 && x[i] >= 0) {
            double t = (i - 1) + (-x[i - 1]) / (x[i] - x[i - 1]);
            if (first < 0) first = t;
            last = t;
            ++n;
        }
    if (n < 2) return 0;
    return (n - 1) * rate / (last - first);
}

inline double rms(const std::vector<double> &x, size_t from, size_t to) {
    double s = 0;
    size_t n = 0;
    for (size_t i = from; i < to && i < x.size(); ++i, ++n) s += x[i] * x[i];
    return n ? std::sqrt(s / n) : 0;
}

// Frames where the signal rises above threshold after at least `gap` quiet frames.
inline std::vector<size_t> onsets(const std::vector<double> &x, double threshold, size_t gap = 200) {
    std::vector<size_t> out;
    size_t quiet = gap;
    for (size_t i = 0; i < x.size(); ++i) {
        if (std::fabs(x[i]) > threshold) {
            if (quiet >= gap) out.push_back(i);
            quiet = 0;
        } else {
            ++quiet;
        }
    }
    return out;
}

// Expected pitch of the 64-frame single-cycle sine at a note.
inline double sine_pitch(double c2, int note_number) {
    return c2 * std::pow(2.0, (note_number - 60) / 12.0) / 64.0;
}

}  // namespace trk
