// MP3 stream: the file or its image as the source, frames decoded as reads need them, and each
// decoded granule converted to the output rate, sample width and channel count.
#include <cstring>

#include "foundation/zr_io.h"
#include "foundation/zr_mem.h"
#include "sound/mp3/mp3_internal.h"

namespace {

// Opens an MP3 stream from a file or a memory image and hands out converted PCM through mp3_read.
// Both open functions build the stream, save the tag, install three source callbacks and end in
// finish_open, which checks the first frame and rewinds. A read first empties the pending output,
// then finds and decodes frames, and mp3_convert_granule appends each granule to that output. The
// stream owns its source and output buffer until mp3_close. The granule buffer in mp3_work is
// shared, so its contents must be converted before another stream decodes.
void set_memory_source(MP3_STREAM *s, MP3_MEM_SOURCE *src) {
    s->source = src;
    s->src_read = mp3_mem_read;
    s->src_close = mp3_mem_close;
    s->src_rewind = mp3_mem_rewind;
}

// Shared by both kinds of source once the source is in place: the stream's fields, then the
// first frame, which must be Layer III.
MP3_STREAM *finish_open(MP3_STREAM *s) {
    mp3_reset_decoder(s);
    int r = mp3_find_frame(s);
    // Layer code 1 in the header is Layer III. On failure mp3_close also releases the source, so
    // the open functions have nothing left to free.
    if (r != 0 || s->header.layer != 1) {
        mp3_close(s);
        return nullptr;
    }
    // The search above has consumed data, so the stream goes back to the start for the first read
    // to find the same frame again.
    mp3_rewind(s);
    return s;
}

MP3_STREAM *new_stream(const ZR_SOUND_FORMAT *format) {
    auto *s = static_cast<MP3_STREAM *>(zr_mem_calloc(1, sizeof(MP3_STREAM)));
    if (!s) return nullptr;
    s->output_rate = format->rate;
    s->output_bits = format->bits;
    s->output_channels = format->channels;
    // Sized for 1152 samples at 16000 Hz, stretched to the output rate. For 44100 Hz, 16-bit
    // stereo that is 3175 frames, or 3175 x 4 + 1 = 12701 bytes.
    uint64_t frames = 1152ull * format->rate / 16000u;
    s->output_capacity = uint32_t(format->bits / 8u * format->channels * frames + 1);
    s->output = static_cast<uint8_t *>(zr_mem_malloc(s->output_capacity));
    if (!s->output) {
        zr_mem_free(s);
        return nullptr;
    }
    s->volume = 1.0f;
    s->pan = 0;
    mp3_update_gains(s);
    return s;
}

// Frees a stream that has no source yet.
void discard(MP3_STREAM *s) {
    // mp3_close cannot be used here, because it calls src_close, which is not set until a source
    // is installed.
    zr_mem_free(s->output);
    zr_mem_free(s);
}

bool format_ok(const ZR_SOUND_FORMAT *format) {
    // The rate must be nonzero because mp3_convert_granule divides by it when resampling.
    return format && (format->bits == 8 || format->bits == 16) &&
           (format->channels == 1 || format->channels == 2) && format->rate > 0;
}

void keep_tag(MP3_STREAM *s) {
    // Without the "TAG" mark the bytes are ordinary data, so they are cleared and the tag
    // functions point at zeros.
    if (std::memcmp(s->tag, "TAG", 3) != 0) std::memset(s->tag, 0, sizeof s->tag);
}

}  // namespace

void mp3_reset_decoder(MP3_STREAM *s) {
    // Drops undelivered output and all history carried between frames: the bit reservoir, the
    // overlap and the synthesis state. Source, gains, tag, loop setting and the ended flag are
    // left alone.
    s->pending = 0;
    s->read_offset = 0;
    s->resample_position = 0;
    s->reservoir_bit = 0;
    s->reservoir_fill = 0;
    s->gathered = 0;
    s->first_frame = 1;
    s->produced = 0;
    s->at_start = 1;
    std::memset(s->overlap, 0, sizeof s->overlap);
    std::memset(s->imdct_out, 0, sizeof s->imdct_out);
    std::memset(s->synth, 0, sizeof s->synth);
    s->synth_pos[0] = s->synth_pos[1] = 0;
    s->synth_half[0] = s->synth_half[1] = 0;
}

