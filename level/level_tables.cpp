// The level tables and parameters. The tables are heap blocks from Load_Level to free_level; the
// parameters keep their values from one level to the next.
#include "level/level.h"

TILE_DEF *tiles = nullptr;
SPRITE_DEF *sprites = nullptr;
LEVEL_OBJECT *objects = nullptr;
OBJECT_ESTUFF *Object_EStuff = nullptr;
BITMAP_ENTRY *g_bitmap_index = nullptr;
SPRITE_BITMAP *g_sprite_bitmap_index = nullptr;
ANIM_BITMAP *g_anim_bitmaps = nullptr;
MOVING_CELL *mov_cell_index = nullptr;
OBJECT_PATH *Ani_Objects_Index = nullptr;
uint8_t *g_tile_buffer = nullptr;
int32_t g_tile_buffer_size = 0;
WORLD_CELL *world = nullptr;
GRID_ENTRY *tiles_obj = nullptr;

int32_t g_bitmap_count = 0;
int32_t g_sprite_bitmap_count = 0;
int32_t g_anim_count = 0;
int32_t g_moving_cell_count = 0;
int32_t g_object_path_count = 0;
int32_t g_last_object = 0;

LEVEL_PARAMS g_level_params = {
    100,  // world_width
    100,  // world_height
    12,   // cell_size
    32,   // floor_size
    32,   // wall_width
    256,  // wall_height
    10,   // g
    10,   // h
    100,  // perspective_distance
    150,  // background_scale_h
    150,  // background_scale_v
};

LEVEL_VIEW g_view = {319, 199, 160, 100, 0, 200, 166, 15, nullptr};

LEVEL_LIGHTING g_lighting = {0, 0, 8, 1.0, nullptr};

TRANSP_TABLES g_transp_tables = {};

uint8_t *g_back_buffer = nullptr;
uint8_t g_sprite_smoothing = 0;
