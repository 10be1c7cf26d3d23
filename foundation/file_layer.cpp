// Open-file records, opening through the resource index or the disk, and the stdio-like calls.
#include <cstdarg>
#include <cstring>
#include <string>

#include "foundation/zr_error.h"
#include "foundation/zr_io.h"
#include "foundation/zr_io_internal.h"
#include "foundation/zr_list.h"
#include "foundation/zr_mem.h"
#include "foundation/zr_sink.h"
#include "foundation/zr_string.h"
#include "platform/pl.h"

namespace {

// Offers stdio-like calls over two kinds of file: plain disk files and entries packed inside one
// resource file. zr_io_fopen picks the kind by searching the index first and the disk second, and
// notes it in the record's entry field. Later calls ask packed() and, for a packed entry, shift
// positions by the block's offset, stop at its size and XOR the bytes with its key. The index, the
// list of open records and the counters live in g_zr_io, which zr_io_init sets up and zr_io_deinit
// tears down. The order of these messages must match the ZR_IO_ERR codes, which index them.
const char *g_messages[] = {
    "malloc failed",
    "Could not open file",
    "Could not write to file",
    "Could not read from file",
    "Could not close file",
    "Could not rename file",
    "Could not remove file",
    "Passed NULL file pointer to zr_io_file_deinit",
    "One or more files were not closed",
    "Could not initialize the resource file",
    "Not enough memory for the resource table of content",
    "Could not open file in the resource",
    "",
    "Can't find the section in the string file",
    "Can't find the key in the string file",
    "Size of the key in the string file is greater than the size of the buffer",
    "Not enough free memory",
    "Buffer passed to this function is too small",
    "Invalid mode in call to zr_io_fopen",
    "This file is open in READ_ONLY",
    "This file is open in WRITE_ONLY",
    "Passed a NULL filename to zr_io_ini_set_mode()",
    "Called zr_io_ini_set_mode (KEEP_OPEN) with a file that is already open",
    "Called zr_io_ini_set_mode (KEEP_CLOSE) with a file that is not open",
    "Tried to write past the end of a file in the resource.",
    "Attempting to write into the resource. This is not allowed.",
};

// The first entry from index `from` on whose name or alternative name is `upper` (exact comparison
// of the upper-cased texts); count when there is none. Entries without a block never match.
std::uint32_t find_entry(const std::string &upper, std::uint32_t from) {
    // Starting at a given index lets zr_io_fopen carry on past a match whose resource file would
    // not open.
    for (std::uint32_t i = from; i < g_zr_io.count; ++i) {
        const ZR_IO_TOC_ENTRY &e = g_zr_io.index[i];
        if (e.block && (upper == e.name || upper == e.alt_name)) return i;
    }
    return g_zr_io.count;
}

const char *name_of(const ZR_IO_FILE *f) {
    return f->name ? f->name : "(null)";
}

// Entry numbers start at 1, so a zeroed record counts as a disk file, and with a count of 3 the
// valid numbers are 1 to 3.
bool packed(const ZR_IO_FILE *f) {
    return f->entry > 0 && g_zr_io.index != nullptr && static_cast<std::uint32_t>(f->entry) <= g_zr_io.count;
}

// Position inside a packed entry.
long entry_pos(const ZR_IO_FILE *f, const ZR_IO_ENTRY_BLOCK &b) {
    // With a block offset of 1000 and the stream at 1040 this gives 40. A failed ftell gives a
    // negative result, which the readers treat as the end of the entry.
    return std::ftell(f->stream) - static_cast<long>(b.offset);
}

// Refuses a read on a file opened for writing only.
bool read_refused(ZR_IO_FILE *f, const char *call) {
    if (f->access != 0) return false;
    zr_io_detail("File: %s in %s", name_of(f), call);
    zr_io_report(ZR_IO_ERR_WRITE_ONLY);
    return true;
}

void refuse_packed_write(ZR_IO_FILE *f) {
    // The true below shows this message even when error reporting is switched off.
    zr_io_detail("%s", name_of(f));
    zr_io_report(ZR_IO_ERR_WRITE_RESOURCE, true);
}

}  // namespace

