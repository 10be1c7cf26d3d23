// The sequencer: walks the order list and every channel's event stream row by row, in sub-ticks
// (six to a tracker tick), runs the effects events have registered, and notices when the song
// comes back to a row it has already played.
#include <cstring>
#include <utility>

#include "sound/tracker/mod_internal.h"

// Advances playback one sub-tick at a time: effects are counted down, due events run through a
// handler table, registered effects act, and the tick counter falls. When it runs out and no
// pattern delay is left, mod_new_row settles pending loops, breaks and jumps and moves to the next
// row. Changes of position reattach the streams through mod_seek_streams. All of this state is
// global, so mod_setup_handlers and mod_song_start must have run before the first tick.
uint32_t g_mod_row = 0;
uint16_t g_mod_pattern = 0;
uint32_t g_mod_order = 0;
uint32_t g_mod_row_subticks = 36, g_mod_tick_length = 4800000;
int32_t g_mod_tick_counter = 0;
// Break row and jump order are stored plus 1, so that 0 can mean no request: a break to row 16 is
// held as 17.
uint32_t g_mod_break_row = 0, g_mod_jump_order = 0, g_mod_pattern_delay = 0, g_mod_delay_rows = 0;
// -1 means that no loop start has been set; looping back then goes to row 0.
int32_t g_mod_loop_row = -1;
uint8_t g_mod_loop_count = 0, g_mod_loop_request = 0, g_mod_loop_active = 0, g_mod_loop_signal = 0;
uint8_t g_mod_global_volume = 0, g_mod_pending_global = 0, g_mod_song_volume = 0, g_mod_mix_volume = 0,
        g_mod_song_separation = 0, g_mod_module_type = MOD_TYPE_PRE1310;
MOD_STREAM *stream_record[256];
const uint8_t *stream_cursor[256];
// The delta counts rows until the stream's next event, the wait counts sub-ticks within its row.
// An event is due when both are 0, and -1 marks an ended stream.
int32_t stream_next_delta[256], stream_wait[256];
// One past the highest channel that can still have something to do in this row, so that later
// sub-ticks need not visit the rest.
uint32_t g_mod_run_bound = 0, g_mod_wait_bound = 0;
uint8_t g_mod_seq_flags = 0;

uint8_t ev_code, ev_note, ev_param_bytes, ev_rows, ev_prefix, ev_select;
uint32_t ev_param;
uint16_t ev_ticks;
uint32_t ev_frequency;

MOD_ROW_HANDLER MOD_ROW_HANDLERS[128];
MOD_ROW_HANDLER MOD_GLOBAL_HANDLERS[128];
MOD_TICK_HANDLER MOD_TICK_HANDLERS[128];

