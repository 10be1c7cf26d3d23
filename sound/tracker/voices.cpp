// Voices and notes: event decoding with effect memory, voice selection and stealing, note starts,
// the note events of the song format, and the effect lists through which commands act over time.
#include "sound/tracker/mod_internal.h"

// Frequencies at note n for a base rate of 256 (1/256 Hz units): 2048 x 2^(n/12).
const uint32_t MOD_NOTE_TABLE[128] = {
    2048,    2170,    2299,    2435,    2580,    2734,    2896,    3069,    3251,    3444,    3649,
    3866,    4096,    4340,    4598,    4871,    5161,    5468,    5793,    6137,    6502,    6889,
    7298,    7732,    8192,    8679,    9195,    9742,    10321,   10935,   11585,   12274,   13004,
    13777,   14596,   15464,   16384,   17358,   18390,   19484,   20643,   21870,   23170,   24548,
    26008,   27555,   29193,   30929,   32768,   34717,   36781,   38968,   41285,   43740,   46341,
    49097,   52016,   55109,   58386,   61858,   65536,   69433,   73562,   77936,   82570,   87480,
    92682,   98193,   104032,  110218,  116772,  123716,  131072,  138866,  147123,  155872,  165140,
    174960,  185364,  196386,  208064,  220436,  233544,  247431,  262144,  277732,  294247,  311744,
    330281,  349920,  370728,  392772,  416128,  440872,  467088,  494862,  524288,  555464,  588494,
    623487,  660562,  699841,  741455,  785545,  832256,  881744,  934175,  989724,  1048576, 1110928,
    1176987, 1246974, 1321123, 1399681, 1482910, 1571089, 1664511, 1763488, 1868350, 1979448, 2097152,
    2221856, 2353974, 2493948, 2642246, 2799362, 2965820, 3142178,
};

// Channel that mod_for_channel_voices is working for, readable by a callback that is given only
// the voice.
uint32_t g_mod_cb_channel = 0;

