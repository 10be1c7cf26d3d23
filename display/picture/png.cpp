// PNG reader over zlib's inflate. The image data is inflated into one block sized from the
// header, the row filters are undone in place (or in two pass rows for Adam7), and pictures the
// engine cannot draw as they are (grey, grey and alpha, 16-bit samples) are brought to 8-bit
// indexed, RGB or RGBA pixels.
#include <zlib.h>

#include <cstring>

#include "display/picture/zr_bit.h"
#include "display/picture/zr_dsp_state.h"
#include "display/picture/zr_png.h"
#include "foundation/zr_io.h"
#include "foundation/zr_mem.h"

namespace {

// First size of the inflate buffer; it doubles from there up to the image's need.
constexpr size_t kFirstInflate = 64 * 1024;

constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

// Each byte is widened to uint32_t before its shift, so a first byte of 0x80 or more does not land
// in the sign bit of an int. The result does not depend on the byte order of the host.
uint32_t be32(const uint8_t *p) {
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
           static_cast<uint32_t>(p[2]) << 8 | p[3];
}

// Reads at most what is left and returns the count, so callers detect truncation by comparing it
// with what they asked for. The position moves only by the bytes really delivered. It must never
// pass the size, because the subtraction is unsigned and would wrap to a huge remainder.
size_t source_read(ZR_PNG_SOURCE *s, void *out, size_t n) {
    size_t left = s->size - s->pos;
    if (n > left) n = left;
    if (s->file) {
        n = zr_io_fread(out, 1, n, s->file);
    } else {
        std::memcpy(out, s->data + s->pos, n);
    }
    s->pos += n;
    return n;
}

// These two functions route zlib's working memory through the engine's heap. The first argument is
// zlib's opaque pointer, which is not needed here.
voidpf heap_alloc(voidpf, uInt items, uInt size) {
    return zr_mem_calloc(static_cast<size_t>(items), static_cast<size_t>(size));
}
void heap_free(voidpf, voidpf p) {
    if (p) zr_mem_free(p);
}

// Chunk types are four bare bytes with no terminator, so a string compare would run past them.
bool same(const char *type, const char *name) {
    return std::memcmp(type, name, 4) == 0;
}

// One Adam7 pass: the first row and column it covers, the steps between them, and the same columns
// again as a bit mask where bit 0 stands for column 0 of each group of eight. The two forms must
// agree, because pass_count sizes the rows from the steps while zr_png_expand_pass places pixels
// by the mask. For instance 0x44 has bits 2 and 6 set, which matches first column 2 and step 4.
struct Pass {
    int row0, row_step, col0, col_step, mask;
};
constexpr Pass kPasses[7] = {
    {0, 8, 0, 8, 0x01}, {0, 8, 4, 8, 0x10}, {4, 8, 0, 4, 0x11}, {0, 4, 2, 4, 0x44},
    {2, 4, 0, 2, 0x55}, {0, 2, 1, 2, 0xAA}, {1, 2, 0, 1, 0xFF},
};

// Counts the rows or columns of a pass, rounding up. With size 10, first 4 and step 8 it gives (10
// - 4 + 7) / 8 = 1; with size 4 the pass is empty and the count is 0.
size_t pass_count(int size, int first, int step) {
    return size > first ? static_cast<size_t>((size - first + step - 1) / step) : 0;
}

// Rows end on a whole byte, so ten 1-bit pixels take (10 + 7) / 8 = 2 bytes.
size_t row_bytes_of(int bits_per_pixel, size_t pixels) {
    return (static_cast<size_t>(bits_per_pixel) * pixels + 7) / 8;
}

// 8-bit sample of pixel x of a raw row holding `depth`-bit samples (the high byte of 16-bit ones).
uint8_t sample8(const uint8_t *row, size_t index, int depth) {
    switch (depth) {
        case 16:
            return row[index * 2];
        case 8:
            return row[index];
        default: {
            // Packed samples start at the high bits of each byte, and the value is stretched so
            // that the largest one becomes 255. For depth 2 and index 1 the shift is 8 - 2 - 2 =
            // 4, and a value of 2 becomes 2 * 255 / 3 = 170.
            size_t bit = index * static_cast<size_t>(depth);
            int v = (row[bit / 8] >> (8 - depth - static_cast<int>(bit % 8))) & ((1 << depth) - 1);
            return static_cast<uint8_t>(v * 255 / ((1 << depth) - 1));
        }
    }
}

}  // namespace

