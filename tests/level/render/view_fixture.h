// A tiny synthetic world for the 3-D view tests, built straight into the level tables: flat or
// patterned textures in a tile buffer of exactly the size the layout needs, tiles, cells, sprites
// and objects, five colour tables with recognisable entries, and a back buffer between guard bands.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "level/level.h"
#include "level/render/render3d.h"

namespace view_test {

constexpr int kFloorSize = 32;
constexpr int kWallWidth = 32;
constexpr int kWallHeight = 32;
constexpr int kFloorBands = 2;  // eight floor textures per band
constexpr int kWallBands = 4;   // eight wall textures per band; the last band ends the buffer
constexpr int kGuard = 4096;
constexpr uint8_t kGuardByte = 0xA5;
constexpr uint8_t kBackground = 7;

// Blend table n (0-based) maps (foreground, background) to a value that tells both apart.
inline uint8_t blend_value(int table, int fg, int bg) {
    return (uint8_t)(fg * 3 + bg * 5 + table * 7 + 1);
}
// Light table row r maps colour c to this; row 15 (tint 0, brightness 15) is the identity.
inline uint8_t light_value(int row, int c) {
    return row == 15 ? (uint8_t)c : (uint8_t)(c + 16 * row + 3);
}

struct ViewWorld {
    std::vector<uint8_t> tile_buffer;
    std::vector<WORLD_CELL> cells;
    std::vector<GRID_ENTRY> grid;
    std::vector<TILE_DEF> tile_defs = std::vector<TILE_DEF>(LEVEL_MAX_TILES);
    std::vector<SPRITE_DEF> sprite_defs = std::vector<SPRITE_DEF>(LEVEL_MAX_SPRITES);
    std::vector<LEVEL_OBJECT> object_table = std::vector<LEVEL_OBJECT>(LEVEL_MAX_OBJECTS);
    std::vector<BITMAP_ENTRY> bitmaps = std::vector<BITMAP_ENTRY>(LEVEL_MAX_BITMAPS);
    std::vector<SPRITE_BITMAP> sprite_bitmaps = std::vector<SPRITE_BITMAP>(LEVEL_MAX_SPRITE_BITMAPS);
    std::vector<std::vector<uint8_t>> sprite_pixels;
    std::vector<std::vector<uint8_t>> colour_tables;
    std::vector<uint8_t> screen;
    int floors = 0, walls = 0, next_object = 1;

    // A world of w x h cells of cell_size units, viewed at (maxx + 1) x (maxy + 1) pixels.
    ViewWorld(int w, int h, int cell_size = 12, int maxx = 319, int maxy = 199) {
        g_level_params =
            LEVEL_PARAMS{w, h, cell_size, kFloorSize, kWallWidth, kWallHeight, 10, 10, 100, 150, 150};
        tile_buffer.assign((size_t)(kFloorBands * kFloorSize + kWallBands * kWallHeight) * 256, 0);
        g_tile_buffer = tile_buffer.data();
        g_tile_buffer_size = (int32_t)tile_buffer.size();
        cells.assign((size_t)w * h, WORLD_CELL{});
        for (auto &c : cells) c.brightness = 15;
        grid.assign((size_t)w * h, GRID_ENTRY{});
        world = cells.data();
        tiles_obj = grid.data();
        tiles = tile_defs.data();
        sprites = sprite_defs.data();
        objects = object_table.data();
        g_bitmap_index = bitmaps.data();
        g_sprite_bitmap_index = sprite_bitmaps.data();
        g_bitmap_count = 0;
        g_sprite_bitmap_count = 0;
        g_last_object = 0;
        for (auto &o : object_table) o.grid_col = LEVEL_GRID_UNREGISTERED;

        colour_tables.assign(5, std::vector<uint8_t>(TRANSP_TABLE_SIZE));
        for (int t = 0; t < 4; ++t)
            for (int fg = 0; fg < 256; ++fg)
                for (int bg = 0; bg < 256; ++bg) colour_tables[t][fg * 256 + bg] = blend_value(t, fg, bg);
        for (int r = 0; r < 256; ++r)
            for (int c = 0; c < 256; ++c) colour_tables[4][r * 256 + c] = light_value(r, c);
        g_transp_tables.count = 5;
        for (int t = 0; t < 5; ++t) g_transp_tables.table[t] = colour_tables[t].data();
        g_lighting.default_light_row = colour_tables[4].data() + 15 * 256;
        g_sprite_smoothing = 0;

        view(maxx, maxy);
        init_3d_engine();
        g_view.rows_drawn = 15;
    }

    ~ViewWorld() {
        free_3d_engine();
        world = nullptr;
        tiles_obj = nullptr;
        tiles = nullptr;
        sprites = nullptr;
        objects = nullptr;
        g_bitmap_index = nullptr;
        g_sprite_bitmap_index = nullptr;
        g_tile_buffer = nullptr;
        g_tile_buffer_size = 0;
        g_back_buffer = nullptr;
        g_transp_tables.count = 0;
        g_lighting.default_light_row = nullptr;
    }

    void view(int maxx, int maxy) {
        screen.assign((size_t)(maxx + 1) * (maxy + 1) + 2 * kGuard, kGuardByte);
        g_back_buffer = screen.data() + kGuard;
        set_view_size(maxy, maxx);
        clear();
    }

    int width() const { return g_view.maxx + 1; }
    int height() const { return g_view.maxy + 1; }
    uint8_t &pixel(int x, int y) { return g_back_buffer[(size_t)y * width() + x]; }
    void clear(uint8_t colour = kBackground) {
        std::fill(g_back_buffer, g_back_buffer + (size_t)width() * height(), colour);
    }
    bool guards_intact() const {
        for (int i = 0; i < kGuard; ++i)
            if (screen[i] != kGuardByte || screen[screen.size() - 1 - i] != kGuardByte) return false;
        return true;
    }

