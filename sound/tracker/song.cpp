// Song slots and activation: the active song's tables (effect memory, channel count, output
// routing, row-visited bitmaps) are built from the player's pool as one construction that is
// committed whole or rolled back whole.
#include <cstring>

#include "sound/tracker/mod_internal.h"

// Holds pointers into the active song's own data next to the tables built for it.
// mod_activate_song fills it and forget_active wipes it.
MOD_ACTIVE g_mod_song;
MOD_SONG_BLOCK *g_mod_slots[16];
MOD_HOOK *g_mod_hooks = nullptr;
int32_t *mix_scratch = nullptr;
// Chunk size the routing buffers were made for. It is set as the last step of mod_build_routing,
// so zero means that no complete routing stands.
uint32_t g_mod_built_chunk = 0;

namespace {
// Forgets every table of the active song without freeing (after a rollback freed them).
void forget_active() {
    // The pointers are dropped here, not freed, so a caller that still owns the blocks has to free
    // them first, as mod_stop does.
    std::memset(&g_mod_song, 0, sizeof(g_mod_song));
    // Zero is a valid slot number, so "no slot" needs another value. 0xFF works because the slot
    // count comes from one byte and the reader tests slot < count.
    std::memset(g_mod_song.read_slot, 0xFF, sizeof(g_mod_song.read_slot));
    const MOD_BUNDLE_DESC *routing[4] = {&MOD_ROUTE_FIRST_HOOK, &MOD_HOOK_TABLE, &MOD_BUS, &MOD_ACCUMULATOR};
    for (const MOD_BUNDLE_DESC *d : routing) {
        d->count->laid = d->count->wanted = 0;
        for (const MOD_BUNDLE_ENTRY *e = d->entries; e->kind; ++e) *e->array = nullptr;
    }
    g_mod_hooks = nullptr;
    mix_scratch = nullptr;
    g_mod_built_chunk = 0;
    memory_slot_count.wanted = 0;
    channel_count.wanted = 0;
}

// Undoes a half-built activation and passes the code through: 1 for a song without a header, 2 for
// a failed build step. The wanted counts are restored last because forget_active has just set them
// to zero.
int fail_activation(int code) {
    pool_rollback(g_mod_pool);
    forget_active();
    // The state groups keep their (permanent) layout; bring their wanted shape back in line.
    memory_slot_count.wanted = memory_slot_count.laid;
    channel_count.wanted = channel_count.laid;
    return code;
}

uint32_t read_u16(const uint8_t *p) {
    return p[0] | (p[1] << 8);
}

// Builds the per-code effect-memory tables; false when out of memory or the list is damaged.
bool build_memory_tables(const MOD_SONG_HEADER *h) {
    // The tables are emptied first, so each early return below leaves a song without effect memory
    // instead of with the tables of the one before.
    std::memset(g_mod_song.read_slot, 0xFF, sizeof(g_mod_song.read_slot));
    std::memset(g_mod_song.write_lists, 0, sizeof(g_mod_song.write_lists));
    memory_slot_count.wanted = 0;
    const uint8_t *g = h->memory_groups;
    uint32_t size = h->memory_groups_size;
    if (!g || size == 0) return true;
    // The data is a group count n followed by 2n lists, each a 16-bit length and that many 16-bit
    // codes. The first n lists say which codes read a group, the next n which codes write it.
    uint32_t n = g[0], pos = 1;
    uint8_t counts[64] = {};
    uint32_t list_at[2][256];
    for (uint32_t l = 0; l < 2 * n; ++l) {
        if (pos + 2 > size) return true;  // a damaged list gives no memory
        uint32_t count = read_u16(g + pos);
        if (pos + 2 + 2 * count > size) return true;
        // With n = 2, lists 0 and 1 land in list_at[0] and lists 2 and 3 in list_at[1]. With n = 0
        // the loop does not run, so the division is not reached.
        list_at[l / n][l % n] = pos;
        pos += 2 + 2 * count;
    }
    for (uint32_t s = 0; s < n; ++s) {
        uint32_t at = list_at[0][s], count = read_u16(g + at);
        for (uint32_t k = 0; k < count; ++k) {
            uint32_t code = read_u16(g + at + 2 + 2 * k);
            // A code reads from one slot only; when several groups name it, the last one wins.
            // Codes from 64 up have no table entry and are ignored.
            if (code < 64) g_mod_song.read_slot[code] = static_cast<uint8_t>(s);
        }
    }
    uint32_t total = 0;
    for (uint32_t s = 0; s < n; ++s) {
        uint32_t at = list_at[1][s], count = read_u16(g + at);
        for (uint32_t k = 0; k < count; ++k) {
            uint32_t code = read_u16(g + at + 2 + 2 * k);
            // The count stops at 255 because it has to fit the length byte in front of the
            // finished list.
            if (code < 64 && counts[code] < 255) ++counts[code];
        }
    }
    // Each code that writes needs its slots plus one length byte. Two slots for one code and one
    // slot for another give 3 + 2 = 5 bytes.
    for (uint32_t c = 0; c < 64; ++c)
        if (counts[c]) total += counts[c] + 1u;
    // Set even when nothing writes, because the read slots still need room in the channel memory.
    // mod_grow_state lays it out later in the activation.
    memory_slot_count.wanted = n;
    if (!total) return true;
    uint8_t *block = static_cast<uint8_t *>(pool_alloc(g_mod_pool, total, 4, 1));
    if (!block) return false;
    g_mod_song.write_block = block;
    for (uint32_t c = 0; c < 64; ++c)
        if (counts[c]) {
            // The lists are packed one behind another in a single block, so freeing write_block
            // frees them all. A code without writers keeps a null list.
            g_mod_song.write_lists[c] = block;
            block[0] = 0;
            block += counts[c] + 1;
        }
    for (uint32_t s = 0; s < n; ++s) {
        uint32_t at = list_at[1][s], count = read_u16(g + at);
        for (uint32_t k = 0; k < count; ++k) {
            uint32_t code = read_u16(g + at + 2 + 2 * k);
            if (code >= 64) continue;
            uint8_t *list = g_mod_song.write_lists[code];
            // The length byte doubles as the fill position. The test against counts[code] keeps a
            // list that was cut at 255 from running into its neighbour.
            if (list[0] < counts[code]) list[1 + list[0]++] = static_cast<uint8_t>(s);
        }
    }
    return true;
}

// Gives each playable order an 8-byte bitmap. Orders between a pair of MOD_ORDER_GROUP marks share
// one, so the first pass counts bitmaps and the second hands them out by the same rule.
bool build_bitmaps(const MOD_SONG_HEADER *h) {
    uint32_t n = h->order_count, maps = 0;
    bool in_group = false, group_has = false;
    for (uint32_t i = 0; i < n; ++i) {
        uint16_t o = h->orders[i];
        if (o == MOD_ORDER_GROUP) {
            in_group = !in_group;
            group_has = false;
        } else if (o < MOD_ORDER_GROUP) {
            if (!in_group || !group_has) ++maps;
            if (in_group) group_has = true;
        }
    }
    // The block holds n pointers, then the bitmaps, then 8 bytes for the working bitmap. Orders 0,
    // GROUP, 1, 2, GROUP, 3 need three bitmaps, which with 8-byte pointers makes 48 + 24 + 8 = 80
    // bytes.
    uint32_t size = static_cast<uint32_t>(sizeof(uint8_t *)) * n + 8 * maps + 8;
    uint8_t *block = static_cast<uint8_t *>(pool_alloc(g_mod_pool, size, 8, 1));
    if (!block) return false;
    // Clearing also leaves a null pointer for group marks and for order values above them, which
    // get no bitmap.
    std::memset(block, 0, size);
    g_mod_song.bitmap_block = block;
    g_mod_song.row_bitmaps = reinterpret_cast<uint8_t **>(block);
    uint8_t *next = block + sizeof(uint8_t *) * n;
    uint8_t *group = nullptr;
    in_group = false;
    for (uint32_t i = 0; i < n; ++i) {
        uint16_t o = h->orders[i];
        if (o == MOD_ORDER_GROUP) {
            in_group = !in_group;
            group = nullptr;
        } else if (o < MOD_ORDER_GROUP) {
            if (in_group && group) {
                g_mod_song.row_bitmaps[i] = group;
            } else {
                g_mod_song.row_bitmaps[i] = next;
                if (in_group) group = next;
                next += 8;
            }
        }
    }
    // Both passes agree on the number of bitmaps, so next now stands exactly on the spare 8 bytes
    // at the end.
    g_mod_song.working_bitmap = next;
    return true;
}
}  // namespace

