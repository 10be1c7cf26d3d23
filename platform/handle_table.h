// Handle tables of the back ends' objects (windows, menus, surfaces): a handle holds its record's
// slot (1-based, so that 0 is no object) in the low 16 bits and the slot's generation in the high
// 16 bits. A slot is used again once its object is gone, under the next generation, so a handle
// kept past its object's end finds nothing instead of the object that took its place.
// A record is any structure with the fields `std::uint32_t gen` and `bool alive`.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace pl {

constexpr std::uint32_t kHandleIndexBits = 16;
constexpr std::uint32_t kHandleIndexMask = (1u << kHandleIndexBits) - 1;

// The handle of the record in `slot` (0-based) under generation `gen`.
inline std::uint32_t handle_of(std::size_t slot, std::uint32_t gen) {
    return (gen << kHandleIndexBits) | static_cast<std::uint32_t>(slot + 1);
}

// The live record a handle names, or null for 0, a slot out of range, a dead record or an older
// generation.
template <class T>
T *handle_find(std::vector<T> &table, std::uint32_t h) {
    std::uint32_t index = h & kHandleIndexMask;
    if (index == 0 || index > table.size()) return nullptr;
    T &r = table[index - 1];
    if (!r.alive || r.gen != (h >> kHandleIndexBits)) return nullptr;
    return &r;
}

// Takes the first free slot (the table grows when none is free), puts a fresh record there under
// the slot's next generation (never 0) and returns its handle; 0 when every slot a handle can name
// is taken.
template <class T>
std::uint32_t handle_add(std::vector<T> &table) {
    std::size_t slot = 0;
    while (slot < table.size() && table[slot].alive) slot++;
    if (slot == table.size()) {
        if (table.size() >= kHandleIndexMask) return 0;
        table.emplace_back();
    }
    T &r = table[slot];
    std::uint32_t gen = (r.gen + 1) & 0xFFFF;
    r = T{};
    r.gen = gen ? gen : 1;
    r.alive = true;
    return handle_of(slot, r.gen);
}

}  // namespace pl
