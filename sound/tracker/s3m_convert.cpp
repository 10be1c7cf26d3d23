// S3M conversion: the module image becomes a song block with its header, samples made signed
// 8-bit, and one event stream per pattern and song channel. Every read of the image is checked
// against its size; a module whose tables lie outside the image is refused, damaged contents
// (notes, commands, volumes, loop points, tempo) are repaired to what a listener would hear.
#include <cstring>

#include "sound/tracker/mod_internal.h"

namespace {

// Turns the image into pool blocks in stages: s3m_convert checks the tables, then builds header,
// samples, streams and route in turn. For each pattern, unpack_row fills 32 cells, the channel map
// gathers them by song channel, and write_row emits events through a ChannelWriter. Patterns go
// through this twice, so both passes must take the same decisions or the counted sizes no longer
// fit. The accessors of Image check nothing themselves; has must have covered the range first.
// mod_free_song depends on how the blocks are grouped here.
struct Image {
    const uint8_t *p;
    size_t size;
    // Testing at first means size - at cannot wrap, and comparing n with the remainder avoids the
    // sum at + n, which could overflow.
    bool has(size_t at, size_t n) const { return at <= size && n <= size - at; }
    uint32_t u8(size_t at) const { return p[at]; }
    // Assembled byte by byte, low byte first, so the offset needs no alignment.
    uint32_t u16(size_t at) const { return p[at] | (p[at + 1] << 8); }
    uint32_t u32(size_t at) const { return u16(at) | (u16(at + 2) << 16); }
};

// One unpacked cell.
struct Cell {
    // 0xFF means "not given" for note, volume and command, while instrument uses 0 for that. A
    // note of 0xFE is no pitch either: write_row turns it into event code 2.
    uint8_t note = 0xFF, instrument = 0, volume = 0xFF, command = 0xFF, info = 0;
};

// Commands are letters counted from A = 1, so G is 7 and X is 24.
constexpr uint8_t CMD_G = 7, CMD_L = 12, CMD_S = 19, CMD_X = 24;

// Byte sink used by both passes: the first only counts.
struct Out {
    uint8_t *p = nullptr;
    uint32_t n = 0;
    void put(uint32_t b) {
        // With p null nothing is stored, but n still advances, which gives the first pass its
        // exact length.
        if (p) p[n] = static_cast<uint8_t>(b);
        ++n;
    }
};

// Deltas are relative to last_row, so it has to return to 0 before each pass; out.n carries the
// count from the first pass to the point where the block is divided up.
struct ChannelWriter {
    Out out;
    uint32_t last_row = 0;
    // One entry: delta, prefix, code, note, duration, then params.
    void entry(uint32_t row, uint32_t prefix, uint32_t code, uint32_t note, uint32_t duration,
               const uint8_t *params, uint32_t count) {
        // The parameter count travels in the top bits of code and note: 1 sets a, 2 sets b, 4 sets
        // both. Three parameters cannot be expressed, so count must be 0, 1, 2 or 4; event_extent
        // in the sequencer reads the same two bits back.
        uint32_t a = (count == 1 || count == 4) ? 1 : 0;
        uint32_t b = (count == 2 || count == 4) ? 1 : 0;
        // Further entries on the same row get delta 0, which makes the sequencer run them
        // together.
        out.put(row - last_row);
        last_row = row;
        out.put(prefix);
        out.put(code | (a << 7));
        out.put(note | (b << 7));
        out.put(duration);
        for (uint32_t i = 0; i < count; ++i) out.put(params[i]);
    }
};

uint32_t convert_note(uint8_t n) {
    // The high nibble is the octave and the low one the semitone, with one octave added: 0x4A
    // gives 48 + 10 + 12 = 70.
    return static_cast<uint32_t>((n >> 4) * 12 + (n & 15) + 12);
}

// With these two commands a note is the target of a slide and starts nothing, so write_row leaves
// such cells out of its note loop and sends the note as a parameter of the command.
bool is_porta(const Cell &c) {
    return c.command == CMD_G || c.command == CMD_L;
}

void write_volume(ChannelWriter &w, uint32_t row, const Cell &c) {
    // Volumes go from 0..64 to 0..128. unpack_row has already capped them at 64, so the doubled
    // value fits the byte; callers must rule out 0xFF.
    uint8_t v = static_cast<uint8_t>(c.volume * 2);
    w.entry(row, 125, 4, 0, 0, &v, 1);
}

// Writes one song channel's row from its merged cells (copies; may be changed).
void write_row(ChannelWriter &w, uint32_t row, Cell *cells, int count, uint16_t version) {
    // A note delay later in the row removes the notes of the cells before it.
    bool delayed = false;
    // Going backwards, the flag is raised only after a cell has been handled, so the cell holding
    // the delay keeps its own note and only lower ones lose theirs.
    for (int i = count - 1; i >= 0; --i) {
        if (delayed) {
            cells[i].note = 0xFF;
            cells[i].instrument = 0;
        }
        if (cells[i].command == CMD_S && (cells[i].info >> 4) == FX_S_NOTE_DELAY) delayed = true;
    }
    // The last S command goes out as code 59 ahead of the notes, so the sequencer meets it before
    // them. The same cell may be written again as an ordinary command by the loop at the end.
    for (int i = count - 1; i >= 0; --i)
        if (cells[i].command == CMD_S) {
            uint8_t info = cells[i].info;
            // An info byte of 0 is sent as an event without parameters.
            w.entry(row, 125, 59, 0, 1, &info, info ? 1 : 0);
            break;
        }
    for (int i = 0; i < count; ++i) {
        const Cell &c = cells[i];
        if (is_porta(c)) continue;
        if (c.note < 0xFE) {
            // Instruments are stored from 0 here. Without an instrument or volume these bytes hold
            // 255 or 254, but the count passed below then keeps them out of the stream.
            uint8_t p[2] = {static_cast<uint8_t>(c.instrument - 1), static_cast<uint8_t>(c.volume * 2)};
            if (c.instrument)
                w.entry(row, 124, 0, convert_note(c.note), 0, p, c.volume != 0xFF ? 2 : 1);
            else
                w.entry(row, 124, 0, convert_note(c.note), 0, nullptr, 0);
            // A note without an instrument has no parameter bytes, so its volume has to follow as
            // an event of its own.
            if (!c.instrument && c.volume != 0xFF) write_volume(w, row, c);
            continue;
        }
        if (c.note == 0xFE) w.entry(row, 125, 2, 0, 0, nullptr, 0);
        // An instrument without a note becomes code 6, again counted from 0.
        if (c.instrument) {
            uint8_t p = static_cast<uint8_t>(c.instrument - 1);
            w.entry(row, 125, 6, 0, 0, &p, 1);
        }
        if (c.volume != 0xFF) write_volume(w, row, c);
    }
    // A song channel carries one command per row: the search starts at the last cell and the break
    // drops the commands of earlier ones.
    for (int i = count - 1; i >= 0; --i) {
        const Cell &c = cells[i];
        if (c.command == 0xFF) continue;
        // Letters 1..26 become codes 33..58, clear of the codes 2, 4, 6 and 59 written above.
        uint32_t code = c.command + 32u;
        if (is_porta(c)) {
            uint8_t p[4] = {c.info, 0, 0, 0};
            // The slide's parameters are the info byte, the target note plus 1 (0 for no target)
            // and the instrument, which stays counted from 1 here, unlike in the note events. The
            // fourth byte only pads the form, since three parameters cannot be encoded.
            if (c.instrument) {
                p[1] = c.note < 0xFE ? static_cast<uint8_t>(convert_note(c.note) + 1) : 0;
                p[2] = c.instrument;
                w.entry(row, 125, code, 0, 1, p, 4);
            } else if (c.note < 0xFE) {
                p[1] = static_cast<uint8_t>(convert_note(c.note) + 1);
                w.entry(row, 125, code, 0, 1, p, 2);
            } else {
                w.entry(row, 125, code, 0, 1, p, c.info ? 1 : 0);
            }
            if (c.note == 0xFE) w.entry(row, 125, 2, 0, 0, nullptr, 0);
            if (c.volume != 0xFF) write_volume(w, row, c);
        } else {
            uint32_t info = c.info;
            // From version 0x1400 on the value is doubled and capped: 0x40 becomes 0x80, and 0x80
            // would give 256 and becomes 255.
            if (c.command == CMD_X && version >= 0x1400) info = info * 2 > 255 ? 255 : info * 2;
            uint8_t p = static_cast<uint8_t>(info);
            w.entry(row, 125, code, 0, 1, &p, info ? 1 : 0);
        }
        break;
    }
}

// Unpacks one row of a packed pattern; pos is advanced, a truncated pattern leaves it at the end.
void unpack_row(const Image &im, size_t &pos, Cell cells[32]) {
    // Channels that the packed row does not mention must read as empty, not as left over from the
    // row before.
    for (int i = 0; i < 32; ++i) cells[i] = Cell();
    while (pos < im.size) {
        uint32_t what = im.u8(pos++);
        if (what == 0) return;
        // The low five bits of the control byte name the channel and the top three tell which
        // fields follow. 0xE3 is channel 3 with all of them: 2 + 1 + 2 = 5 bytes.
        size_t need = ((what & 0x20) ? 2 : 0) + ((what & 0x40) ? 1 : 0) + ((what & 0x80) ? 2 : 0);
        if (!im.has(pos, need)) {
            // With pos at the end, each later call finds nothing to read and returns 32 empty
            // cells, so the remaining rows are silent.
            pos = im.size;
            return;
        }
        // If a channel appears twice in a row, fields given later overwrite the earlier ones and
        // the others stay.
        Cell &c = cells[what & 31];
        if (what & 0x20) {
            c.note = static_cast<uint8_t>(im.u8(pos));
            c.instrument = static_cast<uint8_t>(im.u8(pos + 1));
            pos += 2;
            // Notes that do not fit seven bits, or name no semitone, are dropped.
            if (c.note < 0xFE && ((c.note & 15) >= 12 || convert_note(c.note) > 127)) c.note = 0xFF;
        }
        if (what & 0x40) {
            uint32_t v = im.u8(pos++);
            c.volume = static_cast<uint8_t>(v > 64 ? 64 : v);
        }
        if (what & 0x80) {
            uint32_t cmd = im.u8(pos), info = im.u8(pos + 1);
            pos += 2;
            // Commands outside A..Z are dropped together with their info, which also keeps the
            // event code made from them within 58.
            if (cmd >= 1 && cmd <= 26) {
                c.command = static_cast<uint8_t>(cmd);
                c.info = static_cast<uint8_t>(info);
            }
        }
    }
}

// Appends a count and then the codes, each value followed by a zero byte, and moves the caller's
// pointer on: "G" takes four bytes. With all_but_hu set, letters is not read and may be null; that
// list has 24 codes, so codes[32] suffices.
void append_list(uint8_t *&p, const char *letters, bool all_but_hu) {
    uint8_t codes[32];
    uint32_t n = 0;
    if (all_but_hu) {
        for (char l = 'A'; l <= 'Z'; ++l)
            if (l != 'H' && l != 'U') codes[n++] = fx(l);
    } else {
        for (const char *l = letters; *l; ++l) codes[n++] = fx(*l);
    }
    *p++ = static_cast<uint8_t>(n);
    *p++ = 0;
    for (uint32_t i = 0; i < n; ++i) {
        *p++ = codes[i];
        *p++ = 0;
    }
}

// The effect-memory list chosen by the tracker version; returns its size (p null: only counts).
uint32_t memory_groups(uint16_t v, uint8_t *out) {
    static const char *const old_read[] = {"DEFJQRS", "G", "HU"};
    static const char *const mid_read[] = {"DEFIJQRS", "G", "HU", "O"};
    static const char *const new_lists[] = {"D", "EFG", "HU", "I", "J", "N", "O",
                                            "P", "Q",   "R",  "S", "T", "W", "Y"};
    // Counting runs the same code into this buffer, so the size cannot differ from the later
    // filling. The longest result is that of the new lists: 1 + 2 * (14 * 2 + 17 * 2) = 125 bytes.
    uint8_t scratch[1024];
    uint8_t *p = out ? out : scratch;
    uint8_t *start = p;
    // After the number of lists come two halves. The second repeats the first, except that below
    // 0x1400 its first list is replaced by all letters but H and U.
    if (v < 0x1400) {
        const char *const *read = v < 0x1310 ? old_read : mid_read;
        int n = v < 0x1310 ? 3 : 4;
        *p++ = static_cast<uint8_t>(n);
        for (int i = 0; i < n; ++i) append_list(p, read[i], false);
        append_list(p, nullptr, true);
        for (int i = 1; i < n; ++i) append_list(p, read[i], false);
    } else {
        *p++ = 14;
        for (int pass = 0; pass < 2; ++pass)
            for (int i = 0; i < 14; ++i) append_list(p, new_lists[i], false);
    }
    return static_cast<uint32_t>(p - start);
}

// Error paths after the first allocation end here and leave the undoing to pool_rollback, so they
// free nothing one by one.
MOD_SONG_BLOCK *fail(MOD_POOL_CHUNK *pool) {
    pool_rollback(pool);
    return nullptr;
}

}  // namespace

