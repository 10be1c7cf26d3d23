// Rendering cost of the tracker player: one second of 44.1 kHz 16-bit stereo from 16 voices on
// looping samples, and from a busy 16-channel module (16 looping instruments, a note every 4 rows,
// an effect in every cell), per interpolation variant, reported as multiples of real time next to
// a memcpy of the same output size; and the conversion of a 1 MB module. The busy module's
// seconds are also instruction-count cases (bench/instructions.h).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "bench/instructions.h"
#include "sound/tracker/mod_player.h"
#include "tools/writers/s3m.h"

namespace {

// Songs are built in memory as S3M files, converted into a pool and played through the mod_*
// functions, which take no player handle and so act on shared state. Session wraps that life
// cycle: its constructor leaves a song playing and its destructor takes everything down, so two
// sessions must not overlap. The timed benchmarks and the instruction-count cases both render by
// calling mod_play on a live session, while the conversion benchmark uses the converter and a pool
// without one.
constexpr uint32_t kRate = 44100;
// Two channels of two bytes make 4 bytes a frame, hence 176400 bytes.
constexpr uint32_t kSecondBytes = kRate * 4;

// Puts all sixteen notes in row 0 of a single pattern and relies on the looping sample to keep
// them sounding.
writers::S3mSong sixteen_voices(size_t sample_frames) {
    writers::S3mSong s;
    s.use_channels(16);
    s.orders = {0};
    writers::S3mInstrument in;
    // A cycle takes 64 frames, so lengths of 64 and 1 << 20 both hold whole cycles and the loop
    // joins without a jump. The peak, 100 * 256 = 25600, fits in int16_t.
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

// 16 channels on 16 looping instruments of different lengths and shapes; each channel plays a
// note every 4 rows, and every cell carries an effect: volume and pan slides, vibrato, tremolo,
// arpeggio, fine pitch slides and pans, in turn.
writers::S3mSong busy_module() {
    writers::S3mSong s;
    s.use_channels(16);
    s.orders = {0, 1};
    for (int i = 0; i < 16; ++i) {
        writers::S3mInstrument in;
        // Lengths run from 200 frames for the first instrument to 1655 for the last, so the loops
        // wrap at different times.
        size_t frames = 200 + 97 * static_cast<size_t>(i);
        for (size_t k = 0; k < frames; ++k) {
            double t = static_cast<double>(k) / static_cast<double>(frames);
            // The sum stays within 1.3 in magnitude, so the scaled sample is at most 91 * 256 =
            // 23296 and fits in int16_t. Both sines complete whole cycles over the sample.
            double v = std::sin(t * 6.2831853 * (1 + i % 3)) + 0.3 * std::sin(t * 6.2831853 * (5 + i % 4));
            in.samples.push_back(static_cast<int16_t>(std::lround(70 * v) * 256));
        }
        in.loop = true;
        // The loop skips the first quarter: 200 frames loop from 50 to 200.
        in.loop_start = static_cast<uint32_t>(frames / 4);
        in.loop_end = static_cast<uint32_t>(frames);
        in.volume = static_cast<uint8_t>(40 + i);
        s.instruments.push_back(in);
    }
    static const struct {
        char command;
        uint8_t info;
    } effects[] = {{'D', 0x02}, {'H', 0x34}, {'P', 0x10}, {'R', 0x42}, {'J', 0x37},
                   {'D', 0x20}, {'E', 0xF1}, {'X', 0x60}, {'F', 0xF1}, {'P', 0x01}};
    s.patterns.resize(2);
    for (int p = 0; p < 2; ++p)
        for (int row = 0; row < 64; ++row)
            for (int c = 0; c < 16; ++c) {
                writers::S3mCell cell;
                cell.channel = static_cast<uint8_t>(c);
                // Adding the channel staggers the notes, so four of the sixteen channels start one
                // in each row instead of all together every fourth row.
                if ((row + c) % 4 == 0) {
                    // In pattern 0, row 4, channel 0 this gives octave 3 + 1 % 3 = 4 and semitone
                    // 20 % 12 = 8, with instrument 2 and volume 36 from the lines below.
                    // Instrument numbers start at 1 and must stay within the 16 added above.
                    cell.note = writers::s3m_note(3 + (row / 4 + c + p) % 3, (row * 5 + c * 7) % 12);
                    cell.instrument = static_cast<uint8_t>(1 + (c + row / 4) % 16);
                    cell.volume = 32 + (row + c) % 32;
                }
                // A channel steps through all ten effects in ten rows, and neighbouring channels
                // are three entries apart. Row 8, channel 1, pattern 0 gives 11 % 10 = 1, the 'H'
                // entry. The divisor must match the table's length.
                const auto &e = effects[(row + c * 3 + p) % 10];
                cell.command = writers::s3m_cmd(e.command);
                cell.info = e.info;
                // Cells without a note are stored too, since they still carry their effect.
                s.patterns[p].rows[row].push_back(cell);
            }
    return s;
}

// Owns the pool that holds the converted song. Share one instance through a pointer, as busy_case
// does, because a copy would destroy the same pool a second time.
struct Session {
    MOD_POOL_CHUNK *pool;
    Session(uint8_t interpolation, bool busy = false) {
        mod_init_default();
        mod_set_output(16, 1, 0, 0, 8, 360);
        pool = pool_create();
        std::vector<uint8_t> file = writers::s3m_write(busy ? busy_module() : sixteen_voices(64));
        mod_set_song_slot(0, s3m_convert(file.data(), file.size(), 2, pool));
        mod_activate_song(0);
        mod_song_start();
        // The interpolation value is 0, 4 or 8, bits that 0x13 leaves clear, so the argument
        // becomes 0x13, 0x17 or 0x1B.
        mod_set_params(131072, kRate, static_cast<uint8_t>(0x13 | interpolation), 3, 0, 0, 256, 128);
    }
    ~Session() {
        // Teardown reverses the setup: playback stops before its song is freed, and the song goes
        // back to the pool before the pool is destroyed.
        mod_stop();
        mod_free_song(0, pool);
        pool_destroy(pool);
        mod_release_state();
        mod_deinit();
    }
};

void render_second(benchmark::State &state, uint8_t interpolation, bool busy = false) {
    // Building and converting the song happens before the loop and is not timed. The song is not
    // restarted between iterations.
    Session session(interpolation, busy);
    std::vector<uint8_t> out(kSecondBytes);
    for (auto _ : state) {
        mod_play(out.data(), kSecondBytes);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kSecondBytes);
    // An iteration yields one second of sound, so iterations per second is the multiple of real
    // time: 5 ms an iteration reads as 200.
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
void BM_RenderBusyNone(benchmark::State &state) {
    render_second(state, 0, true);
}
void BM_RenderBusyLinear(benchmark::State &state) {
    render_second(state, 4, true);
}
void BM_RenderBusyQuadratic(benchmark::State &state) {
    render_second(state, 8, true);
}

// The peer: copying one second of the same output.
void BM_MemcpyOneSecond(benchmark::State &state) {
    std::vector<uint8_t> a(kSecondBytes, 1), b(kSecondBytes);
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), kSecondBytes);
        benchmark::DoNotOptimize(b.data());
        // Makes the copied bytes count as observed, so the compiler cannot drop the memcpy.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kSecondBytes);
}

void BM_Convert1MBModule(benchmark::State &state) {
    writers::S3mSong s = sixteen_voices(1 << 20);
    // Brings the module to 21 patterns with the same notes, while the order list still names only
    // pattern 0.
    for (int p = 0; p < 20; ++p) s.patterns.push_back(s.patterns[0]);
    std::vector<uint8_t> file = writers::s3m_write(s);
    MOD_POOL_CHUNK *pool = pool_create();
    for (auto _ : state) {
        mod_set_song_slot(0, s3m_convert(file.data(), file.size(), 2, pool));
        // Frees the song before slot 0 is filled again, so the time covers conversion and release
        // together.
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
BENCHMARK(BM_RenderBusyNone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderBusyLinear)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderBusyQuadratic)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Convert1MBModule)->Unit(benchmark::kMillisecond);

// One second of the busy module after one second of warming up.
ZrInstrCase busy_case(const char *name, uint8_t interpolation) {
    return {name, "audio second", 1, [interpolation] {
                // The returned work captures both pointers, which keeps the session and buffer
                // alive after preparation ends. shared_ptr also keeps the lambda copyable, as
                // std::function requires.
                auto session = std::make_shared<Session>(interpolation, true);
                auto out = std::make_shared<std::vector<uint8_t>>(kSecondBytes);
                mod_play(out->data(), kSecondBytes);
                return [session, out] { mod_play(out->data(), kSecondBytes); };
            }};
}

}  // namespace

int main(int argc, char **argv) {
    // Building this list only creates the lambdas. A session starts when its case is chosen and
    // prepared, so the cases do not disturb each other's player state.
    return zr_benchmark_main(argc, argv,
                             {busy_case("tracker_busy_none", 0),
                              busy_case("tracker_busy_linear", 4),
                              busy_case("tracker_busy_quadratic", 8),
                              {"memcpy_audio_second", "audio second", 1, [] {
                                   // Both buffers are allocated and filled during preparation,
                                   // leaving only the copy to be counted.
                                   auto a = std::make_shared<std::vector<uint8_t>>(kSecondBytes, 1);
                                   auto b = std::make_shared<std::vector<uint8_t>>(kSecondBytes);
                                   return [a, b] { std::memcpy(b->data(), a->data(), kSecondBytes); };
                               }}});
}
