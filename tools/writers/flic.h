// FLIC animation writer: a 128-byte header and frame chunks whose sub-chunks are given as explicit
// bytes, plus encoders for the byte-run and word-delta sub-chunks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace writers {

struct FlicChunk {
    uint16_t type = 0;
    std::vector<uint8_t> data;  // bytes after the 6-byte sub-chunk header
};

struct FlicFrame {
    uint16_t type = 0xF1FA;  // 0xF1FA frame, 0xF100 prefix, anything else to test
    std::vector<FlicChunk> chunks;
};

struct FlicFile {
    uint16_t magic = 0xAF12;  // 0xAF11 FLI, 0xAF12 FLC
    int width = 0;
    int height = 0;
    int frames = -1;  // header frame count; -1 = the number of frame chunks
    int speed = 0;    // FLI: 1/70 s, FLC: ms
    std::vector<FlicFrame> chunks;
};

std::vector<uint8_t> flic_write(const FlicFile &file);

// Sub-chunk data: colour packets (one packet of all `count` entries from `first`, 8-bit or 6-bit
// components as given), a byte run of a whole frame, and a word delta from one frame to the next.
std::vector<uint8_t> flic_color(int first, int count, const uint8_t *rgb);
std::vector<uint8_t> flic_brun(int width, int height, const uint8_t *pixels);
std::vector<uint8_t> flic_delta_flc(int width, int height, const uint8_t *before, const uint8_t *after);
// A byte delta (FLI) from one frame to the next: the changed lines, per line packets of a column
// skip and either literal bytes or one repeated byte. Lines are at most 255 packets.
std::vector<uint8_t> flic_delta_fli(int width, int height, const uint8_t *before, const uint8_t *after);

}  // namespace writers
