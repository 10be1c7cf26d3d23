/*
 * Writes the header, the image ID and the colour map, then gathers the pixels in file order in a
 * second buffer. Type 10 packs that buffer with a greedy scan over whole pixels, while the other
 * types append it unchanged.
 */
#include "tools/writers/tga.h"

#include <cstring>

namespace writers {

namespace {

void put16(std::vector<uint8_t> &out, int v) {
    out.push_back(static_cast<uint8_t>(v & 0xFF));
    out.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
}

}  // namespace

std::vector<uint8_t> tga_write(const TgaImage &image) {
    std::vector<uint8_t> out;
    out.push_back(static_cast<uint8_t>(image.id.size()));
    out.push_back(image.map_length ? 1 : 0);
    out.push_back(static_cast<uint8_t>(image.type));
    put16(out, 0);
    put16(out, image.map_length);
    out.push_back(static_cast<uint8_t>(image.map_bits));
    put16(out, 0);
    put16(out, 0);
    put16(out, image.width);
    put16(out, image.height);
    out.push_back(static_cast<uint8_t>(image.depth));
    out.push_back(image.top_down ? 0x20 : 0x00);
    out.insert(out.end(), image.id.begin(), image.id.end());
    out.insert(out.end(), image.color_map.begin(), image.color_map.end());

    const size_t px = static_cast<size_t>((image.depth + 7) / 8);
    const size_t row = px * static_cast<size_t>(image.width);
    // The pixels in file order.
    std::vector<uint8_t> body;
    for (int r = 0; r < image.height; ++r) {
        // Bottom-up storage reads the last row first: with height 3, r = 0, 1, 2 takes rows 2, 1,
        // 0.
        size_t y = image.top_down ? static_cast<size_t>(r) : static_cast<size_t>(image.height - 1 - r);
        for (size_t i = 0; i < row; ++i) {
            size_t at = y * row + i;
            // Missing pixel bytes become 0, so the body always has the full size the packing
            // relies on.
            body.push_back(at < image.pixels.size() ? image.pixels[at] : 0);
        }
    }
    if (image.type != 10) {
        out.insert(out.end(), body.begin(), body.end());
        return out;
    }
    const size_t n = px ? body.size() / px : 0;
    auto same = [&](size_t a, size_t b) { return std::memcmp(&body[a * px], &body[b * px], px) == 0; };
    size_t i = 0;
    while (i < n) {
        size_t run = 1;
        while (i + run < n && run < 128 && same(i, i + run)) ++run;
        if (run > 1) {
            // The top bit marks a run and the low seven bits hold its length less one, so 128
            // pixels give 0xFF.
            out.push_back(static_cast<uint8_t>(0x80 | (run - 1)));
            out.insert(out.end(), body.begin() + static_cast<long>(i * px),
                       body.begin() + static_cast<long>((i + 1) * px));
            i += run;
            continue;
        }
        // A raw packet stops before a pixel that equals its successor, leaving that pair to a run.
        // For A B C C it takes A and B, and C C becomes a run of two.
        size_t raw = 1;
        while (i + raw < n && raw < 128 && !(i + raw + 1 < n && same(i + raw, i + raw + 1))) ++raw;
        out.push_back(static_cast<uint8_t>(raw - 1));
        out.insert(out.end(), body.begin() + static_cast<long>(i * px),
                   body.begin() + static_cast<long>((i + raw) * px));
        i += raw;
    }
    return out;
}

}  // namespace writers
