// The allocator: a chain of buffers from the C run time, each tiled by blocks. Free blocks of a
// buffer sit in a list kept in address order, so that a released block finds its free neighbours
// and merges with them; no two free blocks are ever adjacent.
#include <cstdint>
#include <cstring>

#include "foundation/zr_mem.h"
#include "foundation/zr_mem_internal.h"
#include "foundation/zr_sink.h"
#include "platform/pl.h"

// Hands out and takes back blocks carved from large buffers. An allocation searches the free
// lists, adds a buffer when nothing fits and splits the block it finds; a release puts the block
// back and merges it with free neighbours. A resize tries to stay in place with the same steps
// before it moves the data. These paths share the two globals: the figures, which count block
// headers as used bytes, and the function that picks a free block.
ZR_MEM_STATS g_zr_mem_stats;
ZR_MEM_SEARCH g_zr_mem_search;

namespace {

constexpr std::uint32_t k_header = ZR_MEM_BLOCK_HEADER;
// A block left over after a split must have room for data beyond its header.
constexpr std::uint32_t k_split_margin = ZR_MEM_BLOCK_HEADER;

// A zero size stays zero: such a block is only its header.
std::uint32_t round_size(int size) {
    // Clearing the low bits needs ZR_MEM_ALIGN to be a power of two. With an alignment of 8, for
    // example, 13 becomes 20 and then 16.
    return (static_cast<std::uint32_t>(size) + ZR_MEM_ALIGN - 1) & ~std::uint32_t(ZR_MEM_ALIGN - 1);
}

char *buffer_data(ZR_MEM_BUFFER *buffer) {
    return reinterpret_cast<char *>(buffer) + ZR_MEM_BUFFER_HEADER;
}
char *buffer_end(ZR_MEM_BUFFER *buffer) {
    return buffer_data(buffer) + buffer->size;
}
char *data_of(ZR_MEM_BLOCK *block) {
    return reinterpret_cast<char *>(block) + k_header;
}

// The block after `block` in address order, NULL at the end of its buffer.
ZR_MEM_BLOCK *next_block(ZR_MEM_BLOCK *block) {
    char *after = data_of(block) + block->size;
    return after < buffer_end(block->buffer) ? reinterpret_cast<ZR_MEM_BLOCK *>(after) : nullptr;
}

// Makes the block after `block` point back at it.
void relink_following(ZR_MEM_BLOCK *block) {
    if (ZR_MEM_BLOCK *after = next_block(block)) after->prev = block;
}

void unlink_free(ZR_MEM_BLOCK *block) {
    if (block->prev_free)
        block->prev_free->next_free = block->next_free;
    else
        block->buffer->free_list = block->next_free;
    if (block->next_free) block->next_free->prev_free = block->prev_free;
    block->next_free = nullptr;
    block->prev_free = nullptr;
}

// `second` directly follows `first` in memory and in the free list; `first` swallows it.
void merge_free(ZR_MEM_BLOCK *first, ZR_MEM_BLOCK *second) {
    first->next_free = second->next_free;
    if (second->next_free) second->next_free->prev_free = first;
    // The swallowed header becomes data: free blocks of 64 and 32 bytes give one of 96 plus a
    // header. The size must grow before relink_following, which finds the next block by it.
    first->size += second->size + k_header;
    relink_following(first);
    second->magic = 0;  // a stale pointer to it no longer looks like a block
    g_zr_mem_stats.free_heap += k_header;
    g_zr_mem_stats.used_heap -= k_header;
}

// Cuts `block` (in use) down to `size` data bytes; the tail becomes a block of its own, in use,
// which the caller releases.
ZR_MEM_BLOCK *split_tail(ZR_MEM_BLOCK *block, std::uint32_t size) {
    auto *tail = reinterpret_cast<ZR_MEM_BLOCK *>(data_of(block) + size);
    tail->magic = ZR_MEM_USED_MAGIC;
    // Needs block->size to exceed size plus a header, or the unsigned subtraction wraps;
    // zr_mem_realloc_block tests that before each call.
    tail->size = block->size - size - k_header;
    tail->buffer = block->buffer;
    tail->prev = block;
    tail->next_free = nullptr;
    tail->prev_free = nullptr;
    // The figures stay as they are: the tail's header takes over bytes already counted as used.
    block->size = size;
    relink_following(tail);
    return tail;
}

ZR_MEM_BLOCK *search(ZR_MEM_BUFFER *heap, std::uint32_t size) {
    ZR_MEM_SEARCH find = g_zr_mem_search ? g_zr_mem_search : zr_mem_find_best_fit;
    return find(heap, static_cast<int>(size));
}

bool in_range(const void *p, const char *begin, const char *end) {
    const auto a = reinterpret_cast<std::uintptr_t>(p);
    return a >= reinterpret_cast<std::uintptr_t>(begin) && a < reinterpret_cast<std::uintptr_t>(end);
}

}  // namespace