namespace {
// Indexed by the number of parameter bytes in the event; the mask covers the bytes that were
// really given.
const uint32_t MOD_MASKS[5] = {0, 0xFF, 0xFFFF, 0xFFFFFF, 0xFFFFFFFFu};

// Carries the code and the result past the callback's single argument. After the first failure the
// remaining voices are skipped.
uint32_t g_add_code = 0;
int g_add_failed = 0;

void add_effect_cb(uint32_t v) {
    if (!g_add_failed && mod_voice_add_effect(v, g_add_code)) g_add_failed = 1;
}

// Prefix bit 1 takes all of the channel's voices, otherwise the note must match. Released voices
// still count. Bit 2, the channel's current voice, is left to the callers.
bool selected(uint32_t v, uint32_t ch) {
    if (voice_flags[v] & (VF_FREE | VF_SAMPLE_VOICE) || voice_channel[v] != ch) return false;
    if (ev_prefix & 1) return true;
    return voice_note[v] == ev_note;
}

// Places a voice on a sample's loop (or end) and flags.
void take_sample(uint32_t v, uint32_t index) {
    const MOD_SAMPLE &s = g_mod_song.samples[index];
    voice_sample[v] = index;
    if (s.flags & 4) {
        voice_loop_length[v] = s.loop_end - s.loop_start;
        voice_end[v] = s.loop_end;
    } else {
        voice_loop_length[v] = 0;
        voice_end[v] = s.length;
    }
    // The whole word is replaced, so state bits of the previous note do not carry over. Sample
    // flags 0x46 become 0x02 | 0x10 | 0x04 = 0x16.
    voice_flags[v] = static_cast<uint16_t>((s.flags & 3) | ((s.flags & 0x0C) << 2) | ((s.flags & 0xC0) >> 4));
}

// Swaps the sample under a running note and keeps its position. Free and released voices, and
// unknown sample numbers, are left as they are.
void switch_sample(uint32_t v) {
    if (voice_flags[v] & (VF_FREE | VF_RELEASED)) return;
    int idx = mod_find_sample(ev_param & 0xFFFF);
    if (idx < 0) return;
    uint32_t offset = voice_position[v];
    const MOD_SAMPLE &s = g_mod_song.samples[idx];
    voice_instrument[v] = static_cast<uint16_t>(ev_param & 0xFFFF);
    voice_sample[v] = static_cast<uint32_t>(idx);
    // The old position may lie beyond the new sample: at 5000 in a sample of length 3000 there is
    // nothing left to play, so the voice is released.
    if (offset >= s.length || ((s.flags & 4) && offset >= s.loop_end)) {
        mod_voice_release(v);
        return;
    }
    take_sample(v, static_cast<uint32_t>(idx));
    voice_position[v] = offset;
}

void switch_sample_at_start(uint32_t v) {
    // Both parts must be zero, which means the note has not advanced yet.
    if (voice_position[v] == 0 && voice_fraction[v] == 0) switch_sample(v);
}

uint32_t saturate32(uint64_t x) {
    return x > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(x);
}

// Row handlers of the note events and the prefixes.
void cmd_decode_only(uint32_t ch) {
    mod_decode_event(ch);
}

void cmd_note_on(uint32_t ch) {
    mod_decode_event(ch);
    mod_note_on(ch, 0);
}

void cmd_key_off(uint32_t ch) {
    mod_decode_event(ch);
    mod_for_channel_voices(ch, mod_voice_key_off);
}

// An event without a parameter sets volume 0. The voices are picked here and not by
// mod_for_channel_voices, because free voices are included too.
void cmd_volume(uint32_t ch) {
    mod_decode_event(ch);
    uint32_t vol = ev_param_bytes ? (ev_param & 0xFF) : 0;
    if (vol > 128) vol = 128;
    uint32_t matched = 0;
    auto set = [&](uint32_t v) {
        voice_note_volume[v] = static_cast<uint8_t>(vol);
        voice_volume[v] = mod_voice_volume_of(vol);
        ++matched;
    };
    if (ev_prefix & 1) {
        for (uint32_t v = 0; v < voice_count.laid; ++v)
            if (voice_channel[v] == ch && !(voice_flags[v] & VF_SAMPLE_VOICE)) set(v);
    } else if (ev_prefix & 2) {
        if (!(chan_flags[ch] & CF_VOICE)) return;
        set(chan_voice[ch]);
    } else {
        for (uint32_t v = 0; v < voice_count.laid; ++v)
            if (voice_channel[v] == ch && voice_note[v] == ev_note && !(voice_flags[v] & VF_SAMPLE_VOICE))
                set(v);
        // When no voice plays the note, the channel's remembered volume stays as it was.
        if (!matched) return;
    }
    chan_note_volume[ch] = static_cast<uint8_t>(vol);
    chan_tremor_volume[ch] = static_cast<uint8_t>(vol);
}

void cmd_instrument(uint32_t ch) {
    mod_decode_event(ch);
    mod_change_instrument(ch);
}

// Steps over the prefix byte and runs the handler of the next code, so prefixes can be chained.
// They only add bits to ev_prefix, which must be clear when an event starts or the last selection
// would carry over.
void dispatch_next(uint32_t ch) {
    ++stream_cursor[ch];
    // The top bit belongs to the parameter size, as mod_decode_event reads it, and is not part of
    // the code.
    ev_code = *stream_cursor[ch] & 0x7F;
    MOD_ROW_HANDLERS[ev_code](ch);
}

void prefix_none(uint32_t ch) {
    dispatch_next(ch);
}
void prefix_all(uint32_t ch) {
    ev_prefix |= 1;
    dispatch_next(ch);
}
void prefix_current(uint32_t ch) {
    ev_prefix |= 2;
    dispatch_next(ch);
}
void prefix_select(uint32_t ch) {
    // Stores the whole prefix code, so the value runs from 16 to 31, not from 0.
    ev_select = *stream_cursor[ch] & 0x7F;
    dispatch_next(ch);
}
// Skips repeated 127 bytes and then decodes the event behind them without running its handler, so
// the event is passed over.
void prefix_consume(uint32_t ch) {
    ++stream_cursor[ch];
    while ((*stream_cursor[ch] & 0x7F) == 127) ++stream_cursor[ch];
    mod_decode_event(ch);
}
}  // namespace

