// The 3-D view of the cell world: the renderer that walks the grid from far to near, the pixel
// routines that draw its textured faces and scaled object sprites into g_back_buffer, and the
// sprite text that writes characters as level sprites.
//
// Everything draws into the 8-bit back buffer of the view's size (g_view.maxx + 1 bytes per row,
// g_view.maxy + 1 rows) and clips to it; textures come from g_tile_buffer (256 texels per row) or
// from a sprite bitmap; blending and lighting go through g_transp_tables.
#pragma once

#include <cstdint>

#include "level/level.h"

// ---------------------------------------------------------------------------------------------
// Renderer

enum : int {
    RENDER_POLY_BUFFER_SIZE = 1000,  // bytes of the polygon buffer
    RENDER_ROW_LENGTHS = 31,         // entries of g_view.row_lengths, depth index 0..30
    RENDER_LIGHT_ROWS = 256,         // rows of the light table
};

// Nothing nearer than this many world units is drawn.
constexpr double RENDER_NEAR_LIMIT = 5.0;

// Switches face and sprite lighting off, resets pitch and fog, builds the character-to-sprite map,
// allocates the polygon buffer and the row lengths (fatal when memory runs out) and fills the row
// lengths from the current view and cell size. Needs a loaded level's cell_size.
void init_3d_engine();
// Frees what init_3d_engine and set_view_size allocated.
void free_3d_engine();
// Sets the view to maxx + 1 columns by maxy + 1 rows (note the order), its centre and projection
// factors, and has the background rescaled to it.
void set_view_size(int maxy, int maxx);
// Draws the world and its objects as seen from the camera, looking toward smaller z. A non-zero
// editor_overlay marks the cell 4 rows ahead (1 also prints its corner heights).
void render_3d_view(double cam_x, double cam_y, double cam_z, int editor_overlay);

// The renderer's polygon buffer (one face record) while the engine is initialised.
extern uint8_t *g_poly_buffer;

// ---------------------------------------------------------------------------------------------
// Rasteriser

// One vertex of a face record: screen position, texture position in 8.8 fixed point.
struct POLY_VERTEX {
    int32_t x;
    int32_t y;
    int32_t u;
    int32_t v;
};
enum : int {
    POLY_VERTEX_OFFSET = 84,  // the vertices start this many bytes into a face record
    POLY_MAX_VERTICES = (RENDER_POLY_BUFFER_SIZE - POLY_VERTEX_OFFSET) / (int)sizeof(POLY_VERTEX),
};
// A face record: a vertex count, then from byte 84 that many vertices.
struct POLY_FACE {
    int32_t count;
    uint8_t reserved[POLY_VERTEX_OFFSET - 4];
    POLY_VERTEX vertex[POLY_MAX_VERTICES];
};
static_assert(sizeof(POLY_FACE) <= RENDER_POLY_BUFFER_SIZE);

// A textured polygon; texture points at the face's top-left texel in the tile buffer. Texels wrap
// every 256 rows and columns. light_row is a row of the light table (or NULL for none).
void draw_textured_poly(const POLY_FACE *face, const uint8_t *texture, const uint8_t *light_row);
// Scans one edge of the polygon being drawn into the span tables.
void poly_scan_edge(const POLY_VERTEX *first, const POLY_VERTEX *second);

// A face whose near and far edges are horizontal on the screen. Distances are times 256, texture
// rows 16.16; the texture column runs across each span from 0 to the floor texture's width.
void draw_level_face(int near_left, int far_left, int near_right, int far_right, int near_row, int far_row,
                     int near_distance256, int far_distance256, int32_t far_v, int32_t near_v,
                     const uint8_t *texture, int near_flag, const uint8_t *light_row);

// A vertical wall between two screen columns. Texture columns are 16.16; wall_height1/2 are the
// projected heights of a whole wall texture at the two ends.
void draw_wall_face(int top1, int top2, int bottom1, int bottom2, int x1, int x2, int distance1,
                    int distance2, int32_t u1, int32_t u2, int wall_height1, int wall_height2,
                    const uint8_t *texture, int near_flag, int has_transparent, int blend, int anchor_bottom,
                    const uint8_t *light_row, int stretch);