namespace {
// Prefix bytes: the flag prefixes 123..127 and the one-byte prefixes 16..31, which every path
// (running, skipping, seeking) steps over alike.
bool is_prefix(uint8_t b) {
    uint8_t c = b & 0x7F;
    return c >= 123 || (c >= 16 && c <= 31);
}

const uint8_t *stream_end(uint32_t ch) {
    return stream_record[ch]->data + stream_record[ch]->length;
}

// Bytes of the event at p (prefixes included), or 0 when it does not fit before end.
uint32_t event_extent(const uint8_t *p, const uint8_t *end) {
    const uint8_t *q = p;
    while (q < end && is_prefix(*q)) ++q;
    if (end - q < 3) return 0;
    // The two size bits form 0 to 3, where 3 stands for four parameters. The bytes 125, 0x84, 0, 0
    // and a volume make 1 + 3 + 1 = 5.
    uint32_t sizes = ((q[0] >> 7) & 1) | ((q[1] >> 6) & 2);
    uint32_t params = sizes == 3 ? 4 : sizes;
    if (static_cast<uint32_t>(end - q) < 3 + params) return 0;
    return static_cast<uint32_t>(q - p) + 3 + params;
}

void end_stream(uint32_t ch) {
    // The null cursor is what the loops over channels test. The record is gone as well, so
    // stream_end must not be called for this channel afterwards.
    stream_cursor[ch] = nullptr;
    stream_record[ch] = nullptr;
    stream_next_delta[ch] = -1;
    stream_wait[ch] = -1;
}

// After an event: the stream ends, or the next delta is read.
void after_event(uint32_t ch) {
    // The handler may itself have ended the stream.
    if (!stream_cursor[ch]) return;
    if (stream_cursor[ch] >= stream_end(ch)) {
        end_stream(ch);
        return;
    }
    // The cursor now stands on the first byte of the next event; a delta of 0 means that it
    // belongs to the same row.
    stream_next_delta[ch] = *stream_cursor[ch]++;
}

// One event code through a handler table; 2 when the handler found the song looping, else 0.
int dispatch(MOD_ROW_HANDLER *table, uint32_t code, uint32_t ch) {
    // Cleared first, so that only this event's handler can raise it. When a prefix handler
    // dispatches again, the signal from the inner call is still set here and is reported once more
    // by the outer one.
    g_mod_loop_signal = 0;
    ev_code = static_cast<uint8_t>(code);
    // The tables have 128 entries, so callers mask off the size bit before passing the code.
    table[code](ch);
    return 2 * g_mod_loop_signal;
}

int mod_dispatch_row_start(uint32_t code, uint32_t ch) {
    return dispatch(MOD_ROW_HANDLERS, code, ch);
}

int mod_dispatch_global_only(uint32_t code, uint32_t ch) {
    return dispatch(MOD_GLOBAL_HANDLERS, code, ch);
}

typedef int (*MOD_DISPATCH)(uint32_t code, uint32_t ch);

// mod_run_channel_event and mod_run_channel_event_global: the channel's due event through the
// row or the global handlers.
void run_channel_event(uint32_t ch, MOD_DISPATCH dispatch_code) {
    const uint8_t *end = stream_end(ch);
    uint32_t n = event_extent(stream_cursor[ch], end);
    if (n == 0) {  // a damaged stream ends here
        end_stream(ch);
        return;
    }
    // Worked out before the handler runs, because handlers move the cursor.
    const uint8_t *expected = stream_cursor[ch] + n;
    ev_prefix = 0;
    ev_select = 0xFF;
    if (dispatch_code(*stream_cursor[ch] & 0x7F, ch)) mod_flag_song_looped();
    // Handlers read exactly one event; the cursor is put where the event ends in any case.
    if (stream_cursor[ch]) {
        stream_cursor[ch] = expected;
        after_event(ch);
    }
}

void mod_run_channel_event(uint32_t ch) {
    run_channel_event(ch, mod_dispatch_row_start);
}

void mod_run_channel_event_global(uint32_t ch) {
    run_channel_event(ch, mod_dispatch_global_only);
}

// Steps over the event without calling a handler, so nothing of it takes effect, yet the following
// delta is read as usual.
void mod_skip_channel_event(uint32_t ch) {
    uint32_t n = event_extent(stream_cursor[ch], stream_end(ch));
    if (n == 0) {
        end_stream(ch);
        return;
    }
    stream_cursor[ch] += n;
    after_event(ch);
}

void mod_clamp_volumes(uint32_t ch) {
    if (g_mod_module_type > MOD_TYPE_1310) return;
    // For the two older types a full volume of 64 counts as 63. Voices at 64 are corrected too,
    // whichever channel they belong to, and their output volume is recomputed: a global volume of
    // 128 gives 128 * 63 >> 7 = 63.
    if (chan_note_volume[ch] == 64) chan_note_volume[ch] = 63;
    for (uint32_t v = 0; v < voice_count.laid; ++v)
        if (voice_note_volume[v] == 64) {
            voice_note_volume[v] = 63;
            voice_volume[v] = static_cast<uint8_t>(g_mod_global_volume * 63 >> 7);
        }
}

// A registered effect lasts its rows (counted on a row's first sub-tick), then its ticks; its slot
// is free once both have run out.
void count_down(uint8_t &code, uint32_t &rows, uint16_t &ticks, bool first) {
    // Ticks start to run in the same call in which the rows run out. With 1 row and 3 ticks, the
    // next row's first sub-tick leaves 2 ticks, and the slot is free two sub-ticks later.
    if (first && rows > 0) --rows;
    if (rows == 0 && ticks > 0) --ticks;
    if (rows == 0 && ticks == 0) code = 0;
}

void mod_expire_voice_effects() {
    bool first = mod_first_subtick();
    for (uint32_t v = 0; v < voice_count.laid; ++v)
        for (uint32_t s = 0; s < voice_effect_slots.laid; ++s) {
            uint32_t i = v * voice_effect_slots.laid + s;
            if (vfx_code[i]) count_down(vfx_code[i], vfx_rows[i], vfx_ticks[i], first);
        }
}

void mod_expire_channel_effects() {
    bool first = mod_first_subtick();
    for (uint32_t i = 0; i < channel_effect_count.laid; ++i)
        if (cfx_code[i]) count_down(cfx_code[i], cfx_rows[i], cfx_ticks[i], first);
}

void mod_tick_voice_effects() {
    // Indexes are re-read on every step: a handler may grow the arrays.
    for (uint32_t v = 0; v < voice_count.laid; ++v)
        for (uint32_t s = 0; s < voice_effect_slots.laid; ++s) {
            uint8_t code = vfx_code[v * voice_effect_slots.laid + s];
            if (code) {
                ev_code = code;
                MOD_TICK_HANDLERS[code & 0x7F](v, s);
            }
        }
}

void mod_tick_channel_effects() {
    for (uint32_t i = 0; i < channel_effect_count.laid; ++i) {
        uint8_t code = cfx_code[i];
        if (code) {
            ev_code = code;
            // These effects belong to no voice, so the handler gets 0 for it and the list index as
            // its slot.
            MOD_TICK_HANDLERS[code & 0x7F](0, i);
        }
    }
}

void mod_apply_tick_volumes() {
    // A changed global volume takes hold only here, after the sub-tick's events and effects have
    // run.
    g_mod_global_volume = g_mod_pending_global;
    // A requested delay gives every running effect that many rows, once; the request is then
    // cleared.
    if (g_mod_delay_rows) {
        uint32_t n = voice_count.laid * voice_effect_slots.laid;
        for (uint32_t i = 0; i < n; ++i)
            if (vfx_code[i]) vfx_rows[i] = g_mod_delay_rows;
        for (uint32_t i = 0; i < channel_effect_count.laid; ++i)
            if (cfx_code[i]) cfx_rows[i] = g_mod_delay_rows;
        g_mod_delay_rows = 0;
    }
}

uint8_t *current_bitmap() {
    if (!g_mod_song.row_bitmaps || !g_mod_song.header || g_mod_order >= g_mod_song.header->order_count)
        return nullptr;
    return g_mod_song.row_bitmaps[g_mod_order];
}

// Puts the visited bits of rows a to b back to what they were when the pattern was entered, so
// that rows repeated by a pattern loop are not taken for a repeat of the song. Row 13 is bit 5 of
// byte 1.
void mod_copy_row_bits(uint32_t a, uint32_t b) {
    uint8_t *map = current_bitmap();
    if (!map || !g_mod_song.working_bitmap) return;
    if (a > b) std::swap(a, b);
    for (uint32_t r = a; r <= b && r < 64; ++r) {
        uint8_t bit = static_cast<uint8_t>(1u << (r & 7));
        map[r >> 3] = static_cast<uint8_t>((map[r >> 3] & ~bit) | (g_mod_song.working_bitmap[r >> 3] & bit));
    }
}

void mod_check_loop() {
    if (mod_test_set_row_visited()) mod_flag_song_looped();
}

bool mod_apply_pattern_loop() {
    if (!g_mod_loop_request) return false;
    // The row counter has not moved yet, so this is the row just played.
    uint32_t from = g_mod_row;
    if (g_mod_module_type == MOD_TYPE_1310) {
        g_mod_row = g_mod_loop_row < 0 ? 0 : static_cast<uint32_t>(g_mod_loop_row);
    } else if (g_mod_module_type == MOD_TYPE_1400) {
        bool found = false;
        // Every flagged channel has its flag cleared, and if there are several, the loop row of
        // the highest one counts.
        for (uint32_t c = 0; c < channel_count.laid; ++c)
            if (chan_flags[c] & CF_LOOP_BACK) {
                chan_flags[c] &= static_cast<uint8_t>(~CF_LOOP_BACK);
                g_mod_row = chan_loop_row[c];
                found = true;
            }
        if (!found) {
            g_mod_loop_request = 0;
            return false;
        }
    } else {
        return false;
    }
    g_mod_loop_request = 0;
    mod_copy_row_bits(g_mod_row, from);
    mod_seek_streams();
    return true;
}

// The oldest type loops only here, after a break or jump had its chance; taking one of those drops
// the loop request. The row has already been advanced, so the row just played is one less and
// cannot wrap below 0.
bool mod_loop_back() {
    if (g_mod_module_type != MOD_TYPE_PRE1310 || !g_mod_loop_request) return false;
    uint32_t from = g_mod_row - 1;
    g_mod_row = g_mod_loop_row < 0 ? 0 : static_cast<uint32_t>(g_mod_loop_row);
    g_mod_loop_request = 0;
    mod_copy_row_bits(g_mod_row, from);
    mod_seek_streams();
    return true;
}

// A jump order of 5 alone leads to order 4, row 0; a break row of 17 alone leads to row 16 of the
// next order. Only the position is set here: mod_next_order must follow to step over markers and
// attach the streams.
bool mod_apply_break_jump() {
    if (!g_mod_break_row && !g_mod_jump_order) return false;
    if (g_mod_jump_order) {
        g_mod_order = g_mod_jump_order - 1;
        g_mod_row = g_mod_break_row ? g_mod_break_row - 1 : 0;
    } else {
        g_mod_order += 1;
        g_mod_row = g_mod_break_row - 1;
    }
    g_mod_break_row = g_mod_jump_order = 0;
    g_mod_loop_request = 0;
    return true;
}

void mod_new_row() {
    uint32_t channels = channel_count.laid;
    bool late = g_mod_song.header && (g_mod_song.header->play_flags & 0x80);
    // Events still waiting when the row ends are run now or skipped, depending on the header flag
    // 0x80. In either case no live stream keeps a delta of 0, which the decrement below would turn
    // negative.
    for (uint32_t c = 0; c < channels; ++c)
        while (stream_cursor[c] && stream_next_delta[c] == 0) {
            stream_wait[c] = 0;
            if (late) {
                mod_run_channel_event(c);
            } else {
                mod_skip_channel_event(c);
            }
        }
    for (uint32_t c = 0; c < channels; ++c)
        if (stream_cursor[c]) --stream_next_delta[c];
    // A changed row length takes effect at this refill.
    g_mod_tick_counter = static_cast<int32_t>(g_mod_row_subticks);
    g_mod_run_bound = g_mod_wait_bound = channels;
    // Each of the following cases sets the position itself, so the first that applies returns. The
    // visited check comes after it in each branch because it needs the final order and row.
    if (mod_apply_pattern_loop()) {
        mod_check_loop();
        return;
    }
    ++g_mod_row;
    for (uint32_t c = 0; c < channels; ++c) chan_state[c] |= CS_SOUNDING;  // mod_mark_all_channels
    if (mod_apply_break_jump()) {
        mod_next_order();
        mod_check_loop();
        return;
    }
    if (mod_loop_back()) {
        mod_check_loop();
        return;
    }
    if (g_mod_row >= 64) {
        ++g_mod_order;
        g_mod_row = 0;
        mod_next_order();
    }
    mod_check_loop();
}

// mod_tick and mod_tick_silent: the silent sub-tick runs events through the global handlers and
// leaves out the channel effects' ticks and the volume clamp.
void tick(bool silent) {
    uint32_t channels = channel_count.laid;
    mod_expire_voice_effects();
    // The silent tick runs no channel effects but still ends them, so that the flow commands it
    // runs cannot fill the list.
    mod_expire_channel_effects();
    uint32_t highest = 0;
    bool found = false;
    for (uint32_t c = 0; c < g_mod_run_bound && c < channels; ++c) {
        if (stream_cursor[c] && stream_next_delta[c] == 0) {
            highest = c;
            found = true;
        }
        // Runs all events of this row in stream order until one has to wait or the next delta lies
        // in a later row.
        while (stream_cursor[c] && stream_next_delta[c] == 0 && stream_wait[c] == 0) {
            if (silent)
                mod_run_channel_event_global(c);
            else
                mod_run_channel_event(c);
            if (!silent) mod_clamp_volumes(c);
        }
    }
    g_mod_run_bound = found ? highest + 1 : 1;
    mod_tick_voice_effects();
    if (!silent) mod_tick_channel_effects();
    --g_mod_tick_counter;
    mod_apply_tick_volumes();
    if (g_mod_tick_counter < 1) {
        // A pattern delay holds the row for further full lengths: 36 sub-ticks with a delay of 2
        // last 108. Streams do not move on meanwhile.
        if (g_mod_pattern_delay == 0) {
            mod_new_row();
            return;
        }
        g_mod_tick_counter = static_cast<int32_t>(g_mod_row_subticks);
        --g_mod_pattern_delay;
    }
    found = false;
    for (uint32_t c = 0; c < g_mod_wait_bound && c < channels; ++c)
        if (stream_cursor[c] && stream_next_delta[c] == 0) {
            --stream_wait[c];
            highest = c;
            found = true;
        }
    g_mod_wait_bound = found ? highest + 1 : 1;
}
}  // namespace

