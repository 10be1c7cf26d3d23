// Fuzz target: the world map reader reads any bytes as the map of a fixed level.
#include "fuzz/level/fuzz_level_common.h"
#include "tools/writers/world_map.h"

// Writes the level definition once and a new map for each input, then loads both through
// run_level; prepare has to come first because it makes the scratch folder current, and the file
// names are relative.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz_level::prepare();
    static bool have_def = false;
    if (!have_def) {
        fuzz_level::write("MAPTEST.DEF", fuzz_level::seed_level().bytes());
        have_def = true;
    }
    fuzz_level::write("FUZZ.MAP", std::vector<uint8_t>(data, data + size));
    fuzz_level::run_level("MAPTEST.DEF", "FUZZ.MAP");
    return 0;
}

extern "C" void zr_fuzz_make_seeds(void (*emit)(const uint8_t *, size_t)) {
    writers::WorldMap m;
    m.objects.resize(3);
    m.objects[1].sprite = 1;
    m.objects[1].x = 30;
    m.objects[1].z = 40;
    m.objects[2].sprite = 2;
    m.objects[2].x = 60;
    m.rows = 10;
    m.cols = 12;
    // One cell for each of the 10 x 12 positions.
    m.cells.assign(120, writers::MapCell{});
    m.cells[14].tile = 1;
    m.cells[14].up[0] = 8;
    std::vector<uint8_t> bytes = writers::world_map_write(m);
    emit(bytes.data(), bytes.size());
    // The second seed keeps the objects and the 120 cells and changes only the layout flag, rows
    // and cols.
    m.old_layout = true;
    m.rows = 11;
    m.cols = 13;
    bytes = writers::world_map_write(m);
    emit(bytes.data(), bytes.size());
}
