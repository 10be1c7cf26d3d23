// The player's internal state and routines shared between its files: state bundles, the active
// song, the sequencer, voices, effects, mixer and output stage.
#pragma once

#include <cstdint>

#include "sound/tracker/mod_player.h"

// ---------------------------------------------------------------------------------------------
// Array bundles: parallel arrays sharing one element count, in one pool block.

struct MOD_DIM {
    uint32_t wanted;
    uint32_t laid;
};

struct MOD_BUNDLE_ENTRY {
    uint8_t kind;  // 0 end, 1 count, 2 count x dim1, 3 count x dim1 x dim2
    uint8_t size;  // element size and alignment: 1, 2, 4 or 8
    MOD_DIM *dim1;
    MOD_DIM *dim2;
    void **array;
};

struct MOD_BUNDLE_DESC {
    MOD_DIM *count;
    const MOD_BUNDLE_ENTRY *entries;
};

uint32_t bundle_total_size(const MOD_BUNDLE_DESC *desc);
void *bundle_first_pointer(const MOD_BUNDLE_DESC *desc);
int bundle_alloc(const MOD_BUNDLE_DESC *desc, MOD_POOL_CHUNK *pool, int temporary);
int bundle_realloc(const MOD_BUNDLE_DESC *desc, MOD_POOL_CHUNK *pool, int temporary);
void bundle_release(const MOD_BUNDLE_DESC *desc, MOD_POOL_CHUNK *pool);
void bundle_clear(const MOD_BUNDLE_DESC *desc);

int mod_grow_state();
void mod_clear_state();

extern MOD_POOL_CHUNK *g_mod_pool;

// Shape variables.
extern MOD_DIM channel_count, voice_count, channel_effect_count, memory_slot_count, send_count,
    voice_effect_slots;
extern MOD_DIM route_count_dim, hook_count, bus_count, accumulator_count;

extern const MOD_BUNDLE_DESC MOD_CHANNEL_STATE, MOD_VOICE_STATE, MOD_CHANNEL_EFFECT;
extern const MOD_BUNDLE_DESC MOD_ROUTE_FIRST_HOOK, MOD_HOOK_TABLE, MOD_BUS, MOD_ACCUMULATOR;

// Channel state.
extern uint8_t *chan_volume, *chan_flags, *chan_voice;
extern uint16_t *chan_instrument;
extern uint8_t *chan_pan, *chan_note, *chan_note_volume;
extern uint32_t *chan_frequency, *chan_memory;
extern uint8_t *chan_send_route, *chan_send_level;
extern uint32_t *chan_loop_row;
extern uint8_t *chan_loop_count, *chan_vibrato_pos, *chan_tremolo_pos, *chan_state, *chan_retrig,
    *chan_waveforms, *chan_vibrato;
extern uint32_t *chan_porta_target;
extern int8_t *chan_tremolo_offset, *chan_panbrello_offset;
extern uint8_t *chan_panbrello_pos, *chan_tremor_volume;

// Voice state. Positions and ends are frame indices into the voice's sample data.
extern uint8_t *voice_channel;
extern uint32_t *voice_position;
extern uint16_t *voice_fraction;
extern uint32_t *voice_loop_length, *voice_end;
extern uint16_t *voice_flags, *voice_instrument;
extern uint32_t *voice_sample;  // index into the active song's samples
extern uint8_t *voice_note;
extern uint32_t *voice_frequency, *voice_step;
extern uint8_t *voice_volume, *voice_sample_volume, *voice_note_volume, *voice_pan;
extern uint8_t *vfx_code;
extern uint32_t *vfx_param, *vfx_value, *vfx_target, *vfx_rows;
extern uint16_t *vfx_ticks;

// Channel-effect list.
extern uint8_t *cfx_code;
extern uint32_t *cfx_param, *cfx_rows;
extern uint16_t *cfx_ticks;

// Routing.
struct MOD_HOOK {
    uint16_t type;
    uint8_t word_count;
    uint8_t flags;  // bit 0 own bus, bit 1 mixed from an offset
    uint32_t target;
    uint32_t buffer_index;
};
extern uint32_t *route_first_hook;
extern MOD_HOOK **hook_record;
extern uint16_t *hook_route, *hook_index;
extern int32_t **bus_buffer;
extern uint32_t *bus_size, *bus_offset;
extern uint16_t *bus_route, *bus_index;
extern uint8_t *bus_flags;
extern int32_t **acc_buffer;
extern uint8_t *acc_flags;
extern MOD_HOOK *g_mod_hooks;
extern int32_t *mix_scratch;

int mod_build_routing();
void mod_free_routing();