uint8_t mod_voice_volume_of(uint32_t note_volume) {
    // 128 stands for full volume: a note at 100 under a global volume of 64 gives 100 * 64 / 128 =
    // 50.
    return static_cast<uint8_t>(note_volume * g_mod_global_volume >> 7);
}

// Reads the event at the channel's cursor and moves the cursor past it. ev_code is not touched;
// the dispatcher has to set it.
void mod_decode_event(uint32_t ch) {
    const uint8_t *p = stream_cursor[ch];
    // The top bits of the first two bytes form the size, where 3 stands for four bytes. Bytes 0x84
    // and 0xBC give size 3 and note 60, so the event takes 3 + 4 = 7 bytes.
    uint32_t sizes = ((p[0] >> 7) & 1) | ((p[1] >> 6) & 2);
    ev_param_bytes = static_cast<uint8_t>(sizes == 3 ? 4 : sizes);
    ev_note = p[1] & 0x7F;
    ev_rows = p[2];
    ev_ticks = 0;
    ev_param = 0;
    for (uint32_t i = 0; i < ev_param_bytes; ++i) ev_param |= static_cast<uint32_t>(p[3 + i]) << (8 * i);
    stream_cursor[ch] = p + 3 + ev_param_bytes;
}

// Fills the bytes missing from a short parameter out of the channel's memory, then stores the
// given bytes in each slot the code writes. With 0x1234 remembered, a one-byte 0x56 becomes
// 0x1256, and only the low byte of the written slots changes.
void mod_merge_effect_memory(uint32_t ch, uint32_t code) {
    if (code >= 64 || ch >= channel_count.laid) return;
    uint32_t mask = MOD_MASKS[ev_param_bytes > 4 ? 4 : ev_param_bytes];
    uint32_t n = memory_slot_count.laid;
    uint32_t slot = g_mod_song.read_slot[code];
    uint32_t mem = (slot < n) ? chan_memory[ch * n + slot] : 0;
    ev_param = (ev_param & mask) | (mem & ~mask);
    const uint8_t *list = g_mod_song.write_lists[code];
    if (!list) return;
    for (uint32_t i = 0; i < list[0]; ++i)
        if (list[1 + i] < n) {
            uint32_t &m = chan_memory[ch * n + list[1 + i]];
            m = (m & ~mask) | (ev_param & mask);
        }
}

// Returns an index into the sample table, not the sample's number, or -1. The first match wins,
// and entries with a negative number are passed over.
int mod_find_sample(uint32_t number) {
    for (uint32_t i = 0; i < g_mod_song.sample_count; ++i)
        if (g_mod_song.samples[i].number >= 0 &&
            static_cast<uint32_t>(g_mod_song.samples[i].number) == number)
            return static_cast<int>(i);
    return -1;
}

// Runs cb on the voices chosen by ev_prefix and ev_note and returns the number of calls. Each
// voice is tested just before its own call, so changes made by cb count for the later ones.
uint32_t mod_for_channel_voices(uint32_t ch, MOD_VOICE_CB cb) {
    uint32_t calls = 0;
    // Saved and restored so that a callback may itself call this function for another channel.
    uint32_t saved = g_mod_cb_channel;
    g_mod_cb_channel = ch;
    if (!(ev_prefix & 1) && (ev_prefix & 2)) {
        if (ch < channel_count.laid && (chan_flags[ch] & CF_VOICE) && chan_voice[ch] < voice_count.laid) {
            cb(chan_voice[ch]);
            calls = 1;
        }
    } else {
        for (uint32_t v = 0; v < voice_count.laid; ++v)
            if (selected(v, ch)) {
                cb(v);
                ++calls;
            }
    }
    g_mod_cb_channel = saved;
    return calls;
}