// Returns 0 for a match, the reverse of the other functions here, which return 0 on failure. It
// consumes the eight bytes, leaving the source at the first chunk.
int zr_png_check_signature(ZR_PNG_SOURCE *source) {
    uint8_t sig[8];
    if (source_read(source, sig, 8) != 8) return 1;
    return std::memcmp(sig, kSignature, 8) == 0 ? 0 : 1;
}

// Returns 1 with the chunk filled and the source just past its checksum, or 0 with no block left
// for the caller to free. Clearing the chunk first is what makes owned false and data null on the
// early exits.
int zr_png_read_chunk(ZR_PNG_SOURCE *source, ZR_PNG_CHUNK *chunk) {
    std::memset(chunk, 0, sizeof *chunk);
    uint8_t head[8];
    if (source_read(source, head, 8) != 8) return 0;
    // The order of the tests that follow matters: the last subtraction would wrap if the length
    // were not already known to fit. With 20 bytes left, a length of 18 passes the second test but
    // leaves only 2 bytes for the 4-byte checksum, so it is refused. The upper bound also keeps
    // the value positive in the signed length field.
    uint32_t length = be32(head);
    // The length is checked before anything is allocated for it.
    if (length > 0x7FFFFFFFu || length > source->size - source->pos ||
        source->size - source->pos - length < 4)
        return 0;
    std::memcpy(chunk->type, head + 4, 4);
    chunk->length = static_cast<int32_t>(length);
    // An empty chunk keeps a null data pointer, so users of the data have to look at the length
    // first.
    if (length > 0) {
        if (source->file) {
            chunk->data = static_cast<uint8_t *>(zr_mem_malloc(length));
            if (!chunk->data) return 0;
            chunk->owned = true;
            if (source_read(source, chunk->data, length) != length) {
                zr_png_free_chunk(chunk);
                return 0;
            }
        } else {
            // A memory source is not copied: the chunk borrows the caller's bytes, which must
            // outlive it and must not be written through this pointer. Since owned stays false,
            // zr_png_free_chunk leaves them alone.
            chunk->data = const_cast<uint8_t *>(source->data + source->pos);
            source->pos += length;
        }
    }
    uint8_t crc[4];
    if (source_read(source, crc, 4) != 4) {
        zr_png_free_chunk(chunk);
        return 0;
    }
    chunk->crc = be32(crc);
    return 1;
}

// Frees only what zr_png_read_chunk allocated. Resetting the pointer and the flag makes a second
// call harmless.
void zr_png_free_chunk(ZR_PNG_CHUNK *chunk) {
    if (chunk->owned) zr_mem_free(chunk->data);
    chunk->data = nullptr;
    chunk->owned = false;
}

// Only the length is tested here. The size, depth, colour type and interlace values are judged by
// zr_png_data_size, and the filter method by read_png.
int zr_png_parse_ihdr(ZR_PNG_HEADER *header, const uint8_t *data, int32_t length) {
    if (length != 13 || !data) return 0;
    header->width = be32(data);
    header->height = be32(data + 4);
    header->bit_depth = data[8];
    header->color_type = data[9];
    header->compression = data[10];
    header->filter = data[11];
    header->interlace = data[12];
    return 1;
}

// Gives the samples per pixel, or 0 when the depth is not allowed for the colour type, so it
// doubles as the validity test for the pair. An indexed pixel counts as one sample.
int zr_png_channels(int color_type, int bit_depth) {
    switch (color_type) {
        case 0:
            return (bit_depth == 1 || bit_depth == 2 || bit_depth == 4 || bit_depth == 8 || bit_depth == 16)
                       ? 1
                       : 0;
        case 2:
            return (bit_depth == 8 || bit_depth == 16) ? 3 : 0;
        case 3:
            return (bit_depth == 1 || bit_depth == 2 || bit_depth == 4 || bit_depth == 8) ? 1 : 0;
        case 4:
            return (bit_depth == 8 || bit_depth == 16) ? 2 : 0;
        case 6:
            return (bit_depth == 8 || bit_depth == 16) ? 4 : 0;
        default:
            return 0;
    }
}

