// The game's own world geometry for the 3-D view, built straight into the level tables: cell
// size 4, 100 x 31 cells, four bases, a formation of 40 aliens and the ship, seen from the game's
// camera. Used by the view benchmark and by the test that holds the fast rasteriser loops to the
// reference ones.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "level/level.h"
#include "level/render/render3d.h"

namespace game_world {

constexpr int kCell = 4, kWidth = 100, kHeight = 31;
constexpr int kFloorSize = 32, kWallWidth = 32, kWallHeight = 32;

struct GameWorld {
    std::vector<uint8_t> tile_buffer, screen;
    std::vector<WORLD_CELL> cells = std::vector<WORLD_CELL>(kWidth * kHeight);
    std::vector<GRID_ENTRY> grid = std::vector<GRID_ENTRY>(kWidth * kHeight);
    std::vector<TILE_DEF> tile_defs = std::vector<TILE_DEF>(LEVEL_MAX_TILES);
    std::vector<SPRITE_DEF> sprite_defs = std::vector<SPRITE_DEF>(LEVEL_MAX_SPRITES);
    std::vector<LEVEL_OBJECT> object_table = std::vector<LEVEL_OBJECT>(LEVEL_MAX_OBJECTS);
    std::vector<BITMAP_ENTRY> bitmaps = std::vector<BITMAP_ENTRY>(LEVEL_MAX_BITMAPS);
    std::vector<SPRITE_BITMAP> sprite_bitmaps = std::vector<SPRITE_BITMAP>(LEVEL_MAX_SPRITE_BITMAPS);
    std::vector<std::vector<uint8_t>> pixels, tables;
    double cam_x, cam_y = 14.0, cam_z = 123.0;

    GameWorld(int maxx, int maxy) {
        g_level_params =
            LEVEL_PARAMS{kWidth, kHeight, kCell, kFloorSize, kWallWidth, kWallHeight, 10, 10, 100, 150, 150};
        tile_buffer.assign((kFloorSize + kWallHeight) * 256, 0);
        for (int y = 0; y < kFloorSize; ++y)
            for (int x = 0; x < 256; ++x) tile_buffer[y * 256 + x] = (uint8_t)(40 + ((x ^ y) & 15));
        for (int y = 0; y < kWallHeight; ++y)
            for (int x = 0; x < 256; ++x)
                tile_buffer[(kFloorSize + y) * 256 + x] = (uint8_t)(70 + (y & 7) + (x & 8));
        g_tile_buffer = tile_buffer.data();
        g_tile_buffer_size = (int32_t)tile_buffer.size();
        for (int i = 0; i < 6; ++i) {
            bitmaps[i].offset = i < 2 ? i * kFloorSize : kFloorSize * 256 + (i - 2) * kWallWidth;
        }
        g_bitmap_count = 6;
        // Tile 1: the ground; tile 2: base blocks with walls on every side.
        tile_defs[1] = TILE_DEF{1, {0, 1, 2, 3, 4, 5}, {0, 0, 0, 0}};
        tile_defs[2] = TILE_DEF{1, {1, 0, 3, 2, 5, 4}, {0, 0, 0, 0}};
        for (int z = 0; z < kHeight; ++z)
            for (int x = 0; x < kWidth; ++x) {
                WORLD_CELL &c = cells[z * kWidth + x];
                c.tile = 1;
                for (int k = 0; k < 4; ++k) c.up[k] = -10, c.down[k] = -14;
                c.brightness = 15;
            }
        // Four bases of 4 x 2 cells between the formation and the ship.
        for (int b = 0; b < 4; ++b)
            for (int dz = 0; dz < 2; ++dz)
                for (int dx = 0; dx < 4; ++dx) {
                    WORLD_CELL &c = cells[(kHeight - 6 + dz) * kWidth + 28 + b * 6 + dx];
                    c.tile = 2;
                    for (int k = 0; k < 4; ++k) c.up[k] = (int16_t)(-4 - (dx == 0 || dx == 3) * 2);
                }
        world = cells.data();
        tiles_obj = grid.data();
        tiles = tile_defs.data();
        sprites = sprite_defs.data();
        objects = object_table.data();
        g_bitmap_index = bitmaps.data();
        g_sprite_bitmap_index = sprite_bitmaps.data();

        // Sprite bitmaps: the ship and an alien, both with transparent edges.
        add_bitmap(0, 24, 16, 120);
        add_bitmap(1, 16, 16, 140);
        g_sprite_bitmap_count = 2;
        int last = 0;
        // The ship at home x; the formation of four rows of ten, as the level start places it.
        place(++last, 0, 38.0 * kCell - 2.6, -10.0, (kHeight - 4) * kCell + 1.5, 8, 5);
        for (int row = 0; row < 4; ++row)
            for (int col = 0; col < 10; ++col)
                place(++last, 1, (31.0 + col * 1.5) * kCell, -10.0, (kHeight - 10 + row) * kCell, 5, 5);
        g_last_object = last;
        cam_x = objects[1].x;

        tables.assign(5, std::vector<uint8_t>(TRANSP_TABLE_SIZE));
        for (int t = 0; t < 5; ++t)
            for (int i = 0; i < TRANSP_TABLE_SIZE; ++i)
                tables[t][i] = (uint8_t)((i >> 8) + (i & 255) / 2 + t);
        g_transp_tables.count = 5;
        for (int t = 0; t < 5; ++t) g_transp_tables.table[t] = tables[t].data();
        g_lighting.default_light_row = tables[4].data() + 15 * 256;

        screen.assign((size_t)(maxx + 1) * (maxy + 1), 0);
        g_back_buffer = screen.data();
        set_view_size(maxy, maxx);
        init_3d_engine();
        // As the game sets them when it loads a level.
        g_lighting.fog_start = 50;
        g_lighting.fog_factor = 0.0;
        g_lighting.face_lighting = g_lighting.sprite_lighting = 1;
        g_view.pitch = -(216 * 22) / 50;
    }
    ~GameWorld() {
        free_3d_engine();
        world = nullptr;
        objects = nullptr;
        g_back_buffer = nullptr;
    }

    void add_bitmap(int index, int w, int h, uint8_t colour) {
        std::vector<uint8_t> p((size_t)w * h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                p[(size_t)y * w + x] =
                    (x + y) % 7 == 0 || x == 0 || x == w - 1 ? 0 : (uint8_t)(colour + (x & 7));
        pixels.push_back(std::move(p));
        SPRITE_BITMAP &b = sprite_bitmaps[index];
        b.width = (int16_t)w;
        b.height = (int16_t)h;
        b.pixels = pixels.back().data();
        b.anim = -1;
    }
    // Places an object and lists it in the cells its width touches.
    void place(int index, int bitmap, double x, double y, double z, int w, int h) {
        LEVEL_OBJECT &o = object_table[index];
        o.sprite_bitmap = (int16_t)bitmap;
        o.width = o.grid_width = (int16_t)w;
        o.height = (int16_t)h;
        o.x = x, o.y = y, o.z = z;
        o.brightness = (uint8_t)(8 + index % 8);
        int row = (int)(z / kCell), first = (int)((x - (w + 1) / 2) / kCell);
        for (int k = 0; k < w / kCell + 2; ++k) {
            GRID_ENTRY &e = grid[row * kWidth + first + k];
            if (e.count < LEVEL_GRID_MAX) e.object[e.count++] = (int16_t)index;
        }
    }
};

}  // namespace game_world
