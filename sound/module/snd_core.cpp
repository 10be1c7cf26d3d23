// Sound module start-up, shutdown, settings, volume and quality controls, toggles and the window
// hook; the music lock and the deferred boxes.
#include <algorithm>
#include <cstring>

#include "display/zr_dsp.h"
#include "foundation/zr_error.h"
#include "foundation/zr_io.h"
#include "foundation/zr_mem.h"
#include "foundation/zr_sink.h"
#include "platform/pl.h"
#include "platform/pl_audio.h"
#include "sound/module/snd_internal.h"

// Starts and stops the sound module around one shared state, g_snd, and applies the user's
// settings to it. Start-up reads the ini file, opens the device, picks an output format, sizes the
// buffers from it and takes the tables; shutdown frees the songs first and the device last. Window
// messages and direct calls end in the same toggles and setters, which change g_snd, copy the
// result into the host's config and pass it on to the playing song or the effect buffers. Those
// setters and toggles run under SndLock, which also holds message boxes back until its outermost
// release.
const char *const zr_snd_messages[ZR_SND_MSG_COUNT + 1] = {
    "Could not create DirectSound Object",
    "Could not set cooperate level",
    "Could not release DirectSound Object",
    "Null sound",
    "Unable to set current position",
    "Play error",
    "Stop error",
    "No sound buffer",
    "Could not release sound buffer",
    "Could not set volume",
    "Unable to allocate sound",
    "Unable to load wave",
    "Could not unlock sound buffer",
    "Sound not lock sound buffer",
    "Could not create secondary buffer",
    "Could not create stream buffer",
    "Null pointer to DirectSoundObj",
    "Sound stack overflow",
    "Sound stack underflow",
    "Could not open wave file",
    "This file is not in RIFF format",
    "This file is not on WAVE format",
    "This file is not in MicroSoft PCM format",
    "This file contains an invalid data chunk",
    "Could not get channel status",
    "MP3 List file doesn't exists",
    "No MP3 files in the MP3 list file",
    "Could not set pan",
    nullptr,
};

// The one state the whole module shares. zr_snd_deinit overwrites it as a whole, so a new field
// that owns something must be released there before that assignment.
SndState g_snd;

