// Reading INI-style settings and string files, the kept-open files and the settings file's path.
#include <cstdlib>
#include <cstring>
#include <string>

#include "foundation/zr_io.h"
#include "foundation/zr_io_internal.h"
#include "foundation/zr_list.h"
#include "foundation/zr_mem.h"
#include "foundation/zr_string.h"

namespace {

// Looks up values by reading a file line by line: first the section's line, then the key's line,
// where the value follows the equals sign. A file can be kept open through zr_io_ini_set_mode; a
// lookup then goes on from where the last one stopped and starts again from the file's start or
// the section when that finds nothing. Other files are opened and closed for each lookup. The kept
// files, the quiet setting and the outcome of the last lookup are held in g_zr_io.
constexpr int kLine = ZR_IO_INI_LINE;

// Names are compared exactly, so two spellings of one path are two files. It moves the list's
// cursor and must not run inside another walk of it.
ZR_IO_INI_OPEN *find_kept(const char *file) {
    if (!g_zr_io.kept || !file) return nullptr;
    zr_list_rewind(g_zr_io.kept);
    while (zr_list_has_more(g_zr_io.kept)) {
        ZR_IO_INI_OPEN *k = static_cast<ZR_IO_INI_OPEN *>(zr_list_next(g_zr_io.kept));
        if (k->file && k->file->name && std::strcmp(k->file->name, file) == 0) return k;
    }
    return nullptr;
}

void release_kept(ZR_IO_INI_OPEN *k, bool close_file) {
    if (k->section) zr_string_destroy(k->section);
    if (close_file && k->file) zr_io_fclose(k->file);
    zr_mem_free(k);
}

// Reads lines until a section line of that name; 1 when found.
bool find_section(ZR_IO_FILE *f, const char *section, char *line) {
    while (zr_io_fgets(line, kLine, f))
        if (zr_io_ini_is_section(line, section)) return true;
    return false;
}

// Reads lines until the key's line (left in line); stops at the next section or the end.
bool find_key(ZR_IO_FILE *f, const char *key, char *line) {
    while (zr_io_fgets(line, kLine, f)) {
        if (zr_io_ini_is_key(line, key)) return true;
        // The next section's line has been read by now, so a kept file stands behind it.
        if (line[0] == '[') return false;
    }
    return false;
}

int fail(int code, const char *file, const char *section, const char *key) {
    zr_io_detail("%s,[%s]%s", file, section, key);
    // Quiet mode holds back just the report of a missing key; last_failed is set either way.
    if (code != ZR_IO_ERR_NO_KEY || g_zr_io.quiet == 0) zr_io_report(code);
    g_zr_io.last_failed = 1;
    return 0;
}

}  // namespace

bool zr_io_ini_is_section(const char *line, const char *section) {
    std::size_t n = std::strlen(section);
    // Comparing stops at the first difference, so line[1 + n] is read only when the name matched:
    // for "Sys" the line "[System]" has 't' there and fails.
    return line[0] == '[' && std::strncmp(line + 1, section, n) == 0 && line[1 + n] == ']';
}

bool zr_io_ini_is_key(const char *line, const char *key) {
    std::size_t n = std::strlen(key);
    // The equals sign must follow at once: "Size =3" is not the key "Size".
    return std::strncmp(line, key, n) == 0 && line[n] == '=';
}

void zr_io_ini_release_kept(bool close_files) {
    if (!g_zr_io.kept) return;
    zr_list_rewind(g_zr_io.kept);
    while (zr_list_has_more(g_zr_io.kept))
        release_kept(static_cast<ZR_IO_INI_OPEN *>(zr_list_next(g_zr_io.kept)), close_files);
    zr_list_destroy(g_zr_io.kept);
    g_zr_io.kept = nullptr;
}

