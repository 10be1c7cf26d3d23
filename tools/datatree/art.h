// Shared pieces of the picture topics: the game palette and its colour ramps, an 8-bit canvas to
// draw pixel art on, the nearest-colour search and the 5x7 glyphs.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/datatree/rng.h"

struct DataTree;

namespace dt {

// Colour ramps of the game palette: 16 steps from near black through the hue to near white.
// Indices 10..31 hold a grey-blue starlight ramp; 0 is transparent, 1..9 and 246..255 stay black.
enum Ramp {
    kRed,
    kOrange,
    kYellow,
    kGreen,
    kCyan,
    kBlue,
    kPurple,
    kMagenta,
    kRust,
    kSteel,
    kTeal,
    kPink,
    kViolet,
    kRampCount
};
constexpr int kFirstVisible = 10;
constexpr int kLastVisible = 245;
constexpr int kGreyFirst = 10;  // 22 greys, 10 darkest .. 31 brightest
constexpr int kGreyCount = 22;

// Palette index of ramp step 0..15.
uint8_t col(Ramp ramp, int step);
// Palette index of grey step 0..21.
uint8_t grey(int step);
// The 256 RGB triples (768 bytes).
const std::vector<uint8_t> &palette_rgb();
// The visible colour nearest to an RGB value.
uint8_t nearest(int r, int g, int b);

// An 8-bit picture, index 0 transparent.
struct Canvas {
    int w = 0, h = 0;
    std::vector<uint8_t> px;
    Canvas() = default;
    Canvas(int width, int height, uint8_t fill = 0) : w(width), h(height), px((size_t)width * height, fill) {}
    bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < w && y < h; }
    void set(int x, int y, uint8_t c) {
        if (inside(x, y)) px[(size_t)y * w + x] = c;
    }
    uint8_t get(int x, int y) const { return inside(x, y) ? px[(size_t)y * w + x] : 0; }
    void rect(int x, int y, int rw, int rh, uint8_t c);
    void disc(double cx, double cy, double r, uint8_t c);
    void line(int x0, int y0, int x1, int y1, uint8_t c);
    // Sets every transparent pixel next to a drawn one to c.
    void outline(uint8_t c);
    // Copies `src` onto this canvas at (x, y), skipping its transparent pixels.
    void blit(const Canvas &src, int x, int y);
};

// The canvas as an 8-bit PCX file carrying the game palette.
std::vector<uint8_t> pcx_bytes(const Canvas &canvas);

// 5x7 glyphs: seven rows, bits 4..0 the pixels left to right. Returns false for a character
// without a glyph. Codes above 127 are Latin-1.
bool glyph(int character, std::array<uint8_t, 7> &rows);

// The game's sprite font, as the game's own character map lays it out: the character a font
// sprite stands for (capitals before small letters; -1 for the gap every unlisted character and
// the space draw), the last sprite the map names, and whether a character has a glyph of its own.
int sprite_font_character(int sprite);
int sprite_font_last();
bool sprite_font_draws(unsigned char character);

// Writers of the picture topics, in the order dt_art runs them.
void put_palette(DataTree &tree);  // the palette file and transp.tab
void put_font(DataTree &tree);     // font.dat
void put_worlds(DataTree &tree);   // level definitions, maps, their textures and sprites
void put_flics(DataTree &tree);    // the FLIC animations of the attract list

// File names shared with other topics.
extern const char *const kPaletteFile;  // "DATA\\GAME.PAL"
extern const char *const kFliFile;      // "DATA\\INTRO.FLI"
extern const char *const kFlcFile;      // "DATA\\ORBIT.FLC"
extern const char *const kShowLevel;    // the level of the timed background showing

}  // namespace dt

namespace dt {
// Pictures of the sprite set, for the animations.
Canvas planet_picture(int set, int k);
Canvas fighter_picture(double roll);
Canvas mothership_picture(int phase);
Canvas title_picture();
// A space scene: a starfield over nebula clouds, with a distant sun for some variants.
Canvas space_picture(int variant, int width, int height);
}  // namespace dt
