// The game's world as the simulation tests and the tick benchmark build it with the project's
// writers: level/alien.def with cell size 4 and width x height cells (100 x 31 by default), tiles
// 1..10 and every sprite the game shows, its map, and the colour tables and font that the level
// start reads. The caller says how a file is written.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/writers/font_dat.h"
#include "tools/writers/level_def.h"
#include "tools/writers/pcx.h"
#include "tools/writers/transp_tab.h"
#include "tools/writers/world_map.h"

namespace gs {

using FileWriter = void (*)(const std::string &name, const std::vector<uint8_t> &bytes);

inline std::vector<uint8_t> pcx_fill(int w, int h, uint8_t v) {
    writers::PcxImage img;
    img.width = w;
    img.height = h;
    img.depth = 8;
    img.pixels.assign(static_cast<size_t>(w) * h, v);
    img.palette.assign(768, 0);
    return writers::pcx_write(img);
}

// Every sprite number the game shows.
inline std::vector<int> game_sprites() {
    std::vector<int> s;
    auto range = [&](int a, int b) {
        for (int i = a; i <= b; ++i) s.push_back(i);
    };
    range(1, 13);
    range(15, 24);
    range(30, 65);
    range(70, 79);
    range(80, 99);
    s.push_back(100);
    range(110, 149);
    s.push_back(159);
    range(200, 265);
    range(295, 298);
    return s;
}

inline void write_game_world(FileWriter put, int width = 100, int height = 31) {
    put("level/F1.PCX", pcx_fill(32, 32, 5));
    put("level/W1.PCX", pcx_fill(32, 32, 6));
    put("level/S1.PCX", pcx_fill(8, 8, 9));
    writers::LevelDef d;
    d.param('a', width).param('b', height).param('c', 4).texture_sizes(32, 32, 32);
    d.floor("F1", "level\\F1.PCX").wall("W1", "level\\W1.PCX").sprite_bitmap("S1", "level\\S1.PCX");
    for (int t = 1; t <= 10; ++t) d.tile(t, {"F1", "NULL", "W1", "W1", "W1", "W1"});
    for (int s : game_sprites()) d.sprite(s, "S1", 2, 2);
    put("level/alien.def", d.bytes());
    writers::WorldMap m;
    m.cell_size = 4;
    m.objects.push_back(writers::MapObject{});
    m.rows = static_cast<int16_t>(height);
    m.cols = static_cast<int16_t>(width);
    m.cells.assign(static_cast<size_t>(width) * height, writers::MapCell{});
    put("level/alien.map", writers::world_map_write(m));
}

inline void write_game_support_files(FileWriter put) {
    std::vector<writers::TranspTable> tables(5, writers::TranspTable(65536, 1));
    put("data/transp.tab", writers::transp_tab_write(tables));
    put("data/font.dat", writers::font_dat_write(std::vector<writers::FontGlyph>(224)));
}

}  // namespace gs
