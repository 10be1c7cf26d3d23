// The splash picture's text line, drawn with a system font found once.
#pragma once

#include <SDL.h>
#include <SDL_ttf.h>

#include "platform/pl_window.h"

namespace pl {

// The user-interface font (DejaVu Sans, 12 points), found once; null when there is none.
TTF_Font *sdl_ui_font();

// Draws the picture's text onto its converted surface; without a font the text is left out.
void sdl_draw_text(SDL_Surface *s, const Picture8 &p);

}  // namespace pl
