// Shared helpers of the picture tests: bitmaps made from literal pixels, files written into the
// test's fresh directory, and the display state put back to a display that is not open.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "display/picture/zr_bit.h"
#include "display/picture/zr_dsp_state.h"
#include "platform/headless/hl.h"
#include "platform/pl.h"

namespace pic {

using Bytes = std::vector<uint8_t>;

// A bitmap of the given depth whose pixels are the given bytes (zero-filled when shorter).
inline ZR_BITMAP make(int width, int height, int bpp, const Bytes &pixels = {}) {
    ZR_BITMAP b;
    std::memset(&b, 0, sizeof b);
    ZR_BIT_RECT r{0, 0, static_cast<int16_t>(width), static_cast<int16_t>(height)};
    EXPECT_EQ(zr_bit_alloc(&b, &r, static_cast<uint8_t>(bpp == 4 ? 8 : bpp)), 1);
    b.bpp = static_cast<int16_t>(bpp);
    size_t n = static_cast<size_t>(zr_bit_row_bytes(bpp, width)) * static_cast<size_t>(height);
    if (!pixels.empty()) std::memcpy(b.pixels, pixels.data(), pixels.size() < n ? pixels.size() : n);
    return b;
}

inline Bytes pixels_of(const ZR_BITMAP &b) {
    size_t n = static_cast<size_t>(zr_bit_row_bytes(b.bpp, b.width)) * static_cast<size_t>(b.height);
    return b.pixels ? Bytes(b.pixels, b.pixels + n) : Bytes{};
}

inline void write_bytes(const char *name, const Bytes &bytes) {
    std::FILE *f = pl::fopen(name, "wb");
    ASSERT_NE(f, nullptr) << name;
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

inline Bytes read_bytes(const char *name) {
    Bytes out;
    std::FILE *f = pl::fopen(name, "rb");
    if (!f) return out;
    int c;
    while ((c = std::fgetc(f)) != EOF) out.push_back(static_cast<uint8_t>(c));
    std::fclose(f);
    return out;
}

inline void set_565() {
    g_zr_dsp_state.format = {5, 6, 5, 8, 3, -3};
    g_zr_dsp_state.color_key = zr_dsp_rgb_to_16(255, 0, 255);
}
inline void set_555() {
    g_zr_dsp_state.format = {5, 5, 5, 7, 2, -3};
    g_zr_dsp_state.color_key = zr_dsp_rgb_to_16(255, 0, 255);
}

// Every test starts from a closed display and an empty box list.
class Fixture : public testing::Test {
  protected:
    void SetUp() override { zr_dsp_state_reset(); }
    void TearDown() override { zr_dsp_state_reset(); }
    static size_t boxes() { return hl::boxes().size(); }
    static std::string last_box() { return hl::boxes().empty() ? std::string() : hl::boxes().back().text; }
};

}  // namespace pic