MP3_STREAM *mp3_open(const char *file, int flags, const ZR_SOUND_FORMAT *format) {
    if (!format_ok(format) || !file) return nullptr;
    mp3_init_tables();
    ZR_IO_FILE *f = zr_io_fopen(file, "rb");
    if (!f) return nullptr;
    MP3_STREAM *s = new_stream(format);
    if (!s) {
        zr_io_fclose(f);
        return nullptr;
    }
    // Bit 1 of the flags asks for looping. Bit 0, tested below, loads the whole file into memory.
    s->loop = (flags >> 1) & 1;
    // Stays -1 if the seek fails. The tag is then tried at the start of the file, and loading into
    // memory fails for lack of an image.
    long size = -1;
    if (zr_io_fseek(f, 0, SEEK_END) == 0) size = zr_io_ftell(f);
    if (size >= 128) {
        zr_io_fseek(f, size - 128, SEEK_SET);
        zr_io_fread(s->tag, 1, sizeof s->tag, f);
    } else {
        zr_io_fseek(f, 0, SEEK_SET);
        zr_io_fread(s->tag, 1, sizeof s->tag, f);
    }
    keep_tag(s);
    // Reading the tag moved the file position, and both kinds of source must begin at byte 0.
    zr_io_fseek(f, 0, SEEK_SET);
    if (flags & 1) {
        auto *src = static_cast<MP3_MEM_SOURCE *>(zr_mem_calloc(1, sizeof(MP3_MEM_SOURCE)));
        uint8_t *image = size > 0 ? static_cast<uint8_t *>(zr_mem_malloc(size_t(size))) : nullptr;
        bool ok = src && image && zr_io_fread(image, 1, size_t(size), f) == size_t(size);
        // The image replaces the file, so the file is closed whether or not the load worked.
        zr_io_fclose(f);
        if (!ok) {
            zr_mem_free(image);
            zr_mem_free(src);
            discard(s);
            return nullptr;
        }
        src->start = src->cursor = image;
        src->end = image + size;
        set_memory_source(s, src);
    } else {
        // From here the stream owns the open file, and mp3_file_close closes it.
        s->source = f;
        s->src_read = mp3_file_read;
        s->src_close = mp3_file_close;
        s->src_rewind = mp3_file_rewind;
    }
    return finish_open(s);
}

MP3_STREAM *mp3_open_image(const uint8_t *data, int size, int flags, const ZR_SOUND_FORMAT *format) {
    if (!format_ok(format) || !data || size <= 0) return nullptr;
    mp3_init_tables();
    MP3_STREAM *s = new_stream(format);
    if (!s) return nullptr;
    s->loop = (flags >> 1) & 1;
    auto *src = static_cast<MP3_MEM_SOURCE *>(zr_mem_calloc(1, sizeof(MP3_MEM_SOURCE)));
    auto *image = static_cast<uint8_t *>(zr_mem_malloc(size_t(size)));
    if (!src || !image) {
        zr_mem_free(image);
        zr_mem_free(src);
        discard(s);
        return nullptr;
    }
    // The stream works on its own copy, so the caller may release data after this call.
    std::memcpy(image, data, size_t(size));
    const uint8_t *tag = size >= 128 ? data + size - 128 : data;
    // Copies up to 98 bytes, enough for the fields through the year at offset 93. A shorter image
    // gives only what it has, and the rest stays zero from the calloc.
    std::memcpy(s->tag, tag, size_t(size < 98 ? size : 98));
    keep_tag(s);
    src->start = src->cursor = image;
    src->end = image + size;
    set_memory_source(s, src);
    return finish_open(s);
}

void mp3_rewind(MP3_STREAM *stream) {
    // Pending output is dropped with the decoder state, so the next read begins with the first
    // frame. Clearing ended lets a finished stream play again.
    stream->src_rewind(stream);
    mp3_reset_decoder(stream);
    stream->ended = 0;
}