// Only stores the pointer: a song that was in the slot is not freed, and the active song does not
// change. A slot outside 0 to 15 is ignored.
void mod_set_song_slot(int slot, MOD_SONG_BLOCK *song) {
    if (slot >= 0 && slot < 16) g_mod_slots[slot] = song;
}

MOD_SONG_BLOCK *mod_get_song_slot(int slot) {
    return slot >= 0 && slot < 16 ? g_mod_slots[slot] : nullptr;
}

void mod_free_routing() {
    bundle_release(&MOD_ROUTE_FIRST_HOOK, g_mod_pool);
    bundle_release(&MOD_HOOK_TABLE, g_mod_pool);
    // The buffer pointers live in the array that the bundle holds, so the buffers go before the
    // bundle. The buses below follow the same order.
    for (uint32_t i = 0; acc_buffer && i < accumulator_count.laid; ++i) pool_free(g_mod_pool, acc_buffer[i]);
    bundle_release(&MOD_ACCUMULATOR, g_mod_pool);
    for (uint32_t i = 0; bus_buffer && i < bus_count.laid; ++i) pool_free(g_mod_pool, bus_buffer[i]);
    bundle_release(&MOD_BUS, g_mod_pool);
    if (g_mod_hooks) pool_free(g_mod_pool, g_mod_hooks);
    if (mix_scratch) pool_free(g_mod_pool, mix_scratch);
    g_mod_hooks = nullptr;
    mix_scratch = nullptr;
    g_mod_built_chunk = 0;
    route_count_dim.wanted = hook_count.wanted = bus_count.wanted = accumulator_count.wanted = 0;
}