    // A floor texture of texel(column, row), or a wall texture; returns the bitmap index.
    int add_floor(std::function<uint8_t(int, int)> texel) {
        int slot = floors++;
        return add_bitmap(slot / 8 * kFloorSize * 256 + slot % 8 * kFloorSize, kFloorSize, kFloorSize, texel);
    }
    int add_floor(uint8_t colour) {
        return add_floor([colour](int, int) { return colour; });
    }
    int add_wall(std::function<uint8_t(int, int)> texel) {
        int slot = walls++;
        return add_bitmap(wall_area() + slot / 8 * kWallHeight * 256 + slot % 8 * kWallWidth, kWallWidth,
                          kWallHeight, texel);
    }
    // A wall texture in the last columns of the last band: its last texel is the buffer's last byte.
    int add_last_wall(std::function<uint8_t(int, int)> texel) {
        return add_bitmap(wall_area() + (kWallBands - 1) * kWallHeight * 256 + 256 - kWallWidth, kWallWidth,
                          kWallHeight, texel);
    }
    static int wall_area() { return kFloorBands * kFloorSize * 256; }
    int add_wall(uint8_t colour) {
        return add_wall([colour](int, int) { return colour; });
    }
    int add_bitmap(int offset, int w, int h, const std::function<uint8_t(int, int)> &texel) {
        int index = g_bitmap_count++;
        BITMAP_ENTRY &b = bitmaps[index];
        b = BITMAP_ENTRY{};
        b.offset = offset;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                uint8_t t = texel(x, y);
                tile_buffer[offset + y * 256 + x] = t;
                if (t == 0) b.has_transparent = 1;
            }
        return index;
    }

    // Faces in the order up, down, low x, high z, high x, low z; -1 for none.
    void define_tile(int n, std::array<int, 6> faces) {
        TILE_DEF &t = tile_defs[n];
        t.defined = 1;
        for (int k = 0; k < 6; ++k) t.face[k] = (int16_t)faces[k];
        for (int k = 0; k < 4; ++k) t.stretch[k] = 0;
    }

    WORLD_CELL &cell(int x, int z) { return cells[(size_t)z * g_level_params.world_width + x]; }
    void block(int x, int z, int tile, int up, int down) {
        WORLD_CELL &c = cell(x, z);
        c.tile = (int16_t)tile;
        for (int k = 0; k < 4; ++k) {
            c.up[k] = (int16_t)up;
            c.down[k] = (int16_t)down;
        }
    }

    // A sprite of a w x h bitmap of texel(column, row), shown height x width units tall and wide.
    void add_sprite(int n, int w, int h, const std::function<uint8_t(int, int)> &texel, int height, int width,
                    int blend = 0) {
        std::vector<uint8_t> pixels((size_t)w * h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) pixels[(size_t)y * w + x] = texel(x, y);
        sprite_pixels.push_back(std::move(pixels));
        int index = g_sprite_bitmap_count++;
        SPRITE_BITMAP &b = sprite_bitmaps[index];
        b = SPRITE_BITMAP{};
        b.width = (int16_t)w;
        b.height = (int16_t)h;
        b.pixels = sprite_pixels.back().data();
        b.anim = -1;
        SPRITE_DEF &s = sprite_defs[n];
        s = SPRITE_DEF{};
        s.defined = 1;
        s.sprite_bitmap = (int16_t)index;
        s.height = (int16_t)height;
        s.width = (int16_t)width;
        s.blend = (uint8_t)blend;
    }

    // An object of sprite n at (x, y, z), listed in the grid cells given.
    int add_object(int n, double x, double y, double z, std::vector<std::pair<int, int>> cells_listed = {}) {
        int index = next_object++;
        LEVEL_OBJECT &o = object_table[index];
        const SPRITE_DEF &s = sprite_defs[n];
        o = LEVEL_OBJECT{};
        o.sprite = (int16_t)n;
        o.sprite_bitmap = s.sprite_bitmap;
        o.height = s.height;
        o.width = s.width;
        o.grid_width = s.width;
        o.blend = s.blend;
        o.x = x;
        o.y = y;
        o.z = z;
        o.brightness = 15;
        o.grid_col = LEVEL_GRID_UNREGISTERED;
        for (auto [cx, cz] : cells_listed) {
            GRID_ENTRY &e = grid[(size_t)cz * g_level_params.world_width + cx];
            e.object[e.count++] = (int16_t)index;
        }
        g_last_object = index;
        return index;
    }

    void render(double x, double y, double z, uint8_t colour = kBackground) {
        clear(colour);
        render_3d_view(x, y, z, 0);
    }

    int count(uint8_t colour) {
        int n = 0;
        for (int i = 0; i < width() * height(); ++i) n += g_back_buffer[i] == colour;
        return n;
    }
    // The lowest and highest row and column holding colour; {-1, -1, -1, -1} when absent.
    struct Box {
        int top = -1, bottom = -1, left = -1, right = -1;
    };
    Box box(uint8_t colour) {
        Box b;
        for (int y = 0; y < height(); ++y)
            for (int x = 0; x < width(); ++x)
                if (pixel(x, y) == colour) {
                    if (b.top < 0 || y < b.top) b.top = y;
                    if (y > b.bottom) b.bottom = y;
                    if (b.left < 0 || x < b.left) b.left = x;
                    if (x > b.right) b.right = x;
                }
        return b;
    }
};

}  // namespace view_test
