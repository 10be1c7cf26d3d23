// The start the display's SDL tests share: the SDL back end installed, the file layer on a
// settings file of the test's own (removed first), and the game's application record and display
// parameters filled.
#pragma once

#include <cstdio>

#include "display/zr_dsp.h"
#include "foundation/zr_io.h"
#include "platform/pl_sdl.h"

namespace dsp {

struct SdlStart {
    char ini[64] = {};
    ZR_FILE_CONFIG files{};
    ZR_DSP_PROGRAM program{};
    ZR_DSP_APP app{};
    ZR_DSP_PARAMS params{};
};

// False when no display can be opened (the test is then skipped).
inline bool sdl_start(SdlStart *s, const char *ini) {
    pl::install_sdl();
    if (!pl::dx_probe("ddraw.create")) return false;
    std::snprintf(s->ini, sizeof s->ini, "%s", ini);
    s->files = ZR_FILE_CONFIG{0, nullptr, s->ini};
    pl::remove(s->ini);
    zr_io_init(&s->files);
    zr_dsp_program_fill(&s->program, &s->app, &s->params);
    return true;
}

}  // namespace dsp