// An object's sprite, clipped to the screen columns clip_left..clip_right and to the heights
// clip_bottom..clip_top (relative to cam_y).
void draw_object_sprite(int object, double cam_x, double cam_y, double cam_z, double clip_left,
                        double clip_right, double clip_top, double clip_bottom, const uint8_t *light_row);

void draw_vline(int x, int colour);
void draw_hline(int y, int x1, int x2, int colour);
// Blurs a rectangle of the back buffer through blend table 1.
void smooth_rect(int x1, int y1, int x2, int y2, int horizontal_passes, int vertical_passes);

// Height of the up or down face of the cell under a world point; -9999.0 outside the grid or over
// an empty cell.
double up_face_height_at(double x, double z);
double down_face_height_at(double x, double z);

// Makes the polygon span tables hold at least rows rows (fatal when memory runs out; the old
// tables then stay and taller polygons are cut). set_view_size and init_3d_engine call it.
void raster_reserve_rows(int rows);
// Frees the span tables.
void raster_free_tables();

// ---------------------------------------------------------------------------------------------
// Sprite text

enum : int {
    SPRITE_FONT_FIRST = 200,    // sprite of 'A'
    SPRITE_FONT_DIGITS = 226,   // sprite of '0'
    SPRITE_FONT_UNKNOWN = 236,  // space and every character not listed
    SPRITE_FONT_LAST = 265,
};
// Character code to sprite number. A level that draws text defines sprites 200..265: a glyph
// whose sprite is not defined ends the process (through set_object_sprite).
extern int16_t g_sprite_font_map[256];

void init_sprite_font_map();
// Draws sprite number sprite as a glyph with its top-left corner at (x, y) in view units (100 /
// hproj and 100 / vproj pixels), size height x width in the same units, lit by tint and brightness
// (0..15), blended through blend (1-based, 0 opaque) and mirrored as asked.
void draw_sprite_glyph(int sprite, double x, double y, int tint, int brightness, uint8_t blend, double height,
                       double width, uint8_t mirror_h, uint8_t mirror_v);
// A space draws nothing; any other character draws its mapped glyph.
void draw_sprite_char(int character, double x, double y, int tint, int brightness, uint8_t blend,
                      double height, double width, uint8_t mirror_h, uint8_t mirror_v);
// Draws every character of text, moving x by advance after each one (spaces included).
void draw_sprite_text(const char *text, double x, double y, int tint, int brightness, uint8_t blend,
                      double height, double width, uint8_t mirror_h, uint8_t mirror_v, double advance);

// The rasterisers' inner loops come in two builds: the plain per-pixel loops, kept as the
// reference, and faster ones that write the same bytes (each source row of a sprite sampled once
// for all the rows that show it, runs of one texel filled at once, wall rows copied, wall columns
// cut where their texture wraps). On by default; tests compare the two.
extern bool g_render_fast_loops;
// Whether the fast loops may gather texels sixteen at a time by byte shuffles (x86-64 processors
// with SSE4.1, where it is on by default); off, they take their portable forms. Tests hold both to
// the plain loops.
extern bool g_render_shuffles;
// The instruction set of the functions that shuffle.
#define RENDER_SHUFFLES __attribute__((target("sse4.1")))

// ---------------------------------------------------------------------------------------------
// Helpers shared by the renderer's files

// Pixels the fast loops take at a time.
constexpr int64_t RENDER_BLOCK = 16;
// The most texels a pixel the shuffling loops may step: a block then reads at most this many
// times RENDER_BLOCK neighbouring texels, gathered by that many byte shuffles.
constexpr int64_t RENDER_MAX_LOADS = 4;

// The fast loops' scratch, room pixels wide (with room for a few blocks more): a row of texels
// (0 transparent) and their colours as sampled for a destination row, and the sprite routine's
// shuffle plan (per block of sixteen pixels the first source column read and each pixel's lane),
// the source columns it reads, plain and lit, and a block for many rows of lit source columns.
struct RENDER_LINES {
    uint8_t *texels;
    uint8_t *colours;
    uint8_t *lanes;
    int32_t *bases;
    uint8_t *row_texels;
    uint8_t *row_colours;
    uint8_t *lit;  // lit_room bytes: rows of lit source columns
    int64_t lit_room;
    int64_t room;
};
extern RENDER_LINES g_render_lines;
// Makes the scratch lines hold at least columns pixels (fatal when memory runs out; wider rows
// then take the per-pixel loops). set_view_size and init_3d_engine call it.
void render_reserve_columns(int columns);
void render_free_lines();

