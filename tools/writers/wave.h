// RIFF WAVE writer: PCM sound in 8 bits (unsigned) or 16 bits (signed), any channel count and
// rate. The file is "RIFF", "WAVE", the "fmt " chunk and the "data" chunk right after it. Every
// field a file carries is a plain member with the value a well-formed file has, so that a caller
// can also make the variants and damaged files a reader must refuse or accept.
#pragma once

#include <cstdint>
#include <vector>

namespace writers {

struct WaveSound {
    uint16_t format_tag = 1;  // 1 = PCM
    uint16_t channels = 1;
    uint32_t rate = 22050;
    uint16_t bits = 16;  // 8 or 16
    std::vector<int16_t>
        samples;  // full-scale 16-bit values, channels interleaved; 8-bit files keep the high byte
    std::vector<uint8_t> fmt_extra;  // bytes after the 16 of the "fmt " chunk (an extra-size word and more)
    std::vector<uint8_t> chunk_before_data;  // a whole chunk written between "fmt " and "data"
};

// Bytes per frame and per second as the format fields state them.
uint16_t wave_block_align(const WaveSound &sound);

// The whole file.
std::vector<uint8_t> wave_write(const WaveSound &sound);

}  // namespace writers
