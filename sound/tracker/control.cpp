// The player's control interface: set-up and shutdown, output and playback parameters, and
// rendering in chunks of a fixed period, running the sequencer's sub-ticks that fall due before
// each chunk. Timing is 16.16 fixed point with 64-bit intermediates, so nothing drifts.
#include <cstdlib>

#include "foundation/zr_mem.h"
#include "sound/tracker/mod_internal.h"

// Turns requests for output bytes into mixed frames while keeping the song's sub-ticks in step
// with them. mod_init stores the callbacks and creates the pool; mod_set_output then fixes the
// chunk period and the wanted counts. Playing, split playing and skipping share play_loop and
// differ in the function that consumes the frames. Two 16.16 values carry the timing between
// calls: g_mod_pending_frames, the frames the current chunk still owes, and g_mod_subtick_acc,
// which is negative while sub-ticks are due. A tempo change rescales the second and a rate change
// both, so neither loses its place inside a chunk.
uint32_t g_mod_master_volume = 0;
uint16_t g_mod_output_rate = 44100;
uint8_t g_mod_output_format = 0;
uint16_t g_mod_separation = 0, g_mod_balance = 0;
uint32_t g_mod_chunk_ms = 8, g_mod_max_chunk = 360;
uint32_t g_mod_chunk_frames = 0, g_mod_chunk_subticks = 0;
int32_t g_mod_pending_frames = 0, g_mod_subtick_acc = 0;