// Voice flags.
constexpr uint16_t VF_LOOP = 0x10;
constexpr uint16_t VF_FREE = 0x40;
constexpr uint16_t VF_RELEASED = 0x80;
constexpr uint16_t VF_SAMPLE_VOICE = 0x200;

// Channel flags (chan_flags).
constexpr uint8_t CF_MUTED = 0x01;       // the mixer only advances the channel's voices
constexpr uint8_t CF_VOICE = 0x02;       // chan_voice is the channel's current voice
constexpr uint8_t CF_INSTRUMENT = 0x04;  // chan_instrument is valid
constexpr uint8_t CF_LOOP_BACK = 0x08;   // the channel's own pattern loop goes back (MOD_TYPE_1400)

// Channel state (chan_state): the tremor's phase and its ticks left in it, and whether the
// channel sounds (tremor silences it in MOD_TYPE_1400).
constexpr uint8_t CS_TREMOR_COUNT = 0x0F;
constexpr uint8_t CS_TREMOR_ON = 0x10;
constexpr uint8_t CS_SOUNDING = 0x20;

// Waveform selections (chan_waveforms): two bits each for vibrato, tremolo and panbrello (sine,
// ramp, square, random), and glissando.
constexpr uint8_t CW_WAVEFORM = 0x03;
constexpr uint8_t CW_VIBRATO_SHIFT = 0;
constexpr uint8_t CW_TREMOLO_SHIFT = 2;
constexpr uint8_t CW_PANBRELLO_SHIFT = 4;
constexpr uint8_t CW_GLISSANDO = 0x40;

// chan_vibrato: the channel's last vibrato was a fine one (U).
constexpr uint8_t CV_FINE = 0x40;

// A song's default channel flags (MOD_SONG_HEADER::default_flags).
constexpr uint8_t MOD_CHANNEL_NORMAL = 0x10;
constexpr uint8_t MOD_CHANNEL_START_MUTED = 0x20;

// ---------------------------------------------------------------------------------------------
// The active song, unpacked.

struct MOD_ACTIVE {
    MOD_SONG_BLOCK *block;
    MOD_SONG_INFO *info;
    MOD_SONG_HEADER *header;
    uint32_t instrument_count, sample_count, stream_count, route_count;
    MOD_SAMPLE *samples;
    MOD_STREAM *streams;
    MOD_ROUTE *routes;
    uint32_t send_word;
    uint8_t read_slot[64];     // 0xFF = none
    uint8_t *write_lists[64];  // length byte, then slot numbers; null = none
    uint8_t *write_block;
    uint8_t **row_bitmaps;  // one per order entry, null for markers
    uint8_t *bitmap_block;
    uint8_t *working_bitmap;
};
extern MOD_ACTIVE g_mod_song;
extern MOD_SONG_BLOCK *g_mod_slots[16];

// ---------------------------------------------------------------------------------------------
// Sequencer.

extern uint32_t g_mod_row;
extern uint16_t g_mod_pattern;
extern uint32_t g_mod_order;
extern uint32_t g_mod_row_subticks, g_mod_tick_length;
extern int32_t g_mod_tick_counter;
extern uint32_t g_mod_break_row, g_mod_jump_order, g_mod_pattern_delay, g_mod_delay_rows;
extern int32_t g_mod_loop_row;
extern uint8_t g_mod_loop_count, g_mod_loop_request, g_mod_loop_active, g_mod_loop_signal;
extern uint8_t g_mod_global_volume, g_mod_pending_global, g_mod_song_volume, g_mod_mix_volume,
    g_mod_song_separation, g_mod_module_type;

// Module types, the three families of behaviour chosen by the tracker version that saved a
// module; MOD_SONG_HEADER::format_flags holds the type in bits 5-7.
constexpr uint8_t MOD_TYPE_PRE1310 = 1;  // saved before version 0x1310
constexpr uint8_t MOD_TYPE_1310 = 2;     // from 0x1310, before 0x1400
constexpr uint8_t MOD_TYPE_1400 = 3;     // 0x1400 and later
constexpr uint8_t MOD_FORMAT_TYPE_SHIFT = 5;

extern MOD_STREAM *stream_record[256];
extern const uint8_t *stream_cursor[256];
extern int32_t stream_next_delta[256], stream_wait[256];
extern uint32_t g_mod_run_bound, g_mod_wait_bound;
extern uint8_t g_mod_seq_flags;

// Event codes. The effect commands A to Z are 33 to 58 (fx('D') is the volume slide), the note
// delay follows them; 0 to 6 are the note events, 16 to 31 and 123 to 127 prefixes.
constexpr uint8_t fx(char letter) {
    return static_cast<uint8_t>(letter - 'A' + 33);
}
constexpr uint8_t FX_NOTE_DELAY = 59;