// Computes the exact length of the inflated data, which has one filter byte in front of every row:
// a 10 x 3 picture in 8-bit RGB needs 3 * (30 + 1) = 93 bytes. The result 0 means the header is
// refused.
size_t zr_png_data_size(const ZR_PNG_HEADER *h) {
    const int channels = zr_png_channels(h->color_type, h->bit_depth);
    // The limit of 32767 is what lets read_png store the sizes in int16_t fields. It is also
    // tested before the casts to int below.
    if (!channels || h->width < 1 || h->width > 32767 || h->height < 1 || h->height > 32767) return 0;
    const int bpp = channels * h->bit_depth;
    const int w = static_cast<int>(h->width), hh = static_cast<int>(h->height);
    size_t need = 0;
    if (h->interlace == 0) {
        need = static_cast<size_t>(hh) * (row_bytes_of(bpp, static_cast<size_t>(w)) + 1);
    } else if (h->interlace == 1) {
        // Each pass has its own row padding and filter bytes, so the passes are summed separately.
        // An empty pass adds nothing, not even filter bytes; a 1 x 1 picture consists of the first
        // pass alone.
        for (const Pass &p : kPasses) {
            size_t pw = pass_count(w, p.col0, p.col_step), ph = pass_count(hh, p.row0, p.row_step);
            if (pw && ph) need += ph * (row_bytes_of(bpp, pw) + 1);
        }
    } else {
        return 0;
    }
    return need <= ZR_PNG_MAX_BYTES ? need : 0;
}

// Returns whichever of left (a), above (b) and upper left (c) is nearest to a + b - c. For 10, 20
// and 15 the estimate is 15, so c is returned. Ties go to a, then b, then c, and this order has to
// match the encoder's or the rest of the row decodes wrongly.
int zr_png_paeth(int a, int b, int c) {
    int p = a + b - c;
    int pa = p > a ? p - a : a - p;
    int pb = p > b ? p - b : b - p;
    int pc = p > c ? p - c : c - p;
    if (pa <= pb && pa <= pc) return a;
    return pc < pb ? c : b;
}

// Restores one row in place. It must run from left to right, since row[x - bp] has to be restored
// already, and prev must be the restored row above, or null for the first row of a picture or
// pass. The casts keep sums modulo 256, so 200 + 100 gives 44. An unknown type leaves the row as
// it is.
void zr_png_unfilter_row(int type, uint8_t *row, const uint8_t *prev, size_t n, int p) {
    // The left neighbour is the same byte of the previous pixel. Pixels smaller than a byte use a
    // distance of one.
    const size_t bp = static_cast<size_t>(p < 1 ? 1 : p);
    switch (type) {
        case 1:
            for (size_t x = bp; x < n; ++x) row[x] = static_cast<uint8_t>(row[x] + row[x - bp]);
            break;
        case 2:
            // A missing row above counts as zeros, so there is nothing to add.
            if (prev)
                for (size_t x = 0; x < n; ++x) row[x] = static_cast<uint8_t>(row[x] + prev[x]);
            break;
        case 3:
            if (prev) {
                // The first pixel has no left neighbour, so only half of the byte above is added.
                for (size_t x = 0; x < bp && x < n; ++x)
                    row[x] = static_cast<uint8_t>(row[x] + (prev[x] >> 1));
                // The sum is formed as an int before halving, which keeps its ninth bit: 200 and
                // 101 give 301 >> 1 = 150.
                for (size_t x = bp; x < n; ++x)
                    row[x] = static_cast<uint8_t>(row[x] + ((row[x - bp] + prev[x]) >> 1));
            } else {
                for (size_t x = bp; x < n; ++x) row[x] = static_cast<uint8_t>(row[x] + (row[x - bp] >> 1));
            }
            break;
        case 4:
            if (prev) {
                // For the first pixel left and upper left are zero, and the Paeth choice then
                // always equals the byte above.
                for (size_t x = 0; x < bp && x < n; ++x) row[x] = static_cast<uint8_t>(row[x] + prev[x]);
                for (size_t x = bp; x < n; ++x)
                    row[x] = static_cast<uint8_t>(row[x] + zr_png_paeth(row[x - bp], prev[x], prev[x - bp]));
            } else {
                // Without a row above, Paeth always picks the left byte.
                for (size_t x = bp; x < n; ++x) row[x] = static_cast<uint8_t>(row[x] + row[x - bp]);
            }
            break;
        default:
            break;
    }
}

