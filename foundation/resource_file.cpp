// The resource file's index: trailer, scrambled table of content and the in-memory index.
#include <climits>
#include <cstring>

#include "foundation/zr_io.h"
#include "foundation/zr_io_internal.h"
#include "foundation/zr_mem.h"
#include "platform/pl.h"

namespace {

// Loads the resource file's index by working backwards from the end of the file: the trailer gives
// the table's offset, its entry count and the key byte, and the table is then read, unscrambled
// with XOR and parsed. Numbers are assembled byte by byte, low byte first, so neither alignment
// nor the machine's byte order matters. The index entries point into the table buffer instead of
// copying it, so both blocks must live and be released together. Loading drops the previous index
// first and publishes the new one in g_zr_io only after the checks pass.
std::uint32_t get_u32(const std::uint8_t *p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

}  // namespace

// Reads 13 bytes: three 32-bit numbers, then the key byte. A dropped entry has a null block and
// must not be passed here.
ZR_IO_ENTRY_BLOCK zr_io_decode_block(const std::uint8_t *block) {
    ZR_IO_ENTRY_BLOCK b;
    b.offset = get_u32(block);
    b.size = get_u32(block + 4);
    b.reserved = get_u32(block + 8);
    b.key = block[12];
    return b;
}

int zr_io_parse_trailer(const std::uint8_t *last13, std::uint64_t file_size, ZR_IO_TRAILER *out) {
    // A file too short to hold its own trailer is no resource file.
    if (file_size <= 8 || file_size < ZR_IO_TRAILER_SIZE) return 0;
    ZR_IO_TRAILER t;
    t.magic = get_u32(last13);
    t.toc_offset = get_u32(last13 + 4);
    t.count = get_u32(last13 + 8);
    t.key = last13[12];
    if (t.magic != ZR_IO_MAGIC) return 0;
    // The length test above keeps this subtraction from wrapping. With a 13-byte trailer in a
    // 100-byte file, offset 86 passes and 87 fails, so the table has at least one byte. out is
    // written only on success.
    if (t.toc_offset >= file_size - ZR_IO_TRAILER_SIZE) return 0;
    *out = t;
    return 1;
}

// A record is two NUL-terminated names followed by a fixed-size block. index needs count + 1
// slots, the last for the end mark.
int zr_io_parse_toc(char *toc, std::uint32_t toc_size, std::uint32_t count, ZR_IO_TOC_ENTRY *index) {
    std::uint32_t at = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        char *names[2];
        for (char *&n : names) {
            if (at >= toc_size) return 0;
            // The search is limited to the bytes left, so a name without its NUL fails instead of
            // running past the buffer.
            void *nul = std::memchr(toc + at, 0, toc_size - at);
            if (!nul) return 0;
            n = toc + at;
            at = static_cast<std::uint32_t>(static_cast<char *>(nul) - toc) + 1;
        }
        // at is at most toc_size here, so the subtraction cannot wrap.
        if (toc_size - at < ZR_IO_BLOCK_SIZE) return 0;
        // Upper-cases the names inside the table buffer itself.
        pl::crt_strupr(names[0]);
        pl::crt_strupr(names[1]);
        index[i].name = names[0];
        index[i].alt_name = names[1];
        index[i].block = reinterpret_cast<const std::uint8_t *>(toc + at);
        at += ZR_IO_BLOCK_SIZE;
    }
    // A null name ends the index; a dropped entry keeps its name and loses only its block.
    index[count] = ZR_IO_TOC_ENTRY{nullptr, nullptr, nullptr};
    return 1;
}

void zr_io_release_index() {
    if (g_zr_io.toc) zr_mem_free(g_zr_io.toc);
    if (g_zr_io.index) zr_mem_free(g_zr_io.index);
    g_zr_io.toc = nullptr;
    g_zr_io.index = nullptr;
    g_zr_io.toc_size = 0;
    g_zr_io.count = 0;
}