namespace {

constexpr const char *kSection = "Sound";
constexpr const char *kTerminating = "Terminating";

// Holds of the music lock by this thread: a box asked for while they last waits for the outermost
// release, and a refill on a thread already inside a locked operation does nothing.
thread_local int g_lock_depth = 0;
// Text and caption of each waiting box. The music lock guards the list: snd_box adds to it only at
// a lock depth above 0, and ~SndLock empties it before unlocking.
std::vector<std::pair<std::string, std::string>> g_pending_boxes;

// A device step that failed: its box, both volumes -1, nothing of the device kept.
int device_failed(const char *text) {
    zr_dsp_error(text, kTerminating, ZR_MB_OK);
    if (g_snd.config) {
        if (g_snd.config->music_volume) *g_snd.config->music_volume = -1;
        if (g_snd.config->sound_volume) *g_snd.config->sound_volume = -1;
    }
    // A failed create_device arrives here with the flag still false, so there is nothing to
    // release; the later start-up steps arrive with it true.
    if (g_snd.device) pl::audio().release_device();
    g_snd.device = false;
    g_snd.primary = pl::SoundBuffer{};
    g_snd.stream = pl::SoundBuffer{};
    // The 0 is also the result of zr_snd_init, which returns this call directly.
    return 0;
}

// The host's config holds pointers to its own variables, and a null one means the host does not
// follow that value, so the write is skipped.
void set_int(std::int32_t *p, int v) {
    if (p) *p = v;
}

const char *ini() {
    return zr_io_ini_path();
}

// Reads one ini value; when the read leaves a non-zero status, the value the host already holds is
// used instead, or 0 if it gave no pointer.
int read_key(const char *key, std::int32_t *fallback) {
    int v = 0;
    zr_io_ini_get_int(kSection, key, &v, ini());
    if (!zr_io_get_status(1)) return v;
    return fallback ? *fallback : 0;
}

// The block: a tenth of a second in whole frames.
std::uint32_t frame_bytes() {
    // One sample for each channel: 16-bit stereo gives 2 * (16 / 8) = 4 bytes, 8-bit mono gives 1.
    return static_cast<std::uint32_t>(g_snd.format.channels) * (g_snd.format.bits / 8);
}

// The effect tables and the music table, 10 entries each; a table that cannot be had leaves its
// part off and the other part on.
void take_tables() {
    // Zeroed memory matters here, because a null entry is what marks a free place in the effect
    // table.
    g_snd.effects = static_cast<ZR_SOUND_EFFECT **>(zr_mem_calloc(10, sizeof(ZR_SOUND_EFFECT *)));
    if (g_snd.effects) {
        if (g_snd.config->report_errors) zr_mem_name(g_snd.effects, "Sound Effect Array");
        g_snd.effect_volumes = static_cast<std::int32_t *>(zr_mem_calloc(10, sizeof(std::int32_t)));
        if (g_snd.effect_volumes) {
            if (g_snd.config->report_errors) zr_mem_name(g_snd.effect_volumes, "Sound Effect Volume Array");
            g_snd.effect_capacity = 10;
        } else {
            zr_dsp_error("Sound effect volume buffer allocation error", "Sound Effects Disabled", ZR_MB_OK);
            // The two effect tables exist together or not at all, since they are walked with the
            // same index.
            snd_mem_free(g_snd.effects);
            g_snd.effects = nullptr;
        }
    } else {
        zr_dsp_error("Sound effect buffer allocation error", "Sound Effects Disabled", ZR_MB_OK);
    }
    // A capacity still at 0 covers both failures above, whichever table was missing. The -1 tells
    // the host that effects are unavailable, as opposed to -2 for switched off.
    if (!g_snd.effect_capacity) {
        g_snd.effects_ok = false;
        set_int(g_snd.config->sound_volume, -1);
    }
    g_snd.music = static_cast<ZR_MUSIC_SLOT *>(zr_mem_calloc(10, sizeof(ZR_MUSIC_SLOT)));
    if (!g_snd.music) {
        zr_dsp_error("Module list array allocation error", "Music Disabled", ZR_MB_OK);
        g_snd.music_ok = false;
        set_int(g_snd.config->music_volume, -1);
        return;
    }
    if (g_snd.config->report_errors) zr_mem_name(g_snd.music, "Module Type Array");
    g_snd.music_capacity = 10;
}

}  // namespace

// The mutex is recursive because locked functions call each other: zr_snd_toggle_music, for one,
// calls zr_snd_set_music_volume and both take the lock. As a local static it is built on first
// use.
std::recursive_mutex &snd_music_mutex() {
    static std::recursive_mutex m;
    return m;
}

// The depth goes up only once the mutex is held, so a depth above 0 means that this thread owns
// the lock.
SndLock::SndLock() {
    snd_music_mutex().lock();
    ++g_lock_depth;
}

SndLock::~SndLock() {
    bool outermost = --g_lock_depth == 0;
    std::vector<std::pair<std::string, std::string>> boxes;
    // The list is taken over while the mutex is still held, since another thread may add to it as
    // soon as it is released.
    if (outermost) boxes.swap(g_pending_boxes);
    snd_music_mutex().unlock();
    // Shown after the unlock, so that a box waiting for the user does not keep other threads out
    // of the music code.
    for (auto &b : boxes) zr_dsp_error(b.first.c_str(), b.second.c_str(), ZR_MB_OK);
}

// Takes the lock without waiting and without nesting. A recursive mutex lets its owner in again,
// so try_lock alone cannot tell a fresh hold from a nested one; the depth can, and the extra hold
// is then given back. After true, the caller must call snd_unlock_try.
bool snd_try_lock() {
    if (!snd_music_mutex().try_lock()) return false;
    if (g_lock_depth > 0) {  // this thread is already inside a locked operation
        snd_music_mutex().unlock();
        return false;
    }
    ++g_lock_depth;
    return true;
}

// Pairs with a successful snd_try_lock. It shows no boxes: those queued during the hold stay in
// the list until the next outermost SndLock release.
void snd_unlock_try() {
    --g_lock_depth;
    snd_music_mutex().unlock();
}