// Spreads the packed pixels of one pass row over the columns named by the mask. Other columns are
// left untouched, because they may hold pixels of earlier passes. Here k counts pixels taken from
// the pass row and x counts columns of the picture.
void zr_png_expand_pass(uint8_t *image_row, const uint8_t *pass_row, int bits_per_pixel, int width,
                        int column_mask) {
    size_t k = 0;
    if (bits_per_pixel >= 8) {
        const size_t bytes = static_cast<size_t>(bits_per_pixel / 8);
        for (int x = 0; x < width; ++x) {
            if (!(column_mask & (1 << (x & 7)))) continue;
            std::memcpy(image_row + static_cast<size_t>(x) * bytes, pass_row + k * bytes, bytes);
            ++k;
        }
        return;
    }
    const int bits = bits_per_pixel;
    const int value_mask = (1 << bits) - 1;
    for (int x = 0; x < width; ++x) {
        if (!(column_mask & (1 << (x & 7)))) continue;
        // Source and target pixels usually sit at different bit positions. With 2-bit pixels and
        // mask 0x44, column 6 is the second pass pixel (k = 1): it is read with shift 8 - 2 - 2 =
        // 4 from byte 0 and goes to bit 12, which is byte 1 with shift 2.
        size_t sbit = k * static_cast<size_t>(bits);
        int v = (pass_row[sbit / 8] >> (8 - bits - static_cast<int>(sbit % 8))) & value_mask;
        size_t dbit = static_cast<size_t>(x) * static_cast<size_t>(bits);
        int shift = 8 - bits - static_cast<int>(dbit % 8);
        uint8_t &d = image_row[dbit / 8];
        // Only this pixel's bits are cleared and set, since its neighbours in the byte can come
        // from other passes.
        d = static_cast<uint8_t>((d & ~(value_mask << shift)) | (v << shift));
        ++k;
    }
}

