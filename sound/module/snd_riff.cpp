// The RIFF walker and the WAVE file functions over the platform's files: descend into "RIFF"
// "WAVE", find a chunk by id among its neighbours (each chunk's size checked against what holds
// it), read the PCM format, find "data" and read it piece by piece.
#include <cstdio>
#include <cstring>

#include "foundation/zr_mem.h"
#include "platform/pl.h"
#include "sound/module/snd_internal.h"

// Opens WAVE files and hands out their format and samples, with one chunk search shared by disk
// files and byte images through a read callback. A caller opens first, which fills the format and
// the outer chunk, then seeks to the data, then reads until nothing more comes; the whole-file
// loader runs these steps itself. The outer chunk from the open bounds the later search, and the
// data chunk's size counts down as bytes are read. The handle owns the open file until it is
// closed.
struct ZR_SND_MMIO {
    std::FILE *file;
    std::uint32_t size;  // bytes in the file
};

namespace {

enum : int { kOk = 0, kOpen = 257, kFormat = 258, kNotFound = 259, kRead = 260, kMemory = 261 };

// Packs the first character into the lowest byte, the order le32 uses, so chunk ids compare as
// plain integers: "RIFF" gives 0x46464952.
constexpr std::uint32_t fourcc(const char *s) {
    return static_cast<std::uint32_t>(static_cast<std::uint8_t>(s[0])) |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(s[1])) << 8 |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(s[2])) << 16 |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(s[3])) << 24;
}

