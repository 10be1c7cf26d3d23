// The sound module's own state and the helpers its files share.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "sound/module/zr_snd.h"
#include "sound/tracker/mod_player.h"

struct SndState {
    int initialised = 0;
    // The five settings.
    int digital_music = 1, sound_effects = 1, music_volume = 75, sound_volume = 75, interpolation = 0;
    int window_active = 0;
    int error_id = -1;
    ZR_SOUND_CONFIG *config = nullptr;
    ZR_SOUND_FORMAT format{16, 2, 100000, 100};
    // Music or effects that could not start stay off.
    bool music_ok = true, effects_ok = true;

    bool device = false;
    pl::SoundBuffer primary, stream;
    std::uint8_t *output = nullptr;
    std::uint32_t output_size = 0, block_size = 0;
    int playing_id = 0, requested_id = 0;
    int write_block = 0;
    int refill_blocks = 0;
    std::uint32_t last_refill_ms = 0;
    bool song_active = false;  // the playing tracker song was activated
    // A list song that has ended is heard out before the list moves on.
    bool list_end_pending = false;
    int list_end_block = 0;
    int list_blocks_since_end = 0;
    bool list_end_entered = false;

    ZR_SOUND_EFFECT **effects = nullptr;
    std::int32_t *effect_volumes = nullptr;
    int effect_capacity = 0, effect_count = 0;

    ZR_MUSIC_SLOT *music = nullptr;
    int music_capacity = 0;
    MOD_POOL_CHUNK *song_pool = nullptr;

    pl::Menu sound_menu, quality_menu;
};

extern SndState g_snd;

constexpr int ZR_SND_BLOCKS = 10;

// The music lock: recursive, and alive before start-up and after shutdown. Boxes asked for while
// it is held show once the outermost holder lets go.
std::recursive_mutex &snd_music_mutex();
class SndLock {
  public:
    SndLock();
    ~SndLock();
    SndLock(const SndLock &) = delete;
    SndLock &operator=(const SndLock &) = delete;
};
// Taken without waiting, for the timer thread: false when another thread holds it or when this
// thread already does (a timer that fires inside a window-thread operation).
bool snd_try_lock();
void snd_unlock_try();

// A PCM format the module plays: 1 or 2 channels of 8 or 16 bits, whole frames, 1000..192000 Hz.
bool snd_pcm_format_ok(const pl::WaveFormat *f);

// Frees a tracked block; a null pointer is nothing to free (the heap reports those).
void snd_mem_free(void *p);

// A box through the error sink, deferred while the music lock is held.
void snd_box(const std::string &text, const char *caption);
// Reports message n of "Sound" (shown when the settings record asks for reports).
void snd_report(int n);
void snd_report_detail(int n, const char *detail);

// The output buffer's silence byte and the whole-buffer restart of the stream.
int snd_silence_byte();
void snd_common_restart();
void snd_fill_silence(std::uint8_t *p, std::uint32_t bytes);

// Re-applies every loaded effect's volume.
void snd_apply_effect_volumes();
// Effective attenuation of an own volume under the module's settings.
int snd_effect_attenuation(int own_volume);

// The tracker parameters that follow the settings.
std::uint8_t snd_tracker_format();
std::uint32_t snd_tracker_volume(int volume);
// Sets up the tracker player's voices and mixing chunks as the module plays songs.
int snd_tracker_output();

// The music table's entry of a valid id, or null.
ZR_MUSIC_SLOT *snd_music_entry(int id);
// Frees one id's music without the play-list gate (shutdown and the list advance).
void snd_music_free_entry(int id);
// The list advance, posted by the refill: stops and frees the ended song and plays the next.
void snd_list_advance();

// Menu access, kept in one place (snd_menu.cpp).
void snd_menu_take();
void snd_menu_check(pl::Menu menu, int command, bool checked);
void snd_menu_enable_sound_popup(bool enabled);

// 6.108's timers and buffers, stopped at shutdown.
void snd_oneshot_shutdown();
void snd_oneshot_done(int slot);
void snd_wave_stream_shutdown();