void mp3_close(MP3_STREAM *stream) {
    if (!stream) return;
    // The source goes first, since its close function reads stream->source.
    stream->src_close(stream);
    zr_mem_free(stream->output);
    zr_mem_free(stream);
}

int mp3_read(MP3_STREAM *stream, void *dst, int bytes) {
    auto *d = static_cast<uint8_t *>(dst);
    int n = bytes < 0 ? 0 : bytes;
    for (;;) {
        // The test is strict, so a read that takes exactly the pending bytes still goes on to look
        // for another frame. A result of 1 therefore means there is more to play, and 0 means the
        // stream ended with this read, even if dst was filled.
        if (stream->pending > n) {
            std::memcpy(d, stream->output + stream->read_offset, size_t(n));
            stream->read_offset += n;
            stream->pending -= n;
            return 1;
        }
        std::memcpy(d, stream->output + stream->read_offset, size_t(stream->pending));
        d += stream->pending;
        n -= stream->pending;
        stream->pending = 0;
        stream->read_offset = 0;
        bool decoded = false;
        if (!stream->ended) {
            int r = mp3_find_frame(stream);
            for (;;) {
                if (r == 0) {
                    // A protection bit of 0 means a CRC follows the header, and it must be taken
                    // from the source before the frame is decoded.
                    if (stream->header.protection == 0) mp3_read_crc(stream);
                    if (mp3_decode_frame(stream) == 0) {
                        decoded = true;
                        break;
                    }
                }
                // No frame (end of data, a read error or a frame that cannot be decoded).
                if (stream->loop && stream->produced) {
                    // The rewind clears produced, which is set again only when a granule is
                    // converted. A source that gives no output after a rewind therefore ends the
                    // stream instead of looping forever.
                    mp3_rewind(stream);
                    r = mp3_find_frame(stream);
                    continue;
                }
                stream->ended = 1;
                break;
            }
        }
        // A frame may decode without adding output, in which case the outer loop goes on to the
        // next one.
        if (decoded) continue;
        // Fills the rest with silence, which is 0x80 for unsigned 8-bit samples and 0 for 16-bit.
        std::memset(d, stream->output_bits == 8 ? 0x80 : 0, size_t(n));
        return 0;
    }
}

void mp3_convert_granule(MP3_STREAM *stream) {
    const int ch = int(stream->output_channels);
    const int16_t *g = mp3_work.granule;
    const bool eight = stream->output_bits == 8;
    const uint32_t frame_bytes = (eight ? 1u : 2u) * uint32_t(ch);
    uint8_t *out = stream->output + stream->pending;
    // Counts whole frames still free after the pending bytes. Frames beyond it are dropped by put,
    // though the resampling position still advances.
    uint32_t room = (stream->output_capacity - uint32_t(stream->pending)) / frame_bytes;
    uint32_t written = 0;
    auto put = [&](int index) {
        if (written >= room) return;
        for (int c = 0; c < ch; ++c) {
            int16_t v = g[index * ch + c];
            if (eight) {
                *out++ = uint8_t((int32_t(v) + 0x8000) >> 8);
            } else {
                std::memcpy(out, &v, 2);
                out += 2;
            }
        }
        ++written;
    };
    if (stream->source_rate == stream->output_rate && !eight && room >= 576) {
        std::memcpy(out, g, 576u * frame_bytes);
        written = 576;
        stream->resample_position = 0;
    } else if (stream->source_rate == stream->output_rate) {
        for (int i = 0; i < 576; ++i) put(i);
        stream->resample_position = 0;
    } else {
        // The step is source samples per output frame in 16.16 fixed point, and each frame takes
        // the sample at or before its position. From 44100 to 48000 Hz the step is 60211, so a
        // granule starting at position 0 gives 627 frames.
        uint32_t step = uint32_t((uint64_t(stream->source_rate) << 16) / stream->output_rate);
        uint32_t pos = stream->resample_position;
        while (pos < 576u * 65536u) {
            put(int(pos >> 16));
            pos += step;
        }
        // The overshoot carries into the next granule to keep the spacing even across the border,
        // 627 x 60211 - 576 x 65536 = 3561 in that example.
        stream->resample_position = pos - 576u * 65536u;
    }
    stream->pending += int32_t(written * frame_bytes);
    stream->produced = 1;
}