// Builds routes, hooks and buses from the active song's routes. Blocks are temporary; the caller
// commits or rolls back.
int mod_build_routing() {
    mod_free_routing();
    uint32_t routes = g_mod_song.route_count;
    // A song without routes is a success with no tables, and g_mod_built_chunk stays zero.
    if (!routes || !g_mod_song.routes) return 0;
    uint32_t max_id = 0, hooks = 0;
    for (uint32_t r = 0; r < routes; ++r) {
        if (g_mod_song.routes[r].id > max_id) max_id = g_mod_song.routes[r].id;
        hooks += g_mod_song.routes[r].template_count;
    }
    // route_first_hook is indexed by route id, not by position, so ids 0 and 5 need six entries.
    // Ids without hooks keep 0xFFFFFFFF.
    route_count_dim.wanted = max_id + 1;
    hook_count.wanted = hooks;
    if (bundle_alloc(&MOD_ROUTE_FIRST_HOOK, g_mod_pool, 1) || bundle_alloc(&MOD_HOOK_TABLE, g_mod_pool, 1))
        return 1;
    for (uint32_t i = 0; i <= max_id; ++i) route_first_hook[i] = 0xFFFFFFFFu;
    if (hooks) {
        g_mod_hooks = static_cast<MOD_HOOK *>(pool_alloc(g_mod_pool, sizeof(MOD_HOOK) * hooks, 8, 1));
        if (!g_mod_hooks) return 1;
    }
    uint32_t h = 0, buses = 0, accs = 0;
    for (uint32_t r = 0; r < routes; ++r) {
        MOD_ROUTE &route = g_mod_song.routes[r];
        // Accumulator numbers restart in each route, so routes share the buffers and the largest
        // need decides the count. If two routes have 2 and 1 hooks that are not buses, two
        // accumulators are enough.
        uint32_t first = h, acc_in_route = 0;
        if (route.template_count) {
            route_first_hook[route.id] = first;
            // The first hook of a route is made a bus. The mark is written into the song's own
            // template, so that data must be writable.
            route.templates[0].flags |= 1;
        }
        for (uint32_t t = 0; t < route.template_count; ++t, ++h) {
            const MOD_HOOK_TEMPLATE &tp = route.templates[t];
            MOD_HOOK &hk = g_mod_hooks[h];
            hk.type = tp.type;
            hk.word_count = tp.word_count;
            hk.flags = tp.flags;
            // Templates name their target within the route, hooks within the whole table. With
            // first = 3 and two templates, target 1 becomes 4, and an out-of-range 7 falls back to
            // 3.
            hk.target = first + (tp.target < route.template_count ? tp.target : 0);
            hook_record[h] = &hk;
            hook_route[h] = route.id;
            hook_index[h] = static_cast<uint16_t>(t);
            if (hk.flags & 1) {
                hk.buffer_index = buses++;
            } else {
                hk.buffer_index = acc_in_route++;
                if (acc_in_route > accs) accs = acc_in_route;
            }
        }
    }
    accumulator_count.wanted = accs;
    bus_count.wanted = buses;
    if (bundle_alloc(&MOD_ACCUMULATOR, g_mod_pool, 1)) return 1;
    for (uint32_t i = 0; i < accs; ++i) {
        acc_buffer[i] = static_cast<int32_t *>(pool_alloc(g_mod_pool, g_mod_max_chunk * 8, 8, 1));
        if (!acc_buffer[i]) return 1;
    }
    if (bundle_alloc(&MOD_BUS, g_mod_pool, 1)) return 1;
    h = 0;
    for (uint32_t r = 0; r < routes; ++r) {
        const MOD_ROUTE &route = g_mod_song.routes[r];
        for (uint32_t t = 0; t < route.template_count; ++t, ++h) {
            MOD_HOOK &hk = g_mod_hooks[h];
            if (!(hk.flags & 1)) continue;
            uint32_t b = hk.buffer_index;
            bus_flags[b] = 1;
            // Eight bytes hold two 32-bit values per frame. A chunk of 512 with 64 extra frames
            // takes 576 * 8 = 4608 bytes.
            bus_size[b] = (route.templates[t].extra_frames + g_mod_max_chunk) * 8;
            bus_route[b] = route.id;
            bus_index[b] = static_cast<uint16_t>(t);
            bus_buffer[b] = static_cast<int32_t *>(pool_alloc(g_mod_pool, bus_size[b], 8, 1));
            if (!bus_buffer[b]) return 1;
        }
    }
    mix_scratch = static_cast<int32_t *>(pool_alloc(g_mod_pool, g_mod_max_chunk * 8, 8, 1));
    if (!mix_scratch) return 1;
    g_mod_built_chunk = g_mod_max_chunk;
    return 0;
}

