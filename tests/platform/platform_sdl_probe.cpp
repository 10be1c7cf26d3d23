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
#include "tests/platform/sdl_test_window.h"

namespace {

long thread_count() {
    return sdl_test::status_number("/proc/self/status", "Threads:");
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
    const long threads = thread_count();
    const pl::GlKind kind = pl::sdl_probe_opengl();
    EXPECT_EQ(thread_count(), threads);  // the child's threads were its own
    if (kind != pl::GlKind::software) GTEST_SKIP() << "this display's OpenGL is not a software rasteriser";

    pl::Wnd w = sdl_test::open_window("ZRVANTO-PROBE", pl::ws::overlappedwindow, pl::Rect{0, 0, 320, 200});
    ASSERT_TRUE(w.v);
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