bool mod_first_subtick() {
    // Also true when a pattern delay restarts the row, since the counter is refilled to the same
    // value.
    return g_mod_tick_counter == static_cast<int32_t>(g_mod_row_subticks);
}

bool mod_tick_boundary() {
    // With 36 sub-ticks and the counter at 30, d is 6 and tick 1 begins. If the row length was
    // shortened during the row, d can be negative, which counts as no boundary.
    int32_t d = static_cast<int32_t>(g_mod_row_subticks) - g_mod_tick_counter;
    return d >= 0 && d % 6 == 0;
}

bool mod_later_boundary() {
    return mod_tick_boundary() && !mod_first_subtick();
}

uint32_t mod_tick_number() {
    int32_t d = static_cast<int32_t>(g_mod_row_subticks) - g_mod_tick_counter;
    return d > 0 ? static_cast<uint32_t>(d / 6) : 0;
}

void mod_tick() {
    tick(false);
}
void mod_tick_silent() {
    tick(true);
}

// Attaches the streams of g_mod_pattern and places each at its first event on or after g_mod_row,
// so both must be set beforehand. Events passed over are not run. All 256 entries are reset, not
// only the channels in use.
void mod_seek_streams() {
    uint32_t channels = channel_count.laid;
    for (uint32_t c = 0; c < 256; ++c) {
        stream_record[c] = nullptr;
        stream_cursor[c] = nullptr;
        stream_next_delta[c] = stream_wait[c] = -1;
    }
    for (uint32_t i = 0; i < g_mod_song.stream_count; ++i) {
        MOD_STREAM &s = g_mod_song.streams[i];
        if (s.pattern == g_mod_pattern && s.channel < channels && s.data && s.length > 0) {
            stream_record[s.channel] = &s;
            stream_cursor[s.channel] = s.data;
        }
    }
    for (uint32_t c = 0; c < channels; ++c) {
        if (!stream_record[c]) continue;
        const uint8_t *end = stream_end(c);
        uint32_t count = 0;
        bool done = false;
        while (stream_cursor[c] < end) {
            // count is the absolute row of the event whose delta was just read. With deltas 0, 4,
            // 4 and row 5 it goes 0, 4, 8 and stops with 3 rows to go, the cursor on the event as
            // after_event would leave it.
            count += *stream_cursor[c]++;
            if (count >= g_mod_row) {
                stream_wait[c] = 0;
                stream_next_delta[c] = static_cast<int32_t>(count - g_mod_row);
                done = true;
                break;
            }
            uint32_t n = event_extent(stream_cursor[c], end);
            if (n == 0) break;
            stream_cursor[c] += n;
        }
        // Nothing is left from this row on, or the stream is damaged.
        if (!done) end_stream(c);
    }
}