ZR_IO_STATE g_zr_io;
// Zero silences the final open failure in zr_io_fopen; zr_io_exists clears it while it looks for a
// file.
std::int32_t g_zr_io_report_open = 1;

bool zr_io_reporting() {
    return (g_zr_io.settings && g_zr_io.settings->report_errors) || g_zr_error_always;
}

void zr_io_report(int code, bool always) {
    // Fills the registry's globals directly instead of calling zr_error_raise, which would apply
    // the registry's own settings and could not honour the always flag.
    g_zr_error_module = g_zr_io.module;
    g_zr_error_code = code;
    if (always || zr_io_reporting()) zr_error_report();
}

void zr_io_detail(const char *format, ...) {
    std::va_list args;
    va_start(args, format);
    // Formats straight into the shared detail buffer, so the arguments must not point into that
    // buffer; zr_error_set_detail copes with that case.
    std::vsnprintf(g_zr_error_detail, sizeof g_zr_error_detail, format, args);
    va_end(args);
}

ZR_IO_ENTRY_BLOCK zr_io_entry_of(const ZR_IO_FILE *f) {
    // The caller must have checked packed() first: entry 0 would index before the start of the
    // table.
    return zr_io_decode_block(g_zr_io.index[f->entry - 1].block);
}

int zr_io_init(ZR_FILE_CONFIG *settings) {
    g_zr_io.settings = settings;
    // When the registry is full this is -1, and the layer goes on working while its reports show
    // nothing.
    g_zr_io.module = zr_error_register("File I/O", g_messages);
    g_zr_io.files = nullptr;
    zr_list_create(&g_zr_io.files);
    g_zr_io.open_count = 0;
    zr_io_get_current_dir(g_zr_io.current_dir, sizeof g_zr_io.current_dir);
    // Having no resource file is not a failure; files then come from the disk alone.
    if (!settings || !settings->resource_file) return 1;
    return zr_io_load_index();
}

int zr_io_deinit() {
    if (g_zr_io.files) {
        if (g_zr_io.files->count > 0) {
            zr_io_report(ZR_IO_ERR_NOT_CLOSED);
            zr_list_rewind(g_zr_io.files);
            while (zr_list_has_more(g_zr_io.files)) {
                ZR_IO_FILE *f = static_cast<ZR_IO_FILE *>(zr_list_next(g_zr_io.files));
                if (zr_io_reporting()) {
                    std::string text = std::string("Name: '") + name_of(f) + "' File not closed.";
                    zr_dsp_error(text.c_str(), "File I/O Info", 0);
                }
                // A successful close has already unlisted and freed the record. A failed one
                // leaves it allocated without its stream, so it is freed here; doing both would
                // free it twice.
                if (zr_io_fclose(f) != 0) zr_io_file_deinit(f);
            }
        }
        // The kept-open files were in the open-files list and are closed by now.
        zr_io_ini_release_kept(false);
        zr_list_destroy(g_zr_io.files);
        g_zr_io.files = nullptr;
    } else {
        zr_io_ini_release_kept(true);
    }
    zr_io_release_index();
    if (g_zr_io.ini_path) {
        zr_mem_free(g_zr_io.ini_path);
        g_zr_io.ini_path = nullptr;
    }
    return 1;
}

ZR_IO_FILE *zr_io_file_init() {
    ZR_IO_FILE *f = static_cast<ZR_IO_FILE *>(zr_mem_malloc(sizeof(ZR_IO_FILE)));
    if (!f) {
        zr_io_report(ZR_IO_ERR_MALLOC);
        return nullptr;
    }
    // Zeroes give a record with no stream, no access bits and entry 0, which means a disk file.
    std::memset(f, 0, sizeof *f);
    // Without a running layer (before init, after deinit) records are not listed.
    if (g_zr_io.files && !zr_list_append(g_zr_io.files, f)) {
        zr_mem_free(f);
        zr_io_report(ZR_IO_ERR_MALLOC);
        return nullptr;
    }
    return f;
}

