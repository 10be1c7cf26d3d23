// Fuzz target: any bytes are converted as an S3M module; a module that converts is activated and
// rendered for two seconds of song time (at a low rate to keep each input cheap), then freed. A
// conversion or a song that leaves blocks behind in its pool is a fault.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "sound/tracker/mod_player.h"
#include "tools/writers/s3m.h"

namespace {

// Converts each input into a song held in a pool of its own, plays it from slot 0 and then takes
// it down again. The player is set up once and shared by all inputs, while a pool lives for a
// single one. The teardown order matters: stop the player, free the song into its pool, then
// destroy the pool, whose result tells whether a block remained.
bool g_ready = false;

void prepare() {
    if (g_ready) return;
    mod_init_default();
    mod_set_output(16, 1, 0, 0, 8, 360);
    g_ready = true;
}

writers::S3mCell cell(uint8_t channel, int note, uint8_t inst, int vol, int cmd, uint8_t info) {
    writers::S3mCell c;
    c.channel = channel;
    c.note = note;
    c.instrument = inst;
    c.volume = vol;
    c.command = cmd;
    c.info = info;
    return c;
}

writers::S3mSong seed_song(uint16_t version, bool wide, uint16_t sample_format) {
    writers::S3mSong s;
    s.version = version;
    s.sample_format = sample_format;
    s.use_channels(4);
    // In S3M order lists 0xFE is a marker that is skipped and 0xFF ends the list.
    s.orders = {0, 1, 0xFE, 0, 0xFF};
    // 32 points at a step of 0.19635, about 2 pi / 32, make one sine cycle; its peak of 90 * 256 =
    // 23040 fits int16_t.
    writers::S3mInstrument in;
    for (int i = 0; i < 32; ++i)
        in.samples.push_back(static_cast<int16_t>(std::lround(90 * std::sin(i * 0.19635)) * 256));
    in.loop = true;
    in.loop_start = 8;
    in.loop_end = 32;
    in.sixteen_bit = wide;
    s.instruments.push_back(in);
    in.loop = false;
    s.instruments.push_back(in);
    s.patterns.resize(2);
    for (int p = 0; p < 2; ++p)
        for (int r = 0; r < 64; r += 3) {
            // Rows 0, 3, 6 and 9 land on channels 0, 3, 2 and 1, so the notes pass through all
            // four.
            int c = r % 4;
            s.patterns[p].rows[r].push_back(cell(static_cast<uint8_t>(c),
                                                 writers::s3m_note(3 + r % 3, r % 12),
                                                 static_cast<uint8_t>(1 + r % 2), 20 + r % 40,
                                                 1 + (r * 7) % 26, static_cast<uint8_t>(r * 37)));
        }
    // Row 63 already holds a note on channel 3 (63 % 4), so the jump back to order 0 goes on
    // channel 0.
    s.patterns[1].rows[63].push_back(cell(0, -1, 0, -1, writers::s3m_cmd('B'), 0));
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > 65536) return 0;
    prepare();
    MOD_POOL_CHUNK *pool = pool_create();
    if (!pool) return 0;
    MOD_SONG_BLOCK *song = s3m_convert(data, size, 2, pool);
    if (song) {
        mod_set_song_slot(0, song);
        if (mod_activate_song(0) == 0) {
            mod_song_start();
            mod_set_params(131072, 11025, 0x04, 3, 0, 0, 256, 128);
            std::vector<uint8_t> out(11025);
            mod_play(out.data(), static_cast<uint32_t>(out.size()));
            mod_set_params(MOD_KEEP32, 22050, 0x1B, MOD_KEEP8, MOD_KEEP16, MOD_KEEP16, MOD_KEEP16,
                           MOD_KEEP16);
            // 17643 bytes, three more than a multiple of four, so the request does not end on a
            // four-byte boundary.
            out.resize(4 * 4410 + 3);
            mod_play(out.data(), static_cast<uint32_t>(out.size()));
        }
        // Also reached when activation fails, since the slot was given the song before that.
        mod_stop();
        mod_free_song(0, pool);
    }
    if (!pool_destroy(pool)) std::abort();  // a block was left behind
    return 0;
}

extern "C" void zr_fuzz_make_seeds(void (*emit)(const uint8_t *, size_t)) {
    const uint16_t versions[] = {0x1300, 0x1320, 0x1400};
    for (uint16_t v : versions)
        for (int wide = 0; wide < 2; ++wide) {
            std::vector<uint8_t> b = writers::s3m_write(seed_song(v, wide != 0, wide ? 1 : 2));
            emit(b.data(), b.size());
        }
}