// Keeps a copy of the order's 64 row bits as they are on entry; mod_copy_row_bits restores from
// it.
void mod_load_row_bitmap() {
    if (!g_mod_song.working_bitmap) return;
    uint8_t *map = current_bitmap();
    if (map)
        std::memcpy(g_mod_song.working_bitmap, map, 8);
    else
        std::memset(g_mod_song.working_bitmap, 0, 8);
}

// Returns 1 if the row was already marked, otherwise marks it and returns 0. Without a bitmap for
// the position it returns 0 and no repeat is noticed.
int mod_test_set_row_visited() {
    uint8_t *map = current_bitmap();
    if (!map || g_mod_row >= 64) return 0;
    uint8_t bit = static_cast<uint8_t>(1u << (g_mod_row & 7));
    if (map[g_mod_row >> 3] & bit) return 1;
    map[g_mod_row >> 3] |= bit;
    return 0;
}

void mod_flag_song_looped() {
    g_mod_seq_flags |= MOD_SEQ_LOOPED;
    // Unless looping is allowed, playback stops at this point.
    if (!(g_mod_seq_flags & MOD_SEQ_LOOP_ALLOWED)) g_mod_seq_flags &= static_cast<uint8_t>(~MOD_SEQ_RUNNING);
    const MOD_SONG_HEADER *h = g_mod_song.header;
    if (g_mod_song.row_bitmaps && h)
        for (uint32_t i = 0; i < h->order_count; ++i)
            if (g_mod_song.row_bitmaps[i]) std::memset(g_mod_song.row_bitmaps[i], 0, 8);
    // The cleared maps start a new round, and the current row is its first; without this mark the
    // next repeat would be noticed a row late.
    mod_test_set_row_visited();
}