int mod_activate_song(int slot) {
    // The old song is stopped before the slot is checked, so a call with a bad slot also leaves no
    // song active.
    mod_stop();
    if (slot < 0 || slot > 15 || !g_mod_slots[slot] || !g_mod_pool) return 1;
    MOD_SONG_BLOCK *s = g_mod_slots[slot];
    g_mod_song.block = s;
    g_mod_song.info = s->info;
    g_mod_song.header = s->header;
    g_mod_song.instrument_count = s->instrument_count;
    g_mod_song.sample_count = s->sample_count;
    g_mod_song.stream_count = s->stream_count;
    g_mod_song.route_count = s->route_count;
    g_mod_song.samples = s->samples;
    g_mod_song.streams = s->streams;
    g_mod_song.routes = s->routes;
    g_mod_song.send_word = s->send_word;
    if (!s->header) return fail_activation(1);
    if (!build_memory_tables(s->header)) return fail_activation(2);
    // The count is the highest channel that has data plus one: streams on channels 0 and 3 give
    // four channels.
    uint32_t channels = 0;
    for (uint32_t i = 0; i < s->stream_count; ++i)
        if (s->streams[i].data && s->streams[i].channel + 1u > channels)
            channels = s->streams[i].channel + 1u;
    channel_count.wanted = channels;
    if (mod_build_routing()) return fail_activation(2);
    if (!build_bitmaps(s->header)) return fail_activation(2);
    // Room for the effects a song registers, so that rendering need not grow the lists.
    if (voice_effect_slots.wanted < 4) voice_effect_slots.wanted = 4;
    if (channel_effect_count.wanted < 64) channel_effect_count.wanted = 64;
    // Has to follow the steps that set the wanted counts, and comes before the commit so that a
    // failure can still roll everything back.
    if (mod_grow_state()) return fail_activation(2);
    pool_commit(g_mod_pool);
    return 0;
}