// Frees just the record and its name. It neither closes the stream nor lowers open_count, so an
// open file has to go through zr_io_fclose.
int zr_io_file_deinit(ZR_IO_FILE *f) {
    if (!f) {
        zr_io_report(ZR_IO_ERR_NULL_FILE);
        return 0;
    }
    if (f->name) zr_string_destroy(f->name);
    f->name = nullptr;
    if (g_zr_io.files) zr_list_remove(g_zr_io.files, f);
    zr_mem_free(f);
    return 1;
}

// Works on the letters of the mode: "rb" gives readable alone, while "r+b" and "w+b" give both
// bits.
void zr_io_set_access(ZR_IO_FILE *f, const char *mode) {
    f->access = 0;
    if (!mode) mode = "";
    if (std::strchr(mode, '+') || std::strchr(mode, 'w') || std::strchr(mode, 'a'))
        f->access |= ZR_IO_WRITABLE;
    if (std::strchr(mode, 'r') || std::strstr(mode, "w+")) f->access |= ZR_IO_READABLE;
    if (f->access == 0) {
        zr_io_detail("%s", name_of(f));
        zr_io_report(ZR_IO_ERR_BAD_MODE);
    }
}

// Uses the same conditions as zr_io_fopen, so a true result means that zr_io_fopen will try the
// resource before the disk. Nothing is opened here.
bool zr_io_is_packed(const char *name) {
    const char *resource = g_zr_io.settings ? g_zr_io.settings->resource_file : nullptr;
    if (!name || !g_zr_io.index || !resource) return false;
    std::string upper(name);
    // The upper-casing happens in place, hence the copy; the caller's name is left as it was.
    pl::crt_strupr(upper.data());
    return find_entry(upper, 0) < g_zr_io.count;
}

ZR_IO_FILE *zr_io_fopen(const char *name, const char *mode) {
    if (!name || !*name) {
        zr_io_detail("(null)");
        zr_io_report(ZR_IO_ERR_OPEN);
        return nullptr;
    }
    if (!mode) mode = "rb";
    ZR_IO_FILE *f = zr_io_file_init();
    if (!f) return nullptr;
    zr_string_create(&f->name, name, 0);

    const char *resource = g_zr_io.settings ? g_zr_io.settings->resource_file : nullptr;
    if (g_zr_io.index && resource) {
        std::string upper(name);
        pl::crt_strupr(upper.data());
        // The condition moves i to the next match. If the resource cannot be opened for a match at
        // index 4, the search resumes at 5, and when no match is left the disk is tried below.
        for (std::uint32_t i = 0; (i = find_entry(upper, i)) < g_zr_io.count; ++i) {
            const ZR_IO_TOC_ENTRY &e = g_zr_io.index[i];
            // Packed entries are only ever read: the resource file is opened read-only whatever the
            // mode, so that no mode can truncate or change it.
            std::FILE *s = pl::fopen(resource, "rb");
            if (!s) {
                zr_io_detail("%s", name);
                zr_io_report(ZR_IO_ERR_RESOURCE_OPEN);
                continue;
            }
            ZR_IO_ENTRY_BLOCK b = zr_io_decode_block(e.block);
            // Placing the stream at the block's offset makes position 0 of the record the first
            // byte of the entry.
            std::fseek(s, static_cast<long>(b.offset), SEEK_SET);
            f->stream = s;
            // A match at index 4 is stored as 5, which keeps 0 free to mean a disk file.
            f->entry = static_cast<std::int32_t>(i + 1);
            break;
        }
    }
    // Reached both when the name is not in the index and when the resource would not open. Here
    // the caller's mode does apply.
    if (!f->stream) f->stream = pl::fopen(name, mode);
    if (!f->stream) {
        if (g_zr_io_report_open) {
            zr_io_detail("%s", name);
            zr_io_report(ZR_IO_ERR_OPEN);
        }
        // The record is not yet counted in open_count, so it is dropped directly; zr_io_fclose
        // would lower the count without a matching raise.
        zr_io_file_deinit(f);
        return nullptr;
    }
    f->opened = 1;
    // The access bits follow the requested mode even for a packed entry; the write calls refuse
    // such an entry by testing packed(), not these bits.
    zr_io_set_access(f, mode);
    ++g_zr_io.open_count;
    return f;
}

