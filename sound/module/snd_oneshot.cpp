// One-shot effects: a WAVE file played once at its own full volume and freed when it has
// finished, watched by a 200 ms timer. The timer only looks at the buffer's status; the free is
// posted to the main window, whose procedure does it under the music lock, since the effect table
// belongs to the window thread.
#include <atomic>

#include "display/zr_dsp.h"
#include "platform/pl_timer.h"
#include "sound/module/snd_internal.h"

namespace {

struct OneShot {
    std::atomic<ZR_SOUND_EFFECT *> effect{nullptr};
    std::atomic<bool> posted{false};
    bool taken = false;  // window thread: the slot is in use (from before the effect is loaded)
};

OneShot g_slots[ZR_SND_ONESHOT_SLOTS];

void release_slot(int slot) {
    OneShot &s = g_slots[slot];
    ZR_SOUND_EFFECT *e = s.effect.exchange(nullptr);
    if (e) {
        pl::timer().kill(e->timer_id);  // waits for a running call
        zr_snd_effect_stop(e);
        zr_snd_effect_free(e);
    }
    s.posted = false;
    s.taken = false;
}

}  // namespace

int zr_snd_effect_play_once(const char *file) {
    int slot = -1;
    for (int i = 0; i < ZR_SND_ONESHOT_SLOTS && slot < 0; ++i)
        if (!g_slots[i].taken) slot = i;
    if (slot < 0) return 1;
    ZR_SOUND_EFFECT *e = zr_snd_effect_load(file);
    if (!e) return 1;
    g_slots[slot].taken = true;
    g_slots[slot].posted = false;
    zr_snd_effect_set_volume(e, 100);
    zr_snd_effect_play(e, 0, 0);
    g_slots[slot].effect = e;
    e->timer_id = pl::timer().start_periodic(200, zr_snd_effect_once_timer,
                                             reinterpret_cast<void *>(static_cast<std::intptr_t>(slot + 1)));
    if (!e->timer_id) {
        release_slot(slot);
        return 1;
    }
    return 0;
}

void zr_snd_effect_once_timer(std::uint32_t, void *user) {
    auto slot = static_cast<int>(reinterpret_cast<std::intptr_t>(user)) - 1;
    if (slot < 0 || slot >= ZR_SND_ONESHOT_SLOTS) return;
    OneShot &s = g_slots[slot];
    ZR_SOUND_EFFECT *e = s.effect.load();
    if (!e || s.posted) return;
    std::uint32_t st = 0;
    if (pl::audio().status(e->buffer, &st) == pl::DsResult::ok &&
        (st & (pl::dss::playing | pl::dss::looping)))
        return;
    s.posted = true;
    pl::win().post_message(g_zr_dsp_window, ZR_SND_WM_ONESHOT_DONE, static_cast<pl::WParam>(slot), 0);
}

void snd_oneshot_done(int slot) {
    if (slot < 0 || slot >= ZR_SND_ONESHOT_SLOTS || !g_slots[slot].posted) return;
    SndLock lock;
    release_slot(slot);
}

void snd_oneshot_shutdown() {
    SndLock lock;
    for (int i = 0; i < ZR_SND_ONESHOT_SLOTS; ++i) release_slot(i);
}
