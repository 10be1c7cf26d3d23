// The splash picture's text line.
#include "platform/sdl/sdl_text.h"

#include <SDL_ttf.h>

#include <string>

#include "platform/sdl/sdl_box.h"

namespace pl {

TTF_Font *sdl_ui_font() {
    static bool tried = false;
    static TTF_Font *font = nullptr;
    if (!tried) {
        tried = true;
        if (TTF_WasInit() || TTF_Init() == 0) {
            const char *paths[] = {
                "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "/usr/share/fonts/TTF/DejaVuSans.ttf",
                "/usr/share/fonts/dejavu/DejaVuSans.ttf", "/usr/local/share/fonts/DejaVuSans.ttf"};
            for (const char *path : paths)
                if ((font = TTF_OpenFont(path, 12))) break;
        }
    }
    return font;
}

void sdl_draw_text(SDL_Surface *s, const Picture8 &p) {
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

}  // namespace pl
