// The player's block pool and its array bundles. Every block the player holds comes from a pool;
// a construction takes its blocks as temporary and ends with one commit or one rollback.
#include <cstring>

#include "foundation/zr_mem.h"
#include "sound/tracker/mod_internal.h"

namespace {
// Counts allocations and frees alike, so an unchanged value across a stretch of code shows that
// these wrappers were not called in it.
uint64_t g_heap_calls = 0;

void *heap_malloc(uint32_t size) {
    ++g_heap_calls;
    return zr_mem_malloc(size);
}

void *heap_calloc(uint32_t size) {
    ++g_heap_calls;
    return zr_mem_calloc(1, size);
}

void heap_free(void *p) {
    ++g_heap_calls;
    zr_mem_free(p);
}

// Frees the raw pointer, since the aligned one may lie inside the block. A null raw pointer is
// what marks the slot as free, and the chunk itself stays in the chain.
void slot_release(MOD_POOL_CHUNK *c, int i) {
    heap_free(c->raw[i]);
    c->raw[i] = nullptr;
    c->aligned[i] = nullptr;
    c->temporary[i / 8] &= static_cast<uint8_t>(~(1u << (i % 8)));
}
}  // namespace

uint64_t pool_heap_calls() {
    return g_heap_calls;
}

MOD_POOL_CHUNK *pool_create() {
    // Zero-filled memory is already a valid empty chunk: 16 free slots, no temporary bits and no
    // next chunk.
    return static_cast<MOD_POOL_CHUNK *>(heap_calloc(sizeof(MOD_POOL_CHUNK)));
}

int pool_destroy(MOD_POOL_CHUNK *pool) {
    if (!pool) return 0;
    // The whole chain is checked before anything is freed, so a refusal leaves the pool intact.
    // Blocks must be given back first, for example with pool_free_all; a null pool also returns 0.
    for (MOD_POOL_CHUNK *c = pool; c; c = c->next)
        for (int i = 0; i < 16; ++i)
            if (c->raw[i]) return 0;
    while (pool) {
        // The link is read before its chunk is freed.
        MOD_POOL_CHUNK *next = pool->next;
        heap_free(pool);
        pool = next;
    }
    return 1;
}

void *pool_alloc(MOD_POOL_CHUNK *pool, uint32_t size, uint32_t alignment, int temporary) {
    // The rounding mask below works only for powers of two, so other alignments are refused.
    if (!pool || alignment == 0 || (alignment & (alignment - 1)) != 0) return nullptr;
    // Bounds the padded request: at alignment 8 the largest size accepted is 0x7FFFFFF7.
    if (size > 0x7FFFFFFFu - alignment) return nullptr;
    MOD_POOL_CHUNK *c = pool;
    int slot = -1;
    // Takes the first free slot in chain order and appends a chunk when all are full. The new
    // chunk stays linked even if the block allocation below fails.
    for (;;) {
        for (int i = 0; i < 16; ++i)
            if (!c->raw[i]) {
                slot = i;
                break;
            }
        if (slot >= 0) break;
        if (!c->next) {
            c->next = static_cast<MOD_POOL_CHUNK *>(heap_calloc(sizeof(MOD_POOL_CHUNK)));
            if (!c->next) return nullptr;
        }
        c = c->next;
    }
    // The spare alignment - 1 bytes leave room to move the start up. Nothing is recorded until the
    // allocation succeeds, so a failure leaves the slot free.
    void *raw = heap_malloc(size + alignment - 1);
    if (!raw) return nullptr;
    // Rounds up to the next multiple: raw address 0x1003 at alignment 8 becomes 0x1008.
    uintptr_t a = (reinterpret_cast<uintptr_t>(raw) + alignment - 1) & ~static_cast<uintptr_t>(alignment - 1);
    c->raw[slot] = raw;
    c->aligned[slot] = reinterpret_cast<void *>(a);
    // Sixteen slots share two bytes of flags; slot 11 is bit 3 of byte 1. Only the lowest bit of
    // the argument counts.
    uint8_t bit = static_cast<uint8_t>(1u << (slot % 8));
    if (temporary & 1)
        c->temporary[slot / 8] |= bit;
    else
        c->temporary[slot / 8] &= static_cast<uint8_t>(~bit);
    return c->aligned[slot];
}

// Takes the aligned pointer that pool_alloc returned and searches each chunk for it. Returns 1
// when a block was freed, and 0 for null or a pointer the pool does not hold.
int pool_free(MOD_POOL_CHUNK *pool, void *pointer) {
    if (!pointer) return 0;
    for (MOD_POOL_CHUNK *c = pool; c; c = c->next)
        for (int i = 0; i < 16; ++i)
            if (c->raw[i] && c->aligned[i] == pointer) {
                slot_release(c, i);
                return 1;
            }
    return 0;
}

