// Rows of 8-bit colour indices turned into 32-bit pixels through a table of 256 entries: the
// display's presentation into a 32-bit surface and the SDL back end's 8-bit modes both go through
// it. Where the processor has byte permutes (AVX-512 VBMI) 64 pixels go at a time.
#pragma once

#include <cstdint>

namespace pl {

class IndexedRows {
  public:
    // The table is copied: the pixels written never alias it.
    explicit IndexedRows(const std::uint32_t *table);
    // The n pixels of one row, d[x] = table[s[x]]; d needs no particular alignment.
    void convert(std::uint8_t *d, const std::uint8_t *s, int n) const;

  private:
    std::uint32_t table_[256];
    alignas(64) std::uint8_t planes_[4][256];  // byte k of every entry, for the byte permutes
    bool permutes_ = false;
};

}  // namespace pl
