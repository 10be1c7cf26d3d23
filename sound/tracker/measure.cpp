// Song measurement: the song is run sub-tick by sub-tick from its start (or its position) without
// output, counting the output frames each sub-tick lasts, in 32.32 fixed point.
#include "sound/tracker/mod_internal.h"

namespace {
// Far more sub-ticks than any song of 256 orders at the slowest speed lasts.
constexpr uint64_t kMaxSubticks = 200000000ull;

// Both chunk sizes are 16.16, so their scales cancel and the shift alone makes the result 32.32.
// With 352.8 frames and 2.4 sub-ticks per chunk, a sub-tick lasts 147 frames.
uint64_t subtick_frames() {
    if (!g_mod_chunk_subticks) return 0;
    return static_cast<uint64_t>((static_cast<unsigned __int128>(g_mod_chunk_frames) << 32) /
                                 g_mod_chunk_subticks);
}

void set_position(uint32_t order, uint32_t row) {
    g_mod_order = order;
    // The row is cleared before the order is entered and set afterwards, so that the streams are
    // sought to the wanted row of the new order.
    g_mod_row = 0;
    mod_next_order();
    g_mod_row = row;
    mod_seek_streams();
}

int length_from_start(int mode, uint32_t *out) {
    const MOD_SONG_HEADER *h = g_mod_song.header;
    // The current position is the target: the song restarts and runs until it gets back here.
    uint32_t order = g_mod_order, row = g_mod_row;
    if (h && h->order_count) {
        mod_song_start();
        set_position(0, 0);
        g_mod_seq_flags = MOD_SEQ_RUNNING;
        unsigned __int128 total = 0;
        for (uint64_t n = 0; n < kMaxSubticks; ++n) {
            // Read before the sub-tick runs, since that may change the tempo.
            uint64_t per = subtick_frames();
            if (mode == 1)
                mod_tick();
            else
                mod_tick_silent();
            // The sub-tick that reaches the target is not counted, and the song is left at that
            // position.
            if (g_mod_order == order && g_mod_row == row) {
                if (out) *out = static_cast<uint32_t>(total >> 32);
                return 0;
            }
            if (!(g_mod_seq_flags & MOD_SEQ_RUNNING)) break;
            if (mode == 1) mod_advance_voices(static_cast<uint32_t>(per >> 32));
            total += per;
        }
    }
    // The target was not reached, so the song is reset, put back at its old position, and
    // 0xFFFFFFFF is reported.
    mod_song_start();
    if (h && h->order_count) set_position(order, row);
    if (out) *out = 0xFFFFFFFFu;
    return 2;
}
}  // namespace

int mod_song_length(int mode, uint32_t *out) {
    return length_from_start(mode, out);
}

int mod_song_length_sum(uint32_t *out2) {
    g_mod_seq_flags = MOD_SEQ_RUNNING;
    unsigned __int128 total = 0;
    for (uint64_t n = 0; n < kMaxSubticks && (g_mod_seq_flags & MOD_SEQ_RUNNING) && g_mod_song.header; ++n) {
        uint64_t per = subtick_frames();
        mod_tick_silent();
        total += per;
    }
    if (out2) out2[0] = static_cast<uint32_t>(total >> 32);
    uint32_t from_start = 0xFFFFFFFFu;
    // The first run has moved the song, so this measures from the start to where that run ended.
    length_from_start(0, &from_start);
    if (out2) out2[1] = from_start;
    return 0;
}

int mod_song_length_from(int mode, uint32_t *out) {
    // The measurement sets the running flag, so the caller's flags are put back afterwards.
    uint8_t flags = g_mod_seq_flags;
    int r = length_from_start(mode, out);
    g_mod_seq_flags = flags;
    return r;
}

int mod_song_length_keep(uint32_t *out2) {
    uint8_t flags = g_mod_seq_flags;
    int r = mod_song_length_sum(out2);
    g_mod_seq_flags = flags;
    return r;
}