void mod_next_order() {
    const MOD_SONG_HEADER *h = g_mod_song.header;
    if (!h) return;
    // The bound ends the search in a list that holds nothing but markers.
    for (uint32_t guard = 0; guard <= h->order_count + 1u; ++guard) {
        bool restart = g_mod_order >= h->order_count;
        if (!restart) {
            uint16_t o = h->orders[g_mod_order];
            if (o == MOD_ORDER_SKIP) {
                ++g_mod_order;
                continue;
            }
            if (o == MOD_ORDER_END) restart = true;
        }
        if (restart) {
            g_mod_order = h->restart_order;
            uint32_t i = g_mod_order;
            // Looks for a playable entry from the restart order on. If there is none, playback
            // stops; otherwise the outer loop resumes at the restart order and steps over the
            // skips itself.
            while (i < h->order_count && h->orders[i] != MOD_ORDER_END && h->orders[i] >= MOD_ORDER_GROUP)
                ++i;
            if (i >= h->order_count || h->orders[i] == MOD_ORDER_END) {
                g_mod_order = i;
                g_mod_seq_flags &= static_cast<uint8_t>(~MOD_SEQ_RUNNING);
                return;
            }
            continue;
        }
        g_mod_pattern = h->orders[g_mod_order];
        // Must happen before the new row is marked as visited, so that the copy shows the state on
        // entry.
        mod_load_row_bitmap();
        g_mod_loop_row = -1;
        g_mod_loop_count = 0;
        g_mod_loop_request = 0;
        // The newer types loop to row 0 unless a start is set, while the oldest begins with none.
        if (g_mod_module_type >= MOD_TYPE_1310) {
            g_mod_loop_row = 0;
            g_mod_loop_active = 0;
        }
        mod_seek_streams();
        return;
    }
    g_mod_seq_flags &= static_cast<uint8_t>(~MOD_SEQ_RUNNING);
}

