// The user-interface font of the splash's text line and of the menus.
#pragma once

#include <SDL_ttf.h>

namespace pl {

// The user-interface font (DejaVu Sans, 12 points), found once; null when there is none.
TTF_Font *sdl_ui_font();

}  // namespace pl
