// The renderer of an SDL window.
#pragma once

#include <SDL.h>

namespace pl {

// SDL's accelerated renderer where the graphics are a device of their own. Where the only OpenGL
// is a software rasteriser (Mesa's llvmpipe or softpipe, as under a virtual X server), drawing in
// software straight into the window's shared X image costs a fraction of the time and of the
// cores, and is taken instead; the choice is made once, before the first window, by a probe that
// keeps OpenGL out of this process. SDL_RENDER_DRIVER, when set, decides alone (with SDL's own
// renderers). Null when no renderer can be made.
//
// The software renderer draws onto the window's surface, which *canvas then names (null
// otherwise): the video service writes a frame's pixels into it directly, and the renderer draws
// the menus over them. SDL makes that surface again when the window's size has changed, and the
// renderer must be made again with it (its textures go with it); it is fetched only then.
SDL_Renderer *sdl_create_renderer(SDL_Window *window, SDL_Surface **canvas);

// Windows are made able to take OpenGL: not where SDL's software renderer draws them, since SDL
// loads OpenGL, and with it the rasteriser's threads, for the first such window.
bool sdl_windows_use_opengl();

// Makes a window that was made without OpenGL able to take a context (the 3-D renderer on a
// display whose OpenGL is software); the window's renderer must be gone. False when it cannot.
bool sdl_make_opengl_window(SDL_Window *window);

}  // namespace pl
