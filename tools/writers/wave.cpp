/*
 * Converts the samples first, so that the data size is known when its chunk header is written,
 * then appends the chunks in order and patches the RIFF size last. The format fields follow the
 * sound's settings, whereas the chunk sizes are measured from the bytes.
 */
#include "tools/writers/wave.h"

namespace writers {

namespace {
void put16(std::vector<uint8_t> &v, uint32_t x) {
    v.push_back(static_cast<uint8_t>(x));
    v.push_back(static_cast<uint8_t>(x >> 8));
}

void put32(std::vector<uint8_t> &v, uint32_t x) {
    put16(v, x & 0xFFFF);
    put16(v, x >> 16);
}

void put_tag(std::vector<uint8_t> &v, const char *tag) {
    for (int i = 0; i < 4; ++i) v.push_back(static_cast<uint8_t>(tag[i]));
}
}  // namespace

// Rounds the bits up to whole bytes per sample: 12 bits in stereo give 2 * 2 = 4.
uint16_t wave_block_align(const WaveSound &sound) {
    return static_cast<uint16_t>(sound.channels * ((sound.bits + 7) / 8));
}

std::vector<uint8_t> wave_write(const WaveSound &sound) {
    std::vector<uint8_t> data;
    data.reserve(sound.samples.size() * 2);
    for (int16_t s : sound.samples) {
        if (sound.bits == 8) {
            // 8-bit WAVE samples are unsigned, silence 128.
            data.push_back(static_cast<uint8_t>((static_cast<uint16_t>(s) >> 8) ^ 0x80));
        } else {
            put16(data, static_cast<uint16_t>(s));
        }
    }
    uint16_t align = wave_block_align(sound);
    std::vector<uint8_t> f;
    put_tag(f, "RIFF");
    put32(f, 0);  // filled in below
    put_tag(f, "WAVE");
    put_tag(f, "fmt ");
    put32(f, static_cast<uint32_t>(16 + sound.fmt_extra.size()));
    put16(f, sound.format_tag);
    put16(f, sound.channels);
    put32(f, sound.rate);
    put32(f, sound.rate * align);
    put16(f, align);
    put16(f, sound.bits);
    f.insert(f.end(), sound.fmt_extra.begin(), sound.fmt_extra.end());
    f.insert(f.end(), sound.chunk_before_data.begin(), sound.chunk_before_data.end());
    put_tag(f, "data");
    put32(f, static_cast<uint32_t>(data.size()));
    f.insert(f.end(), data.begin(), data.end());
    // The pad byte is left out of the data chunk's size but counted in the RIFF size.
    if (data.size() & 1) f.push_back(0);  // chunks keep an even length
    // Excludes the tag and the size field itself: a 48-byte file states 40.
    uint32_t riff = static_cast<uint32_t>(f.size() - 8);
    for (int i = 0; i < 4; ++i) f[4 + i] = static_cast<uint8_t>(riff >> (8 * i));
    return f;
}

}  // namespace writers
