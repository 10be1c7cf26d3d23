// PCX picture writer: 8-bit pictures with a 256-colour palette, 4-bit pictures in four bit planes
// and 24-bit pictures in three colour planes, run-length encoded. The header is a plain record that
// a caller may alter before writing, so that deliberately damaged files can be made as well.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace writers {

struct PcxHeader {
    uint8_t manufacturer = 0x0A;
    uint8_t version = 5;
    uint8_t encoding = 1;
    uint8_t bits_per_plane = 8;
    uint16_t x_min = 0, y_min = 0, x_max = 0, y_max = 0;
    uint16_t h_res = 0, v_res = 0;
    uint8_t ega_palette[48] = {};
    uint8_t reserved = 0;
    uint8_t planes = 1;
    uint16_t bytes_per_line = 0;
    uint16_t palette_info = 1;
};

struct PcxImage {
    int width = 0;
    int height = 0;
    int depth = 8;                 // 4, 8 or 24
    std::vector<uint8_t> pixels;   // 4 and 8: one index per pixel; 24: red, green, blue per pixel
    std::vector<uint8_t> palette;  // 8: 768 bytes (red, green, blue); 4: the first 48 go in the header
};

// The header a well-formed file of this picture carries (bytes per line rounded up to even).
PcxHeader pcx_default_header(const PcxImage &image);

// The 128 header bytes.
std::vector<uint8_t> pcx_header_bytes(const PcxHeader &header);

// Appends the run-length form of n bytes: runs of 2..63 as 0xC0 + count and the value, single
// bytes as they are, preceded by 0xC1 when their two top bits are set.
void pcx_rle_append(std::vector<uint8_t> &out, const uint8_t *data, size_t n);

// The whole file. Each scan line has header.bytes_per_line bytes per plane (pixels past the
// picture's width are zero, a shorter line cuts them off). 8-bit files end with 0x0C and the
// palette unless `with_palette` is false.
std::vector<uint8_t> pcx_write(const PcxImage &image, const PcxHeader &header, bool with_palette = true);
inline std::vector<uint8_t> pcx_write(const PcxImage &image) {
    return pcx_write(image, pcx_default_header(image));
}

}  // namespace writers