namespace {
MOD_ALLOC_CB g_alloc_cb = nullptr;
void *g_alloc_ctx = nullptr;
MOD_FREE_CB g_free_cb = nullptr;
void *g_free_ctx = nullptr;
uint32_t g_word_a = 0, g_word_b = 0, g_word_c = 0, g_word_d = 0;
MOD_RANDOM_CB g_mod_random_cb = nullptr;

// The block is handed back three ways, as the result and through both out pointers, either of
// which may be null.
void *default_alloc(void *, uint32_t size, void **a, void **b) {
    void *p = zr_mem_malloc(size);
    if (a) *a = p;
    if (b) *b = p;
    return p;
}

void default_free(void *, void *block) {
    zr_mem_free(block);
}

// rand() is only sure to give 15 bits, so three draws are combined: r2 fills bits 0 to 14, r1 bits
// 15 to 29 and r3 bits 17 to 31. The overlapping sum wraps modulo 2^32.
void default_random(uint32_t *out) {
    uint32_t r1 = static_cast<uint32_t>(std::rand()) & 0x7FFF,
             r2 = static_cast<uint32_t>(std::rand()) & 0x7FFF,
             r3 = static_cast<uint32_t>(std::rand()) & 0x7FFF;
    *out = (r1 << 15) + r2 + (r3 << 17);
}

// Bits 0 and 1 of the format each double the frame size, so format 3 gives a shift of 2, or 4
// bytes per frame.
uint32_t frame_shift() {
    return (g_mod_output_format & 1) + ((g_mod_output_format >> 1) & 1);
}

uint32_t chunk_frames_for(uint32_t rate) {
    // At 44100 and 8 ms this is 352.8 frames in 16.16. The product is formed before the shift and
    // the division, so the fraction survives.
    return static_cast<uint32_t>((static_cast<uint64_t>(rate) * g_mod_chunk_ms << 16) / 1000);
}

uint32_t chunk_subticks_for(uint32_t tick_length) {
    if (!tick_length) tick_length = 4800000;
    // With the default length of 4800000 and 8 ms chunks this gives 2.4 sub-ticks per chunk, again
    // in 16.16.
    return static_cast<uint32_t>((static_cast<uint64_t>(g_mod_chunk_ms) * 1440000 << 16) / tick_length);
}

// Keeps the accumulator's phase within the chunk when the chunk sub-ticks change.
void rescale_accumulator(uint32_t old_subticks) {
    uint32_t fresh = chunk_subticks_for(g_mod_tick_length);
    if (old_subticks) {
        bool negative = g_mod_subtick_acc < 0;
        // The magnitude is scaled and the sign put back afterwards, because the accumulator is
        // below zero while play_loop is paying off sub-ticks. A debt of 1.4 out of 2.4 per chunk
        // becomes 2.8 when the tempo doubles the chunk to 4.8.
        uint64_t a = negative ? static_cast<uint64_t>(-static_cast<int64_t>(g_mod_subtick_acc))
                              : static_cast<uint64_t>(g_mod_subtick_acc);
        uint64_t ratio = (a << 16) / old_subticks;
        int64_t acc = static_cast<int64_t>((static_cast<uint64_t>(fresh) * ratio) >> 16);
        g_mod_subtick_acc = static_cast<int32_t>(negative ? -acc : acc);
    }
    g_mod_chunk_subticks = fresh;
}

bool song_active() {
    return g_mod_song.block && g_mod_song.header && bus_count.laid && hook_count.laid;
}

// The frames one chunk may hold: the output's maximum, within what the song's buffers were made for.
uint32_t chunk_limit() {
    // A built size of 0 counts as no limit. mod_set_output raises a maximum of 0 to 1, since the
    // loops below would never advance with a limit of 0.
    return g_mod_built_chunk && g_mod_built_chunk < g_mod_max_chunk ? g_mod_built_chunk : g_mod_max_chunk;
}

void render(uint8_t *buffer, uint8_t *, uint32_t frames) {
    uint32_t bpf = 1u << frame_shift();
    g_mod_out2 = nullptr;
    while (frames) {
        uint32_t n = frames < chunk_limit() ? frames : chunk_limit();
        g_mod_out1 = buffer;
        mod_render_chunk(n);
        buffer += n * bpf;
        frames -= n;
    }
}

void render_split(uint8_t *left, uint8_t *right, uint32_t frames) {
    // Each side has its own buffer, so only the sample width counts here and not format bit 1.
    uint32_t sample = (g_mod_output_format & 1) ? 2 : 1;
    while (frames) {
        uint32_t n = frames < chunk_limit() ? frames : chunk_limit();
        g_mod_out1 = left;
        g_mod_out2 = right;
        mod_render_chunk(n);
        left += n * sample;
        right += n * sample;
        frames -= n;
    }
    g_mod_out2 = nullptr;
}

void skip(uint8_t *, uint8_t *, uint32_t frames) {
    while (frames) {
        uint32_t n = frames < chunk_limit() ? frames : chunk_limit();
        mod_advance_voices(n);
        frames -= n;
    }
}

// The chunk loop shared by playing, split playing and skipping.
template <typename Render>
void play_loop(uint8_t *a, uint8_t *b, uint32_t frames, uint32_t step_a, uint32_t step_b, Render out) {
    // With the sequencer stopped the voices still sound, but no sub-tick runs and the pending
    // frames and accumulator stay as they are.
    if (!(g_mod_seq_flags & MOD_SEQ_RUNNING)) {
        out(a, b, frames);
        return;
    }
    for (;;) {
        // Less than one whole frame is left, so the next chunk begins and its sub-ticks run before
        // its frames are mixed. At 2.4 per chunk, starting from 0, successive chunks run 3, 2, 3,
        // 2 and 2 sub-ticks, 12 in five chunks. g_mod_chunk_frames must be set by now, or the loop
        // never gets a frame to hand out.
        if (g_mod_pending_frames <= 0xFFFF) {
            g_mod_pending_frames += static_cast<int32_t>(g_mod_chunk_frames);
            g_mod_subtick_acc -= static_cast<int32_t>(g_mod_chunk_subticks);
            while (g_mod_subtick_acc < 0) {
                // A sub-tick may stop the sequencer, so the flag is tested again for each one; the
                // accumulator is still brought back to zero or above.
                if (g_mod_seq_flags & MOD_SEQ_RUNNING) mod_tick();
                g_mod_subtick_acc += 0x10000;
            }
            continue;
        }
        uint32_t whole = static_cast<uint32_t>(g_mod_pending_frames) >> 16;
        // The request ends inside the chunk, and the rest stays pending for the next call. When
        // the frames match exactly, the loop goes round once more, so the next chunk's sub-ticks
        // have already run on return.
        if (frames < whole) {
            out(a, b, frames);
            g_mod_pending_frames -= static_cast<int32_t>(frames << 16);
            return;
        }
        out(a, b, whole);
        // The fraction is carried over: chunks of 352.8 frames give 352 frames first, then 353.
        g_mod_pending_frames &= 0xFFFF;
        if (a) a += whole * step_a;
        if (b) b += whole * step_b;
        frames -= whole;
    }
}
}  // namespace

