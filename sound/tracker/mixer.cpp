// The mixer: every voice is resampled from its signed 8-bit sample into a bus of 32-bit stereo
// frames, with volume changes ramped and released voices faded from their last output so that
// neither clicks. The inner loops are a table indexed by operation group, variant and format.
#include <cstring>

#include "sound/tracker/mod_internal.h"

// Turns the playing voices into one chunk of stereo bus data, then hands the buses to the hooks.
// mod_render_chunk works out each voice's sends, and mod_mix_voice_chunk takes a song voice
// through modulation, then constant, ramped or fading mixing until the chunk is full. Each mixing
// step copies the voice arrays and g_mod_mix into a job, runs a loop on it and saves it back, so a
// voice can stop at any frame and resume there. Bit 0 of a bus's flags decides whether a voice
// stores or adds, and it must be cleared before the first voice of a chunk.
MOD_VOICE_MIX_STATE g_mod_mix;

namespace {

// Mixing parameters of the voice being mixed, set by its update and passed to the mixing steps.
struct MOD_MIX_PARAMS {
    int32_t vl, vr;  // volumes: a source value of -128..127 times these is a frame's contribution
    uint32_t step;   // 16.16
    bool written;    // the target holds data of this chunk: add into it rather than store
};

// Returns the source value in 16.16. Variant 1 runs linearly from prev to cur: prev 10, cur 20 and
// frac 0x8000 give 655360 + 327680 = 983040, which is 15.0. The other case adds the slope from
// prev2 to prev and half the second difference times frac squared. For 8-bit points inner is at
// most 510 * 65535 and fits 32 bits, but its product with frac does not, hence the widening.
inline int32_t interp_value(const MOD_MIX_JOB &j, int variant) {
    if (variant == 1) return (j.prev << 16) - (j.prev - j.cur) * static_cast<int32_t>(j.frac);
    int32_t inner = (j.prev2 + j.cur - 2 * j.prev) * static_cast<int32_t>(j.frac);
    return static_cast<int32_t>((static_cast<int64_t>(j.prev) << 16) +
                                static_cast<int64_t>(j.prev - j.prev2) * j.frac +
                                ((static_cast<int64_t>(inner) * j.frac) >> 17));
}

typedef void (*MOD_MIX_LOOP)(MOD_MIX_JOB &j, int32_t *out, uint32_t n, uint8_t index);

// Groups 0 and 1: n frames at constant volume, adding or storing.
template <bool Add, int Variant>
void mix_n(MOD_MIX_JOB &j, int32_t *out, uint32_t n, uint8_t index) {
    if (n == 0) return;
    int32_t l = 0, r = 0;
    // Holds one source value over several frames and recomputes the products only when the
    // fraction carries. Moving by a single position is enough because variant_for sends steps of
    // 0x10000 and more to variant 3.
    if (Variant == 0) {
        int32_t s = j.data[j.pos];
        int32_t cl = s * j.vl, cr = s * j.vr;
        for (uint32_t i = 0; i < n; ++i, out += 2) {
            mod_mix_put(out, cl, cr, Add);
            l = cl;
            r = cr;
            j.frac += j.step_frac;
            if (j.frac > 0xFFFF) {
                j.frac &= 0xFFFF;
                ++j.pos;
                // The position may now be the end of the sample, so the next value is read only if
                // another frame of this call needs it.
                if (i + 1 < n) {
                    s = j.data[j.pos];
                    cl = s * j.vl;
                    cr = s * j.vr;
                }
            }
        }
    } else if (Variant == 3) {
        for (uint32_t i = 0; i < n; ++i, out += 2) {
            int32_t s = j.data[j.pos];
            l = s * j.vl;
            r = s * j.vr;
            mod_mix_put(out, l, r, Add);
            j.frac += j.step_frac;
            j.pos += j.step_int + (j.frac >> 16);
            j.frac &= 0xFFFF;
        }
    } else {
        j.cur = j.data[j.pos];
        // The points in the job belong to the loop that ran last. After a change of variant or
        // format they are restarted from the current value, which gives a flat start instead of a
        // blend with unrelated history.
        if (index != j.selector) j.prev = j.prev2 = j.cur;
        for (uint32_t i = 0; i < n; ++i, out += 2) {
            int64_t value = interp_value(j, Variant);
            l = static_cast<int32_t>((value * j.vl) >> 16);
            r = static_cast<int32_t>((value * j.vr) >> 16);
            mod_mix_put(out, l, r, Add);
            j.frac += j.step_frac;
            if (j.frac > 0xFFFF) mod_mix_carry(j, Variant);
        }
    }
    // The last frame's contribution is kept because fade_voice starts from it if the voice is
    // released.
    j.last_l = l;
    j.last_r = r;
    j.selector = index;
}

// Groups 2 and 3: one frame at the current volumes.
template <bool Add, int Variant>
void mix_one(MOD_MIX_JOB &j, int32_t *out, uint32_t, uint8_t index) {
    int32_t l, r;
    if (Variant == 0 || Variant == 3) {
        int32_t s = j.data[j.pos];
        l = s * j.vl;
        r = s * j.vr;
    } else {
        j.cur = j.data[j.pos];
        if (index != j.selector) j.prev = j.prev2 = j.cur;
        int64_t value = interp_value(j, Variant);
        l = static_cast<int32_t>((value * j.vl) >> 16);
        r = static_cast<int32_t>((value * j.vr) >> 16);
    }
    mod_mix_put(out, l, r, Add);
    j.last_l = l;
    j.last_r = r;
    j.selector = index;
}

// Group 4: the interpolation points after the source advanced.
template <int Variant>
void shift_points(MOD_MIX_JOB &j, int32_t *, uint32_t, uint8_t) {
    // prev2 has to take the old prev before prev is overwritten. cur is left alone here, since the
    // next mix_one reloads it from the new position.
    if (Variant == 2) j.prev2 = j.prev;
    j.prev = j.cur;
}

void mix_nothing(MOD_MIX_JOB &, int32_t *, uint32_t, uint8_t) {}

// A slot is group * 16 + variant * 4 + format, so group 2, variant 1, format 0 is slot 36. Only
// format 0 has mixing loops, and group 4 does work only for the two variants that keep
// interpolation points; the remaining slots do nothing, so a call needs no null check.
struct LoopTable {
    MOD_MIX_LOOP slot[80];
    LoopTable() {
        for (auto &s : slot) s = mix_nothing;
        slot[0 * 16 + 0] = mix_n<true, 0>;
        slot[0 * 16 + 4] = mix_n<true, 1>;
        slot[0 * 16 + 8] = mix_n<true, 2>;
        slot[0 * 16 + 12] = mix_n<true, 3>;
        slot[1 * 16 + 0] = mix_n<false, 0>;
        slot[1 * 16 + 4] = mix_n<false, 1>;
        slot[1 * 16 + 8] = mix_n<false, 2>;
        slot[1 * 16 + 12] = mix_n<false, 3>;
        slot[2 * 16 + 0] = mix_one<true, 0>;
        slot[2 * 16 + 4] = mix_one<true, 1>;
        slot[2 * 16 + 8] = mix_one<true, 2>;
        slot[2 * 16 + 12] = mix_one<true, 3>;
        slot[3 * 16 + 0] = mix_one<false, 0>;
        slot[3 * 16 + 4] = mix_one<false, 1>;
        slot[3 * 16 + 8] = mix_one<false, 2>;
        slot[3 * 16 + 12] = mix_one<false, 3>;
        slot[4 * 16 + 4] = shift_points<1>;
        slot[4 * 16 + 8] = shift_points<2>;
    }
};
const LoopTable MOD_MIX_LOOPS;

// The constant-volume loops in use for the signed 8-bit format: [add][variant], null = the loop
// table's.
struct FastLoops {
    MOD_MIX_PATH path;
    MOD_FAST_LOOP loop[2][4];
    MOD_FAST_RAMP ramp[2][4];
    explicit FastLoops(MOD_MIX_PATH p) { select(p); }
    // Path and both tables change together, so g_fast.path names the path the pointers were
    // fetched for.
    void select(MOD_MIX_PATH p) {
        path = p;
        for (uint32_t add = 0; add < 2; ++add)
            for (uint32_t v = 0; v < 4; ++v) {
                loop[add][v] = mod_fast_loop(p, add != 0, v);
                ramp[add][v] = mod_fast_ramp(p, add != 0, v);
            }
    }
};
FastLoops g_fast(mod_best_mix_path());

// Modulation kinds of the voice-effect codes (the mix-kind table); a code with the one-shot bit
// set has none.
enum : uint8_t { KIND_NONE, KIND_RATIO, KIND_PERIOD, KIND_VOLUME };
uint8_t mod_mix_kind(uint8_t code) {
    switch (code) {
        case fx('G'):
        case fx('J'):
            return KIND_RATIO;
        case fx('H'):
        case fx('U'):
            return KIND_PERIOD;
        case fx('R'):
            return KIND_VOLUME;
        default:
            return KIND_NONE;
    }
}

// Splits a total volume l into left and right. The factor 0x200000 over 22 bits is one half, and
// pan moves it away from there only when bit 0 of the song's format flags is set. With a
// separation product of 32768, pan 128 doubles the factor and all of l goes right.
int64_t pan_split(int64_t l, int64_t pan, int32_t *out_l, int32_t *out_r) {
    int64_t factor = 0x200000;
    if (g_mod_song.header && (g_mod_song.header->format_flags & 1))
        factor += (pan - 64) * g_mod_song_separation * static_cast<int64_t>(g_mod_separation);
    int64_t r = (l * factor) >> 22;
    l -= r;
    // 128 leaves both sides as they are. With a balance of 64, a split of 500 and 500 becomes 750
    // left and 250 right.
    if (g_mod_balance != 128) {
        r = r * g_mod_balance >> 7;
        l = l * (256 - static_cast<int64_t>(g_mod_balance)) >> 7;
    }
    *out_l = static_cast<int32_t>(l);
    *out_r = static_cast<int32_t>(r);
    return l;
}

// The volume for a voice with one send: the send level is folded in here, with 128 as unity, so
// the voice can go straight into the bus.
int64_t base_single(uint32_t v, uint32_t level) {
    uint32_t ch = voice_channel[v];
    int64_t b = (static_cast<int64_t>(voice_sample_volume[v]) * g_mod_mix_volume * g_mod_song_volume *
                 chan_volume[ch]) >>
                13;
    b = b * level >> 7;
    return b * g_mod_master_volume >> 16;
}

// The volume for a voice with several sends. It leaves the level out because mod_send_to_bus
// applies each send's own level to the shared scratch mix.
int64_t base_multi(uint32_t v) {
    uint32_t ch = voice_channel[v];
    int64_t b = ((static_cast<int64_t>(voice_sample_volume[v]) * g_mod_mix_volume * g_mod_song_volume) >> 6) *
                    chan_volume[ch] >>
                7;
    return b * g_mod_master_volume >> 16;
}

// Volumes and step of a song voice from its state and modulations, with base the volume of the
// voice's send (0 when it is only advanced); false when the voice was released.
bool mod_voice_update(uint32_t v, int64_t base, MOD_MIX_PARAMS &p) {
    uint32_t ch = voice_channel[v];
    // A voice whose channel is out of range gets no channel offsets and counts as not sounding, so
    // its volumes become 0 while its step is still worked out.
    bool sounding = ch < channel_count.laid && (chan_state[ch] & CS_SOUNDING);
    int32_t vol = voice_volume[v], pan = voice_pan[v];
    if (ch < channel_count.laid) {
        vol += chan_tremolo_offset[ch];
        pan += chan_panbrello_offset[ch];
    }
    uint64_t f = voice_frequency[v];
    uint32_t n = voice_effect_slots.laid;
    // Slots apply in order, each to the frequency left by the one before, so ratio and period
    // effects do not commute.
    for (uint32_t s = 0; s < n; ++s) {
        uint32_t i = v * n + s;
        switch (mod_mix_kind(vfx_code[i])) {
            case KIND_RATIO:
                // The ratio is 16.16: 0x10000 leaves the frequency unchanged and 0x8000 halves it.
                f = (f * vfx_value[i]) >> 16;
                break;
            case KIND_PERIOD: {
                int64_t period = static_cast<int64_t>(
                                     mod_period(f > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(f))) +
                                 static_cast<int32_t>(vfx_value[i]);
                // This p is the clamped period and hides the parameter p inside the case, so the
                // mixing parameters cannot be set from here.
                uint32_t p = mod_clamp_pitch(period);
                f = mod_period_frequency(p);
                break;
            }
            case KIND_VOLUME:
                vol += static_cast<int32_t>(vfx_value[i]);
                break;
            default:
                break;
        }
        // Tested after every slot, so that a zero frequency never reaches the next slot's period
        // conversion.
        if (f == 0) {
            mod_voice_release(v);
            return false;
        }
    }
    // Clamped only after all offsets and volume effects are summed, so opposite modulations can
    // cancel out beyond the range. 128 is full volume, as base * vol is shifted by 7.
    vol = vol < 0 ? 0 : vol > 128 ? 128 : vol;
    pan = pan < 0 ? 0 : pan > 128 ? 128 : pan;
    if (sounding) {
        pan_split(base * vol >> 7, pan, &p.vl, &p.vr);
    } else {
        p.vl = p.vr = 0;
    }
    const MOD_SONG_HEADER *h = g_mod_song.header;
    if (h) {
        if (f < h->min_frequency) f = h->min_frequency;
        if (f > h->max_frequency) f = h->max_frequency;
    }
    // Comes after the song's limits, so a minimum of 256 or more lifts slow voices above this
    // test.
    if (f < 256) {
        mod_voice_release(v);
        return false;
    }
    if (f != voice_frequency[v]) {
        // Frequencies carry 8 fraction bits, and 8 more make the step 16.16. At an output rate of
        // 44100, 22050 Hz is 5644800 and gives a step of 0x8000, half a source value per frame. An
        // unmodulated frequency skips the division and takes the stored step.
        uint64_t st = (f << 8) / (g_mod_output_rate ? g_mod_output_rate : 44100);
        p.step = st > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(st);
    } else {
        p.step = voice_step[v];
    }
    return true;
}

// Copies a voice into a job for the loops. It does not set vl and vr, which the caller must fill
// in before mixing. After wrap has changed the voice's position the job has to be loaded again.
void load_job(uint32_t v, uint32_t step, MOD_MIX_JOB &j) {
    j.data = mod_voice_data(v);
    j.pos = voice_position[v];
    j.frac = voice_fraction[v];
    j.step_int = step >> 16;
    j.step_frac = step & 0xFFFF;
    j.end = voice_end[v];
    j.loop_length = voice_loop_length[v];
    j.looping = (voice_flags[v] & VF_LOOP) != 0 && j.loop_length > 0;
    j.cur = g_mod_mix.cur[v];
    j.prev = g_mod_mix.prev[v];
    j.prev2 = g_mod_mix.prev2[v];
    j.last_l = g_mod_mix.last_l[v];
    j.last_r = g_mod_mix.last_r[v];
    j.selector = g_mod_mix.selector[v];
}

void save_job(uint32_t v, const MOD_MIX_JOB &j) {
    voice_position[v] = j.pos;
    voice_fraction[v] = static_cast<uint16_t>(j.frac);
    g_mod_mix.cur[v] = j.cur;
    g_mod_mix.prev[v] = j.prev;
    g_mod_mix.prev2[v] = j.prev2;
    g_mod_mix.last_l[v] = j.last_l;
    g_mod_mix.last_r[v] = j.last_r;
    g_mod_mix.selector[v] = j.selector;
}

// A one-shot voice that played its sample to the end: released with nothing left to fade, since
// the sample itself ended there.
void end_of_sample(uint32_t v) {
    mod_voice_release(v);
    // Must follow the mixing loop's save_job, which stores a last output. With both sides zero,
    // fade_voice stops the voice at once instead of fading.
    g_mod_mix.last_l[v] = g_mod_mix.last_r[v] = 0;
    g_mod_mix.cur[v] = g_mod_mix.prev[v] = g_mod_mix.prev2[v] = 0;
}

// Zeroes frames of a mix buffer.
void mod_clear_mix(int32_t *out, uint32_t frames) {
    std::memset(out, 0, static_cast<size_t>(frames) * 8);
}

// A looping voice at or past its end goes back by whole loop lengths; false for a one-shot.
bool wrap(uint32_t v) {
    if (!(voice_flags[v] & VF_LOOP) || voice_loop_length[v] == 0) return false;
    uint32_t end = voice_end[v], len = voice_loop_length[v];
    if (voice_position[v] >= end) voice_position[v] = end - len + (voice_position[v] - end) % len;
    return true;
}

// Frames until the voice reaches its end (0 when it is there or past it).
uint32_t frames_to_end(uint32_t v, uint32_t step) {
    int64_t num = (static_cast<int64_t>(voice_end[v]) << 16) -
                  ((static_cast<int64_t>(voice_position[v]) << 16) + voice_fraction[v]);
    if (num <= 0 || step == 0) return 0;
    // Rounded up, as a frame that starts before the end still counts. From position 8.5 with end
    // 10 and a step of 1.0, frames fall at 8.5 and 9.5, giving 2.
    int64_t n = (num + step - 1) / step;
    return n > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<uint32_t>(n);
}

uint8_t variant_for(uint32_t step) {
    // From one source value per frame upwards only variant 3 fits, because it adds the whole part
    // of the step. Slower steps use the variant in bits 2 and 3 of the output format.
    if (step >= 0x10000) return 3;
    uint8_t v = (g_mod_output_format >> 2) & 3;
    return v;
}

// Constant-volume mixing; returns the frames still to mix.
uint32_t mod_mix_voice(uint32_t v, int32_t *target, uint32_t frames, const MOD_MIX_PARAMS &p) {
    // A silent voice only moves on. Its interpolation points and last output are cleared, so a
    // later release has nothing to fade, and the frames are still zeroed if this voice is the one
    // that must store.
    if (p.vl == 0 && p.vr == 0) {
        mod_voice_advance(v, frames);
        g_mod_mix.cur[v] = g_mod_mix.prev[v] = g_mod_mix.prev2[v] = 0;
        g_mod_mix.last_l[v] = g_mod_mix.last_r[v] = 0;
        if (!p.written) mod_clear_mix(target, frames);
        return 0;
    }
    uint32_t to_end = frames_to_end(v, p.step);
    if (to_end == 0) {
        // Nothing is mixed on this pass: the voice is either wrapped, so that the next call can
        // mix, or ended if wrapping does not help. The unchanged frame count tells the caller that
        // no progress was made.
        if (!wrap(v) || frames_to_end(v, p.step) == 0) end_of_sample(v);
        return frames;
    }
    uint8_t variant = variant_for(p.step);
    uint8_t index = static_cast<uint8_t>(variant * 4 + (voice_flags[v] & 3));
    uint32_t group = p.written ? 0 : 1;
    MOD_MIX_JOB j;
    load_job(v, p.step, j);
    j.vl = p.vl;
    j.vr = p.vr;
    uint32_t n = to_end < frames ? to_end : frames;
    MOD_FAST_LOOP fast = (voice_flags[v] & 3) == 0 ? g_fast.loop[group == 0][variant] : nullptr;
    if (fast)
        fast(j, target, n, index);
    else
        MOD_MIX_LOOPS.slot[group * 16 + index](j, target, n, index);
    save_job(v, j);
    // When the end falls exactly on the last frame, this test fails on purpose, so the voice is
    // wrapped or ended now rather than at the start of the next chunk.
    if (to_end > frames) return 0;
    if (wrap(v)) return frames - n;
    end_of_sample(v);
    if (group == 1) mod_clear_mix(target + 2 * n, frames - n);
    return 0;
}

// Sizes a ramp to about rate / 735 frames, which is 60 at 44100. A delta of 1000 gives a step of
// 16. Small deltas would divide to 0 and never arrive, so they become 1 or -1. Callers skip it for
// a delta of 0, which would give -1.
int32_t mod_ramp_step(int32_t delta) {
    int32_t d = g_mod_output_rate / 735;
    if (d == 0) d = 1;
    int32_t q = delta / d;
    if (q == 0) q = delta > 0 ? 1 : -1;
    return q;
}

// Frames a ramp of one volume from cur by step reaches its target in, counting the frame on which
// it arrives; 0 for a ramp that never arrives or whose sums could leave 31 bits, which the
// one-frame loops take.
uint32_t ramp_frames(int32_t cur, int32_t target, int32_t step) {
    const int32_t limit = 1 << 30;
    if (cur <= -limit || cur >= limit || target <= -limit || target >= limit || step <= -limit ||
        step >= limit)
        return 0;
    if (step == 0) return cur == target ? 1 : 0;
    int64_t d = static_cast<int64_t>(target) - cur;
    if ((step > 0) != (d > 0)) return 0;
    int64_t s = step > 0 ? step : -static_cast<int64_t>(step);
    // Rounded up, since the last step may be a partial one: from 0 to 1000 by 16 takes 63 frames,
    // as 62 steps reach only 992. Ramps longer than 0xFFFF frames are left to the one-frame loops.
    int64_t k = ((d > 0 ? d : -d) + s - 1) / s;
    return k > 0xFFFF ? 0 : static_cast<uint32_t>(k);
}

// One volume after done frames of a ramp that arrives after k.
void ramp_on(int32_t &cur, int32_t target, int32_t &step, uint32_t k, uint32_t done) {
    // Arrival sets the target itself instead of multiplying, because whole steps can overshoot: 63
    // steps of 16 make 1008, not 1000.
    if (done >= k) {
        cur = target;
        step = 0;
    } else {
        cur += static_cast<int32_t>(done) * step;
    }
}

// Per-frame mixing with ramping volumes; returns the frames still to mix.
uint32_t mod_mix_voice_ramped(uint32_t v, int32_t *target, uint32_t frames, const MOD_MIX_PARAMS &p) {
    uint8_t variant = variant_for(p.step);
    uint8_t index = static_cast<uint8_t>(variant * 4 + (voice_flags[v] & 3));
    MOD_MIX_JOB j;
    load_job(v, p.step, j);
    // These are references, so each change to cl and cr is at once the voice's stored volume and a
    // ramp cut off by the end of the chunk continues in the next one.
    int32_t &cl = g_mod_mix.cur_l[v], &cr = g_mod_mix.cur_r[v];
    int32_t tl = g_mod_mix.target_l[v], tr = g_mod_mix.target_r[v];
    uint32_t done = 0;
    MOD_FAST_RAMP fast = (voice_flags[v] & 3) == 0 ? g_fast.ramp[p.written][variant] : nullptr;
    uint32_t kl = ramp_frames(cl, tl, g_mod_mix.step_l[v]), kr = ramp_frames(cr, tr, g_mod_mix.step_r[v]);
    if (fast && kl && kr) {
        // The longer of the two ramps sets the length, and ramp_on then holds the side that
        // arrived earlier at its target. If the fast loop does fewer than k frames, the loop below
        // carries on from the same job.
        uint32_t k = kl > kr ? kl : kr;
        MOD_MIX_RAMP ramp = {cl, cr, g_mod_mix.step_l[v], g_mod_mix.step_r[v], tl, tr};
        done = fast(j, target, k < frames ? k : frames, index, ramp);
        ramp_on(cl, tl, g_mod_mix.step_l[v], kl, done);
        ramp_on(cr, tr, g_mod_mix.step_r[v], kr, done);
        if (done == k) {
            save_job(v, j);
            return frames - done;
        }
    }
    while (done < frames) {
        if (j.pos >= j.end) {
            // wrap and end_of_sample work on the voice arrays, not on the job, so the job is saved
            // before them and reloaded after a wrap.
            save_job(v, j);
            if (wrap(v)) {
                load_job(v, p.step, j);
                if (j.pos >= j.end) break;
                continue;
            }
            end_of_sample(v);
            if (!p.written) mod_clear_mix(target + 2 * done, frames - done);
            return 0;
        }
        j.vl = cl;
        j.vr = cr;
        uint32_t group = p.written ? 2 : 3;
        MOD_MIX_LOOPS.slot[group * 16 + index](j, target + 2 * done, 1, index);
        ++done;
        uint32_t old = j.pos;
        j.frac += j.step_frac;
        j.pos += j.step_int + (j.frac >> 16);
        j.frac &= 0xFFFF;
        // The points shift only when the source has moved to another value. Interpolating variants
        // have steps below 1.0, so one shift covers the move.
        if (j.pos != old) MOD_MIX_LOOPS.slot[4 * 16 + index](j, nullptr, 1, index);
        cl += g_mod_mix.step_l[v];
        cr += g_mod_mix.step_r[v];
        if ((g_mod_mix.step_l[v] >= 0 && cl >= tl) || (g_mod_mix.step_l[v] < 0 && cl <= tl)) {
            cl = tl;
            g_mod_mix.step_l[v] = 0;
        }
        if ((g_mod_mix.step_r[v] >= 0 && cr >= tr) || (g_mod_mix.step_r[v] < 0 && cr <= tr)) {
            cr = tr;
            g_mod_mix.step_r[v] = 0;
        }
        // Stops as soon as both volumes have arrived, so the caller can mix the rest of the chunk
        // with the constant-volume loops.
        if (cl == tl && cr == tr) break;
    }
    save_job(v, j);
    return frames - done;
}

// The released voice's step of mod_mix_voice_chunk: it fades from its last output and stops once
// silent; written says whether the target holds data of this chunk.
uint32_t fade_voice(uint32_t v, int32_t *target, uint32_t frames, bool written) {
    int32_t fl = g_mod_mix.last_l[v], fr = g_mod_mix.last_r[v];
    if (fl == 0 && fr == 0) {
        mod_voice_stop(v);
        if (!written) mod_clear_mix(target, frames);
        return 0;
    }
    g_mod_mix.cur[v] = g_mod_mix.prev[v] = g_mod_mix.prev2[v] = 0;
    // Each side moves towards zero by 100000 a frame and snaps to 0 within that distance: 250000
    // is put out as 250000, 150000 and 50000. A side already at 0 stays there whatever its step.
    int32_t sl = fl > 0 ? -100000 : 100000, sr = fr > 0 ? -100000 : 100000;
    uint32_t i = 0;
    for (; i < frames && (fl || fr); ++i) {
        mod_mix_put(target + 2 * i, fl, fr, written);
        fl = (fl <= 100000 && fl >= -100000) ? 0 : fl + sl;
        fr = (fr <= 100000 && fr >= -100000) ? 0 : fr + sr;
    }
    // If the chunk ends first, the remaining level is kept here and the voice stays released, so
    // the next chunk continues the fade.
    g_mod_mix.last_l[v] = fl;
    g_mod_mix.last_r[v] = fr;
    if (fl == 0 && fr == 0) {
        mod_voice_stop(v);
        if (!written) mod_clear_mix(target + 2 * i, frames - i);
    }
    return 0;
}

// Mixes one voice into target for the chunk, with base the volume of its send. A voice that finds
// the target not yet written stores into every frame of the chunk (mixed, faded or zero);
// otherwise it adds.
void mod_mix_voice_chunk(uint32_t v, int32_t *target, uint32_t frames, int64_t base, bool written) {
    MOD_MIX_PARAMS p = {0, 0, voice_step[v], written};
    bool first = true;
    uint32_t left = frames, stalls = 0;
    while (left > 0) {
        int32_t *out = target + 2 * (frames - left);
        if (voice_flags[v] & VF_FREE) {
            if (!written) mod_clear_mix(out, left);
            return;
        }
        if (voice_flags[v] & VF_RELEASED) {
            fade_voice(v, out, left, written);
            return;
        }
        // Modulation is evaluated once per chunk, and the passes after a wrap or a finished ramp
        // reuse p. If the update releases the voice, the loop returns to the flag checks above.
        if (first) {
            first = false;
            if (!mod_voice_update(v, base, p)) continue;
        }
        MOD_VOICE_MIX_STATE &m = g_mod_mix;
        // A new target drops the steps of any ramp under way, and a fresh ramp is then sized below
        // from the volume reached so far.
        if (p.vl != m.target_l[v] || p.vr != m.target_r[v]) {
            m.target_l[v] = p.vl;
            m.target_r[v] = p.vr;
            m.step_l[v] = m.step_r[v] = 0;
        }
        // A current left volume of -1 marks a voice that starts at its target without a ramp. A
        // voice cleared by mod_voice_clear_history has 0 instead and ramps up.
        if (m.cur_l[v] == -1) {
            m.cur_l[v] = m.target_l[v];
            m.cur_r[v] = m.target_r[v];
        }
        uint32_t rest;
        if (m.cur_l[v] == m.target_l[v] && m.cur_r[v] == m.target_r[v]) {
            rest = mod_mix_voice(v, out, left, p);
        } else {
            // Steps are computed only when both are 0. In a ramp carried over from an earlier
            // chunk, a side that has arrived has step 0 while the other keeps its own.
            if (m.step_l[v] == 0 && m.step_r[v] == 0) {
                m.step_l[v] = m.cur_l[v] == m.target_l[v] ? 0 : mod_ramp_step(m.target_l[v] - m.cur_l[v]);
                m.step_r[v] = m.cur_r[v] == m.target_r[v] ? 0 : mod_ramp_step(m.target_r[v] - m.cur_r[v]);
            }
            rest = mod_mix_voice_ramped(v, out, left, p);
        }
        // A voice that makes no progress three times in a chunk (which a valid loop never does) is
        // released rather than left spinning.
        if (rest == left && !(voice_flags[v] & (VF_RELEASED | VF_FREE)) && ++stalls > 2) mod_voice_release(v);
        left = rest;
    }
}

// Puts mix_scratch, scaled by a send level (128 = as it is), into a bus: stored when the bus
// holds no data of this chunk yet, else added.
void mod_send_to_bus(int32_t *bus, uint32_t frames, uint32_t level, bool written) {
    for (uint32_t i = 0; i < 2 * frames; ++i) {
        int32_t x = level == 128 ? mix_scratch[i]
                                 : static_cast<int32_t>(static_cast<int64_t>(mix_scratch[i]) * level >> 7);
        bus[i] = written ? bus[i] + x : x;
    }
}

}  // namespace

