// Raw samples played on a voice outside the song, and the table of registered samples.
#include <cstring>

#include "sound/tracker/mod_internal.h"

namespace {
// Starts raw sample data on a newly allocated voice, and separately records sample descriptions in
// a chain of 16-entry tables. Both store the caller's data pointer without copying, so the data
// must stay valid as long as it is in use.
struct MOD_SAMPLE_ENTRY {
    uint32_t id;
    const int8_t *data;
    uint32_t frequency;
    uint8_t volume, pan;
    uint16_t flags;
    uint32_t loop_start, length;
};

struct MOD_SAMPLE_TABLE {
    MOD_SAMPLE_ENTRY entries[16];
    MOD_SAMPLE_TABLE *next;
};

MOD_SAMPLE_TABLE g_first_table;
}  // namespace

int mod_play_sample(const int8_t *data, uint32_t frequency, uint8_t volume, uint8_t pan, uint16_t flags,
                    uint32_t loop_start, uint32_t length, uint32_t *voice_out) {
    if (!data || !voice_count.laid || !length) return 1;
    uint32_t v = mod_voice_alloc();
    g_mod_mix.raw_data[v] = data;
    mod_voice_clear_history(v);
    g_mod_mix.cur_l[v] = -1;
    voice_position[v] = 0;
    voice_fraction[v] = 0;
    // The frequency is kept with eight fraction bits; anything above 0xFFFFFF saturates, as the
    // shift would lose its top bits.
    voice_frequency[v] = frequency > 0xFFFFFF ? 0xFFFFFFFFu : frequency << 8;
    mod_voice_set_step(v);
    voice_volume[v] = volume > 128 ? 128 : volume;
    voice_pan[v] = pan > 128 ? 128 : pan;
    voice_flags[v] = static_cast<uint16_t>((flags & ~(VF_FREE | VF_RELEASED)) | VF_SAMPLE_VOICE);
    voice_end[v] = length;
    // A loop start at or past the end leaves no loop, and the flag is then cleared.
    voice_loop_length[v] = loop_start < length ? length - loop_start : 0;
    if (!voice_loop_length[v]) voice_flags[v] &= static_cast<uint16_t>(~VF_LOOP);
    // Effects left by the voice's previous use must not act on this sample.
    for (uint32_t s = 0; s < voice_effect_slots.laid; ++s) vfx_code[v * voice_effect_slots.laid + s] = 0;
    if (voice_out) *voice_out = v;
    return 0;
}

int mod_register_sample(uint32_t id, const int8_t *data, uint32_t frequency, uint8_t volume, uint8_t pan,
                        uint16_t flags, uint32_t loop_start, uint32_t length) {
    MOD_SAMPLE_TABLE *t = &g_first_table;
    for (;;) {
        // A null data pointer marks a free entry, which is why new tables are zeroed. An id is not
        // looked up, so registering it twice takes two entries.
        for (MOD_SAMPLE_ENTRY &e : t->entries)
            if (!e.data) {
                e = MOD_SAMPLE_ENTRY{id, data, frequency, volume, pan, flags, loop_start, length};
                return 0;
            }
        if (!t->next) {
            void *block = pool_alloc(g_mod_pool, sizeof(MOD_SAMPLE_TABLE), 8, 0);
            if (!block) return 1;
            std::memset(block, 0, sizeof(MOD_SAMPLE_TABLE));
            t->next = static_cast<MOD_SAMPLE_TABLE *>(block);
        }
        t = t->next;
    }
}
