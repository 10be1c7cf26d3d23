/*
 * Collects the entries' data in the output and the table of content in a buffer of its own, since
 * the table's offset is known only once all the data is in place. Both loops must walk the entries
 * in the same order, because data offsets are summed up and not looked up.
 */
#include "tools/writers/resource_file.h"

namespace writers {

namespace {

void put_u32(std::vector<uint8_t> &out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

}  // namespace

std::vector<uint8_t> resource_write(const std::vector<ResourceEntry> &entries,
                                    const ResourceOptions &options) {
    std::vector<uint8_t> out;
    for (const ResourceEntry &e : entries)
        for (uint8_t b : e.bytes) out.push_back(static_cast<uint8_t>(b ^ e.key));

    std::vector<uint8_t> toc;
    size_t offset = 0;
    for (const ResourceEntry &e : entries) {
        toc.insert(toc.end(), e.name.begin(), e.name.end());
        toc.push_back(0);
        toc.insert(toc.end(), e.alt_name.begin(), e.alt_name.end());
        toc.push_back(0);
        put_u32(toc, static_cast<uint32_t>(offset));
        put_u32(toc, e.stated_size.value_or(static_cast<uint32_t>(e.bytes.size())));
        put_u32(toc, e.reserved);
        toc.push_back(e.key);
        // Moves on by the real byte count: a 10-byte entry stated as 100 still puts the next one
        // at 10.
        offset += e.bytes.size();
    }

    const uint32_t toc_offset = static_cast<uint32_t>(out.size());
    for (uint8_t b : toc) out.push_back(static_cast<uint8_t>(b ^ options.toc_key));
    put_u32(out, options.magic);
    put_u32(out, toc_offset);
    put_u32(out, options.override_count ? options.count : static_cast<uint32_t>(entries.size()));
    out.push_back(options.toc_key);
    return out;
}

}  // namespace writers