// Adds one buffer holding a single free block at the end of the chain. On failure it returns 0 and
// the chain is unchanged.
int zr_mem_add_buffer(ZR_MEM_BUFFER **head, int size) {
    if (!head || size <= 0 || size > ZR_MEM_MAX_REQUEST + 2 * ZR_MEM_BLOCK_HEADER) return 0;
    const std::uint32_t bytes = round_size(size);
    if (bytes <= k_header) return 0;
    auto *buffer = static_cast<ZR_MEM_BUFFER *>(pl::crt_malloc(std::size_t(bytes) + ZR_MEM_BUFFER_HEADER));
    if (!buffer) return 0;
    buffer->magic = ZR_MEM_BUFFER_MAGIC;
    buffer->size = bytes;
    buffer->next = nullptr;
    buffer->prev = nullptr;
    auto *block = reinterpret_cast<ZR_MEM_BLOCK *>(buffer_data(buffer));
    block->magic = ZR_MEM_FREE_MAGIC;
    block->size = bytes - k_header;
    block->buffer = buffer;
    block->prev = nullptr;
    block->next_free = nullptr;
    block->prev_free = nullptr;
    buffer->free_list = block;
    if (!*head) {
        *head = buffer;
    } else {
        ZR_MEM_BUFFER *last = *head;
        while (last->next) last = last->next;
        last->next = buffer;
        buffer->prev = last;
    }
    // The header counts as used and the rest as free; later steps only move bytes between the two.
    g_zr_mem_stats.used_heap += k_header;
    g_zr_mem_stats.free_heap += bytes - k_header;
    g_zr_mem_stats.buffers++;
    zr_mem_note_used_peak();
    // Another search function therefore lasts only until the next buffer is added.
    g_zr_mem_search = zr_mem_find_best_fit;
    return 1;
}

// `heap` must not be NULL: the buffer goes to the end of its chain, so the local `head` keeps its
// value. The added header leaves the new free block large enough for the whole request.
int zr_mem_grow(ZR_MEM_BUFFER *heap, int size) {
    ZR_MEM_BUFFER *head = heap;
    if (size < ZR_MEM_GROW_BLOCK) return zr_mem_add_buffer(&head, ZR_MEM_GROW_BLOCK + ZR_MEM_BLOCK_HEADER);
    return zr_mem_add_buffer(&head, size + ZR_MEM_BLOCK_HEADER);
}

void zr_mem_free_buffers(ZR_MEM_BUFFER **head) {
    if (!head) return;
    ZR_MEM_BUFFER *buffer = *head;
    while (buffer) {
        ZR_MEM_BUFFER *next = buffer->next;
        std::memset(buffer, 0, sizeof *buffer);
        pl::crt_free(buffer);
        buffer = next;
    }
    *head = nullptr;
}

// Prefers a block that can be split, even when one that would be used whole wastes less. With a
// header of 32 bytes, for example, and 64 wanted, free blocks of 80 and 128 leave 16 and 64 over;
// only the second can be split, so it wins.
ZR_MEM_BLOCK *zr_mem_find_best_fit(ZR_MEM_BUFFER *heap, int size) {
    const auto wanted = static_cast<std::uint32_t>(size);
    ZR_MEM_BLOCK *split = nullptr;  // smallest surplus among blocks that can be split
    ZR_MEM_BLOCK *whole = nullptr;  // smallest surplus among blocks that would be used whole
    std::uint32_t split_surplus = 0, whole_surplus = 0;
    for (ZR_MEM_BUFFER *buffer = heap; buffer; buffer = buffer->next) {
        for (ZR_MEM_BLOCK *block = buffer->free_list; block; block = block->next_free) {
            if (block->size < wanted) continue;
            const std::uint32_t surplus = block->size - wanted;
            if (surplus == 0) return block;
            if (surplus > k_split_margin) {
                if (!split || surplus < split_surplus) split = block, split_surplus = surplus;
            } else if (!whole || surplus < whole_surplus) {
                whole = block, whole_surplus = surplus;
            }
        }
    }
    return split ? split : whole;
}

