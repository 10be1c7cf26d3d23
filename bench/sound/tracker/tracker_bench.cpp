// Rendering cost of the tracker player: one second of 44.1 kHz 16-bit stereo from 16 voices on
// looping samples, per interpolation variant, reported as multiples of real time next to a memcpy
// of the same output size; and the conversion of a 1 MB module.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "sound/tracker/mod_player.h"
#include "tools/writers/s3m.h"

namespace {

constexpr uint32_t kRate = 44100;
constexpr uint32_t kSecondBytes = kRate * 4;

writers::S3mSong sixteen_voices(size_t sample_frames) {
    writers::S3mSong s;
    s.use_channels(16);
    s.orders = {0};
    writers::S3mInstrument in;
    for (size_t i = 0; i < sample_frames; ++i)
        in.samples.push_back(static_cast<int16_t>(std::lround(100 * std::sin(i * 6.2831853 / 64)) * 256));
    in.loop = true;
    in.loop_end = static_cast<uint32_t>(sample_frames);
    s.instruments.push_back(in);
    s.patterns.resize(1);
    for (int c = 0; c < 16; ++c) {
        writers::S3mCell cell;
        cell.channel = static_cast<uint8_t>(c);
        cell.note = writers::s3m_note(3 + c % 2, c % 12);  // steps below 1.0: interpolation applies
        cell.instrument = 1;
        cell.volume = 40;
        s.patterns[0].rows[0].push_back(cell);
    }
    return s;
}

struct Session {
    MOD_POOL_CHUNK *pool;
    Session(uint8_t interpolation) {
        mod_init_default();
        mod_set_output(16, 1, 0, 0, 8, 360);
        pool = pool_create();
        std::vector<uint8_t> file = writers::s3m_write(sixteen_voices(64));
        mod_set_song_slot(0, s3m_convert(file.data(), file.size(), 2, pool));
        mod_activate_song(0);
        mod_song_start();
        mod_set_params(131072, kRate, static_cast<uint8_t>(0x13 | interpolation), 3, 0, 0, 256, 128);
    }
    ~Session() {
        mod_stop();
        mod_free_song(0, pool);
        pool_destroy(pool);
        mod_release_state();
        mod_deinit();
    }
};

void render_second(benchmark::State &state, uint8_t interpolation) {
    Session session(interpolation);
    std::vector<uint8_t> out(kSecondBytes);
    for (auto _ : state) {
        mod_play(out.data(), kSecondBytes);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kSecondBytes);
    state.counters["x_realtime"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_Render16VoicesNone(benchmark::State &state) {
    render_second(state, 0);
}
void BM_Render16VoicesLinear(benchmark::State &state) {
    render_second(state, 4);
}
void BM_Render16VoicesQuadratic(benchmark::State &state) {
    render_second(state, 8);
}

// The peer: copying one second of the same output.
void BM_MemcpyOneSecond(benchmark::State &state) {
    std::vector<uint8_t> a(kSecondBytes, 1), b(kSecondBytes);
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), kSecondBytes);
        benchmark::DoNotOptimize(b.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kSecondBytes);
}

void BM_Convert1MBModule(benchmark::State &state) {
    writers::S3mSong s = sixteen_voices(1 << 20);
    for (int p = 0; p < 20; ++p) s.patterns.push_back(s.patterns[0]);
    std::vector<uint8_t> file = writers::s3m_write(s);
    MOD_POOL_CHUNK *pool = pool_create();
    for (auto _ : state) {
        mod_set_song_slot(0, s3m_convert(file.data(), file.size(), 2, pool));
        mod_free_song(0, pool);
    }
    pool_destroy(pool);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(file.size()));
    state.counters["module_bytes"] = static_cast<double>(file.size());
}

BENCHMARK(BM_MemcpyOneSecond);
BENCHMARK(BM_Render16VoicesNone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Render16VoicesLinear)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Render16VoicesQuadratic)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Convert1MBModule)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
