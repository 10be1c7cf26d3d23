// font.dat: 224 glyphs of seven bytes in file order; bits 4..0 of each byte are the five pixels of
// one row, bit 4 leftmost.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace writers {

using FontGlyph = std::array<uint8_t, 7>;

// glyphs[i] for i < glyphs.size(), blank glyphs after.
std::vector<uint8_t> font_dat_write(const std::vector<FontGlyph> &glyphs);

}  // namespace writers
