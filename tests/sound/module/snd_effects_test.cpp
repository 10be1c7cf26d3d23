// Sound effects: the WAVE reader's acceptances and refusals with their messages, the attenuation
// and pan values and their levels in the capture, the effect tables and replays.
#include <cmath>
#include <cstring>
#include <functional>

#include "tests/sound/module/snd_support.h"

namespace {

using snt::SndTest;

// Writes v low byte first over four existing bytes, so 14 at offset 16 becomes 0E 00 00 00.
// Nothing is resized or checked: the caller keeps at + 4 within the buffer.
void put32(std::vector<std::uint8_t> &b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}
void put16(std::vector<std::uint8_t> &b, std::size_t at, std::uint16_t v) {
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

TEST_F(SndTest, TheWaveReaderAcceptsPcmWithDataRightAfterFmtAndRefusesTheRest) {
    cfg.report_errors = 1;
    ASSERT_EQ(init(), 1);
    // The unedited file is a 44-byte header and 1000 frames of 4 bytes, which the offsets and
    // sizes in the cases count on.
    writers::WaveSound base = snt::dc_wave(22050, 2, 16, 1000);
    // sound edits the description before the file is written, bytes patches the finished image,
    // and null skips the step. message indexes zr_snd_messages.
    struct Case {
        const char *what;
        int message;  // 0: loads
        std::uint32_t frames;
        std::function<void(writers::WaveSound &)> sound;
        std::function<void(std::vector<std::uint8_t> &)> bytes;
    };
    // The patched header fields sit at 16 (fmt size), 22 (channels), 24 (rate), 32 (block align)
    // and 34 (bits). Data cut short is still loaded by whole frames: 2001 bytes give 500 frames
    // and drop the odd byte, while 3 bytes hold no frame and are refused.
    std::vector<Case> cases = {
        {"16-byte fmt", 0, 1000, nullptr, nullptr},
        {"18-byte fmt", 0, 1000,
         [](writers::WaveSound &w) {
             w.fmt_extra = {0, 0};
         },
         nullptr},
        {"RIFX", 20, 0, nullptr, [](std::vector<std::uint8_t> &b) { b[3] = 'X'; }},
        {"WAVX", 21, 0, nullptr, [](std::vector<std::uint8_t> &b) { b[11] = 'X'; }},
        {"tag 3", 22, 0, [](writers::WaveSound &w) { w.format_tag = 3; }, nullptr},
        {"LIST before data", 23, 0,
         [](writers::WaveSound &w) {
             // A complete chunk, with its id, a size of 4 and four bytes of payload: the file is
             // refused because data has to come directly after fmt, and other chunks are not
             // skipped.
             w.chunk_before_data = {'L', 'I', 'S', 'T', 4, 0, 0, 0, 'I', 'N', 'F', 'O'};
         },
         nullptr},
        {"fmt below 16", 21, 0, nullptr, [](std::vector<std::uint8_t> &b) { put32(b, 16, 14); }},
        {"channels 0", 22, 0, nullptr, [](std::vector<std::uint8_t> &b) { put16(b, 22, 0); }},
        {"channels 3", 22, 0, nullptr, [](std::vector<std::uint8_t> &b) { put16(b, 22, 3); }},
        {"bits 12", 22, 0, nullptr, [](std::vector<std::uint8_t> &b) { put16(b, 34, 12); }},
        {"block align 3", 22, 0, nullptr, [](std::vector<std::uint8_t> &b) { put16(b, 32, 3); }},
        {"rate 500", 22, 0, nullptr, [](std::vector<std::uint8_t> &b) { put32(b, 24, 500); }},
        {"short data", 0, 500, nullptr, [](std::vector<std::uint8_t> &b) { b.resize(44 + 2001); }},
        {"empty data", 23, 0, nullptr, [](std::vector<std::uint8_t> &b) { b.resize(44 + 3); }},
        {"no data header", 23, 0, nullptr, [](std::vector<std::uint8_t> &b) { b.resize(40); }},
        {"eight bytes", 20, 0, nullptr, [](std::vector<std::uint8_t> &b) { b.resize(8); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        hl::clear_boxes();
        writers::WaveSound w = base;
        if (c.sound) c.sound(w);
        std::vector<std::uint8_t> bytes = writers::wave_write(w);
        if (c.bytes) c.bytes(bytes);
        snt::write_bytes("FX.WAV", bytes);
        ZR_SOUND_EFFECT *e = zr_snd_effect_load("FX.WAV");
        if (c.message == 0) {
            ASSERT_NE(e, nullptr);
            EXPECT_EQ(e->data_size, c.frames * 4);
            EXPECT_EQ(e->format.channels, 2);
            EXPECT_EQ(e->format.rate, 22050u);
            // The effect points into itself, so a copy of the struct would still refer to the
            // original's format.
            EXPECT_EQ(e->format_ptr, &e->format);
            EXPECT_TRUE(hl::boxes().empty());
            EXPECT_EQ(zr_snd_effect_free(e), 1);
        } else {
            EXPECT_EQ(e, nullptr);
            // A refused file reports its particular cause as well as the general load message.
            EXPECT_TRUE(box_with(zr_snd_messages[c.message]));
            EXPECT_TRUE(box_with(zr_snd_messages[ZR_SND_MSG_LOAD_WAVE]));
        }
    }
    hl::clear_boxes();
    std::string long_name(128, 'A');
    EXPECT_EQ(zr_snd_effect_load(long_name.c_str()), nullptr);
    EXPECT_TRUE(box_with(zr_snd_messages[ZR_SND_MSG_LOAD_WAVE]));
    hl::clear_boxes();
    EXPECT_EQ(zr_snd_effect_load("MISSING.WAV"), nullptr);
    EXPECT_TRUE(box_with(zr_snd_messages[ZR_SND_MSG_OPEN_WAVE]));
    EXPECT_EQ(g_snd.effect_count, 0);
    zr_snd_deinit();
    EXPECT_EQ(zr_mem_get_allocated(), heap_before);  // nothing of a refused file is kept
}

TEST_F(SndTest, AttenuationAndPanValues) {
    struct Case {
        int in, out;
    } volumes[] = {{100, 0}, {75, -249}, {37, -863}, {0, -10000}, {1, -4000}, {150, 0}, {-5, -10000}},
      pans[] = {{0, 0}, {50, 602}, {-50, -602}, {100, 10000}, {-100, -10000}, {99, 4000}, {-120, -10000}};
    // The value is 2000 * log10(volume / 100) cut toward zero: 75 gives -249.9, so -249, and 37
    // gives -863. Zero has no logarithm and takes the floor of -10000; inputs outside 0..100 are
    // clamped.
    for (const Case &c : volumes) EXPECT_EQ(zr_snd_attenuation(c.in), c.out) << c.in;
    // Pan attenuates the far side by what remains there: 50 leaves half, 602 hundredths of a
    // decibel, and 99 leaves one percent, 4000. The sign tells the side, and 100 means silence at
    // 10000.
    for (const Case &c : pans) EXPECT_EQ(zr_snd_pan_value(c.in), c.out) << c.in;
}

// The level of a played effect in the capture, relative to the file's own.
double played_level(ZR_SOUND_EFFECT *e) {
    hl::audio_clear_capture();
    zr_snd_effect_play(e, 0, 0);
    hl::advance(50);
    std::vector<std::int16_t> cap = hl::audio_capture();
    // 50 ms give 2205 frames, and the window skips the first 100. The source is constant, so its
    // RMS is its plain level, 16384 at full volume.
    return zt::rms(zt::channel(cap, 0, 100, 2000)) / 16384.0;
}

TEST_F(SndTest, EffectsSoundAtTheLevelTheirVolumesGive) {
    ASSERT_EQ(init(), 1);
    // 4410 frames last 100 ms, so the 50 ms measured in each case do not reach the end.
    snt::write_bytes("DC.WAV", writers::wave_write(snt::dc_wave(44100, 1, 16, 4410)));
    ZR_SOUND_EFFECT *e = zr_snd_effect_load("DC.WAV");
    ASSERT_NE(e, nullptr);
    struct Case {
        int sound_volume, own;
        bool effects_on;
        int att;
    } cases[] = {{75, 100, true, -249},
                 {75, 50, true, -863},
                 {100, 100, true, 0},
                 {0, 100, true, -10000},
                 {100, 100, false, -10000}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.sound_volume << " " << c.own << " " << c.effects_on);
        zr_snd_set_sound_volume(c.sound_volume);
        ASSERT_EQ(zr_snd_effect_set_volume(e, c.own), 1);
        if (!c.effects_on) zr_snd_toggle_effects();
        // Own and global volume multiply as percentages: 75 and 50 give 37, -863 and a level of
        // about 0.370. The floor counts as true silence, not as 10 to the power -5.
        double want = c.att <= -10000 ? 0 : std::pow(10.0, c.att / 2000.0);
        EXPECT_NEAR(played_level(e), want, want * 0.002 + 1e-4);
        if (!c.effects_on) {
            zr_snd_toggle_effects();  // on again: the own volume comes back
            EXPECT_NEAR(played_level(e), 1.0, 0.002);
        }
    }
    // Play with a volume: the own volume is kept for later changes of SoundVolume.
    zr_snd_set_sound_volume(75);
    hl::audio_clear_capture();
    ASSERT_EQ(zr_snd_effect_play_volume(e, 0, 0, 50), 1);
    hl::advance(50);
    EXPECT_NEAR(zt::rms(zt::channel(hl::audio_capture(), 0, 100, 2000)) / 16384.0,
                std::pow(10.0, -863 / 2000.0), 0.002);
    EXPECT_EQ(g_snd.effect_volumes[0], 50);
    zr_snd_set_sound_volume(100);
    EXPECT_NEAR(played_level(e), std::pow(10.0, zr_snd_attenuation(50) / 2000.0), 0.002);
    // Back to full so that the pan cases below measure pan alone.
    zr_snd_effect_set_volume(e, 100);
    struct Pan {
        int pan;
        double left, right;
    } pans[] = {{50, std::pow(10.0, -602 / 2000.0), 1}, {-50, 1, std::pow(10.0, -602 / 2000.0)}, {100, 0, 1}};
    for (const Pan &p : pans) {
        SCOPED_TRACE(p.pan);
        ASSERT_EQ(zr_snd_effect_set_pan(e, p.pan), 1);
        hl::audio_clear_capture();
        zr_snd_effect_play(e, 0, 0);
        hl::advance(50);
        std::vector<std::int16_t> cap = hl::audio_capture();
        EXPECT_NEAR(zt::rms(zt::channel(cap, 0, 100, 2000)) / 16384.0, p.left, 0.002);
        EXPECT_NEAR(zt::rms(zt::channel(cap, 1, 100, 2000)) / 16384.0, p.right, 0.002);
    }
    zr_snd_effect_free(e);
}

// A table grows as soon as a load fills its last entry, not on the load that finds it full: nine
// effects fit in 10, and the tenth doubles it to 20. A load after a free takes the gap again and
// starts at volume 100.
TEST_F(SndTest, TheTenthLoadGrowsBothTablesAndAFreedEntryIsFilledNext) {
    ASSERT_EQ(init(), 1);
    snt::write_bytes("A.WAV", writers::wave_write(snt::dc_wave(11025, 1, 8, 50)));
    std::vector<ZR_SOUND_EFFECT *> fx;
    for (int i = 0; i < 9; ++i) fx.push_back(zr_snd_effect_load("A.WAV"));
    EXPECT_EQ(g_snd.effect_capacity, 10);
    fx.push_back(zr_snd_effect_load("A.WAV"));
    EXPECT_EQ(g_snd.effect_capacity, 20);
    EXPECT_EQ(g_snd.effect_count, 10);
    ASSERT_EQ(zr_snd_effect_free(fx[2]), 1);
    EXPECT_EQ(g_snd.effects[2], nullptr);
    EXPECT_EQ(g_snd.effect_count, 9);
    ZR_SOUND_EFFECT *again = zr_snd_effect_load("A.WAV");
    EXPECT_EQ(g_snd.effects[2], again);
    EXPECT_EQ(g_snd.effect_volumes[2], 100);
    // The old pointer was freed, so it is replaced before the closing loop frees the whole vector.
    fx[2] = again;
    for (ZR_SOUND_EFFECT *e : fx) EXPECT_EQ(zr_snd_effect_free(e), 1);
    EXPECT_EQ(g_snd.effect_count, 0);
    EXPECT_EQ(hl::audio_buffer_count(), 2);  // the primary and the stream
    EXPECT_EQ(zr_snd_effect_free(nullptr), 0);
    EXPECT_EQ(zr_snd_effect_play(nullptr, 0, 0), 0);
    EXPECT_EQ(zr_snd_effect_is_playing(nullptr), 0);
    zr_snd_deinit();
    EXPECT_EQ(zr_mem_get_allocated(), heap_before);
}

TEST_F(SndTest, AReplayRestartsTheEffectAndItsStatusEndsWithIt) {
    ASSERT_EQ(init(), 1);
    // Full volume leaves the samples unscaled, which the exact comparisons below need.
    zr_snd_set_sound_volume(100);
    // Sample i is 1000 + 5 * i, so each captured value tells which frame was played; the last,
    // 23045, still fits 16 bits.
    writers::WaveSound ramp;
    ramp.rate = 44100;
    for (int i = 0; i < 4410; ++i) ramp.samples.push_back(static_cast<std::int16_t>(1000 + i * 5));
    snt::write_bytes("R.WAV", writers::wave_write(ramp));
    ZR_SOUND_EFFECT *e = zr_snd_effect_load("R.WAV");
    ASSERT_NE(e, nullptr);
    hl::audio_clear_capture();
    ASSERT_EQ(zr_snd_effect_play(e, 0, 0), 1);
    EXPECT_EQ(zr_snd_effect_is_playing(e), 1);
    hl::advance(50);
    ASSERT_EQ(zr_snd_effect_play(e, 0, 0), 1);
    // The first play would have ended after another 50 ms, so still playing at 90 shows that the
    // 100 ms started over; 20 ms more pass its end.
    hl::advance(90);
    EXPECT_EQ(zr_snd_effect_is_playing(e), 1);
    hl::advance(20);
    EXPECT_EQ(zr_snd_effect_is_playing(e), 0);
    std::vector<double> left = zt::channel(hl::audio_capture(), 0);
    ASSERT_GE(left.size(), 2205u + 4410u);
    EXPECT_EQ(left[0], 1000);
    EXPECT_EQ(left[2204], 1000 + 2204 * 5);
    EXPECT_EQ(left[2205], 1000);  // from its beginning again
    EXPECT_EQ(left[2205 + 4409], 1000 + 4409 * 5);
    EXPECT_EQ(left[2205 + 4410], 0);
    ASSERT_EQ(zr_snd_effect_play(e, 0, 1), 1);  // looping
    // Twice the sound's length; a looping effect goes on until it is stopped.
    hl::advance(200);
    EXPECT_EQ(zr_snd_effect_is_playing(e), 1);
    EXPECT_EQ(zr_snd_effect_stop(e), 1);
    EXPECT_EQ(zr_snd_effect_is_playing(e), 0);
    EXPECT_EQ(zr_snd_effect_free(e), 1);
}

}  // namespace
