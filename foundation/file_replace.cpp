// Replacing a disk file: new contents go into a temporary file beside it, which then takes its name.
#include <cerrno>
#include <string>

#include "foundation/zr_io.h"
#include "platform/pl.h"

namespace {

// Names tried for the temporary file before giving up.
constexpr int k_temp_names = 100;

std::string temp_name(const std::string &file, int n) {
    return n == 0 ? file + ".tmp" : file + "." + std::to_string(n) + ".tmp";
}

// Creates the temporary file under the first free name; only a name in use moves on to the next.
std::FILE *create_temp(const std::string &file, const char *mode, std::string &name) {
    const std::string exclusive = std::string(mode) + "x";
    for (int n = 0; n < k_temp_names; ++n) {
        name = temp_name(file, n);
        errno = 0;
        if (std::FILE *f = pl::fopen(name.c_str(), exclusive.c_str())) return f;
        if (errno != EEXIST) break;
    }
    return nullptr;
}

}  // namespace

int zr_io_replace_file(const char *file, const char *mode, const std::function<bool(std::FILE *out)> &write) {
    if (!file || !*file || !mode || !write) return 0;
    std::string temp;
    std::FILE *out = create_temp(file, mode, temp);
    if (!out) return 0;
    bool ok = write(out);
    if (std::fclose(out) != 0) ok = false;
    if (!ok) {
        pl::remove(temp.c_str());
        return 0;
    }

    const std::string backup = std::string(file) + ".bak";
    const bool had_old = pl::file_exists(file);
    pl::remove(backup.c_str());
    if (had_old && pl::rename(file, backup.c_str()) != 0) {
        pl::remove(temp.c_str());
        return 0;
    }
    if (pl::rename(temp.c_str(), file) != 0) {
        if (had_old) pl::rename(backup.c_str(), file);
        pl::remove(temp.c_str());
        return 0;
    }
    pl::remove(backup.c_str());
    return 1;
}
