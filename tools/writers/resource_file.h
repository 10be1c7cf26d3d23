// Resource file writer: packs data files behind a scrambled table of content. Layout (all numbers
// little-endian): the entries' data, each byte XORed with the entry's key; the table of content,
// each byte XORed with the table key, holding per entry its name (NUL-terminated), its alternative
// name (NUL-terminated) and a 13-byte block (data offset, data size, a reserved word, entry key);
// then the 13-byte trailer (magic 0xBABEFACE, table offset, entry count, table key).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace writers {

struct ResourceEntry {
    std::string name;      // e.g. "DATA\\TEXTS.TXT"
    std::string alt_name;  // may be empty
    std::vector<uint8_t> bytes;
    uint8_t key = 0;
    uint32_t reserved = 0;
    // When set, written as the entry's size instead of the size of `bytes` (a damaged entry).
    std::optional<uint32_t> stated_size = std::nullopt;
};

struct ResourceOptions {
    uint8_t toc_key = 0;
    uint32_t magic = 0xBABEFACEu;
    // When set, `count` is written to the trailer instead of the number of entries.
    bool override_count = false;
    uint32_t count = 0;
};

// The whole resource file.
std::vector<uint8_t> resource_write(const std::vector<ResourceEntry> &entries,
                                    const ResourceOptions &options = {});

}  // namespace writers
