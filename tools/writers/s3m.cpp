/*
 * Builds the module front to back in one byte vector, reserving zeroed slots for the pointers and
 * instrument headers and filling them once the offsets are known. After the file header come the
 * orders, the pointer slots, the optional pans, the instrument headers, the patterns and last the
 * sample data. Pointers count units of 16 bytes, so each block they refer to is aligned before its
 * offset is taken.
 */
#include "tools/writers/s3m.h"

#include <cstring>

namespace writers {

namespace {
// Overwrites bytes in place, low byte first; the vector must already reach past at + 1.
void put16(std::vector<uint8_t> &v, size_t at, uint32_t x) {
    v[at] = static_cast<uint8_t>(x);
    v[at + 1] = static_cast<uint8_t>(x >> 8);
}

void put32(std::vector<uint8_t> &v, size_t at, uint32_t x) {
    put16(v, at, x & 0xFFFF);
    put16(v, at + 2, x >> 16);
}

// Copies at most n bytes and leaves the rest of the field untouched, so a text that fills the
// field gets no terminator.
void put_text(std::vector<uint8_t> &v, size_t at, const std::string &s, size_t n) {
    for (size_t i = 0; i < n && i < s.size(); ++i) v[at + i] = static_cast<uint8_t>(s[i]);
}

// Pads to a multiple of 16 and returns the offset reached.
size_t align16(std::vector<uint8_t> &v) {
    while (v.size() % 16) v.push_back(0);
    return v.size();
}

// Each cell starts with a byte holding the channel in its low five bits and flags for the fields
// that follow. Channel 2 with note 0x40, instrument 1 and volume 32 becomes 0x62, 0x40, 0x01,
// 0x20.
std::vector<uint8_t> pack_pattern(const S3mPattern &p) {
    std::vector<uint8_t> out = {0, 0};
    for (const auto &row : p.rows) {
        for (const S3mCell &c : row) {
            uint8_t what = c.channel & 31;
            // Note and instrument share one flag, so either of them makes both bytes appear.
            if (c.note >= 0 || c.instrument) what |= 0x20;
            if (c.volume >= 0) what |= 0x40;
            if (c.command >= 0) what |= 0x80;
            out.push_back(what);
            if (what & 0x20) {
                out.push_back(c.note >= 0 ? static_cast<uint8_t>(c.note) : 255);
                out.push_back(c.instrument);
            }
            if (what & 0x40) out.push_back(static_cast<uint8_t>(c.volume));
            if (what & 0x80) {
                out.push_back(static_cast<uint8_t>(c.command));
                out.push_back(c.info);
            }
        }
        out.push_back(0);
    }
    // The length word counts its own two bytes: 64 empty rows give 2 + 64 = 66.
    put16(out, 0, static_cast<uint32_t>(out.size()));
    return out;
}
}  // namespace

S3mSong::S3mSong() {
    for (int i = 0; i < 32; ++i) channels[i] = i < 16 ? static_cast<uint8_t>(i) : 0xFF;
}

void S3mSong::use_channels(int n) {
    for (int i = 0; i < 32; ++i) channels[i] = i < n ? static_cast<uint8_t>(i) : 0xFF;
}

std::vector<uint8_t> s3m_write(const S3mSong &song) {
    size_t ni = song.instruments.size(), np = song.patterns.size(), no = song.orders.size();
    std::vector<uint8_t> f(0x60, 0);
    put_text(f, 0, song.title, 28);
    f[0x1C] = 0x1A;
    f[0x1D] = 16;
    put16(f, 0x20, static_cast<uint32_t>(no));
    put16(f, 0x22, static_cast<uint32_t>(ni));
    put16(f, 0x24, static_cast<uint32_t>(np));
    put16(f, 0x26, song.flags);
    put16(f, 0x28, song.version);
    put16(f, 0x2A, song.sample_format);
    std::memcpy(&f[0x2C], "SCRM", 4);
    f[0x30] = song.global_volume;
    f[0x31] = song.speed;
    f[0x32] = song.tempo;
    f[0x33] = song.master;
    // The value 252 announces the pan table, which must then follow the pointer slots directly.
    f[0x35] = song.write_pans ? 252 : 0;
    for (int i = 0; i < 32; ++i) f[0x40 + i] = song.channels[i];
    f.insert(f.end(), song.orders.begin(), song.orders.end());
    size_t inst_ptrs = f.size();
    f.resize(f.size() + 2 * ni + 2 * np, 0);
    size_t pat_ptrs = inst_ptrs + 2 * ni;
    if (song.write_pans) f.insert(f.end(), song.pans, song.pans + 32);

    std::vector<size_t> inst_at(ni);
    for (size_t i = 0; i < ni; ++i) {
        inst_at[i] = align16(f);
        f.resize(f.size() + 80, 0);
        put16(f, inst_ptrs + 2 * i, static_cast<uint32_t>(inst_at[i] / 16));
    }
    for (size_t p = 0; p < np; ++p) {
        // Skipping leaves the zero already in this pattern's pointer slot.
        if (song.patterns[p].absent) continue;
        size_t at = align16(f);
        std::vector<uint8_t> packed = pack_pattern(song.patterns[p]);
        f.insert(f.end(), packed.begin(), packed.end());
        put16(f, pat_ptrs + 2 * p, static_cast<uint32_t>(at / 16));
    }
    for (size_t i = 0; i < ni; ++i) {
        const S3mInstrument &in = song.instruments[i];
        // Kept as an offset and not as a pointer, because appending sample data may reallocate the
        // vector.
        size_t r = inst_at[i];
        f[r] = in.type;
        put_text(f, r + 1, in.file_name, 12);
        size_t data = align16(f);
        uint32_t seg = static_cast<uint32_t>(data / 16);
        // The 24-bit sample pointer has its high byte first, then the low word: data at 0x123450
        // is unit 0x12345, stored as 01 45 23.
        f[r + 0x0D] = static_cast<uint8_t>(seg >> 16);
        put16(f, r + 0x0E, seg & 0xFFFF);
        uint32_t length =
            in.length >= 0 ? static_cast<uint32_t>(in.length) : static_cast<uint32_t>(in.samples.size());
        put32(f, r + 0x10, length);
        put32(f, r + 0x14, in.loop_start);
        put32(f, r + 0x18, in.loop_end);
        f[r + 0x1C] = in.volume;
        f[r + 0x1F] = static_cast<uint8_t>((in.loop ? 1 : 0) | (in.sixteen_bit ? 4 : 0));
        put32(f, r + 0x20, in.c2_speed);
        put_text(f, r + 0x30, in.name, 28);
        std::memcpy(&f[r + 0x4C], "SCRS", 4);
        bool is_unsigned = song.sample_format == 2;
        for (int16_t s : in.samples) {
            if (in.sixteen_bit) {
                // Flipping the top bit shifts signed values to unsigned: -32768 becomes 0 and
                // silence becomes 0x8000.
                uint16_t v = static_cast<uint16_t>(s) ^ (is_unsigned ? 0x8000 : 0);
                f.push_back(static_cast<uint8_t>(v));
                f.push_back(static_cast<uint8_t>(v >> 8));
            } else {
                // Keeps the high byte only: 0x1234 gives 0x12 signed or 0x92 unsigned.
                uint8_t v = static_cast<uint8_t>(static_cast<uint16_t>(s) >> 8) ^ (is_unsigned ? 0x80 : 0);
                f.push_back(v);
            }
        }
    }
    return f;
}

}  // namespace writers
