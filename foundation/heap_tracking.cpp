// The heap's public calls: tracking records, names, figures, start and exit. Outside heap mode
// every call passes to the C run time.
#include <cstdio>
#include <cstring>

#include "foundation/zr_io.h"
#include "foundation/zr_list.h"
#include "foundation/zr_mem.h"
#include "foundation/zr_mem_internal.h"
#include "foundation/zr_sink.h"
#include "platform/pl.h"

// Keeps records of the blocks handed to callers, with size and optional name, so that zr_mem_exit
// can list what was not freed. zr_mem_init makes the buffer and the list, then stores both, which
// turns heap mode on; zr_mem_exit clears the list to turn it off. Records and names lie in the
// same heap as the blocks. Names go through zr_mem_malloc and zr_mem_free themselves, with
// g_zr_mem_guard set so that they get no record. The calls ending in _at note the place of the
// call and pass on to the plain ones.
const char *const zr_mem_messages[ZR_MEM_MSG_COUNT] = {
    "Tried to free a NULL pointer!",
    "malloc() failed!",
    "ZR INTERNAL ERROR:  couldn't malloc ZR_MEM_ELE",
    "calloc failed!",
    "passed NULL pointer to realloc!",
    "Tried to malloc a zero length buffer",
    "Tried to name a NULL Pointer",
    "Tried to name a pointer that wasn't allocated with zr_mem_malloc",
    "Not enough heap. Allocating another buffer",
    "HEAP Error: Not a valid memory block",
};

ZR_LIST *g_zr_mem_list;
// While nonzero, zr_mem_malloc and zr_mem_free skip the records and change net_bytes by this
// amount instead of the block's size.
std::int32_t g_zr_mem_guard;

