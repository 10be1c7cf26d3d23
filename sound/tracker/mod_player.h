// Tracker-module player: S3M modules converted into the player's own song format, a sequencer
// that runs them in sub-ticks (six to a tracker tick), 16-voice mixing with volume ramps, and an
// output stage that writes any of the player's output formats.
//
// The player's routines return 0 for success and 1 (or 2 for out of memory) for failure; the pool
// returns 1 for done and 0 for not done. All calls are made under the caller's music lock.
#pragma once

#include <cstddef>
#include <cstdint>

// ---------------------------------------------------------------------------------------------
// Block pool: chunks of 16 heap blocks, each with an aligned address and a temporary mark, so that
// a construction made of several blocks can be committed or rolled back as a whole.

struct MOD_POOL_CHUNK {
    void *raw[16];
    void *aligned[16];
    uint8_t temporary[2];
    MOD_POOL_CHUNK *next;
};

MOD_POOL_CHUNK *pool_create();
int pool_destroy(MOD_POOL_CHUNK *pool);
void *pool_alloc(MOD_POOL_CHUNK *pool, uint32_t size, uint32_t alignment, int temporary);
int pool_free(MOD_POOL_CHUNK *pool, void *pointer);
void pool_free_all(MOD_POOL_CHUNK *pool);
void pool_rollback(MOD_POOL_CHUNK *pool);
void pool_commit(MOD_POOL_CHUNK *pool);
// Number of heap calls (allocations and releases) every pool has made so far.
uint64_t pool_heap_calls();

// ---------------------------------------------------------------------------------------------
// Converted song format. References are native pointers; sample positions are frame indices.

struct MOD_SONG_INFO {
    char title[28];  // as the module holds it, not necessarily zero-terminated
    uint8_t reserved[87];
};

struct MOD_SONG_HEADER {
    uint8_t mix_volume;     // 0..127
    uint8_t song_volume;    // 0..128
    uint8_t global_volume;  // 0..128
    uint16_t row_subticks;  // speed x 6
    uint32_t tick_length;   // 600,000,000 / tempo
    uint8_t separation;     // 128 = normal
    uint16_t restart_order;
    uint8_t play_flags;
    uint8_t mode_flags;
    uint8_t format_flags;
    uint8_t offset_mode;
    uint16_t order_count;
    uint8_t last_table_channel;
    uint32_t min_frequency;  // 1/256 Hz
    uint32_t max_frequency;
    uint8_t *default_volumes;
    uint8_t *default_pans;
    uint8_t *default_flags;
    uint16_t *orders;
    uint8_t *memory_groups;  // null = no effect memory
    uint32_t memory_groups_size;
    uint8_t volumes[32];
    uint8_t pans[32];
    uint8_t flags[32];
};

// Order entries besides pattern numbers.
constexpr uint16_t MOD_ORDER_GROUP = 0xFFFD;
constexpr uint16_t MOD_ORDER_SKIP = 0xFFFE;
constexpr uint16_t MOD_ORDER_END = 0xFFFF;

struct MOD_SAMPLE {
    int16_t number;          // instrument number events use; -1 = not a sample
    int8_t *data;            // signed 8-bit frames, null when the length is 0
    uint16_t flags;          // bits 0-1 format (0 = signed 8-bit), bit 2 looped
    uint8_t default_volume;  // 0..128
    uint32_t length;         // frames
    uint32_t loop_start;
    uint32_t loop_end;   // exclusive
    uint32_t base_rate;  // Hz at note 60
    char file_name[12];
    char name[28];
    uint8_t sample_volume;  // 0..128
};

struct MOD_STREAM {
    uint16_t pattern;
    uint8_t channel;
    uint8_t *data;  // null = no events
    int32_t length;
};

struct MOD_HOOK_TEMPLATE {
    uint16_t type;  // 1 = convert the mix to the output format
    uint8_t word_count;
    uint8_t flags;
    uint16_t target;
    uint32_t extra_frames;
    uint16_t words[1];
};

struct MOD_ROUTE {
    uint16_t id;
    uint16_t template_count;
    MOD_HOOK_TEMPLATE *templates;
};

struct MOD_SONG_BLOCK {
    MOD_SONG_INFO *info;
    MOD_SONG_HEADER *header;
    uint32_t instrument_count;
    uint32_t sample_count;
    uint32_t stream_count;
    uint32_t route_count;
    void *instruments;
    MOD_SAMPLE *samples;
    MOD_STREAM *streams;
    MOD_ROUTE *routes;
    uint32_t send_word;  // 0 = every channel gets the default send at song start
};

