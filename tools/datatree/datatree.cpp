/*
 * Holds named byte buffers in memory and writes them out as loose files plus one archive. Callers
 * fill the tree through put or put_text, and a later put under the same name replaces the earlier
 * one. dt_write then walks the map in name order, which fixes both the folder spelling and the
 * sequence of archive keys, and stops at the first file that fails.
 */
#include "tools/datatree/datatree.h"

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "tools/writers/resource_file.h"

void DataTree::put(const std::string &name, std::vector<uint8_t> bytes, bool packed) {
    // The whole entry is replaced, so keep_existing falls back to false; set it after the put.
    files[name] = File{std::move(bytes), packed};
}

void DataTree::put_text(const std::string &name, const std::string &text, bool packed) {
    put(name, std::vector<uint8_t>(text.begin(), text.end()), packed);
}

// The name must match exactly, case included. The pointer goes stale once the entry is erased.
const std::vector<uint8_t> *DataTree::get(const std::string &name) const {
    auto it = files.find(name);
    return it == files.end() ? nullptr : &it->second.bytes;
}

namespace {

// Folders on disk take the spelling of the first name (in name order) that passes through them, so that
// "SND\\A.WAV" and "snd\\b.wav" land in one folder that the program's case-blind lookup finds for both.
struct FolderNames {
    std::map<std::string, std::string> spelling;  // upper-case folder path -> folder path on disk

    std::filesystem::path disk_path(const std::string &root, const std::string &name) {
        std::string rel, upper;
        size_t start = 0;
        for (;;) {
            size_t cut = name.find('\\', start);
            std::string part = name.substr(start, cut == std::string::npos ? std::string::npos : cut - start);
            if (cut == std::string::npos) {
                rel += part;
                break;
            }
            std::string part_upper = part;
            for (char &c : part_upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            upper += part_upper + "/";
            // The stored path already carries its parents' spelling, so after "Snd\\Fx\\a",
            // "SND\\FX\\b" gives "Snd/Fx/b".
            auto it = spelling.try_emplace(upper, rel + part + "/").first;
            rel = it->second;
            start = cut + 1;
        }
        return std::filesystem::path(root) / rel;
    }
};

bool write_file(const std::filesystem::path &path, const std::vector<uint8_t> &bytes) {
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffer, so a full disk shows in the check below, as does a folder that
    // could not be made.
    out.close();
    if (!out) {
        std::fprintf(stderr, "zr_datatree: can't write %s\n", path.string().c_str());
        return false;
    }
    return true;
}

}  // namespace

bool dt_write(const DataTree &tree, const std::string &root) {
    std::vector<writers::ResourceEntry> entries;
    FolderNames folders;
    uint8_t key = 0x5A;
    for (const auto &[name, file] : tree.files) {
        std::filesystem::path path = folders.disk_path(root, name);
        std::error_code ec;
        // A kept file stays as it is on disk, yet its archive entry still takes the tree's bytes.
        if (!(file.keep_existing && std::filesystem::exists(path, ec)) && !write_file(path, file.bytes))
            return false;
        if (file.packed) {
            writers::ResourceEntry e;
            e.name = name;
            e.bytes = file.bytes;
            e.key = key;
            // Only packed files advance the key: 0x5A, then 0xD3 (467 mod 256), then 0x30.
            key = static_cast<uint8_t>(key * 5 + 17);
            entries.push_back(std::move(e));
        }
    }
    if (entries.empty()) return true;
    writers::ResourceOptions options;
    options.toc_key = 0xA7;
    return write_file(std::filesystem::path(root) / "RESOURCE.DAT",
                      writers::resource_write(entries, options));
}
