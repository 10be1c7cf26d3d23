// State shared by the heap's allocator and its tracking layer.
#pragma once

#include "foundation/zr_mem.h"

extern ZR_MEM_STATS g_zr_mem_stats;

// Reports message `code` of "Memory" by the module's report rule.
void zr_mem_report(int code);

// Releases an in-use block without checking where it came from (the allocator's own callers).
void zr_mem_release_block(ZR_MEM_BLOCK *block);

inline void zr_mem_note_used_peak() {
    if (g_zr_mem_stats.used_heap > g_zr_mem_stats.peak_used_heap)
        g_zr_mem_stats.peak_used_heap = g_zr_mem_stats.used_heap;
}
