// The 5x7 bitmap font of font.dat: 224 glyphs of seven rows, bit 4 of each row byte leftmost.
#include <cstring>

#include "foundation/zr_io.h"
#include "level/level.h"

namespace {

// Holds one font in memory and a table that turns a character byte into a glyph number, since the
// glyphs are not stored in character order. load_editor_font fills both, and drawing does nothing
// before that. Text is drawn character by character straight into the back buffer, with the view's
// width as the row length.
constexpr int k_glyphs = 224;
constexpr int k_glyph_rows = 7;
constexpr int k_font_bytes = k_glyphs * k_glyph_rows;

uint8_t *g_font = nullptr;
uint8_t g_char_map[256];

void build_char_map() {
    // Characters without an entry keep 0, which is also the glyph of 'a', so they are drawn as
    // that letter.
    std::memset(g_char_map, 0, sizeof g_char_map);
    for (int c = 'a'; c <= 'z'; ++c) g_char_map[c] = static_cast<uint8_t>(c - 'a');
    for (int c = 'A'; c <= 'Z'; ++c) g_char_map[c] = static_cast<uint8_t>(26 + c - 'A');
    for (int c = '0'; c <= '9'; ++c) g_char_map[c] = static_cast<uint8_t>(52 + c - '0');
    static const struct {
        unsigned char ch;
        uint8_t glyph;
    } others[] = {
        {'.', 62},  {',', 63},  {';', 64},  {':', 65},  {0xA8, 66}, {'?', 67},  {0xAD, 68},
        {'!', 69},  {'(', 70},  {')', 71},  {0xA4, 72}, {0xA5, 73}, {0xA0, 74}, {0x82, 75},
        {0xA1, 76}, {0xA2, 77}, {0xA3, 78}, {'-', 79},  {'$', 80},  {'%', 81},  {'/', 82},
    };
    for (const auto &o : others) g_char_map[o.ch] = o.glyph;
}

}  // namespace

int load_editor_font(const char *path) {
    ZR_IO_FILE *f = zr_io_fopen(path, "rb");
    if (!f) {
        fatal_error("Cant open the file : %s", path);
        level_end_process(0);
    }
    uint8_t *font = static_cast<uint8_t *>(alloc_named(k_font_bytes, "mem font 2 in load editor font"));
    if (!font) {
        zr_io_fclose(f);
        fatal_error("Memoria insuficiente para alocar fonts ...");
        level_end_process(0);
    }
    if (zr_io_fread(font, 1, k_font_bytes, f) != (size_t)k_font_bytes) {
        free_checked(font);
        zr_io_fclose(f);
        fatal_error("The font file is damaged : %s", path);
        level_end_process(0);
    }
    zr_io_fclose(f);
    // The previous font is given up only once the new one has been read completely.
    if (g_font) free_checked(g_font);
    g_font = font;
    build_char_map();
    return 1;
}

void free_editor_font() {
    free_and_clear(g_font);
}

void draw_font_char(int character, int x, int y, int colour, int target) {
    // The back buffer is the only target.
    if (target != 1 || !g_font || !g_back_buffer) return;
    // The cast keeps the table index within 0..255 for negative character values too.
    const unsigned char ch = static_cast<unsigned char>(character);
    // A glyph that would not fit completely is left out, not clipped: with maxx 319 the largest x
    // is 314. The space needs its own test because the table would give it glyph 0.
    if (ch == ' ' || x < 0 || x > g_view.maxx - 5 || y < 0 || y > g_view.maxy - 7) return;
    const uint8_t *glyph = g_font + g_char_map[ch] * k_glyph_rows;
    const int pitch = g_view.maxx + 1;
    for (int r = 0; r < k_glyph_rows; ++r) {
        uint8_t *row = g_back_buffer + (size_t)(y + r) * pitch + x;
        // Clear bits write nothing, so the background shows through; a row byte of 0x11 sets only
        // the two outer pixels.
        for (int b = 0; b < 5; ++b)
            if (glyph[r] & (0x10 >> b)) row[b] = static_cast<uint8_t>(colour);
    }
}

void draw_font_text(const char *text, int x, int y, int colour, int target) {
    // The step of 6 leaves one empty column between glyphs. It is also taken for characters that
    // are not drawn, so the later ones keep their places.
    for (; *text; ++text, x += 6) draw_font_char(static_cast<unsigned char>(*text), x, y, colour, target);
}