// Follows the same choice as mod_for_channel_voices, but calls nothing.
uint32_t mod_count_channel_voices(uint32_t ch) {
    if (!(ev_prefix & 1) && (ev_prefix & 2))
        return (ch < channel_count.laid && (chan_flags[ch] & CF_VOICE)) ? 1 : 0;
    uint32_t n = 0;
    for (uint32_t v = 0; v < voice_count.laid; ++v)
        if (selected(v, ch)) ++n;
    return n;
}

// Leaves sample voices alone, whereas mod_voice_release marks any voice. Neither frees the voice,
// but both make it the next choice of mod_voice_alloc once no free voice is left.
void mod_voice_key_off(uint32_t v) {
    if (!(voice_flags[v] & (VF_RELEASED | VF_SAMPLE_VOICE))) voice_flags[v] |= VF_RELEASED;
}

void mod_voice_release(uint32_t v) {
    voice_flags[v] |= VF_RELEASED;
}

void mod_voice_stop(uint32_t v) {
    mod_voice_clear_history(v);
    voice_flags[v] |= VF_FREE | VF_RELEASED;
    if (voice_flags[v] & VF_SAMPLE_VOICE) return;
    uint32_t ch = voice_channel[v];
    // The channel lets go only if this is still its current voice, so ending an older note does
    // not detach a newer one.
    if (ch < channel_count.laid && (chan_flags[ch] & CF_VOICE) && chan_voice[ch] == v)
        chan_flags[ch] &= static_cast<uint8_t>(~CF_VOICE);
    // A code of 0 marks an empty effect slot, so the next note on this voice starts without old
    // effects.
    for (uint32_t s = 0; s < voice_effect_slots.laid; ++s) vfx_code[v * voice_effect_slots.laid + s] = 0;
}

// Takes a free voice, else the first released one, else the quietest. At least one voice must
// exist, which mod_note_on checks before it calls.
uint32_t mod_voice_alloc() {
    uint32_t n = voice_count.laid;
    for (uint32_t v = 0; v < n; ++v)
        if (voice_flags[v] & VF_FREE) return v;
    uint32_t pick = 0;
    bool found = false;
    for (uint32_t v = 0; v < n; ++v)
        if (voice_flags[v] & VF_RELEASED) {
            pick = v;
            found = true;
            break;
        }
    if (!found) {
        uint64_t best = ~0ull;
        for (uint32_t v = 0; v < n; ++v) {
            uint32_t ch = voice_channel[v];
            uint64_t cv = ch < channel_count.laid ? chan_volume[ch] : 128;
            // Channel volumes 128 and 64 with voice volume 64 and sample volume 128 give 1048576
            // and 524288, so the second voice is taken. On a tie the lower index wins.
            uint64_t p = cv * voice_volume[v] * voice_sample_volume[v];
            if (p < best) {
                best = p;
                pick = v;
            }
        }
    }
    mod_voice_stop(pick);
    return pick;
}

// The mode decides what happens outside the range. A period of -5 gives 65531 in mode 0, 0 in mode
// 0x20 and 1 otherwise; 70000 gives 4464, 70000 and 65535.
uint32_t mod_clamp_pitch(int64_t period) {
    uint32_t mode = g_mod_song.header ? (g_mod_song.header->play_flags & 0x60) : 0x40;
    if (mode == 0) return static_cast<uint32_t>(period) & 0xFFFF;
    if (mode == 0x20) return period < 1 ? 0 : saturate32(static_cast<uint64_t>(period));
    return period < 1 ? 1 : period > 65535 ? 65535 : static_cast<uint32_t>(period);
}

uint32_t mod_period(uint32_t f) {
    // Period and frequency share one constant product. Frequency 0 maps to the largest period,
    // which mod_period_frequency turns back into 0; other values may lose a little to integer
    // division.
    return f ? 0xDA760000u / f : 0xFFFFFFFFu;
}

uint32_t mod_period_frequency(uint32_t p) {
    return p ? 0xDA760000u / p : 0;
}