int zr_io_fclose(ZR_IO_FILE *f) {
    if (!f) {
        zr_io_report(ZR_IO_ERR_NULL_FILE);
        return -1;
    }
    // A record that lost its stream in an earlier failed close counts as closed here, so a second
    // call frees it and lowers open_count.
    int r = f->stream ? std::fclose(f->stream) : 0;
    if (r != 0) {
        // The C stream is gone even when its close failed; the record stays without it.
        f->stream = nullptr;
        zr_io_report(ZR_IO_ERR_CLOSE);
        return r;
    }
    zr_io_file_deinit(f);
    --g_zr_io.open_count;
    return 0;
}

std::size_t zr_io_fread(void *buf, std::size_t size, std::size_t count, ZR_IO_FILE *f) {
    if (!f || !f->stream || read_refused(f, "zr_io_fread")) return 0;
    if (size == 0 || count == 0) return 0;
    std::size_t items;
    if (packed(f)) {
        ZR_IO_ENTRY_BLOCK b = zr_io_entry_of(f);
        long pos = entry_pos(f, b);
        std::uint64_t left = pos < 0 || static_cast<std::uint64_t>(pos) >= b.size ? 0 : b.size - pos;
        // Comparing count with left / size avoids overflow in the product. With size 4, count 10
        // and 10 bytes left, 10 exceeds 2, so 10 bytes are read, 2 items are returned and the
        // position moves on by all 10.
        std::uint64_t want = count > left / size ? left : static_cast<std::uint64_t>(size) * count;
        std::size_t got = std::fread(buf, 1, static_cast<std::size_t>(want), f->stream);
        unsigned char *p = static_cast<unsigned char *>(buf);
        // The same key applies to each byte whatever its position, so decoding can start anywhere
        // in the entry.
        for (std::size_t i = 0; i < got; ++i) p[i] ^= b.key;
        // A partial item is read but not counted, as C fread does.
        items = got / size;
    } else {
        items = std::fread(buf, size, count, f->stream);
    }
    // Counts whole items only: the 2 leftover bytes of a read of 10 in items of 4 are not added.
    g_zr_io.read_count += static_cast<int>(items * size);
    return items;
}

int zr_io_fgetc(ZR_IO_FILE *f) {
    if (!f || !f->stream) return -1;
    if (read_refused(f, "zr_io_fgetc")) return -1;
    int c;
    if (packed(f)) {
        ZR_IO_ENTRY_BLOCK b = zr_io_entry_of(f);
        long pos = entry_pos(f, b);
        // Beyond the entry the resource may go on with other data, so the end comes from the
        // block's size and not from the stream.
        if (pos < 0 || static_cast<std::uint64_t>(pos) >= b.size) return -1;
        c = std::fgetc(f->stream);
        if (c == EOF) return -1;
        c = (c ^ b.key) & 0xFF;
    } else {
        c = std::fgetc(f->stream);
        if (c == EOF) return -1;
    }
    ++g_zr_io.read_count;
    return c;
}