std::uint32_t le32(const std::uint8_t *p) {
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
std::uint16_t le16(const std::uint8_t *p) {
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

// Walks the chunks in [from, to): `read(pos, buf, n)` gives n bytes at pos or false. A chunk whose
// size runs past `to` is cut to what is there; chunks of odd size are followed by a pad byte.
template <class Read>
int walk(Read read, std::uint32_t from, std::uint32_t to, std::uint32_t id, ZR_SND_CHUNK *out) {
    // The position is 64-bit because a chunk may declare nearly 4 GB; in 32 bits the step to the
    // next chunk could wrap round and revisit earlier ones.
    std::uint64_t pos = from;
    while (pos + 8 <= to) {
        std::uint8_t h[12];
        if (!read(static_cast<std::uint32_t>(pos), h, 8)) return 1;
        std::uint32_t cid = le32(h), size = le32(h + 4);
        std::uint64_t left = to - (pos + 8);
        if (cid == id) {
            out->id = cid;
            // With to = 100 and a chunk at 40 declaring 80 bytes, left is 52 and the size given
            // out is 52.
            out->size = size > left ? static_cast<std::uint32_t>(left) : size;
            out->data_offset = static_cast<std::uint32_t>(pos + 8);
            out->form = 0;
            if ((id == fourcc("RIFF") || id == fourcc("LIST")) && out->size >= 4 &&
                read(static_cast<std::uint32_t>(pos + 8), h + 8, 4))
                out->form = le32(h + 8);
            return 0;
        }
        // The step uses the declared size, not the cut one, so an overlong chunk ends the loop. A
        // 5-byte chunk at 12 puts the next header at 12 + 8 + 5 + 1 = 26.
        pos += 8 + static_cast<std::uint64_t>(size) + (size & 1);
    }
    return 1;
}

// Seeks before each read, so the walk does not depend on where the last one stopped; a short read
// counts as failure.
bool file_read(ZR_SND_MMIO *m, std::uint32_t pos, std::uint8_t *buf, std::uint32_t n) {
    return std::fseek(m->file, static_cast<long>(pos), SEEK_SET) == 0 && std::fread(buf, 1, n, m->file) == n;
}

}  // namespace

int zr_snd_riff_find(const std::uint8_t *image, std::uint32_t from, std::uint32_t to, std::uint32_t id,
                     ZR_SND_CHUNK *out) {
    if (!image || !out || from > to) return 1;
    return walk(
        [&](std::uint32_t pos, std::uint8_t *buf, std::uint32_t n) {
            // Testing pos first keeps to - pos from wrapping below zero.
            if (pos > to || n > to - pos) return false;
            std::memcpy(buf, image + pos, n);
            return true;
        },
        from, to, id, out);
}

// Either argument may be null, or point to null, to leave that part alone; what is released is set
// to null, so a second call does nothing.
int zr_snd_mmio_close(ZR_SND_MMIO **file, pl::WaveFormat **format) {
    if (format && *format) {
        snd_mem_free(*format);
        *format = nullptr;
    }
    if (file && *file) {
        std::fclose((*file)->file);
        delete *file;
        *file = nullptr;
    }
    return kOk;
}

// On success the caller owns both the handle and the format and releases them with
// zr_snd_mmio_close; on failure after the file has opened, both are released here.
int zr_snd_mmio_open_wave(const char *name, ZR_SND_MMIO **out, pl::WaveFormat **format, ZR_SND_CHUNK *riff) {
    if (!out || !format || !riff || !name) return kOpen;
    *out = nullptr;
    *format = nullptr;
    std::FILE *f = pl::fopen(name, "rb");
    if (!f) return kOpen;
    auto *m = new ZR_SND_MMIO{f, 0};
    if (std::fseek(f, 0, SEEK_END) == 0) {
        long end = std::ftell(f);
        // A failed or out-of-range length becomes 0, so the walk finds no chunk and the open ends
        // in kFormat.
        m->size = end > 0 && end < 0x7FFFFFFF ? static_cast<std::uint32_t>(end) : 0;
    }
    auto read = [m](std::uint32_t pos, std::uint8_t *buf, std::uint32_t n) {
        return file_read(m, pos, buf, n);
    };
    int err = kFormat;
    ZR_SND_CHUNK fmt{};
    std::uint8_t b[16];
    // The inner search starts 4 bytes into the RIFF data, past the form type. A matching form also
    // proves that the RIFF size is at least 4, so the range cannot be reversed.
    if (walk(read, 0, m->size, fourcc("RIFF"), riff) == 0 && riff->form == fourcc("WAVE") &&
        walk(read, riff->data_offset + 4, riff->data_offset + riff->size, fourcc("fmt "), &fmt) == 0 &&
        fmt.size >= 16 && read(fmt.data_offset, b, 16)) {
        auto *wf = static_cast<pl::WaveFormat *>(zr_mem_malloc(sizeof(pl::WaveFormat)));
        if (!wf) {
            err = kMemory;
        } else {
            wf->tag = le16(b);
            wf->channels = le16(b + 2);
            wf->rate = le32(b + 4);
            wf->avg_bytes = le32(b + 8);
            wf->block_align = le16(b + 12);
            wf->bits = le16(b + 14);
            *format = wf;
            *out = m;
            return kOk;
        }
    }
    zr_snd_mmio_close(&m, format);
    return err;
}

// Can be called again to rewind: the search starts over from the RIFF chunk and refills data with
// the full size.
int zr_snd_mmio_seek_data(ZR_SND_MMIO **file, ZR_SND_CHUNK *data, ZR_SND_CHUNK *riff) {
    if (!file || !*file || !data || !riff) return kRead;
    ZR_SND_MMIO *m = *file;
    auto read = [m](std::uint32_t pos, std::uint8_t *buf, std::uint32_t n) {
        return file_read(m, pos, buf, n);
    };
    if (walk(read, riff->data_offset + 4, riff->data_offset + riff->size, fourcc("data"), data) != 0)
        return kNotFound;
    // zr_snd_mmio_read continues from the file's current position, so it has to stand on the first
    // data byte here.
    if (std::fseek(m->file, static_cast<long>(data->data_offset), SEEK_SET) != 0) return kRead;
    return kOk;
}

// data->size holds what is still unread. With 1000 bytes left, two requests for 600 give 600 and
// then 400, both kOk; a third gives 0, also kOk, so the end shows in *read and not in the result.
int zr_snd_mmio_read(ZR_SND_MMIO *file, unsigned bytes, std::uint8_t *buffer, ZR_SND_CHUNK *data,
                     unsigned *read) {
    if (read) *read = 0;
    if (!file || !buffer || !data) return kRead;
    unsigned n = bytes < data->size ? bytes : data->size;
    std::size_t got = n ? std::fread(buffer, 1, n, file->file) : 0;
    data->size -= static_cast<std::uint32_t>(got);
    if (read) *read = static_cast<unsigned>(got);
    return got == n ? kOk : kRead;
}

int zr_snd_mmio_load_wave(const char *name, unsigned *size, std::uint8_t **data, pl::WaveFormat **format) {
    if (!size || !data || !format) return kRead;
    *size = 0;
    *data = nullptr;
    ZR_SND_MMIO *m = nullptr;
    ZR_SND_CHUNK riff{}, chunk{};
    int err = zr_snd_mmio_open_wave(name, &m, format, &riff);
    if (err) return err;
    err = zr_snd_mmio_seek_data(&m, &chunk, &riff);
    // An empty data chunk still gets one byte, so a null pointer can only mean that the allocation
    // failed.
    if (!err) {
        *data = static_cast<std::uint8_t *>(zr_mem_malloc(chunk.size ? chunk.size : 1));
        if (!*data) err = kMemory;
    }
    unsigned got = 0;
    if (!err) err = zr_snd_mmio_read(m, chunk.size, *data, &chunk, &got);
    if (err) {
        snd_mem_free(*data);
        *data = nullptr;
        zr_snd_mmio_close(&m, format);
        return err;
    }
    *size = got;
    // The null format argument closes the file but leaves the format with the caller, who now owns
    // it along with the data.
    zr_snd_mmio_close(&m, nullptr);
    return kOk;
}
