// Effect commands that steer the song's flow or change volumes and pans: A B C D I M N O P Q S T
// V W X and the note delay. Each behaves by module type (MOD_TYPE_PRE1310, 1310 or 1400).
#include "sound/tracker/mod_internal.h"

namespace {
// Carries out flow, volume and pan commands in two stages. A row handler decodes the event, merges
// the effect memory and reads the info byte from ev_param; it then changes the state at once,
// registers an effect for later sub-ticks, or both. Tick handlers find their parameter again in
// cfx_param or vfx_param, since the ev_ fields may by then hold another event. Voice callbacks
// receive only a voice number, so g_info and g_slide_delta must be set before
// mod_for_channel_voices is called. mod_register_flow_handlers enters the handlers in the row and
// tick tables.
uint32_t g_info = 0;  // info byte of the effect whose voice callbacks run

uint32_t clamp128(int32_t v) {
    return v < 0 ? 0 : v > 128 ? 128 : static_cast<uint32_t>(v);
}

bool fast_slides() {
    return !(g_mod_song.header->mode_flags & 8);
}

// The slide of this sub-tick in nibble units: +x up, -y down, 0 none.
int32_t slide_amount(uint32_t info, bool first_exception) {
    // A low nibble of 15 is tested first, so 0xFF is a fine slide up by 15. Fine slides act once,
    // on the first sub-tick of the row.
    int32_t x = static_cast<int32_t>(info >> 4), y = static_cast<int32_t>(info & 15);
    bool first = mod_first_subtick();
    if (y == 15 && x != 0) return first ? x : 0;
    if (x == 15 && y != 0) return first ? -y : 0;
    // Ordinary slides act on the later tick boundaries, and on the first sub-tick too when fast
    // slides are on or the caller lets 0x0F and 0xF0 through.
    bool acts = mod_later_boundary() ||
                (first && (fast_slides() || (first_exception && (info == 0x0F || info == 0xF0))));
    if (!acts) return 0;
    if (g_mod_module_type == MOD_TYPE_1400) {
        // With both nibbles set, 1400 modules do not slide, while in the other types the low
        // nibble wins: 0x32 gives 0 in the first case and -2 in the second.
        if (x && y) return 0;
        return x ? x : -y;
    }
    return y ? -y : x;
}

// Registers a channel effect whose parameter packs info, prefix flags and channel.
void add_packed(uint32_t ch, uint32_t code) {
    // Info goes in bits 0 to 7, the prefix in 8 to 15 and the channel from 16 up, so channel 3
    // with info 0x2F and no prefix is 0x0003002F. unpack reverses this.
    ev_param = (ev_param & 0xFF) | (static_cast<uint32_t>(ev_prefix) << 8) | (ch << 16);
    mod_add_channel_effect(code);
}

uint32_t unpack(uint32_t entry) {
    // Besides returning the channel, this restores g_info and ev_prefix for the tick handler and
    // its voice callbacks.
    uint32_t p = cfx_param[entry];
    g_info = p & 0xFF;
    ev_prefix = static_cast<uint8_t>(p >> 8);
    return p >> 16;
}

void decode_merge(uint32_t ch) {
    // Decoding comes first because the merge needs the ev_code it produces.
    mod_decode_event(ch);
    mod_merge_effect_memory(ch, ev_code);
}

// --- A B C
void fx_speed(uint32_t ch) {
    decode_merge(ch);
    uint32_t info = ev_param & 0xFF;
    if (!info) return;
    uint32_t n = info * 6;
    // A tick is 6 sub-ticks. The current row is stretched or shortened by the difference, so going
    // from speed 6 to 3 with 36 sub-ticks left leaves 18. If the new length has already passed, 1
    // is left so that the row still ends.
    int32_t c = g_mod_tick_counter + static_cast<int32_t>(n) - static_cast<int32_t>(g_mod_row_subticks);
    g_mod_tick_counter = c < 1 ? 1 : c;
    g_mod_row_subticks = n;
}

void fx_jump(uint32_t ch) {
    decode_merge(ch);
    // Stored plus one, which keeps 0 distinct from a jump to order 0. The break row below is
    // stored the same way.
    g_mod_jump_order = (ev_param & 0xFF) + 1;
    mod_add_channel_effect(fx('B'));
}

void fx_break(uint32_t ch) {
    decode_merge(ch);
    uint32_t info = ev_param & 0xFF;
    // The row is written as two decimal digits, so info 0x23 means row 23. In 1400 modules a row
    // of 64 or more becomes row 0.
    uint32_t row = (info >> 4) * 10 + (info & 15);
    if (g_mod_module_type == MOD_TYPE_1400 && row >= 64) row = 0;
    g_mod_break_row = row + 1;
    mod_add_channel_effect(fx('C'));
}

// --- D, N, P, W
int32_t g_slide_delta = 0;
void voice_volume_slide(uint32_t v) {
    uint32_t nv = clamp128(voice_note_volume[v] + g_slide_delta);
    voice_note_volume[v] = static_cast<uint8_t>(nv);
    // The output volume is derived from the note volume, so both have to change together.
    voice_volume[v] = mod_voice_volume_of(nv);
}

void voice_pan_slide(uint32_t v) {
    voice_pan[v] = static_cast<uint8_t>(clamp128(voice_pan[v] + g_slide_delta));
}

void fx_volume_slide(uint32_t ch) {
    decode_merge(ch);
    add_packed(ch, fx('D'));
}

void fx_volume_slide_tick(uint32_t, uint32_t entry) {
    uint32_t ch = unpack(entry);
    if (ch >= channel_count.laid) return;
    // Volumes run from 0 to 128, two steps for each unit of the command. Of the slides here, only
    // this one lets 0x0F and 0xF0 act on the first sub-tick without fast slides.
    int32_t d = 2 * slide_amount(g_info, true);
    if (!d) return;
    chan_note_volume[ch] = static_cast<uint8_t>(clamp128(chan_note_volume[ch] + d));
    g_slide_delta = d;
    mod_for_channel_voices(ch, voice_volume_slide);
}

void fx_channel_volume(uint32_t ch) {
    decode_merge(ch);
    uint32_t info = ev_param & 0xFF;
    // Values above 64 are ignored rather than limited; 64 gives the full 128.
    if (g_mod_module_type == MOD_TYPE_1400 && info <= 64) chan_volume[ch] = static_cast<uint8_t>(info * 2);
}

void fx_channel_volume_slide(uint32_t ch) {
    decode_merge(ch);
    if (g_mod_module_type == MOD_TYPE_1400) add_packed(ch, fx('N'));
}

void fx_channel_volume_slide_tick(uint32_t, uint32_t entry) {
    uint32_t ch = unpack(entry);
    if (ch >= channel_count.laid) return;
    int32_t d = 2 * slide_amount(g_info, false);
    chan_volume[ch] = static_cast<uint8_t>(clamp128(chan_volume[ch] + d));
}

void fx_pan_slide(uint32_t ch) {
    decode_merge(ch);
    add_packed(ch, fx('P'));
}

void fx_pan_slide_tick(uint32_t, uint32_t entry) {
    uint32_t ch = unpack(entry);
    if (ch >= channel_count.laid) return;
    int32_t d = -2 * slide_amount(g_info, false);  // x moves left, y right
    if (!d) return;
    chan_pan[ch] = static_cast<uint8_t>(clamp128(chan_pan[ch] + d));
    g_slide_delta = d;
    mod_for_channel_voices(ch, voice_pan_slide);
}

void fx_global_volume(uint32_t ch) {
    decode_merge(ch);
    uint32_t info = ev_param & 0xFF;
    if (g_mod_module_type == MOD_TYPE_1400) {
        // 1400 modules give the song volume directly on the 0 to 128 scale. The other types use 0
        // to 64, which is doubled and left in g_mod_pending_global. Larger values are ignored.
        if (info <= 128) g_mod_song_volume = static_cast<uint8_t>(info);
    } else if (info <= 64) {
        g_mod_pending_global = static_cast<uint8_t>(info * 2);
    }
}

void fx_global_volume_slide(uint32_t ch) {
    decode_merge(ch);
    if (g_mod_module_type == MOD_TYPE_1400) mod_add_channel_effect(fx('W'));
}

void fx_global_volume_slide_tick(uint32_t, uint32_t entry) {
    // This parameter was registered without packing, so only its low byte is read. One unit moves
    // the volume by 1, not 2 as in the channel slides.
    int32_t d = slide_amount(cfx_param[entry] & 0xFF, false);
    g_mod_song_volume = static_cast<uint8_t>(clamp128(g_mod_song_volume + d));
}

// --- I tremor
void tremor_on(uint32_t v) {
    uint32_t ch = voice_channel[v];
    voice_note_volume[v] = chan_tremor_volume[ch];
    voice_volume[v] = mod_voice_volume_of(chan_tremor_volume[ch]);
}

void tremor_off(uint32_t v) {
    voice_note_volume[v] = 0;
    voice_volume[v] = 0;
}

void fx_tremor(uint32_t ch) {
    decode_merge(ch);
    add_packed(ch, fx('I'));
}

void fx_tremor_tick(uint32_t, uint32_t entry) {
    uint32_t ch = unpack(entry);
    if (ch >= channel_count.laid || !mod_tick_boundary()) return;
    uint32_t x = g_info >> 4, y = g_info & 15;
    uint8_t s = chan_state[ch];
    // In 1400 modules tremor only switches CS_SOUNDING and leaves the voice volumes alone; the
    // other types rewrite the volumes through tremor_on and tremor_off.
    if (g_mod_module_type == MOD_TYPE_1400) {
        // The channel sounds while the phase is on; the off phase is silent.
        s = static_cast<uint8_t>((s & ~CS_SOUNDING) | ((s & CS_TREMOR_ON) ? CS_SOUNDING : 0));
        if (s & CS_TREMOR_COUNT)
            --s;
        else
            s = static_cast<uint8_t>((s & CS_TREMOR_ON) ? y : CS_SOUNDING | CS_TREMOR_ON | x);
        chan_state[ch] = s;
        return;
    }
    // The count runs down to 0 before the phase changes on the following tick, so info 0x31 sounds
    // for 4 ticks and is silent for 2.
    if (s & CS_TREMOR_COUNT) {
        chan_state[ch] = static_cast<uint8_t>(s - 1);
        return;
    }
    if (s & CS_TREMOR_ON) {
        chan_state[ch] = static_cast<uint8_t>(CS_SOUNDING | y);
        mod_for_channel_voices(ch, tremor_off);
    } else {
        chan_state[ch] = static_cast<uint8_t>(CS_SOUNDING | CS_TREMOR_ON | x);
        mod_for_channel_voices(ch, tremor_on);
    }
}

// --- O sample offset
void offset_voice(uint32_t v) {
    // Only a voice still at the very start of its sample is moved, so a note already under way is
    // not disturbed.
    if (voice_position[v] != 0 || voice_fraction[v] != 0) return;
    uint32_t ch = voice_channel[v];
    // The low nibble of chan_retrig is the high part of the offset, set by the S command. High
    // part 1 with info 0x20 gives 65536 + 8192 = 73728.
    uint32_t pos = (chan_retrig[ch] & 15u) * 65536u + g_info * 256u;
    mod_voice_clear_history(v);
    g_mod_mix.cur_l[v] = -1;
    uint32_t mode = g_mod_song.header->offset_mode & 3;
    if (pos < voice_end[v]) {
        voice_position[v] = pos;
        return;
    }
    // The offset lies past the end. Mode 0 ignores it and the sample plays from its start.
    if (mode == 0) return;
    // Modes 1 and 3 fold the offset into the loop. With an end of 1000 and a loop of 400, the loop
    // starts at 600 and offset 1280 lands on 880. Mode 2, or a voice without a loop, is released
    // instead.
    if (mode != 2 && (voice_flags[v] & VF_LOOP) && voice_loop_length[v]) {
        uint32_t start = voice_end[v] - voice_loop_length[v];
        voice_position[v] = start + (pos - start) % voice_loop_length[v];
        return;
    }
    voice_position[v] = pos;
    mod_voice_release(v);
}

void fx_sample_offset(uint32_t ch) {
    decode_merge(ch);
    g_info = ev_param & 0xFF;
    mod_for_channel_voices(ch, offset_voice);
}

// --- Q retrigger
void fx_retrigger(uint32_t ch) {
    decode_merge(ch);
    add_packed(ch, fx('Q'));
}

void fx_retrigger_tick(uint32_t, uint32_t entry) {
    uint32_t ch = unpack(entry);
    if (ch >= channel_count.laid || !mod_tick_boundary()) return;
    uint32_t x = g_info >> 4, y = g_info & 15;
    if (y == 0) {
        if (g_mod_module_type != MOD_TYPE_1400) return;
        y = 1;
    }
    // The high nibble of chan_retrig counts down the ticks between notes; the low nibble belongs
    // to the sample offset and must be kept.
    uint32_t count = chan_retrig[ch] >> 4;
    if (count) {
        chan_retrig[ch] = static_cast<uint8_t>(((count - 1) << 4) | (chan_retrig[ch] & 15));
        return;
    }
    // Without an instrument there is nothing to replay, and 1400 modules also need a voice still
    // on the channel. The count is reloaded below either way.
    bool play = (chan_flags[ch] & CF_INSTRUMENT) &&
                (g_mod_module_type != MOD_TYPE_1400 || mod_count_channel_voices(ch) > 0);
    if (play) {
        int32_t vol = chan_note_volume[ch];
        // The entries for 6, 7, 14 and 15 are unused, as those values scale the volume instead.
        // Volume 96 with x = 14 gives 144, limited to 128.
        static const int8_t add[16] = {0, -2, -4, -8, -16, -32, 0, 0, 0, 2, 4, 8, 16, 32, 0, 0};
        if (x == 6)
            vol = vol * 2 / 3;
        else if (x == 7)
            vol = vol / 2;
        else if (x == 14)
            vol = vol * 3 / 2;
        else if (x == 15)
            vol = vol * 2;
        else
            vol += add[x];
        vol = static_cast<int32_t>(clamp128(vol));
        chan_note_volume[ch] = static_cast<uint8_t>(vol);
        uint32_t inst = chan_instrument[ch];
        uint8_t prefix = ev_prefix;
        // The event is rebuilt as if read from the pattern: instrument low byte, volume, 0xFF,
        // instrument high byte. Instrument 0x0102 at volume 96 gives 0x01FF6002. All ev_ fields
        // must be filled before mod_note_on.
        ev_param = (inst & 0xFF) | (static_cast<uint32_t>(vol) << 8) | (0xFFu << 16) | ((inst >> 8) << 24);
        ev_param_bytes = 4;
        ev_note = chan_note[ch];
        ev_frequency = chan_frequency[ch];
        mod_note_on(ch, 0);
        ev_prefix = prefix;
        mod_for_channel_voices(ch, mod_voice_set_frequency);
    }
    // Counting from y - 1 makes y = 3 replay on every third tick.
    chan_retrig[ch] = static_cast<uint8_t>(((y - 1) << 4) | (chan_retrig[ch] & 15));
}

// --- S special
void fx_special(uint32_t ch) {
    decode_merge(ch);
    uint32_t info = ev_param & 0xFF, x = info >> 4, y = info & 15;
    uint8_t type = g_mod_module_type;
    switch (x) {
        case FX_S_GLISSANDO:
            if (type == MOD_TYPE_1310)
                chan_waveforms[ch] = static_cast<uint8_t>(y ? chan_waveforms[ch] | CW_GLISSANDO
                                                            : chan_waveforms[ch] & ~CW_GLISSANDO);
            break;
        case FX_S_VIBRATO_WAVEFORM:
        case FX_S_TREMOLO_WAVEFORM: {
            // 1400 modules ignore a waveform number that is too large; the other types mask it,
            // and restart the waveform unless the keep bit is set.
            if (type == MOD_TYPE_1400 && y > CW_WAVEFORM) break;
            bool vibrato = x == FX_S_VIBRATO_WAVEFORM;
            uint32_t shift = vibrato ? CW_VIBRATO_SHIFT : CW_TREMOLO_SHIFT;
            chan_waveforms[ch] = static_cast<uint8_t>(
                (chan_waveforms[ch] & ~(uint32_t{CW_WAVEFORM} << shift)) | ((y & CW_WAVEFORM) << shift));
            if (type != MOD_TYPE_1400 && !(y & FX_S_WAVEFORM_KEEP))
                (vibrato ? chan_vibrato_pos : chan_tremolo_pos)[ch] = 0;
            break;
        }
        case FX_S_PANBRELLO_WAVEFORM:
            if (y <= CW_WAVEFORM)
                chan_waveforms[ch] = static_cast<uint8_t>(
                    (chan_waveforms[ch] & ~(CW_WAVEFORM << CW_PANBRELLO_SHIFT)) | (y << CW_PANBRELLO_SHIFT));
            break;
        case FX_S_ROW_EXTEND:
            // Lengthens the current row by y ticks.
            if (type == MOD_TYPE_1400) g_mod_tick_counter += static_cast<int32_t>(y * 6);
            break;
        case FX_S_PAN:
            // The highest value, 15, gives 120, just short of full right. Voices already playing
            // follow in fx_special_tick.
            chan_pan[ch] = static_cast<uint8_t>(y * 8);
            break;
        case FX_S_OFFSET_HIGH:
            if (type == MOD_TYPE_1400) chan_retrig[ch] = static_cast<uint8_t>((chan_retrig[ch] & 0xF0) | y);
            break;
        case FX_S_PATTERN_LOOP:
            if (type == MOD_TYPE_1400) {
                // 1400 modules keep a loop for each channel. The count is loaded with y + 1 and
                // lowered at once, so y = 2 goes back twice and the third arrival ends the loop.
                if (y == 0) {
                    chan_loop_row[ch] = g_mod_row;
                } else if (chan_loop_count[ch] == 1) {
                    chan_loop_count[ch] = 0;
                    // The start moves past the finished loop, so a later loop command without its
                    // own start does not repeat these rows. From the last row it returns to 0.
                    chan_loop_row[ch] = g_mod_row >= 63 ? 0 : g_mod_row + 1;
                } else {
                    if (chan_loop_count[ch] == 0) chan_loop_count[ch] = static_cast<uint8_t>(y + 1);
                    --chan_loop_count[ch];
                    if (chan_loop_count[ch]) {
                        chan_flags[ch] |= CF_LOOP_BACK;
                        g_mod_loop_request = 1;
                    }
                }
                break;
            }
            // The other types share one loop for the whole song. A start of -1 means none is set,
            // and PRE1310 then takes the current row.
            if (type == MOD_TYPE_PRE1310 && g_mod_loop_row == -1)
                g_mod_loop_row = static_cast<int32_t>(g_mod_row);
            if (y == 0) {
                g_mod_loop_row = static_cast<int32_t>(g_mod_row);
                g_mod_loop_active = 0;
                break;
            }
            if (type == MOD_TYPE_PRE1310 && g_mod_loop_active == 1) g_mod_loop_signal = 1;
            g_mod_loop_active = 1;
            // The first arrival loads y, later ones lower the count, and arriving with 1 left ends
            // the loop, so y = 2 again gives two repeats.
            if (g_mod_loop_count == 0) {
                g_mod_loop_count = static_cast<uint8_t>(y);
                g_mod_loop_request = 1;
            } else if (g_mod_loop_count > 1) {
                if (--g_mod_loop_count) g_mod_loop_request = 1;
            } else {
                g_mod_loop_count = 0;
                if (type == MOD_TYPE_1310 && g_mod_row >= 63) g_mod_loop_row = 0;
            }
            break;
        case FX_S_PATTERN_DELAY:
            // In 1400 modules the first nonzero delay stands; in the other types the last one read
            // wins.
            if (type == MOD_TYPE_1400 && g_mod_pattern_delay) break;
            g_mod_pattern_delay = g_mod_delay_rows = y;
            break;
        default:
            break;
    }
    mod_channel_add_voice_effect(ch, fx('S'));
}

void fx_special_tick(uint32_t v, uint32_t slot) {
    // Unlike the other tick handlers here, this one gets a voice and a slot, because S is
    // registered on voices.
    uint32_t p = vfx_param[v * voice_effect_slots.laid + slot] & 0xFF, x = p >> 4, y = p & 15;
    uint32_t ch = voice_channel[v];
    if (x == FX_S_PAN) {
        if (mod_first_subtick() && ch < channel_count.laid) voice_pan[v] = static_cast<uint8_t>(y * 8);
    } else if (x == FX_S_NOTE_CUT) {
        if (y == 0) {
            if (g_mod_module_type != MOD_TYPE_1400) return;
            y = 1;
        }
        // The voice is keyed off once, at the boundary where tick y begins.
        if (mod_tick_boundary() && mod_tick_number() == y) mod_voice_key_off(v);
    }
}

// --- T tempo
void fx_tempo(uint32_t ch) {
    decode_merge(ch);
    uint32_t info = ev_param & 0xFF;
    if (g_mod_module_type == MOD_TYPE_1400) {
        // Tempo 125 gives a tick length of 4800000. 1400 modules accept 0x20 and up as a tempo and
        // register lower values as slides; the other types start at 0x21 and ignore the rest.
        if (info >= 0x20)
            mod_set_tick_length(600000000u / info);
        else
            mod_add_channel_effect(fx('T'));
    } else if (info >= 0x21) {
        mod_set_tick_length(600000000u / info);
    }
}

void fx_tempo_tick(uint32_t, uint32_t entry) {
    if (!mod_later_boundary()) return;
    uint32_t info = cfx_param[entry] & 0xFF;
    // The tempo is handled in quarter units, so 4800000 reads as 500. Info 0x13 raises it to 512,
    // tempo 128, and the limits of 128 and 1020 stand for tempos 32 and 255.
    int32_t b = static_cast<int32_t>(2400000000u / g_mod_tick_length);
    if (info >= 0x10 && info <= 0x1F)
        b += static_cast<int32_t>(info & 15) * 4;
    else if (info <= 0x0F)
        b -= static_cast<int32_t>(info & 15) * 4;
    b = b < 128 ? 128 : b > 1020 ? 1020 : b;
    mod_set_tick_length(2400000000u / static_cast<uint32_t>(b));
}

// --- X set pan
void set_voice_pan(uint32_t v) {
    voice_pan[v] = static_cast<uint8_t>(g_info);
}

void fx_set_pan(uint32_t ch) {
    decode_merge(ch);
    if (g_mod_module_type != MOD_TYPE_1400) return;
    // The parameter is on a 0..255 scale; 255 is full right (128).
    uint32_t pan = ((ev_param & 0xFF) + 1) / 2;
    chan_pan[ch] = static_cast<uint8_t>(pan);
    // From here g_info holds the converted pan, not the info byte, for set_voice_pan to copy.
    g_info = pan;
    mod_for_channel_voices(ch, set_voice_pan);
}

// --- note delay
void fx_note_delay(uint32_t ch) {
    mod_decode_event(ch);
    // The memory of S is named outright because the event arrives under the note delay code.
    mod_merge_effect_memory(ch, fx('S'));
    uint32_t info = ev_param & 0xFF;
    if ((info >> 4) != FX_S_NOTE_DELAY) return;
    uint32_t y = info & 15;
    int32_t wait = static_cast<int32_t>(y * 6);
    // A delay of 0 waits one tick in 1400 modules and stores -1 in the other types.
    if (y == 0) wait = g_mod_module_type == MOD_TYPE_1400 ? 6 : -1;
    stream_wait[ch] = wait;
    // The bounds are raised past this channel so that its waiting stream falls within them.
    if (ch >= g_mod_run_bound) g_mod_run_bound = g_mod_wait_bound = ch + 1;
}
}  // namespace

