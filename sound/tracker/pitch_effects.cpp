// Effect commands that bend or modulate pitch, volume and pan by a waveform: E F G H J K L R U Y.
// Running values go to the voice's effect slot or a channel field, which the mixer applies.
#include <cmath>
#include <cstdlib>

#include "sound/tracker/mod_internal.h"

namespace {
const int32_t SINE64[64] = {0,    24,   49,   74,   97,   120,  141,  161,  180,  197,  212,  224,  235,
                            244,  250,  253,  255,  253,  250,  244,  235,  224,  212,  197,  180,  161,
                            141,  120,  97,   74,   49,   24,   0,    -24,  -49,  -74,  -97,  -120, -141,
                            -161, -180, -197, -212, -224, -235, -244, -250, -253, -255, -253, -250, -244,
                            -235, -224, -212, -197, -180, -161, -141, -120, -97,  -74,  -49,  -24};

// Sine of amplitude 256 shifted by one entry: entries 0 and 1 are both 0, and entry k + 1 holds
// step k, so the peak of 256 sits at index 65. wave() masks its index to 0..255.
int32_t g_sine256[257];
bool g_tables_ready = false;

// Hold count and held value of the random panbrello, kept apart from the fine-vibrato flag.
uint8_t g_pan_hold[256];
// Both arrays are indexed by channel; voice_channel is a byte, so 256 entries cover each value it
// can take. They lie outside the state bundles, so mod_clear_state leaves them as they are.
int32_t g_pan_held[256];

void init_tables() {
    if (g_tables_ready) return;
    g_sine256[0] = 0;
    for (int k = 0; k < 256; ++k)
        g_sine256[k + 1] =
            static_cast<int32_t>(std::lround(256.0 * std::sin(2.0 * 3.14159265358979323846 * k / 256.0)));
    g_tables_ready = true;
}

// Keeps nine random bits and shifts them down, which gives -255..256.
int32_t random_wave() {
    return static_cast<int32_t>(mod_random() & 511) - 255;
}

// Waveform value: by position 0..63, or for MOD_TYPE_1400 (type3) by index 0..255.
int32_t wave(uint32_t form, uint32_t pos, bool type3) {
    form &= 3;
    if (form == 3) return random_wave();
    if (type3) {
        // The sine and the square peak at 256 here. The ramp falls from 255 at index 0 to -255 at
        // index 255, and the square is high for the first 128 indices and 0, not negative, for the
        // rest.
        uint32_t i = pos & 255;
        if (form == 0) return g_sine256[i];
        if (form == 1) return 255 - 2 * static_cast<int32_t>(i);
        return i < 128 ? 256 : 0;
    }
    pos &= 63;
    if (form == 0) return SINE64[pos];
    // The ramp rises by 8 a step: -248 at position 1, 0 at 32, 248 at 63. Position 0 is held at
    // -255 instead of the -256 the formula would give.
    if (form == 1) return pos == 0 ? -255 : 8 * static_cast<int32_t>(pos) - 256;
    return (pos >= 1 && pos <= 32) ? 255 : 0;
}

// Slots of one voice lie side by side, so the row width must be the laid one, the shape the vfx_
// arrays have in memory, and not the wanted one.
uint32_t slot_index(uint32_t v, uint32_t s) {
    return v * voice_effect_slots.laid + s;
}

// Indexed by the number of parameter bytes, 0 to 4; callers cap larger counts at 4 before the
// lookup.
const uint32_t MASKS[5] = {0, 0xFF, 0xFFFF, 0xFFFFFF, 0xFFFFFFFFu};

// A code with no slot, a slot past the laid width and an unknown channel all read as 0, so callers
// cannot tell "no memory" from a stored zero.
uint32_t memory_of(uint32_t ch, uint32_t code) {
    uint32_t n = memory_slot_count.laid, slot = code < 64 ? g_mod_song.read_slot[code] : 0xFF;
    return (slot < n && ch < channel_count.laid) ? chan_memory[ch * n + slot] : 0;
}

void write_memory(uint32_t ch, uint32_t code, uint32_t value, uint32_t mask) {
    if (code >= 64 || ch >= channel_count.laid || !g_mod_song.write_lists[code]) return;
    // The list starts with its length, and the slot numbers follow, so one code can update several
    // memories. Slots past the laid width are skipped.
    const uint8_t *list = g_mod_song.write_lists[code];
    uint32_t n = memory_slot_count.laid;
    for (uint32_t i = 0; i < list[0]; ++i)
        if (list[1 + i] < n) {
            uint32_t &m = chan_memory[ch * n + list[1 + i]];
            // Bits outside the mask survive: with 0x1234 stored, value 0x56 and mask 0xFF, the
            // slot becomes 0x1256.
            m = (m & ~mask) | (value & mask);
        }
}

// Merges only the info byte (byte 0) with a code's memory; 0 means absent.
uint32_t merge_info(uint32_t ch, uint32_t code, uint32_t info) {
    if (info) {
        write_memory(ch, code, info, 0xFF);
        return info;
    }
    return memory_of(ch, code) & 0xFF;
}

// Single exit for pitch changes from E, F and G. A clamped period of 0 ends the voice, so callers
// must not assume that it still sounds afterwards.
void apply_period(uint32_t v, int64_t period) {
    uint32_t p = mod_clamp_pitch(period);
    if (p == 0) {
        mod_voice_release(v);
        return;
    }
    voice_frequency[v] = mod_period_frequency(p);
    // The channel keeps a copy of the frequency, and the voice's step is set only after the new
    // frequency is in place.
    if (voice_channel[v] < channel_count.laid) chan_frequency[voice_channel[v]] = voice_frequency[v];
    mod_voice_set_step(v);
}

// --- E F
void fx_pitch_slide(uint32_t ch) {
    // The decoded event lands in the ev_ globals, memory fills the parameter there, and the voice
    // effect is then added for the tick handler to run. The order matters because each step works
    // on what the one before left.
    mod_decode_event(ch);
    mod_merge_effect_memory(ch, ev_code);
    mod_channel_add_voice_effect(ch, ev_code);
}

// Info 0xF0 and up slides once, on the first subtick, by the low nibble times 4; 0xE0..0xEF does
// so by the low nibble alone; lower values slide by info * 4 on each later tick. So 0xF3 moves 12
// units once, 0xE3 moves 3 once, and 0x03 moves 12 per later tick.
void pitch_slide_tick(uint32_t v, uint32_t s, int sign) {
    uint32_t info = vfx_param[slot_index(v, s)] & 0xFF;
    int64_t amount = 0;
    if (mod_first_subtick()) {
        if (info >= 0xF0)
            amount = (info & 15) * 4;
        else if (info >= 0xE0)
            amount = info & 15;
    } else if (mod_tick_boundary() && info < 0xE0) {
        amount = info * 4;
    }
    // With nothing to add, the frequency is left alone and is not converted to a period and back.
    if (!amount) return;
    apply_period(v, static_cast<int64_t>(mod_period(voice_frequency[v])) + sign * amount);
}

void fx_pitch_down_tick(uint32_t v, uint32_t s) {
    // A longer period is a lower pitch, so sliding down adds.
    pitch_slide_tick(v, s, 1);
}
void fx_pitch_up_tick(uint32_t v, uint32_t s) {
    pitch_slide_tick(v, s, -1);
}

// --- G
void tone_porta_setup(uint32_t ch) {
    // Byte 0 is the speed, byte 1 the note plus one, bytes 2 and 3 the instrument plus one; 0
    // means absent. The copies are taken first because the ev_ globals are reused for other calls
    // below.
    uint32_t param = ev_param, bytes = ev_param_bytes, info = param & 0xFF;
    int sample = -1;
    bool looked_up = false;
    uint32_t number = 0;
    if (bytes == 4) {
        uint32_t inst = (param >> 16) & 0xFFFF;
        if (inst) {
            number = inst - 1;
            sample = mod_find_sample(number);
            looked_up = true;
        }
        // The channel's instrument steps in when the event names none, or when the named one has
        // no sample and mode flag 2 is set.
        if (sample < 0 && (!inst || (g_mod_song.header->mode_flags & 2)) && (chan_flags[ch] & CF_INSTRUMENT))
            sample = mod_find_sample(chan_instrument[ch]);
    } else if (chan_flags[ch] & CF_INSTRUMENT) {
        sample = mod_find_sample(chan_instrument[ch]);
    }
    // Without a sample no slide is added: the channel's voices are keyed off. The speed is still
    // stored, so a later G without info can recall it.
    if (sample < 0) {
        if (looked_up) {
            chan_instrument[ch] = 0;
            chan_flags[ch] |= CF_INSTRUMENT;
        }
        merge_info(ch, fx('G'), info);
        mod_for_channel_voices(ch, mod_voice_key_off);
        return;
    }
    // 0xFFFF marks that no note was given; the channel then keeps the target it had.
    uint32_t note = 0xFFFF;
    if (bytes >= 2 && ((param >> 8) & 0xFF)) {
        note = ((param >> 8) & 0xFF) - 1;
        if (note > 127) note = 127;
        chan_note[ch] = static_cast<uint8_t>(note);
        // The note table is in 1/256 of the base rate. The product is formed in 64 bits, since a
        // 32-bit one could overflow before the shift.
        chan_porta_target[ch] = static_cast<uint32_t>(
            (static_cast<uint64_t>(g_mod_song.samples[sample].base_rate) * MOD_NOTE_TABLE[note]) >> 8);
    }
    info = merge_info(ch, fx('G'), info);
    uint8_t prefix = ev_prefix, rows = ev_rows;
    // With no voice to slide, the event turns into an ordinary note-on, provided that it has a
    // note and an instrument with a sample can be found.
    if (mod_count_channel_voices(ch) == 0) {
        if (note != 0xFFFF) {
            bool ok = true;
            uint32_t inst = 0;
            if (bytes == 4 && ((param >> 16) & 0xFFFF))
                inst = ((param >> 16) & 0xFFFF) - 1;
            else if (chan_flags[ch] & CF_INSTRUMENT)
                inst = chan_instrument[ch];
            else
                ok = false;
            int idx = ok ? mod_find_sample(inst) : -1;
            if (idx >= 0) {
                uint32_t vol = g_mod_song.samples[idx].default_volume;
                // Packs the instrument's low byte, the volume, 0xFF and the instrument's high
                // byte. Instrument 0x0123 at volume 64 gives 0x01FF4023.
                ev_param = (inst & 0xFF) | (vol << 8) | (0xFFu << 16) | ((inst >> 8) << 24);
                ev_param_bytes = 4;
                ev_note = static_cast<uint8_t>(note);
                mod_note_on(ch, 0);
            }
        }
    } else if (bytes == 4 && ((param >> 16) & 0xFFFF)) {
        // A sounding voice is not restarted; only the zero-based instrument number is passed on,
        // as a two-byte parameter.
        ev_param = ((param >> 16) & 0xFFFF) - 1;
        ev_param_bytes = 2;
        mod_change_instrument(ch);
    }
    // Puts the event back into the form of a plain one-byte G, since the branches above loaded
    // ev_param for other handlers.
    ev_prefix = prefix;
    ev_rows = rows;
    ev_ticks = 0;
    ev_param = info;
    ev_param_bytes = 1;
    if (chan_porta_target[ch]) mod_channel_add_voice_effect(ch, fx('G'));
}

void fx_tone_porta(uint32_t ch) {
    mod_decode_event(ch);
    tone_porta_setup(ch);
}

// Returns the 16.16 factor that moves the voice to the nearest table note, 0x10000 being no
// change. With neighbours of 256 and 271, say, a ratio of 260 snaps down, and the factor is (256
// << 16) / 260 = 64527.
uint32_t glissando_factor(uint32_t v) {
    const MOD_SAMPLE *s =
        voice_sample[v] < g_mod_song.sample_count ? &g_mod_song.samples[voice_sample[v]] : nullptr;
    if (!s || !s->base_rate) return 0x10000;
    uint64_t r = (static_cast<uint64_t>(voice_frequency[v]) << 8) / s->base_rate;
    if (r == 0) return 0x10000;
    for (int i = 0; i < 108; ++i)
        if (MOD_NOTE_TABLE[i] >= r) {
            // This is the first entry not below r, so r lies between down and up and neither
            // unsigned difference wraps. A tie goes to the upper note.
            uint64_t up = MOD_NOTE_TABLE[i], down = i ? MOD_NOTE_TABLE[i - 1] : 0;
            uint64_t e = (up - r <= r - down) ? up : down;
            if (e == 0) return 0x10000;  // below the table: the pitch stays unsnapped
            return static_cast<uint32_t>((e << 16) / r);
        }
    return 0x10000;  // above the table
}

void fx_tone_porta_tick(uint32_t v, uint32_t s) {
    uint32_t i = slot_index(v, s);
    uint32_t ch = voice_channel[v];
    if (ch >= channel_count.laid) return;
    if (mod_first_subtick()) {
        // A target cleared by reaching it keeps the target period it had.
        if (chan_porta_target[ch]) vfx_target[i] = mod_period(chan_porta_target[ch]);
    } else if (mod_tick_boundary()) {
        int64_t period = mod_period(voice_frequency[v]), target = vfx_target[i];
        int64_t speed = static_cast<int64_t>(vfx_param[i] & 0xFF) * 4;
        if (target && period != target) {
            // The last step lands on the target, so the slide cannot overshoot. From 1000 to 1010
            // with info 2, the speed is 8 and the periods run 1008, then 1010.
            if (std::llabs(target - period) <= speed) {
                period = target;
                // With the target cleared, a later G that brings no note adds no voice effect.
                if (g_mod_module_type == MOD_TYPE_1400) chan_porta_target[ch] = 0;
            } else {
                period += period < target ? speed : -speed;
            }
            apply_period(v, period);
        }
    }
    // apply_period may have released the voice, so the slot is looked up and tested again before
    // its factor is written.
    i = slot_index(v, s);
    if (vfx_code[i]) vfx_value[i] = (chan_waveforms[ch] & CW_GLISSANDO) ? glissando_factor(v) : 0x10000;
}

// --- H U R Y: waveform effects with their memory rules
uint32_t waveform_setup(uint32_t ch, uint32_t code, bool y_from_memory, bool own_lists) {
    // Bytes the event lacks come from memory, then an empty high nibble does too, and an empty low
    // one if y_from_memory is set. With 0x37 stored, a one-byte 0x05 becomes 0x35.
    uint32_t bytes = ev_param_bytes, mask = MASKS[bytes > 4 ? 4 : bytes];
    uint32_t mem = memory_of(ch, code);
    uint32_t p = (ev_param & mask) | (mem & ~mask);
    uint32_t keep = 0;
    if ((p & 0xF0) == 0) {
        p |= mem & 0xF0;
        keep |= 0xF0;
    }
    if (y_from_memory && (p & 0x0F) == 0) {
        p |= mem & 0x0F;
        keep |= 0x0F;
    }
    // Nibbles recalled from memory are left out of the write. Without own_lists the value goes to
    // the slots of A, and vibrato_tick later writes those of the effect itself.
    write_memory(ch, own_lists ? code : fx('A'), p, mask & ~keep);
    // Byte 1 is replaced by the byte count, which vibrato_tick needs to rebuild its mask.
    return (p & ~0xFF00u) | (bytes << 8);
}

void vibrato_setup(uint32_t ch, uint32_t code) {
    if (code == fx('U'))
        chan_vibrato[ch] |= CV_FINE;
    else
        chan_vibrato[ch] &= static_cast<uint8_t>(~CV_FINE);
    bool t3 = g_mod_module_type == MOD_TYPE_1400;
    ev_param = waveform_setup(ch, code, t3, t3);
    mod_channel_add_voice_effect(ch, code);
}

void fx_vibrato(uint32_t ch) {
    mod_decode_event(ch);
    vibrato_setup(ch, ev_code);
}

void vibrato_tick(uint32_t v, uint32_t s) {
    uint32_t i = slot_index(v, s);
    uint32_t ch = voice_channel[v];
    if (ch >= channel_count.laid) return;
    uint8_t code = vfx_code[i];
    bool t3 = g_mod_module_type == MOD_TYPE_1400;
    if (mod_first_subtick()) {
        // A voice at the very start of its sample restarts the waveform; otherwise the position
        // carries over from row to row.
        if (t3 && voice_position[v] == 0 && voice_fraction[v] == 0) chan_vibrato_pos[ch] = 0;
    } else if (mod_tick_boundary()) {
        if (!t3) {
            uint32_t bytes = (vfx_param[i] >> 8) & 0xFF;
            // Byte 1 is masked out because it holds the byte count, not part of the parameter.
            write_memory(ch, code, vfx_param[i], MASKS[bytes > 4 ? 4 : bytes] & ~0xFF00u);
        }
        // The high nibble is the speed over a cycle of 64 positions: 4 completes it in 16 steps.
        chan_vibrato_pos[ch] = static_cast<uint8_t>((chan_vibrato_pos[ch] + ((vfx_param[i] >> 4) & 15)) & 63);
    } else {
        return;
    }
    static const int shifts[4] = {4, 5, 7, 8};
    // U shifts two bits further than H, a quarter of the depth. At wave value 255, depth 8 and
    // base shift 4, H gives 127 and U gives 31.
    int shift = shifts[g_mod_song.header->play_flags & 3] + (code == fx('U') ? 2 : 0);
    uint32_t pos = t3 ? chan_vibrato_pos[ch] * 4u : chan_vibrato_pos[ch];
    int32_t value = wave((chan_waveforms[ch] >> CW_VIBRATO_SHIFT) & CW_WAVEFORM, pos, t3) *
                        static_cast<int32_t>(vfx_param[i] & 15) >>
                    shift;
    vfx_value[i] = static_cast<uint32_t>(value);
}

void fx_tremolo(uint32_t ch) {
    mod_decode_event(ch);
    ev_param = waveform_setup(ch, fx('R'), g_mod_module_type == MOD_TYPE_1400, true);
    mod_channel_add_voice_effect(ch, fx('R'));
}

void fx_tremolo_tick(uint32_t v, uint32_t s) {
    uint32_t i = slot_index(v, s);
    uint32_t ch = voice_channel[v];
    if (ch >= channel_count.laid) return;
    bool t3 = g_mod_module_type == MOD_TYPE_1400;
    if (!mod_first_subtick()) {
        if (!mod_tick_boundary()) return;
        chan_tremolo_pos[ch] = static_cast<uint8_t>((chan_tremolo_pos[ch] + ((vfx_param[i] >> 4) & 15)) & 63);
    }
    uint32_t pos = t3 ? chan_tremolo_pos[ch] * 4u : chan_tremolo_pos[ch];
    int32_t value = wave((chan_waveforms[ch] >> CW_TREMOLO_SHIFT) & CW_WAVEFORM, pos, t3) *
                        static_cast<int32_t>(vfx_param[i] & 15) >>
                    6;
    // The offset goes either to the voice slot or to the channel field, and the other one is
    // zeroed so that no old value stays behind.
    if (t3) {
        vfx_value[i] = static_cast<uint32_t>(value);
        chan_tremolo_offset[ch] = 0;
    } else {
        chan_tremolo_offset[ch] = static_cast<int8_t>(value);
        vfx_value[i] = 0;
    }
}

void fx_panbrello(uint32_t ch) {
    mod_decode_event(ch);
    ev_param = waveform_setup(ch, fx('Y'), true, true);
    // Memory has been updated for each module type by now, but only this type gets the running
    // effect.
    if (g_mod_module_type == MOD_TYPE_1400) mod_channel_add_voice_effect(ch, fx('Y'));
}

void fx_panbrello_tick(uint32_t v, uint32_t s) {
    uint32_t i = slot_index(v, s);
    uint32_t ch = voice_channel[v];
    if (ch >= channel_count.laid || !mod_tick_boundary()) return;
    uint32_t x = (vfx_param[i] >> 4) & 15, y = vfx_param[i] & 15;
    // This position wraps at 256 by its byte type, not at 64, so speed 8 takes 32 ticks for a
    // cycle.
    chan_panbrello_pos[ch] = static_cast<uint8_t>(chan_panbrello_pos[ch] + x);
    uint32_t form = (chan_waveforms[ch] >> CW_PANBRELLO_SHIFT) & CW_WAVEFORM;
    int32_t w;
    // A drawn value lasts x + 1 ticks: with x = 3 the count goes 3, 2, 1, 0, and the next tick
    // draws again.
    if (form == 3) {
        if (g_pan_hold[ch] == 0) {
            g_pan_held[ch] = random_wave();
            g_pan_hold[ch] = static_cast<uint8_t>(x);
        } else {
            --g_pan_hold[ch];
        }
        w = g_pan_held[ch];
    } else {
        w = wave(form, chan_panbrello_pos[ch], true);
    }
    chan_panbrello_offset[ch] = static_cast<int8_t>(w * static_cast<int32_t>(y) >> 6);
}

// --- J arpeggio
void fx_arpeggio(uint32_t ch) {
    mod_decode_event(ch);
    mod_merge_effect_memory(ch, fx('J'));
    mod_channel_add_voice_effect(ch, fx('J'));
}

void fx_arpeggio_tick(uint32_t v, uint32_t s) {
    if (!mod_tick_boundary()) return;
    uint32_t i = slot_index(v, s);
    uint32_t info = vfx_param[i] & 0xFF;
    // Ticks cycle through the base note, the high nibble and the low nibble, so info 0x47 plays
    // offsets 0, 4, 7. The value stays in the slot between tick boundaries.
    uint32_t step = mod_tick_number() % 3;
    uint32_t n = step == 0 ? 0 : step == 1 ? info >> 4 : info & 15;
    vfx_value[i] = MOD_NOTE_TABLE[60 + n];
}

// --- K L: vibrato or portamento with a volume slide
void add_volume_slide(uint32_t ch, uint32_t info, uint8_t prefix) {
    ev_prefix = prefix;
    // The channel number travels in the upper half of the parameter, as mod_add_channel_effect is
    // given only the code.
    ev_param = (info & 0xFF) | (static_cast<uint32_t>(prefix) << 8) | (ch << 16);
    mod_add_channel_effect(fx('D'));
}

void fx_vibrato_volume_slide(uint32_t ch) {
    mod_decode_event(ch);
    uint32_t info = ev_param & 0xFF, bytes = ev_param_bytes;
    uint8_t prefix = ev_prefix, rows = ev_rows;
    uint32_t code = (g_mod_module_type == MOD_TYPE_1400 && (chan_vibrato[ch] & CV_FINE)) ? fx('U') : fx('H');
    // The info byte belongs to the volume slide. A count of zero makes waveform_setup take the
    // whole vibrato parameter from memory and write nothing back.
    ev_param = 0;
    ev_param_bytes = 0;
    vibrato_setup(ch, code);
    ev_param = info;
    ev_param_bytes = static_cast<uint8_t>(bytes);
    ev_rows = rows;
    mod_merge_effect_memory(ch, fx('D'));
    uint32_t d = ev_param & 0xFF;
    // Drops slides with both nibbles set and one of them 15, such as 0xF3 or 0x3F; 0xF0 and 0x0F
    // pass.
    if (g_mod_module_type != MOD_TYPE_1400 && (d >> 4) && (d & 15) && ((d >> 4) == 15 || (d & 15) == 15))
        d = 0;
    add_volume_slide(ch, d, prefix);
}

void fx_porta_volume_slide(uint32_t ch) {
    mod_decode_event(ch);
    uint32_t info = ev_param & 0xFF;
    uint8_t prefix = ev_prefix, rows = ev_rows;
    // Clearing only the info byte makes the portamento recall its speed, while the note and
    // instrument bytes still take effect.
    ev_param &= ~0xFFu;
    tone_porta_setup(ch);
    ev_rows = rows;
    ev_param = info;
    ev_param_bytes = static_cast<uint8_t>(info ? 1 : 0);
    mod_merge_effect_memory(ch, fx('D'));
    uint32_t d = ev_param & 0xFF;
    // Stricter than K: a nibble of 15 cancels the slide, even in 0x0F or 0xF0, and 0xFF alone is
    // kept.
    if (d != 0xFF && ((d >> 4) == 15 || (d & 15) == 15)) d = 0;
    add_volume_slide(ch, d, prefix);
}
}  // namespace