// Runs the table's constant-volume loop for format 0 whatever path is selected. index only goes
// into the selector logic and does not choose the loop; variant must be 0 to 3.
void mod_mix_portable(MOD_MIX_JOB &j, int32_t *out, uint32_t n, uint8_t index, bool add, uint32_t variant) {
    MOD_MIX_LOOPS.slot[(add ? 0 : 16) + variant * 4](j, out, n, index);
}

// Returns the path that was in use, so a caller can put it back later.
MOD_MIX_PATH mod_select_mix_path(MOD_MIX_PATH path) {
    MOD_MIX_PATH old = g_fast.path;
    g_fast.select(path);
    return old;
}

// Sample voices play from their own pointer, song voices from the song's sample table. The result
// is null for a sample number outside the song.
const int8_t *mod_voice_data(uint32_t v) {
    if (voice_flags[v] & VF_SAMPLE_VOICE) return g_mod_mix.raw_data[v];
    return voice_sample[v] < g_mod_song.sample_count ? g_mod_song.samples[voice_sample[v]].data : nullptr;
}

void mod_reset_mix_history() {
    // This also clears the sample voices' data pointers, so they must be set again afterwards. The
    // selectors then become 0xFF, which no loop index (0 to 15) equals, so each voice's first
    // interpolated frame restarts its points.
    std::memset(&g_mod_mix, 0, sizeof(g_mod_mix));
    std::memset(g_mod_mix.selector, 0xFF, sizeof(g_mod_mix.selector));
}