char *zr_io_fgets(char *buf, int size, ZR_IO_FILE *f) {
    if (!f || !f->stream || !buf || size <= 0) return nullptr;
    if (read_refused(f, "zr_io_fgets")) return nullptr;
    if (!packed(f)) {
        if (!std::fgets(buf, size, f->stream)) return nullptr;
        std::size_t n = std::strlen(buf);
        // Counted before the line end is stripped: "ab" with CR LF adds 4 and returns "ab". A
        // blank line returns an empty string, not null.
        g_zr_io.read_count += static_cast<int>(n);
        while (n > 0 && (buf[n - 1] == '\r' || buf[n - 1] == '\n')) buf[--n] = 0;
        return buf;
    }
    ZR_IO_ENTRY_BLOCK b = zr_io_entry_of(f);
    long pos = entry_pos(f, b);
    if (pos < 0 || static_cast<std::uint64_t>(pos) >= b.size) return nullptr;
    // Taken once and counted down in the loop, which saves asking the stream for its position at
    // each byte.
    std::uint64_t left = b.size - static_cast<std::uint64_t>(pos);
    int n = 0;
    // One byte is kept for the NUL. When the buffer fills before a line end, the piece is returned
    // and the next call continues from there.
    while (n < size - 1) {
        if (left == 0) break;
        int c = std::fgetc(f->stream);
        if (c == EOF) break;
        --left;
        ++g_zr_io.read_count;
        c = (c ^ b.key) & 0xFF;
        if (c == '\r' || c == '\n') {
            // CR LF and LF CR count as one line end; any other byte stays for the next read.
            if (left > 0) {
                // Looks one byte ahead to join a two-byte line end. The byte is decoded before the
                // comparison, since it is stored XORed like the rest.
                int d = std::fgetc(f->stream);
                if (d != EOF) {
                    d = (d ^ b.key) & 0xFF;
                    if ((c == '\r' && d == '\n') || (c == '\n' && d == '\r')) {
                        --left;
                        ++g_zr_io.read_count;
                    } else {
                        // Stepping back leaves left and read_count untouched for this byte. With
                        // two LF in a row the second stays, so the blank line between them is
                        // returned by the next call.
                        std::fseek(f->stream, -1, SEEK_CUR);
                    }
                }
            }
            buf[n] = 0;
            return buf;
        }
        buf[n++] = static_cast<char>(c);
    }
    buf[n] = 0;
    // The entry's last line may end without a line end; it is returned like the lines before it.
    return n > 0 || size == 1 ? buf : nullptr;
}

long zr_io_fwrite(const void *buf, std::size_t size, std::size_t count, ZR_IO_FILE *f) {
    if (!f || !f->stream) return -1;
    if (packed(f)) {
        refuse_packed_write(f);
        return -1;
    }
    // A short count is handed back without a report, so the caller has to compare it with what was
    // asked for. The failures above give -1 instead of fwrite's 0.
    return static_cast<long>(std::fwrite(buf, size, count, f->stream));
}

int zr_io_fputc(int c, ZR_IO_FILE *f) {
    if (!f || !f->stream) return -1;
    if (packed(f)) {
        refuse_packed_write(f);
        return -1;
    }
    int r = std::fputc(c, f->stream);
    // fputc returns the byte as an unsigned value, so a c of -1 comes back as 255 and must be
    // compared after masking; EOF differs from any masked value.
    if (r != (c & 0xFF)) zr_io_report(ZR_IO_ERR_WRITE);
    return r;
}

int zr_io_fputs(const char *s, ZR_IO_FILE *f) {
    if (!f || !f->stream || !s) return -1;
    if (packed(f)) {
        refuse_packed_write(f);
        return -1;
    }
    int r = std::fputs(s, f->stream);
    if (r == EOF) zr_io_report(ZR_IO_ERR_WRITE);
    return r;
}

