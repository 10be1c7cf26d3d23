// Shared set-up of the level engine's fuzz targets: a scratch folder with the pictures the inputs
// name, hooks that turn the end of the process into an exception, and a run of one input.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "level/level.h"
#include "tools/writers/level_def.h"
#include "tools/writers/pcx.h"

namespace fuzz_level {

struct Exit {};

inline int quiet_message(const char *, const char *, unsigned) {
    return 1;
}
inline void throw_exit(int) {
    throw Exit{};
}

inline void write(const std::string &name, const std::vector<uint8_t> &bytes) {
    std::ofstream(name, std::ios::binary)
        .write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline std::vector<uint8_t> picture(int w, int h, uint8_t base) {
    writers::PcxImage img;
    img.width = w;
    img.height = h;
    img.pixels.resize((size_t)w * h);
    for (size_t i = 0; i < img.pixels.size(); ++i) img.pixels[i] = static_cast<uint8_t>(base + i % 7);
    img.palette.assign(768, 0);
    return writers::pcx_write(img);
}

// Once per process: a scratch folder as the current directory with the pictures of the seeds.
inline void prepare() {
    static bool done = false;
    g_level_hooks = {quiet_message, nullptr, nullptr, throw_exit};
    g_level_params = {100, 100, 12, 32, 32, 256, 10, 10, 100, 150, 150};
    if (done) return;
    done = true;
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("zr_fuzz_level_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    std::filesystem::current_path(dir);
    static std::filesystem::path s_dir = dir;
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::current_path(std::filesystem::temp_directory_path(), ignored);
        std::filesystem::remove_all(s_dir, ignored);
    });
    write("F1.PCX", picture(32, 32, 1));
    write("F2.PCX", picture(16, 8, 0));
    write("W1.PCX", picture(32, 64, 20));
    write("S1.PCX", picture(12, 20, 0));
    write("S00.PCX", picture(4, 4, 3));
    write("S01.PCX", picture(5, 3, 3));
}

// A level that uses every line kind, in a world small enough to keep each run short.
inline writers::LevelDef seed_level() {
    writers::LevelDef d;
    d.param('a', 12).param('b', 10).param('c', 12).texture_sizes(32, 32, 64);
    d.floor("F1", "F1.PCX").floor("F2", "F2.PCX", 2).wall("W1", "W1.PCX", -1, true);
    d.sprite_bitmap("S1", "S1.PCX", 1);
    d.animation("WATER", {{"F1", 4}, {"F2", 6}}, true);
    d.super_animation("SPIN", "S", 2, 3, true);
    d.tile(1, {"F1", "F2", "W1", "W1!", "NULL", "WATER"});
    d.sprite(1, "S1", 10, 8, 0, {1, 2, 3, 4, 5, 6, 7, 8});
    d.sprite(2, "SPIN", -50, -100);
    d.moving_cell(2, 3, 1, 10, 0, 1, {{20, 5, 3}, {10, 5, 3}});
    d.object_path(1, {{10, 0, 10, 4, 2}, {40, 2, 30, 4, 0}});
    return d;
}

// Loads the level and, when it loads, animates it a little and releases it.
inline void run_level(const char *def, const char *map) {
    try {
        if (Load_Level(def, map, 1) == 0) {
            for (int i = 0; i < 20; ++i) {
                update_animated_bitmaps(0.9);
                update_moving_cells(0.9);
                update_object_paths(0.9);
            }
            free_level();
        }
    } catch (const Exit &) {
        // The level engine released what the load held before it ended the process.
        if (objects) free_level();
    }
}

}  // namespace fuzz_level