void mp3_update_gains(MP3_STREAM *stream) {
    float v = stream->volume;
    int p = stream->pan;
    // Pan lowers only the side it moves away from: 25 gives left 0.75 and right 1.0 times the
    // volume, and -100 silences the right.
    if (p >= 0) {
        stream->left_gain = float(100 - p) * 0.01f * v;
        stream->right_gain = v;
    } else {
        stream->left_gain = v;
        stream->right_gain = float(100 + p) * 0.01f * v;
    }
}

void mp3_set_volume(MP3_STREAM *stream, int volume) {
    // The volume is a percentage, so 50 gives 0.5. Output already pending keeps the gains it was
    // made with.
    stream->volume = float(volume) * 0.01f;
    mp3_update_gains(stream);
}

void mp3_set_pan(MP3_STREAM *stream, int pan) {
    stream->pan = int8_t(pan);
    mp3_update_gains(stream);
}

const uint8_t *mp3_tag_title(const MP3_STREAM *stream) {
    // The tag functions return pointers into the stream, valid until mp3_close. Title, artist and
    // album take 30 bytes each and the year 4. A full field has no terminator and runs into the
    // next, so callers must limit the length.
    return stream->tag + 3;
}
const uint8_t *mp3_tag_artist(const MP3_STREAM *stream) {
    return stream->tag + 33;
}
const uint8_t *mp3_tag_album(const MP3_STREAM *stream) {
    return stream->tag + 63;
}
const uint8_t *mp3_tag_year(const MP3_STREAM *stream) {
    return stream->tag + 93;
}

int mp3_file_read(MP3_STREAM *stream, void *dst, int bytes) {
    auto *f = static_cast<ZR_IO_FILE *>(stream->source);
    size_t got = bytes > 0 ? zr_io_fread(dst, 1, size_t(bytes), f) : 0;
    stream->delivered = int(got);
    if (got == size_t(bytes > 0 ? bytes : 0)) return MP3_SOURCE_OK;
    // A short read is either the end of the file or a failure, and the end-of-file flag tells them
    // apart. The count actually read is in delivered in both cases.
    return zr_io_feof(f) ? MP3_SOURCE_END : MP3_SOURCE_ERROR;
}

void mp3_file_close(MP3_STREAM *stream) {
    zr_io_fclose(static_cast<ZR_IO_FILE *>(stream->source));
    stream->source = nullptr;
}

void mp3_file_rewind(MP3_STREAM *stream) {
    zr_io_fseek(static_cast<ZR_IO_FILE *>(stream->source), 0, SEEK_SET);
}

int mp3_mem_read(MP3_STREAM *stream, void *dst, int bytes) {
    auto *src = static_cast<MP3_MEM_SOURCE *>(stream->source);
    long left = long(src->end - src->cursor);
    long n = bytes < 0 ? 0 : bytes;
    // A request beyond the end is cut to the bytes left, and delivered tells how many were copied.
    if (n > left) n = left;
    std::memcpy(dst, src->cursor, size_t(n));
    src->cursor += n;
    stream->delivered = int(n);
    return src->cursor >= src->end ? MP3_SOURCE_END : MP3_SOURCE_OK;
}

void mp3_mem_close(MP3_STREAM *stream) {
    auto *src = static_cast<MP3_MEM_SOURCE *>(stream->source);
    if (src) {
        // Frees through start, which keeps the allocated address while cursor moves on.
        zr_mem_free(src->start);
        zr_mem_free(src);
    }
    stream->source = nullptr;
}

void mp3_mem_rewind(MP3_STREAM *stream) {
    auto *src = static_cast<MP3_MEM_SOURCE *>(stream->source);
    src->cursor = src->start;
}
