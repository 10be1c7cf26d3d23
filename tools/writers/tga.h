// TGA picture writer: colour-mapped (type 1), true colour (type 2) and run-length true colour
// (type 10), stored bottom-up or top-down.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace writers {

struct TgaImage {
    int width = 0;
    int height = 0;
    int type = 2;    // 1, 2 or 10
    int depth = 24;  // pixel depth in bits
    // Pixels top row first, each in file order: an index, a little-endian 16-bit word, or
    // blue, green, red (alpha).
    std::vector<uint8_t> pixels;
    std::vector<uint8_t> id;         // image ID bytes
    std::vector<uint8_t> color_map;  // raw colour-map bytes
    int map_length = 0;              // entries
    int map_bits = 0;                // bits per entry
    bool top_down = false;           // descriptor bit 0x20
};

// The whole file. Type 10 data is packed into run packets of equal pixels and raw packets,
// running across row ends.
std::vector<uint8_t> tga_write(const TgaImage &image);

}  // namespace writers
