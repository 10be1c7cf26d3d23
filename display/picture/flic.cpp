// FLIC player. The whole file stays in memory; every length read from it is checked against the
// end of its chunk, the frame buffer and the palette before it is used.
#include <cstdio>
#include <cstring>

#include "display/picture/zr_dsp_state.h"
#include "display/picture/zr_flic.h"
#include "foundation/zr_io.h"
#include "foundation/zr_mem.h"
#include "platform/pl.h"

namespace {

// The first pair is compared with the file header's magic word, the second with the type word of a
// top-level chunk. The sub-chunk types inside a frame are plain numbers in apply_frame.
constexpr uint16_t kMagicFli = 0xAF11, kMagicFlc = 0xAF12;
constexpr uint16_t kPrefix = 0xF100, kFrame = 0xF1FA;

// Values are put together byte by byte, low byte first, so p needs no alignment and the host's
// byte order doesn't matter. The caller must have checked that the bytes exist.
uint16_t le16(const uint8_t *p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}
uint32_t le32(const uint8_t *p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// Bounded reader over one sub-chunk.
struct In {
    // pos never passes n. A read that doesn't fit clears ok, which is never set again, and yields
    // 0 or null. Loops can therefore read first and test ok afterwards, but must test it before
    // they trust a value.
    const uint8_t *p;
    size_t n, pos = 0;
    bool ok = true;
    uint8_t u8() {
        if (pos >= n) {
            ok = false;
            return 0;
        }
        return p[pos++];
    }
    uint16_t u16() {
        if (n - pos < 2 || pos > n) {
            ok = false;
            pos = n;
            return 0;
        }
        uint16_t v = le16(p + pos);
        pos += 2;
        return v;
    }
    // Hands out k bytes in place, without copying; the pointer is good as long as the chunk's data
    // is. Asking for 0 bytes succeeds, so null means only that the data ran short.
    const uint8_t *take(size_t k) {
        if (pos > n || n - pos < k) {
            ok = false;
            pos = n;
            return nullptr;
        }
        const uint8_t *r = p + pos;
        pos += k;
        return r;
    }
};

// The packets of one line of a delta chunk: a column skip byte and a signed count byte, positive
// for that many literal units, negative for one unit repeated. A unit is a pixel in byte deltas and
// a pixel pair in word deltas. False when a packet would leave the row.
bool line_packets(In &in, uint8_t *row, size_t w, int packets, size_t unit) {
    // x counts bytes, not units, and carries on from packet to packet. With unit 2, a skip of 4
    // followed by count -3 reads one pair and writes it to bytes 4 to 9, leaving x at 10.
    size_t x = 0;
    for (int k = 0; k < packets && in.ok; ++k) {
        x += in.u8();
        int count = static_cast<int8_t>(in.u8());
        // Running out of data leaves the loop but still returns true; callers have to look at
        // in.ok as well as at the result.
        if (!in.ok) break;
        size_t len = unit * static_cast<size_t>(count >= 0 ? count : -count);
        // x is compared with w first, because w - x would wrap to a huge value if the skip had
        // already gone past the row.
        if (x > w || len > w - x) return false;
        const uint8_t *src = in.take(count >= 0 ? len : unit);
        if (!src) break;
        if (count >= 0)
            std::memcpy(row + x, src, len);
        else if (unit == 1)
            std::memset(row + x, *src, len);
        else
            for (size_t i = 0; i < len; i += unit) std::memcpy(row + x + i, src, unit);
        x += len;
    }
    return true;
}

// Shared body of both colour chunks: a packet count, then for each packet a number of entries to
// skip, a number to set and their RGB triples. The shift widens the components: 0 keeps full
// bytes, while 2 takes 6-bit values to 8 bits, so 63 becomes 252.
int colors(ZR_FLIC *flic, const uint8_t *data, size_t n, int shift) {
    if (!flic->palette) return 0;
    In in{data, n};
    int packets = in.u16();
    int index = 0;
    for (int k = 0; k < packets && in.ok; ++k) {
        index += in.u8();
        int count = in.u8();
        if (!in.ok) break;
        // A count byte can't hold 256, so 0 stands for the whole palette; it then fits only when
        // index is still 0.
        if (count == 0) count = 256;
        if (index + count > 256) return 0;
        const uint8_t *rgb = in.take(static_cast<size_t>(count) * 3);
        if (!rgb) break;
        for (int i = 0; i < count * 3; ++i)
            flic->palette->colors[index * 3 + i] = static_cast<uint8_t>(rgb[i] << shift);
        index += count;
    }
    flic->palette_changed = 1;
    return in.ok ? 1 : 0;
}

// Whether a chunk of at least 6 bytes starts at p and ends inside the image.
bool chunk_fits(const ZR_FLIC *flic, const uint8_t *p, uint32_t *size, uint16_t *type) {
    // The offset is tested before the subtraction, so that image_size - offset can't wrap, and the
    // 6 header bytes are known to exist before the length is read from them. size and type are
    // written only on success.
    if (!p || p < flic->image) return false;
    size_t offset = static_cast<size_t>(p - flic->image);
    if (offset > flic->image_size || flic->image_size - offset < 6) return false;
    uint32_t s = le32(p);
    if (s < 6 || s > flic->image_size - offset) return false;
    *size = s;
    *type = le16(p + 4);
    return true;
}

// Applies the sub-chunks of one frame chunk; 0 at the first sub-chunk that breaks its bounds.
int apply_frame(ZR_FLIC *flic, const uint8_t *chunk, uint32_t size) {
    // The frame header takes 16 bytes, with the number of sub-chunks at offset 6. Sub-chunks
    // applied before a bad one stay applied, since they write straight into the frame buffer and
    // palette.
    if (size < 16) return 0;
    int count = le16(chunk + 6);
    size_t pos = 16;
    for (int k = 0; k < count; ++k) {
        // pos never exceeds size, because each sub-chunk was checked against the bytes left before
        // pos moved over it; the unsigned subtraction is therefore sound. The least length of 6
        // also keeps the loop moving forward.
        if (size - pos < 6) return 0;
        uint32_t sub = le32(chunk + pos);
        uint16_t type = le16(chunk + pos + 4);
        if (sub < 6 || sub > size - pos) return 0;
        const uint8_t *data = chunk + pos + 6;
        size_t n = sub - 6;
        int ok = 1;
        switch (type) {
            case 4:
                ok = zr_flic_color256(flic, data, n);
                break;
            case 11:
                ok = zr_flic_color64(flic, data, n);
                break;
            case 7:
                ok = zr_flic_delta_flc(flic, data, n);
                break;
            case 12:
                ok = zr_flic_delta_fli(flic, data, n);
                break;
            case 13:
                std::memset(flic->pixels, 0, flic->size);
                break;
            case 15:
                ok = zr_flic_brun(flic, data, n);
                break;
            case 16:
                // An uncompressed frame has to supply every pixel; extra bytes after them are
                // ignored.
                if (n < flic->size) return 0;
                std::memcpy(flic->pixels, data, flic->size);
                break;
            // Sub-chunks of other types are stepped over by their length and don't fail the frame.
            default:
                break;
        }
        if (!ok) return 0;
        pos += sub;
    }
    return 1;
}

// The time left at `now` before the next frame is due; 0 once the frame's delay has passed, and
// before the first frame, which is due at once. Tick counts wrap like u32s.
uint32_t wait_at(const ZR_FLIC *flic, uint32_t now) {
    if (flic->frame == 0) return 0;
    // Unsigned subtraction gives the right distance across a wrap: from 0xFFFFFFF0 to 0x10 is 32
    // ticks, so a delay of 70 leaves 38.
    const uint32_t since = now - flic->last_tick;
    return since < flic->delay ? flic->delay - since : 0;
}

}  // namespace

int zr_flic_color256(ZR_FLIC *flic, const uint8_t *data, size_t n) {
    return colors(flic, data, n, 0);
}
int zr_flic_color64(ZR_FLIC *flic, const uint8_t *data, size_t n) {
    return colors(flic, data, n, 2);
}

// Decodes a whole frame row by row, each row opening with its packet count. The sign works the
// other way round from line_packets: a count of zero or more repeats one byte, a negative one
// copies that many literal bytes. So 5, 9 writes five pixels of 9, and -3 copies the next three
// bytes.
int zr_flic_brun(ZR_FLIC *flic, const uint8_t *data, size_t n) {
    In in{data, n};
    const size_t w = flic->width;
    for (size_t y = 0; y < flic->height && in.ok; ++y) {
        uint8_t *row = flic->pixels + y * w;
        size_t x = 0;
        int packets = in.u8();
        for (int k = 0; k < packets && in.ok; ++k) {
            int count = static_cast<int8_t>(in.u8());
            if (!in.ok) break;
            if (count >= 0) {
                uint8_t v = in.u8();
                // x never exceeds w, since each packet is checked before x grows, so w - x can't
                // wrap.
                if (static_cast<size_t>(count) > w - x) return 0;
                std::memset(row + x, v, static_cast<size_t>(count));
                x += static_cast<size_t>(count);
            } else {
                size_t len = static_cast<size_t>(-count);
                const uint8_t *src = in.take(len);
                if (!src || len > w - x) return 0;
                std::memcpy(row + x, src, len);
                x += len;
            }
        }
    }
    return in.ok ? 1 : 0;
}

// Changes one band of consecutive rows: the first row and the number of rows come first, then a
// packet count byte and packets for each row. Pixels that the packets skip keep their value from
// the previous frame, so frames must be applied in order.
int zr_flic_delta_fli(ZR_FLIC *flic, const uint8_t *data, size_t n) {
    In in{data, n};
    const size_t w = flic->width;
    size_t y = in.u16();
    int lines = in.u16();
    for (int l = 0; l < lines && in.ok; ++l, ++y) {
        if (y >= flic->height) return 0;
        int packets = in.u8();
        if (!line_packets(in, flic->pixels + y * w, w, packets, 1)) return 0;
    }
    return in.ok ? 1 : 0;
}

// Each changed row is led by control words, told apart by their top two bits, until a word with
// both clear gives the packet count. lines counts only rows that carry packets, not the rows
// skipped between them.
int zr_flic_delta_flc(ZR_FLIC *flic, const uint8_t *data, size_t n) {
    In in{data, n};
    const size_t w = flic->width;
    int lines = in.u16();
    size_t y = 0;
    for (int l = 0; l < lines && in.ok; ++l, ++y) {
        int packets = -1;
        while (in.ok) {
            uint16_t word = in.u16();
            if ((word & 0xC000) == 0xC000) {
                // The word is a negative row count: 0xFFFD is -3 and moves y down three rows. y
                // isn't checked here, but before each use as a row.
                y += static_cast<size_t>(-static_cast<int16_t>(word));
            } else if ((word & 0xC000) == 0x8000) {
                if (y >= flic->height) return 0;
                // Packets work in pairs of pixels, so the last pixel of an odd width can't be
                // reached by them; the low byte of this word sets it directly.
                flic->pixels[y * w + w - 1] = static_cast<uint8_t>(word);
            } else if ((word & 0xC000) == 0) {
                // A failed read returns 0 and also lands here, which ends the inner loop; the ok
                // test after it then stops the decoding.
                packets = word;
                break;
            } else {
                return 0;  // 01 in the top bits is not defined
            }
        }
        if (!in.ok) break;
        if (y >= flic->height) return 0;
        if (!line_packets(in, flic->pixels + y * w, w, packets, 2)) return 0;
    }
    return in.ok ? 1 : 0;
}

// Copies everything it needs, so the caller keeps data and name. Neither may belong to the record
// itself, because an open record is closed before they are read. On failure the record is left
// zeroed, apart from a null flic, which is refused at once.
int zr_flic_open_memory(ZR_FLIC *flic, const uint8_t *data, size_t size, const char *name, uint8_t mode) {
    if (!flic) return 0;
    // Only the player's own mark says that the pointers are blocks to release; a record that was
    // never opened may hold anything.
    if (flic->open_mark == ZR_FLIC_OPEN) zr_flic_close(flic);
    std::memset(flic, 0, sizeof *flic);
    if (mode != 1 && mode != 2) return 0;
    // The 128 header bytes are not kept; image starts right after them. The upper limit keeps
    // image_size within 32 bits.
    if (!data || size < 128 || size - 128 > 0x7FFFFFFFu) return 0;
    uint16_t magic = le16(data + 4);
    if (magic != kMagicFli && magic != kMagicFlc) return 0;
    flic->frames = le16(data + 6);
    flic->width = le16(data + 8);
    flic->height = le16(data + 10);
    // The frame is drawn through a bitmap record, whose sizes are int16.
    if (flic->width == 0 || flic->height == 0 || flic->width > 32767 || flic->height > 32767) return 0;
    flic->size = static_cast<uint32_t>(flic->width) * flic->height;
    flic->type = magic == kMagicFli ? 1 : 2;
    flic->depth = 8;
    uint32_t speed = le16(data + 16);
    if (speed == 0) speed = 1;
    // The two types count time differently: type 1 in seventieths of a second, type 2 in
    // milliseconds. A speed of 5 gives 71 ms for type 1 and 5 ms for type 2.
    flic->delay = flic->type == 1 ? speed * 1000 / 70 : speed;
    flic->image_size = static_cast<uint32_t>(size - 128);
    flic->pixels = static_cast<uint8_t *>(zr_mem_malloc(flic->size));
    flic->palette = zr_pal_alloc(nullptr);
    flic->image = static_cast<uint8_t *>(zr_mem_malloc(flic->image_size ? flic->image_size : 1));
    const char *text = name ? name : "";
    size_t len = std::strlen(text);
    flic->name = static_cast<char *>(zr_mem_malloc(len + 1));
    if (!flic->pixels || !flic->palette || !flic->image || !flic->name) {
        // The record was zeroed before the allocations, so close releases just the blocks that
        // were obtained.
        zr_flic_close(flic);
        std::memset(flic, 0, sizeof *flic);
        return 0;
    }
    if (g_zr_dsp_state.tagging) {
        zr_mem_name(flic->pixels, "ZR_DSP flic frame buffer");
        zr_mem_name(flic->image, "ZR_DSP flic image");
    }
    std::memset(flic->pixels, 0, flic->size);
    std::memcpy(flic->image, data + 128, flic->image_size);
    std::memcpy(flic->name, text, len + 1);
    flic->first_frame = flic->next_frame = flic->loop_frame = flic->image;
    flic->open_mark = ZR_FLIC_OPEN;
    return 1;
}

int zr_flic_open(ZR_FLIC *flic, const char *file, uint8_t mode) {
    size_t size = 0;
    uint8_t *data = flic && (mode == 1 || mode == 2) ? zr_bit_read_file(file, &size) : nullptr;
    // Without data the record is still closed and cleared, and the open fails.
    int result = zr_flic_open_memory(flic, data, size, file, mode);
    if (data) zr_mem_free(data);
    return result;
}

uint32_t zr_flic_wait_ms(const ZR_FLIC *flic) {
    return flic ? wait_at(flic, pl::tick_count()) : 0;
}

// Returns 1 only when a frame was applied in full. 0 covers a frame not yet due as well as bad
// data, so it doesn't tell the caller that play has ended. A force of 1 skips the wait.
int zr_flic_next_frame(ZR_FLIC *flic, uint8_t force) {
    if (!flic || !flic->image || !flic->pixels) return 0;
    const uint32_t now = pl::tick_count();
    if (force != 1 && wait_at(flic, now) > 0) return 0;
    // With 3 frames, calls leave frame at 1, 2, 3 and then 1 again, reading from loop_frame once
    // more.
    if (flic->frame >= flic->frames) {
        flic->frame = 1;
        flic->next_frame = flic->loop_frame;
    } else {
        ++flic->frame;
    }
    uint32_t size = 0;
    uint16_t type = 0;
    // A chunk that does not fit the image ends the pass: play goes on from the loop frame.
    for (int attempt = 0; attempt < 2; ++attempt) {
        bool fits = chunk_fits(flic, flic->next_frame, &size, &type);
        if (fits && type == kPrefix) {
            flic->next_frame += size;
            fits = chunk_fits(flic, flic->next_frame, &size, &type);
        }
        if (fits) break;
        // One retry is enough: if the chunk at the loop frame doesn't fit either, another pass
        // would only find the same.
        if (attempt == 1 || flic->next_frame == flic->loop_frame) return 0;
        flic->frame = 1;
        flic->next_frame = flic->loop_frame;
    }
    const uint8_t *chunk = flic->next_frame;
    // The position and the tick move on before the chunk is applied. A chunk that fails or isn't a
    // frame thus uses up one delay, and the next call goes on behind it.
    flic->next_frame += size;
    flic->last_tick = now;
    if (type != kFrame) return 0;
    return apply_frame(flic, chunk, size);
}

void zr_flic_draw(ZR_FLIC *flic, ZR_BITMAP *target, uint8_t mode) {
    if (!flic || !target || !flic->pixels) return;
    ZR_BITMAP frame;
    std::memset(&frame, 0, sizeof frame);
    bool temporary = target->bpp != 8;
    // An 8-bit target is drawn from a record that borrows the player's pixels and palette; other
    // depths get a copy of the pixels. Only the copy may go to zr_bit_free below.
    if (!temporary) {
        frame.width = frame.w = static_cast<int16_t>(flic->width);
        frame.height = frame.h = static_cast<int16_t>(flic->height);
        frame.bpp = 8;
        frame.pixels = flic->pixels;
        frame.palette = flic->palette;
        frame.x = static_cast<int16_t>(target->x + flic->x);
        frame.y = static_cast<int16_t>(target->y + flic->y);
    } else {
        ZR_BIT_RECT r{0, 0, static_cast<int16_t>(flic->width), static_cast<int16_t>(flic->height)};
        if (!zr_bit_alloc(&frame, &r, 8)) return;
        std::memcpy(frame.pixels, flic->pixels, flic->size);
    }
    uint8_t flags = ZR_BIT_SOFTWARE;
    bool same_size = flic->width == static_cast<uint16_t>(target->width) &&
                     flic->height == static_cast<uint16_t>(target->height);
    // Mode 2 stretches only when the sizes differ and otherwise centres like mode 1; any other
    // mode sets neither flag.
    if (mode == 2 && !same_size)
        flags = ZR_BIT_STRETCH | ZR_BIT_SOFTWARE;
    else if (mode == 1 || mode == 2)
        flags = ZR_BIT_CENTER | ZR_BIT_SOFTWARE;
    zr_bit_draw(target, &frame, nullptr, nullptr, flags);
    if (temporary) zr_bit_free(&frame);
}

void zr_flic_clear(ZR_FLIC *flic) {
    if (flic && flic->pixels) std::memset(flic->pixels, 0, flic->size);
}

// Can be called again on a closed record, as the pointers are nulled. It doesn't look at
// open_mark, so the record must have been opened or zeroed before. The palette is released through
// its count and survives if someone else still holds it.
void zr_flic_close(ZR_FLIC *flic) {
    if (!flic) return;
    if (flic->name) zr_mem_free(flic->name);
    if (flic->pixels) zr_mem_free(flic->pixels);
    if (flic->palette) zr_pal_free(flic->palette);
    if (flic->image) zr_mem_free(flic->image);
    flic->name = nullptr;
    flic->pixels = nullptr;
    flic->palette = nullptr;
    flic->image = nullptr;
    flic->first_frame = flic->next_frame = flic->loop_frame = nullptr;
    flic->open_mark = 0;
}

// Frame 0 also makes the next frame due at once. The pixels are left as they are; zr_flic_clear
// blanks them.
void zr_flic_rewind(ZR_FLIC *flic) {
    if (!flic) return;
    flic->frame = 0;
    flic->next_frame = flic->first_frame;
}