// Empties the slots but keeps the chunks, so the pool can be used again or passed to pool_destroy.
void pool_free_all(MOD_POOL_CHUNK *pool) {
    for (MOD_POOL_CHUNK *c = pool; c; c = c->next)
        for (int i = 0; i < 16; ++i)
            if (c->raw[i]) slot_release(c, i);
}

// Releases only blocks still marked temporary; committed ones survive. Pointers held elsewhere are
// not reset, so their owner has to drop them.
void pool_rollback(MOD_POOL_CHUNK *pool) {
    for (MOD_POOL_CHUNK *c = pool; c; c = c->next)
        for (int i = 0; i < 16; ++i)
            if (c->raw[i] && (c->temporary[i / 8] & (1u << (i % 8)))) slot_release(c, i);
}

void pool_commit(MOD_POOL_CHUNK *pool) {
    // The two bytes cover all 16 slots. Blocks do not move; they merely stop being subject to
    // rollback.
    for (MOD_POOL_CHUNK *c = pool; c; c = c->next) c->temporary[0] = c->temporary[1] = 0;
}

// ---------------------------------------------------------------------------------------------
// Bundles

namespace {
// Kind 1 is one element per row, kind 2 multiplies by dim1, and kind 3 by dim1 and dim2. Wanted
// selects the shape asked for, otherwise the shape now in memory; 64 bits keep large products from
// wrapping at 32.
uint64_t entry_elements(const MOD_BUNDLE_ENTRY *e, uint64_t count, bool wanted) {
    uint64_t n = count;
    if (e->kind >= 2) n *= wanted ? e->dim1->wanted : e->dim1->laid;
    if (e->kind >= 3) n *= wanted ? e->dim2->wanted : e->dim2->laid;
    return n;
}

uint64_t total_size(const MOD_BUNDLE_DESC *d, bool wanted) {
    uint64_t off = 0;
    uint64_t count = wanted ? d->count->wanted : d->count->laid;
    for (const MOD_BUNDLE_ENTRY *e = d->entries; e->kind; ++e) {
        // Rounds up to the element size, which must be a power of two. Three bytes followed by
        // three 4-byte elements end at 16: offset 3 is padded to 4, then 12 are added.
        off = (off + e->size - 1) & ~static_cast<uint64_t>(e->size - 1);
        off += entry_elements(e, count, wanted) * e->size;
    }
    return off;
}

// Places every array at the wanted shape in block (null = empty bundle).
void lay_out(const MOD_BUNDLE_DESC *d, uint8_t *block) {
    // Offsets must follow the same order and padding as total_size, or the last arrays would run
    // past the block.
    uint64_t off = 0;
    for (const MOD_BUNDLE_ENTRY *e = d->entries; e->kind; ++e) {
        off = (off + e->size - 1) & ~static_cast<uint64_t>(e->size - 1);
        *e->array = block ? block + off : nullptr;
        off += entry_elements(e, d->count->wanted, true) * e->size;
    }
}

// Call this only when the arrays are in place, since laid is the stride that indexing relies on. A
// dimension named by several entries is simply assigned the same value again.
void set_laid(const MOD_BUNDLE_DESC *d) {
    d->count->laid = d->count->wanted;
    for (const MOD_BUNDLE_ENTRY *e = d->entries; e->kind; ++e) {
        if (e->kind >= 2) e->dim1->laid = e->dim1->wanted;
        if (e->kind >= 3) e->dim2->laid = e->dim2->wanted;
    }
}

// After a failed resize the request falls back to the shape in memory, so wanted and laid agree
// again.
void set_wanted_back(const MOD_BUNDLE_DESC *d) {
    d->count->wanted = d->count->laid;
    for (const MOD_BUNDLE_ENTRY *e = d->entries; e->kind; ++e) {
        if (e->kind >= 2) e->dim1->wanted = e->dim1->laid;
        if (e->kind >= 3) e->dim2->wanted = e->dim2->laid;
    }
}

// Takes a zero-filled block for the wanted shape; false on failure. *block null when empty.
bool take_block(const MOD_BUNDLE_DESC *d, MOD_POOL_CHUNK *pool, int temporary, uint8_t **block) {
    uint64_t size = total_size(d, true);
    *block = nullptr;
    // An empty shape counts as success with a null block, so callers must not take null as
    // failure.
    if (size == 0) return true;
    // Stays below pool_alloc's own limit at alignment 8 and makes the cast to 32 bits lossless.
    if (size > 0x7FFFFF00u) return false;
    *block = static_cast<uint8_t *>(pool_alloc(pool, static_cast<uint32_t>(size), 8, temporary));
    if (!*block) return false;
    // The pool returns uninitialised memory. Zeroing it here gives rows and columns added by a
    // resize a defined value.
    std::memset(*block, 0, size);
    return true;
}
}  // namespace