// Shows a box at once, or queues it if this thread holds the music lock. The text is cut to 255
// characters either way, and a null caption is queued as an empty one because a std::string cannot
// be built from null.
void snd_box(const std::string &text, const char *caption) {
    std::string t = text.substr(0, 255);
    if (g_lock_depth > 0) {
        g_pending_boxes.emplace_back(t, caption ? caption : "");
        return;
    }
    zr_dsp_error(t.c_str(), caption, ZR_MB_OK);
}

void snd_mem_free(void *p) {
    if (p) zr_mem_free(p);
}

// Raises message n under the id that zr_snd_init registered together with zr_snd_messages. The
// cast relies on the sound config being readable as a ZR_MODULE_CONFIG, so the layout of the two
// must stay in step.
void snd_report(int n) {
    zr_error_raise(reinterpret_cast<const ZR_MODULE_CONFIG *>(g_snd.config), g_snd.error_id, n);
}

void snd_report_detail(int n, const char *detail) {
    // The detail is set before the error is raised so that it is in place for it. Passing it
    // through "%s" keeps percent signs in a file name from being read as format codes.
    zr_error_set_detail("%s", detail ? detail : "");
    snd_report(n);
}

const ZR_SOUND_FORMAT *zr_snd_format() {
    return &g_snd.format;
}

int zr_snd_initialised() {
    return g_snd.initialised;
}

// 8-bit PCM is unsigned with its midpoint at 0x80, while 16-bit PCM is signed and rests at 0.
// Filling 8-bit buffers with 0 would hold the output at its lowest level instead.
int snd_silence_byte() {
    return g_snd.format.bits == 8 ? 0x80 : 0;
}

void snd_fill_silence(std::uint8_t *p, std::uint32_t bytes) {
    if (p) std::memset(p, snd_silence_byte(), bytes);
}

// Builds the tracker's format flags from the device format. The interpolation, kept to 0, 4 or 8
// by zr_snd_set_interpolation, is added as a number, so its values must not share bits with the
// flags.
std::uint8_t snd_tracker_format() {
    std::uint8_t f = 0;
    if (g_snd.format.channels == 2) f |= MOD_FMT_STEREO;
    if (g_snd.format.bits == 16) f |= MOD_FMT_16BIT | MOD_FMT_SIGNED;
    return static_cast<std::uint8_t>(f + g_snd.interpolation);
}

// Scales 0 to 100 to 0 to 131072, multiplying first to keep precision: 50 gives 65536 and 33 gives
// 43253. The caller must clamp, as a negative volume would wrap to a huge unsigned number.
std::uint32_t snd_tracker_volume(int volume) {
    return static_cast<std::uint32_t>(volume) * 131072u / 100u;
}

int snd_tracker_output() {
    return mod_set_output(16, 1, 0, 0, 8, 360);
}

