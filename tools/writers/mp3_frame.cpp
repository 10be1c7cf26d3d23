/*
 * Serialises one frame field by field into a bit buffer, then cuts or pads it to a byte length.
 * Values go out as the caller set them, limited to their field widths; the main data size and the
 * frame length are worked out when left negative. The id field selects the table rows, several
 * field widths and the number of granules.
 */
#include "tools/writers/mp3_frame.h"

#include <cstddef>

namespace writers {

namespace {

// Kilobits per second, with the MPEG-2 row first because id is the row index.
const int kKbps[2][16] = {{0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
                          {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0}};
const int kRate[2][4] = {{22050, 24000, 16000, 0}, {44100, 48000, 32000, 0}};

}  // namespace

void Mp3Bits::put(uint32_t value, int bits) {
    for (int i = bits - 1; i >= 0; --i) {
        // A fresh zero byte is added at each byte boundary, so put(5, 3) on an empty buffer leaves
        // 0xA0.
        if (bit_count % 8 == 0) bytes.push_back(0);
        if ((value >> i) & 1) bytes.back() |= uint8_t(0x80 >> (bit_count % 8));
        ++bit_count;
    }
}

void Mp3Bits::append(const Mp3Bits &other) {
    // Copies bit by bit because the destination may end in the middle of a byte.
    for (uint32_t i = 0; i < other.bit_count; ++i) put((other.bytes[i / 8] >> (7 - i % 8)) & 1, 1);
}

int mp3_frame_channels(const Mp3Frame &f) {
    return f.mode == 3 ? 1 : 2;
}

int mp3_frame_side_bytes(const Mp3Frame &f) {
    bool mono = f.mode == 3;
    return f.id ? (mono ? 17 : 32) : (mono ? 9 : 17);
}

int mp3_frame_length(const Mp3Frame &f) {
    // These cases have no length to compute; sampling index 3 would also divide by zero below.
    if (f.layer != 1 || f.bitrate_index == 0 || f.bitrate_index == 15 || f.sampling_index == 3) return 0;
    int kbps = kKbps[f.id ? 1 : 0][f.bitrate_index];
    // 128 kbit/s at 44100 Hz gives 18432000 / 44100 = 417 bytes after truncation, plus padding.
    return kbps * (f.id ? 144000 : 72000) / kRate[f.id ? 1 : 0][f.sampling_index] + int(f.padding);
}

std::vector<uint8_t> mp3_frame_write(const Mp3Frame &f) {
    Mp3Bits b;
    b.put(f.sync, 12);
    b.put(f.id, 1);
    b.put(f.layer, 2);
    b.put(f.protection, 1);
    b.put(f.bitrate_index, 4);
    b.put(f.sampling_index, 2);
    b.put(f.padding, 1);
    b.put(f.private_bit, 1);
    b.put(f.mode, 2);
    b.put(f.mode_extension, 2);
    b.put(f.copyright, 1);
    b.put(f.original, 1);
    b.put(f.emphasis, 2);
    if (f.protection == 0) b.put(f.crc, 16);
    const int channels = mp3_frame_channels(f);
    const bool mono = channels == 1;
    if (f.id) {
        b.put(f.main_data_begin, 9);
        b.put(f.private_bits, mono ? 5 : 3);
        for (int ch = 0; ch < channels; ++ch) {
            for (int i = 0; i < 4; ++i) b.put(f.scfsi[ch][i], 1);
        }
    } else {
        b.put(f.main_data_begin, 8);
        b.put(f.private_bits, mono ? 1 : 2);
    }
    const int granules = f.id ? 2 : 1;
    for (int gr = 0; gr < granules; ++gr) {
        for (int ch = 0; ch < channels; ++ch) {
            const Mp3Granule &g = f.gr[gr][ch];
            b.put(g.part2_3_length < 0 ? g.main_data.bit_count : uint32_t(g.part2_3_length), 12);
            b.put(g.big_values, 9);
            b.put(g.global_gain, 8);
            b.put(g.scalefac_compress, f.id ? 4 : 9);
            b.put(g.window_switching, 1);
            // Both branches write 22 bits, so an MPEG-1 granule takes 59 bits. Mono is then 18 + 2
            // * 59 = 136 bits, the 17 bytes of mp3_frame_side_bytes().
            if (g.window_switching) {
                b.put(g.block_type, 2);
                b.put(g.mixed, 1);
                for (int i = 0; i < 2; ++i) b.put(g.table_select[i], 5);
                for (int i = 0; i < 3; ++i) b.put(g.subblock_gain[i], 3);
            } else {
                for (int i = 0; i < 3; ++i) b.put(g.table_select[i], 5);
                b.put(g.region0_count, 4);
                b.put(g.region1_count, 3);
            }
            if (f.id) b.put(g.preflag, 1);
            b.put(g.scalefac_scale, 1);
            b.put(g.count1table_select, 1);
        }
    }
    for (int gr = 0; gr < granules; ++gr) {
        for (int ch = 0; ch < channels; ++ch) b.append(f.gr[gr][ch].main_data);
    }
    int length = f.length >= 0 ? f.length : mp3_frame_length(f);
    // This length holds only the header, CRC and side information, so the caller must set length
    // to keep any main data.
    if (length == 0) length = 4 + (f.protection == 0 ? 2 : 0) + mp3_frame_side_bytes(f);
    std::vector<uint8_t> out = b.bytes;
    out.resize(std::size_t(length), 0);
    return out;
}

}  // namespace writers