void mod_register_flow_handlers() {
    MOD_ROW_HANDLERS[fx('A')] = fx_speed;
    MOD_ROW_HANDLERS[fx('B')] = fx_jump;
    MOD_ROW_HANDLERS[fx('C')] = fx_break;
    MOD_ROW_HANDLERS[fx('D')] = fx_volume_slide;
    MOD_TICK_HANDLERS[fx('D')] = fx_volume_slide_tick;
    MOD_ROW_HANDLERS[fx('I')] = fx_tremor;
    MOD_TICK_HANDLERS[fx('I')] = fx_tremor_tick;
    MOD_ROW_HANDLERS[fx('M')] = fx_channel_volume;
    MOD_ROW_HANDLERS[fx('N')] = fx_channel_volume_slide;
    MOD_TICK_HANDLERS[fx('N')] = fx_channel_volume_slide_tick;
    MOD_ROW_HANDLERS[fx('O')] = fx_sample_offset;
    MOD_ROW_HANDLERS[fx('P')] = fx_pan_slide;
    MOD_TICK_HANDLERS[fx('P')] = fx_pan_slide_tick;
    MOD_ROW_HANDLERS[fx('Q')] = fx_retrigger;
    MOD_TICK_HANDLERS[fx('Q')] = fx_retrigger_tick;
    MOD_ROW_HANDLERS[fx('S')] = fx_special;
    MOD_TICK_HANDLERS[fx('S')] = fx_special_tick;
    MOD_ROW_HANDLERS[fx('T')] = fx_tempo;
    MOD_TICK_HANDLERS[fx('T')] = fx_tempo_tick;
    MOD_ROW_HANDLERS[fx('V')] = fx_global_volume;
    MOD_ROW_HANDLERS[fx('W')] = fx_global_volume_slide;
    MOD_TICK_HANDLERS[fx('W')] = fx_global_volume_slide_tick;
    MOD_ROW_HANDLERS[fx('X')] = fx_set_pan;
    MOD_ROW_HANDLERS[FX_NOTE_DELAY] = fx_note_delay;
}