int zr_io_fseek(ZR_IO_FILE *f, long offset, int whence) {
    if (!f || !f->stream) return -1;
    if (!packed(f)) return std::fseek(f->stream, offset, whence);
    // Every position of a packed entry stays inside the entry: a seek past its end stops there, and
    // one before its start fails, as it does on disk, leaving the position where it was.
    ZR_IO_ENTRY_BLOCK b = zr_io_entry_of(f);
    // The wider type keeps size plus offset from overflowing where long has 32 bits. For an entry
    // of 100 bytes, SEEK_END with -10 gives 90, SEEK_SET with 250 stops at 100, and SEEK_CUR with
    // -5 at position 3 gives -2 and fails.
    long long target;
    if (whence == SEEK_SET)
        target = offset;
    else if (whence == SEEK_END)
        target = static_cast<long long>(b.size) + offset;
    else if (whence == SEEK_CUR)
        target = static_cast<long long>(entry_pos(f, b)) + offset;
    else
        return -1;
    if (target < 0) return -1;
    if (target > static_cast<long long>(b.size)) target = b.size;
    return std::fseek(f->stream, static_cast<long>(b.offset + target), SEEK_SET);
}

long zr_io_ftell(ZR_IO_FILE *f) {
    if (!f || !f->stream) return -1;
    if (!packed(f)) return std::ftell(f->stream);
    return entry_pos(f, zr_io_entry_of(f));
}

void zr_io_rewind(ZR_IO_FILE *f) {
    if (!f || !f->stream) return;
    if (!packed(f)) {
        std::rewind(f->stream);
        return;
    }
    // fseek clears the end-of-file flag but not the error flag; std::rewind clears both on disk
    // files, so the packed path does it by hand.
    std::clearerr(f->stream);
    std::fseek(f->stream, static_cast<long>(zr_io_entry_of(f).offset), SEEK_SET);
}

// A missing record or stream counts as at the end, so read loops stop. A packed entry is at its
// end as soon as the position reaches its size, while a disk file reports it only after a read has
// hit the end.
int zr_io_feof(ZR_IO_FILE *f) {
    if (!f || !f->stream) return 1;
    if (!packed(f)) return std::feof(f->stream);
    ZR_IO_ENTRY_BLOCK b = zr_io_entry_of(f);
    long pos = entry_pos(f, b);
    return pos < 0 || static_cast<std::uint64_t>(pos) >= b.size;
}

int zr_io_flush(ZR_IO_FILE *f) {
    if (!f || !f->stream) return -1;
    if (!(f->access & ZR_IO_WRITABLE)) {
        zr_io_detail("File: %s in zr_io_flush", name_of(f));
        zr_io_report(ZR_IO_ERR_READ_ONLY);
        return -1;
    }
    return std::fflush(f->stream);
}

int zr_io_is_open(ZR_IO_FILE *f) {
    if (!f) {
        zr_io_report(ZR_IO_ERR_NULL_FILE);
        return 0;
    }
    return f->opened;
}

int zr_io_exists(const char *name, unsigned char where) {
    if (!name) return 0;
    int result = 0;
    // A file that is absent is an ordinary answer here, so the open failure must not raise a box.
    // The flag is set back to 1 below before the disk is tried.
    g_zr_io_report_open = 0;
    if (where & ZR_IO_VIA_LAYER) {
        ZR_IO_FILE *f = zr_io_fopen(name, "rb");
        if (f) {
            // The result is made of bits: 1 for packed, 2 for on disk, 3 for both. Asked through
            // the layer alone, a packed name gives 1 even if a disk copy exists, because
            // zr_io_fopen stops at the index.
            result = f->entry > 0 ? 1 : 2;
            zr_io_fclose(f);
        }
    }
    g_zr_io_report_open = 1;
    if (where & ZR_IO_VIA_DISK) {
        // A disk file counts once, also when the layer already found it there.
        std::FILE *s = pl::fopen(name, "rb");
        if (s) {
            result |= 2;
            std::fclose(s);
        }
    }
    return result;
}

void zr_io_get_current_dir(char *buf, int size) {
    if (!buf || size <= 0) return;
    std::string dir = pl::current_directory();
    // The empty test must come first, as back() on an empty string is undefined. A directory of 7
    // characters without a final backslash grows to 8 and needs a buffer of 9.
    if (dir.empty() || dir.back() != '\\') dir += '\\';
    // The directory, the backslash and the NUL must fit; otherwise the text stays empty.
    if (dir.size() + 1 > static_cast<std::size_t>(size)) {
        buf[0] = 0;
        return;
    }
    std::memcpy(buf, dir.c_str(), dir.size() + 1);
}

