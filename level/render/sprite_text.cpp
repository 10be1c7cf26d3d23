// Text drawn with level sprites: the character-to-sprite map and the glyph routines, which place
// the scratch object in front of a fixed camera and draw it with the sprite routine.
#include <cstdint>

#include "level/level.h"
#include "level/render/render3d.h"

int16_t g_sprite_font_map[256];

namespace {

// Distance of the glyph camera from the glyph plane; view units are pixels * 100 / hproj.
constexpr double kGlyphCameraZ = 100.0;
constexpr double kGlyphClipColumns = 1500.0;
constexpr double kGlyphClipHeight = 100.0;

}  // namespace

void init_sprite_font_map() {
    for (int c = 0; c < 256; ++c) g_sprite_font_map[c] = SPRITE_FONT_UNKNOWN;
    for (int i = 0; i < 26; ++i) {
        g_sprite_font_map['A' + i] = (int16_t)(SPRITE_FONT_FIRST + i);
        g_sprite_font_map['a' + i] = (int16_t)(SPRITE_FONT_FIRST + i);
    }
    for (int i = 0; i < 10; ++i) g_sprite_font_map['0' + i] = (int16_t)(SPRITE_FONT_DIGITS + i);
    g_sprite_font_map['-'] = 237;
    g_sprite_font_map[255] = 238;
    // The punctuation glyphs follow from sprite 239 in this order, then the accented capitals.
    const char *punctuation = "!#$%&'()@*\\:,=.+?\";/";
    int sprite = 239;
    for (const char *p = punctuation; *p; ++p) g_sprite_font_map[(uint8_t)*p] = (int16_t)sprite++;
    const uint8_t accented[] = {199, 213, 195, 201, 205, 218, 193};
    for (uint8_t c : accented) g_sprite_font_map[c] = (int16_t)sprite++;
}

void draw_sprite_glyph(int sprite, double x, double y, int tint, int brightness, uint8_t blend, double height,
                       double width, uint8_t mirror_h, uint8_t mirror_v) {
    if (!objects || g_view.hproj == 0 || g_view.vproj == 0) return;
    LEVEL_OBJECT &glyph = objects[LEVEL_SCRATCH_OBJECT];
    glyph.sprite = (int16_t)sprite;
    set_object_sprite(LEVEL_SCRATCH_OBJECT);
    // Placed directly: the scratch object never enters the grid.
    glyph.x = x - g_view.centre_x * 100.0 / g_view.hproj + width / 2;
    glyph.y = g_view.centre_y * 100.0 / g_view.vproj - y - height;
    glyph.z = 0.0;
    glyph.height = (int16_t)render_trunc(height);
    glyph.width = (int16_t)render_trunc(width);
    glyph.blend = blend;
    glyph.mirror_h = mirror_h;
    glyph.mirror_v = mirror_v;
    draw_object_sprite(LEVEL_SCRATCH_OBJECT, 0.0, 0.0, kGlyphCameraZ, -kGlyphClipColumns, kGlyphClipColumns,
                       kGlyphClipHeight, -kGlyphClipHeight, render_light_row(tint * 16 + brightness));
}

void draw_sprite_char(int character, double x, double y, int tint, int brightness, uint8_t blend,
                      double height, double width, uint8_t mirror_h, uint8_t mirror_v) {
    if (character == ' ') return;
    draw_sprite_glyph(g_sprite_font_map[(uint8_t)character], x, y, tint, brightness, blend, height, width,
                      mirror_h, mirror_v);
}

void draw_sprite_text(const char *text, double x, double y, int tint, int brightness, uint8_t blend,
                      double height, double width, uint8_t mirror_h, uint8_t mirror_v, double advance) {
    if (!text) return;
    for (const char *p = text; *p; ++p) {
        draw_sprite_char((uint8_t)*p, x, y, tint, brightness, blend, height, width, mirror_h, mirror_v);
        x += advance;
    }
}