// Brings the module up and returns 1, or 0 for a null config or a failed device step. Losing the
// stream, the output buffer or a table only turns off music or effects, and the call still returns
// 1.
int zr_snd_init(ZR_SOUND_CONFIG *config) {
    if (!config) return 0;
    SndLock lock;
    g_snd.config = config;
    g_snd.error_id = zr_error_register("Sound", zr_snd_messages);
    if (config->output_active && *config->output_active) *config->output_active = g_snd.window_active;
    g_snd.music_ok = g_snd.effects_ok = true;

    // The setters called by zr_snd_load_settings refuse to work and publish -1 while the module is
    // not initialised, so the flag is raised just for that call. It drops again because the device
    // steps below can still fail.
    g_snd.initialised = 1;
    zr_snd_load_settings();
    g_snd.initialised = 0;

    if (config->sound_menu_position) {
        snd_menu_take();
        zr_snd_update_menu();
        // The popup stays disabled until the module is up, so after a failed device step the user
        // finds it disabled.
        snd_menu_enable_sound_popup(false);
    }

    pl::AudioService &a = pl::audio();
    if (a.create_device() != pl::DsResult::ok) return device_failed("DirectSoundCreate failed");
    g_snd.device = true;
    if (a.set_cooperative(g_zr_dsp_window) != pl::DsResult::ok)
        return device_failed("SetCooperativeLevel failed");
    std::uint32_t caps = 0;
    if (a.caps(&caps) != pl::DsResult::ok) return device_failed("Get Sound Device description failed");
    g_snd.format.bits = caps & pl::dscaps::primary_16bit ? 16 : 8;
    g_snd.format.channels = caps & pl::dscaps::primary_stereo ? 2 : 1;
    if (a.create_buffer(pl::dsb::primary, 0, nullptr, &g_snd.primary) != pl::DsResult::ok)
        return device_failed("CreatePrimarySoundBuffer failed");

    // Starting values outside the range tried below, so the first accepted rate replaces both:
    // lowest_rate starts above 44100 and rate below 11025.
    g_snd.format.lowest_rate = 100000;
    g_snd.format.rate = 100;
    bool any = false;
    // Tries 44100, 22050 and 11025 Hz. A refused rate is skipped, and the lowest and highest
    // accepted ones are kept.
    for (std::uint32_t rate = 44100; rate >= 11025; rate /= 2) {
        if (a.set_format(g_snd.primary, pl::pcm_format(rate, g_snd.format.channels, g_snd.format.bits)) !=
            pl::DsResult::ok)
            continue;
        any = true;
        g_snd.format.lowest_rate = std::min(g_snd.format.lowest_rate, rate);
        g_snd.format.rate = std::max(g_snd.format.rate, rate);
    }
    if (!any) return device_failed("No sampling rate accepted");
    // The loop leaves the primary buffer at the last rate accepted, which is the lowest, so the
    // highest has to be set again.
    a.set_format(g_snd.primary, pl::pcm_format(g_snd.format.rate, g_snd.format.channels, g_snd.format.bits));
    a.play(g_snd.primary, true);

    // Blocks are a tenth of a second in whole frames; the stream and the output hold ten.
    std::uint32_t second = g_snd.format.rate * frame_bytes();
    // Dividing and multiplying by the frame size drops a partial frame, which would otherwise
    // shift the channels from one block to the next. At 11025 Hz in 16-bit stereo a second is
    // 44100 bytes, a tenth is 4410, and the block becomes 4408.
    g_snd.block_size = second / ZR_SND_BLOCKS / frame_bytes() * frame_bytes();
    g_snd.output_size = g_snd.block_size * ZR_SND_BLOCKS;
    if (!create_buffer(&g_snd.stream)) {
        g_snd.music_ok = false;
        set_int(config->music_volume, -1);
    }

    g_snd.song_pool = pool_create();
    mod_init_default();
    snd_tracker_output();

    g_snd.output = static_cast<std::uint8_t *>(zr_mem_malloc(g_snd.output_size));
    if (g_snd.output) {
        if (config->report_errors) zr_mem_name(g_snd.output, "QBX output buffer");
        // Fresh memory holds arbitrary bytes, which would be heard as noise if played before the
        // first mix.
        snd_fill_silence(g_snd.output, g_snd.output_size);
    } else {
        g_snd.music_ok = false;
        set_int(config->music_volume, -1);
    }

    g_snd.initialised = 1;
    if (config->sound_menu_position) snd_menu_enable_sound_popup(true);
    take_tables();
    return 1;
}

// Reads the five settings into g_snd and the host's config. The on/off flags come before their
// volumes, because setting a volume while its part is off switches that part on; a part that is
// off therefore keeps its volume in g_snd and publishes -2.
void zr_snd_load_settings() {
    ZR_SOUND_CONFIG *c = g_snd.config;
    if (!c) return;
    SndLock lock;
    g_snd.digital_music = read_key("DigitalMusic", c->music_on) ? 1 : 0;
    set_int(c->music_on, g_snd.digital_music);
    g_snd.sound_effects = read_key("SoundEffects", c->effects_on) ? 1 : 0;
    set_int(c->effects_on, g_snd.sound_effects);
    g_snd.music_volume = read_key("MusicVolume", c->music_volume);
    if (g_snd.digital_music)
        zr_snd_set_music_volume(g_snd.music_volume);
    else
        set_int(c->music_volume, -2);
    g_snd.sound_volume = read_key("SoundVolume", c->sound_volume);
    if (g_snd.sound_effects)
        zr_snd_set_sound_volume(g_snd.sound_volume);
    else
        set_int(c->sound_volume, -2);
    g_snd.interpolation = read_key("Interpolation", c->interpolation);
    zr_snd_set_interpolation(g_snd.interpolation);
}