// Returns a new block of height rows of row_bytes each, which the caller must free, or null. The
// inflated data is only read and stays with the caller.
uint8_t *zr_png_decode_pixels(int interlace, const ZR_PNG_IMAGE *image, const uint8_t *inflated,
                              size_t length) {
    const size_t rb = image->row_bytes;
    const size_t bytes = rb * static_cast<size_t>(image->height);
    if (bytes == 0 || bytes > ZR_PNG_MAX_BYTES) return nullptr;
    uint8_t *pixels = static_cast<uint8_t *>(zr_mem_malloc(bytes));
    if (!pixels) return nullptr;
    size_t pos = 0;
    if (interlace == 0) {
        // One test covers all rows, so the loop below needs no further length checks.
        if (length < static_cast<size_t>(image->height) * (rb + 1)) {
            zr_mem_free(pixels);
            return nullptr;
        }
        for (int y = 0; y < image->height; ++y) {
            uint8_t *row = pixels + static_cast<size_t>(y) * rb;
            int type = inflated[pos];
            std::memcpy(row, inflated + pos + 1, rb);
            pos += rb + 1;
            // The row above is taken from the output block, where the previous turn has already
            // restored it. The filters need the restored bytes, not those in the stream.
            zr_png_unfilter_row(type, row, y ? row - rb : nullptr, rb, image->pixel_bytes);
        }
        return pixels;
    }
    // Pixels under 8 bits are merged into bytes that are read first, so the block has to start
    // with defined contents. This also leaves the padding bits at the row ends zero.
    std::memset(pixels, 0, bytes);
    // Two full-width rows are enough: a pass row is never wider than a picture row, and the
    // filters look back only one row.
    uint8_t *work = static_cast<uint8_t *>(zr_mem_malloc(2 * rb));
    if (!work) {
        zr_mem_free(pixels);
        return nullptr;
    }
    for (const Pass &p : kPasses) {
        const size_t pw = pass_count(image->width, p.col0, p.col_step);
        const size_t ph = pass_count(image->height, p.row0, p.row_step);
        if (!pw || !ph) continue;
        const size_t prb = row_bytes_of(image->bits_per_pixel, pw);
        // Filtering starts afresh in each pass, so its first row has no row above, even when an
        // earlier pass has left one in the work block.
        uint8_t *cur = work, *prev = nullptr;
        for (size_t r = 0; r < ph; ++r) {
            // The position only moves after this test has succeeded, so it never exceeds the
            // length and the subtraction cannot wrap.
            if (length - pos < prb + 1) {
                zr_mem_free(work);
                zr_mem_free(pixels);
                return nullptr;
            }
            int type = inflated[pos];
            std::memcpy(cur, inflated + pos + 1, prb);
            pos += prb + 1;
            zr_png_unfilter_row(type, cur, prev, prb, image->pixel_bytes);
            // Turns the pass row number into a picture row: with first row 2 and step 4, row 1 of
            // the pass is row 6 of the picture.
            size_t y = static_cast<size_t>(p.row0) + r * static_cast<size_t>(p.row_step);
            zr_png_expand_pass(pixels + y * rb, cur, image->bits_per_pixel, image->width, p.mask);
            // The row just restored becomes the one above, and the other half of the work block is
            // overwritten next.
            prev = cur;
            cur = cur == work ? work + rb : work;
        }
    }
    zr_mem_free(work);
    return pixels;
}

