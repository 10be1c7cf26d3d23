// The SDL back end's OpenGL probe on a real (virtual) display: where the OpenGL is a software
// rasteriser, a window drawn by SDL's software renderer brings neither the GL library nor the
// rasteriser's threads into the process, and still takes an OpenGL context when asked. Skips
// itself when no display can be opened.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/pl.h"
#include "platform/pl_gl.h"
#include "platform/pl_sdl.h"
#include "platform/pl_window.h"
#include "platform/sdl/sdl_gl_probe.h"
#include "platform/sdl/sdl_init.h"

namespace {

int thread_count() {
    std::FILE *f = std::fopen("/proc/self/status", "r");
    if (!f) return -1;
    char line[256];
    int n = -1;
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, "Threads:", 8) == 0) n = std::atoi(line + 8);
    std::fclose(f);
    return n;
}

// The libraries mapped into the process whose names hold any of the given parts.
std::string mapped(std::initializer_list<const char *> parts) {
    std::FILE *f = std::fopen("/proc/self/maps", "r");
    if (!f) return "?";
    char line[1024];
    std::string found;
    while (std::fgets(line, sizeof line, f))
        for (const char *p : parts)
            if (std::strstr(line, p) && found.find(p) == std::string::npos) found += std::string(p) + " ";
    std::fclose(f);
    return found;
}

pl::LResult plain_proc(pl::Wnd w, std::uint32_t m, pl::WParam wp, pl::LParam lp) {
    return pl::win().def_window_proc(w, m, wp, lp);
}

TEST(SdlProbe, RendererNames) {
    const struct {
        const char *name;
        bool software;
    } cases[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
        {"softpipe", true},
        {"Mesa X11 Software Rasterizer", true},
        {"Mesa DRI swrast", true},
        {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
        {"AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49)", false},
        {"", false},
        {nullptr, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name ? c.name : "(null)");
        EXPECT_EQ(pl::sdl_software_gl_name(c.name), c.software);
    }
}

TEST(SdlProbe, ASoftwareOpenGLStaysOutOfTheProcess) {
    pl::install_sdl();
    if (!std::getenv("DISPLAY") || !pl::sdl_ensure_video()) GTEST_SKIP() << "no display";
    const int threads = thread_count();
    const pl::GlKind kind = pl::sdl_probe_opengl();
    EXPECT_EQ(thread_count(), threads);  // the child's threads were its own
    if (kind != pl::GlKind::software) GTEST_SKIP() << "this display's OpenGL is not a software rasteriser";

    pl::ClassDesc desc;
    desc.name = "ZRVANTO-PROBE";
    desc.proc = plain_proc;
    ASSERT_TRUE(pl::win().register_class(desc));
    pl::Wnd w = pl::win().create_window("ZRVANTO-PROBE", "probe", pl::ws::overlappedwindow | pl::ws::visible,
                                        pl::Rect{0, 0, 320, 200}, false);
    ASSERT_TRUE(w.v);
    pl::Msg m;
    while (pl::win().peek_message(&m, true)) pl::win().dispatch_message(m);
    EXPECT_EQ(mapped({"libGL", "libGLX", "_dri.so", "libLLVM"}), "");
    EXPECT_EQ(thread_count(), threads);

    // The 3-D renderer's context can still be had: the window is made again for OpenGL.
    ASSERT_TRUE(pl::opengl().create_context(w));
    EXPECT_TRUE(pl::sdl_software_gl_name(pl::opengl().get_string(pl::gl::renderer)));
    pl::opengl().delete_context();
    pl::win().destroy_window(w);
    pl::win().unregister_class("ZRVANTO-PROBE");
    // SDL stays up: its quit would unload the GL library, whose blocks then look leaked.
}

}  // namespace
