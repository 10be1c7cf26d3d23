// The engine's heap "Memory": one large buffer from the C run time carved into blocks by best fit,
// with neighbours merged on release and further buffers added when a request does not fit. Every
// allocation carries a tracking record (size asked for, optional readable name) so that the exit
// can report each block never freed and write the heap's figures to section "System" of the
// settings INI file.
//
// Before zr_mem_init, when the first buffer cannot be had, and after zr_mem_exit, every call goes
// straight to the C run time (pl::crt_*), without records or figures. A block must be released in
// the mode it was taken in.
#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/zr_error.h"
#include "foundation/zr_list.h"

// Settings record, kept by pointer; begins like ZR_MODULE_CONFIG.
struct ZR_MEM_CONFIG {
    std::int32_t report_errors;  // reports, leak boxes and exit alerts
    std::int32_t heap_size;      // bytes of the first buffer; 0 gives ZR_MEM_DEFAULT_HEAP
};

constexpr std::uint32_t ZR_MEM_BUFFER_MAGIC = 0x27EFCDABu;
constexpr std::uint32_t ZR_MEM_USED_MAGIC = 0x12EFCDABu;
constexpr std::uint32_t ZR_MEM_FREE_MAGIC = 0xFFEFCDABu;

constexpr int ZR_MEM_BUFFER_HEADER = 32;  // header at the start of each buffer
constexpr int ZR_MEM_BLOCK_HEADER = 40;   // header right before each block's data
constexpr int ZR_MEM_ELE_BYTES = 12;      // bytes accounted for a tracking record
constexpr int ZR_MEM_ALIGN = 8;  // block sizes are multiples of this; data pointers are aligned to it
constexpr int ZR_MEM_DEFAULT_HEAP = 0x500000;   // first buffer when the settings give 0
constexpr int ZR_MEM_GROW_BLOCK = 0x100000;     // free block of a buffer added for a request below this size
constexpr int ZR_MEM_NAME_BUFFER = 256;         // initial size of the located-name buffer
constexpr int ZR_MEM_TEXT_SIZE = 256;           // boxes formatted by the heap
constexpr int ZR_MEM_MAX_REQUEST = 0x7FFFFF00;  // larger requests fail (the figures are int32)

struct ZR_MEM_BLOCK;

// Buffer header (32 bytes). Its data area starts right after it and is tiled by blocks, the first
// of them at the data start.
struct ZR_MEM_BUFFER {
    std::uint32_t magic;      // ZR_MEM_BUFFER_MAGIC
    std::uint32_t size;       // bytes of the data area, a multiple of ZR_MEM_ALIGN
    ZR_MEM_BLOCK *free_list;  // free blocks in address order
    ZR_MEM_BUFFER *next;
    ZR_MEM_BUFFER *prev;
};

// Block header (40 bytes), directly before the block's data. The block after it in address order
// starts at data + size.
struct ZR_MEM_BLOCK {
    std::uint32_t magic;      // ZR_MEM_USED_MAGIC or ZR_MEM_FREE_MAGIC
    std::uint32_t size;       // data bytes, a multiple of ZR_MEM_ALIGN, header not included
    ZR_MEM_BUFFER *buffer;    // owning buffer
    ZR_MEM_BLOCK *prev;       // previous block in address order, NULL for the first
    ZR_MEM_BLOCK *next_free;  // the buffer's free list; both NULL while in use
    ZR_MEM_BLOCK *prev_free;
};

static_assert(sizeof(ZR_MEM_BUFFER) == ZR_MEM_BUFFER_HEADER, "buffer header size");
static_assert(sizeof(ZR_MEM_BLOCK) == ZR_MEM_BLOCK_HEADER, "block header size");

// Tracking record, one per tracked block, kept in g_zr_mem_list in allocation order. It is itself
// a block of the heap, accounted as ZR_MEM_ELE_BYTES.
struct ZR_MEM_ELE {
    void *ptr;          // the block's data pointer
    char *name;         // internal heap copy of the block's name, or NULL
    std::int32_t size;  // the size the caller asked for
};

// The heap's figures (all int32, as written to the INI file).
struct ZR_MEM_STATS {
    std::int32_t net_bytes;         // sizes of live allocations + 12 per record
    std::int32_t peak_net_bytes;    // "UsedRAM"
    std::int32_t live_allocs;       // "NumberAlloc"
    std::int32_t peak_live_allocs;  // "MaxNumberAlloc"
    std::int32_t used_heap;         // data of blocks in use + every block header; "UsedHeap" - 40 per buffer
    std::int32_t peak_used_heap;    // "MaxUsedHeap"
    std::int32_t free_heap;         // data of free blocks; "TotalSizeHeap"
    std::int32_t buffers;
    std::int32_t total_ram;  // "TotalRAM"
    std::int32_t free_ram;   // "FreeRAM"
};

