// PNG reader steps: chunks, the header, inflating the image data and undoing the row filters and
// Adam7 interlacing. The picture entry points are zr_bit_load_png and zr_bit_read_png (zr_bit.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "display/picture/zr_pal.h"
#include "foundation/zr_io.h"

// Where the reader takes its bytes from: a file of the file layer or bytes in memory.
struct ZR_PNG_SOURCE {
    ZR_IO_FILE *file;     // NULL for memory
    const uint8_t *data;  // memory: the bytes
    size_t size;          // bytes of the whole input
    size_t pos;           // bytes consumed
};

struct ZR_PNG_CHUNK {
    int32_t length;
    char type[4];
    uint8_t *data;  // length bytes (heap block for files; points into the input for memory)
    uint32_t crc;   // kept, not checked
    bool owned;     // data is a heap block of this chunk
};

struct ZR_PNG_HEADER {
    uint32_t width, height;
    uint8_t bit_depth, color_type, compression, filter, interlace;
};

struct ZR_PNG_IMAGE {
    int16_t width, height;
    uint8_t *pixels;
    ZR_PALETTE *palette;
    int bit_depth;
    int bits_per_pixel;  // channels x bit depth
    int pixel_bytes;     // bytes per complete pixel, at least 1 (the filters' byte distance)
    size_t row_bytes;
    int color_type;
};

// Decoded sizes are refused above this (the inflated data and the image alike).
constexpr size_t ZR_PNG_MAX_BYTES = size_t{256} << 20;

// 0 when the next 8 bytes are the PNG signature.
int zr_png_check_signature(ZR_PNG_SOURCE *source);
// Reads one chunk; 0 when it is cut short or its length cannot be right (top bit set, longer than
// what is left of the input). Nothing is allocated on failure.
int zr_png_read_chunk(ZR_PNG_SOURCE *source, ZR_PNG_CHUNK *chunk);
void zr_png_free_chunk(ZR_PNG_CHUNK *chunk);
// 0 unless the chunk is 13 bytes long.
int zr_png_parse_ihdr(ZR_PNG_HEADER *header, const uint8_t *data, int32_t length);
// Channels of a colour type whose bit depth is one the format allows for it; 0 otherwise.
int zr_png_channels(int color_type, int bit_depth);
// Bytes of filtered image data (filter-type bytes included) the header needs; 0 above the cap.
size_t zr_png_data_size(const ZR_PNG_HEADER *header);
// Undoes Adam7 or plain row filtering into a new block of height x row bytes; NULL on failure.
uint8_t *zr_png_decode_pixels(int interlace, const ZR_PNG_IMAGE *image, const uint8_t *inflated,
                              size_t length);
void zr_png_unfilter_row(int type, uint8_t *row, const uint8_t *previous, size_t n, int p);
int zr_png_paeth(int a, int b, int c);
// Puts the pixels of one pass row at the columns x (0 .. width - 1) whose x mod 8 is a bit of
// column_mask (bit k = column k).
void zr_png_expand_pass(uint8_t *image_row, const uint8_t *pass_row, int bits_per_pixel, int width,
                        int column_mask);