// Sub-commands of S, the high four bits of its info byte (the low four are their argument).
constexpr uint8_t FX_S_GLISSANDO = 1;
constexpr uint8_t FX_S_VIBRATO_WAVEFORM = 3;
constexpr uint8_t FX_S_TREMOLO_WAVEFORM = 4;
constexpr uint8_t FX_S_PANBRELLO_WAVEFORM = 5;
constexpr uint8_t FX_S_ROW_EXTEND = 6;  // the row lasts that many ticks longer
constexpr uint8_t FX_S_PAN = 8;
constexpr uint8_t FX_S_OFFSET_HIGH = 10;  // the high part of the next sample offset
constexpr uint8_t FX_S_PATTERN_LOOP = 11;
constexpr uint8_t FX_S_NOTE_CUT = 12;
constexpr uint8_t FX_S_NOTE_DELAY = 13;  // converted into its own event, FX_NOTE_DELAY
constexpr uint8_t FX_S_PATTERN_DELAY = 14;
// Before MOD_TYPE_1400 this bit of a waveform sub-command's argument keeps the waveform's
// position, which otherwise restarts (MOD_TYPE_1400 ignores arguments above 3).
constexpr uint8_t FX_S_WAVEFORM_KEEP = 4;

// The current event.
extern uint8_t ev_code, ev_note, ev_param_bytes, ev_rows, ev_prefix, ev_select;
extern uint32_t ev_param;
extern uint16_t ev_ticks;
extern uint32_t ev_frequency;

typedef void (*MOD_ROW_HANDLER)(uint32_t channel);
typedef void (*MOD_TICK_HANDLER)(uint32_t voice, uint32_t slot);  // channel effects: slot = entry
extern MOD_ROW_HANDLER MOD_ROW_HANDLERS[128];
extern MOD_ROW_HANDLER MOD_GLOBAL_HANDLERS[128];
extern MOD_TICK_HANDLER MOD_TICK_HANDLERS[128];

void mod_tick();
void mod_tick_silent();
void mod_seek_streams();
void mod_next_order();
void mod_flag_song_looped();
void mod_load_row_bitmap();
int mod_test_set_row_visited();
bool mod_first_subtick();
bool mod_tick_boundary();
bool mod_later_boundary();
uint32_t mod_tick_number();
void mod_setup_handlers();

// Voices and notes.
extern const uint32_t MOD_NOTE_TABLE[128];
void mod_decode_event(uint32_t channel);
void mod_merge_effect_memory(uint32_t channel, uint32_t code);
int mod_find_sample(uint32_t number);  // index or -1
typedef void (*MOD_VOICE_CB)(uint32_t voice);
uint32_t mod_for_channel_voices(uint32_t channel, MOD_VOICE_CB callback);
uint32_t mod_count_channel_voices(uint32_t channel);
void mod_voice_key_off(uint32_t voice);
void mod_voice_release(uint32_t voice);
void mod_voice_stop(uint32_t voice);
uint32_t mod_voice_alloc();
uint32_t mod_clamp_pitch(int64_t period);
uint32_t mod_period(uint32_t frequency);
uint32_t mod_period_frequency(uint32_t period);
void mod_voice_set_step(uint32_t voice);
int mod_voice_add_effect(uint32_t voice, uint32_t code);
int mod_channel_add_voice_effect(uint32_t channel, uint32_t code);
int mod_add_channel_effect(uint32_t code);
void mod_note_on(uint32_t channel, int flag);
void mod_change_instrument(uint32_t channel);
void mod_voice_set_frequency(uint32_t voice);
void mod_voice_default_volume(uint32_t voice);
void mod_cmd_default(uint32_t channel);
void mod_register_note_handlers();
void mod_register_flow_handlers();
void mod_register_pitch_handlers();
uint32_t mod_random();

// Helpers shared by the effect files.
extern uint32_t g_mod_cb_channel;  // channel of the effect whose callbacks run
uint8_t mod_voice_volume_of(uint32_t note_volume);

// Mixer.
struct MOD_VOICE_MIX_STATE {
    int32_t last_l[256], last_r[256];
    int32_t target_l[256], target_r[256];
    int32_t cur_l[256], cur_r[256];
    int32_t step_l[256], step_r[256];
    int32_t cur[256], prev[256], prev2[256];
    uint8_t selector[256];
    const int8_t *raw_data[256];  // sample voices started outside the song
};
extern MOD_VOICE_MIX_STATE g_mod_mix;

