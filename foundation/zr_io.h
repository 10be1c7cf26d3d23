// The file layer "File I/O": every data file is opened here, first looked up in the packed resource
// file and then on disk, and read with calls that mirror C stdio. Reads of a packed entry are
// unscrambled on the fly and positions are relative to the entry. The same module reads and writes
// INI-style settings and string files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

// Settings record, kept by pointer; begins like ZR_MODULE_CONFIG.
struct ZR_FILE_CONFIG {
    std::int32_t report_errors;
    char *resource_file;  // name of the resource file, NULL for none
    char *ini_file;       // name of the settings INI file
};

// Open-file record, owned by the layer; callers hold only the pointer.
struct ZR_IO_FILE {
    std::FILE *stream;
    char *name;           // heap copy of the name given to zr_io_fopen
    std::int32_t opened;  // 1 once the open succeeded
    std::int32_t entry;   // index of the resource entry plus 1; 0 for a disk file
    std::int32_t access;  // ZR_IO_READABLE | ZR_IO_WRITABLE, from the open mode
};

enum : std::int32_t { ZR_IO_READABLE = 1, ZR_IO_WRITABLE = 2 };

// Resource file layout: entries' data, table of content, 13-byte trailer.
enum : std::uint32_t {
    ZR_IO_MAGIC = 0xBABEFACEu,
    ZR_IO_TRAILER_SIZE = 13,
    ZR_IO_BLOCK_SIZE = 13,
    ZR_IO_MIN_RECORD = 2 + ZR_IO_BLOCK_SIZE,  // two empty names and a block
};

// Trailer, the last 13 bytes of the resource file.
struct ZR_IO_TRAILER {
    std::uint32_t magic;
    std::uint32_t toc_offset;
    std::uint32_t count;
    std::uint8_t key;
};

// An entry's block, decoded from its 13 bytes in the table.
struct ZR_IO_ENTRY_BLOCK {
    std::uint32_t offset;
    std::uint32_t size;
    std::uint32_t reserved;
    std::uint8_t key;
};

// In-memory index entry; the pointers point into the unscrambled table. An entry whose data do not
// lie before the table has no block: it is never opened, and its name is looked for further on.
struct ZR_IO_TOC_ENTRY {
    char *name;
    char *alt_name;
    const std::uint8_t *block;
};

// Where zr_io_exists and zr_io_copy_file look.
enum : unsigned char { ZR_IO_VIA_LAYER = 1, ZR_IO_VIA_DISK = 2 };

// Modes of zr_io_ini_set_mode.
enum : unsigned char {
    ZR_IO_INI_KEEP_OPEN = 1,
    ZR_IO_INI_KEEP_CLOSE = 2,
    ZR_IO_INI_QUIET_SET = 3,
    ZR_IO_INI_QUIET_TOGGLE = 4,
};

// Message numbers of "File I/O".
enum : int {
    ZR_IO_ERR_MALLOC = 0,
    ZR_IO_ERR_OPEN = 1,
    ZR_IO_ERR_WRITE = 2,
    ZR_IO_ERR_READ = 3,
    ZR_IO_ERR_CLOSE = 4,
    ZR_IO_ERR_RENAME = 5,
    ZR_IO_ERR_REMOVE = 6,
    ZR_IO_ERR_NULL_FILE = 7,
    ZR_IO_ERR_NOT_CLOSED = 8,
    ZR_IO_ERR_RESOURCE_INIT = 9,
    ZR_IO_ERR_TOC_MEMORY = 10,
    ZR_IO_ERR_RESOURCE_OPEN = 11,
    ZR_IO_ERR_NO_SECTION = 13,
    ZR_IO_ERR_NO_KEY = 14,
    ZR_IO_ERR_VALUE_SIZE = 15,
    ZR_IO_ERR_NO_MEMORY = 16,
    ZR_IO_ERR_BUFFER_SMALL = 17,
    ZR_IO_ERR_BAD_MODE = 18,
    ZR_IO_ERR_READ_ONLY = 19,
    ZR_IO_ERR_WRITE_ONLY = 20,
    ZR_IO_ERR_MODE_NULL_NAME = 21,
    ZR_IO_ERR_ALREADY_KEPT = 22,
    ZR_IO_ERR_NOT_KEPT = 23,
    ZR_IO_ERR_PAST_END = 24,
    ZR_IO_ERR_WRITE_RESOURCE = 25,
};

// 1 (initially): a failed open is reported; zr_io_exists clears it while it probes.
extern std::int32_t g_zr_io_report_open;

// Module life. zr_io_init returns 1, or 0 when the resource file could not be used (every file then
// comes from disk). The layer also works without init: disk files only, records not listed.
int zr_io_init(ZR_FILE_CONFIG *settings);
int zr_io_deinit();

