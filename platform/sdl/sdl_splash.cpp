// An SDL window's own pictures: the splash, an 8-bit picture with its palette and text line shown
// at the window's top left and kept as a texture, and the window class's icon.
#include <SDL.h>
#include <SDL_ttf.h>

#include <string>
#include <vector>

#include "platform/pl_resources.h"
#include "platform/sdl/sdl_box.h"
#include "platform/sdl/sdl_text.h"
#include "platform/sdl/sdl_window.h"

namespace pl {

namespace {

// Draws the picture's text line onto its converted surface.
void draw_text(SDL_Surface *s, const Picture8 &p) {
    TTF_Font *f = sdl_ui_font();
    if (!f) return;  // without a font the text is left out
    std::string t = cp1252_to_utf8(p.text);
    SDL_Color c{p.text_color.r, p.text_color.g, p.text_color.b, 255};
    SDL_Surface *line = TTF_RenderUTF8_Blended(f, t.c_str(), c);
    if (!line) return;
    SDL_Rect d{p.text_at.x, p.text_at.y, line->w, line->h};
    SDL_BlitSurface(line, nullptr, s, &d);
    SDL_FreeSurface(line);
}

}  // namespace

void sdl_paint_picture(WndRec &w, const Picture8 &p) {
    if (w.gone || !p.pixels || !p.palette || p.width <= 0 || p.height <= 0) return;
    std::vector<Uint32> argb(static_cast<std::size_t>(p.width) * p.height);
    for (std::size_t i = 0; i < argb.size(); i++) {
        const Rgb &c = p.palette[p.pixels[i]];
        argb[i] = 0xFF000000u | Uint32(c.r) << 16 | Uint32(c.g) << 8 | c.b;
    }
    SDL_Surface *s = SDL_CreateRGBSurfaceWithFormatFrom(argb.data(), p.width, p.height, 32, p.width * 4,
                                                        SDL_PIXELFORMAT_ARGB8888);
    if (!s) return;
    if (p.text && *p.text) draw_text(s, p);
    if (w.picture) SDL_DestroyTexture(w.picture);
    w.picture = SDL_CreateTextureFromSurface(w.renderer, s);
    SDL_FreeSurface(s);
    SDL_RenderClear(w.renderer);
    if (w.picture) {
        SDL_Rect d{0, 0, p.width, p.height};
        SDL_RenderCopy(w.renderer, w.picture, nullptr, &d);
    }
    sdl_present(w);
}

void sdl_set_icon(SDL_Window *sw, const char *name) {
    const res::IconDef *icon = res::find_icon(name);
    if (!icon) return;
    SDL_Surface *s = SDL_LoadBMP_RW(SDL_RWFromConstMem(icon->bmp, static_cast<int>(icon->size)), 1);
    if (!s) return;
    SDL_SetColorKey(s, SDL_TRUE, 0);
    SDL_SetWindowIcon(sw, s);
    SDL_FreeSurface(s);
}

}  // namespace pl