// Lays n pixels from dst: colours where the texel is not 0, the pixel as it was elsewhere.
void render_lay_line(uint8_t *dst, int64_t n, const uint8_t *texels, const uint8_t *colours);
// Blends n texels into the pixels from dst through table, where the texel is not 0.
void render_blend_line(uint8_t *dst, int64_t n, const uint8_t *texels, const uint8_t *table);
// colours[i] = light_row[texels[i]] for n texels.
void render_light_line(const uint8_t *texels, int64_t n, const uint8_t *light_row, uint8_t *colours);

// Pixels from u on that read the same texel (u >> 16 unchanged) as u moves by step > 0 per pixel.
inline int64_t render_texel_run(int64_t u, int64_t step) {
    return ((((u >> 16) + 1) << 16) - u + step - 1) / step;
}

// Fills n pixels from dst with colour. room (at least n) pixels from dst may be written: the
// bytes past n that an 8-byte store writes are drawn over by the pixels that follow them.
inline void render_fill_run(uint8_t *dst, int64_t n, int64_t room, uint8_t colour) {
    if (room >= 8 && n <= 8) {
        uint64_t eight = 0x0101010101010101ull * colour;
        __builtin_memcpy(dst, &eight, 8);
        return;
    }
    if (room >= ((n + 7) & ~7)) {
        uint64_t eight = 0x0101010101010101ull * colour;
        for (int64_t i = 0; i < n; i += 8) __builtin_memcpy(dst + i, &eight, 8);
        return;
    }
    for (int64_t i = 0; i < n; ++i) dst[i] = colour;
}

// Copies n pixels from src to dst (rows of one picture: the two do not overlap), in blocks of
// eight or sixteen bytes where it can.
inline void render_copy_run(uint8_t *dst, const uint8_t *src, int64_t n) {
    if (n >= 16) {
        uint8_t block[16];
        for (int64_t i = 0; i < n - 16; i += 16) {
            __builtin_memcpy(block, src + i, 16);
            __builtin_memcpy(dst + i, block, 16);
        }
        __builtin_memcpy(block, src + n - 16, 16);
        __builtin_memcpy(dst + n - 16, block, 16);
    } else if (n >= 8) {
        uint64_t a, b;
        __builtin_memcpy(&a, src, 8);
        __builtin_memcpy(&b, src + n - 8, 8);
        __builtin_memcpy(dst, &a, 8);
        __builtin_memcpy(dst + n - 8, &b, 8);
    } else {
        for (int64_t i = 0; i < n; ++i) dst[i] = src[i];
    }
}

// Copies the n pixels from row into the rows - 1 rows below it, pitch bytes apart.
void render_repeat_row(uint8_t *row, int64_t pitch, int64_t rows, int64_t n);

// Truncates toward zero, holding the result within +-2^28 so that later fixed-point sums cannot
// overflow; NaN gives 0.
inline int render_trunc(double value) {
    constexpr double limit = 268435456.0;
    if (!(value == value)) return 0;
    if (value > limit) return (int)limit;
    if (value < -limit) return -(int)limit;
    return (int)value;
}

// Row of the light table, or NULL when the colour tables hold no light table.
inline const uint8_t *render_light_row(int row) {
    if (g_transp_tables.count <= TRANSP_LIGHT_TABLE) return nullptr;
    const uint8_t *table = g_transp_tables.table[TRANSP_LIGHT_TABLE];
    if (!table) return nullptr;
    if (row < 0) row = 0;
    if (row >= RENDER_LIGHT_ROWS) row = RENDER_LIGHT_ROWS - 1;
    return table + row * 256;
}

// A light row that changes colours (not NULL, not the default row).
inline bool render_is_lit(const uint8_t *light_row) {
    return light_row && light_row != g_lighting.default_light_row;
}

// Blend table for a 1-based blend number; NULL for 0 or a table that is not loaded.
inline const uint8_t *render_blend_table(int blend) {
    if (blend <= 0 || blend > g_transp_tables.count) return nullptr;
    return g_transp_tables.table[blend - 1];
}
