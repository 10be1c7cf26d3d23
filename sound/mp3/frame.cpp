// Frame search, header, CRC word and side information, and the frame decoder that drives the
// reservoir, the scale factors, the spectrum and the synthesis of each granule.
#include <cstring>

#include "sound/mp3/mp3_internal.h"

namespace {

const int kSideBytes[2][2] = {{17, 9}, {32, 17}};  // [ID][mono]

int side_bytes(const MP3_FRAME_HEADER &h) {
    return kSideBytes[h.ID ? 1 : 0][h.mode == 3 ? 1 : 0];
}

constexpr int kId3v2HeaderBytes = 10;

bool id3v2_at_window(const MP3_STREAM *stream) {
    const uint8_t *w = stream->header_window;
    return w[0] == 'I' && w[1] == 'D' && w[2] == '3' && w[3] != 0xFF;
}

// A leading ID3 version 2 tag is passed over by its size (and its footer), so that nothing inside
// it is taken for a frame. The window then holds the 4 bytes after it. A size that is not in the
// tag's 7-bit form is not used: the window holds the 4 bytes after the tag's header.
int skip_id3v2(MP3_STREAM *stream, bool *by_size) {
    *by_size = false;
    uint8_t rest[kId3v2HeaderBytes - 4];
    int r = stream->src_read(stream, rest, int(sizeof rest));
    if (r) return r;
    if ((rest[2] | rest[3] | rest[4] | rest[5]) & 0x80) return mp3_refill_header_window(stream, 4);
    *by_size = true;
    uint32_t size =
        (uint32_t(rest[2]) << 21) | (uint32_t(rest[3]) << 14) | (uint32_t(rest[4]) << 7) | rest[5];
    if (rest[1] & 0x10) size += 10;
    uint8_t skip[256];
    while (size > 0) {
        int n = size > sizeof skip ? int(sizeof skip) : int(size);
        r = stream->src_read(stream, skip, n);
        if (r) return r;
        size -= uint32_t(n);
    }
    return mp3_refill_header_window(stream, 4);
}

// The search proper, from the 4 bytes in the window: slides byte by byte to the first valid
// header. A refusal counts only for a header right where the frame was expected: while the search
// slides through other bytes, look-alikes are passed over.
int search_from_window(MP3_STREAM *stream) {
    int slid = 0;
    for (;;) {
        stream->header_bit = 0;
        uint32_t sync = mp3_header_get_bits(stream, 12);
        if (sync == 0xFFF || sync == 0xFFE) {
            MP3_FRAME_HEADER h;
            mp3_parse_header(stream, &h);
            if (!mp3_header_invalid(&h)) {
                if (sync == 0xFFE) {
                    if (!slid) return MP3_FRAME_MPEG25;
                } else if (h.layer == 3) {
                    if (!slid) return MP3_FRAME_LAYER1;
                } else if (h.bitrate_index == 0) {
                    if (!slid) return MP3_FRAME_FREE_FORMAT;
                } else {
                    stream->header = h;
                    return 0;
                }
            }
        }
        int r = mp3_shift_header_window(stream);
        if (r) return r;
        slid = 1;
    }
}

// The first search of a stream that begins with an ID3 version 2 tag. When the tag's size leads to
// no frame (a size that runs past the file, or nothing after it), the search runs again from just
// after the tag's header, so that a damaged size does not cost the whole file.
int search_past_id3v2(MP3_STREAM *stream) {
    bool by_size = false;
    int r = skip_id3v2(stream, &by_size);
    if (r == 0) r = search_from_window(stream);
    if (r != MP3_SOURCE_END || !by_size) return r;
    stream->src_rewind(stream);
    uint8_t header[kId3v2HeaderBytes];
    r = stream->src_read(stream, header, kId3v2HeaderBytes);
    if (r == 0) r = mp3_refill_header_window(stream, 4);
    return r ? r : search_from_window(stream);
}

}  // namespace

int mp3_header_invalid(const MP3_FRAME_HEADER *h) {
    if (h->layer == 0 || h->bitrate_index == 15 || h->sampling_index == 3) return -1;
    if (h->ID == 1 && h->layer == 3 && h->protection == 1) return -1;  // 16 one bits: a false sync
    return 0;
}

void mp3_parse_header(MP3_STREAM *stream, MP3_FRAME_HEADER *h) {
    h->ID = mp3_header_get_bits(stream, 1);
    h->layer = mp3_header_get_bits(stream, 2);
    h->protection = mp3_header_get_bits(stream, 1);
    h->bitrate_index = mp3_header_get_bits(stream, 4);
    h->sampling_index = mp3_header_get_bits(stream, 2);
    h->padding = mp3_header_get_bits(stream, 1);
    h->private_bit = mp3_header_get_bits(stream, 1);
    h->mode = mp3_header_get_bits(stream, 2);
    h->mode_extension = mp3_header_get_bits(stream, 2);
    h->copyright = mp3_header_get_bits(stream, 1);
    h->original = mp3_header_get_bits(stream, 1);
    h->emphasis = mp3_header_get_bits(stream, 2);
    if (h->mode == 0) h->mode_extension = 0;
}

int mp3_find_frame(MP3_STREAM *stream) {
    int r = mp3_refill_header_window(stream, 4);
    if (r) return r;
    if (stream->at_start) {
        stream->at_start = 0;
        if (id3v2_at_window(stream)) return search_past_id3v2(stream);
    }
    return search_from_window(stream);
}

