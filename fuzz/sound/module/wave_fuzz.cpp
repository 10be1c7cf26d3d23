// Fuzz target: any bytes go through the WAVE reader and the RIFF walker. What the reader accepts
// must lie within the bytes and hold whole frames; a chunk the walker finds must lie within the
// range it walked.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "sound/module/zr_snd.h"
#include "tools/writers/wave.h"

namespace {

// Runs the WAVE reader and the RIFF walker separately on the same bytes, so a refusal by one does
// not spare the other, and aborts when a reported range leaves its bounds. fourcc puts the first
// character of an id in the lowest byte, as a little-endian read of the file would. The seeds come
// in pairs, a plain file and one with extra header bytes and a chunk before the data.
constexpr std::uint32_t fourcc(const char *s) {
    return static_cast<std::uint32_t>(s[0]) | static_cast<std::uint32_t>(s[1]) << 8 |
           static_cast<std::uint32_t>(s[2]) << 16 | static_cast<std::uint32_t>(s[3]) << 24;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size > (1u << 20)) return 0;
    auto n = static_cast<std::uint32_t>(size);
    ZR_SND_WAVE_INFO info{};
    if (zr_snd_wav_parse(data, n, &info) == 0) {
        // The offset is tested first so that n - data_offset cannot wrap: with n = 100 and an
        // offset of 44, at most 56 data bytes pass.
        if (info.data_size == 0 || info.data_offset > n || info.data_size > n - info.data_offset)
            std::abort();
        if (info.data_size % info.format.block_align) std::abort();
        // volatile keeps the reads in the program; without it the loop would have no effect and
        // could be dropped.
        volatile std::uint8_t sink = 0;
        for (std::uint32_t i = 0; i < info.data_size; i += 97) sink = sink ^ data[info.data_offset + i];
    }
    ZR_SND_CHUNK riff{}, c{};
    if (zr_snd_riff_find(data, 0, n, fourcc("RIFF"), &riff) == 0) {
        if (riff.data_offset > n || riff.size > n - riff.data_offset) std::abort();
        // Cannot wrap, as the test above keeps the sum at or below n.
        std::uint32_t end = riff.data_offset + riff.size;
        for (const char *id : {"fmt ", "data", "LIST"})
            if (riff.size >= 4 && zr_snd_riff_find(data, riff.data_offset + 4, end, fourcc(id), &c) == 0 &&
                (c.data_offset > end || c.size > end - c.data_offset))
                std::abort();
    }
    return 0;
}

extern "C" void zr_fuzz_make_seeds(void (*emit)(const std::uint8_t *, std::size_t)) {
    writers::WaveSound w;
    for (std::uint16_t bits : {8, 16})
        for (std::uint16_t channels : {1, 2}) {
            w.bits = bits;
            w.channels = channels;
            w.samples.assign(64u * channels, 1000);
            // w is reused, so the extras of the previous pass are cleared before the plain seed.
            w.fmt_extra.clear();
            w.chunk_before_data.clear();
            std::vector<std::uint8_t> b = writers::wave_write(w);
            emit(b.data(), b.size());
            w.fmt_extra = {0, 0};
            w.chunk_before_data = {'L', 'I', 'S', 'T', 4, 0, 0, 0, 'I', 'N', 'F', 'O'};
            b = writers::wave_write(w);
            emit(b.data(), b.size());
        }
}
