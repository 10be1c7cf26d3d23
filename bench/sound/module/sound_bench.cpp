// Mixing cost: one second of device output (44100 Hz 16-bit stereo) from the music stream plus
// eight effects of mixed formats and rates, panned and attenuated, and from the stream alone at
// unity, beside a memcpy of one second of output in the same run ("x_realtime" counts seconds of
// sound per second of work). And the music refill: one block and ten blocks of a tracker song.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "display/zr_dsp.h"
#include "foundation/zr_io.h"
#include "foundation/zr_mem.h"
#include "platform/audio_mixer.h"
#include "platform/headless/hl.h"
#include "platform/pl_window.h"
#include "sound/module/zr_snd.h"
#include "tools/writers/s3m.h"

namespace {

constexpr std::uint32_t kSecond = 44100;

using BenchAudio = pl::ManualAudio;  // mix() is what a device callback runs

pl::SoundBuffer buffer(BenchAudio &a, const pl::WaveFormat &f, std::uint32_t frames, std::int32_t volume,
                       std::int32_t pan) {
    pl::SoundBuffer b;
    std::uint32_t bytes = frames * f.block_align;
    a.create_buffer(pl::dsb::ctrl_volume | pl::dsb::ctrl_pan, bytes, &f, &b);
    pl::LockedRegion r;
    a.lock(b, 0, bytes, &r);
    auto *p = static_cast<std::uint8_t *>(r.p1);
    for (std::uint32_t i = 0; i < bytes; ++i) p[i] = static_cast<std::uint8_t>(i * 131 + (i >> 7));
    a.unlock(b, r);
    a.set_volume(b, volume);
    a.set_pan(b, pan);
    a.play(b, true);
    return b;
}

void report(benchmark::State &state) {
    state.counters["x_realtime"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_MemcpyOneSecond(benchmark::State &state) {
    std::vector<std::uint8_t> a(kSecond * 4, 1), b(kSecond * 4);
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), a.size());
        benchmark::DoNotOptimize(b.data());
        benchmark::ClobberMemory();
    }
    report(state);
}

void BM_MixStreamAlone(benchmark::State &state) {
    BenchAudio a;
    a.create_device();
    buffer(a, pl::pcm_format(44100, 2, 16), kSecond, 0, 0);
    std::vector<std::int16_t> out(kSecond * 2);
    for (auto _ : state) {
        a.mix(out.data(), kSecond);
        benchmark::DoNotOptimize(out.data());
    }
    report(state);
}

void BM_MixStreamAndEightEffects(benchmark::State &state) {
    BenchAudio a;
    a.create_device();
    buffer(a, pl::pcm_format(44100, 2, 16), kSecond, 0, 0);
    buffer(a, pl::pcm_format(11025, 1, 8), 5000, -249, 602);
    buffer(a, pl::pcm_format(22050, 1, 16), 9000, -863, -602);
    buffer(a, pl::pcm_format(44100, 1, 16), 20000, -500, 2000);
    buffer(a, pl::pcm_format(22050, 2, 8), 7000, -1000, 0);
    buffer(a, pl::pcm_format(11025, 2, 16), 4000, 0, -10000);
    buffer(a, pl::pcm_format(44100, 2, 16), 30000, -300, 10000);
    buffer(a, pl::pcm_format(8000, 1, 8), 3000, -2000, -300);
    buffer(a, pl::pcm_format(48000, 2, 16), 12000, -100, 100);
    std::vector<std::int16_t> out(kSecond * 2);
    for (auto _ : state) {
        a.mix(out.data(), kSecond);
        benchmark::DoNotOptimize(out.data());
    }
    report(state);
}

// The sound module on the headless back end with a 16-channel song playing.
struct Module {
    std::int32_t active = 1, on = 1, fx = 1, mv = 75, sv = 75, interp = 4;
    ZR_SOUND_CONFIG cfg{0, &active, &on, &fx, &mv, &sv, &interp, 0, 0};
    ZR_FILE_CONFIG io{0, nullptr, const_cast<char *>("BENCH.INI")};
    int id = 0;
    Module() {
        hl::install();
        hl::reset();
        static ZR_MEM_CONFIG mc{0, 16 << 20};  // the heap keeps its settings record
        zr_mem_init(&mc);
        zr_io_init(&io);
        pl::ClassDesc d;
        d.name = "BENCH";
        pl::win().register_class(d);
        g_zr_dsp_window = pl::win().create_window("BENCH", "", 0, pl::Rect{}, false);
        writers::S3mSong s;
        s.use_channels(16);
        s.orders = {0};
        writers::S3mInstrument in;
        for (int i = 0; i < 64; ++i)
            in.samples.push_back(static_cast<int16_t>(std::lround(90 * std::sin(i * 0.098)) * 256));
        in.loop = true;
        in.loop_end = 64;
        s.instruments.push_back(in);
        s.patterns.resize(1);
        for (int r = 0; r < 64; r += 4)
            for (int c = 0; c < 16; ++c) {
                writers::S3mCell cell;
                cell.channel = static_cast<uint8_t>(c);
                cell.note = writers::s3m_note(3 + c % 3, (r + c) % 12);
                cell.instrument = 1;
                cell.volume = 30;
                s.patterns[0].rows[r].push_back(cell);
            }
        std::vector<std::uint8_t> bytes = writers::s3m_write(s);
        std::FILE *f = std::fopen("BENCH.S3M", "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
        zr_snd_init(&cfg);
        id = zr_snd_music_load("BENCH.S3M");
        zr_snd_music_play(id);
    }
    ~Module() {
        zr_snd_deinit();
        zr_io_deinit();
        zr_mem_exit();
    }
};

void BM_RefillOneBlock(benchmark::State &state) {
    Module m;
    for (auto _ : state) {
        hl::advance(100);
        benchmark::DoNotOptimize(zr_snd_music_update(m.id));
    }
}

void BM_RefillTenBlocks(benchmark::State &state) {
    Module m;
    for (auto _ : state) {
        // A pause and a resume render the whole second that a start renders.
        zr_snd_music_pause(m.id, true);
        zr_snd_music_pause(m.id, false);
    }
}

}  // namespace

BENCHMARK(BM_MemcpyOneSecond);
BENCHMARK(BM_MixStreamAlone);
BENCHMARK(BM_MixStreamAndEightEffects);
BENCHMARK(BM_RefillOneBlock)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RefillTenBlocks)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
