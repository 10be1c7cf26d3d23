// Writing INI-style settings files: the whole file is rewritten through zr_io_replace_file, so the
// file holds its old contents until the new ones replace them in one step.
#include <cstring>
#include <string>

#include "foundation/zr_io.h"
#include "foundation/zr_io_internal.h"
#include "platform/pl.h"

namespace {

constexpr int kLine = ZR_IO_INI_LINE;

bool ends_line(const char *line) {
    std::size_t n = std::strlen(line);
    return n > 0 && line[n - 1] == '\n';
}

// Writes the new contents into out from in (NULL when there was no old file); false on a write error.
bool rewrite(std::FILE *in, std::FILE *out, const char *section, const char *key, const char *value) {
    if (!in) return std::fprintf(out, "[%s]\n%s=%s\n", section, key, value) >= 0;
    char line[kLine];
    bool found = false;
    bool last_ended = true;
    while (std::fgets(line, kLine, in)) {
        if (std::fputs(line, out) == EOF) return false;
        last_ended = ends_line(line);
        if (zr_io_ini_is_section(line, section)) {
            found = true;
            break;
        }
    }
    if (!found) {
        if (!last_ended && std::fputc('\n', out) == EOF) return false;
        return std::fprintf(out, "\n[%s]\n%s=%s\n", section, key, value) >= 0;
    }
    // A section line at the very end of an old file without a final line end gets one first.
    if (!last_ended) {
        if (std::fputc('\n', out) == EOF) return false;
        last_ended = true;
    }
    bool placed = false;
    while (std::fgets(line, kLine, in)) {
        bool here = line[0] == '\n' || line[0] == '\r' || line[0] == '[' || zr_io_ini_is_key(line, key);
        if (here) {
            if (std::fprintf(out, "%s=%s\n", key, value) < 0) return false;
            placed = true;
            if (!zr_io_ini_is_key(line, key) && std::fputs(line, out) == EOF) return false;
            break;
        }
        if (std::fputs(line, out) == EOF) return false;
        last_ended = ends_line(line);
    }
    if (!placed) {
        if (!last_ended && std::fputc('\n', out) == EOF) return false;
        return std::fprintf(out, "%s=%s\n", key, value) >= 0;
    }
    while (std::fgets(line, kLine, in))
        if (std::fputs(line, out) == EOF) return false;
    return true;
}

}  // namespace

int zr_io_ini_set_string(const char *section, const char *key, const char *value, const char *file) {
    if (!section || !key || !file) return 0;
    if (!value) value = "";
    // A settings file packed in the resource file can only be changed in place.
    if (g_zr_io.files) {
        ZR_IO_FILE *f = zr_io_fopen(file, "rb");
        if (f) {
            bool is_packed = f->entry > 0;
            zr_io_fclose(f);
            if (is_packed) return zr_io_ini_set_in_place(section, key, value, file);
        }
    }

    return zr_io_replace_file(file, "w", [&](std::FILE *out) {
        // The old contents, from the backup an interrupted save left when the file itself is gone.
        const std::string old = zr_io_saved_name(file);
        std::FILE *in = pl::fopen(old.c_str(), "r");
        // An old file that cannot be read is not replaced by one holding only the new line.
        if (!in && pl::file_exists(old.c_str())) return false;
        bool ok = rewrite(in, out, section, key, value);
        if (in) std::fclose(in);
        return ok;
    });
}

int zr_io_ini_set_int(const char *section, const char *key, int value, const char *file) {
    char text[16];
    pl::crt_itoa(value, text, 10);
    return zr_io_ini_set_string(section, key, text, file);
}

int zr_io_ini_set_float(const char *section, const char *key, float value, const char *file) {
    char text[64];  // the widest float, -FLT_MAX, takes 47 characters
    std::snprintf(text, sizeof text, "%f", static_cast<double>(value));
    return zr_io_ini_set_string(section, key, text, file);
}

int zr_io_ini_set_in_place(const char *section, const char *key, const char *value, const char *file) {
    ZR_IO_FILE *f = zr_io_fopen(file, "r+t");
    if (!f) {
        zr_io_detail("%s", file);
        zr_io_report(ZR_IO_ERR_OPEN);
        return 0;
    }
    char line[kLine];
    bool have_section = false;
    while (zr_io_fgets(line, kLine, f)) {
        if (zr_io_ini_is_section(line, section)) {
            have_section = true;
            break;
        }
    }
    if (!have_section) {
        zr_io_fclose(f);
        zr_io_detail("%s, [%s]", file, section);
        zr_io_report(ZR_IO_ERR_NO_SECTION);
        return 0;
    }
    long start = zr_io_ftell(f);
    bool found = false;
    while (zr_io_fgets(line, kLine, f)) {
        if (line[0] == '\n' || line[0] == '\r' || line[0] == '[' || line[0] == 0) break;
        if (zr_io_ini_is_key(line, key)) {
            found = true;
            break;
        }
        start = zr_io_ftell(f);
    }
    if (!found) {
        zr_io_fclose(f);
        zr_io_detail("%s, [%s]%s", file, section, key);
        zr_io_report(ZR_IO_ERR_NO_KEY);
        return 0;
    }
    std::string text = std::string(key) + "=" + value;
    if (text.size() != std::strlen(line)) {
        zr_io_fclose(f);
        zr_io_detail("%s, [%s]%s=%s", file, section, key, value);
        zr_io_report(ZR_IO_ERR_VALUE_SIZE);
        return 0;
    }
    zr_io_fseek(f, start, SEEK_SET);
    int r = zr_io_fputs(text.c_str(), f);
    zr_io_fclose(f);
    return r == EOF ? 0 : 1;
}