// Resets the play state and takes the defaults from the header; without a header it stops after
// clearing. The streams stay detached here until mod_seek_streams or mod_next_order attaches them.
void mod_song_start() {
    const MOD_SONG_HEADER *h = g_mod_song.header;
    mod_clear_state();
    mod_reset_mix_history();
    for (uint32_t c = 0; c < 256; ++c) {
        stream_record[c] = nullptr;
        stream_cursor[c] = nullptr;
        stream_next_delta[c] = stream_wait[c] = -1;
    }
    if (!h) return;
    // The position is part of the play state: a new song starts at its first row, so that no
    // row of an earlier song's position is marked as visited.
    g_mod_order = 0;
    g_mod_row = 0;
    g_mod_pattern = h->order_count && h->orders[0] < MOD_ORDER_GROUP ? h->orders[0] : 0;
    uint32_t channels = channel_count.laid;
    for (uint32_t c = 0; c < channels; ++c) {
        // The header tables cover at most 32 channels; those beyond get full volume and centre
        // pan.
        bool table = c <= h->last_table_channel && c < 32;
        chan_volume[c] = table ? h->default_volumes[c] : 128;
        chan_pan[c] = table ? h->default_pans[c] : 64;
        chan_flags[c] = (table && (h->default_flags[c] & MOD_CHANNEL_START_MUTED)) ? CF_MUTED : 0;
        chan_porta_target[c] = 0xFFFFFFFFu;
        chan_state[c] = CS_SOUNDING;
    }
    // Without send settings in the song, each channel feeds its first send at full level and the
    // others not at all.
    if (g_mod_song.send_word == 0)
        for (uint32_t c = 0; c < channels; ++c)
            for (uint32_t s = 0; s < send_count.laid; ++s) {
                chan_send_route[c * send_count.laid + s] = 0;
                chan_send_level[c * send_count.laid + s] = s == 0 ? 128 : 0;
            }
    for (uint32_t v = 0; v < voice_count.laid; ++v) voice_flags[v] = VF_FREE;
    g_mod_row_subticks = h->row_subticks ? h->row_subticks : 36;
    g_mod_tick_counter = static_cast<int32_t>(g_mod_row_subticks);
    g_mod_tick_length = h->tick_length ? h->tick_length : 4800000;
    g_mod_loop_row = -1;
    mod_restart_timing();
    g_mod_break_row = g_mod_jump_order = g_mod_pattern_delay = g_mod_delay_rows = 0;
    g_mod_loop_count = g_mod_loop_request = 0;
    g_mod_mix_volume = h->mix_volume;
    g_mod_song_volume = h->song_volume;
    // Both are set, because mod_apply_tick_volumes copies the pending value over the current one
    // at the first sub-tick.
    g_mod_global_volume = g_mod_pending_global = h->global_volume;
    g_mod_song_separation = h->separation;
    g_mod_module_type = static_cast<uint8_t>(h->format_flags >> MOD_FORMAT_TYPE_SHIFT);
    if (g_mod_module_type >= MOD_TYPE_1310) {
        g_mod_loop_row = 0;
        g_mod_loop_active = 0;
    }
    if (g_mod_song.row_bitmaps) {
        // Marks from an earlier run would make the first row look like a repeat, so they go before
        // it is marked.
        for (uint32_t i = 0; i < h->order_count; ++i)
            if (g_mod_song.row_bitmaps[i]) std::memset(g_mod_song.row_bitmaps[i], 0, 8);
        mod_load_row_bitmap();
        mod_test_set_row_visited();
    }
    g_mod_run_bound = g_mod_wait_bound = channels;
}

