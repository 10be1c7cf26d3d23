// Fuzz target: the level definition loader reads any text as a definition file.
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz/level/fuzz_level_common.h"

namespace {

// Worlds are kept small so that every input stays cheap; the loader's own limits are tested in
// the unit tests.
bool world_too_large(const uint8_t *data, size_t size) {
    const std::string text(reinterpret_cast<const char *>(data), size);
    for (size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at + 1)) {
        if (at + 1 >= text.size() || (text[at + 1] != 'a' && text[at + 1] != 'b')) continue;
        if (std::atol(text.c_str() + at + 2) > 64) return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz_level::prepare();
    if (world_too_large(data, size)) return 0;
    fuzz_level::write("FUZZ.DEF", std::vector<uint8_t>(data, data + size));
    fuzz_level::run_level("FUZZ.DEF", "NONE.MAP");
    return 0;
}

extern "C" void zr_fuzz_make_seeds(void (*emit)(const uint8_t *, size_t)) {
    const std::vector<uint8_t> level = fuzz_level::seed_level().bytes();
    emit(level.data(), level.size());
    writers::LevelDef odd = fuzz_level::seed_level();
    odd.line("@d8").line("#F3=F1.PCX%3#").line("]*X=S,1,2").line("+2=1 1 1 0 0");
    const std::vector<uint8_t> b = odd.bytes();
    emit(b.data(), b.size());
}
