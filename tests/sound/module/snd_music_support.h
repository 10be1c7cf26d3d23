// Music fixtures: a varied tracker song, its straight render by the player set up as the module
// sets it up, and a test source behind the MP3 operations that yields a known byte sequence.
#pragma once

#include <cstring>
#include <vector>

#include "tests/sound/module/snd_support.h"
#include "tests/sound/tracker/tracker_support.h"

namespace snt {

// Four channels of notes that change every few rows, so that any slip of a block shows.
inline writers::S3mSong varied_song() {
    writers::S3mSong s = trk::basic_song(4);
    s.instruments.push_back(trk::sine_instrument(8363, 90));
    s.instruments.push_back(trk::square_instrument(8363));
    s.patterns.resize(2);
    s.orders = {0, 1};
    for (int p = 0; p < 2; ++p)
        for (int row = 0; row < 64; row += 2) {
            int n = 48 + (row * 7 + p * 5) % 24;
            s.patterns[p].rows[row].push_back(
                trk::note(static_cast<uint8_t>(row % 4), n, row % 8 < 4 ? 1 : 2, 40));
        }
    return s;
}

// What the player renders from the start, in the module's output format (signed 16-bit stereo
// at 44100 Hz, interpolation 4, the given music volume), as interleaved samples.
inline std::vector<std::int16_t> straight_render_bytes(const std::vector<std::uint8_t> &bytes, double seconds,
                                                       int volume = 75, std::uint8_t interpolation = 4) {
    mod_init_default();
    mod_set_output(16, 1, 0, 0, 8, 360);
    MOD_POOL_CHUNK *pool = pool_create();
    MOD_SONG_BLOCK *b = s3m_convert(bytes.data(), bytes.size(), 2, pool);
    std::vector<std::int16_t> out;
    if (b) {
        mod_set_song_slot(0, b);
        mod_activate_song(0);
        mod_song_start();
        mod_set_params(
            static_cast<std::uint32_t>(volume) * 131072u / 100u, 44100,
            static_cast<std::uint8_t>(MOD_FMT_16BIT | MOD_FMT_STEREO | MOD_FMT_SIGNED | interpolation), 3, 0,
            0, 256, 128);
        out.resize(static_cast<std::size_t>(seconds * 44100) * 2);
        mod_play(out.data(), static_cast<std::uint32_t>(out.size() * 2));
        mod_stop();
        mod_free_song(0, pool);
    }
    pool_destroy(pool);
    mod_release_state();
    mod_deinit();
    return out;
}

inline std::vector<std::int16_t> straight_render(const writers::S3mSong &song, double seconds,
                                                 int volume = 75, std::uint8_t interpolation = 4) {
    return straight_render_bytes(writers::s3m_write(song), seconds, volume, interpolation);
}

// The test source behind the MP3 operations: bytes that follow a fixed sequence (byte i is a hash
// of i), ending after `length` bytes and padding the rest with silence.
struct TestStream {
    std::uint64_t at = 0, length = 0;
    int volume = -1, pan = 0;
    bool loop = false;
};
inline std::uint8_t test_stream_byte(std::uint64_t i) {
    std::uint64_t x = (i + 1) * 0x9E3779B97F4A7C15ull;
    return static_cast<std::uint8_t>((x >> 29) ^ (x >> 41));
}
inline std::uint64_t g_test_stream_length = 44100 * 4 * 30;
inline int g_test_streams_open = 0;
inline TestStream *g_last_stream = nullptr;

inline void install_test_mp3() {
    g_zr_snd_mp3.open = [](const char *file, int flags, const ZR_SOUND_FORMAT *) -> MP3_STREAM * {
        if (!file || std::strstr(file, "BAD")) return nullptr;
        auto *t = new TestStream;
        t->length = g_test_stream_length;
        t->loop = flags & 2;
        ++g_test_streams_open;
        g_last_stream = t;
        return reinterpret_cast<MP3_STREAM *>(t);
    };
    g_zr_snd_mp3.read = [](MP3_STREAM *s, void *dst, int bytes) -> int {
        auto *t = reinterpret_cast<TestStream *>(s);
        auto *p = static_cast<std::uint8_t *>(dst);
        for (int i = 0; i < bytes; ++i, ++t->at) p[i] = t->at < t->length ? test_stream_byte(t->at) : 0;
        return t->at < t->length ? 1 : 0;
    };
    g_zr_snd_mp3.set_volume = [](MP3_STREAM *s, int v) { reinterpret_cast<TestStream *>(s)->volume = v; };
    g_zr_snd_mp3.set_pan = [](MP3_STREAM *s, int p) { reinterpret_cast<TestStream *>(s)->pan = p; };
    g_zr_snd_mp3.close = [](MP3_STREAM *s) {
        if (g_last_stream == reinterpret_cast<TestStream *>(s)) g_last_stream = nullptr;
        delete reinterpret_cast<TestStream *>(s);
        --g_test_streams_open;
    };
    g_zr_snd_mp3.rewind = [](MP3_STREAM *s) { reinterpret_cast<TestStream *>(s)->at = 0; };
}
inline void remove_test_mp3() {
    g_zr_snd_mp3 = ZR_SND_MP3_OPS{nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
}

inline std::vector<std::int16_t> test_stream_samples(std::size_t frames) {
    std::vector<std::int16_t> out(frames * 2);
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<std::int16_t>(test_stream_byte(2 * i) | test_stream_byte(2 * i + 1) << 8);
    return out;
}

// Index of the first sample where a and b differ within their common length, or SIZE_MAX.
inline std::size_t first_difference(const std::vector<std::int16_t> &a, const std::vector<std::int16_t> &b,
                                    std::size_t from_a = 0, std::size_t from_b = 0) {
    for (std::size_t i = 0; from_a + i < a.size() && from_b + i < b.size(); ++i)
        if (a[from_a + i] != b[from_b + i]) return i;
    return SIZE_MAX;
}

}  // namespace snt
