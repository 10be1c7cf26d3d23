// S3M conversion: the event bytes written for cells, the header and samples, damaged modules,
// and the release of a song.
#include <gtest/gtest.h>

#include "sound/tracker/mod_internal.h"
#include "tests/sound/tracker/tracker_support.h"

using namespace trk;

namespace {

// Checks what s3m_convert builds from S3M images: event streams, header and sample fields, and the
// outcome for damaged input. Songs are described as structures, serialised by s3m_write and
// converted into a memory pool; streams are read back through a helper that indexes 32 channels
// per pattern and returns an empty vector for a stream without data. Tests that call the converter
// directly free the song through slot 0 and expect pool_destroy to return 1, which shows that
// nothing stayed allocated. The damage test goes through a Player instead, so modules that load
// are also played.
std::vector<uint8_t> stream_bytes(const MOD_SONG_BLOCK *song, uint32_t pattern, uint32_t channel) {
    const MOD_STREAM &st = song->streams[32 * pattern + channel];
    if (!st.data) return {};
    return std::vector<uint8_t>(st.data, st.data + st.length);
}

TEST(Convert, CellsBecomeTheseEventBytes) {
    struct Case {
        const char *what;
        uint16_t version;
        std::vector<S3mCell> row;  // on row 0 unless a delta is given below
        // Row that receives the cells. It comes back as the first byte of the event, the row
        // delta: a note on row 5 starts with 5.
        int row_number;
        // An event is a row delta, 124 for a note or 125 for a command, and three more bytes, with
        // bit 7 of the third or fourth byte announcing extra data. A plain note 60 is 0, 124, 0,
        // 60, 0; with instrument 1 and volume 32 the note byte becomes 0xBC (0x80 | 60) and 0x00,
        // 0x40 follow, the instrument counted from 0 and the volume doubled.
        std::vector<uint8_t> bytes;
    };
    // One cell that yields two events: command 2 for the key off, then command 6 with the
    // instrument counted from 0, so 2 is written as 1.
    S3mCell key_off;
    key_off.note = writers::S3M_KEY_OFF;
    key_off.instrument = 2;
    // A note beside G is the slide's target and starts no note event. It travels inside the
    // command as note + 1, so note 72 is written as 73.
    S3mCell porta = cmd(0, 'G', 0x10);
    porta.note = writers::s3m_note(5, 0);
    S3mCell porta_inst = porta;
    porta_inst.instrument = 3;
    S3mCell bad_note = note(0, 60);
    // Only the note is dropped; the cell's instrument still comes out as a command 6 event.
    bad_note.note = 0xAC;  // octave 10, semitone 12: no note
    S3mCell bad_cmd;
    // Letters count from A = 1 to Z = 26, so 27 is the first value past the range.
    bad_cmd.command = 27;
    bad_cmd.info = 5;
    // Letter commands are written as 32 plus the letter's number: A is 33, D is 36, G is 39, X is
    // 56. Info 0 leaves out both bit 7 and the info byte, as in 36, 0, 1. A note delay is the
    // exception in order: its event 59 has to precede the note it holds back, and the usual S
    // event, 51, still follows.
    const Case cases[] = {
        {"note, instrument, volume", 0x1320, {note(0, 60, 1, 32)}, 0, {0, 124, 0x00, 0xBC, 0, 0x00, 0x40}},
        {"note alone", 0x1320, {note(0, 60, 0)}, 0, {0, 124, 0, 60, 0}},
        {"note and volume", 0x1320, {note(0, 61, 0, 10)}, 0, {0, 124, 0, 61, 0, 0, 125, 0x84, 0, 0, 20}},
        {"later row", 0x1320, {note(0, 60, 0)}, 5, {5, 124, 0, 60, 0}},
        {"key off and instrument", 0x1320, {key_off}, 0, {0, 125, 2, 0, 0, 0, 125, 0x86, 0, 0, 1}},
        {"porta with note", 0x1320, {porta}, 0, {0, 125, 39, 0x80, 1, 0x10, 73}},
        {"porta with instrument", 0x1320, {porta_inst}, 0, {0, 125, 0x80 | 39, 0x80, 1, 0x10, 73, 3, 0}},
        {"speed", 0x1320, {cmd(0, 'A', 6)}, 0, {0, 125, 0x80 | 33, 0, 1, 6}},
        {"command without info", 0x1320, {cmd(0, 'D', 0)}, 0, {0, 125, 36, 0, 1}},
        {"note delay first",
         0x1320,
         {with_cmd(note(0, 60), 'S', 0xD3)},
         0,
         {0, 125, 0x80 | 59, 0, 1, 0xD3, 0, 124, 0x80, 60, 0, 0, 0, 125, 0x80 | 51, 0, 1, 0xD3}},
        {"pan on the 0..255 scale", 0x1400, {cmd(0, 'X', 0x80)}, 0, {0, 125, 0x80 | 56, 0, 1, 255}},
        {"pan in old modules", 0x1320, {cmd(0, 'X', 0x80)}, 0, {0, 125, 0x80 | 56, 0, 1, 0x80}},
        {"note out of range dropped", 0x1320, {bad_note}, 0, {0, 125, 0x86, 0, 0, 0}},
        {"command out of range dropped", 0x1320, {bad_cmd}, 0, {}},
    };
    for (const Case &c : cases) {
        S3mSong s = basic_song();
        s.version = c.version;
        s.instruments.push_back(sine_instrument());
        for (const S3mCell &cell : c.row) s.patterns[0].rows[c.row_number].push_back(cell);
        MOD_POOL_CHUNK *pool = pool_create();
        std::vector<uint8_t> file = writers::s3m_write(s);
        MOD_SONG_BLOCK *song = s3m_convert(file.data(), file.size(), 2, pool);
        ASSERT_NE(song, nullptr) << c.what;
        EXPECT_EQ(stream_bytes(song, 0, 0), c.bytes) << c.what;
        // mod_free_song takes a slot number, not a pointer, so the song has to be put in a slot
        // before it can be freed.
        mod_set_song_slot(0, song);
        mod_free_song(0, pool);
        EXPECT_EQ(pool_destroy(pool), 1) << c.what;
    }
}

TEST(Convert, MergedChannelsKeepBothNotesButOnlyTheLastEffect) {
    S3mSong s = basic_song();
    // The channel setting, not the cell's column, picks the stream. With both set to 0 the two
    // columns land in stream 0 and stream 1 stays empty.
    s.channels[0] = 0;
    s.channels[1] = 0;  // both L1
    s.instruments.push_back(sine_instrument());
    s.patterns[0].rows[0].push_back(with_cmd(note(0, 60, 0), 'D', 0x01));
    s.patterns[0].rows[0].push_back(with_cmd(note(1, 64, 0), 'A', 0x03));
    MOD_POOL_CHUNK *pool = pool_create();
    std::vector<uint8_t> file = writers::s3m_write(s);
    MOD_SONG_BLOCK *song = s3m_convert(file.data(), file.size(), 2, pool);
    ASSERT_NE(song, nullptr);
    // Both notes keep a row delta of 0 and so sound on the same row. Of the effects, D from the
    // first column is gone and A with info 3 remains.
    EXPECT_EQ(stream_bytes(song, 0, 0),
              (std::vector<uint8_t>{0, 124, 0, 60, 0, 0, 124, 0, 64, 0, 0, 125, 0x80 | 33, 0, 1, 3}));
    EXPECT_TRUE(stream_bytes(song, 0, 1).empty());
    mod_set_song_slot(0, song);
    mod_free_song(0, pool);
    EXPECT_EQ(pool_destroy(pool), 1);
}

TEST(Convert, HeaderSamplesAndOrdersFollowTheModule) {
    S3mSong s = basic_song();
    s.title = "Title";
    s.global_volume = 40;
    s.speed = 4;
    s.tempo = 150;
    // Bit 7 asks for stereo and shows up as bit 0 of format_flags; the low seven bits become the
    // mix volume.
    s.master = 0x80 | 100;
    s.orders = {0, 0xFE, 7, 0xFF};
    S3mInstrument wide = sine_instrument(22050);
    wide.sixteen_bit = true;
    wide.volume = 32;
    s.instruments.push_back(wide);
    // An instrument of type 0 has no sample. It still takes its place in the table, with number -1
    // and null data, so later instruments keep their numbers.
    S3mInstrument empty;
    empty.type = 0;
    s.instruments.push_back(empty);
    // Format 1 stores samples signed and format 2 unsigned; both must convert to the same signed
    // data.
    for (uint16_t format : {1, 2}) {
        s.sample_format = format;
        MOD_POOL_CHUNK *pool = pool_create();
        std::vector<uint8_t> file = writers::s3m_write(s);
        MOD_SONG_BLOCK *song = s3m_convert(file.data(), file.size(), 2, pool);
        ASSERT_NE(song, nullptr);
        const MOD_SONG_HEADER *h = song->header;
        EXPECT_EQ(std::string(song->info->title, 5), "Title");
        EXPECT_EQ(h->global_volume, 80);
        // A tick is 6 sub-ticks, so speed 4 gives 24. The tick length below is 600000000 / 150 =
        // 4000000.
        EXPECT_EQ(h->row_subticks, 24);
        EXPECT_EQ(h->tick_length, 4000000u);
        EXPECT_EQ(h->mix_volume, 100);
        EXPECT_EQ(h->format_flags & 1, 1);
        EXPECT_EQ(h->format_flags >> 5, 2);
        // All four entries are kept, the skip and end marks included, and so is 7, although the
        // song has no such pattern.
        EXPECT_EQ(h->order_count, 4);
        EXPECT_EQ(h->orders[0], 0);
        EXPECT_EQ(h->orders[1], MOD_ORDER_SKIP);
        EXPECT_EQ(h->orders[2], 7);
        EXPECT_EQ(h->orders[3], MOD_ORDER_END);
        const MOD_SAMPLE &a = song->samples[0];
        EXPECT_EQ(a.number, 0);
        // Counted in samples, not bytes: the 16-bit source is reduced to 8 bits and keeps its
        // length of 64.
        EXPECT_EQ(a.length, 64u);
        EXPECT_EQ(a.base_rate, 22050u);
        EXPECT_EQ(a.default_volume, 64);
        EXPECT_EQ(a.flags, 0x84);
        EXPECT_EQ(a.data[16], 100);  // the high byte of the 16-bit peak, signed either way
        EXPECT_EQ(a.data[48], -100);
        EXPECT_EQ(song->samples[1].number, -1);
        EXPECT_EQ(song->samples[1].data, nullptr);
        mod_set_song_slot(0, song);
        mod_free_song(0, pool);
        EXPECT_EQ(pool_destroy(pool), 1);
    }
}

TEST(Convert, DamagedModulesAreRefusedOrRepairedAndPlaySafely) {
    struct Case {
        const char *what;
        bool refused;
        // Three hooks run in order: damage edits the song before it is written, file edits the
        // finished image, and check looks at the converted song, which only happens when the
        // module was accepted.
        void (*damage)(S3mSong &);
        void (*file)(std::vector<uint8_t> &);
        void (*check)(const MOD_SONG_BLOCK *);
    };
    auto none_s = [](S3mSong &) {};
    auto none_f = [](std::vector<uint8_t> &) {};
    auto none_c = [](const MOD_SONG_BLOCK *) {};
    const Case cases[] = {
        {"truncated header", true, none_s, [](std::vector<uint8_t> &f) { f.resize(0x50); }, none_c},
        {"tables past the end", true, none_s, [](std::vector<uint8_t> &f) { f[0x22] = 0xFF; }, none_c},
        {"instrument past the end", true, none_s,
         [](std::vector<uint8_t> &f) {
             size_t at = 0x60 + 1;  // first instrument parapointer
             // Parapointers count in units of 16 bytes, so 0xFFFF points at offset 1048560, far
             // past the end of this small file.
             f[at] = 0xFF;
             f[at + 1] = 0xFF;
         },
         none_c},
        {"tempo and speed 0", false,
         [](S3mSong &s) {
             s.tempo = 0;
             s.speed = 0;
         },
         none_f,
         [](const MOD_SONG_BLOCK *b) {
             // Zeros fall back to tempo 125 and speed 6: 600000000 / 125 = 4800000 and 6 * 6 = 36
             // sub-ticks a row.
             EXPECT_EQ(b->header->tick_length, 4800000u);
             EXPECT_EQ(b->header->row_subticks, 36);
         }},
        {"rate 0", false, [](S3mSong &s) { s.instruments[0].c2_speed = 0; }, none_f,
         [](const MOD_SONG_BLOCK *b) { EXPECT_EQ(b->samples[0].base_rate, 8363u); }},
        {"loop end past the sample", false, [](S3mSong &s) { s.instruments[0].loop_end = 1000; }, none_f,
         [](const MOD_SONG_BLOCK *b) {
             // The loop end is pulled back to the sample's length and the loop flag, bit 2, stays
             // set, unlike the empty loops below, which lose it.
             EXPECT_EQ(b->samples[0].loop_end, 64u);
             EXPECT_TRUE(b->samples[0].flags & 4);
         }},
        {"empty loop", false,
         [](S3mSong &s) {
             s.instruments[0].loop_start = 20;
             s.instruments[0].loop_end = 20;
         },
         none_f, [](const MOD_SONG_BLOCK *b) { EXPECT_FALSE(b->samples[0].flags & 4); }},
        {"loop on an empty sample", false, [](S3mSong &s) { s.instruments[0].samples.clear(); }, none_f,
         [](const MOD_SONG_BLOCK *b) {
             EXPECT_EQ(b->samples[0].length, 0u);
             EXPECT_FALSE(b->samples[0].flags & 4);
         }},
        {"sample past the end", false, [](S3mSong &s) { s.instruments[0].length = 100000; }, none_f,
         [](const MOD_SONG_BLOCK *b) { EXPECT_EQ(b->samples[0].length, 64u); }},
        {"volumes above range", false,
         [](S3mSong &s) {
             s.global_volume = 0x80;
             s.instruments[0].volume = 200;
             s.patterns[0].rows[1].push_back(note(0, 60, 1, 99));
         },
         none_f,
         [](const MOD_SONG_BLOCK *b) {
             // S3M volumes end at 64 and are doubled on conversion, so 128 is the ceiling: neither
             // 0x80 nor 200 may come out higher.
             EXPECT_EQ(b->header->global_volume, 128);
             EXPECT_EQ(b->samples[0].default_volume, 128);
         }},
        {"pattern parapointer 0 is an empty pattern", false, [](S3mSong &s) { s.patterns[0].absent = true; },
         none_f, [](const MOD_SONG_BLOCK *b) { EXPECT_EQ(b->streams[0].data, nullptr); }},
        {"truncated sample data", false, none_s, [](std::vector<uint8_t> &f) { f.resize(f.size() - 30); },
         none_c},
        {"empty order list", false, [](S3mSong &s) { s.orders.clear(); }, none_f,
         [](const MOD_SONG_BLOCK *b) { EXPECT_EQ(b->header->order_count, 0); }},
        {"orders naming missing patterns", false,
         [](S3mSong &s) {
             // Pattern 9 and entry 0xFD name nothing in the song. The module is still accepted,
             // and playback has to get past them to the last entry.
             s.orders = {0, 9, 0xFD, 0};
         },
         none_f, none_c},
    };
    for (const Case &c : cases) {
        S3mSong s = basic_song(2);
        S3mInstrument in = sine_instrument();
        // Fixes the sample at 64 values, the length that several checks above compare against.
        in.samples.resize(64);
        s.instruments.push_back(in);
        // Even rows alternate between the channels: row 0 puts H on channel 0 and row 2 puts G on
        // channel 1, so effects are at work while the repaired song plays.
        for (int r = 0; r < 64; r += 2)
            s.patterns[0].rows[r].push_back(with_cmd(note(r % 4 ? 1 : 0, 48 + r % 24), "HDGQ"[r % 4], 0x34));
        c.damage(s);
        std::vector<uint8_t> file = writers::s3m_write(s);
        c.file(file);
        Player p;
        bool loaded = p.load_bytes(file);
        EXPECT_EQ(!loaded, c.refused) << c.what;
        if (!loaded) {
            EXPECT_EQ(pool_destroy(p.song_pool), 0 + 1) << c.what;  // nothing left behind
            // The pool was destroyed by the check above, so the Player gets a fresh one and does
            // not go out of scope holding a dead pointer.
            p.song_pool = pool_create();
            continue;
        }
        c.check(p.song);
        p.start(4);
        // The count is in frames, so this plays three seconds.
        p.render_bytes(3 * 44100);
    }
}

TEST(Convert, FreeingASongWithoutChannelZeroReleasesEveryPatternBlock) {
    S3mSong s = basic_song();
    s.version = 0x1300;
    // With L1 off, stream 0 of a pattern is null while stream 1 holds data, so the release cannot
    // rely on the first channel's pointer to find a pattern's memory.
    s.channels[0] = 0x80;  // L1 disabled
    s.channels[1] = 1;
    s.instruments.push_back(sine_instrument());
    // Three patterns, each with one note, so that a block missed in any of them shows up in the
    // result of pool_destroy.
    s.patterns.resize(3);
    s.orders = {0, 1, 2};
    for (int p = 0; p < 3; ++p) s.patterns[p].rows[0].push_back(note(1, 60));
    MOD_POOL_CHUNK *pool = pool_create();
    std::vector<uint8_t> file = writers::s3m_write(s);
    MOD_SONG_BLOCK *song = s3m_convert(file.data(), file.size(), 2, pool);
    ASSERT_NE(song, nullptr);
    EXPECT_EQ(song->streams[0].data, nullptr);
    EXPECT_NE(song->streams[1].data, nullptr);
    mod_set_song_slot(0, song);
    mod_free_song(0, pool);
    EXPECT_EQ(mod_get_song_slot(0), nullptr);
    EXPECT_EQ(pool_destroy(pool), 1);
}

}  // namespace