// Returns the finished song, or null if the image is refused or memory runs out. Names, sample
// data and events are all copied, so the caller may free the image afterwards, as s3m_load does.
MOD_SONG_BLOCK *s3m_convert(const uint8_t *image, size_t size, int mode, MOD_POOL_CHUNK *pool) {
    Image im{image, size};
    // These 0x60 bytes hold the fixed header and the 32 channel settings, so the reads of both
    // need no further check.
    if (!image || !pool || !im.has(0, 0x60)) return nullptr;
    uint32_t orders = im.u16(0x20), insts = im.u16(0x22), patterns = im.u16(0x24);
    uint32_t F = im.u16(0x26);
    uint16_t v = static_cast<uint16_t>(im.u16(0x28));
    bool unsigned_samples = im.u16(0x2A) == 2;
    // The tables lie one behind the other, orders with one byte an entry and the pointer tables
    // with two. With 4 orders, 2 instruments and 3 patterns they start at 0x60, 0x64 and 0x68, and
    // the pans at 0x6E.
    size_t inst_ptrs = 0x60 + orders, pat_ptrs = inst_ptrs + 2 * insts, pans_at = pat_ptrs + 2 * patterns;
    if (!im.has(0x60, orders + 2 * insts + 2 * patterns)) return nullptr;
    for (uint32_t i = 0; i < insts; ++i) {
        uint32_t pp = im.u16(inst_ptrs + 2 * i);
        // Pointers count units of 16 bytes. The 80 bytes cover every instrument field read below,
        // the last of which ends at 0x4C, so the sample loop reads without checks.
        if (!im.has(static_cast<size_t>(pp) * 16, 80)) return nullptr;
    }
    if (mode < 0 || mode > 2) mode = 2;

    // Song block.
    MOD_SONG_BLOCK *song = static_cast<MOD_SONG_BLOCK *>(pool_alloc(pool, sizeof(MOD_SONG_BLOCK), 8, 1));
    if (!song) return fail(pool);
    std::memset(song, 0, sizeof(*song));
    song->sample_count = insts;
    // Every pattern gets 32 stream records, used or not, so that a record is found at 32 * pattern
    // + channel.
    song->stream_count = 32 * patterns;
    song->route_count = 1;

    song->info = static_cast<MOD_SONG_INFO *>(pool_alloc(pool, sizeof(MOD_SONG_INFO), 4, 1));
    if (!song->info) return fail(pool);
    std::memset(song->info, 0, sizeof(MOD_SONG_INFO));
    std::memcpy(song->info->title, image, 28);

    // Header with its orders and memory groups behind it.
    uint32_t groups_size = memory_groups(v, nullptr);
    // Orders and memory groups share the header's block, so freeing the header releases all three.
    uint32_t header_size = sizeof(MOD_SONG_HEADER) + 2 * orders + groups_size;
    uint8_t *hb = static_cast<uint8_t *>(pool_alloc(pool, header_size, 8, 1));
    if (!hb) return fail(pool);
    std::memset(hb, 0, header_size);
    MOD_SONG_HEADER *h = reinterpret_cast<MOD_SONG_HEADER *>(hb);
    song->header = h;
    uint32_t master = im.u8(0x33), gv = im.u8(0x30), speed = im.u8(0x31), tempo = im.u8(0x32);
    if (gv > 64) gv = 64;
    if (speed == 0) speed = 6;    // the format's default speed
    if (tempo == 0) tempo = 125;  // and tempo
    h->mix_volume = static_cast<uint8_t>(master & 0x7F);
    h->song_volume = 128;
    h->global_volume = static_cast<uint8_t>(gv * 2);
    // Six sub-ticks make a tick: speed 6 gives 36 to a row.
    h->row_subticks = static_cast<uint16_t>(speed * 6);
    // Tempo 125 gives 4800000. The division needs the replacement of a zero tempo above.
    h->tick_length = 600000000u / tempo;
    h->separation = 128;
    h->restart_order = 0;
    h->play_flags = static_cast<uint8_t>(((F & 1) ? 0 : 1) + ((F & 8) ? 0x10 : 0));
    uint8_t stereo = static_cast<uint8_t>(master >> 7);
    if (v < 0x1400) {
        h->mode_flags = static_cast<uint8_t>(0x13 + ((F & 0x40) ? 0 : 8));
        h->format_flags = static_cast<uint8_t>(stereo + (mode == 1 ? 0x04 : 0x0C));
    } else {
        h->mode_flags = static_cast<uint8_t>(0x11 + ((F & 0x40) ? 0 : 8));
        h->format_flags = static_cast<uint8_t>(stereo + 0x14);
    }
    // Exactly this version loses bit 3 again, whatever the flag 0x40 chose.
    if (v == 0x1300) h->mode_flags &= static_cast<uint8_t>(~8);
    h->offset_mode = mode == 0 ? 2 : 1;
    h->order_count = static_cast<uint16_t>(orders);
    h->last_table_channel = 31;
    // The header flag outranks the version, and the version outranks the mode, so the order of
    // these branches matters.
    if (F & 0x10) {
        h->min_frequency = 0x104D00;
        h->max_frequency = 0x7B6C00;
        h->play_flags += 0x40;
    } else if (v >= 0x1400) {
        h->min_frequency = 0;
        h->max_frequency = 0xFFFFFFFFu;
        h->play_flags += 0x20;
    } else if (mode == 0) {
        h->min_frequency = 0x1B300;
        h->max_frequency = 0x369CF00;
    } else {
        h->min_frequency = 0x1B100;
        h->max_frequency = 0x369D600;
    }
    uint8_t type = v < 0x1310 ? MOD_TYPE_PRE1310 : v < 0x1400 ? MOD_TYPE_1310 : MOD_TYPE_1400;
    // The type sits above the other format flags; mod_song_start shifts it down again to choose
    // the loop rules.
    h->format_flags += static_cast<uint8_t>(type << MOD_FORMAT_TYPE_SHIFT);
    h->default_volumes = h->volumes;
    h->default_pans = h->pans;
    h->default_flags = h->flags;
    h->orders = reinterpret_cast<uint16_t *>(hb + sizeof(MOD_SONG_HEADER));
    h->memory_groups = hb + sizeof(MOD_SONG_HEADER) + 2 * orders;
    h->memory_groups_size = groups_size;
    std::memset(h->volumes, 128, 32);

    // Channel defaults and the channel map (row c: S3M channels + 1, the last with bit 7).
    uint8_t map[32][32];
    std::memset(map, 0, sizeof(map));
    uint8_t settings[32];
    for (int i = 0; i < 32; ++i) settings[i] = static_cast<uint8_t>(im.u8(0x40 + i));
    int converted;
    if (v < 0x1400) {
        converted = 31;
        for (int c = 0; c < 32; ++c) {
            h->flags[c] = MOD_CHANNEL_NORMAL;
            h->pans[c] = c < 8 ? (mode == 0 ? 0 : 24) : c < 16 ? (mode == 0 ? 128 : 96) : 64;
        }
        // Channels set to the same number are merged into one song channel. If S3M channels 3 and
        // 7 both name 5, map[5] becomes 4, 0x88. Those with bit 7 set are left out, and so is
        // number 31.
        for (int c = 0; c < converted; ++c) {
            int n = 0;
            for (int s = 0; s < 32; ++s)
                if (!(settings[s] & 0x80) && (settings[s] & 31) == c)
                    map[c][n++] = static_cast<uint8_t>(s + 1);
            if (n) map[c][n - 1] |= 0x80;
        }
    } else {
        converted = 32;
        for (int c = 0; c < 32; ++c) {
            h->flags[c] =
                (settings[c] & 0x80) ? MOD_CHANNEL_NORMAL | MOD_CHANNEL_START_MUTED : MOD_CHANNEL_NORMAL;
            h->pans[c] = 64;
            // Each channel now stands for itself, so its setting gets its own number; otherwise
            // the pan table below would land on the wrong channel. For c = 3, 0x88 becomes 0x83.
            settings[c] = static_cast<uint8_t>((settings[c] & 0xE0) | c);
            map[c][0] = static_cast<uint8_t>(0x81 + c);
        }
    }
    // The pan table is optional: if it does not fit in the image, the default pans stay.
    if (v >= 0x1320 && im.has(pans_at, 32))
        for (int s = 0; s < 32; ++s) {
            uint32_t pan = im.u8(pans_at + s);
            // Bit 0x20 marks an entry as given, and its low nibble scales by 8: 0x2C gives 96.
            if (pan & 0x20) h->pans[settings[s] & 31] = static_cast<uint8_t>((pan & 15) * 8);
        }

    // Orders and memory groups.
    for (uint32_t i = 0; i < orders; ++i) {
        uint32_t b = im.u8(0x60 + i);
        h->orders[i] = static_cast<uint16_t>(b == 0xFE ? MOD_ORDER_SKIP : b == 0xFF ? MOD_ORDER_END : b);
    }
    memory_groups(v, h->memory_groups);

    // Samples.
    if (insts) {
        song->samples = static_cast<MOD_SAMPLE *>(pool_alloc(pool, sizeof(MOD_SAMPLE) * insts, 8, 1));
        if (!song->samples) return fail(pool);
        std::memset(song->samples, 0, sizeof(MOD_SAMPLE) * insts);
    }
    for (uint32_t i = 0; i < insts; ++i) {
        MOD_SAMPLE &s = song->samples[i];
        size_t r = static_cast<size_t>(im.u16(inst_ptrs + 2 * i)) * 16;
        std::memcpy(s.file_name, image + r + 1, 12);
        std::memcpy(s.name, image + r + 0x30, 28);
        s.sample_volume = 128;
        // Other kinds stay in the array as silent entries with their names, so that instrument
        // numbers still match their index.
        if (im.u8(r) != 1) {
            s.number = -1;
            s.default_volume = 128;
            s.base_rate = 8363;
            continue;
        }
        uint32_t vol = im.u8(r + 0x1C), sflags = im.u8(r + 0x1F);
        bool wide = (sflags & 4) != 0;
        s.number = static_cast<int16_t>(i);
        s.length = im.u32(r + 0x10);
        s.loop_start = im.u32(r + 0x14);
        s.loop_end = im.u32(r + 0x18);
        s.base_rate = im.u32(r + 0x20);
        if (s.base_rate == 0) s.base_rate = 8363;  // a rate of 0 would stop every pitch computation
        s.default_volume = static_cast<uint8_t>((vol > 64 ? 64 : vol) * 2);
        s.flags = 0x80;
        // Sample data past the end of the image is cut off.
        size_t at = ((static_cast<size_t>(im.u8(r + 0x0D)) << 16) | im.u16(r + 0x0E)) * 16;
        // The position is a 24-bit count of 16-byte units, its high byte stored first. For 16-bit
        // data the remaining bytes are halved: 1000 bytes left allow 500 samples.
        size_t avail = at < size ? (size - at) / (wide ? 2 : 1) : 0;
        if (s.length > avail) s.length = static_cast<uint32_t>(avail);
        if (s.length > 0x7FFF0000u) s.length = 0x7FFF0000u;
        // The loop is fitted after the length has been cut, so it cannot reach beyond the data; an
        // empty or reversed loop leaves the sample unlooped.
        if ((sflags & 1) && s.length > 0) {
            if (s.loop_end > s.length) s.loop_end = s.length;
            if (s.loop_start < s.loop_end) s.flags |= 4;
        }
        if (s.length == 0) continue;
        s.data = static_cast<int8_t *>(pool_alloc(pool, s.length, 4, 1));
        if (!s.data) return fail(pool);
        for (uint32_t k = 0; k < s.length; ++k) {
            // Of a 16-bit sample only the high byte is kept, which is the second of each pair.
            uint8_t b = wide ? image[at + 2 * k + 1] : image[at + k];
            // Subtracting 128 moves unsigned data to signed: 0 becomes -128, 128 becomes 0 and 255
            // becomes 127.
            if (unsigned_samples) b = static_cast<uint8_t>(b - 128);
            s.data[k] = static_cast<int8_t>(b);
        }
    }

    // Streams.
    if (patterns) {
        size_t bytes = sizeof(MOD_STREAM) * 32 * patterns;
        song->streams = static_cast<MOD_STREAM *>(pool_alloc(pool, static_cast<uint32_t>(bytes), 8, 1));
        if (!song->streams) return fail(pool);
        std::memset(song->streams, 0, bytes);
    }
    for (uint32_t p = 0; p < patterns; ++p) {
        size_t start = static_cast<size_t>(im.u16(pat_ptrs + 2 * p)) * 16;
        bool empty = start == 0 || !im.has(start, 2);  // a parapointer of 0 marks an empty pattern
        ChannelWriter w[32];
        uint8_t *block = nullptr;
        for (int pass = 0; pass < 2; ++pass) {
            for (int c = 0; c < 32; ++c) w[c].last_row = 0;
            // An empty pattern starts at the end of the image, so all its rows unpack as blank and
            // no events arise. Otherwise the two bytes at the start are stepped over and not used
            // as a limit.
            size_t pos = empty ? size : start + 2;
            for (uint32_t row = 0; row < 64; ++row) {
                Cell cells[32];
                unpack_row(im, pos, cells);
                for (int c = 0; c < converted; ++c) {
                    if (!map[c][0]) continue;
                    Cell merged[32];
                    int n = 0;
                    for (int k = 0; k < 32 && map[c][k]; ++k) {
                        // Cells are gathered in rising S3M channel order, which decides which
                        // command write_row regards as the last. They are copied because it clears
                        // notes in them.
                        merged[n++] = cells[(map[c][k] & 0x7F) - 1];
                        if (map[c][k] & 0x80) break;
                    }
                    write_row(w[c], row, merged, n, v);
                }
            }
            if (pass == 0) {
                uint32_t total = 0;
                // One block serves the whole pattern and is cut into consecutive pieces. Lengths
                // of 10, 0 and 6 give the offsets 0, none and 10; a channel without events keeps a
                // null pointer.
                for (int c = 0; c < 32; ++c) total += w[c].out.n;
                if (total) {
                    block = static_cast<uint8_t *>(pool_alloc(pool, total, 4, 1));
                    if (!block) return fail(pool);
                }
                uint32_t off = 0;
                for (int c = 0; c < 32; ++c) {
                    MOD_STREAM &st = song->streams[32 * p + c];
                    st.pattern = static_cast<uint16_t>(p);
                    st.channel = static_cast<uint8_t>(c);
                    st.length = static_cast<int32_t>(w[c].out.n);
                    st.data = w[c].out.n ? block + off : nullptr;
                    off += w[c].out.n;
                    w[c].out.p = st.data;
                    // The count is already saved in st.length; from 0 the second pass fills the
                    // piece from its beginning.
                    w[c].out.n = 0;
                }
            }
        }
    }

    // The route: one output hook.
    song->routes =
        static_cast<MOD_ROUTE *>(pool_alloc(pool, sizeof(MOD_ROUTE) + sizeof(MOD_HOOK_TEMPLATE), 8, 1));
    if (!song->routes) return fail(pool);
    std::memset(song->routes, 0, sizeof(MOD_ROUTE) + sizeof(MOD_HOOK_TEMPLATE));
    song->routes->template_count = 1;
    // The template lies directly behind the route in the same block and is released with it.
    song->routes->templates = reinterpret_cast<MOD_HOOK_TEMPLATE *>(song->routes + 1);
    song->routes->templates->type = 1;
    pool_commit(pool);
    return song;
}

