// The renderer of an SDL window: accelerated, unless the acceleration is itself software.
#include "platform/sdl/sdl_renderer.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace pl {

namespace {

enum class Choice { unknown, accelerated, software };
Choice g_choice = Choice::unknown;

// The OpenGL behind a renderer is a software rasteriser.
bool software_opengl(SDL_Renderer *r) {
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(r, &info) != 0 || !info.name || std::strncmp(info.name, "opengl", 6) != 0)
        return false;
    using GetString = const unsigned char *(*)(unsigned);
    auto get_string = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    if (!get_string) return false;
    const unsigned kRenderer = 0x1F01;  // GL_RENDERER
    const char *name = reinterpret_cast<const char *>(get_string(kRenderer));
    if (!name) return false;
    for (const char *soft : {"llvmpipe", "softpipe", "Software Rasterizer", "swrast"})
        if (std::strstr(name, soft)) return true;
    return false;
}

SDL_Renderer *software(SDL_Window *window) {
    // The window's image stays SDL's plain X image, not a texture of the OpenGL rasteriser.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    return SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
}

}  // namespace

SDL_Renderer *sdl_create_renderer(SDL_Window *window) {
    const char *asked = std::getenv("SDL_RENDER_DRIVER");
    const bool chosen_by_user = asked && *asked;
    if (!chosen_by_user && g_choice == Choice::software) return software(window);
    SDL_Renderer *r = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED);
    if (r && !chosen_by_user && g_choice == Choice::unknown) {
        g_choice = software_opengl(r) ? Choice::software : Choice::accelerated;
        if (g_choice == Choice::software) {
            SDL_DestroyRenderer(r);
            r = software(window);
        }
    }
    if (!r) r = software(window);  // no OpenGL at all
    return r;
}

}  // namespace pl
