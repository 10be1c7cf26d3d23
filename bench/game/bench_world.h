// The game benchmarks' world, written into the current folder: 100 x 31 cells of 4 units with
// every sprite the game shows, and an empty level table.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/pl.h"
#include "tests/game/sim_world.h"

namespace gb {

inline void put(const std::string &name, const std::vector<uint8_t> &bytes) {
    std::FILE *f = pl::fopen(name.c_str(), "wb");
    if (!f) return;
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

inline void write_world() {
    std::filesystem::create_directories("level");
    std::filesystem::create_directories("data");
    gs::write_game_world(put);
    gs::write_game_support_files(put);
    put("DATA\\LEVELS.TXT", {});
}

}  // namespace gb