// As the search function this makes the first look in zr_mem_alloc_block fail, so a buffer is
// added, which also restores best fit.
ZR_MEM_BLOCK *zr_mem_find_none(ZR_MEM_BUFFER *, int) {
    return nullptr;
}

// Returns NULL for a NULL heap, a size out of range or when growing does not help. A size of zero
// is allowed and gets a block.
void *zr_mem_alloc_block(ZR_MEM_BUFFER *heap, int size) {
    if (!heap || size < 0 || size > ZR_MEM_MAX_REQUEST) return nullptr;
    const std::uint32_t wanted = round_size(size);
    ZR_MEM_BLOCK *block = search(heap, wanted);
    if (!block) {
        zr_mem_report(ZR_MEM_MSG_GROWING);
        zr_mem_grow(heap, static_cast<int>(wanted));
        block = search(heap, wanted);
        if (!block) return nullptr;
    }
    // The remainder must be larger than a header; otherwise the whole block is handed out with the
    // surplus inside.
    if (wanted + k_split_margin < block->size) {
        // The remainder takes the block's place in the free list.
        auto *rest = reinterpret_cast<ZR_MEM_BLOCK *>(data_of(block) + wanted);
        rest->magic = ZR_MEM_FREE_MAGIC;
        rest->size = block->size - wanted - k_header;
        rest->buffer = block->buffer;
        rest->prev = block;
        // Taking over both links keeps the list in address order without a walk.
        rest->next_free = block->next_free;
        rest->prev_free = block->prev_free;
        if (rest->next_free) rest->next_free->prev_free = rest;
        if (rest->prev_free)
            rest->prev_free->next_free = rest;
        else
            block->buffer->free_list = rest;
        relink_following(rest);
        block->size = wanted;
        // Taking 64 bytes moves 64 plus a header to the used side, because the remainder needs a
        // header of its own.
        g_zr_mem_stats.used_heap += wanted + k_header;
        g_zr_mem_stats.free_heap -= wanted + k_header;
    } else {
        unlink_free(block);
        g_zr_mem_stats.used_heap += block->size;
        g_zr_mem_stats.free_heap -= block->size;
    }
    block->next_free = nullptr;
    block->prev_free = nullptr;
    block->magic = ZR_MEM_USED_MAGIC;
    zr_mem_note_used_peak();
    return data_of(block);
}

ZR_MEM_BLOCK *zr_mem_block_of(ZR_MEM_BUFFER *heap, const void *p) {
    // Only pointers inside one of our buffers are looked at, so a foreign pointer is refused
    // without touching the memory in front of it.
    for (ZR_MEM_BUFFER *buffer = heap; buffer; buffer = buffer->next) {
        char *first_data = buffer_data(buffer) + k_header;
        char *end = buffer_end(buffer);
        if (!in_range(p, first_data, end)) continue;
        const auto offset =
            reinterpret_cast<std::uintptr_t>(p) - reinterpret_cast<std::uintptr_t>(first_data);
        if (offset % ZR_MEM_ALIGN) return nullptr;
        auto *block = reinterpret_cast<ZR_MEM_BLOCK *>(static_cast<char *>(const_cast<void *>(p)) - k_header);
        // A free block has another magic and a merged one has 0, so a second release of the same
        // pointer is refused until that memory is handed out again.
        if (block->magic != ZR_MEM_USED_MAGIC || block->buffer != buffer) return nullptr;
        if (block->size > static_cast<std::uintptr_t>(end - data_of(block))) return nullptr;
        return block;
    }
    return nullptr;
}

// The block must be in use; callers have checked it, as nothing is tested here. Releasing 48 bytes
// between free blocks of 32 and 16 leaves one free block of 96 plus two headers.
void zr_mem_release_block(ZR_MEM_BLOCK *block) {
    ZR_MEM_BUFFER *buffer = block->buffer;
    g_zr_mem_stats.free_heap += block->size;
    g_zr_mem_stats.used_heap -= block->size;

    // The blocks between the nearest free one and this one are in use, so the two become
    // neighbours in the free list.
    ZR_MEM_BLOCK *before = block->prev;
    while (before && before->magic != ZR_MEM_FREE_MAGIC) before = before->prev;

    ZR_MEM_BLOCK *result = block;
    if (before) {
        block->prev_free = before;
        block->next_free = before->next_free;
        if (before->next_free) before->next_free->prev_free = block;
        before->next_free = block;
        if (next_block(before) == block) {
            merge_free(before, block);
            result = before;
        }
    } else {
        block->prev_free = nullptr;
        block->next_free = buffer->free_list;
        if (buffer->free_list) buffer->free_list->prev_free = block;
        buffer->free_list = block;
    }
    // If the block behind is free, it is also the next one in the list, which merge_free relies
    // on.
    ZR_MEM_BLOCK *after = next_block(result);
    if (after && after->magic == ZR_MEM_FREE_MAGIC) merge_free(result, after);
    result->magic = ZR_MEM_FREE_MAGIC;
}

