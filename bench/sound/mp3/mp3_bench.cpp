// Decoding cost of the MP3 stream: 10 s of a 44.1 kHz stereo 128 kbit/s file (noise with clicks,
// so that short blocks and busy spectra are part of it) into 16-bit stereo at 44.1 kHz, next to a
// memcpy of the same output; a 22.05 kHz file into 44.1 kHz; the same 128 kbit/s file downmixed to
// mono; and opening a 5 MB file. The 10 s decodes are also instruction-count cases.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "bench/instructions.h"
#include "sound/mp3/mp3.h"

namespace {

constexpr int kSeconds = 10;

std::vector<uint8_t> fixture(const char *name) {
    std::ifstream in(std::string(ZR_MP3_FIXTURES) + "/" + name + ".mp3", std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

struct Decode {
    std::vector<uint8_t> image;
    ZR_SOUND_FORMAT format{};
    std::vector<uint8_t> out;
    Decode(const char *name, int channels, uint32_t rate) : image(fixture(name)) {
        format.bits = 16;
        format.channels = uint8_t(channels);
        format.rate = format.lowest_rate = rate;
        out.resize(size_t(kSeconds) * rate * 2u * uint32_t(channels));
        mp3_init_tables();
    }
    // Opens the file looping (it is shorter than 10 s) and reads 10 s of output.
    void run() {
        MP3_STREAM *s = mp3_open_image(image.data(), int(image.size()), 3, &format);
        mp3_read(s, out.data(), int(out.size()));
        mp3_close(s);
    }
};

void decode(benchmark::State &state, const char *name, int channels, uint32_t rate) {
    Decode d(name, channels, rate);
    for (auto _ : state) {
        d.run();
        benchmark::DoNotOptimize(d.out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(d.out.size()));
    state.counters["cpu_ms_per_audio_s"] = benchmark::Counter(
        double(state.iterations()) * kSeconds, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["x_realtime"] =
        benchmark::Counter(double(state.iterations()) * kSeconds, benchmark::Counter::kIsRate);
}

void BM_MemcpyTenSeconds(benchmark::State &state) {
    std::vector<uint8_t> a(size_t(kSeconds) * 44100 * 4, 1), b(a.size());
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), a.size());
        benchmark::DoNotOptimize(b.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(a.size()));
}
void BM_Decode128kStereo(benchmark::State &state) {
    decode(state, "noise_nores", 2, 44100);
}
void BM_Decode22kInto44k(benchmark::State &state) {
    decode(state, "tones_22k_64", 2, 44100);
}
void BM_Decode128kDownmixed(benchmark::State &state) {
    decode(state, "noise_nores", 1, 44100);
}

void BM_Open5MBFile(benchmark::State &state) {
    std::vector<uint8_t> one = fixture("noise_nores"), big;
    while (big.size() < 5u << 20) big.insert(big.end(), one.begin(), one.end());
    const char *path = "mp3_bench_5mb.mp3";
    {
        std::FILE *f = std::fopen(path, "wb");
        std::fwrite(big.data(), 1, big.size(), f);
        std::fclose(f);
    }
    ZR_SOUND_FORMAT format{16, 2, 44100, 44100};
    mp3_init_tables();
    for (auto _ : state) {
        MP3_STREAM *s = mp3_open(path, 1, &format);
        benchmark::DoNotOptimize(s);
        mp3_close(s);
    }
    std::remove(path);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(big.size()));
}

BENCHMARK(BM_MemcpyTenSeconds)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Decode128kStereo)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Decode22kInto44k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Decode128kDownmixed)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Open5MBFile)->Unit(benchmark::kMillisecond);

ZrInstrCase decode_case(const char *name, const char *file, int channels, uint32_t rate) {
    return {name, "audio second", kSeconds, [file, channels, rate] {
                auto d = std::make_shared<Decode>(file, channels, rate);
                return [d] { d->run(); };
            }};
}

}  // namespace

int main(int argc, char **argv) {
    return zr_benchmark_main(argc, argv,
                             {decode_case("mp3_128k_stereo", "noise_nores", 2, 44100),
                              decode_case("mp3_22k_into_44k", "tones_22k_64", 2, 44100),
                              decode_case("mp3_128k_downmixed", "noise_nores", 1, 44100)});
}
