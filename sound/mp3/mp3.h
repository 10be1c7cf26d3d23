// MP3 stream: MPEG-1 and MPEG-2 (16, 22.05, 24 kHz) Layer III decoded to the sound module's output
// format, from a file or its image in memory. One stream decodes at a time (the working areas of the
// decoder are shared); the caller keeps streams apart with its music lock.
#pragma once

#include <cstdint>

// The sound output format: the sound module chooses it at start-up, and a stream decodes into it.
// 8-bit samples are unsigned, 16-bit signed.
struct ZR_SOUND_FORMAT {
    std::uint8_t bits;          // 16 or 8
    std::uint8_t channels;      // 2 or 1
    std::uint32_t lowest_rate;  // lowest rate the device accepted
    std::uint32_t rate;         // the output rate: the highest accepted
};

// Frame header fields in stream order, as read after the 12 sync bits.
struct MP3_FRAME_HEADER {
    uint32_t ID;          // 1 MPEG-1, 0 MPEG-2
    uint32_t layer;       // 1 Layer III, 2 Layer II, 3 Layer I, 0 reserved
    uint32_t protection;  // 0: a 16-bit CRC word follows
    uint32_t bitrate_index;
    uint32_t sampling_index;
    uint32_t padding;
    uint32_t private_bit;
    uint32_t mode;            // 0 stereo, 1 joint stereo, 2 dual channel, 3 mono
    uint32_t mode_extension;  // bit 0 intensity, bit 1 mid/side; 0 when mode is 0
    uint32_t copyright;
    uint32_t original;
    uint32_t emphasis;
};

struct MP3_GRANULE_INFO {
    uint32_t part2_3_length;
    uint32_t big_values;
    uint32_t global_gain;
    uint32_t scalefac_compress;
    uint32_t window_switching_flag;
    uint32_t block_type;
    uint32_t mixed_block_flag;
    uint32_t table_select[3];
    uint32_t subblock_gain[3];
    uint32_t region0_count;
    uint32_t region1_count;
    uint32_t preflag;
    uint32_t scalefac_scale;
    uint32_t count1table_select;
};

struct MP3_SIDE_INFO {
    uint32_t main_data_begin;
    uint32_t scfsi[2][4];
    MP3_GRANULE_INFO gr[2][2];  // [granule][channel]
};

struct MP3_STREAM;

// Source read result: 0 all bytes delivered, 48 end of data, 1 read error.
enum { MP3_SOURCE_OK = 0, MP3_SOURCE_END = 48, MP3_SOURCE_ERROR = 1 };
// Frame search refusals.
enum { MP3_FRAME_MPEG25 = 2, MP3_FRAME_LAYER1 = 4, MP3_FRAME_FREE_FORMAT = 16 };

typedef int (*MP3_SOURCE_READ)(MP3_STREAM *stream, void *dst, int bytes);
typedef void (*MP3_SOURCE_CLOSE)(MP3_STREAM *stream);
typedef void (*MP3_SOURCE_REWIND)(MP3_STREAM *stream);

// Memory source: the file image and the cursor into it, both owned by the stream.
struct MP3_MEM_SOURCE {
    uint8_t *start;
    uint8_t *end;
    uint8_t *cursor;
};

enum { MP3_RING_BYTES = 4096, MP3_RESERVOIR_BYTES = 6144 };

struct MP3_STREAM {
    MP3_FRAME_HEADER header;
    uint8_t *output;
    int32_t pending;
    int32_t read_offset;
    uint32_t source_rate;
    uint32_t output_rate;
    uint32_t output_bits;
    uint32_t output_channels;
    uint32_t resample_position;  // 16.16, source samples within the current granule
    uint32_t source_channels;
    uint8_t header_window[32];
    int32_t header_bit;
    uint8_t reservoir[MP3_RESERVOIR_BYTES];  // ring, its 4 mirror bytes, room for one frame past the end
    int32_t reservoir_bit;                   // 0..32767
    int32_t reservoir_fill;                  // bytes
    int32_t first_frame;
    int32_t gathered;  // bytes appended since the last start, at most the ring's size
    int32_t loop;
    int32_t produced;
    int32_t at_start;  // the source is at its first byte: a leading ID3v2 tag is skipped
    int32_t ended;     // a non-looping stream ran out: every later read gives silence
    float overlap[2][576];
    float imdct_out[576];
    float synth[2][1024];  // per channel 16 slots of the 64 matrixed values, newest at the ring position
    int32_t synth_pos[2];
    int32_t synth_half[2];
    MP3_SOURCE_READ src_read;
    MP3_SOURCE_CLOSE src_close;
    MP3_SOURCE_REWIND src_rewind;
    void *source;       // ZR_IO_FILE* or MP3_MEM_SOURCE*
    int32_t delivered;  // bytes the last source read delivered
    float left_gain;
    float right_gain;
    float volume;
    int8_t pan;
    uint8_t tag[98];
    uint32_t output_capacity;
};

