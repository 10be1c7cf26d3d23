// The menu bar and popups drawn with SDL: '&' marks an underlined mnemonic ("&&" is a '&'), the
// part after a tab is right-aligned, checked items carry a mark and greyed ones grey text.
// Without a font the boxes are drawn and the texts left out.
#include "platform/sdl/sdl_menu.h"

#include <SDL_ttf.h>

#include <algorithm>
#include <string>

#include "platform/sdl/sdl_box.h"
#include "platform/sdl/sdl_text.h"

namespace pl {

namespace {

// Paints a menu bar and its open popups into one texture as wide as the output, and tells which
// item lies under a point. draw() has build() repaint only when the version, the output size or
// the bar's handle differs from the last build, and otherwise just copies the kept texture.
// build() paints on a software surface and records the items' rectangles as it goes. hit() reads
// those rectangles, so it answers for the picture last built.
constexpr int kPad = 8;         // on each side of a bar item's text
constexpr int kItemH = 20;      // a popup item
constexpr int kSeparatorH = 8;  // a popup separator
constexpr int kMarkW = 20;      // room for the check mark
constexpr int kAccelGap = 24;   // between an item's text and its right-aligned part
constexpr int kArrowW = 16;     // room for a submenu's arrow

const SDL_Color kFace{212, 208, 200, 255}, kText{0, 0, 0, 255}, kGrey{128, 128, 128, 255},
    kHighlight{10, 36, 106, 255}, kHighlightText{255, 255, 255, 255}, kEdge{64, 64, 64, 255};

// A menu text taken apart: the label without its '&' marks, the mnemonic's index in it (-1 none)
// and the part after the tab.
struct Label {
    std::string text, accel;
    int mnemonic = -1;
};
// Characters go to wherever out points, and the first tab moves it from text to accel; a later tab
// is kept as a character. "&Save\tCtrl+S" gives text "Save", accel "Ctrl+S" and mnemonic 0.
Label parse(const std::string &t) {
    Label l;
    std::string *out = &l.text;
    for (std::size_t i = 0; i < t.size(); i++) {
        char c = t[i];
        if (c == '\t' && out == &l.text) {
            out = &l.accel;
            continue;
        }
        // A '&' at the very end has nothing to mark and is kept as text.
        if (c == '&' && i + 1 < t.size()) {
            if (t[i + 1] == '&') {
                *out += '&';
                i++;
                continue;
            }
            // The marked character is appended next, so the length so far is its index: "A&&B&C"
            // gives "A&BC" and 3. Later marks are dropped but do not move the mnemonic.
            if (out == &l.text && l.mnemonic < 0) l.mnemonic = static_cast<int>(l.text.size());
            continue;
        }
        *out += c;
    }
    return l;
}

int text_width(TTF_Font *f, const std::string &cp1252) {
    // Without a font every text is 0 wide, so the boxes shrink to their padding and fixed columns.
    if (!f || cp1252.empty()) return 0;
    int w = 0, h = 0;
    std::string u = cp1252_to_utf8(cp1252.c_str());
    TTF_SizeUTF8(f, u.c_str(), &w, &h);
    return w;
}

// SDL_FillRect overwrites pixels, alpha included, and clips to the surface, so a rectangle may run
// off the edge.
void fill(SDL_Surface *s, SDL_Rect r, SDL_Color c) {
    SDL_FillRect(s, &r, SDL_MapRGBA(s->format, c.r, c.g, c.b, c.a));
}

void frame(SDL_Surface *s, SDL_Rect r, SDL_Color c) {
    fill(s, SDL_Rect{r.x, r.y, r.w, 1}, c);
    fill(s, SDL_Rect{r.x, r.y + r.h - 1, r.w, 1}, c);
    fill(s, SDL_Rect{r.x, r.y, 1, r.h}, c);
    fill(s, SDL_Rect{r.x + r.w - 1, r.y, 1, r.h}, c);
}

void text(SDL_Surface *s, TTF_Font *f, const std::string &cp1252, int x, int y, int h, SDL_Color c) {
    if (!f || cp1252.empty()) return;
    std::string u = cp1252_to_utf8(cp1252.c_str());
    SDL_Surface *line = TTF_RenderUTF8_Blended(f, u.c_str(), c);
    if (!line) return;
    // The line is centred in the row: 16 pixels high in a row of 20, it starts at y + 2. The blit
    // blends the glyphs over what is there, so the background must be filled first.
    SDL_Rect d{x, y + (h - line->h) / 2, line->w, line->h};
    SDL_BlitSurface(line, nullptr, s, &d);
    SDL_FreeSurface(line);
}

// A label with its mnemonic underlined.
void label(SDL_Surface *s, TTF_Font *f, const Label &l, int x, int y, int h, SDL_Color c) {
    text(s, f, l.text, x, y, h, c);
    if (!f || l.mnemonic < 0 || l.mnemonic >= static_cast<int>(l.text.size())) return;
    // The index counts bytes, which works because the text is still in the one-byte code page
    // here; in UTF-8 it could cut a character in two.
    int x0 = x + text_width(f, l.text.substr(0, l.mnemonic));
    int w = std::max(1, text_width(f, l.text.substr(l.mnemonic, 1)));
    // With h 20 and an ascent of 12 the underline falls on y + 17. The min below keeps it off the
    // row's last line for taller fonts.
    int base = y + (h + TTF_FontAscent(f)) / 2 + 1;
    fill(s, SDL_Rect{x0, std::min(base, y + h - 2), w, 1}, c);
}

std::vector<MenuItem> items_of(WindowService &w, Menu m) {
    std::vector<MenuItem> v;
    for (int i = 0; i < w.item_count(m); i++) {
        MenuItem it;
        w.item_info(m, static_cast<std::uint32_t>(i), By::position, &it);
        v.push_back(it);
    }
    return v;
}

}  // namespace

SdlMenuView::~SdlMenuView() {
    forget();
}

// Must run while the renderer that made the texture still exists, since destroying a renderer
// frees its textures too. The recorded boxes stay until the next build().
void SdlMenuView::forget() {
    if (texture_) SDL_DestroyTexture(texture_);
    texture_ = nullptr;
    built_ = false;
}

void SdlMenuView::draw(SDL_Renderer *r, WindowService &w, Menu bar, const MenuLoopState &loop,
                       std::uint32_t version) {
    int ow = 0, oh = 0;
    if (!r || SDL_GetRendererOutputSize(r, &ow, &oh) != 0 || ow <= 0 || oh <= 0) return;
    // loop is not compared, so a newly lit item or opened popup shows only if the caller also
    // passes a new version.
    if (!built_ || version != key_version_ || ow != key_w_ || oh != key_h_ || bar.v != key_menu_) {
        build(r, w, bar, loop, ow, oh);
        key_version_ = version;
        key_w_ = ow;
        key_h_ = oh;
        key_menu_ = bar.v;
        // Set after build(), which clears it through forget(). A build that produced no texture is
        // therefore not repeated until the key changes.
        built_ = true;
    }
    if (texture_) {
        SDL_Rect d{0, 0, ow, texture_h_};
        SDL_RenderCopy(r, texture_, nullptr, &d);
    }
}

void SdlMenuView::build(SDL_Renderer *r, WindowService &w, Menu bar, const MenuLoopState &loop, int ow,
                        int oh) {
    forget();
    bar_.clear();
    popup_rects_.clear();
    popups_.clear();
    SDL_Surface *s = SDL_CreateRGBSurfaceWithFormat(0, ow, oh, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!s) return;
    // Starts fully transparent, so that the window shows through beside the popups.
    SDL_FillRect(s, nullptr, SDL_MapRGBA(s->format, 0, 0, 0, 0));
    TTF_Font *f = sdl_ui_font();

    // The bar.
    fill(s, SDL_Rect{0, 0, ow, kSdlMenuBarHeight}, kFace);
    std::vector<MenuItem> items = items_of(w, bar);
    int x = 0;
    for (int i = 0; i < static_cast<int>(items.size()); i++) {
        Label l = parse(items[i].text);
        // A text 30 wide gives a box of 46, and the next item starts right there. A part after a
        // tab is neither measured nor drawn in the bar.
        SDL_Rect box{x, 0, text_width(f, l.text) + 2 * kPad, kSdlMenuBarHeight};
        bool lit = loop.active && loop.bar == i;
        if (lit) fill(s, box, kHighlight);
        label(s, f, l, x + kPad, 0, kSdlMenuBarHeight,
              items[i].grayed ? kGrey
              : lit           ? kHighlightText
                              : kText);
        bar_.push_back(Box{box, i});
        x += box.w;
    }

    // The open popups, each to the right of the item that opened it.
    SDL_Point at{0, kSdlMenuBarHeight};
    if (loop.active && loop.bar >= 0 && loop.bar < static_cast<int>(bar_.size())) at.x = bar_[loop.bar].r.x;
    // loop.items has one entry for each open popup, the position lit in it; the walk also ends
    // early at an item that has no submenu.
    Menu m = loop.active && !loop.items.empty() ? w.sub_menu(bar, loop.bar) : Menu{};
    for (std::size_t level = 0; level < loop.items.size() && m.v; level++) {
        std::vector<MenuItem> its = items_of(w, m);
        // The popup is measured in full before anything is painted, as its background goes under
        // the items. The 2 is the frame's top and bottom row.
        int text_w = 0, accel_w = 0, h = 2;
        for (const MenuItem &it : its) {
            Label l = parse(it.text);
            text_w = std::max(text_w, text_width(f, l.text));
            accel_w = std::max(accel_w, text_width(f, l.accel));
            h += it.separator ? kSeparatorH : kItemH;
        }
        int pw = kMarkW + text_w + (accel_w ? kAccelGap + accel_w : 0) + kArrowW + 2;
        // A popup that would cross the right or bottom edge is moved back: 162 wide at x 600 in an
        // output of 640, it starts at 478. One larger than the output starts at 0 and is cut off.
        SDL_Rect pr{std::min(at.x, std::max(0, ow - pw)), std::min(at.y, std::max(0, oh - h)), pw, h};
        fill(s, pr, kFace);
        frame(s, pr, kEdge);
        std::vector<Box> boxes;
        int y = pr.y + 1;
        Menu next;
        SDL_Point next_at{0, 0};
        for (int i = 0; i < static_cast<int>(its.size()); i++) {
            const MenuItem &it = its[i];
            if (it.separator) {
                fill(s, SDL_Rect{pr.x + 4, y + kSeparatorH / 2, pw - 8, 1}, kGrey);
                // No box is recorded for a separator, so hit() reports the popup with position -1
                // there. y must advance by the same heights as in the measuring loop.
                y += kSeparatorH;
                continue;
            }
            SDL_Rect box{pr.x + 1, y, pw - 2, kItemH};
            bool lit = loop.items[level] == i;
            if (lit) fill(s, box, kHighlight);
            SDL_Color c = it.grayed ? kGrey : lit ? kHighlightText : kText;
            Label l = parse(it.text);
            if (it.checked) fill(s, SDL_Rect{box.x + 7, y + kItemH / 2 - 3, 6, 6}, c);  // the check mark
            label(s, f, l, box.x + kMarkW, y, kItemH, c);
            if (!l.accel.empty())
                text(s, f, l.accel, box.x + box.w - kArrowW - text_width(f, l.accel), y, kItemH, c);
            if (it.popup.v) {
                // Four columns, 9, 7, 5 and 3 pixels high, make a triangle pointing right.
                for (int k = 0; k < 4; k++)
                    fill(s,
                         SDL_Rect{box.x + box.w - kArrowW / 2 - 2 + k, y + kItemH / 2 - 4 + k, 1, 9 - 2 * k},
                         c);
                // Only the lit item leads to the next level; otherwise next stays empty and ends
                // the outer loop.
                if (lit && level + 1 < loop.items.size()) {
                    next = it.popup;
                    // The submenu overlaps this popup by two pixels and starts level with its
                    // item.
                    next_at = SDL_Point{pr.x + pr.w - 2, y};
                }
            }
            boxes.push_back(Box{box, i});
            y += kItemH;
        }
        // Both vectors grow together, since hit() uses one level index for the two.
        popup_rects_.push_back(pr);
        popups_.push_back(std::move(boxes));
        m = next;
        at = next_at;
    }
    // Only the rows down to the lowest popup are kept; the bar alone needs no blending.
    texture_h_ = kSdlMenuBarHeight;
    for (const SDL_Rect &pr : popup_rects_) texture_h_ = std::max(texture_h_, pr.y + pr.h);
    texture_h_ = std::min(texture_h_, oh);
    SDL_Rect keep{0, 0, ow, texture_h_};
    SDL_Surface *part = SDL_CreateRGBSurfaceWithFormat(0, ow, texture_h_, 32, SDL_PIXELFORMAT_ARGB8888);
    if (part) {
        // Copies the pixels as they are, transparent ones included, instead of blending them onto
        // the new surface.
        SDL_SetSurfaceBlendMode(s, SDL_BLENDMODE_NONE);
        SDL_BlitSurface(s, &keep, part, nullptr);
        texture_ = SDL_CreateTextureFromSurface(r, part);
        SDL_FreeSurface(part);
    }
    if (texture_)
        SDL_SetTextureBlendMode(texture_, popup_rects_.empty() ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
    SDL_FreeSurface(s);
}

MenuHit SdlMenuView::hit(int x, int y) const {
    SDL_Point p{x, y};
    // The innermost popup first: popups lie over each other and over the bar.
    for (int level = static_cast<int>(popups_.size()) - 1; level >= 0; level--) {
        if (!SDL_PointInRect(&p, &popup_rects_[level])) continue;
        for (const Box &b : popups_[level])
            if (SDL_PointInRect(&p, &b.r)) return MenuHit{level, b.pos};
        // A point on the frame or a separator still belongs to this popup and must not fall
        // through to an item beneath it.
        return MenuHit{level, -1};
    }
    for (const Box &b : bar_)
        if (SDL_PointInRect(&p, &b.r)) return MenuHit{-1, b.pos};
    // The bar's empty stretch to the right of its last item.
    if (y < kSdlMenuBarHeight) return MenuHit{-1, -1};
    return MenuHit{};
}

}  // namespace pl
