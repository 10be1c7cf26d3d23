// A small PNG encoder for fixtures and benchmarks: any colour type and bit depth, the row filter
// of each encoded row chosen by the caller, optional Adam7 interlacing, and the image data split
// over several IDAT chunks (empty ones included).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace writers {

struct PngImage {
    int width = 0;
    int height = 0;
    int color_type = 6;  // 0 grey, 2 RGB, 3 palette, 4 grey + alpha, 6 RGBA
    int bit_depth = 8;
    // Unfiltered rows, top first, each (channels x depth x width + 7) / 8 bytes, in the file's
    // sample layout.
    std::vector<uint8_t> rows;
    std::vector<uint8_t> palette;  // PLTE bytes; none when empty
    bool interlace = false;
    // Filter type of each encoded row, in the order the rows are stored (pass by pass when
    // interlaced), used in turn; empty = filter 0 everywhere. Values above 4 are stored as given.
    std::vector<int> filters;
    // Sizes of the IDAT chunks; the data left after them goes into one more chunk. Empty = one.
    std::vector<size_t> idat_sizes;
    int level = 6;  // zlib compression level
};

int png_channels(int color_type);
size_t png_row_bytes(int color_type, int bit_depth, int width);

// One chunk: big-endian length, type, data, CRC.
void png_chunk(std::vector<uint8_t> &out, const char *type, const uint8_t *data, size_t n);

// The filtered image data before compression (filter-type byte and row for every encoded row).
std::vector<uint8_t> png_filtered_data(const PngImage &image);

// The whole file.
std::vector<uint8_t> png_write(const PngImage &image);

}  // namespace writers
