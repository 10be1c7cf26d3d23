// The sound module "Sound": the one owner of the sound device. Its settings and their INI section,
// start-up and shutdown, the volume, quality and on/off controls with the Sound menu and keys;
// sound effects loaded whole from WAVE files into buffers of their own; music (tracker modules and
// MP3 streams) behind small integer ids, streamed through one looping buffer of one second that
// the game's 10 ms timer refills; one-shot effects and a WAVE file streamed from disk.
//
// Public operations return 1 for success and 0 for failure unless said otherwise. Until start-up
// has reached the device almost every operation returns 0 at once, so a program without a sound
// device runs on in silence.
//
// Threads: everything runs on the window thread except zr_snd_music_update, which the game's timer
// calls, and the one-shot and WAVE-stream timers. The music lock keeps them apart; the timer
// thread makes no tracked-heap, file-layer or message-box call, and posts such work to the main
// window (handled by zr_snd_window_proc).
#pragma once

#include <cstdint>

#include "platform/pl_audio.h"
#include "platform/pl_window.h"
#include "sound/mp3/mp3.h"  // ZR_SOUND_FORMAT and the MP3 stream

// ---------------------------------------------------------------------------------------------
// Settings and format.

// The output format chosen at start-up is a ZR_SOUND_FORMAT, declared with the MP3 stream that
// decodes into it (the decoder sits below this module and never includes it).

// Owned by the game; kept by pointer from zr_snd_init to zr_snd_deinit.
struct ZR_SOUND_CONFIG {
    std::int32_t report_errors;
    std::int32_t *output_active;         // the window-active state is written here
    std::int32_t *music_on;              // default of DigitalMusic; mirrored
    std::int32_t *effects_on;            // default of SoundEffects; mirrored
    std::int32_t *music_volume;          // default of MusicVolume; -1 could not start, -2 switched off
    std::int32_t *sound_volume;          // default of SoundVolume; -1 could not start, -2 switched off
    std::int32_t *interpolation;         // default of Interpolation; mirrored
    std::int32_t sound_menu_position;    // of the Sound pop-up in the menu bar; 0 = no menu
    std::int32_t quality_menu_position;  // of the quality pop-up in the Sound pop-up; 0 = none
};

// Messages of "Sound".
enum : int {
    ZR_SND_MSG_NULL_SOUND = 3,
    ZR_SND_MSG_SET_POSITION = 4,
    ZR_SND_MSG_PLAY = 5,
    ZR_SND_MSG_STOP = 6,
    ZR_SND_MSG_NO_BUFFER = 7,
    ZR_SND_MSG_RELEASE = 8,
    ZR_SND_MSG_SET_VOLUME = 9,
    ZR_SND_MSG_ALLOC = 10,
    ZR_SND_MSG_LOAD_WAVE = 11,
    ZR_SND_MSG_UNLOCK = 12,
    ZR_SND_MSG_LOCK = 13,
    ZR_SND_MSG_CREATE_BUFFER = 14,
    ZR_SND_MSG_NO_DEVICE = 16,
    ZR_SND_MSG_OPEN_WAVE = 19,
    ZR_SND_MSG_NOT_RIFF = 20,
    ZR_SND_MSG_NOT_WAVE = 21,
    ZR_SND_MSG_NOT_PCM = 22,
    ZR_SND_MSG_BAD_DATA = 23,
    ZR_SND_MSG_STATUS = 24,
    ZR_SND_MSG_LIST_MISSING = 25,
    ZR_SND_MSG_LIST_EMPTY = 26,
    ZR_SND_MSG_SET_PAN = 27,
    ZR_SND_MSG_COUNT = 28,
};
extern const char *const zr_snd_messages[ZR_SND_MSG_COUNT + 1];

// Menu commands.
enum : int {
    ZR_SND_CMD_MUSIC = 51001,
    ZR_SND_CMD_EFFECTS = 51002,
    ZR_SND_CMD_QUALITY_LOW = 51003,
    ZR_SND_CMD_QUALITY_MEDIUM = 51004,
    ZR_SND_CMD_QUALITY_HIGH = 51005,
};

// Private messages the module posts to the main window and handles in zr_snd_window_proc.
constexpr std::uint32_t ZR_SND_WM_LIST_ADVANCE = pl::msg::user + 0x51;  // the list song has been heard out
constexpr std::uint32_t ZR_SND_WM_ONESHOT_DONE = pl::msg::user + 0x52;  // wParam: the one-shot slot

int zr_snd_init(ZR_SOUND_CONFIG *config);
int zr_snd_deinit();
void zr_snd_load_settings();
void zr_snd_save_settings();
void zr_snd_set_music_volume(int volume);
void zr_snd_set_sound_volume(int volume);
void zr_snd_set_interpolation(int mode);
int zr_snd_toggle_music();
int zr_snd_toggle_effects();
void zr_snd_update_menu();
// Takes the Sound pop-up and the quality pop-up again by position and sets their marks (the front
// end calls it after each rebuild of the menu).
void zr_snd_menu_rebuilt();
pl::LResult zr_snd_window_proc(pl::Wnd wnd, std::uint32_t message, pl::WParam wparam, pl::LParam lparam);
void zr_snd_mute_music_channel(int channel, int mute);

