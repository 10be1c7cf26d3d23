// MPEG audio Layer III frame writer for crafted test frames: header, CRC word, side information of
// both layouts (MPEG-1 and MPEG-2), and main data given as bits (scale factors, big-values and
// count1 codes). Every field is a plain member, so that a caller can also write the frames an
// encoder never writes (intensity stereo, mixed blocks, overruns, other layers, free format).
#pragma once

#include <cstdint>
#include <vector>

namespace writers {

struct Mp3Bits {
    std::vector<uint8_t> bytes;
    uint32_t bit_count = 0;
    void put(uint32_t value, int bits);  // the low `bits` bits, highest first
    void append(const Mp3Bits &other);
};

struct Mp3Granule {
    int32_t part2_3_length = -1;  // -1: the bit count of main_data
    uint32_t big_values = 0, global_gain = 210, scalefac_compress = 0;
    uint32_t window_switching = 0, block_type = 0, mixed = 0;
    uint32_t table_select[3] = {0, 0, 0}, subblock_gain[3] = {0, 0, 0};
    uint32_t region0_count = 0, region1_count = 0;
    uint32_t preflag = 0, scalefac_scale = 0, count1table_select = 0;
    Mp3Bits main_data;  // scale factors, then the Huffman codes
};

struct Mp3Frame {
    uint32_t sync = 0xFFF;  // 0xFFE writes an MPEG-2.5 sync
    uint32_t id = 1, layer = 1, protection = 1, bitrate_index = 9, sampling_index = 0, padding = 0;
    uint32_t private_bit = 0, mode = 3, mode_extension = 0, copyright = 0, original = 0, emphasis = 0;
    uint16_t crc = 0;
    uint32_t main_data_begin = 0, private_bits = 0;
    uint32_t scfsi[2][4] = {};
    Mp3Granule gr[2][2];
    int32_t length = -1;  // bytes written; -1: the length the header states (free format: 4 + side)
};

int mp3_frame_channels(const Mp3Frame &f);
int mp3_frame_side_bytes(const Mp3Frame &f);
// The frame length the header states (0 for free format and other layers).
int mp3_frame_length(const Mp3Frame &f);
// Header, CRC word when protection is 0, side information, then the main data of every granule and
// channel in order, padded with zero bytes (or cut) to the frame length.
std::vector<uint8_t> mp3_frame_write(const Mp3Frame &f);

}  // namespace writers