// Must follow each change of voice_frequency. The step is in 1/65536 sample per output frame:
// 44100 Hz is stored as 11289600 and gives 65536 at an output rate of 44100.
void mod_voice_set_step(uint32_t v) {
    uint32_t rate = g_mod_output_rate ? g_mod_output_rate : 44100;
    voice_step[v] = saturate32((static_cast<uint64_t>(voice_frequency[v]) << 8) / rate);
}

int mod_voice_add_effect(uint32_t v, uint32_t code) {
    for (;;) {
        uint32_t n = voice_effect_slots.laid;
        for (uint32_t s = 0; s < n; ++s) {
            // The position depends on the slots per voice, so n is read again after the lists have
            // grown.
            uint32_t i = v * n + s;
            if (!vfx_code[i]) {
                vfx_code[i] = static_cast<uint8_t>(code);
                vfx_param[i] = ev_param;
                vfx_value[i] = 0;
                vfx_target[i] = 0;
                vfx_rows[i] = ev_rows;
                vfx_ticks[i] = ev_ticks;
                return 0;
            }
        }
        // No slot was free: four more are requested for each voice and the search runs again. The
        // call fails only when the state cannot grow.
        voice_effect_slots.wanted = n + 4;
        if (mod_grow_state()) return 1;
    }
}

// Returns 1 if one of the voices could not take the effect; effects already added to others stay.
// The saved values let calls nest.
int mod_channel_add_voice_effect(uint32_t ch, uint32_t code) {
    uint32_t saved_code = g_add_code;
    int saved_failed = g_add_failed;
    g_add_code = code;
    g_add_failed = 0;
    mod_for_channel_voices(ch, add_effect_cb);
    int r = g_add_failed;
    g_add_code = saved_code;
    g_add_failed = saved_failed;
    return r;
}

// Works like mod_voice_add_effect, but on one flat list instead of a list per voice.
int mod_add_channel_effect(uint32_t code) {
    for (;;) {
        uint32_t n = channel_effect_count.laid;
        for (uint32_t i = 0; i < n; ++i)
            if (!cfx_code[i]) {
                cfx_code[i] = static_cast<uint8_t>(code);
                cfx_param[i] = ev_param;
                cfx_rows[i] = ev_rows;
                cfx_ticks[i] = ev_ticks;
                return 0;
            }
        channel_effect_count.wanted = n + 4;
        if (mod_grow_state()) return 1;
    }
}