namespace {

ZR_MEM_CONFIG *s_settings;
int s_id = -1;
ZR_MEM_BUFFER *s_heap;
char *s_name_buffer;
int s_name_buffer_size;
int s_had_name;  // set by zr_mem_realloc: the resized block already had a name

const char k_name_buffer_name[] = "zr_mem_name_buffer";
const char k_rename_format[] = "%s (Previously known as %s)";
const char k_located_format[] = "%s (Allocated or Named in file: %s, on line: %d)";

bool heap_mode() {
    return g_zr_mem_list != nullptr && s_heap != nullptr;
}

bool reporting() {
    return (s_settings && s_settings->report_errors) || g_zr_error_always;
}

// net_bytes counts requested sizes, records and names, unlike used_heap, which counts block bytes
// and headers. The change may be negative.
void note_net(std::int32_t change) {
    g_zr_mem_stats.net_bytes += change;
    if (g_zr_mem_stats.net_bytes > g_zr_mem_stats.peak_net_bytes)
        g_zr_mem_stats.peak_net_bytes = g_zr_mem_stats.net_bytes;
}

// Compares with the start address, so a pointer into the middle of a block finds nothing. Needs
// heap mode, as the list is not tested.
ZR_MEM_ELE *find_record(const void *p) {
    for (ZR_LIST_NODE *node = g_zr_mem_list->head; node; node = node->next) {
        auto *record = static_cast<ZR_MEM_ELE *>(node->data);
        if (record->ptr == p) return record;
    }
    return nullptr;
}

// Gives back the memory without touching net_bytes or a record, and ignores a pointer that is no
// block in use.
void release_data(void *p) {
    if (ZR_MEM_BLOCK *block = zr_mem_block_of(s_heap, p)) zr_mem_release_block(block);
}

// Names live in blocks of the heap without a record: a copy of `text` is accounted as its length
// with the NUL, and a release as `accounted` bytes.
char *internal_copy(const char *text) {
    const int bytes = static_cast<int>(std::strlen(text)) + 1;
    // Cleared again right after the call, or the next caller's block would go without a record.
    // The text "abc" is accounted as 4 bytes.
    g_zr_mem_guard = bytes;
    char *copy = static_cast<char *>(zr_mem_malloc(static_cast<std::size_t>(bytes)));
    g_zr_mem_guard = 0;
    if (copy) std::memcpy(copy, text, static_cast<std::size_t>(bytes));
    return copy;
}

void internal_release(void *p, int accounted) {
    g_zr_mem_guard = accounted;
    zr_mem_free(p);
    g_zr_mem_guard = 0;
}

void release_name(ZR_MEM_ELE *record) {
    if (!record->name) return;
    // Takes off what internal_copy added, so a stored name must keep its length.
    internal_release(record->name, static_cast<int>(std::strlen(record->name)) + 1);
    record->name = nullptr;
}

// A tracked block: the record first, then the block, then the record listed.
void *tracked_alloc(std::size_t size, int fail_code, bool zero) {
    // On each failure below, what was obtained so far is given back before this call's bytes are
    // accounted. A size of zero succeeds and is recorded as 0.
    auto *record = static_cast<ZR_MEM_ELE *>(zr_mem_alloc_block(s_heap, sizeof(ZR_MEM_ELE)));
    if (!record) {
        zr_mem_report(ZR_MEM_MSG_NO_RECORD);
        return nullptr;
    }
    void *p = size <= std::size_t(ZR_MEM_MAX_REQUEST) ? zr_mem_alloc_block(s_heap, static_cast<int>(size))
                                                      : nullptr;
    if (!p) {
        release_data(record);
        if (fail_code == ZR_MEM_MSG_MALLOC_FAILED)
            zr_error_set_detail("Heap Size = %d, Buffer Size = %d", g_zr_mem_stats.net_bytes,
                                static_cast<int>(size > std::size_t(INT32_MAX) ? INT32_MAX : size));
        zr_mem_report(fail_code);
        return nullptr;
    }
    if (zero) std::memset(p, 0, size);
    record->ptr = p;
    record->name = nullptr;
    record->size = static_cast<std::int32_t>(size);
    // A record that is not listed could never be found again, so the block is not handed out.
    if (!zr_list_append(g_zr_mem_list, record)) {
        release_data(p);
        release_data(record);
        zr_mem_report(ZR_MEM_MSG_NO_RECORD);
        return nullptr;
    }
    // A request of 100 bytes adds 100 plus ZR_MEM_ELE_BYTES; zr_mem_free takes the same sum off
    // again, using record->size.
    note_net(static_cast<std::int32_t>(size) + ZR_MEM_ELE_BYTES);
    if (++g_zr_mem_stats.live_allocs > g_zr_mem_stats.peak_live_allocs)
        g_zr_mem_stats.peak_live_allocs = g_zr_mem_stats.live_allocs;
    return p;
}

}  // namespace

void zr_mem_report(int code) {
    const ZR_MODULE_CONFIG flags{s_settings ? s_settings->report_errors : 0};
    zr_error_raise(&flags, s_id, code);
}

// Returns 0 when the buffer or the list cannot be made. A missing name buffer is no failure;
// zr_mem_name_located then gives no names.
int zr_mem_init(ZR_MEM_CONFIG *settings) {
    s_settings = settings;
    const pl::MemStatus memory = pl::memory_status();
    g_zr_mem_stats = ZR_MEM_STATS{};
    g_zr_mem_stats.total_ram = static_cast<std::int32_t>(memory.total_phys);
    g_zr_mem_stats.free_ram = static_cast<std::int32_t>(memory.avail_phys);
    s_id = zr_error_register("Memory", zr_mem_messages);
    const int size = settings && settings->heap_size ? settings->heap_size : ZR_MEM_DEFAULT_HEAP;
    ZR_MEM_BUFFER *heap = nullptr;
    if (!zr_mem_add_buffer(&heap, size)) {
        zr_dsp_error("HEAP INIT FAILED", nullptr, 0);
        return 0;
    }
    // The list is made while the module is still in C run-time mode, so its header comes from
    // the C run time and is recognised by its address when it is released.
    ZR_LIST *list = nullptr;
    if (!zr_list_create(&list)) {
        zr_mem_free_buffers(&heap);
        zr_dsp_error("HEAP INIT FAILED", nullptr, 0);
        return 0;
    }
    // With these two pointers set zr_mem_malloc draws from the heap, so the name buffer below is a
    // tracked block.
    s_heap = heap;
    g_zr_mem_list = list;
    s_name_buffer = static_cast<char *>(zr_mem_malloc(ZR_MEM_NAME_BUFFER));
    s_name_buffer_size = s_name_buffer ? ZR_MEM_NAME_BUFFER : 0;
    if (s_name_buffer && settings && settings->report_errors) zr_mem_name(s_name_buffer, k_name_buffer_name);
    return 1;
}