uint32_t bundle_total_size(const MOD_BUNDLE_DESC *desc) {
    uint64_t s = total_size(desc, true);
    // Saturates instead of wrapping, so an oversized shape cannot look small.
    return s > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(s);
}

void *bundle_first_pointer(const MOD_BUNDLE_DESC *desc) {
    // The first entry lies at offset 0, so its pointer is also the block's address, the one
    // pool_free expects. Null means that the bundle holds no block.
    for (const MOD_BUNDLE_ENTRY *e = desc->entries; e->kind; ++e)
        if (*e->array) return *e->array;
    return nullptr;
}

// For a bundle without a block: an earlier one would not be freed here. Returns 0 on success; on
// failure it returns 1 and leaves the arrays and laid sizes as they were.
int bundle_alloc(const MOD_BUNDLE_DESC *desc, MOD_POOL_CHUNK *pool, int temporary) {
    uint8_t *block;
    if (!take_block(desc, pool, temporary, &block)) return 1;
    lay_out(desc, block);
    set_laid(desc);
    return 0;
}

int bundle_realloc(const MOD_BUNDLE_DESC *desc, MOD_POOL_CHUNK *pool, int temporary) {
    uint8_t *block;
    // The new block is taken before the old one is touched, so a failure loses no data.
    if (!take_block(desc, pool, temporary, &block)) {
        set_wanted_back(desc);
        return 1;
    }
    // Fetched now because the loop overwrites the array pointers.
    void *old_block = bundle_first_pointer(desc);
    // Rows beyond the smaller count are dropped when shrinking and stay zero when growing.
    uint32_t rows = desc->count->laid < desc->count->wanted ? desc->count->laid : desc->count->wanted;
    uint64_t off = 0;
    for (const MOD_BUNDLE_ENTRY *e = desc->entries; e->kind; ++e) {
        off = (off + e->size - 1) & ~static_cast<uint64_t>(e->size - 1);
        uint8_t *dst = block ? block + off : nullptr;
        const uint8_t *src = static_cast<const uint8_t *>(*e->array);
        off += entry_elements(e, desc->count->wanted, true) * e->size;
        // Either side is null when its shape is empty, and then there is nothing to copy.
        if (dst && src) {
            if (e->kind == 1) {
                std::memcpy(dst, src, static_cast<size_t>(rows) * e->size);
            } else if (e->kind == 2) {
                // The row width may change, so rows are copied one by one. Going from 4 to 6
                // elements of 4 bytes, row 2 moves from byte 32 to byte 48, and its last two
                // elements stay zero.
                uint32_t od = e->dim1->laid, nd = e->dim1->wanted, m = od < nd ? od : nd;
                for (uint32_t r = 0; r < rows; ++r)
                    std::memcpy(dst + static_cast<size_t>(r) * nd * e->size,
                                src + static_cast<size_t>(r) * od * e->size,
                                static_cast<size_t>(m) * e->size);
            } else {
                // Both inner widths may change here, so the copy goes by the innermost run, with
                // the source offset from the old widths and the target offset from the new.
                uint32_t o1 = e->dim1->laid, n1 = e->dim1->wanted, m1 = o1 < n1 ? o1 : n1;
                uint32_t o2 = e->dim2->laid, n2 = e->dim2->wanted, m2 = o2 < n2 ? o2 : n2;
                for (uint32_t r = 0; r < rows; ++r)
                    for (uint32_t j = 0; j < m1; ++j)
                        std::memcpy(dst + (static_cast<size_t>(r) * n1 + j) * n2 * e->size,
                                    src + (static_cast<size_t>(r) * o1 + j) * o2 * e->size,
                                    static_cast<size_t>(m2) * e->size);
            }
        }
        *e->array = dst;
    }
    // Must wait until the loop is done: entries share dimensions, and later ones still need the
    // old laid width to find their source rows.
    set_laid(desc);
    // Freed last, as the copies above read from it.
    if (old_block) pool_free(pool, old_block);
    return 0;
}