void mod_note_on(uint32_t ch, int flag) {
    if (ch >= channel_count.laid || !voice_count.laid) return;
    chan_note[ch] = ev_note;
    int sample = -1;
    bool direct = false;
    uint32_t number;
    if (ev_param_bytes == 0) {
        // A note without a parameter repeats the channel's last instrument, and nothing starts if
        // there is none.
        if (!(chan_flags[ch] & CF_INSTRUMENT)) return;
        number = chan_instrument[ch];
        sample = mod_find_sample(number);
        if (sample < 0) return;
    } else {
        // The four-byte form holds instrument low byte, volume, pan and instrument high byte.
        // 0x01406005 means instrument 5 + 256 = 261, volume 96 and pan 64.
        number = ev_param & 0xFF;
        if (ev_param_bytes == 4) number += ((ev_param >> 24) & 0xFF) * 256;
        sample = mod_find_sample(number);
        if (sample >= 0) {
            // With this mode flag an unknown instrument falls back to the channel's last one. As
            // direct stays false, a one-byte event then keeps the channel's volume.
            direct = true;
        } else if (g_mod_song.header->mode_flags & 2) {
            if (!(chan_flags[ch] & CF_INSTRUMENT)) return;
            number = chan_instrument[ch];
            sample = mod_find_sample(number);
        }
        if (sample < 0) chan_instrument[ch] = static_cast<uint16_t>(number);
    }
    uint32_t volume;
    if (ev_param_bytes >= 2)
        volume = (ev_param >> 8) & 0xFF;
    else if (ev_param_bytes == 1 && direct)
        volume = g_mod_song.samples[sample].default_volume;
    else
        volume = chan_note_volume[ch];
    if (volume > 128) volume = 128;
    chan_note_volume[ch] = static_cast<uint8_t>(volume);
    chan_tremor_volume[ch] = static_cast<uint8_t>(volume);
    // Values above 128 mean that no pan was given, and the channel's own pan is used below.
    uint32_t pan = ev_param_bytes == 4 ? (ev_param >> 16) & 0xFF : 0xFF;
    if (g_mod_module_type == MOD_TYPE_1400) {
        chan_retrig[ch] &= 0x0F;
    } else {
        chan_vibrato_pos[ch] = 0;
        chan_tremolo_pos[ch] = 0;
    }
    chan_tremolo_offset[ch] = 0;
    chan_panbrello_offset[ch] = 0;
    // Comes before the allocation, so the new voice is not released along with the old ones.
    // Without a prefix only voices on the same note are affected.
    mod_for_channel_voices(ch, mod_voice_key_off);
    // An unknown sample starts no voice, but the channel's note, volume and instrument have
    // already been updated.
    if (sample < 0) return;
    const MOD_SAMPLE &s = g_mod_song.samples[sample];
    chan_instrument[ch] = static_cast<uint16_t>(number);
    // Flagged after the allocation: taking the channel's own released voice clears its flag.
    uint32_t v = mod_voice_alloc();
    chan_flags[ch] |= CF_VOICE | CF_INSTRUMENT;
    chan_voice[ch] = static_cast<uint8_t>(v);
    voice_channel[v] = static_cast<uint8_t>(ch);
    g_mod_mix.cur_l[v] = flag ? 0 : -1;
    g_mod_mix.cur_r[v] = 0;
    voice_position[v] = 0;
    voice_fraction[v] = 0;
    take_sample(v, static_cast<uint32_t>(sample));
    voice_instrument[v] = static_cast<uint16_t>(number);
    voice_note[v] = ev_note;
    // Table entry 60 is 65536, so note 60 plays at the base rate: 8000 gives 2048000, which is
    // 8000 Hz in 1/256 Hz units.
    uint32_t f = saturate32((static_cast<uint64_t>(s.base_rate) * MOD_NOTE_TABLE[ev_note & 0x7F]) >> 8);
    voice_frequency[v] = f;
    chan_porta_target[ch] = f;
    chan_frequency[ch] = f;
    mod_voice_set_step(v);
    voice_note_volume[v] = static_cast<uint8_t>(volume);
    voice_volume[v] = mod_voice_volume_of(volume);
    voice_sample_volume[v] = s.sample_volume > 128 ? 128 : s.sample_volume;
    voice_pan[v] = static_cast<uint8_t>(pan <= 128 ? pan : chan_pan[ch]);
}

// Looks the sample up through chan_instrument, so mod_change_instrument has to store a new number
// there before it calls this.
void mod_voice_default_volume(uint32_t v) {
    uint32_t ch = voice_channel[v];
    if (ch >= channel_count.laid) return;
    int idx = mod_find_sample(chan_instrument[ch]);
    if (idx < 0) return;
    uint8_t vol = g_mod_song.samples[idx].default_volume;
    voice_note_volume[v] = vol;
    chan_note_volume[ch] = vol;
    chan_tremor_volume[ch] = vol;
    voice_volume[v] = mod_voice_volume_of(vol);
}

void mod_voice_set_frequency(uint32_t v) {
    uint32_t ch = voice_channel[v];
    if (ch < channel_count.laid) chan_frequency[ch] = ev_frequency;
    voice_frequency[v] = ev_frequency;
    mod_voice_set_step(v);
}

