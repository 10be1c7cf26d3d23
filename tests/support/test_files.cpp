/*
 * Writes and reads whole files byte for byte, and counts the temporary files that lie beside a
 * given file.
 */
#include "tests/support/test_files.h"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/pl.h"

namespace zt {

void write_file(const std::string &path, const std::string &bytes) {
    std::filesystem::path p(path);
    if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string read_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

int temporaries_of(const std::string &file) {
    auto lower = [](std::string text) {
        for (char &c : text) c = (char)std::tolower((unsigned char)c);
        return text;
    };
    // The dot belongs to the prefix, so for a.dat neither a.dat itself nor a.data.tmp is counted.
    const std::string base = lower(std::filesystem::path(file).filename().string() + ".");
    int n = 0;
    for (const std::string &entry : pl::folder_names(file.c_str())) {
        const std::string name = lower(entry);
        if (name.compare(0, base.size(), base) != 0) continue;
        const std::string rest = name.substr(base.size());
        // For a.dat, the name a.dat.tmp leaves "tmp" and a.dat.7.tmp leaves "7.tmp"; a bare ".tmp"
        // has four characters and does not count.
        if (rest == "tmp" || (rest.size() > 4 && rest.compare(rest.size() - 4, 4, ".tmp") == 0)) ++n;
    }
    return n;
}

}  // namespace zt