// The output format and the device (valid once initialised).
const ZR_SOUND_FORMAT *zr_snd_format();
int zr_snd_initialised();

// ---------------------------------------------------------------------------------------------
// Sound effects.

constexpr int ZR_SND_NAME_SIZE = 128;

// A buffer description: size 20, flags, bytes, format.
struct ZR_SND_BUFFER_DESC {
    std::uint32_t size;
    std::uint32_t flags;
    std::uint32_t bytes;
    const pl::WaveFormat *format;
};

struct ZR_SOUND_EFFECT {
    char file[ZR_SND_NAME_SIZE];
    ZR_SND_BUFFER_DESC desc;
    pl::SoundBuffer buffer;
    pl::WaveFormat *format_ptr;  // points at format
    pl::WaveFormat format;
    std::uint8_t *data;  // the data chunk, tracked heap
    std::uint32_t data_size;
    std::uint32_t timer_id;  // a one-shot's watch timer
};

ZR_SOUND_EFFECT *zr_snd_effect_load(const char *file);
int zr_snd_effect_create(ZR_SOUND_EFFECT *effect);
int zr_snd_wav_load(ZR_SOUND_EFFECT *effect);
int zr_snd_effect_play(ZR_SOUND_EFFECT *effect, int reserved, int loop);
int zr_snd_effect_play_volume(ZR_SOUND_EFFECT *effect, int reserved, int loop, int volume);
int zr_snd_effect_stop(ZR_SOUND_EFFECT *effect);
int zr_snd_effect_set_volume(ZR_SOUND_EFFECT *effect, int volume);
int zr_snd_effect_set_pan(ZR_SOUND_EFFECT *effect, int pan);
int zr_snd_effect_is_playing(ZR_SOUND_EFFECT *effect);
int zr_snd_effect_free(ZR_SOUND_EFFECT *effect);

// DirectSound-style attenuation (hundredths of a dB) of an effective volume 0..100, and the pan of
// -100..100.
int zr_snd_attenuation(int effective_volume);
int zr_snd_pan_value(int pan);

// The WAVE reader over bytes: the format, where the data chunk's bytes start and how many whole
// frames of it the bytes hold. Returns 0, or the message number (20 not RIFF, 21 not WAVE or a fmt
// below 16 bytes, 22 not PCM or a format out of range, 23 no data chunk right after fmt or no
// whole frame in it).
struct ZR_SND_WAVE_INFO {
    pl::WaveFormat format;
    std::uint32_t data_offset;
    std::uint32_t data_size;  // whole frames present in the file, at most the chunk's size
};
int zr_snd_wav_parse(const std::uint8_t *bytes, std::uint32_t size, ZR_SND_WAVE_INFO *out);

// ---------------------------------------------------------------------------------------------
// Music.

enum : std::uint32_t { ZR_MUSIC_FREE = 0, ZR_MUSIC_TRACKER = 1, ZR_MUSIC_MP3 = 2 };

struct ZR_MUSIC_SLOT {
    std::uint32_t type;
    void *handle;  // MOD_SONG_BLOCK* or MP3_STREAM*
};

// The MP3 stream's operations, filled by the MP3 decoder; while `open` is empty a ".MP3" load
// shows "Could not load %s".
struct ZR_SND_MP3_OPS {
    MP3_STREAM *(*open)(const char *file, int flags, const ZR_SOUND_FORMAT *format);
    int (*read)(MP3_STREAM *stream, void *dst, int bytes);  // 0 once the stream has ended
    void (*set_volume)(MP3_STREAM *stream, int volume);     // 0..100
    void (*set_pan)(MP3_STREAM *stream, int pan);           // -100..100
    void (*close)(MP3_STREAM *stream);
    void (*rewind)(MP3_STREAM *stream);  // back to the beginning
};
extern ZR_SND_MP3_OPS g_zr_snd_mp3;

// The MP3 play list. count 0 = no list. The list's loader and its next-entry choice belong to the
// MP3 side; the music operations read this state under the music lock.
struct ZR_MP3_LIST_ENTRY {
    std::uint32_t play_count;
    char *name;  // tracked heap
};
struct ZR_MP3_LIST {
    ZR_MP3_LIST_ENTRY *entries;  // tracked heap
    std::int32_t capacity;
    std::int32_t count;
    std::int32_t current;  // -1: no entry picked yet
    std::int32_t advance;  // 1: move to the next song
    std::uint32_t seed;    // 0: in order
    std::uint32_t threshold;
    const char *(*next)();  // the next entry's name (zr_snd_mp3_list_next)
};
extern ZR_MP3_LIST g_zr_snd_list;