void mod_change_instrument(uint32_t ch) {
    if (ch >= channel_count.laid) return;
    // Only bytes that were given count; an event without a parameter asks for instrument 0.
    uint32_t inst = ev_param & 0xFFFF & (ev_param_bytes >= 2 ? 0xFFFF : ev_param_bytes == 1 ? 0xFF : 0);
    uint32_t behaviour = g_mod_song.header->format_flags & 0x18;
    // This behaviour restarts the note. Songs from mod_new_song use it: 0x61 | 0x14 is 0x75, and
    // 0x75 & 0x18 is 0x10.
    if (behaviour == 0x10) {
        if ((chan_flags[ch] & CF_INSTRUMENT) && inst == chan_instrument[ch]) {
            mod_for_channel_voices(ch, mod_voice_default_volume);
            return;
        }
        int idx = mod_find_sample(inst);
        uint32_t vol = idx >= 0 ? g_mod_song.samples[idx].default_volume : chan_note_volume[ch];
        // Packed the way mod_note_on unpacks it: instrument 261 at volume 96 becomes 0x01FF6005,
        // where pan 0xFF keeps the channel's pan.
        ev_param = (inst & 0xFF) | (vol << 8) | (0xFFu << 16) | ((inst >> 8) << 24);
        ev_param_bytes = 4;
        ev_note = chan_note[ch];
        // The current pitch and slide target are kept aside because mod_note_on resets both to the
        // plain note. They are put back afterwards, so a slide goes on across the restart.
        ev_frequency = chan_frequency[ch];
        uint32_t target = chan_porta_target[ch];
        mod_note_on(ch, 0);
        chan_porta_target[ch] = target;
        mod_for_channel_voices(ch, mod_voice_set_frequency);
        return;
    }
    // Behaviour 0x08 switches in the middle of a note, the others only while the note has not
    // advanced.
    MOD_VOICE_CB sw = behaviour == 0x08 ? switch_sample : switch_sample_at_start;
    ev_param = inst;
    if (mod_find_sample(inst) >= 0) {
        chan_instrument[ch] = static_cast<uint16_t>(inst);
        mod_for_channel_voices(ch, sw);
        mod_for_channel_voices(ch, mod_voice_default_volume);
        return;
    }
    uint32_t tried = inst;
    if (g_mod_song.header->mode_flags & 2) {
        tried = chan_instrument[ch];
        if ((chan_flags[ch] & CF_INSTRUMENT) && mod_find_sample(tried) >= 0) {
            ev_param = tried;
            mod_for_channel_voices(ch, sw);
            // When an immediate switch falls back to the old instrument, the note's volume is left
            // alone.
            if (behaviour != 0x08) mod_for_channel_voices(ch, mod_voice_default_volume);
            return;
        }
    }
    // No usable sample: the number is still recorded, so later notes without a parameter look for
    // it, and the playing voices are keyed off.
    chan_instrument[ch] = static_cast<uint16_t>(tried);
    chan_flags[ch] |= CF_INSTRUMENT;
    mod_for_channel_voices(ch, mod_voice_key_off);
}

// The merge relies on the parameter size from the decode, so the order is fixed. The result is
// left in the ev_ fields.
void mod_cmd_default(uint32_t ch) {
    mod_decode_event(ch);
    mod_merge_effect_memory(ch, ev_code);
}

void mod_register_note_handlers() {
    MOD_ROW_HANDLERS[0] = cmd_note_on;
    MOD_ROW_HANDLERS[1] = MOD_ROW_HANDLERS[3] = MOD_ROW_HANDLERS[5] = cmd_decode_only;
    MOD_ROW_HANDLERS[2] = cmd_key_off;
    MOD_ROW_HANDLERS[4] = cmd_volume;
    MOD_ROW_HANDLERS[6] = cmd_instrument;
    // These sixteen codes share one handler, which tells them apart by reading the code again from
    // the stream.
    for (int c = 16; c < 32; ++c) MOD_ROW_HANDLERS[c] = prefix_select;
    MOD_ROW_HANDLERS[123] = prefix_none;
    MOD_ROW_HANDLERS[124] = prefix_all;
    MOD_ROW_HANDLERS[125] = prefix_current;
    MOD_ROW_HANDLERS[126] = prefix_none;
    MOD_ROW_HANDLERS[127] = prefix_consume;
}