void mod_register_pitch_handlers() {
    init_tables();
    MOD_ROW_HANDLERS[fx('E')] = fx_pitch_slide;
    MOD_TICK_HANDLERS[fx('E')] = fx_pitch_down_tick;
    MOD_ROW_HANDLERS[fx('F')] = fx_pitch_slide;
    MOD_TICK_HANDLERS[fx('F')] = fx_pitch_up_tick;
    MOD_ROW_HANDLERS[fx('G')] = fx_tone_porta;
    MOD_TICK_HANDLERS[fx('G')] = fx_tone_porta_tick;
    MOD_ROW_HANDLERS[fx('H')] = fx_vibrato;
    MOD_TICK_HANDLERS[fx('H')] = vibrato_tick;
    MOD_ROW_HANDLERS[fx('J')] = fx_arpeggio;
    MOD_TICK_HANDLERS[fx('J')] = fx_arpeggio_tick;
    // K and L get no tick handler here, because their row handlers add the effects H or U, G and D
    // under those codes.
    MOD_ROW_HANDLERS[fx('K')] = fx_vibrato_volume_slide;
    MOD_ROW_HANDLERS[fx('L')] = fx_porta_volume_slide;
    MOD_ROW_HANDLERS[fx('R')] = fx_tremolo;
    MOD_TICK_HANDLERS[fx('R')] = fx_tremolo_tick;
    MOD_ROW_HANDLERS[fx('U')] = fx_vibrato;
    MOD_TICK_HANDLERS[fx('U')] = vibrato_tick;
    MOD_ROW_HANDLERS[fx('Y')] = fx_panbrello;
    MOD_TICK_HANDLERS[fx('Y')] = fx_panbrello_tick;
}