// The play list's operations (offered, never called by the game). Loading appends the list file's
// ".MP3" lines; set picks the first song (0-based) and the order (shuffle 1: least played first,
// from the generator seeded with the tick count); next names the song to play next.
int zr_snd_mp3_list_load(const char *file);
int zr_snd_mp3_list_set(int first, int shuffle);
const char *zr_snd_mp3_list_next();

// The engine's Park-Miller minimal standard generator (the list's shuffle): one 31-bit seed for
// the program, initially 1.
std::uint32_t rand_next();                  // next value, 1..2^31-2
std::uint32_t rand_below(std::uint32_t n);  // 0..n-1; 0 for n = 0 (the seed then stays)
void rand_seed(std::uint32_t seed);         // reduced to 1..2^31-2, the range the generator cycles through
std::uint32_t rand_get_seed();

int create_buffer(pl::SoundBuffer *out);
int zr_snd_stream_write(int offset, int bytes, const void *source);
int zr_snd_module_add(void *handle, int type);
int zr_snd_music_load(const char *file);
int zr_snd_music_play(int id, int unused = 1);
int zr_snd_music_stop(int id);
int zr_snd_music_pause(int id, bool pause);
int zr_snd_music_free(int id);
int zr_snd_music_update(int id);
int zr_snd_music_set_pan(int id, int pan);

int zr_snd_load_s3m(const char *file);
int zr_snd_load_mp3(const char *file);
int zr_snd_start_s3m(void *handle);
int zr_snd_start_mp3(void *handle);
int zr_snd_stop_s3m(void *handle);
int zr_snd_stop_mp3(void *handle);
int zr_snd_pause_s3m(void *handle, bool pause);
int zr_snd_pause_mp3(void *handle, bool pause);
int zr_snd_free_s3m(void *handle);
int zr_snd_free_mp3(void *handle);
int zr_snd_refill_s3m(void *handle);
int zr_snd_refill_mp3(void *handle);

// The blocks a refill renders: from the write block up to the play block, or to the end of the
// buffer when the play block lies before it. `first` and `count` out; 0 when nothing is due.
int zr_snd_refill_span(int play_block, int write_block, int *first, int *count);

// The playing and requested ids, the write block and the block size (tests and the front end).
int zr_snd_music_playing();
int zr_snd_music_requested();
int zr_snd_music_capacity();
int zr_snd_block_size();
pl::SoundBuffer zr_snd_stream_buffer();

// ---------------------------------------------------------------------------------------------
// One-shot effects and WAVE streaming.

constexpr int ZR_SND_ONESHOT_SLOTS = 10;

int zr_snd_effect_play_once(const char *file);  // 0 playing and watched, 1 on failure
void zr_snd_effect_once_timer(std::uint32_t id, void *user);

// A RIFF chunk as the walker describes it: id, size, form type (RIFF/LIST) and where its data
// starts in the file.
struct ZR_SND_CHUNK {
    std::uint32_t id;
    std::uint32_t size;
    std::uint32_t form;
    std::uint32_t data_offset;
};
struct ZR_SND_MMIO;  // an open WAVE file of the walker
int zr_snd_mmio_open_wave(const char *name, ZR_SND_MMIO **out, pl::WaveFormat **format, ZR_SND_CHUNK *riff);
int zr_snd_mmio_seek_data(ZR_SND_MMIO **file, ZR_SND_CHUNK *data, ZR_SND_CHUNK *riff);
int zr_snd_mmio_read(ZR_SND_MMIO *file, unsigned bytes, std::uint8_t *buffer, ZR_SND_CHUNK *data,
                     unsigned *read);
int zr_snd_mmio_close(ZR_SND_MMIO **file, pl::WaveFormat **format);
int zr_snd_mmio_load_wave(const char *name, unsigned *size, std::uint8_t **data, pl::WaveFormat **format);
// The walker over bytes: finds chunk `id` among the chunks in [from, to) of `image` (the fuzz
// target's entry); 0 with the chunk, or 1.
int zr_snd_riff_find(const std::uint8_t *image, std::uint32_t from, std::uint32_t to, std::uint32_t id,
                     ZR_SND_CHUNK *out);

struct ZR_WAVE_STREAM_STATE {
    std::uint32_t buffer_bytes, block_bytes, write_offset, last_cursor, bytes_played;
    int finished, ending, countdown;
};
int zr_snd_wave_stream_start(const char *file);  // 0, or 15 when it cannot be opened
int zr_snd_wave_stream_open();
int zr_snd_wave_stream_rewind();
void zr_snd_wave_stream_timer(std::uint32_t id, void *user);
ZR_WAVE_STREAM_STATE zr_snd_wave_stream_state();
pl::SoundBuffer zr_snd_wave_stream_buffer();
