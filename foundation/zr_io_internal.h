// State shared by the file layer's source files (file_layer.cpp, resource_file.cpp, ini.cpp,
// ini_write.cpp). Not for callers of the layer.
#pragma once

#include <cstdint>

#include "foundation/zr_io.h"

struct ZR_LIST;

// Kept-open INI file (zr_io_ini_set_mode KEEP_OPEN).
struct ZR_IO_INI_OPEN {
    ZR_IO_FILE *file;          // opened "rb"
    char *section;             // heap copy of the last section found in it, or NULL
    std::int32_t section_pos;  // position just after that section's header line
};

struct ZR_IO_STATE {
    ZR_FILE_CONFIG *settings = nullptr;
    int module = -1;
    ZR_LIST *files = nullptr;  // open-file records; NULL before init and after deinit
    int open_count = 0;
    char current_dir[260] = {};
    char *toc = nullptr;  // unscrambled table of content
    std::uint32_t toc_size = 0;
    ZR_IO_TOC_ENTRY *index = nullptr;  // count + 1 entries
    std::uint32_t count = 0;
    char *ini_path = nullptr;
    ZR_LIST *kept = nullptr;  // ZR_IO_INI_OPEN records
    unsigned quiet = 0;       // two bits; either one silences "key not found"
    int last_failed = 0;
    int read_count = 0;
};

extern ZR_IO_STATE g_zr_io;

// Sets the registry's current module and message and shows the report when the settings ask for
// reports (or always is set). The detail text must already be written.
void zr_io_report(int code, bool always = false);
// Writes the detail text (cut to the registry's buffer).
void zr_io_detail(const char *format, ...) __attribute__((format(printf, 1, 2)));
// 1 when the settings ask for reports.
bool zr_io_reporting();

// Entry block of an open packed file.
ZR_IO_ENTRY_BLOCK zr_io_entry_of(const ZR_IO_FILE *f);

// True when the resource index has an entry of that name (as zr_io_fopen looks it up).
bool zr_io_is_packed(const char *name);
// Releases the resource index.
void zr_io_release_index();
// Loads the resource index from settings->resource_file; 1/0, reporting as the layer does.
int zr_io_load_index();
// Releases every kept-open INI record (their files must be closed by the caller or already).
void zr_io_ini_release_kept(bool close_files);

// INI lines, shared by the reader and the writer: lines are read in pieces of at most this many
// bytes; a section header is '[' + name + ']', a key line is key + '='.
constexpr int ZR_IO_INI_LINE = 255;
bool zr_io_ini_is_section(const char *line, const char *section);
bool zr_io_ini_is_key(const char *line, const char *key);