int zr_io_load_index() {
    zr_io_release_index();
    const char *name = g_zr_io.settings->resource_file;
    // The one box of a missing resource file is the report below, not the open's own.
    std::int32_t report_open = g_zr_io_report_open;
    g_zr_io_report_open = 0;
    ZR_IO_FILE *f = zr_io_fopen(name, "rb");
    g_zr_io_report_open = report_open;
    if (!f) {
        zr_io_detail("%s", name);
        zr_io_report(ZR_IO_ERR_OPEN, true);
        return 0;
    }

    bool ok = false;
    char *toc = nullptr;
    ZR_IO_TOC_ENTRY *index = nullptr;
    do {
        if (zr_io_fseek(f, 0, SEEK_END) != 0) break;
        long size = zr_io_ftell(f);
        // Also catches the -1 of a failed ftell.
        if (size < static_cast<long>(ZR_IO_TRAILER_SIZE)) break;
        std::uint8_t last[ZR_IO_TRAILER_SIZE];
        if (zr_io_fseek(f, size - static_cast<long>(ZR_IO_TRAILER_SIZE), SEEK_SET) != 0) break;
        if (zr_io_fread(last, 1, sizeof last, f) != sizeof last) break;
        ZR_IO_TRAILER t;
        if (!zr_io_parse_trailer(last, static_cast<std::uint64_t>(size), &t)) break;
        std::uint64_t toc_size = static_cast<std::uint64_t>(size) - t.toc_offset - ZR_IO_TRAILER_SIZE;
        // Each record takes at least two NULs and its block, so the table bounds the count before
        // anything is allocated for it.
        if (t.count > toc_size / ZR_IO_MIN_RECORD) break;
        // One slot more than the count, for the end mark, computed in 64 bits so that a large
        // count cannot wrap.
        std::uint64_t index_bytes = (static_cast<std::uint64_t>(t.count) + 1) * sizeof(ZR_IO_TOC_ENTRY);
        if (toc_size > INT_MAX || index_bytes > INT_MAX) break;
        toc = static_cast<char *>(zr_mem_malloc(static_cast<std::size_t>(toc_size > 0 ? toc_size : 1)));
        index = static_cast<ZR_IO_TOC_ENTRY *>(zr_mem_malloc(static_cast<std::size_t>(index_bytes)));
        if (!toc || !index) {
            zr_io_report(ZR_IO_ERR_TOC_MEMORY);
            break;
        }
        std::memset(index, 0, static_cast<std::size_t>(index_bytes));
        if (zr_io_fseek(f, static_cast<long>(t.toc_offset), SEEK_SET) != 0) break;
        if (zr_io_fread(toc, 1, static_cast<std::size_t>(toc_size), f) != toc_size) break;
        // Must run before parsing: the NULs that end the names appear only now, wherever a stored
        // byte equals the key.
        for (std::uint64_t i = 0; i < toc_size; ++i) toc[i] = static_cast<char>(toc[i] ^ t.key);
        if (!zr_io_parse_toc(toc, static_cast<std::uint32_t>(toc_size), t.count, index)) break;
        // An entry's data must lie in the data area before the table. A damaged entry is dropped on
        // its own, reported once, and the rest of the index stays.
        for (std::uint32_t i = 0; i < t.count; ++i) {
            ZR_IO_ENTRY_BLOCK b = zr_io_decode_block(index[i].block);
            // The sum is made in 64 bits. Offset 0xFFFFFFF0 with size 0x20 gives 0x100000010,
            // where 32 bits would wrap to 0x10 and pass.
            if (static_cast<std::uint64_t>(b.offset) + b.size <= t.toc_offset) continue;
            index[i].block = nullptr;
            zr_io_detail("%s", index[i].name);
            zr_io_report(ZR_IO_ERR_RESOURCE_OPEN);
        }
        // From here g_zr_io owns both blocks; until now a failure leaves them to the cleanup
        // below.
        g_zr_io.toc = toc;
        g_zr_io.toc_size = static_cast<std::uint32_t>(toc_size);
        g_zr_io.index = index;
        g_zr_io.count = t.count;
        ok = true;
    } while (false);
    zr_io_fclose(f);
    // Every break above lands here with ok still false. Running out of memory therefore reports
    // twice, first its own message and then this general one.
    if (!ok) {
        if (toc) zr_mem_free(toc);
        if (index) zr_mem_free(index);
        zr_io_report(ZR_IO_ERR_RESOURCE_INIT);
        return 0;
    }
    return 1;
}