int zr_io_fgetdir(const char *path, char *out, int size) {
    if (!path || !out || size <= 0) return 0;
    int end = -1;
    // Scans backwards for the last separator: C:\DATA\A.TXT has it at index 7, so 8 characters are
    // copied, and C:A.TXT gives C: with length 2. A name whose only separator is a leading
    // backslash counts as having no directory.
    for (int i = static_cast<int>(std::strlen(path)) - 1; i >= 0; --i) {
        if (path[i] == '\\' || path[i] == ':') {
            end = i;
            break;
        }
    }
    if (end < 0 || (end == 0 && path[0] == '\\')) {
        out[0] = 0;
        return 0;
    }
    int len = end + 1;
    // One more byte is needed for the NUL, so a length equal to size is already too long.
    if (len >= size) {
        zr_io_detail("zr_io_fgetdir (%s)", path);
        zr_io_report(ZR_IO_ERR_BUFFER_SMALL);
        out[0] = 0;
        return -1;
    }
    std::memcpy(out, path, static_cast<std::size_t>(len));
    out[len] = 0;
    return len;
}

int zr_io_copy_file(const char *dst, const char *src, unsigned char where) {
    if (!dst || !src) return 0;
    ZR_IO_FILE *in = nullptr;
    // When both flags are set the layer wins, and with neither set nothing is opened and the copy
    // returns 0.
    if (where & ZR_IO_VIA_LAYER) {
        in = zr_io_fopen(src, "rb");
    } else if (where & ZR_IO_VIA_DISK) {
        // A plain disk file first; failing that, the layer (which may find it packed).
        std::FILE *s = pl::fopen(src, "rb");
        if (s) {
            in = zr_io_file_init();
            // The record is built by hand with entry 0, so the disk file is read even if the index
            // holds the same name.
            if (!in) {
                std::fclose(s);
                return 0;
            }
            zr_string_create(&in->name, src, 0);
            in->stream = s;
            in->opened = 1;
            in->access = ZR_IO_READABLE;
            // Matches the decrement in zr_io_fclose, which closes this record like one from
            // zr_io_fopen.
            ++g_zr_io.open_count;
        } else {
            in = zr_io_fopen(src, "rb");
        }
    }
    if (!in) return 0;
    int ok = 0;
    void *block = nullptr;
    std::FILE *out = nullptr;
    long size = -1;
    // Seeking to the end and asking the position gives the length for both kinds of file; for a
    // packed entry it is the entry's size, not that of the resource.
    if (zr_io_fseek(in, 0, SEEK_END) == 0) size = zr_io_ftell(in);
    if (size >= 0 && size <= 0x7FFFFFFF && zr_io_fseek(in, 0, SEEK_SET) == 0) {
        block = zr_mem_malloc(static_cast<std::size_t>(size));
        if (block &&
            zr_io_fread(block, 1, static_cast<std::size_t>(size), in) == static_cast<std::size_t>(size)) {
            // The destination is opened only once the whole source is in memory, so a failed read
            // leaves an existing destination untouched.
            out = pl::fopen(dst, "wb");
            if (out) {
                ok = std::fwrite(block, 1, static_cast<std::size_t>(size), out) ==
                     static_cast<std::size_t>(size);
                // Buffered data may reach the disk only at the close, so a failure here also makes
                // the copy fail.
                if (std::fclose(out) != 0) ok = 0;
            }
        }
    }
    if (block) zr_mem_free(block);
    zr_io_fclose(in);
    return ok;
}

// A running total over all files of the bytes delivered by the read calls, stripped line ends
// included, since zr_io_set_read_count last set it.
int zr_io_get_read_count() {
    return g_zr_io.read_count;
}

void zr_io_set_read_count(int n) {
    g_zr_io.read_count = n;
}
