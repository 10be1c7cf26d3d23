// PNG reader on arbitrary bytes.
#include <cstddef>
#include <cstdint>

#include "display/picture/zr_bit.h"
#include "tools/writers/png.h"

// Runs the PNG reader twice over the same input, once per options value, and frees the bitmap only
// after a successful read; the seed function emits one small picture for each listed kind.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // Headers of more than a million pixels are legal but only cost time here.
    if (size >= 24) {
        uint32_t w = static_cast<uint32_t>(data[16] << 24 | data[17] << 16 | data[18] << 8 | data[19]);
        uint32_t h = static_cast<uint32_t>(data[20] << 24 | data[21] << 16 | data[22] << 8 | data[23]);
        // The product needs 64 bits: 65536 by 65536 would wrap to 0 in 32 and slip under the
        // limit.
        if (static_cast<uint64_t>(w) * h > (1u << 20)) return 0;
    }
    for (uint8_t options : {0, 1}) {
        ZR_BITMAP b;
        if (zr_bit_read_png(&b, data, size, options)) zr_bit_free(&b);
    }
    return 0;
}

extern "C" void zr_fuzz_make_seeds(void (*emit)(const uint8_t *, size_t)) {
    // Each triple is colour type, bit depth and interlace: {3, 4, 1} is an interlaced 4-bit
    // palette picture.
    const int kinds[][3] = {{6, 8, 0}, {2, 8, 1}, {3, 4, 1}, {3, 8, 0}, {0, 16, 0}, {4, 8, 1}, {0, 1, 1}};
    for (auto &k : kinds) {
        writers::PngImage im;
        im.width = 11, im.height = 7, im.color_type = k[0], im.bit_depth = k[1], im.interlace = k[2] != 0;
        im.rows.resize(writers::png_row_bytes(k[0], k[1], 11) * 7);
        for (size_t i = 0; i < im.rows.size(); ++i) im.rows[i] = static_cast<uint8_t>(i * 37 / 11);
        if (k[0] == 3) im.palette.assign(48, 5);
        im.filters = {0, 1, 2, 3, 4};
        im.idat_sizes = {0, 9};
        auto bytes = writers::png_write(im);
        emit(bytes.data(), bytes.size());
    }
}