namespace {

// Grey, grey and alpha, and 16-bit samples become 8-bit indexed (a grey ramp), RGBA or RGB
// pixels. Returns the new block (the raw one is freed) and the depth, or NULL.
uint8_t *normalise(const ZR_PNG_IMAGE &img, uint8_t *raw, int &bpp) {
    // The caller gives up raw in every case: it is either returned unchanged or freed, also when
    // the allocation fails.
    const int ct = img.color_type, depth = img.bit_depth;
    int out_bytes;
    if (ct == 0) {
        if (depth == 8) {
            // An 8-bit grey sample already serves as an index into the grey ramp, so no copy is
            // needed.
            bpp = 8;
            return raw;
        }
        out_bytes = 1;
    } else if (ct == 4) {
        out_bytes = 4;
    } else if (depth == 16) {
        out_bytes = ct == 2 ? 3 : 4;
    } else {
        // Indexed pixels keep their depth of 1, 2, 4 or 8 bits here, and 8-bit RGB and RGBA pass
        // through too.
        bpp = img.bits_per_pixel;
        return raw;
    }
    const size_t w = static_cast<size_t>(img.width), h = static_cast<size_t>(img.height);
    // Output rows follow each other without padding, unlike raw rows, whose stride is row_bytes.
    uint8_t *out = static_cast<uint8_t *>(zr_mem_malloc(w * h * static_cast<size_t>(out_bytes)));
    if (!out) {
        zr_mem_free(raw);
        return nullptr;
    }
    const int channels = zr_png_channels(ct, depth);
    uint8_t *o = out;
    for (size_t y = 0; y < h; ++y) {
        const uint8_t *row = raw + y * img.row_bytes;
        for (size_t x = 0; x < w; ++x) {
            if (ct == 4) {
                uint8_t g = sample8(row, x * 2, depth), a = sample8(row, x * 2 + 1, depth);
                *o++ = g;
                *o++ = g;
                *o++ = g;
                *o++ = a;
            } else {
                // In this branch the channel count equals out_bytes: 1 for grey, 3 for RGB and 4
                // for RGBA.
                for (int c = 0; c < channels; ++c)
                    *o++ = sample8(row, x * static_cast<size_t>(channels) + static_cast<size_t>(c), depth);
            }
        }
    }
    zr_mem_free(raw);
    bpp = out_bytes * 8;
    return out;
}

int read_png(ZR_BITMAP *bitmap, ZR_PNG_SOURCE *src, uint8_t options) {
    std::memset(bitmap, 0, sizeof *bitmap);
    if (zr_png_check_signature(src) != 0) return 0;
    z_stream stream;
    std::memset(&stream, 0, sizeof stream);
    stream.zalloc = heap_alloc;
    stream.zfree = heap_free;
    if (inflateInit(&stream) != Z_OK) return 0;

    ZR_PNG_HEADER header{};
    // These flags carry the state from chunk to chunk. stream_done means that no more image data
    // is wanted, while ended means that the closing chunk was seen; neither one alone proves the
    // picture complete.
    bool have_header = false, ok = true, ended = false, stream_done = false;
    ZR_PALETTE *palette = nullptr;
    uint8_t *inflated = nullptr;
    size_t need = 0, filled = 0, capacity = 0;
    // The loop also ends quietly when the source runs out after a whole chunk. A missing IEND is
    // therefore accepted, as long as enough image data arrived.
    while (ok && !ended && src->pos < src->size) {
        ZR_PNG_CHUNK chunk;
        if (!zr_png_read_chunk(src, &chunk)) {
            ok = false;
            break;
        }
        if (same(chunk.type, "IHDR")) {
            // A second header is refused, because need and the buffer were sized from the first.
            if (have_header || !zr_png_parse_ihdr(&header, chunk.data, chunk.length)) {
                ok = false;
            } else {
                have_header = true;
                need = zr_png_data_size(&header);
                if (!need || header.filter != 0) ok = false;
            }
        } else if (same(chunk.type, "PLTE")) {
            // Only the first palette counts.
            if ((options & ZR_BIT_LOAD_PALETTE) && have_header && header.color_type == 3 && !palette) {
                palette = zr_pal_alloc(nullptr);
                if (!palette) {
                    ok = false;
                } else {
                    // At most 768 bytes are taken, which is 256 entries of three bytes. A shorter
                    // chunk fills only the first entries.
                    size_t n =
                        static_cast<size_t>(chunk.length) < 768 ? static_cast<size_t>(chunk.length) : 768;
                    if (n) std::memcpy(palette->colors, chunk.data, n);
                }
            }
        } else if (same(chunk.type, "IDAT")) {
            if (!have_header) {
                ok = false;
            } else if (!stream_done && chunk.length > 0) {
                // The same stream is kept across chunks, so compressed data split over several
                // IDAT chunks continues where the last one stopped.
                stream.next_in = chunk.data;
                stream.avail_in = static_cast<uInt>(chunk.length);
                while (ok && stream.avail_in > 0 && filled < need) {
                    // The buffer doubles up to what the header needs, and never grows past it.
                    if (filled == capacity) {
                        // For a need of 100000 bytes the capacity goes from 65536 straight to
                        // 100000, not to 131072.
                        size_t grown = capacity ? capacity * 2 : kFirstInflate;
                        if (grown > need) grown = need;
                        // The result goes into a separate pointer first, so that on failure the
                        // old block can still be freed at the end.
                        void *p = zr_mem_realloc(inflated, grown);
                        if (!p) {
                            ok = false;
                            break;
                        }
                        inflated = static_cast<uint8_t *>(p);
                        capacity = grown;
                    }
                    // The output pointer is set anew each turn, because growing the buffer may
                    // have moved it.
                    stream.next_out = inflated + filled;
                    stream.avail_out = static_cast<uInt>(capacity - filled);
                    int rc = inflate(&stream, Z_NO_FLUSH);
                    filled = capacity - stream.avail_out;
                    if (rc != Z_OK) {
                        stream_done = true;  // the end of the data, or data that cannot go on
                        break;
                    }
                }
                // Once the picture is full, any further image data is skipped.
                if (filled >= need) stream_done = true;
            }
        } else if (same(chunk.type, "IEND")) {
            ended = true;
        }
        // Reached for failed chunks too, since the breaks above leave only the inner loop.
        zr_png_free_chunk(&chunk);
    }
    inflateEnd(&stream);
    // This is where completeness is decided. An indexed picture without a palette fails only if
    // the caller asked for one.
    if (!ok || !have_header || filled < need || !inflated ||
        (header.color_type == 3 && (options & ZR_BIT_LOAD_PALETTE) && !palette)) {
        if (inflated) zr_mem_free(inflated);
        zr_pal_free(palette);
        return 0;
    }
    ZR_PNG_IMAGE img{};
    const int channels = zr_png_channels(header.color_type, header.bit_depth);
    img.width = static_cast<int16_t>(header.width);
    img.height = static_cast<int16_t>(header.height);
    img.bit_depth = header.bit_depth;
    img.bits_per_pixel = channels * header.bit_depth;
    // Rounded up for the filters: a 1-bit pixel counts as 1 byte and a 16-bit RGB pixel as 6.
    img.pixel_bytes = (img.bits_per_pixel + 7) / 8;
    img.row_bytes = row_bytes_of(img.bits_per_pixel, header.width);
    img.color_type = header.color_type;
    uint8_t *raw = zr_png_decode_pixels(header.interlace, &img, inflated, filled);
    zr_mem_free(inflated);
    int bpp = 0;
    uint8_t *pixels = raw ? normalise(img, raw, bpp) : nullptr;
    if (!pixels) {
        zr_pal_free(palette);
        return 0;
    }
    // Grey pictures carry no palette of their own, so entry i is made the colour (i, i, i) to
    // match the pixel values.
    if (header.color_type == 0 && (options & ZR_BIT_LOAD_PALETTE)) {
        palette = zr_pal_alloc(nullptr);
        if (!palette) {
            zr_mem_free(pixels);
            return 0;
        }
        for (int i = 0; i < 256; ++i) std::memset(palette->colors + i * 3, i, 3);
    }
    // The bitmap is filled only after every step has succeeded; until then it stays zeroed from
    // the start of the function.
    bitmap->w = bitmap->width = img.width;
    bitmap->h = bitmap->height = img.height;
    bitmap->bpp = static_cast<int16_t>(bpp);
    bitmap->palette = palette;
    bitmap->pixels = pixels;
    return 1;
}

}  // namespace