// Writes the values from g_snd, not those in the host's config, where a volume may read -1 or -2.
// A volume thus survives being switched off and saved.
void zr_snd_save_settings() {
    const char *f = ini();
    zr_io_ini_set_int(kSection, "DigitalMusic", g_snd.digital_music ? 1 : 0, f);
    zr_io_ini_set_int(kSection, "SoundEffects", g_snd.sound_effects ? 1 : 0, f);
    zr_io_ini_set_int(kSection, "MusicVolume", g_snd.music_volume, f);
    zr_io_ini_set_int(kSection, "SoundVolume", g_snd.sound_volume, f);
    zr_io_ini_set_int(kSection, "Interpolation", g_snd.interpolation, f);
}

void zr_snd_set_music_volume(int v) {
    SndLock lock;
    ZR_SOUND_CONFIG *c = g_snd.config;
    if (!g_snd.initialised || !g_snd.music_ok) {
        if (c) set_int(c->music_volume, -1);
        return;
    }
    // Setting a volume turns the music on. The toggle flips its flag before it calls back here
    // with the old volume, so the nested call does not toggle again; the new volume is applied
    // after it.
    if (!g_snd.digital_music) zr_snd_toggle_music();
    v = std::clamp(v, 0, 100);
    g_snd.music_volume = v;
    set_int(c->music_volume, v);
    if (!g_snd.digital_music || !g_snd.playing_id) return;
    if (ZR_MUSIC_SLOT *e = snd_music_entry(g_snd.playing_id)) {
        // The tracker takes the scaled volume and keeps its other parameters through the MOD_KEEP
        // values, while the MP3 player takes 0 to 100 directly, if it supplies the call.
        if (e->type == ZR_MUSIC_TRACKER && g_snd.song_active)
            mod_set_params(snd_tracker_volume(v), MOD_KEEP16, MOD_KEEP8, MOD_KEEP8, MOD_KEEP16, MOD_KEEP16,
                           MOD_KEEP16, MOD_KEEP16);
        else if (e->type == ZR_MUSIC_MP3 && g_zr_snd_mp3.set_volume)
            g_zr_snd_mp3.set_volume(static_cast<MP3_STREAM *>(e->handle), v);
    }
}

// Clamps and stores the master volume, then recomputes each loaded effect's buffer from it. Like
// the music setter, it first switches its part on if it was off.
void zr_snd_set_sound_volume(int v) {
    SndLock lock;
    ZR_SOUND_CONFIG *c = g_snd.config;
    if (!g_snd.initialised || !g_snd.effects_ok) {
        if (c) set_int(c->sound_volume, -1);
        return;
    }
    if (!g_snd.sound_effects) zr_snd_toggle_effects();
    v = std::clamp(v, 0, 100);
    g_snd.sound_volume = v;
    snd_apply_effect_volumes();
    set_int(c->sound_volume, v);
}

void zr_snd_set_interpolation(int mode) {
    SndLock lock;
    if (!g_snd.initialised) return;
    // Values other than the three quality steps fall back to 0, so a 5 from the ini file becomes
    // low quality and one menu item is ticked.
    if (mode != 0 && mode != 4 && mode != 8) mode = 0;
    g_snd.interpolation = mode;
    if (g_snd.config) set_int(g_snd.config->interpolation, mode);
    if (g_snd.digital_music && g_snd.playing_id && g_snd.song_active) {
        ZR_MUSIC_SLOT *e = snd_music_entry(g_snd.playing_id);
        if (e && e->type == ZR_MUSIC_TRACKER)
            mod_set_params(MOD_KEEP32, MOD_KEEP16, snd_tracker_format(), MOD_KEEP8, MOD_KEEP16, MOD_KEEP16,
                           MOD_KEEP16, MOD_KEEP16);
    }
    zr_snd_update_menu();
}

