// The shared sound-buffer model and mixer of both back ends.
#include "platform/audio_mixer.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "platform/handle_table.h"

namespace pl {

// Positive volumes are held at unity, so this function never amplifies. For example, -600 gives
// 10^-0.3 x 65536, which rounds to 32846.
std::int32_t audio_gain_q16(std::int32_t hundredths_db) {
    if (hundredths_db <= kVolumeMin) return 0;
    if (hundredths_db >= 0) return 65536;
    // The divisor is 20 dB per factor of ten in amplitude times 100 hundredths per dB.
    return static_cast<std::int32_t>(std::lround(std::pow(10.0, hundredths_db / 2000.0) * 65536.0));
}

namespace {

// Bounds the accumulator to 2048 entries however many frames a caller asks for.
constexpr int kMixPiece = 1024;  // device frames summed at a time

// The mixer derives its strides from bits and channels, while byte offsets and frame counts use
// block_align, so the two must agree: 16-bit stereo needs exactly 4.
bool valid_pcm(const WaveFormat &f) {
    return f.tag == 1 && (f.channels == 1 || f.channels == 2) && (f.bits == 8 || f.bits == 16) &&
           f.block_align == f.channels * f.bits / 8 && f.rate >= 100 && f.rate <= 200000;
}

// Brings either width to the signed 16-bit range. Unsigned 8-bit is centred on 128, so 0 becomes
// -32768, 128 becomes 0 and 255 becomes 32512. The 16-bit case joins low byte then high byte, so
// neither alignment nor host byte order matters.
template <int Bits>
inline std::int32_t sample_at(const std::uint8_t *p) {
    if constexpr (Bits == 8)
        return (static_cast<std::int32_t>(p[0]) - 128) << 8;
    else
        return static_cast<std::int16_t>(static_cast<std::uint16_t>(p[0] | (p[1] << 8)));
}

// Adds `frames` device frames of one buffer, starting at frame `pos` with fraction `frac` (32 bits)
// and stepping by `step` (32.32); returns the device frames done (fewer when a one-shot ends).
template <int Bits, int Channels>
std::uint32_t mix_span(const std::uint8_t *data, std::uint32_t length, bool looping, std::uint64_t pos,
                       std::uint64_t frac, std::uint64_t step, std::int32_t gl, std::int32_t gr,
                       std::int32_t *acc, std::uint32_t frames, bool *ended) {
    constexpr int frame_bytes = Bits / 8 * Channels;
    constexpr int sample_bytes = Bits / 8;
    // With a whole step and no starting fraction, frac stays 0 for the entire span, so
    // interpolation can be skipped throughout.
    const bool unity_step = step == (std::uint64_t{1} << 32) && frac == 0;
    for (std::uint32_t i = 0; i < frames; ++i) {
        const std::uint8_t *a = data + pos * frame_bytes;
        std::int32_t l, r;
        if (unity_step) {
            l = sample_at<Bits>(a);
            r = Channels == 2 ? sample_at<Bits>(a + sample_bytes) : l;
        } else {
            // The last frame has no successor in the data: a loop interpolates towards frame 0, a
            // one-shot holds its last frame instead of reading past the end.
            std::uint64_t next = pos + 1 < length ? pos + 1 : (looping ? 0 : pos);
            const std::uint8_t *b = data + next * frame_bytes;
            // The top 16 bits of the fraction weight the next frame. With frac 0x80000000, f is
            // 32768, so samples 100 and 300 give 100 + (200 x 32768 >> 16) = 200. The product is
            // 64-bit because a full-scale difference would overflow 32 bits.
            std::int64_t f = static_cast<std::int64_t>(frac >> 16);
            std::int32_t al = sample_at<Bits>(a), bl = sample_at<Bits>(b);
            l = al + static_cast<std::int32_t>(((bl - al) * f) >> 16);
            if (Channels == 2) {
                std::int32_t ar = sample_at<Bits>(a + sample_bytes), br = sample_at<Bits>(b + sample_bytes);
                r = ar + static_cast<std::int32_t>(((br - ar) * f) >> 16);
            } else {
                r = l;
            }
        }
        // Sums stay unclamped here, so that a later buffer of opposite sign can still bring an
        // overshoot back into range.
        acc[2 * i] += static_cast<std::int32_t>((static_cast<std::int64_t>(l) * gl) >> 16);
        acc[2 * i + 1] += static_cast<std::int32_t>((static_cast<std::int64_t>(r) * gr) >> 16);
        // The carry out of the low 32 bits moves the frame position. At 22050 Hz the step is
        // 0x80000000, so the position advances one frame for every two device frames.
        std::uint64_t sum = frac + step;
        pos += sum >> 32;
        frac = sum & 0xFFFFFFFFu;
        if (pos >= length) {
            if (!looping) {
                *ended = true;
                // Frame i has already been added, so it counts as done.
                return i + 1;
            }
            // A remainder, not one subtraction, because a high rate on a very short loop can pass
            // several laps in one step.
            pos %= length;
        }
    }
    return frames;
}

// A buffer in the device format steps one frame per device frame: whole runs up to the buffer's
// end are added at a time, sample for sample at unity gain.
std::uint32_t mix_device_format(const std::uint8_t *data, std::uint32_t length, bool looping,
                                std::uint64_t pos, std::int32_t gl, std::int32_t gr, std::int32_t *acc,
                                std::uint32_t frames, bool *ended) {
    std::uint32_t done = 0;
    while (done < frames) {
        // Requires pos < length on entry, which keeps each run at one frame or more and makes the
        // loop advance.
        auto run = static_cast<std::uint32_t>(std::min<std::uint64_t>(frames - done, length - pos));
        const std::uint8_t *src = data + pos * 4;
        std::int32_t *a = acc + 2 * static_cast<std::size_t>(done);
        if (gl == 65536 && gr == 65536) {
            for (std::uint32_t k = 0; k < 2 * run; ++k) {
                std::int16_t v;
                // Copying the bytes avoids any alignment demand on the buffer, but reads them in
                // host order, which is why the caller checks for a little-endian host.
                std::memcpy(&v, src + 2 * k, 2);
                a[k] += v;
            }
        } else {
            for (std::uint32_t k = 0; k < run; ++k) {
                std::int16_t l, r;
                std::memcpy(&l, src + 4 * k, 2);
                std::memcpy(&r, src + 4 * k + 2, 2);
                a[2 * k] += static_cast<std::int32_t>((static_cast<std::int64_t>(l) * gl) >> 16);
                a[2 * k + 1] += static_cast<std::int32_t>((static_cast<std::int64_t>(r) * gr) >> 16);
            }
        }
        done += run;
        pos += run;
        if (pos >= length) {
            if (!looping) {
                *ended = true;
                return done;
            }
            pos = 0;
        }
    }
    return done;
}

}  // namespace

// By default no call is made to fail; a back end can override this to pick calls by name.
bool MixerAudio::fault(const char *) {
    return false;
}
std::uint32_t MixerAudio::caps_bits() {
    return dscaps::primary_16bit | dscaps::primary_stereo;
}
// Applies only to the primary's format. Secondary buffers may use any rate that valid_pcm allows.
bool MixerAudio::accepts_rate(std::uint32_t rate) {
    return rate == 44100 || rate == 22050 || rate == 11025;
}

// The pointer refers into bufs_, so it must not be kept across an unlock or the addition of a
// buffer. Callers treat null as an unknown handle.
MixerAudio::Buf *MixerAudio::find(SoundBuffer b) {
    return handle_find(bufs_, b.v);
}

// Computes the position on demand, rounded down to a whole frame: base 10 and count 100 at 22050
// Hz give 10 + 50 = 60. The base alone may be negative after mix_one has taken whole laps off it.
std::uint32_t MixerAudio::cursor_frame(const Buf &r) const {
    if (r.frames == 0) return 0;
    std::int64_t f = r.base + static_cast<std::int64_t>(r.count * r.rate / kDeviceRate);
    if (f < 0) f = 0;
    return static_cast<std::uint32_t>(f % r.frames);
}

// Restarts the count, which also drops any fraction of a frame. A frame equal to the length wraps
// to 0.
void MixerAudio::set_cursor(Buf &r, std::uint32_t frame) {
    r.base = r.frames ? frame % r.frames : 0;
    r.count = 0;
}

// Derives position and fraction afresh from base and count on each call, so the rounding of the
// 32.32 step does not build up from one piece to the next.
void MixerAudio::mix_one(Buf &r, std::int32_t *acc, std::uint32_t frames) {
    if (r.frames == 0 || r.lost) return;
    std::uint64_t advanced = r.count * r.rate;
    std::int64_t ipos = r.base + static_cast<std::int64_t>(advanced / kDeviceRate);
    std::uint64_t rem = advanced % kDeviceRate;
    // The remainder is below the device rate, so the shift fits in 64 bits. At 11025 Hz with count
    // 3, 33075 / 44100 is 0.75, giving 0xC0000000.
    std::uint64_t frac = (rem << 32) / kDeviceRate;
    // mix_span's truncated step can stop just short of the end that the exact count reaches, so a
    // one-shot may turn out to be finished only here.
    if (ipos >= static_cast<std::int64_t>(r.frames)) {
        if (!r.looping) {
            r.playing = false;
            set_cursor(r, 0);
            return;
        }
        ipos %= r.frames;
    }
    std::uint64_t step = (static_cast<std::uint64_t>(r.rate) << 32) / kDeviceRate;
    std::int32_t gl = r.gain_l, gr = r.gain_r;
    bool ended = false;
    std::uint32_t done;
    const std::uint8_t *d = r.data.data();
    auto pos = static_cast<std::uint64_t>(ipos);
    // Equal rates make the remainder 0, so this path needs no fraction.
    if (std::endian::native == std::endian::little && r.format.bits == 16 && r.format.channels == 2 &&
        r.rate == kDeviceRate)
        done = mix_device_format(d, r.frames, r.looping, pos, gl, gr, acc, frames, &ended);
    else if (r.format.bits == 8)
        done = r.format.channels == 1
                   ? mix_span<8, 1>(d, r.frames, r.looping, pos, frac, step, gl, gr, acc, frames, &ended)
                   : mix_span<8, 2>(d, r.frames, r.looping, pos, frac, step, gl, gr, acc, frames, &ended);
    else
        done = r.format.channels == 1
                   ? mix_span<16, 1>(d, r.frames, r.looping, pos, frac, step, gl, gr, acc, frames, &ended)
                   : mix_span<16, 2>(d, r.frames, r.looping, pos, frac, step, gl, gr, acc, frames, &ended);
    // A finished one-shot is rewound, so the next play starts at its beginning.
    if (ended) {
        r.playing = false;
        set_cursor(r, 0);
        return;
    }
    r.count += done;
    // Keep the start frame within one lap so that the products stay small.
    std::int64_t now = r.base + static_cast<std::int64_t>(r.count * r.rate / kDeviceRate);
    // Whole laps come off the base rather than the count, which keeps the fraction held in count x
    // rate. With 100 frames, base 0 and a current frame of 250, the base becomes -200 and the
    // cursor still reads 50.
    if (now >= static_cast<std::int64_t>(r.frames)) r.base -= (now / r.frames) * r.frames;
}

// The conditions under which output samples equal the stored bytes. It tests the resulting gains,
// so volume and pan are both covered.
bool MixerAudio::unity_device_format(const Buf &r) {
    return std::endian::native == std::endian::little && r.format.bits == 16 && r.format.channels == 2 &&
           r.rate == kDeviceRate && r.gain_l == 65536 && r.gain_r == 65536;
}

// The one buffer playing is copied, since a single source at unity neither scales nor saturates.
void MixerAudio::copy_sole(Buf &r, std::int16_t *out, std::uint32_t frames) {
    std::uint64_t pos = static_cast<std::uint64_t>(cursor_frame(r));
    std::uint32_t done = 0;
    while (done < frames) {
        auto run = static_cast<std::uint32_t>(std::min<std::uint64_t>(frames - done, r.frames - pos));
        std::memcpy(out + 2 * static_cast<std::size_t>(done), r.data.data() + pos * 4, run * 4u);
        done += run;
        pos += run;
        if (pos < r.frames) continue;
        if (!r.looping) {
            // Nothing has cleared out on this path, so the rest after a one-shot's end must be
            // silenced here.
            std::memset(out + 2 * static_cast<std::size_t>(done), 0, (frames - done) * 4u);
            r.playing = false;
            set_cursor(r, 0);
            return;
        }
        pos = 0;
    }
    // One buffer frame per device frame leaves no fraction to lose, so the cursor can be rebased
    // outright.
    set_cursor(r, static_cast<std::uint32_t>(pos));
}

// Chooses among silence, a straight copy and a full mix. The first two write straight to out and
// skip the accumulator; primary buffers contribute no sound in any of them.
void MixerAudio::mix_locked(std::int16_t *out, std::uint32_t frames) {
    Buf *sole = nullptr;
    int playing = 0;
    for (Buf &r : bufs_)
        if (r.alive && !r.primary && r.playing && !r.lost && r.frames) {
            sole = &r;
            ++playing;
        }
    if (playing == 0) {
        std::memset(out, 0, frames * 4u);
        return;
    }
    if (playing == 1 && unity_device_format(*sole)) {
        copy_sole(*sole, out, frames);
        return;
    }
    while (frames > 0) {
        std::uint32_t n = std::min<std::uint32_t>(frames, kMixPiece);
        // Each piece must start from zero, since mix_one only adds. The vector's storage is reused
        // between pieces.
        acc_.assign(2 * static_cast<std::size_t>(n), 0);
        for (Buf &r : bufs_)
            if (r.alive && !r.primary && r.playing) mix_one(r, acc_.data(), n);
        // Saturation happens once, after all buffers are summed: 30000 + 10000 becomes 32767
        // instead of wrapping negative.
        for (std::uint32_t i = 0; i < 2 * n; ++i)
            out[i] = static_cast<std::int16_t>(std::clamp(acc_[i], -32768, 32767));
        out += 2 * n;
        frames -= n;
    }
}

DsResult MixerAudio::create_device() {
    {
        std::lock_guard<std::mutex> g(mutex_);
        if (fault("ds.create_device") || open_) return DsResult::failed;
    }
    // Runs between the two locked sections because the hook must be called without the mutex. The
    // model is marked open only once it succeeds.
    if (!device_open()) return DsResult::failed;
    std::lock_guard<std::mutex> g(mutex_);
    open_ = true;
    primary_playing_ = false;
    return DsResult::ok;
}

// The window is only checked for being nonzero; it is not stored.
DsResult MixerAudio::set_cooperative(Wnd w) {
    std::lock_guard<std::mutex> g(mutex_);
    if (!open_ || fault("ds.set_cooperative") || w.v == 0) return DsResult::failed;
    return DsResult::ok;
}

DsResult MixerAudio::caps(std::uint32_t *flags) {
    std::lock_guard<std::mutex> g(mutex_);
    if (!open_ || !flags || fault("ds.caps")) return DsResult::failed;
    *flags = caps_bits();
    return DsResult::ok;
}

DsResult MixerAudio::create_buffer(std::uint32_t flags, std::uint32_t bytes, const WaveFormat *format,
                                   SoundBuffer *out) {
    std::lock_guard<std::mutex> g(mutex_);
    // Mixes what is already due before the state changes, so those frames are produced from the
    // old state. The other calls that touch playback do the same.
    catch_up();
    if (!out) return DsResult::failed;
    *out = SoundBuffer{};
    if (!open_ || fault("ds.create_buffer")) return DsResult::failed;
    bool primary = flags & dsb::primary;
    if (primary) {
        // A primary buffer owns no samples and gets its format later through set_format. Only one
        // may be alive at a time.
        if (bytes != 0 || format) return DsResult::failed;
        for (Buf &r : bufs_)
            if (r.alive && r.primary) return DsResult::failed;
    } else {
        // The size must be a nonzero whole number of frames: 10 bytes of 16-bit stereo is refused
        // because a frame takes 4.
        if (!format || !valid_pcm(*format) || bytes == 0 || bytes % format->block_align)
            return DsResult::failed;
    }
    std::uint32_t h = handle_add(bufs_);
    if (!h) return DsResult::failed;
    Buf &r = *find(SoundBuffer{h});
    r.primary = primary;
    r.flags = flags;
    if (!primary) {
        r.format = *format;
        r.frames = bytes / format->block_align;
        r.rate = format->rate;
        try {
            // Silence is the midpoint 0x80 for unsigned 8-bit samples and 0 for signed 16-bit.
            r.data.assign(bytes, format->bits == 8 ? 0x80 : 0);
            r.staging.assign(bytes, 0);
        } catch (...) {
            // If memory runs out, the new record is given up and the call reports failure instead
            // of letting the exception escape.
            r.alive = false;
            return DsResult::failed;
        }
    }
    *out = SoundBuffer{h};
    return DsResult::ok;
}

DsResult MixerAudio::set_format(SoundBuffer b, const WaveFormat &format) {
    std::lock_guard<std::mutex> g(mutex_);
    Buf *r = find(b);
    if (!r || !r->primary || fault("ds.set_format") || !valid_pcm(format) || !accepts_rate(format.rate))
        return DsResult::failed;
    // The format is only recorded: mixing skips the primary and keeps producing the device rate.
    r->format = format;
    return DsResult::ok;
}

DsResult MixerAudio::play(SoundBuffer b, bool looping) {
    bool start_device = false;
    {
        std::lock_guard<std::mutex> g(mutex_);
        catch_up();
        Buf *r = find(b);
        if (!r || fault("ds.play")) return DsResult::failed;
        if (r->lost) return DsResult::buffer_lost;
        if (r->primary) {
            // Only the change from stopped to playing starts the device, so a repeated play does
            // not run it again. The flag carries that decision out of the locked block.
            start_device = !primary_playing_;
            primary_playing_ = true;
            catch_up();  // the clock of the device starts now
        } else {
            // A buffer already playing keeps its position and just takes the new looping flag.
            if (!r->playing) {
                // Resume from the cursor where it stopped.
                std::uint32_t at = cursor_frame(*r);
                set_cursor(*r, at);
            }
            r->looping = looping;
            r->playing = true;
        }
    }
    if (start_device) device_run(true);
    return DsResult::ok;
}

DsResult MixerAudio::stop(SoundBuffer b) {
    bool stop_device = false;
    {
        std::lock_guard<std::mutex> g(mutex_);
        catch_up();
        Buf *r = find(b);
        if (!r || fault("ds.stop")) return DsResult::failed;
        if (r->primary) {
            stop_device = primary_playing_;
            primary_playing_ = false;
            // catch_up runs on both sides of the flag change, so the hook sees the state before
            // and after it.
            catch_up();
        } else if (r->playing) {
            // Folds the elapsed frames into the base, so a later play continues from here.
            set_cursor(*r, cursor_frame(*r));
            r->playing = false;
        }
    }
    if (stop_device) device_run(false);
    return DsResult::ok;
}

DsResult MixerAudio::set_position(SoundBuffer b, std::uint32_t bytes) {
    std::lock_guard<std::mutex> g(mutex_);
    catch_up();
    Buf *r = find(b);
    if (!r || r->primary || fault("ds.set_position") || bytes > r->data.size()) return DsResult::failed;
    // An offset inside a frame rounds down, so byte 10 with 4-byte frames is frame 2. An offset
    // equal to the size is accepted and wraps to the start.
    set_cursor(*r, bytes / r->format.block_align);
    return DsResult::ok;
}

DsResult MixerAudio::position(SoundBuffer b, std::uint32_t *play_cursor) {
    std::lock_guard<std::mutex> g(mutex_);
    catch_up();
    Buf *r = find(b);
    if (!r || r->primary || !play_cursor || fault("ds.position")) return DsResult::failed;
    *play_cursor = cursor_frame(*r) * r->format.block_align;
    return DsResult::ok;
}

// Hands out up to two pieces of the staging copy, treating the buffer as a ring. With size 1000,
// offset 900 and 300 bytes, p1 covers the last 100 bytes and p2 the first 200. A second lock is
// refused until unlock.
DsResult MixerAudio::lock(SoundBuffer b, std::uint32_t offset, std::uint32_t bytes, LockedRegion *out) {
    std::lock_guard<std::mutex> g(mutex_);
    catch_up();
    Buf *r = find(b);
    if (!out) return DsResult::failed;
    *out = LockedRegion{};
    if (!r || r->primary || r->locked || fault("ds.lock")) return DsResult::failed;
    // The lost mark stays until restore clears it, and meanwhile the buffer is left out of the
    // mix.
    if (fault("ds.lock_lost") || device_lost()) r->lost = true;
    if (r->lost) return DsResult::buffer_lost;
    auto size = static_cast<std::uint32_t>(r->data.size());
    if (bytes == 0 || bytes > size || offset >= size) return DsResult::failed;
    // Staging starts as a full copy, so bytes the caller leaves unwritten go back unchanged at
    // unlock.
    std::memcpy(r->staging.data(), r->data.data(), size);
    std::uint32_t first = std::min(bytes, size - offset);
    out->p1 = r->staging.data() + offset;
    out->n1 = first;
    if (first < bytes) {
        out->p2 = r->staging.data();
        out->n2 = bytes - first;
    }
    r->locked = true;
    r->lock_offset = offset;
    r->lock_bytes = bytes;
    return DsResult::ok;
}

// The mixer reads data, not staging, so writes are not heard until they are copied here. The sizes
// come from the recorded lock, not from the region, so the whole locked span is copied even if the
// caller reports less.
DsResult MixerAudio::unlock(SoundBuffer b, const LockedRegion &region) {
    std::lock_guard<std::mutex> g(mutex_);
    catch_up();
    Buf *r = find(b);
    if (!r || !r->locked || region.p1 != r->staging.data() + r->lock_offset) return DsResult::failed;
    // Cleared before the fault check, so even an unlock made to fail ends the lock; the staged
    // bytes are then not copied.
    r->locked = false;
    if (fault("ds.unlock")) return DsResult::failed;
    auto size = static_cast<std::uint32_t>(r->data.size());
    std::uint32_t first = std::min(r->lock_bytes, size - r->lock_offset);
    std::memcpy(r->data.data() + r->lock_offset, r->staging.data() + r->lock_offset, first);
    if (first < r->lock_bytes) std::memcpy(r->data.data(), r->staging.data(), r->lock_bytes - first);
    return DsResult::ok;
}

// Clears only the lost mark; samples, cursor and playing state are kept.
DsResult MixerAudio::restore(SoundBuffer b) {
    {
        std::lock_guard<std::mutex> g(mutex_);
        Buf *r = find(b);
        if (!r || fault("ds.restore")) return DsResult::failed;
        if (!device_lost()) {
            r->lost = false;
            return DsResult::ok;
        }
    }
    if (!device_reopen()) return DsResult::failed;
    std::lock_guard<std::mutex> g(mutex_);
    // The handle is looked up again because the mutex was free during the reopen, when the buffer
    // could have been released.
    Buf *r = find(b);
    if (!r) return DsResult::failed;
    r->lost = false;
    return DsResult::ok;
}

// Must follow any change of volume or pan, since the mixer reads only the two gains. Volume -600
// with pan -600 gives 32846 on the left and 32846 x 32846 >> 16 = 16462 on the right.
void MixerAudio::update_gains(Buf &r) {
    std::int32_t g0 = audio_gain_q16(r.volume);
    std::int32_t l = r.pan > 0 ? audio_gain_q16(-r.pan) : 65536;
    std::int32_t rr = r.pan < 0 ? audio_gain_q16(r.pan) : 65536;
    r.gain_l = static_cast<std::int32_t>((static_cast<std::int64_t>(g0) * l) >> 16);
    r.gain_r = static_cast<std::int32_t>((static_cast<std::int64_t>(g0) * rr) >> 16);
}

// Needs the control flag given at creation, and refuses out-of-range values instead of clamping
// them.
DsResult MixerAudio::set_volume(SoundBuffer b, std::int32_t v) {
    std::lock_guard<std::mutex> g(mutex_);
    catch_up();
    Buf *r = find(b);
    if (!r || r->primary || !(r->flags & dsb::ctrl_volume) || fault("ds.set_volume") || v < kVolumeMin ||
        v > kVolumeMax)
        return DsResult::failed;
    r->volume = v;
    update_gains(*r);
    return DsResult::ok;
}

DsResult MixerAudio::set_pan(SoundBuffer b, std::int32_t pan) {
    std::lock_guard<std::mutex> g(mutex_);
    catch_up();
    Buf *r = find(b);
    if (!r || r->primary || !(r->flags & dsb::ctrl_pan) || fault("ds.set_pan") || pan < kPanLeft ||
        pan > kPanRight)
        return DsResult::failed;
    r->pan = pan;
    update_gains(*r);
    return DsResult::ok;
}

DsResult MixerAudio::set_frequency(SoundBuffer b, std::uint32_t rate) {
    std::lock_guard<std::mutex> g(mutex_);
    catch_up();
    Buf *r = find(b);
    if (!r || r->primary || !(r->flags & dsb::ctrl_frequency) || fault("ds.set_frequency"))
        return DsResult::failed;
    if (rate == 0) rate = r->format.rate;  // 0 goes back to the format's own rate
    if (rate < 100 || rate > 200000) return DsResult::failed;
    // The count is converted at the current rate, so it must be folded in before the rate changes.
    // Otherwise 44100 device frames played at 22050 Hz would jump from frame 22050 to 44100 when
    // the rate doubles.
    set_cursor(*r, cursor_frame(*r));
    r->rate = rate;
    return DsResult::ok;
}

DsResult MixerAudio::status(SoundBuffer b, std::uint32_t *bits) {
    std::lock_guard<std::mutex> g(mutex_);
    catch_up();
    Buf *r = find(b);
    if (!r || !bits || fault("ds.status")) return DsResult::failed;
    // A primary's playing state lives in the mixer, not in its record, and a playing primary is
    // reported as looping whatever play was passed.
    bool playing = r->primary ? primary_playing_ : r->playing;
    *bits = (playing ? dss::playing : 0) | (playing && (r->primary || r->looping) ? dss::looping : 0);
    return DsResult::ok;
}

// Releasing a playing primary also stops the device, after the lock is dropped. Secondary buffers
// keep their records and positions.
int MixerAudio::release(SoundBuffer b) {
    bool stop_device = false;
    {
        std::lock_guard<std::mutex> g(mutex_);
        catch_up();
        Buf *r = find(b);
        if (!r || fault("ds.release")) return -1;
        if (r->primary) {
            stop_device = primary_playing_;
            primary_playing_ = false;
            catch_up();
        }
        kill(*r);
    }
    if (stop_device) device_run(false);
    return 0;
}

int MixerAudio::release_device() {
    {
        std::lock_guard<std::mutex> g(mutex_);
        catch_up();
        if (!open_ || fault("ds.release_device")) return -1;
        // Records are cleared before the device closes, so a mix made in between finds nothing
        // playing and yields silence.
        for (Buf &r : bufs_)
            if (r.alive) kill(r);
        open_ = false;
        primary_playing_ = false;
    }
    device_close();
    return 0;
}

// Assigning a fresh record frees the samples and staging, which ends the validity of any region
// still locked, and would also reset the generation, so that is saved around it.
void MixerAudio::kill(Buf &r) {
    std::uint32_t gen = r.gen;
    r = Buf{};
    r.gen = gen;
}

// The caller holds mutex_. Unlike kill, this removes the slots themselves, generations included.
void MixerAudio::forget_all_locked() {
    bufs_.clear();
    open_ = false;
    primary_playing_ = false;
}

int MixerAudio::buffer_count() {
    std::lock_guard<std::mutex> g(mutex_);
    int n = 0;
    for (const Buf &r : bufs_) n += r.alive;
    return n;
}

}  // namespace pl
