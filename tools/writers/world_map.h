// World map files: the objects placed in a level and the cells of its grid, little-endian and
// packed. The current layout starts with the magic -1100 and the cell size the map was made with;
// the older layout starts directly with the index of the last object.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace writers {

struct MapCell {  // 22 bytes
    int16_t tile = 0;
    uint8_t reserved[2] = {0, 0};
    int16_t up[4] = {0, 0, 0, 0};
    int16_t down[4] = {0, 0, 0, 0};
    uint8_t tint = 0;
    uint8_t brightness = 15;
};

struct MapObject {  // 59 bytes
    int16_t sprite = 0;
    int16_t sprite_bitmap = 0;
    int16_t height = 0;
    int16_t width = 0;
    int16_t grid_width = 0;
    uint8_t blend = 0;
    uint8_t mirror_h = 0;
    uint8_t mirror_v = 0;
    int16_t extra[8] = {};
    double x = 0, y = 0, z = 0;
    int16_t grid_col = -9999;
    int16_t grid_row = 0;
    uint8_t tint = 0;
    uint8_t brightness = 15;
};

struct WorldMap {
    bool old_layout = false;
    int32_t cell_size = 12;          // current layout only
    std::vector<MapObject> objects;  // objects 0..L (object 0 is stored but never used)
    std::optional<int> last;         // index written; none: objects.size() - 1
    int16_t rows = 0, cols = 0;
    std::vector<MapCell> cells;  // row by row; a missing cell is written as a default one
};

std::vector<uint8_t> world_map_cell_bytes(const MapCell &cell);
std::vector<uint8_t> world_map_object_bytes(const MapObject &object);
std::vector<uint8_t> world_map_write(const WorldMap &map);

}  // namespace writers
