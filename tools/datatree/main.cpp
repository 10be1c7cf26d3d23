// zr_datatree FOLDER: writes the game's data tree into FOLDER (the folder the game runs from).
// Every file of the tree is made by this program's own code, so the tree it wrote last stays
// right until the program changes: a stamp of the program in the folder says which one wrote it,
// and a second run of the same program leaves the tree alone.
#include <cstdint>
#include <cstdio>
#include <exception>
#include <fstream>
#include <iterator>
#include <string>

#include "tools/datatree/datatree.h"

namespace {

const char kStampName[] = "/.zr_datatree.stamp";

// A digest of this program's own file (FNV-1a, 64 bits), as text; empty when it cannot be read.
std::string own_version() {
    std::ifstream in("/proc/self/exe", std::ios::binary);
    if (!in) return "";
    std::uint64_t h = 1469598103934665603ull;
    char buf[1 << 16];
    while (in.read(buf, sizeof buf) || in.gcount() > 0) {
        for (std::streamsize i = 0; i < in.gcount(); i++) {
            h ^= static_cast<unsigned char>(buf[i]);
            h *= 1099511628211ull;
        }
        if (!in) break;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
    return text;
}

std::string read_stamp(const std::string &folder) {
    std::ifstream in(folder + kStampName);
    std::string s;
    std::getline(in, s);
    return s;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: zr_datatree FOLDER\n");
        return 2;
    }
    const std::string folder = argv[1];
    const std::string version = own_version();
    if (!version.empty() && read_stamp(folder) == version) return 0;  // written by this very program
    DataTree tree;
    try {
        dt_art(tree);
        dt_texts(tree);
        dt_sound(tree);
        dt_demos(tree);
    } catch (const std::exception &e) {
        // A topic that cannot make its files stops the build; nothing is written.
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    std::remove((folder + kStampName).c_str());  // a tree half rewritten is not stamped
    if (!dt_write(tree, argv[1]) || !dt_verify(tree, argv[1])) return 1;
    if (!version.empty()) {
        std::ofstream out(folder + kStampName);
        out << version << "\n";
    }
    return 0;
}