// The order matters: leftovers are listed while the records exist, then the list goes, the figures
// are saved, and last the buffers are freed. Returns 1 when net_bytes ends at 0.
int zr_mem_exit() {
    if (!heap_mode()) return g_zr_mem_stats.net_bytes == 0 ? 1 : 0;
    // Freed first so that it does not appear among the leftovers.
    if (s_name_buffer) zr_mem_free(s_name_buffer);
    s_name_buffer = nullptr;
    s_name_buffer_size = 0;

    if (reporting()) {
        for (ZR_LIST_NODE *node = g_zr_mem_list->head; node; node = node->next) {
            const auto *record = static_cast<const ZR_MEM_ELE *>(node->data);
            char text[ZR_MEM_TEXT_SIZE];
            std::snprintf(text, sizeof text, "Pointer not freed before exit! Name: '%s' Size: '%d'",
                          record->name ? record->name : "", record->size);
            zr_dsp_error(text, "Memory Info", 0);
        }
    }

    // The records stay in the heap; from here on every call goes to the C run time.
    zr_list_destroy(g_zr_mem_list);
    // Cleared after the destroy, because zr_mem_free compares with this pointer to send the list's
    // header to the C run time.
    g_zr_mem_list = nullptr;

    if (const char *ini = zr_io_ini_path()) {
        const ZR_MEM_STATS &s = g_zr_mem_stats;
        // UsedHeap leaves out one header for each buffer, the one its first block starts with: a
        // fresh buffer has a used_heap of one header and is written as 0.
        const struct {
            const char *key;
            std::int32_t value;
        } figures[] = {
            {"TotalRAM", s.total_ram},         {"FreeRAM", s.free_ram},
            {"UsedRAM", s.peak_net_bytes},     {"MaxNumberAlloc", s.peak_live_allocs},
            {"NumberAlloc", s.live_allocs},    {"TotalSizeHeap", s.free_heap},
            {"MaxUsedHeap", s.peak_used_heap}, {"UsedHeap", s.used_heap - ZR_MEM_BLOCK_HEADER * s.buffers},
        };
        for (const auto &figure : figures) zr_io_ini_set_int("System", figure.key, figure.value, ini);
    }

    // Comes after the figures, because a path kept from an earlier zr_io_ini_path call can lie in
    // these buffers.
    zr_mem_free_buffers(&s_heap);

    const long left = g_zr_mem_stats.net_bytes;
    if (left == 0) return 1;
    if (reporting()) {
        char text[ZR_MEM_TEXT_SIZE];
        if (left > 0)
            std::snprintf(text, sizeof text, "Memory not all freed: %ld bytes left", left);
        else
            std::snprintf(text, sizeof text, "More memory freed with zr_mem than allocated: %ld bytes", left);
        zr_error_alert(text);
    }
    return 0;
}

void *zr_mem_malloc(std::size_t size) {
    if (!heap_mode()) return pl::crt_malloc(size);
    if (g_zr_mem_guard) {
        void *p = size <= std::size_t(ZR_MEM_MAX_REQUEST) ? zr_mem_alloc_block(s_heap, static_cast<int>(size))
                                                          : nullptr;
        if (p) note_net(g_zr_mem_guard);
        return p;
    }
    return tracked_alloc(size, ZR_MEM_MSG_MALLOC_FAILED, false);
}

void *zr_mem_calloc(std::size_t count, std::size_t size) {
    if (!heap_mode()) return pl::crt_calloc(count, size);
    // An overflowing product must fail instead of handing out a short block.
    if (size && count > std::size_t(ZR_MEM_MAX_REQUEST) / size) {
        zr_mem_report(ZR_MEM_MSG_CALLOC_FAILED);
        return nullptr;
    }
    return tracked_alloc(count * size, ZR_MEM_MSG_CALLOC_FAILED, true);
}

