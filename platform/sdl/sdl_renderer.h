// The renderer of an SDL window.
#pragma once

#include <SDL.h>

namespace pl {

// SDL's accelerated renderer where the graphics are a device of their own. Where the only OpenGL
// is a software rasteriser (Mesa's llvmpipe or softpipe, as under a virtual X server), SDL's
// software renderer writing straight into the window's shared X image costs a fraction of the
// time and of the cores, and is taken instead; the choice is made once. SDL_RENDER_DRIVER, when
// set, decides alone. Null when no renderer can be made.
SDL_Renderer *sdl_create_renderer(SDL_Window *window);

}  // namespace pl
