// The 3-D view: the renderer's buffers and view size, and the painter's walk over the cell grid
// that draws each visible cell's faces and objects from far to near.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "level/level.h"
#include "level/render/render3d.h"

uint8_t *g_poly_buffer = nullptr;

namespace {

constexpr int kDefaultFogStart = 8;
constexpr int kMaxRowLength = 100;
constexpr int kOverlayColour = 15;
constexpr int kOverlayRowsAhead = 4;
// Height limits of an object sprite that is not cut by its cell's block.
constexpr double kNoUpperLimit = 999.0;
constexpr double kNoLowerLimit = -999.0;

// Fills the visible columns per depth index from the view width and the cell size.
void fill_row_lengths() {
    uint8_t *lengths = g_view.row_lengths;
    if (!lengths) return;
    const int c = g_level_params.cell_size;
    const int half = g_view.maxx / 2;
    for (int i = 0; i < RENDER_ROW_LENGTHS; ++i) {
        double d = (double)i * c + 10;
        int length = 2;
        if (d > 0) {
            for (int k = kMaxRowLength; k >= 1; --k) {
                if (half + (double)k * c * g_view.hproj / d < g_view.maxx) {
                    length = k + 2;
                    break;
                }
            }
        }
        lengths[i] = (uint8_t)length;
    }
}

// Everything one frame needs about the camera.
struct FRAME {
    double cam_x, cam_y, cam_z;
    int c;
    int64_t cam_col, cam_row;
    int width, height;
};

bool inside_grid(const FRAME &f, int64_t col, int64_t row) {
    return col >= 0 && row >= 0 && col < f.width && row < f.height;
}

const WORLD_CELL &cell_of(const FRAME &f, int64_t col, int64_t row) {
    return world[row * f.width + col];
}

// The tile of a cell when it is one that can be drawn, else NULL.
const TILE_DEF *tile_of(const WORLD_CELL &cell) {
    if (cell.tile < 1 || cell.tile > LEVEL_MAX_TILE_NUMBER || !tiles[cell.tile].defined) return nullptr;
    return &tiles[cell.tile];
}

// The texture entry of one face of a tile, or NULL when the face is empty or unusable.
const BITMAP_ENTRY *face_bitmap(const TILE_DEF *tile, int face) {
    if (!tile || !g_bitmap_index || !g_tile_buffer) return nullptr;
    int index = tile->face[face];
    if (index < 0 || index >= LEVEL_MAX_BITMAPS) return nullptr;
    const BITMAP_ENTRY *entry = &g_bitmap_index[index];
    if (entry->offset < 0 || entry->offset >= g_tile_buffer_size) return nullptr;
    return entry;
}

// The face textures of every tile a frame meets, worked out the first time it meets the tile.
struct TILE_FACES {
    uint32_t frame;  // the frame they were worked out for
    const BITMAP_ENTRY *face[6];
};
TILE_FACES s_tile_faces[LEVEL_MAX_TILES];
uint32_t s_frame = 0;

// The six face textures of a tile that can be drawn (tile_of).
const BITMAP_ENTRY *const *faces_of(const TILE_DEF *tile) {
    TILE_FACES &t = s_tile_faces[tile - tiles];
    if (t.frame != s_frame) {
        t.frame = s_frame;
        for (int face = 0; face < 6; ++face) t.face[face] = face_bitmap(tile, face);
    }
    return t.face;
}

// True when the tile of a neighbouring cell has an up face.
bool has_up_face(const WORLD_CELL &cell) {
    const TILE_DEF *tile = tile_of(cell);
    return tile && faces_of(tile)[TILE_FACE_UP];
}

// Brightness after fog for depth index i, clamped to 0..15.
int fogged(int brightness, int64_t depth) {
    int b = brightness;
    if (depth > g_lighting.fog_start)
        b = render_trunc(b - (double)(depth - g_lighting.fog_start) * g_lighting.fog_factor);
    return std::clamp(b, 0, 15);
}

int project_column(const FRAME &f, double x, double d) {
    return g_view.centre_x + render_trunc(g_view.hproj * (x - f.cam_x) / d);
}

int project_row(double relative_height, double d) {
    return g_view.centre_y - render_trunc(g_view.vproj * relative_height / d);
}

// Height of a face at the object's z when the face slopes along z with a level near edge; else
// the fallback.
int face_limit(const int corner[4], int fallback, double z, int c) {
    if (corner[0] == corner[2] && corner[0] != corner[1]) {
        int into = render_trunc(z) % c;
        return corner[1] + render_trunc((double)(corner[0] - corner[1]) * into / c);
    }
    return fallback;
}

// Sorts the objects listed in one cell far first (ascending z); objects at equal z keep their
// order. The order stays in the list.
void sort_cell_objects(GRID_ENTRY &entry, int count) {
    auto z_of = [](int16_t index) {
        return index > 0 && index < LEVEL_MAX_OBJECTS ? objects[index].z : 1e300;
    };
    for (int i = 1; i < count; ++i) {
        int16_t moving = entry.object[i];
        double z = z_of(moving);
        int j = i;
        for (; j > 0 && z_of(entry.object[j - 1]) > z; --j) entry.object[j] = entry.object[j - 1];
        entry.object[j] = moving;
    }
}

// Draws the objects listed in one cell (sorted far first), each cut to the cell's columns and,
// over a block, to its top or bottom surface. up and down are the cell's corner heights relative
// to the camera.
void draw_cell_objects(const FRAME &f, int64_t col, int64_t row, const TILE_DEF *tile, const double up[4],
                       const double down[4]) {
    GRID_ENTRY &entry = tiles_obj[row * f.width + col];
    int count = std::min<int>(entry.count, LEVEL_GRID_MAX);
    if (count == 0) return;
    sort_cell_objects(entry, count);

    bool cut_by_block = tile && tile->face[TILE_FACE_HIGH_X] != -1;
    int up_i[4], down_i[4];
    int lowest_up = 0, highest_down = 0;
    if (cut_by_block) {
        for (int k = 0; k < 4; ++k) {
            up_i[k] = render_trunc(up[k]);
            down_i[k] = render_trunc(down[k]);
        }
        lowest_up = *std::min_element(up_i, up_i + 4);
        highest_down = *std::max_element(down_i, down_i + 4);
    }

    for (int i = 0; i < count; ++i) {
        int index = entry.object[i];
        if (index <= 0 || index >= LEVEL_MAX_OBJECTS) continue;
        const LEVEL_OBJECT &o = objects[index];
        double d = f.cam_z - o.z;
        if (!(d >= RENDER_NEAR_LIMIT)) continue;
        const uint8_t *light_row = g_lighting.default_light_row;
        if (g_lighting.sprite_lighting) {
            int tint = std::min<int>(o.tint, 15);
            int64_t depth = f.cam_row - render_trunc(o.z / f.c);
            light_row = render_light_row(tint * 16 + fogged(o.brightness, depth));
        }
        int xl = project_column(f, (double)col * f.c, d);
        int xr = project_column(f, (double)(col + 1) * f.c, d);
        double clip_left, clip_right;
        if (o.blend == 0) {
            clip_left = xl - 1;
            clip_right = xr + 1;
        } else {
            // Neighbouring cells meet without overlap, so that a blended sprite is blended once.
            clip_left = xl > g_view.centre_x ? xl + 2 : xl - 1;
            clip_right = xr <= g_view.centre_x ? xr - 2 : xr + 1;
        }
        double top = kNoUpperLimit, bottom = kNoLowerLimit;
        if (cut_by_block) {
            if (lowest_up + f.cam_y <= o.y + o.height) {
                bottom = face_limit(up_i, lowest_up, o.z, f.c);
            } else {
                top = face_limit(down_i, highest_down, o.z, f.c);
            }
        }
        draw_object_sprite(index, f.cam_x, f.cam_y, f.cam_z, clip_left, clip_right, top, bottom, light_row);
    }
}

// The most edges a grid row can have: one more than its columns (at most 2 * 255 + 1, a row
// length being a byte), neighbouring cells sharing one.
constexpr int kMaxEdges = 2 * 255 + 2;

// What every cell of one grid row shares: its distances (the near one pulled back to the near
// limit, with the factor t, when the row reaches nearer), the texture extents, the projected wall
// heights and the screen columns of its cells' edges at both distances.
struct GRID_ROW {
    int64_t row, depth;
    double df, dn, t;
    bool clipped;
    double floor_extent;
    int d_near, d_far, wall_near, wall_far, near_flag;
    int32_t wall_u, far_u, dn256, df256, floor_v, poly_v;
    int64_t first_edge;  // the column whose low-x edge is edge 0
    int x_near[kMaxEdges], x_far[kMaxEdges];
    // The screen rows of the last cell's corners, for the next cell at the same heights.
    bool rows_valid;
    int16_t heights[8];
    double up[4], down[4];
    int row_up[4], row_down[4];
};

// Sets up grid row row at depth index depth for the columns first .. last (inside the grid).
void set_up_grid_row(const FRAME &f, int64_t row, int64_t depth, int64_t first, int64_t last, GRID_ROW &g) {
    const int c = f.c;
    g.row = row;
    g.depth = depth;
    g.df = f.cam_z - (double)row * c;
    g.dn = g.df - c;
    g.t = 1.0;
    g.floor_extent = g_level_params.floor_size - 1.15;
    double wall_extent = g_level_params.wall_width - 1.15;
    g.clipped = false;
    if (g.dn < RENDER_NEAR_LIMIT) {
        // Pull the near edge back to the near limit along the cell.
        g.t = (g.df - RENDER_NEAR_LIMIT) / (g.df - g.dn);
        g.floor_extent *= g.t;
        wall_extent *= g.t;
        g.dn = RENDER_NEAR_LIMIT;
        g.clipped = true;
    }
    g.wall_near = render_trunc(g_level_params.wall_height * (double)g_view.vproj / g.dn);
    g.wall_far = render_trunc(g_level_params.wall_height * (double)g_view.vproj / g.df);
    g.d_near = render_trunc(g.dn);
    g.d_far = render_trunc(g.df);
    g.near_flag = g.dn < g_level_params.perspective_distance;
    g.wall_u = render_trunc(wall_extent * 65536);
    g.far_u = render_trunc((g_level_params.wall_width - 1.05) * 65536);
    g.dn256 = render_trunc(g.dn * 256);
    g.df256 = render_trunc(g.df * 256);
    g.floor_v = render_trunc(g.floor_extent * 65536);
    g.poly_v = render_trunc(g.floor_extent * 256 - 64);
    g.first_edge = first;
    for (int64_t col = first; col <= last + 1; ++col) {
        g.x_near[col - first] = project_column(f, (double)col * c, g.dn);
        g.x_far[col - first] = project_column(f, (double)col * c, g.df);
    }
    g.rows_valid = false;
}

// Draws one cell with a tile: far wall, up and down faces, objects, side and near walls. Faces
// that lie wholly outside the view draw nothing and are passed over; the objects are drawn (and
// sorted) in any case.
void draw_cell(const FRAME &f, int64_t col, GRID_ROW &g, const WORLD_CELL &cell, const TILE_DEF *tile) {
    const int64_t row = g.row;
    const uint8_t *light_row = g_lighting.default_light_row;
    if (g_lighting.face_lighting) {
        int tint = std::min<int>(cell.tint, 15);
        light_row = render_light_row(tint * 16 + fogged(cell.brightness, g.depth));
    }

    // The corners relative to the camera (pulled back with the near edge) and their screen rows,
    // as the last cell of the row had them when its heights were the same.
    int16_t heights[8];
    for (int k = 0; k < 4; ++k) {
        heights[k] = cell.up[k];
        heights[4 + k] = cell.down[k];
    }
    if (!g.rows_valid || std::memcmp(heights, g.heights, sizeof heights) != 0) {
        std::memcpy(g.heights, heights, sizeof heights);
        for (int k = 0; k < 4; ++k) {
            g.up[k] = cell.up[k] - f.cam_y;
            g.down[k] = cell.down[k] - f.cam_y;
        }
        if (g.clipped) {
            for (double *set : {g.up, g.down}) {
                set[0] = set[1] + (set[0] - set[1]) * g.t;
                set[2] = set[3] + (set[2] - set[3]) * g.t;
            }
        }
        for (int k = 0; k < 4; ++k) {
            double d = (k == 0 || k == 2) ? g.dn : g.df;
            g.row_up[k] = project_row(g.up[k], d);
            g.row_down[k] = project_row(g.down[k], d);
        }
        g.rows_valid = true;
    }
    const double *const up = g.up;
    const double *const down = g.down;
    const int *const row_up = g.row_up;
    const int *const row_down = g.row_down;
    const int xl_near = g.x_near[col - g.first_edge];
    const int xr_near = g.x_near[col + 1 - g.first_edge];
    const int xl_far = g.x_far[col - g.first_edge];
    const int xr_far = g.x_far[col + 1 - g.first_edge];

    const int top =
        std::min(*std::min_element(row_up, row_up + 4), *std::min_element(row_down, row_down + 4));
    const int bottom =
        std::max(*std::max_element(row_up, row_up + 4), *std::max_element(row_down, row_down + 4));
    const bool faces_in_view = bottom >= 0 && top <= g_view.maxy && std::max(xr_near, xr_far) >= 0 &&
                               std::min(xl_near, xl_far) <= g_view.maxx;
    if (!faces_in_view) {
        draw_cell_objects(f, col, row, tile, up, down);
        return;
    }

    const BITMAP_ENTRY *const *faces = faces_of(tile);
    auto wall = [&](int face, int top1, int top2, int bottom1, int bottom2, int x1, int x2, int dist1,
                    int dist2, int32_t u1, int32_t u2, int height1, int height2) {
        const BITMAP_ENTRY *b = faces[face];
        draw_wall_face(top1, top2, bottom1, bottom2, x1, x2, dist1, dist2, u1, u2, height1, height2,
                       g_tile_buffer + b->offset, g.near_flag, b->has_transparent, b->blend, b->anchor_bottom,
                       light_row, tile->stretch[face - TILE_FACE_LOW_X]);
    };

    // Far wall.
    if (faces[TILE_FACE_LOW_Z])
        wall(TILE_FACE_LOW_Z, row_up[1], row_up[3], row_down[1], row_down[3], xl_far, xr_far, g.d_far,
             g.d_far, 0, g.far_u, g.wall_far, g.wall_far);

    // Up and down faces: level ones when the near edge is horizontal, else polygons.
    const BITMAP_ENTRY *up_face = faces[TILE_FACE_UP];
    const BITMAP_ENTRY *down_face = faces[TILE_FACE_DOWN];
    for (int which = 0; which < 2; ++which) {
        const BITMAP_ENTRY *b = which == 0 ? up_face : down_face;
        if (!b) continue;
        const double *h = which == 0 ? up : down;
        const int *r = which == 0 ? row_up : row_down;
        const uint8_t *texture = g_tile_buffer + b->offset;
        if (h[0] == h[2]) {
            bool facing = which == 0 ? r[0] > r[1] : r[0] < r[1];
            if (facing)
                draw_level_face(xl_near, xl_far, xr_near, xr_far, r[0], r[1], g.dn256, g.df256, 0, g.floor_v,
                                texture, g.near_flag, light_row);
            continue;
        }
        // Which side of the line from corner 1 to corner 2 corner 0 lies on.
        int t;
        if (xr_near == xl_far) {
            t = r[2] > r[1] ? -9999 : 9999;
        } else {
            t = render_trunc(r[1] + (double)(r[2] - r[1]) * (xl_near - xl_far) / (xr_near - xl_far));
            if (xr_near < xl_far) t = -t;
        }
        bool facing = which == 0 ? r[0] > t : r[0] < t;
        if (!facing) continue;
        auto *face = (POLY_FACE *)g_poly_buffer;
        const int32_t u_right = g_level_params.floor_size * 256 - 64;
        face->count = 4;
        face->vertex[0] = {xl_near, r[0], 64, g.poly_v};
        face->vertex[1] = {xl_far, r[1], 64, 64};
        face->vertex[2] = {xr_far, r[3], u_right, 64};
        face->vertex[3] = {xr_near, r[2], u_right, g.poly_v};
        draw_textured_poly(face, texture, light_row);
    }

    draw_cell_objects(f, col, row, tile, up, down);

    // Side walls, unless the neighbour's block covers them.
    if (faces[TILE_FACE_LOW_X] && (xl_near > xl_far || !up_face || !down_face)) {
        bool hidden = false;
        if (col - 1 >= 0) {
            const WORLD_CELL &n = cell_of(f, col - 1, row);
            hidden = has_up_face(n) && n.up[2] >= cell.up[0] && n.up[3] >= cell.up[1] &&
                     n.down[2] <= cell.down[0] && n.down[3] <= cell.down[1];
        }
        if (!hidden)
            wall(TILE_FACE_LOW_X, row_up[1], row_up[0], row_down[1], row_down[0], xl_far, xl_near, g.d_far,
                 g.d_near, 0, g.wall_u, g.wall_far, g.wall_near);
    }
    if (faces[TILE_FACE_HIGH_X] && (xr_near < xr_far || !up_face || !down_face)) {
        bool hidden = false;
        if (col + 1 < f.width) {
            const WORLD_CELL &n = cell_of(f, col + 1, row);
            hidden = has_up_face(n) && n.up[0] >= cell.up[2] && n.up[1] >= cell.up[3] &&
                     n.down[0] <= cell.down[2] && n.down[1] <= cell.down[3];
        }
        if (!hidden)
            wall(TILE_FACE_HIGH_X, row_up[2], row_up[3], row_down[2], row_down[3], xr_near, xr_far, g.d_near,
                 g.d_far, g.wall_u, 0, g.wall_near, g.wall_far);
    }
    if (faces[TILE_FACE_HIGH_Z] && !g.clipped) {
        bool hidden = false;
        if (row + 1 < f.height) {
            const WORLD_CELL &n = cell_of(f, col, row + 1);
            hidden = has_up_face(n) && n.up[1] >= cell.up[0] && n.up[3] >= cell.up[2] &&
                     n.down[1] <= cell.down[0] && n.down[3] <= cell.down[2];
        }
        if (!hidden)
            wall(TILE_FACE_HIGH_Z, row_up[0], row_up[2], row_down[0], row_down[2], xl_near, xr_near, g.d_near,
                 g.d_near, 0, g.wall_u, g.wall_near, g.wall_near);
    }
}

// Marks the cell a few rows ahead of the camera and, for overlay 1, prints its corner heights.
void draw_editor_overlay(const FRAME &f, int overlay) {
    int64_t row = f.cam_row - kOverlayRowsAhead;
    int64_t col = f.cam_col;
    if (!inside_grid(f, col, row)) return;
    const WORLD_CELL &cell = cell_of(f, col, row);
    double df = f.cam_z - (double)row * f.c;
    if (!(df >= RENDER_NEAR_LIMIT)) return;
    int xl = project_column(f, (double)col * f.c, df);
    int xr = project_column(f, (double)(col + 1) * f.c, df);
    draw_vline(xl, kOverlayColour);
    draw_vline(xr, kOverlayColour);
    draw_hline(project_row(cell.up[1] - f.cam_y, df), xl, xr, kOverlayColour);
    draw_hline(project_row(cell.down[1] - f.cam_y, df), xl, xr, kOverlayColour);
    if (overlay != 1) return;
    char text[64];
    std::snprintf(text, sizeof text, "UP %d %d %d %d", cell.up[0], cell.up[1], cell.up[2], cell.up[3]);
    draw_font_text(text, 4, g_view.maxy - 20, kOverlayColour, 1);
    std::snprintf(text, sizeof text, "DN %d %d %d %d", cell.down[0], cell.down[1], cell.down[2],
                  cell.down[3]);
    draw_font_text(text, 4, g_view.maxy - 10, kOverlayColour, 1);
}

}  // namespace