enum : int {
    ZR_MEM_MSG_FREE_NULL = 0,
    ZR_MEM_MSG_MALLOC_FAILED = 1,
    ZR_MEM_MSG_NO_RECORD = 2,
    ZR_MEM_MSG_CALLOC_FAILED = 3,
    ZR_MEM_MSG_REALLOC_NULL = 4,
    ZR_MEM_MSG_ZERO_LENGTH = 5,
    ZR_MEM_MSG_NAME_NULL = 6,
    ZR_MEM_MSG_NAME_UNTRACKED = 7,
    ZR_MEM_MSG_GROWING = 8,
    ZR_MEM_MSG_BAD_BLOCK = 9,
    ZR_MEM_MSG_COUNT = 10,
};
extern const char *const zr_mem_messages[ZR_MEM_MSG_COUNT];

// Block search: the free block to carve size (already rounded) bytes from, or NULL.
using ZR_MEM_SEARCH = ZR_MEM_BLOCK *(*)(ZR_MEM_BUFFER *heap, int size);

// Module state shared with the lists.
extern ZR_LIST *g_zr_mem_list;  // tracking records; NULL outside heap mode
extern std::int32_t
    g_zr_mem_guard;  // non-zero while an internal block of that many bytes is taken or released
extern ZR_MEM_SEARCH g_zr_mem_search;

// Module life.
int zr_mem_init(ZR_MEM_CONFIG *settings);  // 1/0; 0 leaves the module in C run-time mode
int zr_mem_exit();                         // 1 when every byte was given back

// The calls every subsystem uses. zr_mem_free: 0 when released, 1 for NULL or a refused pointer.
void *zr_mem_malloc(std::size_t size);
void *zr_mem_calloc(std::size_t count, std::size_t size);
void *zr_mem_realloc(void *p, std::size_t size);
int zr_mem_free(void *p);
int zr_mem_name(void *p, const char *name);  // 1 for a tracked block
int zr_mem_name_located(void *p, const char *name, const char *file, int line);
const char *zr_mem_get_name(void *p);

std::int32_t zr_mem_get_allocated();  // net bytes
std::int32_t zr_mem_get_peak();       // peak of net bytes
const ZR_MEM_STATS *zr_mem_get_stats();
ZR_MEM_BUFFER *zr_mem_get_heap();  // the first buffer, NULL outside heap mode

void zr_mem_set(void *p, int value, int count);
void *zr_mem_copy(void *dst, const void *src, int n);
int zr_mem_compare(const void *a, const void *b, int n);  // 0 equal, else -1 / 1 by the first differing byte
std::int32_t zr_mem_total_ram();
std::int32_t zr_mem_free_ram();

// Located forms: each first records file and line as the registry's location text.
void *zr_mem_malloc_at(const char *file, int line, std::size_t size);
void *zr_mem_calloc_at(const char *file, int line, std::size_t count, std::size_t size);
void *zr_mem_realloc_at(const char *file, int line, void *p, std::size_t size);
int zr_mem_free_at(const char *file, int line, void *p);
int zr_mem_name_at(const char *file, int line, void *p, const char *name);

// The allocator over a chain of buffers (the heap and its tests).
int zr_mem_add_buffer(ZR_MEM_BUFFER **head, int size);
int zr_mem_grow(ZR_MEM_BUFFER *heap, int size);
void zr_mem_free_buffers(ZR_MEM_BUFFER **head);
void *zr_mem_alloc_block(ZR_MEM_BUFFER *heap, int size);
void *zr_mem_realloc_block(ZR_MEM_BUFFER *heap, void *p, int size);
int zr_mem_free_block(ZR_MEM_BUFFER *heap, void *p);  // 1 released, 0 refused
ZR_MEM_BLOCK *zr_mem_find_best_fit(ZR_MEM_BUFFER *heap, int size);
ZR_MEM_BLOCK *zr_mem_find_none(ZR_MEM_BUFFER *heap, int size);
ZR_MEM_BLOCK *zr_mem_block_of(ZR_MEM_BUFFER *heap, const void *p);  // header of an in-use block, or NULL
int zr_mem_heap_check();                                            // 2 sound, 1 no heap, 0 damaged
int zr_mem_heap_check_heap(ZR_MEM_BUFFER *heap);
