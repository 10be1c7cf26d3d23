/*
 * Writes records field by field in a fixed order, so that neither struct padding nor the host's
 * byte order reaches the file. The map writer puts out the leading fields, the objects, the grid
 * size and the cells, joining the records made by the two byte functions.
 */
#include "tools/writers/world_map.h"

#include <bit>
#include <cstddef>

namespace writers {

namespace {

// Keeps the low 16 bits in two's complement: -1100 is 0xFBB4, stored as B4 FB.
void put16(std::vector<uint8_t> &out, int v) {
    out.push_back(static_cast<uint8_t>(v & 0xFF));
    out.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
}

void put32(std::vector<uint8_t> &out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void put_double(std::vector<uint8_t> &out, double d) {
    // Takes the double's bit pattern as an integer, so the shifts below give little-endian bytes
    // on any host.
    const uint64_t bits = std::bit_cast<uint64_t>(d);
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<uint8_t>(bits >> (8 * i)));
}

}  // namespace

std::vector<uint8_t> world_map_cell_bytes(const MapCell &c) {
    std::vector<uint8_t> out;
    put16(out, c.tile);
    out.push_back(c.reserved[0]);
    out.push_back(c.reserved[1]);
    for (int16_t h : c.up) put16(out, h);
    for (int16_t h : c.down) put16(out, h);
    out.push_back(c.tint);
    out.push_back(c.brightness);
    return out;
}

// The fields add up to 10 + 3 + 16 + 24 + 4 + 2 = 59 bytes.
std::vector<uint8_t> world_map_object_bytes(const MapObject &o) {
    std::vector<uint8_t> out;
    put16(out, o.sprite);
    put16(out, o.sprite_bitmap);
    put16(out, o.height);
    put16(out, o.width);
    put16(out, o.grid_width);
    out.push_back(o.blend);
    out.push_back(o.mirror_h);
    out.push_back(o.mirror_v);
    for (int16_t e : o.extra) put16(out, e);
    put_double(out, o.x);
    put_double(out, o.y);
    put_double(out, o.z);
    put16(out, o.grid_col);
    put16(out, o.grid_row);
    out.push_back(o.tint);
    out.push_back(o.brightness);
    return out;
}

std::vector<uint8_t> world_map_write(const WorldMap &map) {
    std::vector<uint8_t> out;
    // Without objects this is -1. A given index changes only the number written; all the objects
    // still follow.
    const int last = map.last ? *map.last : static_cast<int>(map.objects.size()) - 1;
    if (!map.old_layout) {
        put16(out, -1100);
        put32(out, static_cast<uint32_t>(map.cell_size));
    }
    put16(out, last);
    for (const MapObject &o : map.objects) {
        const std::vector<uint8_t> b = world_map_object_bytes(o);
        out.insert(out.end(), b.begin(), b.end());
    }
    put16(out, map.rows);
    put16(out, map.cols);
    // A zero or negative dimension gives no cells, though both dimensions are still written as
    // given. Cells beyond rows * cols are dropped.
    const std::size_t count = map.rows > 0 && map.cols > 0 ? (std::size_t)map.rows * map.cols : 0;
    for (std::size_t i = 0; i < count; ++i) {
        const std::vector<uint8_t> b = world_map_cell_bytes(i < map.cells.size() ? map.cells[i] : MapCell{});
        out.insert(out.end(), b.begin(), b.end());
    }
    return out;
}

}  // namespace writers
