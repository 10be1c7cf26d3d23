// Replacing a disk file: the new contents go whole into a temporary file beside it, which is sent to
// the disk and then renamed over the file in one step, so that at every instant the file holds its
// old contents or the new ones. The names made beside a file "<file>" are "<file>.tmp" (or, when
// that name is taken by something that cannot be removed, "<file>.1.tmp" ... "<file>.99.tmp"), and
// older versions left "<file>.bak", the whole old file, while they swapped the two.
#include <cerrno>
#include <string>
#include <vector>

#include "foundation/zr_io.h"
#include "foundation/zr_io_internal.h"
#include "platform/pl.h"

namespace {

// Names tried for the temporary file before giving up.
constexpr int k_temp_names = 100;

std::string temp_name(const std::string &file, int n) {
    return n == 0 ? file + ".tmp" : file + "." + std::to_string(n) + ".tmp";
}

// Where the folder part of a name ends (after its last separator; 0 without one).
std::size_t folder_end(const std::string &file) {
    std::size_t cut = file.find_last_of("/\\");
    return cut == std::string::npos ? 0 : cut + 1;
}

enum class Companion { none, temporary, backup };

// What a name in the folder of `base` is to it: one of the temporary names above, the backup, or
// none of ours. Names are compared ignoring case, as files are found.
Companion companion_of(const std::string &entry, const std::string &base) {
    const std::size_t n = base.size();
    if (entry.size() <= n + 1 || pl::crt_strnicmp(entry.c_str(), base.c_str(), n) != 0 || entry[n] != '.')
        return Companion::none;
    const std::string rest = entry.substr(n + 1);
    if (pl::crt_stricmp(rest.c_str(), "bak") == 0) return Companion::backup;
    if (pl::crt_stricmp(rest.c_str(), "tmp") == 0) return Companion::temporary;
    if (rest.size() < 5 || pl::crt_stricmp(rest.c_str() + rest.size() - 4, ".tmp") != 0)
        return Companion::none;
    const std::string number = rest.substr(0, rest.size() - 4);
    if (number.size() > 2 || number[0] < '1' || number[0] > '9') return Companion::none;
    if (number.size() == 2 && (number[1] < '0' || number[1] > '9')) return Companion::none;
    return Companion::temporary;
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

std::string zr_io_saved_name(const char *file) {
    if (!file || !*file) return file ? file : "";
    if (pl::readable_size(file) > 0 || zr_io_is_packed(file)) return file;
    const std::string backup = std::string(file) + ".bak";
    return pl::readable_size(backup.c_str()) > 0 ? backup : std::string(file);
}

int zr_io_replace_file(const char *file, const char *mode, const std::function<bool(std::FILE *out)> &write) {
    if (!file || !*file || !mode || !write) return 0;
    const std::string name(file);
    const std::string folder = name.substr(0, folder_end(name));
    const std::string base = name.substr(folder.size());
    if (base.empty()) return 0;

    // What earlier saves of this file left: their temporary files go now, so that there is never
    // more than one; a backup stays until the new file is in place, since it may be all that holds
    // the old contents (zr_io_saved_name reads it then).
    std::vector<std::string> backups;
    for (const std::string &entry : pl::folder_names(file)) {
        const Companion kind = companion_of(entry, base);
        if (kind == Companion::temporary) pl::remove((folder + entry).c_str());
        if (kind == Companion::backup) backups.push_back(folder + entry);
    }

    std::string temp;
    std::FILE *out = create_temp(name, mode, temp);
    if (!out) return 0;
    bool ok = write(out);
    // A write, flush or sync that fails (a full disk) keeps the old file: a cut file never
    // replaces it.
    if (pl::close_synced(out, temp.c_str()) != 0) ok = false;
    if (!ok || pl::replace(temp.c_str(), file) != 0) {
        pl::remove(temp.c_str());
        return 0;
    }
    // The new name made durable; should that fail, the file still holds the new contents.
    pl::sync_folder(file);
    for (const std::string &backup : backups) pl::remove(backup.c_str());
    return 1;
}
