// TGA reader on arbitrary bytes.
#include <cstddef>
#include <cstdint>

#include "display/picture/zr_bit.h"
#include "platform/headless/hl.h"
#include "tools/writers/tga.h"

// Decodes the same bytes with options 0 and then 1, each time into a new bitmap that is freed only
// when the reader reports success, so the sole check is the absence of a crash or sanitizer
// report.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    hl::clear_boxes();  // the messages of refused files would pile up in the headless back end
    for (uint8_t options : {0, 1}) {
        ZR_BITMAP b;
        if (zr_bit_read_tga(&b, data, size, "fuzz.tga", options)) zr_bit_free(&b);
    }
    return 0;
}

extern "C" void zr_fuzz_make_seeds(void (*emit)(const uint8_t *, size_t)) {
    struct Kind {
        int type, depth;
        bool top_down;
    };
    for (Kind k : {Kind{2, 24, false}, Kind{2, 32, true}, Kind{10, 24, false}, Kind{10, 16, true},
                   Kind{1, 8, false}}) {
        writers::TgaImage t;
        t.width = 9, t.height = 4, t.type = k.type, t.depth = k.depth, t.top_down = k.top_down;
        t.pixels.resize(9 * 4 * static_cast<size_t>((k.depth + 7) / 8));
        // Dividing by 5 gives runs of equal bytes; in the colour-mapped seed the 36 indices go
        // from 0 to 7, inside its 20-entry map.
        for (size_t i = 0; i < t.pixels.size(); ++i) t.pixels[i] = static_cast<uint8_t>(i / 5);
        if (k.type == 1) {
            t.map_length = 20, t.map_bits = 24;
            t.color_map.assign(60, 3);
        }
        auto bytes = writers::tga_write(t);
        emit(bytes.data(), bytes.size());
    }
}
