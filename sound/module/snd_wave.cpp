// The WAVE reader: "RIFF", "WAVE", a "fmt " chunk of at least 16 bytes with a PCM format in
// range, and the "data" chunk right after it. Every length is checked against the bytes before it
// is used; the data kept is the whole frames the file really holds.
#include <cstring>
#include <vector>

#include "foundation/zr_io.h"
#include "foundation/zr_mem.h"
#include "sound/module/snd_internal.h"

namespace {

// Turns a WAVE file into an effect's format and sample data. The loader reads the file into
// memory, has the parser check it and locate the samples, and copies just those into a block of
// the effect's own. The parser works on bytes alone and fills its result only on success; its
// message number goes straight to the error report. The format check is shared with WAVE
// streaming.
std::uint32_t le32(const std::uint8_t *p) {
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
std::uint16_t le16(const std::uint8_t *p) {
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

}  // namespace

bool snd_pcm_format_ok(const pl::WaveFormat *f) {
    // The block size must agree with the other fields, 2 channels * 16 bits / 8 = 4, which also
    // rules out zero before it is used as a divisor.
    return f && f->tag == 1 && (f->channels == 1 || f->channels == 2) && (f->bits == 8 || f->bits == 16) &&
           f->block_align == f->channels * f->bits / 8 && f->rate >= 1000 && f->rate <= 192000;
}

int zr_snd_wav_parse(const std::uint8_t *b, std::uint32_t size, ZR_SND_WAVE_INFO *out) {
    if (!b || !out) return ZR_SND_MSG_NOT_RIFF;
    if (size < 12 || std::memcmp(b, "RIFF", 4) != 0) return ZR_SND_MSG_NOT_RIFF;
    if (std::memcmp(b + 8, "WAVE", 4) != 0) return ZR_SND_MSG_NOT_WAVE;
    // 36 bytes cover the 12-byte header, the 8-byte chunk header and the 16 format bytes read
    // below.
    if (size < 36 || std::memcmp(b + 12, "fmt ", 4) != 0) return ZR_SND_MSG_NOT_WAVE;
    std::uint32_t fmt_length = le32(b + 16);
    if (fmt_length < 16) return ZR_SND_MSG_NOT_WAVE;
    pl::WaveFormat f;
    f.tag = le16(b + 20);
    f.channels = le16(b + 22);
    f.rate = le32(b + 24);
    f.avg_bytes = le32(b + 28);
    f.block_align = le16(b + 32);
    f.bits = le16(b + 34);
    if (!snd_pcm_format_ok(&f)) return ZR_SND_MSG_NOT_PCM;
    // The sum is 64-bit so that a huge fmt length cannot wrap past the check. A length of 18 puts
    // "data" at 38 and its samples at 46.
    std::uint64_t at = 20 + static_cast<std::uint64_t>(fmt_length);
    if (at + 8 > size || std::memcmp(b + at, "data", 4) != 0) return ZR_SND_MSG_BAD_DATA;
    std::uint32_t declared = le32(b + at + 4);
    std::uint64_t present = size - (at + 8);
    if (present > declared) present = declared;
    // With 1000 bytes declared, 803 present and 4-byte frames, 800 are kept.
    present -= present % f.block_align;
    if (present == 0) return ZR_SND_MSG_BAD_DATA;
    out->format = f;
    out->data_offset = static_cast<std::uint32_t>(at + 8);
    out->data_size = static_cast<std::uint32_t>(present);
    return 0;
}

int zr_snd_wav_load(ZR_SOUND_EFFECT *effect) {
    if (!effect) {
        snd_report(ZR_SND_MSG_NULL_SOUND);
        return 0;
    }
    ZR_IO_FILE *f = zr_io_fopen(effect->file, "rb");
    if (!f) {
        snd_report_detail(ZR_SND_MSG_OPEN_WAVE, effect->file);
        return 0;
    }
    std::vector<std::uint8_t> bytes;
    std::uint8_t piece[16384];
    std::size_t n;
    // The size limit keeps the total within the 32-bit size the parser takes.
    while ((n = zr_io_fread(piece, 1, sizeof piece, f)) > 0 && bytes.size() < 0x7FFFFFFF)
        bytes.insert(bytes.end(), piece, piece + n);
    zr_io_fclose(f);
    ZR_SND_WAVE_INFO info{};
    int message = zr_snd_wav_parse(bytes.data(), static_cast<std::uint32_t>(bytes.size()), &info);
    if (message) {
        snd_report_detail(message, effect->file);
        return 0;
    }
    auto *data = static_cast<std::uint8_t *>(zr_mem_malloc(info.data_size));
    if (!data) return 0;
    std::memcpy(data, bytes.data() + info.data_offset, info.data_size);
    // The effect is changed only from here on, so a failed load leaves it as it was.
    effect->format = info.format;
    // Points into the effect itself, so a copy of the struct would still refer to the first one's
    // format.
    effect->format_ptr = &effect->format;
    effect->data = data;
    effect->data_size = info.data_size;
    return 1;
}