void mod_voice_clear_history(uint32_t v) {
    g_mod_mix.cur[v] = g_mod_mix.prev[v] = g_mod_mix.prev2[v] = 0;
    g_mod_mix.cur_l[v] = g_mod_mix.cur_r[v] = 0;
    g_mod_mix.target_l[v] = g_mod_mix.target_r[v] = 0;
    g_mod_mix.step_l[v] = g_mod_mix.step_r[v] = 0;
    g_mod_mix.last_l[v] = g_mod_mix.last_r[v] = 0;
}

void mod_zero_interpolation() {
    std::memset(g_mod_mix.prev, 0, sizeof(g_mod_mix.prev));
    std::memset(g_mod_mix.prev2, 0, sizeof(g_mod_mix.prev2));
}

// Moves a voice on without producing sound. A released voice is stopped outright, as there is no
// output to fade in. Song voices are still modulated, with a base of 0, so their pitch effects
// keep affecting the position.
void mod_voice_advance(uint32_t v, uint32_t frames) {
    if (voice_flags[v] & VF_RELEASED) {
        mod_voice_stop(v);
        return;
    }
    MOD_MIX_PARAMS p = {0, 0, voice_step[v], false};
    if (!(voice_flags[v] & VF_SAMPLE_VOICE) && !mod_voice_update(v, 0, p)) return;
    // The sum is 64-bit, so long advances do not overflow. Three frames at step 0x8000 from
    // fraction 0x8000 total 0x20000: two positions on, fraction 0.
    uint64_t total = static_cast<uint64_t>(frames) * p.step + voice_fraction[v];
    uint64_t pos = voice_position[v] + (total >> 16);
    voice_fraction[v] = static_cast<uint16_t>(total & 0xFFFF);
    if (pos >= voice_end[v]) {
        if ((voice_flags[v] & VF_LOOP) && voice_loop_length[v]) {
            uint64_t start = voice_end[v] - voice_loop_length[v];
            pos = start + (pos - start) % voice_loop_length[v];
        } else {
            voice_position[v] = voice_end[v];
            mod_voice_stop(v);
            return;
        }
    }
    voice_position[v] = static_cast<uint32_t>(pos);
}

