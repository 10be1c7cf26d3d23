// What the start-up tells the player when the game palette could not be loaded: the file at fault
// (the texts file that names the palette, or the palette file itself) and what is wrong with it.
// Files are looked at as the loaders read them, through the file layer (packed files first).
#include <cstdio>  // SEEK_END
#include <string>

#include "foundation/zr_io.h"
#include "game/shell/shell.h"

namespace {

constexpr const char *k_cant_open = " can't be opened";
constexpr const char *k_empty = " is empty";
constexpr const char *k_cant_read = " can't be read";

// Why file cannot be used: it does not open, or it holds nothing. Empty when it opens and has bytes.
std::string open_problem(const char *file) {
    ZR_IO_FILE *f = zr_io_fopen(file, "rb");
    if (!f) return file + std::string(k_cant_open);
    long size = -1;
    if (zr_io_fseek(f, 0, SEEK_END) == 0) size = zr_io_ftell(f);
    zr_io_fclose(f);
    if (size == 0) return file + std::string(k_empty);
    if (size < 0) return file + std::string(k_cant_read);
    return "";
}

}  // namespace

std::string shell_palette_problem(const char *texts_file, const char *section, const char *key,
                                  const char *palette_file) {
    std::string problem = open_problem(texts_file);
    if (!problem.empty()) return problem;
    if (!palette_file || !palette_file[0])
        return std::string(texts_file) + " is damaged: [" + section + "] has no " + key;
    problem = open_problem(palette_file);
    return problem.empty() ? palette_file + std::string(k_cant_read) : problem;
}