void init_3d_engine() {
    g_lighting.face_lighting = 0;
    g_lighting.sprite_lighting = 0;
    g_view.pitch = 0;
    g_lighting.fog_start = kDefaultFogStart;
    g_lighting.fog_factor = 1.0;
    init_sprite_font_map();
    if (!g_poly_buffer)
        g_poly_buffer = (uint8_t *)alloc_named(RENDER_POLY_BUFFER_SIZE, "cua in init 3d engine");
    if (!g_view.row_lengths)
        g_view.row_lengths = (uint8_t *)alloc_named(RENDER_ROW_LENGTHS, "row lenght table in init 3d engine");
    if (!g_poly_buffer || !g_view.row_lengths) {
        fatal_error("Not enough memory!");
        level_end_process(0);
    }
    fill_row_lengths();
    raster_reserve_rows(g_view.maxy + 1);
    render_reserve_columns(g_view.maxx + 1);
}

void free_3d_engine() {
    free_and_clear(g_poly_buffer);
    free_and_clear(g_view.row_lengths);
    raster_free_tables();
    render_free_lines();
}

void set_view_size(int maxy, int maxx) {
    g_view.maxx = maxx;
    g_view.maxy = maxy;
    g_view.hproj = (maxx / 2) * 200 / 160;
    g_view.vproj = (maxy / 2) * 166 / 100;
    g_view.centre_x = (maxx + 1) / 2;
    g_view.centre_y = (maxy + 1) / 2;
    resize_background(g_level_params.background_scale_v * (maxy + 1) / 100,
                      g_level_params.background_scale_h * (maxx + 1) / 100);
    // The engine's view-dependent tables follow the view.
    if (g_poly_buffer) {
        raster_reserve_rows(maxy + 1);
        render_reserve_columns(maxx + 1);
        fill_row_lengths();
    }
}

