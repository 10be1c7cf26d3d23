// Bit readers: the header window (frame header, CRC word, side information) and the bit reservoir,
// a 4096-byte ring whose 4 mirror bytes let a 32-bit word be read across its end.
#include <cstring>

#include "sound/mp3/mp3_internal.h"

namespace {

// Builds the word byte by byte, most significant first, so it works at any alignment and on any
// host byte order.
uint32_t word_at(const uint8_t *p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

}  // namespace

// Clearing the window first makes a short read leave zero bits instead of the previous frame's.
// bytes must not exceed the 32 of the window.
int mp3_refill_header_window(MP3_STREAM *stream, int bytes) {
    std::memset(stream->header_window, 0, sizeof stream->header_window);
    stream->header_bit = 0;
    return stream->src_read(stream, stream->header_window, bytes);
}

int mp3_shift_header_window(MP3_STREAM *stream) {
    std::memmove(stream->header_window, stream->header_window + 1, 3);
    stream->header_bit = 0;
    return stream->src_read(stream, stream->header_window + 3, 1);
}

// Good for up to 25 bits a call, since the shift by the bit offset can push 7 of the 32 loaded
// bits out. Zero bits returns early because a shift by 32 is undefined.
uint32_t mp3_header_get_bits(MP3_STREAM *stream, int bits) {
    if (bits == 0) return 0;
    int byte = stream->header_bit >> 3;
    uint32_t w = 0;
    for (int i = 0; i < 4; ++i) {
        w <<= 8;
        if (byte + i < int(sizeof stream->header_window)) w |= stream->header_window[byte + i];
    }
    w <<= stream->header_bit & 7;
    stream->header_bit += bits;
    return w >> (32 - bits);
}

int mp3_append_main_data(MP3_STREAM *stream, int bytes) {
    uint8_t *ring = stream->reservoir;
    int fill = stream->reservoir_fill;
    if (bytes < 0) bytes = 0;
    // The cap is 2048 bytes. With fill at most 4095, the read ends inside the 6144-byte buffer.
    if (bytes > MP3_RESERVOIR_BYTES - MP3_RING_BYTES) bytes = MP3_RESERVOIR_BYTES - MP3_RING_BYTES;
    int result = stream->src_read(stream, ring + fill, bytes);
    int got = stream->delivered;
    // Missing bytes become zeros and still count as appended, so old ring data is never decoded in
    // their place.
    if (got < bytes) std::memset(ring + fill + got, 0, size_t(bytes - got));
    if (fill + bytes > MP3_RING_BYTES) {
        // Bytes past the ring's end move to its start: fill 4000 plus 500 bytes moves 404 and
        // leaves fill at 404.
        std::memmove(ring, ring + MP3_RING_BYTES, size_t(fill + bytes - MP3_RING_BYTES));
        fill = fill + bytes - MP3_RING_BYTES;
    } else {
        fill += bytes;
    }
    // Every append may have written ring bytes 0..3: the mirror follows them each time.
    std::memcpy(ring + MP3_RING_BYTES, ring, 4);
    // An append ending exactly at 4096 takes the else branch, and the modulo turns that into 0.
    stream->reservoir_fill = fill % MP3_RING_BYTES;
    stream->gathered += bytes;
    if (stream->gathered > MP3_RING_BYTES) stream->gathered = MP3_RING_BYTES;
    return got < bytes ? (result ? result : MP3_SOURCE_END) : 0;
}

uint32_t mp3_peek_bits(MP3_STREAM *stream, int bits) {
    if (bits == 0) return 0;
    int pos = stream->reservoir_bit;
    // At bit 32767 this loads bytes 4095 to 4098, the last three from the mirror.
    uint32_t w = word_at(stream->reservoir + (pos >> 3)) << (pos & 7);
    return w >> (32 - bits);
}

void mp3_skip_bits(MP3_STREAM *stream, int bits) {
    // The ring's bit count is a power of two, so the mask wraps the position: 32760 plus 16 gives
    // 8.
    stream->reservoir_bit = (stream->reservoir_bit + bits) & (MP3_RING_BYTES * 8 - 1);
}

uint32_t mp3_get_bits(MP3_STREAM *stream, int bits) {
    uint32_t v = mp3_peek_bits(stream, bits);
    mp3_skip_bits(stream, bits);
    return v;
}