// A NULL pointer makes it an allocation. In heap mode a size of zero does not free the block: it
// stays allocated, with its record.
void *zr_mem_realloc(void *p, std::size_t size) {
    if (!p) return zr_mem_malloc(size);
    if (!heap_mode() || p == g_zr_mem_list) return pl::crt_realloc(p, size);
    if (size > std::size_t(ZR_MEM_MAX_REQUEST)) return nullptr;
    ZR_MEM_ELE *record = find_record(p);
    // On failure the old block stays as it was, with its record: the caller still owns it.
    void *moved = zr_mem_realloc_block(s_heap, p, static_cast<int>(size));
    if (!moved) return nullptr;
    if (record) {
        // Growing from 100 to 160 bytes adds 60; the cost of the record was counted at the start.
        note_net(static_cast<std::int32_t>(size) - record->size);
        record->ptr = moved;
        record->size = static_cast<std::int32_t>(size);
        s_had_name = record->name != nullptr;
    } else {
        note_net(static_cast<std::int32_t>(size));
        s_had_name = 0;
        zr_error_alert("Trying to zr_mem_realloc() something that did not add with zr_mem_malloc()");
    }
    return moved;
}

// Returns 0 on success and 1 on failure, the reverse of zr_mem_free_block. Freeing a named block
// enters this function once more through release_name, with the guard set.
int zr_mem_free(void *p) {
    if (!p) {
        zr_mem_report(ZR_MEM_MSG_FREE_NULL);
        return 1;
    }
    if (!heap_mode() || p == g_zr_mem_list) {
        pl::crt_free(p);
        return 0;
    }
    const std::int32_t guard = g_zr_mem_guard;
    bool tracked = false;
    if (!guard) {
        if (ZR_MEM_ELE *record = find_record(p)) {
            // The name and the size are read from the record, so its memory goes last, after the
            // list has dropped it.
            release_name(record);
            note_net(-(record->size + ZR_MEM_ELE_BYTES));
            zr_list_remove(g_zr_mem_list, record);
            release_data(record);
            tracked = true;
        }
    }
    const bool released = zr_mem_free_block(s_heap, p) != 0;
    if (guard) {
        if (released) note_net(-guard);
    } else {
        if (released) g_zr_mem_stats.live_allocs--;
        if (!tracked) zr_error_alert("Warning, did not add with zr_malloc()");
    }
    return released ? 0 : 1;
}

// Returns 1 once the record is found, even if no memory was left for the name.
int zr_mem_name(void *p, const char *name) {
    if (!name || !heap_mode()) return 0;
    if (!p) {
        zr_mem_report(ZR_MEM_MSG_NAME_NULL);
        return 0;
    }
    ZR_MEM_ELE *record = find_record(p);
    if (!record) {
        zr_error_set_detail("Name: %s", name);
        zr_mem_report(ZR_MEM_MSG_NAME_UNTRACKED);
        return 0;
    }
    if (!record->name) {
        record->name = internal_copy(name);
        return 1;
    }
    // For "new" over "old" this is 3 + 3 + 27 = 33. The text takes 29 characters and a NUL; the
    // four characters of the two %s leave the room for it.
    const int bytes =
        static_cast<int>(std::strlen(name) + std::strlen(record->name) + std::strlen(k_rename_format));
    g_zr_mem_guard = bytes;
    char *text = static_cast<char *>(zr_mem_malloc(static_cast<std::size_t>(bytes)));
    g_zr_mem_guard = 0;
    if (!text) return 1;  // the old name stays
    std::snprintf(text, static_cast<std::size_t>(bytes), k_rename_format, name, record->name);
    release_name(record);
    // A copy is stored because release_name accounts a name by its length, while `text` was
    // accounted as `bytes`.
    record->name = internal_copy(text);
    internal_release(text, bytes);
    return 1;
}

