// The sound-buffer model and mixer that both back ends share. The device plays 44100 Hz signed
// 16-bit stereo; every playing secondary buffer (8-bit unsigned or 16-bit signed, mono or stereo,
// any rate) is resampled to it by linear interpolation with a 32.32 step, scaled by its volume
// (gain 10^(hundredths/2000), -10000 silent) and its pan (which attenuates only the opposite
// channel), and added in; the sum saturates. A buffer in the device format at volume 0 and pan 0
// comes out bit for bit.
//
// A buffer's play cursor is exact: its start frame plus (device frames mixed since) x rate / 44100,
// in whole frames. One mutex guards every record; a back end mixes with mix_locked() while holding
// it and never calls into its device while holding it (the device's own thread may be waiting for
// the lock in its callback).
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/pl_audio.h"

namespace pl {

// The gain of a volume in hundredths of a decibel, in 16.16 fixed point (65536 at 0, 0 at -10000).
std::int32_t audio_gain_q16(std::int32_t hundredths_db);

class MixerAudio : public AudioService {
  public:
    DsResult create_device() override;
    DsResult set_cooperative(Wnd w) override;
    DsResult caps(std::uint32_t *flags) override;
    DsResult create_buffer(std::uint32_t flags, std::uint32_t bytes, const WaveFormat *format,
                           SoundBuffer *out) override;
    DsResult set_format(SoundBuffer primary, const WaveFormat &format) override;
    DsResult play(SoundBuffer b, bool looping) override;
    DsResult stop(SoundBuffer b) override;
    DsResult set_position(SoundBuffer b, std::uint32_t bytes) override;
    DsResult position(SoundBuffer b, std::uint32_t *play_cursor) override;
    DsResult lock(SoundBuffer b, std::uint32_t offset, std::uint32_t bytes, LockedRegion *out) override;
    DsResult unlock(SoundBuffer b, const LockedRegion &region) override;
    DsResult restore(SoundBuffer b) override;
    DsResult set_volume(SoundBuffer b, std::int32_t hundredths_db) override;
    DsResult set_pan(SoundBuffer b, std::int32_t pan) override;
    DsResult set_frequency(SoundBuffer b, std::uint32_t rate) override;
    DsResult status(SoundBuffer b, std::uint32_t *bits) override;
    int release(SoundBuffer b) override;
    int release_device() override;

    // Live secondary and primary buffers.
    int buffer_count();

  protected:
    struct Buf {
        std::uint32_t gen = 0;
        bool alive = false;
        bool primary = false;
        std::uint32_t flags = 0;
        WaveFormat format;
        std::uint32_t frames = 0;
        std::vector<std::uint8_t> data, staging;  // a lock hands out the staging copy
        bool playing = false, looping = false, lost = false, locked = false;
        std::int64_t base = 0;    // frame at the last position change
        std::uint64_t count = 0;  // device frames mixed since
        std::uint32_t rate = 0;
        std::int32_t volume = 0, pan = 0, gain_l = 65536, gain_r = 65536;
        std::uint32_t lock_offset = 0, lock_bytes = 0;
    };

    // Back-end hooks. Those marked "locked" run with mutex_ held; the others without it.
    virtual bool fault(const char *call);           // locked: the named call is to fail
    virtual bool device_open() = 0;                 // unlocked
    virtual void device_close() = 0;                // unlocked
    virtual void device_run(bool running) = 0;      // unlocked: the primary started/stopped
    virtual void catch_up() {}                      // locked: mix what is due before a call
    virtual std::uint32_t caps_bits();              // locked
    virtual bool accepts_rate(std::uint32_t rate);  // locked
    virtual bool device_lost() { return false; }    // locked
    virtual bool device_reopen() { return true; }   // unlocked

    // Mixes `frames` device frames of every playing secondary buffer into out (interleaved stereo)
    // and advances each one's cursor. Caller holds mutex_.
    void mix_locked(std::int16_t *out, std::uint32_t frames);
    bool primary_playing_locked() const { return primary_playing_; }
    // Drops every buffer and closes the model without calling the device (the headless reset).
    void forget_all_locked();

    std::mutex mutex_;

  private:
    Buf *find(SoundBuffer b);
    std::uint32_t cursor_frame(const Buf &r) const;
    void set_cursor(Buf &r, std::uint32_t frame);
    void mix_one(Buf &r, std::int32_t *acc, std::uint32_t frames);
    static void update_gains(Buf &r);
    static bool unity_device_format(const Buf &r);
    void copy_sole(Buf &r, std::int16_t *out, std::uint32_t frames);
    static void kill(Buf &r);  // the record is free; its slot keeps the generation

    std::vector<Buf> bufs_;
    std::vector<std::int32_t> acc_;
    bool open_ = false;
    bool primary_playing_ = false;
};

// The shared mixer with no device behind it, mixed by hand: what a device callback runs, for
// offline renders (the data-tree builder's loudness check) and the benchmarks.
class ManualAudio final : public MixerAudio {
  public:
    void mix(std::int16_t *out, std::uint32_t frames) {
        std::lock_guard<std::mutex> g(mutex_);
        mix_locked(out, frames);
    }

  protected:
    bool device_open() override { return true; }
    void device_close() override {}
    void device_run(bool) override {}
};

}  // namespace pl
