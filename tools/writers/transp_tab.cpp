/*
 * Joins the tables behind a count byte, using the number of tables when count is negative and
 * cutting tables longer than 65,536 bytes.
 */
#include "tools/writers/transp_tab.h"

namespace writers {

std::vector<uint8_t> transp_tab_write(const std::vector<TranspTable> &tables, int count) {
    std::vector<uint8_t> out;
    out.push_back(static_cast<uint8_t>(count >= 0 ? count : static_cast<int>(tables.size())));
    for (const TranspTable &t : tables) {
        TranspTable padded = t;
        padded.resize(65536, 0);
        out.insert(out.end(), padded.begin(), padded.end());
    }
    return out;
}

}  // namespace writers