int zr_mem_name_located(void *p, const char *name, const char *file, int line) {
    if (!s_name_buffer) return 0;
    if (!name) name = "";
    if (!file) file = "";
    // The 10 and the six characters of the placeholders leave 16 for the line number and the NUL,
    // which need at most 12.
    const std::size_t needed = std::strlen(name) + std::strlen(file) + std::strlen(k_located_format) + 10;
    if (needed > std::size_t(s_name_buffer_size)) {
        char *grown = static_cast<char *>(zr_mem_realloc(s_name_buffer, needed));
        if (!grown) return 0;  // the old buffer stays; this name is not given
        s_name_buffer = grown;
        s_name_buffer_size = static_cast<int>(needed);
        if (s_settings && s_settings->report_errors) zr_mem_name(s_name_buffer, k_name_buffer_name);
    }
    std::snprintf(s_name_buffer, std::size_t(s_name_buffer_size), k_located_format, name, file, line);
    return zr_mem_name(p, s_name_buffer);
}

// The text belongs to the record and goes away when the block is renamed or freed. NULL also means
// a block without a name or record.
const char *zr_mem_get_name(void *p) {
    if (!p || !heap_mode()) {
        zr_mem_report(ZR_MEM_MSG_NAME_NULL);
        return nullptr;
    }
    const ZR_MEM_ELE *record = find_record(p);
    return record ? record->name : nullptr;
}

std::int32_t zr_mem_get_allocated() {
    return g_zr_mem_stats.net_bytes;
}
std::int32_t zr_mem_get_peak() {
    return g_zr_mem_stats.peak_net_bytes;
}
const ZR_MEM_STATS *zr_mem_get_stats() {
    return &g_zr_mem_stats;
}
ZR_MEM_BUFFER *zr_mem_get_heap() {
    return heap_mode() ? s_heap : nullptr;
}

void zr_mem_set(void *p, int value, int count) {
    if (p && count > 0) std::memset(p, value, static_cast<std::size_t>(count));
}

void *zr_mem_copy(void *dst, const void *src, int n) {
    if (n > 0) std::memcpy(dst, src, static_cast<std::size_t>(n));
    return dst;
}

// Reduces the result to -1, 0 or 1; a count of zero or less compares equal.
int zr_mem_compare(const void *a, const void *b, int n) {
    if (n <= 0) return 0;
    const int c = std::memcmp(a, b, static_cast<std::size_t>(n));
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// Refreshes the stored figure, while zr_mem_free_ram leaves its own as zr_mem_init took it.
std::int32_t zr_mem_total_ram() {
    g_zr_mem_stats.total_ram = static_cast<std::int32_t>(pl::memory_status().total_phys);
    return g_zr_mem_stats.total_ram;
}

std::int32_t zr_mem_free_ram() {
    return static_cast<std::int32_t>(pl::memory_status().avail_phys);
}

void *zr_mem_malloc_at(const char *file, int line, std::size_t size) {
    // Set before the allocation, since a failure is reported from inside it.
    zr_error_set_location(file, line);
    void *p = zr_mem_malloc(size);
    if (p) zr_mem_name_located(p, nullptr, file, line);
    return p;
}

void *zr_mem_calloc_at(const char *file, int line, std::size_t count, std::size_t size) {
    zr_error_set_location(file, line);
    void *p = zr_mem_calloc(count, size);
    if (p) zr_mem_name_located(p, nullptr, file, line);
    return p;
}

void *zr_mem_realloc_at(const char *file, int line, void *p, std::size_t size) {
    zr_error_set_location(file, line);
    // Cleared first, because zr_mem_realloc leaves it alone when it only allocates or runs in C
    // run-time mode. A block that had a name keeps it.
    s_had_name = 0;
    void *q = zr_mem_realloc(p, size);
    if (q && !s_had_name) zr_mem_name_located(q, nullptr, file, line);
    return q;
}

int zr_mem_free_at(const char *file, int line, void *p) {
    zr_error_set_location(file, line);
    return zr_mem_free(p);
}

int zr_mem_name_at(const char *file, int line, void *p, const char *name) {
    zr_error_set_location(file, line);
    return zr_mem_name(p, name);
}