void zr_snd_update_menu() {
    if (!g_snd.sound_menu.v) return;
    snd_menu_check(g_snd.sound_menu, ZR_SND_CMD_MUSIC, g_snd.digital_music != 0);
    snd_menu_check(g_snd.sound_menu, ZR_SND_CMD_EFFECTS, g_snd.sound_effects != 0);
    if (!g_snd.quality_menu.v) return;
    snd_menu_check(g_snd.quality_menu, ZR_SND_CMD_QUALITY_LOW, g_snd.interpolation == 0);
    snd_menu_check(g_snd.quality_menu, ZR_SND_CMD_QUALITY_MEDIUM, g_snd.interpolation == 4);
    snd_menu_check(g_snd.quality_menu, ZR_SND_CMD_QUALITY_HIGH, g_snd.interpolation == 8);
}

// For a host that has built its menu again: the handles are taken anew before the ticks and the
// enabled state are put back on them.
void zr_snd_menu_rebuilt() {
    if (!g_snd.config || !g_snd.config->sound_menu_position) return;
    snd_menu_take();
    zr_snd_update_menu();
    snd_menu_enable_sound_popup(g_snd.initialised != 0);
}

int zr_snd_toggle_effects() {
    SndLock lock;
    if (!g_snd.initialised || !g_snd.effects_ok) return 0;
    g_snd.sound_effects = !g_snd.sound_effects;
    set_int(g_snd.config->effects_on, g_snd.sound_effects);
    if (g_snd.sound_effects)
        zr_snd_set_sound_volume(g_snd.sound_volume);
    else
        set_int(g_snd.config->sound_volume, -2);
    // Needed when switching off: snd_effect_attenuation now gives -10000, and this passes it to
    // the buffers, so effects already playing fall silent without being stopped.
    snd_apply_effect_volumes();
    zr_snd_update_menu();
    return g_snd.sound_effects;
}

int zr_snd_toggle_music() {
    SndLock lock;
    if (!g_snd.initialised || !g_snd.music_ok) return 0;
    g_snd.digital_music = !g_snd.digital_music;
    set_int(g_snd.config->music_on, g_snd.digital_music);
    if (!g_snd.digital_music) {
        // Pausing keeps playing_id, which lets the next toggle resume the same song.
        if (g_snd.playing_id) zr_snd_music_pause(g_snd.playing_id, true);
        set_int(g_snd.config->music_volume, -2);
        zr_snd_update_menu();
        return 0;
    }
    // Switching on resumes the paused song if there is one, else starts the MP3 list, which plays
    // as id 1, else starts the music last asked for.
    if (g_snd.playing_id)
        zr_snd_music_pause(g_snd.playing_id, false);
    else if (g_zr_snd_list.count > 0)
        zr_snd_music_play(1);
    else if (g_snd.requested_id)
        zr_snd_music_play(g_snd.requested_id);
    zr_snd_set_music_volume(g_snd.music_volume);
    zr_snd_update_menu();
    return 1;
}

void zr_snd_mute_music_channel(int channel, int mute) {
    SndLock lock;
    if (!g_snd.initialised || !g_snd.song_active) return;
    // The tracker's argument is the reverse of ours: 0 silences the channel and 1 lets it sound.
    mod_mute_channel(static_cast<std::uint32_t>(channel), mute ? 0 : 1);
}

