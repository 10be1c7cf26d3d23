// PCX reader on arbitrary bytes.
#include <cstddef>
#include <cstdint>

#include "display/picture/zr_bit.h"
#include "platform/headless/hl.h"
#include "tools/writers/pcx.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    hl::clear_boxes();  // the messages of refused files would pile up in the headless back end
    // Pictures above a million pixels are legal but only cost time here.
    if (size >= 12) {
        long w = (data[8] | data[9] << 8) - (data[4] | data[5] << 8) + 1;
        long h = (data[10] | data[11] << 8) - (data[6] | data[7] << 8) + 1;
        if (w * h > (1L << 20)) return 0;
    }
    for (uint8_t options : {0, 1}) {
        ZR_BITMAP b;
        if (zr_bit_read_pcx(&b, data, size, "fuzz.pcx", options)) zr_bit_free(&b);
    }
    return 0;
}

extern "C" void zr_fuzz_make_seeds(void (*emit)(const uint8_t *, size_t)) {
    for (int depth : {8, 4, 24}) {
        writers::PcxImage im;
        im.width = 13, im.height = 5, im.depth = depth;
        im.pixels.resize(13 * 5 * (depth == 24 ? 3 : 1));
        for (size_t i = 0; i < im.pixels.size(); ++i)
            im.pixels[i] = static_cast<uint8_t>((i / 3) % (depth == 4 ? 16 : 256));
        im.palette.assign(768, 7);
        auto bytes = writers::pcx_write(im);
        emit(bytes.data(), bytes.size());
    }
}
