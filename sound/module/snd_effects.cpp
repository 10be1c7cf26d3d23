// Sound effects: each WAVE file in a static buffer of its own, the module's table of loaded
// effects with their own volumes, and the play, stop, volume, pan, status and free operations.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "foundation/zr_mem.h"
#include "foundation/zr_sink.h"
#include "sound/module/snd_internal.h"

namespace {

// The first table entry that holds the effect, or -1.
int entry_of(const ZR_SOUND_EFFECT *e) {
    for (int i = 0; i < g_snd.effect_capacity; ++i)
        if (g_snd.effects[i] == e) return i;
    return -1;
}

// Grows both tables by 10 zeroed entries; false (tables as they were) with the box on failure.
bool grow_tables() {
    int n = g_snd.effect_capacity + 10;
    auto *e = static_cast<ZR_SOUND_EFFECT **>(zr_mem_realloc(g_snd.effects, n * sizeof(ZR_SOUND_EFFECT *)));
    if (!e) {
        snd_box("Sound effect buffer reallocation error", "Sound Effects Disabled");
        return false;
    }
    // Stored at once, because a successful realloc may have freed the old block. If the second
    // table then fails, g_snd.effects must already point at the new one.
    g_snd.effects = e;
    // Realloc leaves the added part unset, and entry_of(nullptr) finds free places by their null
    // pointer.
    std::fill(e + g_snd.effect_capacity, e + n, nullptr);
    auto *v = static_cast<std::int32_t *>(zr_mem_realloc(g_snd.effect_volumes, n * sizeof(std::int32_t)));
    if (!v) {
        snd_box("Sound effect volume buffer reallocation error", "Sound Effects Disabled");
        return false;  // the pointer table keeps its larger block; the capacity stays
    }
    g_snd.effect_volumes = v;
    std::fill(v + g_snd.effect_capacity, v + n, 0);
    g_snd.effect_capacity = n;
    return true;
}

// Frees what creation made for a record (its data and its buffer).
void drop_contents(ZR_SOUND_EFFECT *e) {
    if (e->buffer.v) pl::audio().release(e->buffer);
    e->buffer = pl::SoundBuffer{};
    snd_mem_free(e->data);
    e->data = nullptr;
}

// Shared check of the effect calls: it reports a null record or a missing buffer itself, so
// callers just return 0.
bool usable(ZR_SOUND_EFFECT *e) {
    if (!e) {
        snd_report(ZR_SND_MSG_NULL_SOUND);
        return false;
    }
    if (!e->buffer.v) {
        snd_report(ZR_SND_MSG_NO_BUFFER);
        return false;
    }
    return true;
}

}  // namespace

// Turns a volume in percent into hundredths of a decibel, the unit DirectSound uses: 50 gives 2000
// * log10(0.5), cut to -602, and 10 gives -2000. Zero and below are handled first because log10
// has no finite value there.
int zr_snd_attenuation(int e) {
    if (e >= 100) return 0;
    if (e <= 0) return -10000;
    int a = static_cast<int>(2000.0 * std::log10(e * 0.01));
    return std::clamp(a, -10000, 0);
}

// Pan from -100 (left) to 100 (right) in hundredths of a decibel, by which the opposite side is
// lowered: 50 gives 602 and -50 gives -602. The ends are handled first, as they would take the
// logarithm of 0.
int zr_snd_pan_value(int p) {
    if (p <= -100) return -10000;
    if (p >= 100) return 10000;
    if (p == 0) return 0;
    if (p > 0) return std::min(static_cast<int>(-2000.0 * std::log10((100 - p) * 0.01)), 10000);
    return std::max(static_cast<int>(2000.0 * std::log10((100 + p) * 0.01)), -10000);
}

// The effect's own volume is a share of the master volume: 50 of 50 makes 25, which is -1204. The
// division drops fractions, so 1 of 50 becomes 0 and is silent.
int snd_effect_attenuation(int own_volume) {
    if (!g_snd.sound_effects) return -10000;
    return zr_snd_attenuation(own_volume * g_snd.sound_volume / 100);
}

