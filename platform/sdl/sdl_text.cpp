// The user-interface font, looked for once among the usual places of DejaVu Sans.
#include "platform/sdl/sdl_text.h"

#include <SDL_ttf.h>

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

}  // namespace pl