int zr_mem_free_block(ZR_MEM_BUFFER *heap, void *p) {
    if (!p) return 0;
    ZR_MEM_BLOCK *block = zr_mem_block_of(heap, p);
    if (!block) {
        zr_mem_report(ZR_MEM_MSG_BAD_BLOCK);
        return 0;
    }
    zr_mem_release_block(block);
    return 1;
}

// Tries to keep the address, by shrinking or by taking in a free block right behind, before it
// moves the data. When it returns NULL the old block is untouched.
void *zr_mem_realloc_block(ZR_MEM_BUFFER *heap, void *p, int size) {
    if (!p) return nullptr;
    ZR_MEM_BLOCK *block = zr_mem_block_of(heap, p);
    if (!block) {
        zr_mem_report(ZR_MEM_MSG_BAD_BLOCK);
        return nullptr;
    }
    if (size < 0 || size > ZR_MEM_MAX_REQUEST) return nullptr;
    if (static_cast<std::uint32_t>(size) == block->size) return p;
    const std::uint32_t wanted = round_size(size);
    if (wanted <= block->size) {
        // Shrinking gives the tail back only when it can hold a block of its own.
        if (block->size - wanted > k_split_margin) zr_mem_release_block(split_tail(block, wanted));
        return p;
    }
    ZR_MEM_BLOCK *after = next_block(block);
    if (after && after->magic == ZR_MEM_FREE_MAGIC && block->size + k_header + after->size >= wanted) {
        unlink_free(after);
        // Just the data changes sides, because the swallowed header was counted as used already.
        g_zr_mem_stats.free_heap -= after->size;
        g_zr_mem_stats.used_heap += after->size;
        block->size += k_header + after->size;
        after->magic = 0;
        relink_following(block);
        zr_mem_note_used_peak();
        if (block->size - wanted > k_split_margin) zr_mem_release_block(split_tail(block, wanted));
        return p;
    }
    void *moved = zr_mem_alloc_block(heap, size);
    if (!moved) return nullptr;
    // The old block is smaller than the request here, so its whole size fits the new one.
    std::memcpy(moved, p, block->size);
    zr_mem_release_block(block);
    return moved;
}

// Returns 1 without a heap, 2 when every buffer passes and 0 at the first one that does not.
int zr_mem_heap_check_heap(ZR_MEM_BUFFER *heap) {
    if (!heap) return 1;
    for (ZR_MEM_BUFFER *buffer = heap; buffer; buffer = buffer->next) {
        if (buffer->magic != ZR_MEM_BUFFER_MAGIC) return 0;
        char *end = buffer_end(buffer);
        auto *block = reinterpret_cast<ZR_MEM_BLOCK *>(buffer_data(buffer));
        while (block) {
            const bool known = block->magic == ZR_MEM_USED_MAGIC || block->magic == ZR_MEM_FREE_MAGIC;
            // The size is tested before next_block uses it, so the walk stays inside the buffer.
            if (!known || block->buffer != buffer || block->size > std::uintptr_t(end - data_of(block))) {
                zr_dsp_error("", "zr_mem_heap_check error", 0);
                return 0;
            }
            block = next_block(block);
        }
        for (ZR_MEM_BLOCK *free_block = buffer->free_list; free_block; free_block = free_block->next_free) {
            const bool known =
                free_block->magic == ZR_MEM_USED_MAGIC || free_block->magic == ZR_MEM_FREE_MAGIC;
            if (!in_range(free_block, buffer_data(buffer), end) || !known) {
                zr_dsp_error("", "zr_mem_heap_check free error", 0);
                return 0;
            }
        }
    }
    return 2;
}

int zr_mem_heap_check() {
    return zr_mem_heap_check_heap(zr_mem_get_heap());
}