pl::LResult zr_snd_window_proc(pl::Wnd, std::uint32_t message, pl::WParam wparam, pl::LParam lparam) {
    switch (message) {
        case pl::msg::activate: {
            SndLock lock;
            // The low word of an activate message is 0 when the window loses activation and
            // non-zero when it gains it. The state is kept even before start-up, and zr_snd_init
            // hands it to the host.
            int active = static_cast<int>(wparam & 0xFFFF);
            g_snd.window_active = active;
            if (g_snd.config) set_int(g_snd.config->output_active, active);
            if (g_snd.stream.v) {
                if (active) {
                    pl::audio().play(g_snd.stream, true);
                    g_snd.last_refill_ms = pl::tick_count();  // a stopped stream made no lap
                } else {
                    pl::audio().stop(g_snd.stream);
                }
            }
            break;
        }
        case pl::msg::keydown:
            if (!g_snd.initialised) break;
            if (static_cast<int>(wparam) == pl::vk::f2) zr_snd_toggle_music();
            if (static_cast<int>(wparam) == pl::vk::f3) zr_snd_toggle_effects();
            break;
        case pl::msg::command:
            switch (static_cast<int>(wparam & 0xFFFF)) {
                case ZR_SND_CMD_MUSIC:
                    zr_snd_toggle_music();
                    break;
                case ZR_SND_CMD_EFFECTS:
                    zr_snd_toggle_effects();
                    break;
                case ZR_SND_CMD_QUALITY_LOW:
                    zr_snd_set_interpolation(0);
                    break;
                case ZR_SND_CMD_QUALITY_MEDIUM:
                    zr_snd_set_interpolation(4);
                    break;
                case ZR_SND_CMD_QUALITY_HIGH:
                    zr_snd_set_interpolation(8);
                    break;
                default:
                    break;
            }
            break;
        case ZR_SND_WM_LIST_ADVANCE: {
            SndLock lock;
            snd_list_advance();
            break;
        }
        case ZR_SND_WM_ONESHOT_DONE:
            snd_oneshot_done(static_cast<int>(wparam));
            break;
        default:
            break;
    }
    (void)lparam;
    return 1;
}

// Shuts down in order of dependence and returns 1 if a device had been open, else 0. Settings are
// saved first, while g_snd still holds them.
int zr_snd_deinit() {
    int result;
    {
        SndLock lock;
        g_snd.playing_id = 0;
        zr_snd_save_settings();
        // The tracker stops before its song is freed, so it is not left playing from released
        // memory.
        if (g_snd.song_active) mod_stop();
        g_snd.song_active = false;

        // The list song, then every music id, the tables and the list names.
        if (g_zr_snd_list.count > 0 && g_zr_snd_list.current >= 0) {
            g_zr_snd_list.advance = 1;
            snd_music_free_entry(1);
        }
        // Ids start at 1, so the last one equals the capacity. The table itself goes after this
        // loop, which still needs it.
        for (int id = 1; id <= g_snd.music_capacity; ++id) snd_music_free_entry(id);
        snd_mem_free(g_snd.music);
        g_snd.music = nullptr;
        g_snd.music_capacity = 0;
        snd_mem_free(g_snd.effects);
        snd_mem_free(g_snd.effect_volumes);
        g_snd.effects = nullptr;
        g_snd.effect_volumes = nullptr;
        g_snd.effect_capacity = g_snd.effect_count = 0;
        if (g_zr_snd_list.entries) {
            for (int i = 0; i < g_zr_snd_list.capacity; ++i) snd_mem_free(g_zr_snd_list.entries[i].name);
            snd_mem_free(g_zr_snd_list.entries);
        }
        // The host's callback for the next list is carried across the reset; the other list fields
        // return to their empty state.
        const char *(*next)() = g_zr_snd_list.next;
        g_zr_snd_list = ZR_MP3_LIST{nullptr, 0, 0, -1, 1, 0, 0, next};

        if (g_snd.song_pool || g_snd.initialised) {
            mod_release_state();
            mod_deinit();
        }
        snd_mem_free(g_snd.output);
        g_snd.output = nullptr;
        // Destroyed after the songs and the tracker state that may use it. The lock is held here,
        // so the box is queued and appears on release.
        if (g_snd.song_pool && pool_destroy(g_snd.song_pool) != 1)
            snd_box("Not all memory was freed.", "ERROR");
        g_snd.song_pool = nullptr;
    }
    // These two run after the block above has given up its hold on the lock, and before the device
    // they may still need is released.
    snd_oneshot_shutdown();
    snd_wave_stream_shutdown();
    SndLock lock;
    pl::AudioService &a = pl::audio();
    // The buffers belong to the device, so they are released before it.
    if (g_snd.stream.v) {
        a.stop(g_snd.stream);
        a.release(g_snd.stream);
    }
    if (g_snd.primary.v) a.release(g_snd.primary);
    g_snd.stream = g_snd.primary = pl::SoundBuffer{};
    result = g_snd.device ? 1 : 0;
    if (g_snd.device) a.release_device();
    // Back to the state of a module never started, the window's activation kept.
    int active = g_snd.window_active;
    g_snd = SndState{};
    g_snd.window_active = active;
    return result;
}
