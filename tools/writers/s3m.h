// S3M module writer: header, order list, instruments with 8- or 16-bit samples (stored signed or
// unsigned, as the song's sample format says), the default pans and packed patterns. Every field
// that a file carries is a plain member with the value a well-formed file has, so that a caller can
// also make deliberately damaged modules.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace writers {

// The note byte of a cell: octave in the high nibble, semitone in the low one; 254 = key off.
constexpr uint8_t s3m_note(int octave, int semitone) {
    return static_cast<uint8_t>((octave << 4) | semitone);
}
constexpr uint8_t S3M_KEY_OFF = 254;

// S3M commands by letter: s3m_cmd('A') = 1 ... s3m_cmd('Z') = 26.
constexpr uint8_t s3m_cmd(char letter) {
    return static_cast<uint8_t>(letter - 'A' + 1);
}

struct S3mCell {
    uint8_t channel = 0;     // S3M channel 0..31
    int note = -1;           // note byte, or -1 for none (with an instrument the note byte is 255)
    uint8_t instrument = 0;  // 1-based, 0 = none
    int volume = -1;         // 0..64, or -1 for none
    int command = -1;        // 1..26, or -1 for none
    uint8_t info = 0;
};

struct S3mPattern {
    std::vector<S3mCell> rows[64];
    bool absent = false;  // writes a parapointer of 0 (an empty pattern)
};

struct S3mInstrument {
    uint8_t type = 1;              // 1 = sample
    std::string file_name;         // up to 12 bytes
    std::string name;              // up to 28 bytes
    std::vector<int16_t> samples;  // full-scale 16-bit values; 8-bit files keep the high byte
    bool sixteen_bit = false;
    bool loop = false;
    uint32_t loop_start = 0;
    uint32_t loop_end = 0;  // exclusive
    uint8_t volume = 64;
    uint32_t c2_speed = 8363;
    int64_t length = -1;  // frames written in the header; -1 = the sample count
};

struct S3mSong {
    std::string title;
    uint16_t flags = 0;          // bit 0 old vibrato, bit 3 zero-volume, bit 4 Amiga, bit 6 fast slides
    uint16_t version = 0x1320;   // tracker version word
    uint16_t sample_format = 2;  // 1 signed, 2 unsigned
    uint8_t global_volume = 64;
    uint8_t speed = 6;
    uint8_t tempo = 125;
    uint8_t master = 0x80 | 48;   // bit 7 stereo
    uint8_t channels[32];         // channel settings; default: L1..L8 = 0..7, R1..R8 = 8..15, rest off
    std::vector<uint8_t> orders;  // pattern numbers, 0xFE skip, 0xFF end
    std::vector<S3mInstrument> instruments;
    std::vector<S3mPattern> patterns;
    bool write_pans = false;  // write the 32 default-pan bytes
    uint8_t pans[32] = {};    // bit 5 = given, bits 0-3 = pan

    S3mSong();
    // Enables the first n channel settings as 0, 1, ... n - 1 and disables the others.
    void use_channels(int n);
};

// The whole file.
std::vector<uint8_t> s3m_write(const S3mSong &song);

}  // namespace writers