void mod_stop() {
    // The blocks are freed while g_mod_song still points at them; forget_active then erases those
    // pointers.
    if (g_mod_song.write_block) pool_free(g_mod_pool, g_mod_song.write_block);
    mod_free_routing();
    if (g_mod_song.bitmap_block) pool_free(g_mod_pool, g_mod_song.bitmap_block);
    forget_active();
    // Stream cursors point into the song's data, which its owner may free next.
    for (int c = 0; c < 256; ++c) {
        stream_record[c] = nullptr;
        stream_cursor[c] = nullptr;
        stream_next_delta[c] = stream_wait[c] = -1;
    }
    g_mod_seq_flags &= static_cast<uint8_t>(~MOD_SEQ_RUNNING);
}

// Builds an empty song with one order, an end mark and one route with a single hook. It is put in
// the slot but not activated.
int mod_new_song(int slot) {
    if (slot < 0 || slot > 15 || !g_mod_pool) return 1;
    MOD_SONG_BLOCK *song =
        static_cast<MOD_SONG_BLOCK *>(pool_alloc(g_mod_pool, sizeof(MOD_SONG_BLOCK), 8, 1));
    // The last 2 * 2 bytes are the two 16-bit orders stored right behind the header. The route's
    // template likewise sits right behind the route.
    uint32_t header_size = sizeof(MOD_SONG_HEADER) + 2 * 2;
    uint8_t *hb = static_cast<uint8_t *>(pool_alloc(g_mod_pool, header_size, 8, 1));
    MOD_ROUTE *route =
        static_cast<MOD_ROUTE *>(pool_alloc(g_mod_pool, sizeof(MOD_ROUTE) + sizeof(MOD_HOOK_TEMPLATE), 8, 1));
    // The three results are tested together, since one rollback releases whichever of them
    // succeeded.
    if (!song || !hb || !route) {
        pool_rollback(g_mod_pool);
        return 1;
    }
    std::memset(song, 0, sizeof(*song));
    std::memset(hb, 0, header_size);
    std::memset(route, 0, sizeof(MOD_ROUTE) + sizeof(MOD_HOOK_TEMPLATE));
    MOD_SONG_HEADER *h = reinterpret_cast<MOD_SONG_HEADER *>(hb);
    h->mix_volume = 127;
    h->song_volume = 128;
    h->global_volume = 128;
    h->row_subticks = 36;
    h->tick_length = 4800000;
    h->separation = 128;
    h->play_flags = 0x41;
    h->mode_flags = 0x11;
    h->format_flags = 0x61 | 0x14;
    h->offset_mode = 1;
    h->order_count = 2;
    h->last_table_channel = 15;
    h->min_frequency = 0;
    h->max_frequency = 0xFFFFFFFFu;
    std::memset(h->volumes, 128, 16);
    std::memset(h->pans, 64, 16);
    std::memset(h->flags, MOD_CHANNEL_NORMAL, 16);
    // These pointers lead back into the header itself, so a plain byte copy of the header would
    // still refer to the first one.
    h->default_volumes = h->volumes;
    h->default_pans = h->pans;
    h->default_flags = h->flags;
    h->orders = reinterpret_cast<uint16_t *>(hb + sizeof(MOD_SONG_HEADER));
    h->orders[0] = 0;
    h->orders[1] = MOD_ORDER_END;
    route->template_count = 1;
    route->templates = reinterpret_cast<MOD_HOOK_TEMPLATE *>(route + 1);
    route->templates->type = 1;
    song->header = h;
    song->route_count = 1;
    song->routes = route;
    pool_commit(g_mod_pool);
    g_mod_slots[slot] = song;
    return 0;
}

void mod_free_new_song(int slot) {
    // mod_new_song took the blocks from g_mod_pool, so they have to go back to that pool.
    mod_free_song(slot, g_mod_pool);
}