uint32_t mp3_read_crc(MP3_STREAM *stream) {
    mp3_refill_header_window(stream, 2);
    return mp3_header_get_bits(stream, 16);
}

void mp3_read_side_info(MP3_STREAM *stream, MP3_SIDE_INFO *side) {
    const MP3_FRAME_HEADER &h = stream->header;
    int mono = h.mode == 3;
    int channels = mono ? 1 : 2;
    std::memset(side, 0, sizeof *side);
    mp3_refill_header_window(stream, side_bytes(h));
    if (h.ID) {
        side->main_data_begin = mp3_header_get_bits(stream, 9);
        mp3_header_get_bits(stream, mono ? 5 : 3);
        for (int ch = 0; ch < channels; ++ch) {
            for (int g = 0; g < 4; ++g) side->scfsi[ch][g] = mp3_header_get_bits(stream, 1);
        }
    } else {
        side->main_data_begin = mp3_header_get_bits(stream, 8);
        mp3_header_get_bits(stream, mono ? 1 : 2);
    }
    int granules = h.ID ? 2 : 1;
    for (int gr = 0; gr < granules; ++gr) {
        for (int ch = 0; ch < channels; ++ch) {
            MP3_GRANULE_INFO &g = side->gr[gr][ch];
            g.part2_3_length = mp3_header_get_bits(stream, 12);
            g.big_values = mp3_header_get_bits(stream, 9);
            g.global_gain = mp3_header_get_bits(stream, 8);
            g.scalefac_compress = mp3_header_get_bits(stream, h.ID ? 4 : 9);
            g.window_switching_flag = mp3_header_get_bits(stream, 1);
            if (g.window_switching_flag) {
                g.block_type = mp3_header_get_bits(stream, 2);
                g.mixed_block_flag = mp3_header_get_bits(stream, 1);
                for (int i = 0; i < 2; ++i) g.table_select[i] = mp3_header_get_bits(stream, 5);
                g.table_select[2] = 0;
                for (int i = 0; i < 3; ++i) g.subblock_gain[i] = mp3_header_get_bits(stream, 3);
                // The region counts window-switched granules imply (used for the region bounds).
                g.region0_count = (g.block_type == 2 && !g.mixed_block_flag) ? 8 : 7;
                g.region1_count = 20 - g.region0_count;
            } else {
                for (int i = 0; i < 3; ++i) g.table_select[i] = mp3_header_get_bits(stream, 5);
                g.region0_count = mp3_header_get_bits(stream, 4);
                g.region1_count = mp3_header_get_bits(stream, 3);
                g.block_type = 0;
            }
            if (h.ID) g.preflag = mp3_header_get_bits(stream, 1);
            g.scalefac_scale = mp3_header_get_bits(stream, 1);
            g.count1table_select = mp3_header_get_bits(stream, 1);
        }
    }
}

int mp3_decode_frame(MP3_STREAM *stream) {
    const MP3_FRAME_HEADER &h = stream->header;
    // Only Layer III frames decode; a later Layer II frame cannot be decoded.
    if (h.layer != 1) return -1;
    int header_bytes = 4 + side_bytes(h) + (h.protection == 0 ? 2 : 0);
    stream->source_channels = h.mode == 3 ? 1 : 2;
    MP3_SIDE_INFO *side = &mp3_work.side;
    mp3_read_side_info(stream, side);

    stream->source_rate = mp3_sampling_rate[h.ID][h.sampling_index];
    int kbps = mp3_bitrate_kbps[h.ID][h.layer][h.bitrate_index];
    int frame_length = kbps * (h.ID ? 144000 : 72000) / int(stream->source_rate);
    int n = frame_length + int(h.padding) - header_bytes;
    if (n < 0) return -1;

    // The reservoir must hold the bytes main_data_begin points back to: the first frames of a
    // stream, and a frame after a cut, only fill it.
    if (int(side->main_data_begin) > stream->gathered) {
        return mp3_append_main_data(stream, n) ? -1 : 0;
    }
    stream->first_frame = 0;
    int start = (stream->reservoir_fill - int(side->main_data_begin)) & (MP3_RING_BYTES - 1);
    if (mp3_append_main_data(stream, n)) return -1;
    stream->reservoir_bit = start * 8;

    mp3_work.id = int(h.ID);
    mp3_work.sampling_index = int(h.sampling_index);
    int granules = h.ID ? 2 : 1;
    int channels = int(stream->source_channels);
    for (int gr = 0; gr < granules; ++gr) {
        for (int ch = 0; ch < channels; ++ch) {
            int part2 = mp3_read_scale_factors(stream, side, gr, ch);
            if (mp3_decode_spectrum(stream, side, gr, ch, part2)) return -1;
        }
        if (stream->output_channels == 1 && channels == 2) {
            if (mp3_requantize_downmix(gr, side, stream)) return -1;
        } else if (h.mode == 1 && h.mode_extension != 0) {
            mp3_requantize_joint_stereo(gr, side, stream);
        } else {
            for (int ch = 0; ch < channels; ++ch) mp3_requantize_channel(gr, ch, side, stream);
        }
        for (int ch = 0; ch < channels; ++ch) mp3_hybrid_channel(stream, gr, ch);
        mp3_output_granule(stream, channels);
        mp3_convert_granule(stream);
    }
    return 0;
}
