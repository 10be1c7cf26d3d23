// The SDL drawing of a window's menu bar and of the popups the menu loop has open, and where a
// point of the window falls among them. The picture is made once into a texture and used again
// until the menus, the loop's highlight or the window's size change.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <vector>

#include "platform/menu_loop.h"
#include "platform/pl_window.h"

namespace pl {

constexpr int kSdlMenuBarHeight = 20;

struct MenuHit {
    int level = -2;  // -1 the bar, 0.. an open popup, -2 nothing
    int pos = -1;
};

class SdlMenuView {
  public:
    ~SdlMenuView();
    // Draws the bar across the top of the output and the open popups below it.
    void draw(SDL_Renderer *r, WindowService &w, Menu bar, const MenuLoopState &loop, std::uint32_t version);
    MenuHit hit(int x, int y) const;
    void forget();  // the renderer is going away

  private:
    struct Box {
        SDL_Rect r;
        int pos;
    };
    void build(SDL_Renderer *r, WindowService &w, Menu bar, const MenuLoopState &loop, int ow, int oh);

    SDL_Texture *texture_ = nullptr;
    int texture_h_ = 0;
    std::uint32_t key_version_ = 0;
    int key_w_ = 0, key_h_ = 0;
    std::uint32_t key_menu_ = 0;
    bool built_ = false;
    std::vector<Box> bar_;
    std::vector<SDL_Rect> popup_rects_;
    std::vector<std::vector<Box>> popups_;
};

}  // namespace pl