uint32_t mod_random() {
    uint32_t r = 0;
    if (g_mod_random_cb) g_mod_random_cb(&r);
    return r;
}

void mod_restart_timing() {
    // With nothing pending, the next play_loop starts a new chunk at once and runs sub-ticks
    // before the first frame.
    g_mod_pending_frames = 0;
    g_mod_subtick_acc = 0;
    g_mod_chunk_frames = chunk_frames_for(g_mod_output_rate);
    g_mod_chunk_subticks = chunk_subticks_for(g_mod_tick_length);
}

void mod_set_tick_length(uint32_t tick_length) {
    // The old chunk size is read first because rescale_accumulator overwrites it, and the new
    // length must be stored before that call, which reads it.
    uint32_t old = g_mod_chunk_subticks;
    g_mod_tick_length = tick_length ? tick_length : 4800000;
    rescale_accumulator(old);
}

int mod_init(MOD_ALLOC_CB alloc_cb, void *alloc_ctx, MOD_FREE_CB free_cb, void *free_ctx, uint32_t word_a,
             uint32_t word_b, MOD_RANDOM_CB random_cb) {
    g_alloc_cb = alloc_cb;
    g_alloc_ctx = alloc_ctx;
    g_free_cb = free_cb;
    g_free_ctx = free_ctx;
    g_word_a = word_a;
    g_word_b = word_b;
    g_mod_random_cb = random_cb;
    mod_setup_handlers();
    mod_reset_mix_history();
    g_mod_output_rate = 44100;
    g_mod_master_volume = 0;
    g_mod_output_format = 0;
    g_mod_seq_flags = 0;
    g_mod_separation = g_mod_balance = 0;
    // A pool left from an earlier mod_init is used again rather than replaced.
    if (!g_mod_pool) g_mod_pool = pool_create();
    return g_mod_pool ? 0 : 1;
}

int mod_init_default() {
    return mod_init(default_alloc, nullptr, default_free, nullptr, 0, 0, default_random);
}

int mod_deinit() {
    g_alloc_cb = nullptr;
    g_alloc_ctx = nullptr;
    g_free_cb = nullptr;
    g_free_ctx = nullptr;
    g_word_a = g_word_b = 0;
    g_mod_random_cb = nullptr;
    (void)g_word_c;
    (void)g_word_d;
    int r = pool_destroy(g_mod_pool);
    // Here a nonzero result drops the pool, the reverse of mod_init, where 0 is success. On 0 the
    // pointer is kept for a later call.
    if (r) g_mod_pool = nullptr;
    return r;
}

int mod_set_output(uint32_t voices, uint32_t sends, uint32_t word_c, uint32_t word_d, uint32_t chunk_ms,
                   uint32_t max_chunk_frames) {
    voice_count.wanted = voices > 256 ? 256 : voices;  // the mixer keeps history for 256 voices
    send_count.wanted = sends > 255 ? 255 : sends;
    g_word_c = word_c;
    g_word_d = word_d;
    // The limit of 1000 ms keeps chunk_frames_for within 32 bits even at a rate of 65535.
    g_mod_chunk_ms = chunk_ms ? (chunk_ms > 1000 ? 1000 : chunk_ms) : 1;
    g_mod_max_chunk = max_chunk_frames ? max_chunk_frames : 1;
    channel_effect_count.wanted = 16;
    voice_effect_slots.wanted = 1;
    g_mod_chunk_frames = chunk_frames_for(g_mod_output_rate);
    g_mod_chunk_subticks = chunk_subticks_for(g_mod_tick_length);
    if (!g_mod_pool) return 1;
    return mod_grow_state();
}

