// Fixture of the sound module's tests: heap, error registry, file layer and a main window on the
// headless back end, a settings record with the game's integers, and helpers that write WAVE and
// S3M files and read the capture.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "display/zr_dsp.h"
#include "foundation/zr_error.h"
#include "foundation/zr_io.h"
#include "foundation/zr_mem.h"
#include "platform/headless/hl.h"
#include "platform/headless/hl_audio.h"
#include "platform/headless/hl_display.h"
#include "sound/module/snd_internal.h"
#include "sound/module/zr_snd.h"
#include "tests/support/audio_measure.h"
#include "tests/support/test_files.h"
#include "tools/writers/s3m.h"
#include "tools/writers/wave.h"

namespace snt {

// The file layer keeps its settings record after it closes, so the record lives as long as the
// program.
inline ZR_FILE_CONFIG g_io{0, nullptr, const_cast<char *>("ZRVANTO.INI")};
inline ZR_MODULE_CONFIG g_errors{0};

inline void write_bytes(const std::string &name, const std::vector<std::uint8_t> &bytes) {
    zt::write_file(name, std::string(bytes.begin(), bytes.end()));
}

inline writers::WaveSound sine_wave(std::uint32_t rate, std::uint16_t channels, std::uint16_t bits,
                                    double freq, double seconds, double amplitude = 16000) {
    writers::WaveSound w;
    w.rate = rate;
    w.channels = channels;
    w.bits = bits;
    w.samples = zt::sine16(freq, rate, static_cast<std::size_t>(seconds * rate), channels, amplitude);
    return w;
}

// A constant level: a volume probe.
inline writers::WaveSound dc_wave(std::uint32_t rate, std::uint16_t channels, std::uint16_t bits,
                                  std::size_t frames, std::int16_t level = 16384) {
    writers::WaveSound w;
    w.rate = rate;
    w.channels = channels;
    w.bits = bits;
    w.samples.assign(frames * channels, level);
    return w;
}

class SndTest : public ::testing::Test {
  protected:
    std::int32_t active = 0, music_on = 1, effects_on = 1, music_volume = 75, sound_volume = 75,
                 interpolation = 4;
    ZR_SOUND_CONFIG cfg{0, &active, &music_on, &effects_on, &music_volume, &sound_volume, &interpolation,
                        0, 0};
    pl::Wnd wnd;
    bool heap = true;  // the tracked heap (false: the C run time straight)
    std::int32_t heap_before = 0;

    void SetUp() override {
        hl::display_reset();
        if (heap) {
            static ZR_MEM_CONFIG mc{0, 24 << 20};  // the heap keeps its settings record
            ASSERT_EQ(zr_mem_init(&mc), 1);
        }
        zr_error_init(&g_errors);
        zr_io_init(&g_io);
        pl::ClassDesc d;
        d.name = "ZRVANTO";
        d.proc = [](pl::Wnd w, std::uint32_t m, pl::WParam wp, pl::LParam lp) -> pl::LResult {
            zr_snd_window_proc(w, m, wp, lp);
            return 0;
        };
        pl::win().register_class(d);
        wnd = pl::win().create_window("ZRVANTO", "Zrvanto", 0, pl::Rect{0, 0, 320, 200}, false);
        g_zr_dsp_window = wnd;
        zr_snd_window_proc(wnd, pl::msg::activate, 0, 0);
        zr_io_ini_path();  // the file layer keeps the path's block from its first use
        heap_before = zr_mem_get_allocated();
    }
    void TearDown() override {
        if (zr_snd_initialised()) zr_snd_deinit();
        zr_io_deinit();
        if (heap) zr_mem_exit();
        g_zr_dsp_window = pl::Wnd{};
    }
    // Start-up with the window active, as the game has it.
    int init() {
        int r = zr_snd_init(&cfg);
        zr_snd_window_proc(wnd, pl::msg::activate, pl::wa::active, 0);
        return r;
    }
    static int boxes_captioned(const std::string &caption) {
        int n = 0;
        for (const hl::Box &b : hl::boxes()) n += b.caption == caption;
        return n;
    }
    static bool box_with(const std::string &text) {
        for (const hl::Box &b : hl::boxes())
            if (b.text.find(text) != std::string::npos) return true;
        return false;
    }
    // Runs the game's 10 ms refill for `ms` of virtual time.
    static void refill_for(std::uint32_t ms, int id) {
        for (std::uint32_t t = 0; t < ms; t += 10) {
            hl::advance(10);
            zr_snd_music_update(id);
        }
    }
};

}  // namespace snt
