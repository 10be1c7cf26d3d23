// What the SDL window and video services share: the SDL window and renderer behind a window
// handle, its focus, and the video service's hooks for lost surfaces and repaints.
#pragma once

#include "platform/pl_window.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Surface;

namespace pl {

SDL_Window *sdl_window_for(Wnd w);
// The window's renderer; one that draws onto the window's surface is made again, with that
// surface, when the window's size has changed.
SDL_Renderer *sdl_renderer_for(Wnd w);
// The window's surface that its renderer draws onto, when it draws in software (null otherwise);
// valid until the next sdl_renderer_for. A frame written into it shows with sdl_present.
SDL_Surface *sdl_canvas_for(Wnd w);
void sdl_present(Wnd w);
bool sdl_has_focus(Wnd w);
// The window is shown fullscreen on the desktop (true) or as a normal window; its geometry as the
// engine sees it stays what the engine set.
void sdl_set_fullscreen(Wnd w, bool fullscreen);
// The window's 2-D renderer and its textures go, so that an OpenGL context can draw into it.
void sdl_drop_renderer(Wnd w);

// The window's menu in its picture: the height of the bar strip above the client area, the bar
// and popups drawn over the picture, and whether the GDI surface is visible in fullscreen.
int sdl_menu_offset(Wnd w);
void sdl_draw_menu(Wnd w, SDL_Renderer *r);
void sdl_set_gdi_visible(Wnd w, bool visible);

// Video hooks called by the window service.
void sdl_video_focus_lost(Wnd w);     // fullscreen surfaces are lost
void sdl_video_repaint(Wnd w);        // shows the last picture again (expose, size)
void sdl_video_renderer_gone(Wnd w);  // the window's renderer is about to go: its textures first

WindowService *sdl_window_service();
VideoService *sdl_video_service();
class GlService;
GlService *sdl_gl_service();

}  // namespace pl