// The voice a mixing loop works on: its source, position and step, volumes and interpolation
// state, loaded before the loop and saved after it.
struct MOD_MIX_JOB {
    const int8_t *data;
    uint32_t pos, frac;
    uint32_t step_int, step_frac;
    uint32_t end, loop_length;
    bool looping;
    int32_t vl, vr;
    int32_t cur, prev, prev2;
    int32_t last_l, last_r;
    uint8_t selector;
};

// Source value at a position; past the end a looping voice reads from its loop, others read 0.
inline int32_t mod_mix_fetch(const MOD_MIX_JOB &j, uint32_t pos) {
    if (pos < j.end) return j.data[pos];
    if (j.looping && j.loop_length) {
        uint32_t start = j.end - j.loop_length;
        return j.data[start + (pos - j.end) % j.loop_length];
    }
    return 0;
}

// One stereo frame into a bus: stored, or added to what the chunk already holds there.
inline void mod_mix_put(int32_t *out, int32_t l, int32_t r, bool add) {
    if (add) {
        out[0] += l;
        out[1] += r;
    } else {
        out[0] = l;
        out[1] = r;
    }
}

// The interpolating variants' step after the fraction passed 0xFFFF: the source moves one byte on
// and the interpolation points shift (prev2 only for variant 2).
inline void mod_mix_carry(MOD_MIX_JOB &j, int variant) {
    j.frac &= 0xFFFF;
    ++j.pos;
    if (variant == 2) j.prev2 = j.prev;
    j.prev = j.cur;
    j.cur = mod_mix_fetch(j, j.pos);
}

// The constant-volume mixing loops (groups 0 and 1) of the signed 8-bit format come in three
// builds: the portable loops of the loop table, which are also the reference, and vectorised ones
// for SSE2 and for AVX2 that give the same bytes. The fastest the processor has is chosen at start.
enum MOD_MIX_PATH : uint8_t { MOD_MIX_PORTABLE, MOD_MIX_SSE2, MOD_MIX_AVX2 };
typedef void (*MOD_FAST_LOOP)(MOD_MIX_JOB &j, int32_t *out, uint32_t n, uint8_t index);
// The path's loop for add (group 0) or store and a variant 0..3; null = the portable loop.
MOD_FAST_LOOP mod_fast_loop(MOD_MIX_PATH path, bool add, uint32_t variant);
// A volume ramp in progress: current volumes, per-frame steps and targets.
struct MOD_MIX_RAMP {
    int32_t cur_l, cur_r, step_l, step_r, target_l, target_r;
};
// Mixes the first frames, four at a time while the source lasts, of a ramp that lasts at least n
// frames; returns the frames mixed. Null when the path has none.
typedef uint32_t (*MOD_FAST_RAMP)(MOD_MIX_JOB &j, int32_t *out, uint32_t n, uint8_t index,
                                  const MOD_MIX_RAMP &ramp);
MOD_FAST_RAMP mod_fast_ramp(MOD_MIX_PATH path, bool add, uint32_t variant);
MOD_MIX_PATH mod_best_mix_path();
// The portable loop of the signed 8-bit format for add or store and a variant.
void mod_mix_portable(MOD_MIX_JOB &j, int32_t *out, uint32_t n, uint8_t index, bool add, uint32_t variant);
// Selects the path the mixer uses (tests compare them); returns the one it used before.
MOD_MIX_PATH mod_select_mix_path(MOD_MIX_PATH path);
void mod_reset_mix_history();
void mod_voice_clear_history(uint32_t voice);
void mod_zero_interpolation();
void mod_render_chunk(uint32_t frames);
void mod_advance_voices(uint32_t frames);
void mod_voice_advance(uint32_t voice, uint32_t frames);
const int8_t *mod_voice_data(uint32_t voice);

// Output.
extern void *g_mod_out1;
extern void *g_mod_out2;
void mod_run_hooks(uint32_t frames);

// Control settings.
extern uint32_t g_mod_master_volume;
extern uint16_t g_mod_output_rate;
extern uint8_t g_mod_output_format;
extern uint16_t g_mod_separation, g_mod_balance;
extern uint32_t g_mod_chunk_ms, g_mod_max_chunk;
// Frames the active song's mixing buffers hold (0 while no song is active): a later larger
// maximum chunk never renders past them.
extern uint32_t g_mod_built_chunk;
extern uint32_t g_mod_chunk_frames, g_mod_chunk_subticks;
extern int32_t g_mod_pending_frames, g_mod_subtick_acc;
void mod_restart_timing();
void mod_set_tick_length(uint32_t tick_length);