void mod_set_params(uint32_t master_volume, uint16_t rate, uint8_t format, uint8_t seq_flags, uint16_t order,
                    uint16_t row, uint16_t separation, uint16_t balance) {
    if (master_volume != MOD_KEEP32) g_mod_master_volume = master_volume;
    if (rate != MOD_KEEP16 && rate != 0) {
        uint32_t old_frames = g_mod_chunk_frames;
        // The pending frames are taken as a share of the old chunk and applied to the new one:
        // 176.4 of 352.8 pending at 44100 becomes 88.2 of 176.4 at 22050.
        uint64_t ratio =
            old_frames ? (static_cast<uint64_t>(g_mod_pending_frames > 0 ? g_mod_pending_frames : 0) << 16) /
                             old_frames
                       : 0;
        g_mod_output_rate = rate;
        g_mod_chunk_frames = chunk_frames_for(rate);
        g_mod_pending_frames =
            static_cast<int32_t>((static_cast<uint64_t>(g_mod_chunk_frames) * ratio) >> 16);
        rescale_accumulator(g_mod_chunk_subticks);
        // Steps follow the new rate.
        for (uint32_t v = 0; v < voice_count.laid; ++v) mod_voice_set_step(v);
    }
    if (seq_flags != MOD_KEEP8) g_mod_seq_flags = seq_flags;
    if (format != MOD_KEEP8) {
        g_mod_output_format = format;
        mod_zero_interpolation();
    }
    const MOD_SONG_HEADER *h = g_mod_song.header;
    if (order != MOD_KEEP16 && h && order < h->order_count) {
        g_mod_order = order;
        // An order change starts at row 0; a row passed in the same call is applied afterwards and
        // so lands in the new order.
        g_mod_row = 0;
        mod_next_order();
        mod_test_set_row_visited();
    }
    if (row != MOD_KEEP16 && h && h->order_count) {
        g_mod_row = row;
        mod_seek_streams();
    }
    if (separation != MOD_KEEP16) g_mod_separation = separation;
    if (balance != MOD_KEEP16) g_mod_balance = balance;
}

int mod_play(void *buffer, uint32_t bytes) {
    uint8_t *out = static_cast<uint8_t *>(buffer);
    if (!out) return 0;
    uint32_t shift = frame_shift();
    uint32_t frames = bytes >> shift;
    // A trailing part of a frame gets silence rather than stale bytes.
    if (bytes & ((1u << shift) - 1)) mod_fill_silence(out + (frames << shift), bytes - (frames << shift));
    if (!song_active()) {
        mod_fill_silence(out, frames << shift);
        return 0;
    }
    play_loop(out, nullptr, frames, 1u << shift, 0, render);
    return 0;
}

int mod_play_split(void *left, void *right, uint32_t bytes) {
    uint8_t *l = static_cast<uint8_t *>(left), *r = static_cast<uint8_t *>(right);
    if (!l || !r) return 0;
    uint32_t sample = (g_mod_output_format & 1) ? 2 : 1;
    uint32_t frames = bytes / sample;
    if (!song_active()) {
        mod_fill_silence(l, bytes);
        mod_fill_silence(r, bytes);
        return 0;
    }
    play_loop(l, r, frames, sample, sample, render_split);
    return 0;
}

int mod_skip_frames(uint32_t bytes) {
    if (!song_active()) return 0;
    // The argument counts bytes of single-buffer output, so a skip moves the song as far as a
    // mod_play call of the same size.
    play_loop(nullptr, nullptr, bytes >> frame_shift(), 0, 0, skip);
    return 0;
}

void mod_mute_channel(uint32_t channel, int enabled) {
    if (!g_mod_song.block) return;
    // A nonzero enabled clears the mute bit. Channel 256 stands for all channels, and other
    // numbers past the laid count match none.
    uint8_t bit = enabled ? 0 : CF_MUTED;
    for (uint32_t c = 0; c < channel_count.laid; ++c)
        if (channel == 256 || channel == c)
            chan_flags[c] = static_cast<uint8_t>((chan_flags[c] & ~CF_MUTED) | bit);
}

void mod_get_status(MOD_STATUS_RECORD *s) {
    if (!s) return;
    s->master_volume = g_mod_master_volume;
    s->rate = g_mod_output_rate;
    s->output_format = g_mod_output_format;
    s->seq_flags = g_mod_seq_flags;
    s->order = static_cast<uint16_t>(g_mod_order);
    s->row = static_cast<uint16_t>(g_mod_row);
    s->separation = g_mod_separation;
    s->balance = g_mod_balance;
}