void mod_advance_voices(uint32_t frames) {
    // Released voices are left out because mod_voice_advance would stop them and lose the fade
    // still to be mixed.
    for (uint32_t v = 0; v < voice_count.laid; ++v)
        if (!(voice_flags[v] & (VF_FREE | VF_RELEASED))) mod_voice_advance(v, frames);
}

void mod_render_chunk(uint32_t frames) {
    // Clearing bit 0 marks the old contents as stale. The first voice to reach a bus then stores
    // over them, so the buffers need no zeroing here.
    for (uint32_t b = 0; b < bus_count.laid; ++b) bus_flags[b] &= static_cast<uint8_t>(~1);
    for (uint32_t a = 0; a < accumulator_count.laid; ++a) acc_flags[a] &= static_cast<uint8_t>(~1);
    bool running = (g_mod_seq_flags & MOD_SEQ_RUNNING) != 0;
    uint32_t sends = send_count.laid;
    for (uint32_t v = 0; v < voice_count.laid; ++v) {
        if (voice_flags[v] & VF_FREE) continue;
        // Sample voices go to bus 0 whether or not the sequencer is running. They have no
        // modulation or ramps: volume 64 with pan 64 gives 16384, split into 8192 on each side.
        if (voice_flags[v] & VF_SAMPLE_VOICE) {
            if (!bus_count.laid) continue;
            int64_t l = static_cast<int64_t>(voice_volume[v]) * 256;
            int64_t r = l * voice_pan[v] >> 7;
            l -= r;
            if (g_mod_balance != 128) {
                r = r * g_mod_balance >> 7;
                l = l * (256 - static_cast<int64_t>(g_mod_balance)) >> 7;
            }
            MOD_MIX_PARAMS p = {static_cast<int32_t>(l), static_cast<int32_t>(r), voice_step[v],
                                (bus_flags[0] & 1) != 0};
            if (voice_flags[v] & VF_RELEASED) {
                fade_voice(v, bus_buffer[0], frames, p.written);
            } else {
                uint32_t left = frames;
                while (left && !(voice_flags[v] & (VF_FREE | VF_RELEASED))) {
                    uint32_t rest = mod_mix_voice(v, bus_buffer[0] + 2 * (frames - left), left, p);
                    if (rest == left) break;
                    left = rest;
                }
                // A voice that ended without mixing the rest leaves it silent, not stale.
                if (left && !p.written) mod_clear_mix(bus_buffer[0] + 2 * (frames - left), left);
            }
            bus_flags[0] |= 1;
            continue;
        }
        if (!running) continue;
        uint32_t ch = voice_channel[v];
        if (ch >= channel_count.laid) {
            mod_voice_stop(v);
            continue;
        }
        uint32_t active = 0, first = 0;
        for (uint32_t s = 0; s < sends; ++s)
            if (chan_send_level[ch * sends + s]) {
                if (!active) first = s;
                ++active;
            }
        // A muted or unrouted voice keeps its place in time, so it is at the right position if its
        // channel is heard again.
        if ((chan_flags[ch] & CF_MUTED) || active == 0) {
            mod_voice_advance(v, frames);
            continue;
        }
        if (active == 1) {
            uint32_t route = chan_send_route[ch * sends + first];
            if (route >= route_count_dim.laid || route_first_hook[route] >= hook_count.laid) {
                mod_voice_advance(v, frames);
                continue;
            }
            uint32_t bus = hook_record[route_first_hook[route]]->buffer_index;
            mod_mix_voice_chunk(v, bus_buffer[bus], frames,
                                base_single(v, chan_send_level[ch * sends + first]),
                                (bus_flags[bus] & 1) != 0);
            bus_flags[bus] |= 1;
            continue;
        }
        // The voice is mixed once, storing into the scratch buffer, and then copied to each send.
        // Mixing it per send would advance its position several times in one chunk.
        mod_mix_voice_chunk(v, mix_scratch, frames, base_multi(v), false);
        for (uint32_t s = 0; s < sends; ++s) {
            uint32_t level = chan_send_level[ch * sends + s];
            uint32_t route = chan_send_route[ch * sends + s];
            if (!level || route >= route_count_dim.laid || route_first_hook[route] >= hook_count.laid)
                continue;
            uint32_t bus = hook_record[route_first_hook[route]]->buffer_index;
            mod_send_to_bus(bus_buffer[bus], frames, level, (bus_flags[bus] & 1) != 0);
            bus_flags[bus] |= 1;
        }
    }
    // Runs after the voice loop, when the buses hold the whole mix and their flags show which of
    // them received data.
    mod_run_hooks(frames);
}