void bundle_release(const MOD_BUNDLE_DESC *desc, MOD_POOL_CHUNK *pool) {
    void *block = bundle_first_pointer(desc);
    if (block) pool_free(pool, block);
    // Laid sizes drop to 0, so checks against them reject each index. The wanted sizes stay, and a
    // later allocation can reuse them.
    desc->count->laid = 0;
    for (const MOD_BUNDLE_ENTRY *e = desc->entries; e->kind; ++e) {
        *e->array = nullptr;
        if (e->kind >= 2) e->dim1->laid = 0;
        if (e->kind >= 3) e->dim2->laid = 0;
    }
}

void bundle_clear(const MOD_BUNDLE_DESC *desc) {
    void *block = bundle_first_pointer(desc);
    // Uses the laid shape, because wanted may already have been raised beyond the memory that is
    // held.
    if (block) std::memset(block, 0, total_size(desc, false));
}

// ---------------------------------------------------------------------------------------------
// The player's state groups

MOD_POOL_CHUNK *g_mod_pool = nullptr;

// Each dimension pairs the size asked for with the size in memory. Growing means raising wanted
// and then calling mod_grow_state; code that indexes the arrays goes by laid.
MOD_DIM channel_count, voice_count, channel_effect_count, memory_slot_count, send_count, voice_effect_slots;
MOD_DIM route_count_dim, hook_count, bus_count, accumulator_count;

// One entry per channel, except for the memory and send arrays, which have a second dimension. All
// are pointers into one block, so they must not be freed one by one.
uint8_t *chan_volume, *chan_flags, *chan_voice;
uint16_t *chan_instrument;
uint8_t *chan_pan, *chan_note, *chan_note_volume;
uint32_t *chan_frequency, *chan_memory;
uint8_t *chan_send_route, *chan_send_level;
uint32_t *chan_loop_row;
uint8_t *chan_loop_count, *chan_vibrato_pos, *chan_tremolo_pos, *chan_state, *chan_retrig, *chan_waveforms,
    *chan_vibrato;
uint32_t *chan_porta_target;
int8_t *chan_tremolo_offset, *chan_panbrello_offset;
uint8_t *chan_panbrello_pos, *chan_tremor_volume;

uint8_t *voice_channel;
uint32_t *voice_position;
uint16_t *voice_fraction;
uint32_t *voice_loop_length, *voice_end;
uint16_t *voice_flags, *voice_instrument;
uint32_t *voice_sample;
uint8_t *voice_note;
uint32_t *voice_frequency, *voice_step;
uint8_t *voice_volume, *voice_sample_volume, *voice_note_volume, *voice_pan;
// The vfx_ arrays hold a row of effect slots per voice; a slot is found at voice *
// voice_effect_slots.laid + slot.
uint8_t *vfx_code;
uint32_t *vfx_param, *vfx_value, *vfx_target, *vfx_rows;
uint16_t *vfx_ticks;

uint8_t *cfx_code;
uint32_t *cfx_param, *cfx_rows;
uint16_t *cfx_ticks;

uint32_t *route_first_hook;
MOD_HOOK **hook_record;
uint16_t *hook_route, *hook_index;
// The bundle owns only the table of pointers. Releasing it does not free the buffers they lead to.
int32_t **bus_buffer;
uint32_t *bus_size, *bus_offset;
uint16_t *bus_route, *bus_index;
uint8_t *bus_flags;
int32_t **acc_buffer;
uint8_t *acc_flags;

// Each array's element size comes from its own type, so that a changed type cannot mis-size its
// bundle.
#define A1(arr) \
    { 1, sizeof(*arr), nullptr, nullptr, reinterpret_cast<void **>(&arr) }
// The entry also stores the address of the array variable, which is how the bundle functions can
// redirect it to a new block.
#define A2(d, arr) \
    { 2, sizeof(*arr), &d, nullptr, reinterpret_cast<void **>(&arr) }
// Kind 0 ends the list; each table needs it, because the loops have no other bound.
#define AEND \
    { 0, 0, nullptr, nullptr, nullptr }