// The bitmap is cleared before the data is tested, so a failed call leaves it empty. The data is
// only borrowed for the duration of the call.
int zr_bit_read_png(ZR_BITMAP *bitmap, const uint8_t *data, size_t size, uint8_t options) {
    if (!bitmap) return 0;
    std::memset(bitmap, 0, sizeof *bitmap);
    if (!data) return 0;
    ZR_PNG_SOURCE src{nullptr, data, size, 0};
    return read_png(bitmap, &src, options);
}

int zr_bit_load_png(ZR_BITMAP *bitmap, const char *name, uint8_t options) {
    if (!bitmap) return 0;
    std::memset(bitmap, 0, sizeof *bitmap);
    ZR_IO_FILE *f = name ? zr_io_fopen(name, "rb") : nullptr;
    if (!f) return 0;
    // The size stays -1 if the seek fails, which the test for a positive size then catches along
    // with empty files.
    long size = -1;
    if (zr_io_fseek(f, 0, SEEK_END) == 0) size = zr_io_ftell(f);
    int result = 0;
    // Seeking back to the start is required, because the source begins at position 0 and tracks
    // the file from there.
    if (size > 0 && zr_io_fseek(f, 0, SEEK_SET) == 0) {
        ZR_PNG_SOURCE src{f, nullptr, static_cast<size_t>(size), 0};
        result = read_png(bitmap, &src, options);
        // Blocks are labelled with the file name only after success, when the bitmap really holds
        // them.
        if (result && g_zr_dsp_state.tagging) {
            zr_mem_name(bitmap->pixels, name);
            if (bitmap->palette) zr_mem_name(bitmap->palette, name);
        }
    }
    zr_io_fclose(f);
    return result;
}