// Builds the decoder's computed tables; call once before the first stream opens (repeat calls do
// nothing).
void mp3_init_tables();

MP3_STREAM *mp3_open(const char *file, int flags, const ZR_SOUND_FORMAT *format);
// The same over a byte image (copied; the copy belongs to the stream), for tests and fuzzing.
MP3_STREAM *mp3_open_image(const uint8_t *data, int size, int flags, const ZR_SOUND_FORMAT *format);
int mp3_read(MP3_STREAM *stream, void *dst, int bytes);
// Back to the first frame with the decoder state cleared; a stream that had ended plays again.
void mp3_rewind(MP3_STREAM *stream);
void mp3_close(MP3_STREAM *stream);
void mp3_set_volume(MP3_STREAM *stream, int volume);
void mp3_set_pan(MP3_STREAM *stream, int pan);
void mp3_update_gains(MP3_STREAM *stream);
// Fixed-length fields of the ID3 version 1 tag (not terminated): 30, 30, 30 and 4 bytes.
const uint8_t *mp3_tag_title(const MP3_STREAM *stream);
const uint8_t *mp3_tag_artist(const MP3_STREAM *stream);
const uint8_t *mp3_tag_album(const MP3_STREAM *stream);
const uint8_t *mp3_tag_year(const MP3_STREAM *stream);
void mp3_convert_granule(MP3_STREAM *stream);

int mp3_file_read(MP3_STREAM *stream, void *dst, int bytes);
void mp3_file_close(MP3_STREAM *stream);
void mp3_file_rewind(MP3_STREAM *stream);
int mp3_mem_read(MP3_STREAM *stream, void *dst, int bytes);
void mp3_mem_close(MP3_STREAM *stream);
void mp3_mem_rewind(MP3_STREAM *stream);

// Frames.
int mp3_find_frame(MP3_STREAM *stream);
int mp3_header_invalid(const MP3_FRAME_HEADER *header);
void mp3_parse_header(MP3_STREAM *stream, MP3_FRAME_HEADER *header);
uint32_t mp3_read_crc(MP3_STREAM *stream);
void mp3_read_side_info(MP3_STREAM *stream, MP3_SIDE_INFO *side);
int mp3_decode_frame(MP3_STREAM *stream);
int mp3_read_scale_factors(MP3_STREAM *stream, MP3_SIDE_INFO *side, int granule, int channel);
int mp3_decode_spectrum(MP3_STREAM *stream, const MP3_SIDE_INFO *side, int granule, int channel,
                        int part2_bits);
// -> code length, or -1 for a code that matches no word.
int mp3_huffman_pair(MP3_STREAM *stream, int table, int *x, int *y);
int mp3_count1_quad(MP3_STREAM *stream, int pattern, int out[4]);

// Bit readers.
int mp3_refill_header_window(MP3_STREAM *stream, int bytes);
int mp3_shift_header_window(MP3_STREAM *stream);
uint32_t mp3_header_get_bits(MP3_STREAM *stream, int bits);
int mp3_append_main_data(MP3_STREAM *stream, int bytes);
uint32_t mp3_get_bits(MP3_STREAM *stream, int bits);
uint32_t mp3_peek_bits(MP3_STREAM *stream, int bits);
void mp3_skip_bits(MP3_STREAM *stream, int bits);

// Requantisation, stereo and synthesis (one granule).
void mp3_requantize_channel(int granule, int channel, const MP3_SIDE_INFO *side, MP3_STREAM *stream);
void mp3_requantize_joint_stereo(int granule, const MP3_SIDE_INFO *side, MP3_STREAM *stream);
int mp3_requantize_downmix(int granule, const MP3_SIDE_INFO *side, MP3_STREAM *stream);
void mp3_antialias(int channel);
void mp3_imdct(MP3_STREAM *stream, int block_type, int subband, int channel);
void mp3_synthesis(MP3_STREAM *stream, int channel, int slot);
float mp3_long_gain(int band, int global_gain, int scalefac_scale, int scalefac, int preflag);
float mp3_short_gain(int global_gain, int subblock_gain, int scalefac_scale, int scalefac);
float mp3_pow43(int value, float gain);
// Intensity bounds from the right channel's last non-zero line: the first intensity-coded long band
// and, for short blocks, the first short band of each window.
void mp3_intensity_bounds(int granule, const MP3_SIDE_INFO *side, int *long_bound, int short_bound[3]);
void mp3_stereo_line(int granule, int line, int long_bound, bool ms, float *left, float *right,
                     MP3_STREAM *stream);
void mp3_stereo_line_reordered(int granule, int position, const int short_bound[3], bool ms, float *left,
                               float *right, MP3_STREAM *stream);