void snd_apply_effect_volumes() {
    int seen = 0;
    // Free entries may lie between used ones, so the walk counts the effects it meets and ends
    // once it has seen them all.
    for (int i = 0; i < g_snd.effect_capacity && seen < g_snd.effect_count; ++i) {
        if (!g_snd.effects[i]) continue;
        ++seen;
        zr_snd_effect_set_volume(g_snd.effects[i], g_snd.effect_volumes[i]);
    }
}

// Loads the file named in the record and copies its samples into a new buffer. After a failure the
// record may still hold data or a buffer, which the caller must free, as zr_snd_effect_load does
// with drop_contents.
int zr_snd_effect_create(ZR_SOUND_EFFECT *e) {
    if (!e) {
        snd_report(ZR_SND_MSG_NULL_SOUND);
        return 0;
    }
    if (!zr_snd_wav_load(e)) {
        snd_report(ZR_SND_MSG_LOAD_WAVE);
        return 0;
    }
    // The description points at the format inside the record itself, so the record must stay at
    // its address while desc is in use.
    e->desc = ZR_SND_BUFFER_DESC{20, pl::dsb::static_ | pl::dsb::ctrl_pan | pl::dsb::ctrl_volume,
                                 e->data_size, &e->format};
    if (!g_snd.device) {
        snd_report(ZR_SND_MSG_NO_DEVICE);
        return 0;
    }
    pl::AudioService &a = pl::audio();
    if (a.create_buffer(e->desc.flags, e->desc.bytes, e->desc.format, &e->buffer) != pl::DsResult::ok) {
        snd_report(ZR_SND_MSG_CREATE_BUFFER);
        return 0;
    }
    pl::LockedRegion r;
    if (a.lock(e->buffer, 0, e->data_size, &r) != pl::DsResult::ok) {
        snd_report(ZR_SND_MSG_LOCK);
        return 0;
    }
    // The lock starts at offset 0 and covers the buffer once, so it does not wrap and the first
    // region holds everything.
    std::memcpy(r.p1, e->data, r.n1);
    if (a.unlock(e->buffer, r) != pl::DsResult::ok) {
        snd_report(ZR_SND_MSG_UNLOCK);
        return 0;
    }
    a.set_volume(e->buffer, snd_effect_attenuation(100));
    return 1;
}

ZR_SOUND_EFFECT *zr_snd_effect_load(const char *file) {
    if (!g_snd.initialised || !g_snd.effects_ok || !file) return nullptr;
    auto *e = static_cast<ZR_SOUND_EFFECT *>(zr_mem_calloc(1, sizeof(ZR_SOUND_EFFECT)));
    if (!e) {
        snd_report(ZR_SND_MSG_ALLOC);
        return nullptr;
    }
    // Checked before the strcpy below, with one byte left for the terminator.
    if (std::strlen(file) >= ZR_SND_NAME_SIZE) {
        // The record's name field holds 127 characters.
        snd_report_detail(ZR_SND_MSG_LOAD_WAVE, file);
        snd_mem_free(e);
        return nullptr;
    }
    std::strcpy(e->file, file);
    if (!zr_snd_effect_create(e)) {
        drop_contents(e);
        snd_mem_free(e);
        return nullptr;
    }
    // Room first: a table with no free entry grows before one is taken.
    if (g_snd.effect_count >= g_snd.effect_capacity && !grow_tables()) {
        drop_contents(e);
        snd_mem_free(e);
        return nullptr;
    }
    // The check above guarantees a free entry, so the index cannot be -1 here.
    int at = entry_of(nullptr);
    g_snd.effects[at] = e;
    g_snd.effect_volumes[at] = 100;
    g_snd.effect_count++;
    // Grows ahead of need: with 10 places, the tenth load makes 20. A failure does not undo this
    // load, as the effect is already stored and the next load tries again.
    if (g_snd.effect_count >= g_snd.effect_capacity) grow_tables();
    return e;
}

int zr_snd_effect_play(ZR_SOUND_EFFECT *e, int, int loop) {
    if (!g_snd.initialised || !usable(e)) return 0;
    pl::AudioService &a = pl::audio();
    // Play continues from the buffer's current position, so it is rewound first; an effect that is
    // already sounding starts over.
    if (a.set_position(e->buffer, 0) != pl::DsResult::ok) {
        snd_report(ZR_SND_MSG_SET_POSITION);
        return 0;
    }
    if (a.play(e->buffer, loop != 0) != pl::DsResult::ok) {
        snd_report(ZR_SND_MSG_PLAY);
        return 0;
    }
    return 1;
}