// ---------------------------------------------------------------------------------------------
// Loading. s3m_convert reads an S3M image of the given size; a damaged image gives null with the
// pool as it was. mod_free_song frees the song held in a song slot.

MOD_SONG_BLOCK *s3m_load(const char *path, int mode, MOD_POOL_CHUNK *pool);
MOD_SONG_BLOCK *s3m_convert(const uint8_t *image, size_t size, int mode, MOD_POOL_CHUNK *pool);
void mod_free_song(int slot, MOD_POOL_CHUNK *pool);

// Song slots and activation.
void mod_set_song_slot(int slot, MOD_SONG_BLOCK *song);
MOD_SONG_BLOCK *mod_get_song_slot(int slot);
int mod_activate_song(int slot);
void mod_stop();

// ---------------------------------------------------------------------------------------------
// Control.

// Output format bits.
constexpr uint8_t MOD_FMT_16BIT = 0x01;
constexpr uint8_t MOD_FMT_STEREO = 0x02;
constexpr uint8_t MOD_FMT_LINEAR = 0x04;
constexpr uint8_t MOD_FMT_QUADRATIC = 0x08;
constexpr uint8_t MOD_FMT_SIGNED = 0x10;
constexpr uint8_t MOD_FMT_HIGH_FIRST = 0x20;
constexpr uint8_t MOD_FMT_RIGHT_FIRST = 0x40;

// Sequencer flags.
constexpr uint8_t MOD_SEQ_RUNNING = 0x01;
constexpr uint8_t MOD_SEQ_LOOP_ALLOWED = 0x02;
constexpr uint8_t MOD_SEQ_LOOPED = 0x04;

// Keep values of mod_set_params.
constexpr uint32_t MOD_KEEP32 = 0xFFFFFFFFu;
constexpr uint16_t MOD_KEEP16 = 0xFFFF;
constexpr uint8_t MOD_KEEP8 = 0xFF;

// (The system headers define MOD_STATUS as a macro, hence the longer name.)
struct MOD_STATUS_RECORD {
    uint32_t master_volume;
    uint16_t rate;
    uint8_t output_format;
    uint8_t seq_flags;
    uint16_t order;
    uint16_t row;
    uint16_t separation;
    uint16_t balance;
};

typedef void *(*MOD_ALLOC_CB)(void *ctx, uint32_t size, void **out_a, void **out_b);
typedef void (*MOD_FREE_CB)(void *ctx, void *block);
typedef void (*MOD_RANDOM_CB)(uint32_t *out);

int mod_init(MOD_ALLOC_CB alloc_cb, void *alloc_ctx, MOD_FREE_CB free_cb, void *free_ctx, uint32_t word_a,
             uint32_t word_b, MOD_RANDOM_CB random_cb);
int mod_init_default();
int mod_deinit();
int mod_set_output(uint32_t voices, uint32_t sends, uint32_t word_c, uint32_t word_d, uint32_t chunk_ms,
                   uint32_t max_chunk_frames);
void mod_set_params(uint32_t master_volume, uint16_t rate, uint8_t format, uint8_t seq_flags, uint16_t order,
                    uint16_t row, uint16_t separation, uint16_t balance);
void mod_song_start();
int mod_play(void *buffer, uint32_t bytes);
int mod_play_split(void *left, void *right, uint32_t bytes);
int mod_skip_frames(uint32_t bytes);
void mod_mute_channel(uint32_t channel, int enabled);
void mod_get_status(MOD_STATUS_RECORD *status);
void mod_fill_silence(void *buffer, uint32_t bytes);
void mod_release_state();

// Song measurement in output frames (results 0, or 2 when the song never reaches the position).
int mod_song_length(int mode, uint32_t *out);
int mod_song_length_sum(uint32_t *out2);
int mod_song_length_from(int mode, uint32_t *out);
int mod_song_length_keep(uint32_t *out2);

// Raw signed 8-bit samples played on a voice outside the song, and the table of registered ones.
int mod_play_sample(const int8_t *data, uint32_t frequency, uint8_t volume, uint8_t pan, uint16_t flags,
                    uint32_t loop_start, uint32_t length, uint32_t *voice_out);
int mod_register_sample(uint32_t id, const int8_t *data, uint32_t frequency, uint8_t volume, uint8_t pan,
                        uint16_t flags, uint32_t loop_start, uint32_t length);

// An empty song (16 channels, one empty pattern) made in a slot from the player's own pool.
int mod_new_song(int slot);
void mod_free_new_song(int slot);
