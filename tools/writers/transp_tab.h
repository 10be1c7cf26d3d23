// transp.tab: a count byte, then that many tables of 65,536 bytes. Tables 0..3 blend a foreground
// over a background colour (foreground * 256 + background); table 4 lights a colour (row
// tint * 16 + brightness).
#pragma once

#include <cstdint>
#include <vector>

namespace writers {

using TranspTable = std::vector<uint8_t>;  // 65,536 bytes (shorter ones are padded with zeros)

// `count` is written as given, so that a count that disagrees with the tables can be made too.
std::vector<uint8_t> transp_tab_write(const std::vector<TranspTable> &tables, int count = -1);

}  // namespace writers