namespace {
// The order here is the order in memory. With 3 channels the first three byte arrays start at 0, 3
// and 6, and the 16-bit chan_instrument is padded from 9 to 10.
const MOD_BUNDLE_ENTRY channel_entries[] = {A1(chan_volume),
                                            A1(chan_flags),
                                            A1(chan_voice),
                                            A1(chan_instrument),
                                            A1(chan_pan),
                                            A1(chan_note),
                                            A1(chan_note_volume),
                                            A1(chan_frequency),
                                            A2(memory_slot_count, chan_memory),
                                            A2(send_count, chan_send_route),
                                            A2(send_count, chan_send_level),
                                            A1(chan_loop_row),
                                            A1(chan_loop_count),
                                            A1(chan_vibrato_pos),
                                            A1(chan_tremolo_pos),
                                            A1(chan_state),
                                            A1(chan_retrig),
                                            A1(chan_waveforms),
                                            A1(chan_vibrato),
                                            A1(chan_porta_target),
                                            A1(chan_tremolo_offset),
                                            A1(chan_panbrello_offset),
                                            A1(chan_panbrello_pos),
                                            A1(chan_tremor_volume),
                                            AEND};

// The 2-D entries share voice_effect_slots, so all the vfx_ arrays change width together in one
// resize.
const MOD_BUNDLE_ENTRY voice_entries[] = {A1(voice_channel),
                                          A1(voice_position),
                                          A1(voice_fraction),
                                          A1(voice_loop_length),
                                          A1(voice_end),
                                          A1(voice_flags),
                                          A1(voice_instrument),
                                          A1(voice_sample),
                                          A1(voice_note),
                                          A1(voice_frequency),
                                          A1(voice_step),
                                          A1(voice_volume),
                                          A1(voice_sample_volume),
                                          A1(voice_note_volume),
                                          A1(voice_pan),
                                          A2(voice_effect_slots, vfx_code),
                                          A2(voice_effect_slots, vfx_param),
                                          A2(voice_effect_slots, vfx_value),
                                          A2(voice_effect_slots, vfx_target),
                                          A2(voice_effect_slots, vfx_rows),
                                          A2(voice_effect_slots, vfx_ticks),
                                          AEND};

const MOD_BUNDLE_ENTRY cfx_entries[] = {A1(cfx_code), A1(cfx_param), A1(cfx_rows), A1(cfx_ticks), AEND};
const MOD_BUNDLE_ENTRY first_hook_entries[] = {A1(route_first_hook), AEND};
const MOD_BUNDLE_ENTRY hook_entries[] = {A1(hook_record), A1(hook_route), A1(hook_index), AEND};
const MOD_BUNDLE_ENTRY bus_entries[] = {
    A1(bus_buffer), A1(bus_size), A1(bus_offset), A1(bus_route), A1(bus_index), A1(bus_flags), AEND};
const MOD_BUNDLE_ENTRY acc_entries[] = {A1(acc_buffer), A1(acc_flags), AEND};

// In the order of the groups in mod_grow_state; tells whether a group is to be resized or
// allocated for the first time.
bool g_laid_out[3] = {false, false, false};
}  // namespace

const MOD_BUNDLE_DESC MOD_CHANNEL_STATE = {&channel_count, channel_entries};
const MOD_BUNDLE_DESC MOD_VOICE_STATE = {&voice_count, voice_entries};
const MOD_BUNDLE_DESC MOD_CHANNEL_EFFECT = {&channel_effect_count, cfx_entries};
const MOD_BUNDLE_DESC MOD_ROUTE_FIRST_HOOK = {&route_count_dim, first_hook_entries};
const MOD_BUNDLE_DESC MOD_HOOK_TABLE = {&hook_count, hook_entries};
const MOD_BUNDLE_DESC MOD_BUS = {&bus_count, bus_entries};
const MOD_BUNDLE_DESC MOD_ACCUMULATOR = {&accumulator_count, acc_entries};

// Brings the three groups to their wanted shapes in permanent blocks that a rollback does not
// touch. Resizing takes a new block even for an unchanged shape, so pointers into these arrays
// must not be kept across this call.
int mod_grow_state() {
    const MOD_BUNDLE_DESC *groups[3] = {&MOD_CHANNEL_STATE, &MOD_VOICE_STATE, &MOD_CHANNEL_EFFECT};
    for (int i = 0; i < 3; ++i) {
        int r =
            g_laid_out[i] ? bundle_realloc(groups[i], g_mod_pool, 0) : bundle_alloc(groups[i], g_mod_pool, 0);
        // Groups handled before the failure keep their new shape and their flag, so another call
        // resizes them and carries on with the rest.
        if (r) return 1;
        g_laid_out[i] = true;
    }
    return 0;
}

void mod_release_state() {
    bundle_release(&MOD_CHANNEL_STATE, g_mod_pool);
    bundle_release(&MOD_VOICE_STATE, g_mod_pool);
    bundle_release(&MOD_CHANNEL_EFFECT, g_mod_pool);
    // Makes the next mod_grow_state allocate afresh.
    g_laid_out[0] = g_laid_out[1] = g_laid_out[2] = false;
}

// Zeroes the contents but keeps the blocks and shapes, so it needs no heap call and pointers stay
// valid. A group without a block is skipped.
void mod_clear_state() {
    bundle_clear(&MOD_CHANNEL_STATE);
    bundle_clear(&MOD_VOICE_STATE);
    bundle_clear(&MOD_CHANNEL_EFFECT);
}
