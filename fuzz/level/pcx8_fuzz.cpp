// Fuzz target: the level engine's PCX reader reads any bytes as a picture.
#include "fuzz/level/fuzz_level_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz_level::prepare();
    fuzz_level::write("FUZZ.PCX", std::vector<uint8_t>(data, data + size));
    IMAGE_8 image{};
    try {
        load_pcx("FUZZ.PCX", 236, 10, 10, &image);
        free_checked(image.pixels);
    } catch (const fuzz_level::Exit &) {
    }
    return 0;
}

extern "C" void zr_fuzz_make_seeds(void (*emit)(const uint8_t *, size_t)) {
    const std::vector<uint8_t> a = fuzz_level::picture(9, 5, 200), b = fuzz_level::picture(1, 1, 0);
    emit(a.data(), a.size());
    emit(b.data(), b.size());
}
