/*
 * Packs up to 224 glyphs into a fixed 1568-byte table, keeping the low five bits of each row.
 */
#include "tools/writers/font_dat.h"

#include <cstddef>

namespace writers {

std::vector<uint8_t> font_dat_write(const std::vector<FontGlyph> &glyphs) {
    std::vector<uint8_t> out(224 * 7, 0);
    for (std::size_t g = 0; g < glyphs.size() && g < 224; ++g)
        for (std::size_t r = 0; r < 7; ++r) out[g * 7 + r] = static_cast<uint8_t>(glyphs[g][r] & 0x1F);
    return out;
}

}  // namespace writers