// Opening and closing.
ZR_IO_FILE *zr_io_fopen(const char *name, const char *mode);
int zr_io_fclose(ZR_IO_FILE *f);

// Reading.
std::size_t zr_io_fread(void *buf, std::size_t size, std::size_t count, ZR_IO_FILE *f);
int zr_io_fgetc(ZR_IO_FILE *f);
char *zr_io_fgets(char *buf, int size, ZR_IO_FILE *f);  // the line end is never kept

// Writing (a packed entry refuses every write with -1).
long zr_io_fwrite(const void *buf, std::size_t size, std::size_t count, ZR_IO_FILE *f);
int zr_io_fputc(int c, ZR_IO_FILE *f);
int zr_io_fputs(const char *s, ZR_IO_FILE *f);

// Positions (relative to the entry for a packed file).
int zr_io_fseek(ZR_IO_FILE *f, long offset, int whence);
long zr_io_ftell(ZR_IO_FILE *f);
void zr_io_rewind(ZR_IO_FILE *f);
int zr_io_feof(ZR_IO_FILE *f);
int zr_io_flush(ZR_IO_FILE *f);
int zr_io_is_open(ZR_IO_FILE *f);

// 0 absent, 1 packed, 2 disk, 3 packed and also on disk (ZR_IO_VIA_* bits in where).
int zr_io_exists(const char *name, unsigned char where);

// Directory helpers: the current directory with a trailing backslash; the directory part of path.
void zr_io_get_current_dir(char *buf, int size);
int zr_io_fgetdir(const char *path, char *out, int size);

// Copies a whole file; 1/0.
int zr_io_copy_file(const char *dst, const char *src, unsigned char where);

// Gives a disk file new contents so that, whenever the process is stopped, the file holds either
// its old contents or the new ones: `write` fills a temporary file beside it ("<file>.tmp", created
// exclusively; "<file>.1.tmp" ... when that name is taken by something that cannot be removed),
// which is flushed, synced to the disk and then renamed over the file in one step. Temporary files
// an earlier save of the file left are removed first, and "<file>.bak" (the whole old file an
// older version kept while it swapped the two) once the new file is in place; no other name is
// touched. `mode` is "w" (text) or "wb". 1 when the file holds the new contents; 0 when the
// temporary file cannot be made, written (write gives false), flushed, synced or closed, or the
// rename fails: the file then stays as it was and no temporary file is left behind.
int zr_io_replace_file(const char *file, const char *mode, const std::function<bool(std::FILE *out)> &write);

// The name under which a file that zr_io_replace_file keeps is read: the file itself, unless it is
// missing, empty or unreadable on disk (and not packed) while "<file>.bak", the whole old file an
// interrupted save of an older version left, can be read: then that one. The next save makes the
// file again and removes the backup.
std::string zr_io_saved_name(const char *file);

// Bytes read through the layer.
int zr_io_get_read_count();
void zr_io_set_read_count(int n);

// Record handling (internal to the layer).
ZR_IO_FILE *zr_io_file_init();
int zr_io_file_deinit(ZR_IO_FILE *f);
void zr_io_set_access(ZR_IO_FILE *f, const char *mode);

// Resource index reader: checks the trailer of a resource file of file_size bytes and walks an
// already unscrambled table of toc_size bytes into index (count + 1 entries, the last all NULL).
// Each returns 1 when the bytes are sound, 0 otherwise; nothing is trusted before it is checked.
int zr_io_parse_trailer(const std::uint8_t *last13, std::uint64_t file_size, ZR_IO_TRAILER *out);
int zr_io_parse_toc(char *toc, std::uint32_t toc_size, std::uint32_t count, ZR_IO_TOC_ENTRY *index);
ZR_IO_ENTRY_BLOCK zr_io_decode_block(const std::uint8_t *block);

// INI and string files. Sections "[name]", key lines "key=value", names compared exactly at the
// line's start.
int zr_io_ini_get_string(const char *section, const char *key, char *buf, int size, const char *file);
int zr_io_ini_get_int(const char *section, const char *key, int *out, const char *file);
int zr_io_ini_get_float(const char *section, const char *key, float *out, const char *file);
int zr_io_ini_set_string(const char *section, const char *key, const char *value, const char *file);
int zr_io_ini_set_int(const char *section, const char *key, int value, const char *file);
int zr_io_ini_set_float(const char *section, const char *key, float value, const char *file);
int zr_io_ini_set_in_place(const char *section, const char *key, const char *value, const char *file);

// Full path of the settings INI file (current directory at start-up + ini_file), NULL without one.
const char *zr_io_ini_path();

// which == 1: 1 when the last zr_io_ini_get_string failed; else 0.
int zr_io_get_status(int which);

// Keep a file open between reads, or set the quiet bits (ZR_IO_INI_* modes).
int zr_io_ini_set_mode(const char *file, unsigned char mode);
