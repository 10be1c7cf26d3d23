// Shared fixture of the display-core tests: a fresh headless back end (screen 1024 x 768, work area
// above a 28-pixel task bar, desktop 1024 x 768 x 32), the game's application record and display
// parameters, a settings file in the test's own directory, and helpers to start the display and
// to look at the message queue.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "display/dsp_core.h"
#include "foundation/zr_io.h"
#include "foundation/zr_sink.h"
#include "platform/headless/hl.h"
#include "platform/headless/hl_display.h"
#include "tests/support/test_files.h"

namespace dsp {

inline pl::VideoMode mode(int w, int h, int bpp, int refresh = 60, std::uint32_t flags = 0,
                          bool m555 = false) {
    pl::VideoMode m{w, h, bpp, refresh, flags, 0, 0, 0};
    if (bpp == 16) {
        m.rmask = m555 ? 0x7C00 : 0xF800;
        m.gmask = m555 ? 0x03E0 : 0x07E0;
        m.bmask = 0x001F;
    }
    return m;
}

inline int count_of(const std::vector<pl::Msg> &q, std::uint32_t m) {
    return static_cast<int>(std::count_if(q.begin(), q.end(), [&](const pl::Msg &x) { return x.msg == m; }));
}

inline std::string box_texts() {
    std::string all;
    for (const hl::Box &b : hl::boxes()) all += b.text + "|";
    return all;
}

// A bitmap of w x h pixels over bytes that the test owns.
inline ZR_BITMAP bitmap_over(std::vector<uint8_t> &bytes, int w, int h, int bpp = 8) {
    ZR_BITMAP b{};
    b.width = b.w = static_cast<int16_t>(w);
    b.height = b.h = static_cast<int16_t>(h);
    b.bpp = static_cast<int16_t>(bpp);
    b.pixels = bytes.data();
    return b;
}

class DspTest : public ::testing::Test {
  protected:
    ZR_FILE_CONFIG io{0, nullptr, const_cast<char *>("zrvanto.ini")};
    ZR_DSP_PROGRAM program{};
    ZR_WINDOW_SIZE (&sizes)[5] = program.window_sizes;
    ZR_DSP_APP app{};
    ZR_DSP_PARAMS params{};
    ZR_VIDEO_MODE &info = program.mode;
    ZR_BITMAP &shared = program.screen;
    int32_t &active = program.active, &ready = program.ready, &full = program.fullscreen,
            &low = program.lowres, &high = program.hires;
    int resized = 0;
    static DspTest *current;

    void SetUp() override {
        hl::reset();
        hl::display_reset();
        zr_dsp_reset_state();
        zr_io_init(&io);
        current = this;
        zr_dsp_program_fill(&program, &app, &params);
        params.on_resize = [] { current->resized++; };
    }
    void TearDown() override {
        if (g_dsp.modes) zr_dsp_shutdown();
        zr_dsp_reset_state();
        zr_io_deinit();
    }

    void ini(const std::string &display_section) {
        zt::write_file("zrvanto.ini", "[Display]\n" + display_section);
    }
    std::string ini_text() { return zt::read_file("zrvanto.ini"); }

    // Starts the display as the game does; fullscreen through the record's default.
    bool start(bool fullscreen = false) {
        app.fullscreen_default = fullscreen;
        if (!zr_dsp_init(&app)) return false;
        bool ok = zr_dsp_open(&params) != 0;
        hl::clear_queue();
        return ok;
    }
    std::vector<pl::Msg> queue() { return hl::queued(); }
    pl::LResult send(std::uint32_t m, pl::WParam wp = 0, pl::LParam lp = 0) {
        return zr_dsp_wndproc(g_zr_dsp_window, m, wp, lp);
    }
    pl::Rect client() { return pl::win().client_rect(g_zr_dsp_window); }
    const ZR_VIDEO_MODE &cur() { return *zr_dsp_mode(g_dsp.current); }
    ZR_BITMAP &vs() { return *zr_dsp_virtual_screen(); }
};

inline DspTest *DspTest::current = nullptr;

}  // namespace dsp
