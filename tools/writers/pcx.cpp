/*
 * Turns a picture into a PCX byte stream: header, run-length coded scan lines, then an optional
 * palette. In pcx_write() the image's depth chooses how pixels are split into planes, while the
 * header's bytes_per_line sets how many bytes each plane gets. A caller who alters the header
 * therefore changes the picture data only through that field.
 */
#include "tools/writers/pcx.h"

#include <algorithm>

namespace writers {

namespace {

void put16(std::vector<uint8_t> &out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v & 0xFF));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

uint16_t even(int n) {
    return static_cast<uint16_t>((n + 1) & ~1);
}

}  // namespace

PcxHeader pcx_default_header(const PcxImage &image) {
    PcxHeader h;
    // The maxima are inclusive: a width of 320 gives 319.
    h.x_max = static_cast<uint16_t>(image.width - 1);
    h.y_max = static_cast<uint16_t>(image.height - 1);
    h.h_res = static_cast<uint16_t>(image.width);
    h.v_res = static_cast<uint16_t>(image.height);
    if (image.depth == 4) {
        h.bits_per_plane = 1;
        h.planes = 4;
        // Width 17 needs 3 bytes of one-bit pixels, which even() raises to 4.
        h.bytes_per_line = even((image.width + 7) / 8);
        for (size_t i = 0; i < 48 && i < image.palette.size(); ++i) h.ega_palette[i] = image.palette[i];
    } else if (image.depth == 24) {
        h.bits_per_plane = 8;
        h.planes = 3;
        h.bytes_per_line = even(image.width);
    } else {
        h.bits_per_plane = 8;
        h.planes = 1;
        h.bytes_per_line = even(image.width);
    }
    return h;
}

std::vector<uint8_t> pcx_header_bytes(const PcxHeader &h) {
    std::vector<uint8_t> out;
    out.reserve(128);
    out.push_back(h.manufacturer);
    out.push_back(h.version);
    out.push_back(h.encoding);
    out.push_back(h.bits_per_plane);
    put16(out, h.x_min);
    put16(out, h.y_min);
    put16(out, h.x_max);
    put16(out, h.y_max);
    put16(out, h.h_res);
    put16(out, h.v_res);
    out.insert(out.end(), h.ega_palette, h.ega_palette + 48);
    out.push_back(h.reserved);
    out.push_back(h.planes);
    put16(out, h.bytes_per_line);
    put16(out, h.palette_info);
    out.resize(128, 0);
    return out;
}

void pcx_rle_append(std::vector<uint8_t> &out, const uint8_t *data, size_t n) {
    size_t i = 0;
    while (i < n) {
        // The count has six bits, so 63 is the limit: 100 equal bytes become runs marked 0xFF (63)
        // and 0xE5 (37).
        size_t run = 1;
        while (i + run < n && run < 63 && data[i + run] == data[i]) ++run;
        if (run > 1) {
            out.push_back(static_cast<uint8_t>(0xC0 + run));
            out.push_back(data[i]);
        } else {
            // A reader would take a bare 0xC5 for a count of 5, so it goes out as a run of one.
            if ((data[i] & 0xC0) == 0xC0) out.push_back(0xC1);
            out.push_back(data[i]);
        }
        i += run;
    }
}

std::vector<uint8_t> pcx_write(const PcxImage &image, const PcxHeader &header, bool with_palette) {
    std::vector<uint8_t> out = pcx_header_bytes(header);
    const size_t bpl = header.bytes_per_line;
    const int w = std::max(image.width, 0);
    // Missing pixels read as 0, so a short pixel vector still gives full lines.
    auto pixel = [&](size_t index) -> uint8_t {
        return index < image.pixels.size() ? image.pixels[index] : 0;
    };
    for (int y = 0; y < image.height; ++y) {
        std::vector<uint8_t> line;
        const size_t row = static_cast<size_t>(y) * static_cast<size_t>(w);
        if (image.depth == 4) {
            for (int p = 0; p < 4; ++p) {
                for (size_t b = 0; b < bpl; ++b) {
                    uint8_t byte = 0;
                    for (int bit = 0; bit < 8; ++bit) {
                        size_t x = b * 8 + static_cast<size_t>(bit);
                        // The width test keeps padding bits from picking up pixels of the next
                        // row. Index 5 sets its bit in planes 0 and 2.
                        if (x < static_cast<size_t>(w) && ((pixel(row + x) >> p) & 1))
                            byte |= static_cast<uint8_t>(0x80 >> bit);
                    }
                    line.push_back(byte);
                }
            }
        } else if (image.depth == 24) {
            for (int p = 0; p < 3; ++p)
                for (size_t x = 0; x < bpl; ++x)
                    line.push_back(x < static_cast<size_t>(w) ? pixel((row + x) * 3 + static_cast<size_t>(p))
                                                              : 0);
        } else {
            for (size_t x = 0; x < bpl; ++x) line.push_back(x < static_cast<size_t>(w) ? pixel(row + x) : 0);
        }
        // All planes of a line are coded together, so a run may cross from one plane to the next
        // but never into the next line.
        pcx_rle_append(out, line.data(), line.size());
    }
    if (image.depth == 8 && with_palette) {
        out.push_back(0x0C);
        // A short palette is filled with zeros to keep the trailer at 769 bytes.
        for (size_t i = 0; i < 768; ++i) out.push_back(i < image.palette.size() ? image.palette[i] : 0);
    }
    return out;
}

}  // namespace writers