// An invalid or empty slot is ignored. The song block goes last because every other pointer is
// read from it, and the slot is cleared so that a second call does nothing.
void mod_free_song(int slot, MOD_POOL_CHUNK *pool) {
    if (slot < 0 || slot > 15 || !g_mod_slots[slot]) return;
    MOD_SONG_BLOCK *s = g_mod_slots[slot];
    if (g_mod_song.block == s) mod_stop();  // never leave the player on a freed song
    pool_free(pool, s->info);
    pool_free(pool, s->header);
    if (s->instrument_count) pool_free(pool, s->instruments);
    if (s->route_count) pool_free(pool, s->routes);
    for (uint32_t i = 0; s->samples && i < s->sample_count; ++i) pool_free(pool, s->samples[i].data);
    // Each pattern's block starts at its first stream with data, whichever channel that is.
    for (uint32_t p = 0; s->streams && p < s->stream_count / 32; ++p)
        for (uint32_t c = 0; c < 32; ++c)
            if (s->streams[32 * p + c].data) {
                pool_free(pool, s->streams[32 * p + c].data);
                break;
            }
    // Sample and stream arrays may go only now, since the loops above took the data pointers from
    // them.
    pool_free(pool, s->samples);
    pool_free(pool, s->streams);
    pool_free(pool, s);
    g_mod_slots[slot] = nullptr;
}
