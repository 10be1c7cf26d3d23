// The renderer of an SDL window: accelerated, unless the acceleration is itself software.
#include "platform/sdl/sdl_renderer.h"

#include <cstdlib>
#include <cstring>

#include "platform/pl_gl.h"
#include "platform/sdl/sdl_gl_probe.h"

namespace pl {

namespace {

enum class Choice { unknown, accelerated, software };
Choice g_choice = Choice::unknown;
bool g_probed = false;

const char *asked_driver() {
    const char *asked = std::getenv("SDL_RENDER_DRIVER");
    return asked && *asked ? asked : nullptr;
}

// The probe's answer, once, before the first window: where it cannot tell, the first accelerated
// renderer is asked what it draws with.
void decide() {
    if (g_probed) return;
    g_probed = true;
    if (asked_driver()) return;
    switch (sdl_probe_opengl()) {
        case GlKind::software:
            g_choice = Choice::software;
            break;
        case GlKind::hardware:
            g_choice = Choice::accelerated;
            break;
        case GlKind::unknown:
            break;
    }
}

// The OpenGL behind a renderer is a software rasteriser.
bool software_opengl(SDL_Renderer *r) {
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(r, &info) != 0 || !info.name || std::strncmp(info.name, "opengl", 6) != 0)
        return false;
    auto get_string = reinterpret_cast<SdlGlGetString>(SDL_GL_GetProcAddress("glGetString"));
    if (!get_string) return false;
    return sdl_software_gl_name(reinterpret_cast<const char *>(get_string(gl::renderer)));
}

SDL_Renderer *software(SDL_Window *window, SDL_Surface **canvas) {
    // The window's image stays SDL's plain X image, not a texture of the OpenGL rasteriser.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_Surface *s = SDL_GetWindowSurface(window)) {
        if (SDL_Renderer *r = SDL_CreateSoftwareRenderer(s)) {
            *canvas = s;
            return r;
        }
    }
    return SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
}

}  // namespace

bool sdl_windows_use_opengl() {
    decide();
    if (const char *asked = asked_driver()) return std::strcmp(asked, "software") != 0;
    return g_choice != Choice::software;
}

SDL_Renderer *sdl_create_renderer(SDL_Window *window, SDL_Surface **canvas) {
    decide();
    *canvas = nullptr;
    const bool chosen_by_user = asked_driver() != nullptr;
    if (!chosen_by_user && g_choice == Choice::software) return software(window, canvas);
    SDL_Renderer *r = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED);
    if (r && !chosen_by_user && g_choice == Choice::unknown) {
        g_choice = software_opengl(r) ? Choice::software : Choice::accelerated;
        if (g_choice == Choice::software) {
            SDL_DestroyRenderer(r);
            r = software(window, canvas);
        }
    }
    if (!r) r = software(window, canvas);  // no OpenGL at all
    return r;
}

bool sdl_make_opengl_window(SDL_Window *window) {
    if (SDL_GetWindowFlags(window) & SDL_WINDOW_OPENGL) return true;
    // SDL's OpenGL renderer remakes a window that was made without OpenGL as one with it (the same
    // SDL window, place, size and title on a new X window); the renderer itself is not kept.
    for (int i = 0; i < SDL_GetNumRenderDrivers(); i++) {
        SDL_RendererInfo info;
        if (SDL_GetRenderDriverInfo(i, &info) != 0 || !info.name || std::strcmp(info.name, "opengl") != 0)
            continue;
        if (SDL_Renderer *r = SDL_CreateRenderer(window, i, 0)) SDL_DestroyRenderer(r);
        break;
    }
    return (SDL_GetWindowFlags(window) & SDL_WINDOW_OPENGL) != 0;
}

}  // namespace pl
