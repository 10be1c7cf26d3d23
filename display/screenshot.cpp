// Screenshots: the virtual screen written under the first free numbered name of the current
// directory, Snap0000.pcx for an 8-bit screen, Snap0000.tga for deeper ones and for the OpenGL frame.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "display/dsp_core.h"
#include "foundation/zr_sink.h"
#include "platform/pl_gl.h"

namespace {
const char kSgi[] =
    "Sorry, it's not possible to take a snapshot under SGI's implementation of OpenGL.dll or OpenGL32.dll. "
    "I'm "
    "really sorry to have to say that you should replace it with Microsoft's OpenGL32.dll to take the "
    "pictures. "
    "Then you should put SGI's version back because it's much faster.";
const char kFull[] =
    "Sorry, there are already 10000 snapshots in this directory. Please delete a few of them if you want to "
    "take new ones.";
}  // namespace

int zr_dsp_snapshot() {
    if (g_zr_dsp_state.opengl) {
        const char *vendor = pl::opengl().get_string(pl::gl::vendor);
        const char *renderer = pl::opengl().get_string(pl::gl::renderer);
        if (vendor && renderer && std::strcmp(vendor, "SGI") == 0 && std::strstr(renderer, "Generic")) {
            zr_dsp_error(kSgi, nullptr, 0);
            return 0;
        }
    }
    const char *pattern = g_dsp.screen.bpp > 8 || g_zr_dsp_state.opengl ? "Snap%04d.tga" : "Snap%04d.pcx";
    char name[32];
    for (int n = 0; n < 10000; n++) {
        std::snprintf(name, sizeof name, pattern, n);
        // The name is claimed by creating the file exclusively: a file that exists is never
        // truncated, readable or not.
        std::string path = pl::resolve_path(name, true);
        std::FILE *f = std::fopen(path.c_str(), "wbx");
        if (!f) {
            if (errno == EEXIST) continue;
            return zr_bit_save(&g_dsp.screen, name, nullptr, 0);  // the writer reports why it cannot write
        }
        std::fclose(f);
        int written = zr_bit_save(&g_dsp.screen, name, nullptr, 0);
        if (!written) pl::remove(name);  // no empty file is left behind
        return written;
    }
    zr_dsp_error(kFull, nullptr, 0);
    return 0;
}