// Global handlers: flow commands run, prefixes chain, everything else only decodes and merges.
namespace {
void global_default(uint32_t ch) {
    // Nothing is played, but decoding and merging keep the effect memory up to date during silent
    // sub-ticks.
    mod_decode_event(ch);
    mod_merge_effect_memory(ch, ev_code);
}

void global_prefix(uint32_t ch) {
    // Steps over one prefix and dispatches the byte behind it, so several prefixes chain.
    // event_extent has already made sure that a code follows within the stream.
    ++stream_cursor[ch];
    mod_dispatch_global_only(*stream_cursor[ch] & 0x7F, ch);
}
}  // namespace

void mod_setup_handlers() {
    for (int i = 0; i < 128; ++i) {
        // Defaults go in first, and the register calls then replace the codes they handle.
        MOD_ROW_HANDLERS[i] = mod_cmd_default;
        MOD_TICK_HANDLERS[i] = [](uint32_t, uint32_t) {};
    }
    mod_register_note_handlers();
    mod_register_flow_handlers();
    mod_register_pitch_handlers();
    for (int i = 0; i < 128; ++i) MOD_GLOBAL_HANDLERS[i] = global_default;
    // Copied after registration, or the global table would receive the defaults. The prefix ranges
    // below must match is_prefix.
    const uint8_t flow[] = {fx('A'), fx('B'), fx('C'), fx('S'), fx('T'), FX_NOTE_DELAY};
    for (uint8_t c : flow) MOD_GLOBAL_HANDLERS[c] = MOD_ROW_HANDLERS[c];
    for (int c = 123; c < 128; ++c) MOD_GLOBAL_HANDLERS[c] = global_prefix;
    for (int c = 16; c < 32; ++c) MOD_GLOBAL_HANDLERS[c] = global_prefix;
}