int zr_snd_effect_play_volume(ZR_SOUND_EFFECT *e, int, int loop, int volume) {
    if (!g_snd.initialised || !usable(e)) return 0;
    pl::AudioService &a = pl::audio();
    if (a.set_position(e->buffer, 0) != pl::DsResult::ok) {
        snd_report(ZR_SND_MSG_SET_POSITION);
        return 0;
    }
    volume = std::clamp(volume, 0, 100);
    int at = entry_of(e);
    // Remembered as the effect's own volume, so a later change of the master volume scales from
    // it. An effect outside the table has only its buffer changed.
    if (at >= 0) g_snd.effect_volumes[at] = volume;
    a.set_volume(e->buffer, snd_effect_attenuation(volume));
    if (a.play(e->buffer, loop != 0) != pl::DsResult::ok) {
        snd_report(ZR_SND_MSG_PLAY);
        return 0;
    }
    return 1;
}

int zr_snd_effect_stop(ZR_SOUND_EFFECT *e) {
    if (!usable(e)) return 0;
    if (pl::audio().stop(e->buffer) != pl::DsResult::ok) {
        snd_report(ZR_SND_MSG_STOP);
        return 0;
    }
    return 1;
}

// Sets the effect's own volume, clamped to 0 to 100, and not the final loudness, which also
// depends on the master volume and the effects switch.
int zr_snd_effect_set_volume(ZR_SOUND_EFFECT *e, int v) {
    if (!g_snd.initialised || !usable(e)) return 0;
    v = std::clamp(v, 0, 100);
    int at = entry_of(e);
    if (at >= 0) g_snd.effect_volumes[at] = v;
    if (pl::audio().set_volume(e->buffer, snd_effect_attenuation(v)) != pl::DsResult::ok) {
        snd_report(ZR_SND_MSG_SET_VOLUME);
        return 0;
    }
    return 1;
}

int zr_snd_effect_set_pan(ZR_SOUND_EFFECT *e, int p) {
    if (!g_snd.initialised || !usable(e)) return 0;
    if (pl::audio().set_pan(e->buffer, zr_snd_pan_value(p)) != pl::DsResult::ok) {
        snd_report(ZR_SND_MSG_SET_PAN);
        return 0;
    }
    return 1;
}

int zr_snd_effect_is_playing(ZR_SOUND_EFFECT *e) {
    if (!g_snd.initialised || !usable(e)) return 0;
    std::uint32_t st = 0;
    if (pl::audio().status(e->buffer, &st) != pl::DsResult::ok) {
        snd_report(ZR_SND_MSG_STATUS);
        return 0;
    }
    return (st & (pl::dss::playing | pl::dss::looping)) ? 1 : 0;
}

// Frees the buffer, the samples and the record. Except for a null argument, the record is gone
// even when 0 is returned, so the caller must drop its pointer in both cases.
int zr_snd_effect_free(ZR_SOUND_EFFECT *e) {
    if (!e) {
        snd_report(ZR_SND_MSG_NULL_SOUND);
        return 0;
    }
    int result = 1;
    pl::AudioService &a = pl::audio();
    if (e->buffer.v) {
        std::uint32_t st = 0;
        if (a.status(e->buffer, &st) == pl::DsResult::ok && (st & pl::dss::playing)) a.stop(e->buffer);
        int refs = a.release(e->buffer);
        e->buffer = pl::SoundBuffer{};
        // Release returns the references left; anything but 0 means the buffer still exists, which
        // is reported while the rest is freed all the same.
        if (refs != 0) {
            snd_report(ZR_SND_MSG_RELEASE);
            result = 0;
        }
    } else {
        snd_report(ZR_SND_MSG_NO_BUFFER);
        result = 0;
    }
    snd_mem_free(e->data);
    e->data = nullptr;
    // The entry is cleared before the record is freed, so that snd_apply_effect_volumes does not
    // reach a dead pointer and the place can be used again.
    for (int i = 0; i < g_snd.effect_capacity; ++i)
        if (g_snd.effects[i] == e) {
            g_snd.effects[i] = nullptr;
            g_snd.effect_count--;
        }
    snd_mem_free(e);
    return result;
}