void render_3d_view(double cam_x, double cam_y, double cam_z, int editor_overlay) {
    if (!world || !tiles || !tiles_obj || !objects || !g_back_buffer || !g_poly_buffer || !g_view.row_lengths)
        return;
    FRAME f;
    f.c = g_level_params.cell_size;
    if (f.c <= 0) return;
    f.cam_x = cam_x;
    f.cam_y = cam_y;
    f.cam_z = cam_z;
    f.width = g_level_params.world_width;
    f.height = g_level_params.world_height;
    f.cam_col = render_trunc(cam_x / f.c);
    f.cam_row = render_trunc(cam_z / f.c);

    const int32_t saved_centre_y = g_view.centre_y;
    g_view.centre_y =
        render_trunc((double)saved_centre_y + (double)((int64_t)g_view.pitch * g_view.maxy / 100));

    if (++s_frame == 0) {
        // The frame count wrapped: no tile's faces may look worked out for this frame.
        for (TILE_FACES &t : s_tile_faces) t.frame = 0;
        s_frame = 1;
    }
    static GRID_ROW grid_row;
    const int rows = std::clamp(g_view.rows_drawn, 0, RENDER_ROW_LENGTHS - 1);
    for (int64_t row = f.cam_row - rows; row <= f.cam_row; ++row) {
        const int64_t depth = f.cam_row - row;
        if (f.cam_z - (double)row * f.c < RENDER_NEAR_LIMIT) continue;
        const int64_t n = g_view.row_lengths[depth];
        if (row < 0 || row >= f.height) continue;
        // The columns drawn that lie inside the grid.
        const int64_t first = std::max<int64_t>(f.cam_col - n, 0);
        const int64_t last = std::min<int64_t>(f.cam_col + n, f.width - 1);
        if (first > last) continue;
        set_up_grid_row(f, row, depth, first, last, grid_row);
        // Outside in, the camera's own column last.
        for (int64_t step = 0; step <= 2 * n; ++step) {
            int64_t col = step < n ? f.cam_col - n + step : f.cam_col + n - (step - n);
            if (col < first || col > last) continue;
            const WORLD_CELL &cell = cell_of(f, col, row);
            if (cell.tile != 0) {
                if (const TILE_DEF *tile = tile_of(cell)) {
                    draw_cell(f, col, grid_row, cell, tile);
                    continue;
                }
            }
            const double none[4] = {0, 0, 0, 0};
            draw_cell_objects(f, col, row, nullptr, none, none);
        }
    }
    if (editor_overlay) draw_editor_overlay(f, editor_overlay);
    g_view.centre_y = saved_centre_y;
}