// Returns the length copied, which is 0 for an empty value as well; zr_io_get_status(1) tells a
// failed lookup apart. A failed lookup leaves `buf` empty.
int zr_io_ini_get_string(const char *section, const char *key, char *buf, int size, const char *file) {
    if (buf && size > 0) buf[0] = 0;
    if (!section || !key || !file) {
        g_zr_io.last_failed = 1;
        return 0;
    }
    ZR_IO_INI_OPEN *kept = find_kept(file);
    // A settings file that a save keeps is read whole even after an interrupted save.
    ZR_IO_FILE *f = kept ? kept->file : zr_io_fopen(zr_io_saved_name(file).c_str(), "rb");
    if (!f) {
        g_zr_io.last_failed = 1;
        return 0;
    }
    char line[kLine];

    bool have_section;
    if (kept && kept->section && std::strcmp(kept->section, section) == 0) {
        have_section = true;
    } else {
        have_section = find_section(f, section, line);
        if (!have_section && kept) {
            // The section may lie before the point where the last lookup stopped, so the file is
            // read once more from its start.
            zr_io_rewind(f);
            have_section = find_section(f, section, line);
        }
        if (have_section && kept) {
            if (kept->section) zr_string_destroy(kept->section);
            kept->section = nullptr;
            zr_string_create(&kept->section, section, 0);
            kept->section_pos = static_cast<std::int32_t>(zr_io_ftell(f));
        }
    }
    if (!have_section) {
        if (!kept) zr_io_fclose(f);
        return fail(ZR_IO_ERR_NO_SECTION, file, section, key);
    }

    bool found = find_key(f, key, line);
    // After a lookup of B, a key A that stands above it is missed on the first pass and found on
    // this one.
    if (!found && kept) {
        zr_io_fseek(f, kept->section_pos, SEEK_SET);
        found = find_key(f, key, line);
    }
    if (!kept) zr_io_fclose(f);
    if (!found) return fail(ZR_IO_ERR_NO_KEY, file, section, key);

    std::size_t n = std::strlen(line);
    while (n > 0 && (line[n - 1] == '\r' || line[n - 1] == '\n')) line[--n] = 0;
    const char *value = line + std::strlen(key) + 1;
    std::size_t len = std::strlen(value);
    g_zr_io.last_failed = 0;
    if (!buf || size <= 0) return 0;
    if (len < static_cast<std::size_t>(size)) {
        std::memcpy(buf, value, len + 1);
        return static_cast<int>(len);
    }
    // With a size of 8 a value of 10 characters is cut to 7 and a NUL, reported, and still counts
    // as found.
    std::memcpy(buf, value, static_cast<std::size_t>(size - 1));
    buf[size - 1] = 0;
    zr_io_detail("[%s]%s=%s", section, key, value);
    zr_io_report(ZR_IO_ERR_VALUE_SIZE);
    return size - 1;
}

// Returns the length of the text, not the number: "Depth=16" gives 2 and stores 16. A missing key
// stores 0.
int zr_io_ini_get_int(const char *section, const char *key, int *out, const char *file) {
    char text[256];
    int r = zr_io_ini_get_string(section, key, text, sizeof text, file);
    zr_string_trim(text);
    if (out) *out = std::atoi(text);
    return r;
}

int zr_io_ini_get_float(const char *section, const char *key, float *out, const char *file) {
    char text[256];
    int r = zr_io_ini_get_string(section, key, text, sizeof text, file);
    zr_string_trim(text);
    // Unlike the integer call, empty text leaves `out` unchanged.
    if (out) std::sscanf(text, "%f", out);
    return r;
}

const char *zr_io_ini_path() {
    if (!g_zr_io.settings) return nullptr;
    const char *ini = g_zr_io.settings->ini_file;
    if (!ini) return nullptr;
    // Built once and kept, so a later change of the current directory has no effect.
    if (g_zr_io.ini_path) return g_zr_io.ini_path;
    if (!g_zr_io.files) return ini;
    std::string path = std::string(g_zr_io.current_dir) + ini;
    char *block = static_cast<char *>(zr_mem_malloc(path.size() + 1));
    if (!block) {
        zr_io_report(ZR_IO_ERR_NO_MEMORY);
        return nullptr;
    }
    std::memcpy(block, path.c_str(), path.size() + 1);
    g_zr_io.ini_path = block;
    return block;
}

int zr_io_get_status(int which) {
    return which == 1 ? g_zr_io.last_failed : 0;
}

int zr_io_ini_set_mode(const char *file, unsigned char mode) {
    // The quiet modes ignore `file`, so they come before the NULL test.
    if (mode == ZR_IO_INI_QUIET_SET) {
        g_zr_io.quiet = 3;
        return 1;
    }
    if (mode == ZR_IO_INI_QUIET_TOGGLE) {
        g_zr_io.quiet ^= 3;
        return 1;
    }
    if (!file) {
        zr_io_report(ZR_IO_ERR_MODE_NULL_NAME);
        return 0;
    }
    if (mode == ZR_IO_INI_KEEP_OPEN) {
        if (find_kept(file)) {
            zr_io_report(ZR_IO_ERR_ALREADY_KEPT);
            return 0;
        }
        if (!g_zr_io.kept && !zr_list_create(&g_zr_io.kept)) return 0;
        ZR_IO_INI_OPEN *k = static_cast<ZR_IO_INI_OPEN *>(zr_mem_malloc(sizeof(ZR_IO_INI_OPEN)));
        if (!k) return 0;
        if (zr_io_reporting()) zr_mem_name(k, file);
        k->section = nullptr;
        k->section_pos = 0;
        k->file = zr_io_fopen(file, "rb");
        if (!k->file) {
            zr_mem_free(k);
            return 0;
        }
        if (!zr_list_append(g_zr_io.kept, k)) {
            release_kept(k, true);
            return 0;
        }
        return 1;
    }
    if (mode == ZR_IO_INI_KEEP_CLOSE) {
        ZR_IO_INI_OPEN *k = find_kept(file);
        if (!k) {
            zr_io_report(ZR_IO_ERR_NOT_KEPT);
            return 0;
        }
        // Off the list first, because release_kept frees `k`.
        zr_list_remove(g_zr_io.kept, k);
        release_kept(k, true);
        return 1;
    }
    return 0;
}
