// The decoder's tables and its working areas, shared by all streams (one decodes at a time).
#pragma once

#include <cstdint>

#include "sound/mp3/mp3.h"

// Published tables (tables_data.cpp, generated).
struct Mp3HuffmanCode {
    uint8_t x, y, length;  // count1 codes: x holds the pattern vwxy, y is 0
    uint32_t code;         // the code bits, first-transmitted bit highest
};
struct Mp3HuffmanCodeList {
    const Mp3HuffmanCode *codes;
    int count;
};
extern const int16_t mp3_bitrate_kbps[2][4][16];  // [ID][layer field][index]
extern const uint32_t mp3_sampling_rate[2][4];    // [ID][index]
extern const int16_t mp3_long_band_start[2][3][23];
extern const int16_t mp3_short_band_start[2][3][14];
extern const uint8_t mp3_slen[16][2];
extern const uint8_t mp3_mpeg2_band_counts[6][3][4];
extern const uint8_t mp3_pretab[22];
extern const float mp3_alias_ci[8];
extern const int8_t mp3_huffman_code_table[32];
extern const uint8_t mp3_huffman_linbits[32];
extern const Mp3HuffmanCodeList mp3_huffman_code_lists[34];
extern const double mp3_analysis_window_c[512];
extern const double mp3_synthesis_window_d[512];

// The program's Huffman form: per table sorted words (code left-aligned in bits 31..13, length in
// 12..8, x in 7..4, y in 3..0) and an index of the first word for each value of the first 4 bits.
enum { MP3_COUNT1_A = 32, MP3_COUNT1_B = 33 };
struct Mp3HuffmanTable {
    const uint32_t *words;
    int count;
    uint16_t index[17];  // index[16] = count
};
extern Mp3HuffmanTable mp3_huffman[34];

// Computed tables.
struct Mp3Tables {
    float pow43[8192];
    float pow2_quarter[4];      // 2^(k/4)
    float pow2_neg_quarter[4];  // 2^(-k/4)
    float cs[8], ca[8];
    float is_ratio[7];       // MPEG-1 intensity: right share 1/(1 + tan(pos pi/12))
    float is_factor[2][32];  // MPEG-2 intensity: 2^(-k/4), 2^(-k/2)
    float imdct_window[4][36];
    float imdct36_cos[18][20];  // [k][outputs 0..8, then 18..26, then 2 zeros]
    float imdct12_cos[6][12];
    float dct_coef[31];
    float window_d[512];          // D[i] x 32768
    uint16_t reorder[2][3][576];  // [ID][sampling index]: Huffman order -> reordered position
    uint8_t long_band_of_line[2][3][576];
    uint8_t short_band_of_line[2][3][192];
    int16_t long_band_end[2][3][22];  // last line of each band
    int16_t short_band_end[2][3][13];
    int ready;
};
extern Mp3Tables mp3_tab;

// Working areas.
struct Mp3ScaleFactors {
    uint8_t l[22];
    uint8_t s[13][3];
    uint8_t is_max_l[22];  // MPEG-2 intensity channel: the value marking a band as not intensity-coded
    uint8_t is_max_s[13];
    uint8_t intensity_scale;
};
struct Mp3Work {
    MP3_SIDE_INFO side;
    Mp3ScaleFactors sf[2][2];  // [granule][channel]
    int32_t spectrum[2][576];
    int32_t lines[2];
    float xr[2][576];
    float pcm[2][576];
    int16_t granule[576 * 2];
    int32_t subbands[2];
    int id, sampling_index;  // the current frame's band rows
    int huffman_error;
};
extern Mp3Work mp3_work;

// The 32-point DCT-II of the synthesis: out[m] = sum in[k] cos((2k + 1) m pi / 64).
void mp3_dct32(const float *in, float *out);
// Writes the channels' synthesised samples of the granule to the granule buffer with the gains.
void mp3_output_granule(MP3_STREAM *stream, int decoded_channels);
// Runs the hybrid synthesis and the polyphase synthesis of one channel of the current granule.
void mp3_hybrid_channel(MP3_STREAM *stream, int granule, int channel);
void mp3_reset_decoder(MP3_STREAM *stream);
