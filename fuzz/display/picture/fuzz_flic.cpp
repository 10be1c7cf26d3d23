// FLIC player on arbitrary bytes: open, decode frames past a loop, draw.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "display/picture/zr_flic.h"
#include "tools/writers/flic.h"

// Drives the FLIC player with whatever bytes it is given, from opening in memory through frame
// decoding and drawing to the close, and stops early when the open refuses them. The second
// function emits two small animations of three frames each as starting inputs.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // Frames above a million pixels are legal but only cost time here.
    if (size >= 12 &&
        static_cast<uint32_t>(data[8] | data[9] << 8) * static_cast<uint32_t>(data[10] | data[11] << 8) >
            (1u << 20))
        return 0;
    ZR_FLIC flic;
    std::memset(&flic, 0, sizeof flic);
    if (!zr_flic_open_memory(&flic, data, size, "fuzz.flc", 2)) return 0;
    ZR_BITMAP target;
    std::memset(&target, 0, sizeof target);
    ZR_BIT_RECT r{0, 0, 64, 40};
    zr_bit_alloc(&target, &r, 8);
    // Twelve steps against the seeds' three frames carry playback past the last one.
    for (int i = 0; i < 12; ++i) zr_flic_next_frame(&flic, 1);
    zr_flic_draw(&flic, &target, 2);
    zr_flic_draw(&flic, &target, 1);
    zr_bit_free(&target);
    zr_flic_close(&flic);
    return 0;
}

extern "C" void zr_fuzz_make_seeds(void (*emit)(const uint8_t *, size_t)) {
    const int w = 16, h = 6;
    uint8_t a[w * h], b[w * h], rgb[768];
    // a holds runs of three equal pixels; b sets each fifth one to 9, so at i = 5 a has 1 and b
    // has 9, which gives the delta frame something to encode.
    for (int i = 0; i < w * h; ++i)
        a[i] = static_cast<uint8_t>(i / 3), b[i] = static_cast<uint8_t>(i % 5 ? i / 3 : 9);
    for (int i = 0; i < 768; ++i) rgb[i] = static_cast<uint8_t>(i);
    writers::FlicFile f;
    f.width = w, f.height = h, f.speed = 5;
    writers::FlicFrame first, second, third;
    first.chunks = {{4, writers::flic_color(0, 256, rgb)}, {15, writers::flic_brun(w, h, a)}};
    second.chunks = {{7, writers::flic_delta_flc(w, h, a, b)}};
    third.chunks = {{12, {1, 0, 2, 0, 1, 2, 3, 7, 8, 9, 1, 0, 0xFE, 4}},
                    {11, writers::flic_color(3, 4, rgb)},
                    {13, {}},
                    {16, std::vector<uint8_t>(a, a + w * h)}};
    f.chunks = {first, second, third};
    auto bytes = writers::flic_write(f);
    emit(bytes.data(), bytes.size());
    // The same frames with only the magic changed make the second seed.
    f.magic = 0xAF11;
    bytes = writers::flic_write(f);
    emit(bytes.data(), bytes.size());
}
