// The cell-grid world: the level tables and their records, the level definition loader, the world
// map file, objects and the per-cell object grid, the world animation, the 8-bit 2-D utilities
// (PCX pictures, the 5x7 font, the colour tables, the background) and the hooks through which the
// level engine reaches its host. The 3-D view renderer and the sprite text have a header of their
// own and share the tables declared here.
//
// All tables are global state of the level engine. They exist from Load_Level to free_level; the
// game reads and writes `objects` and `world` directly, everything else is changed by the engine.
#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>

struct ZR_IO_FILE;

// ---------------------------------------------------------------------------------------------
// Capacities and sentinels

enum : int {
    LEVEL_MAX_SPRITES = 300,  // sprite slots; numbers 0..298 are accepted by the loader
    LEVEL_MAX_SPRITE_NUMBER = 298,
    LEVEL_MAX_TILES = 201,  // tile slots; numbers 1..200, slot 0 never defined
    LEVEL_MAX_TILE_NUMBER = 200,
    LEVEL_MAX_BITMAPS = 1000,         // at most 999 entries are made
    LEVEL_MAX_SPRITE_BITMAPS = 1000,  // at most 999 entries are made
    LEVEL_MAX_ANIMS = 300,            // at most 299 animations are made
    LEVEL_MAX_MOVING_CELLS = 200,
    LEVEL_MAX_OBJECT_PATHS = 200,
    LEVEL_MAX_OBJECTS = 1000,  // 0 never an object, 1..997 created, 998 unused, 999 scratch
    LEVEL_LAST_CREATABLE = 997,
    LEVEL_SCRATCH_OBJECT = 999,
    LEVEL_GRID_MAX = 15,  // objects listed per cell
    LEVEL_ANIM_FRAMES = 40,
    LEVEL_MOVING_FRAMES = 30,
    LEVEL_PATH_FRAMES = 30,
    LEVEL_NAME_MAX = 40,              // name buffers, NUL included (39 characters)
    LEVEL_LINE_MAX = 9999,            // characters of one text line
    LEVEL_LINE_BUFFER = 11000,        // the loader's line buffer
    LEVEL_TILE_PAGE_WIDTH = 256,      // texels per row of the tile buffer
    LEVEL_MAP_MAGIC = -1100,          // first int16 of a world map in the current layout
    LEVEL_GRID_UNREGISTERED = -9999,  // grid_col of an object that is in no grid list
};

// "Not set" for positions, heights and timers.
constexpr double LEVEL_NOT_SET = -9999.0;

// Tile faces, in the order of a tile line: up, down, low x, high z (near), high x, low z (far).
enum : int {
    TILE_FACE_UP = 0,
    TILE_FACE_DOWN = 1,
    TILE_FACE_LOW_X = 2,
    TILE_FACE_HIGH_Z = 3,
    TILE_FACE_HIGH_X = 4,
    TILE_FACE_LOW_Z = 5,
};
// Stretch flags, index = face - TILE_FACE_LOW_X (low x, high z, high x, low z).
enum : int {
    TILE_STRETCH_LOW_X = 0,
    TILE_STRETCH_HIGH_Z = 1,
    TILE_STRETCH_HIGH_X = 2,
    TILE_STRETCH_LOW_Z = 3
};

// Corner convention of a cell (up and down sets alike): 0 low x / high z, 1 low x / low z,
// 2 high x / high z, 3 high x / low z. Seen from the camera 0 and 2 are near, 0 and 1 left.

// ---------------------------------------------------------------------------------------------
// Records

// One cell of the world, row-major (z * world_width + x). Stored as 22 bytes in the world map.
struct WORLD_CELL {
    int16_t tile;  // 1..200, 0 = empty cell
    uint8_t reserved[2];
    int16_t up[4];       // heights of the block's top surface, corners 0..3
    int16_t down[4];     // heights of the block's bottom surface
    uint8_t tint;        // 0..15
    uint8_t brightness;  // 0..15; tint 0 with brightness 15 shows the texture's own colours
};
enum : int { WORLD_CELL_FILE_SIZE = 22 };

// An object; stored as 59 packed bytes in the world map.
struct LEVEL_OBJECT {
    int16_t sprite;         // SPRITE_DEF slot
    int16_t sprite_bitmap;  // the sprite bitmap drawn
    int16_t height;
    int16_t width;
    int16_t grid_width;  // width used for the last registration in the grid
    uint8_t blend;       // 1-based blend table, 0 opaque
    uint8_t mirror_h;
    uint8_t mirror_v;
    int16_t extra[8];  // the sprite's game values
    double x;          // centre
    double y;          // lowest point
    double z;
    int16_t grid_col;  // first column of the last registration, -9999 none
    int16_t grid_row;
    uint8_t tint;
    uint8_t brightness;
};
enum : int { LEVEL_OBJECT_FILE_SIZE = 59 };

// The objects registered in one cell.
struct GRID_ENTRY {
    uint8_t count;
    int16_t object[LEVEL_GRID_MAX];
};

struct SPRITE_DEF {
    uint8_t defined;
    int16_t sprite_bitmap;  // -1 none
    int16_t height;
    int16_t width;
    uint8_t blend;
    int16_t extra[8];
};

struct TILE_DEF {
    uint8_t defined;
    int16_t face[6];     // bitmap indices by TILE_FACE_*, -1 no face
    int16_t stretch[4];  // by TILE_STRETCH_*
};

// A floor or wall texture in the tile buffer.
struct BITMAP_ENTRY {
    char name[LEVEL_NAME_MAX];  // upper case
    int32_t offset;             // top-left texel in g_tile_buffer, rows 256 texels apart
    uint8_t has_transparent;    // a copied texel was 0
    uint8_t blend;
    uint8_t anchor_bottom;
};

struct SPRITE_BITMAP {
    char name[LEVEL_NAME_MAX];
    uint8_t blend;
    int16_t height;
    int16_t width;
    uint8_t *pixels;  // height rows of width bytes, 0 transparent
    int16_t anim;     // animation that drives the entry, -1 none
    uint8_t owns_pixels;
};

struct ANIM_BITMAP {
    uint8_t active;
    int16_t loops;   // negative endless, else passes left
    uint8_t kind;    // 0 floor or wall bitmaps, 1 sprite bitmaps
    int16_t target;  // the entry whose look is set
    uint8_t frame_count;
    uint8_t frame;
    int16_t frame_entry[LEVEL_ANIM_FRAMES];
    int16_t delay[LEVEL_ANIM_FRAMES];
    double timer;
    int16_t owner;  // object, -1 none
    uint8_t ping_pong;
    uint8_t backward;
};
enum : uint8_t { ANIM_KIND_BITMAP = 0, ANIM_KIND_SPRITE = 1 };

struct MOVING_CELL {
    int16_t x;  // column
    int16_t z;  // row
    int16_t tile;
    int16_t up;  // start heights of the two surfaces
    int16_t down;
    uint8_t kind;  // 0 both surfaces move, 1 the up surface, 2 the down surface
    uint8_t frame_count;
    uint8_t frame;
    int16_t height[LEVEL_MOVING_FRAMES];
    int16_t speed[LEVEL_MOVING_FRAMES];
    int16_t delay[LEVEL_MOVING_FRAMES];
    double current_height;    // -9999 not started
    double wait;              // -9999 moving
    uint8_t height_reported;  // the wrong-height message has been shown for this cell
};

struct OBJECT_PATH {
    int16_t sprite;  // sprite number; the object moved once path objects exist
    uint8_t frame_count;
    uint8_t frame;
    int16_t x[LEVEL_PATH_FRAMES], y[LEVEL_PATH_FRAMES], z[LEVEL_PATH_FRAMES];
    int16_t speed[LEVEL_PATH_FRAMES], delay[LEVEL_PATH_FRAMES];
    double vx[LEVEL_PATH_FRAMES], vy[LEVEL_PATH_FRAMES], vz[LEVEL_PATH_FRAMES];
    double seg_time[LEVEL_PATH_FRAMES];
    double wait;  // -9999 moving
    double time_left;
};

// Private animation state of one object.
struct OBJECT_ESTUFF {
    int16_t sprite_bitmap;  // private sprite-bitmap slot, -1 none
    int16_t anim;           // private animation slot
    int16_t loops;          // loops left of the private animation
};

// Level and view parameters set by the definition file's '@' lines.
struct LEVEL_PARAMS {
    int32_t world_width;           // 'a'
    int32_t world_height;          // 'b'
    int32_t cell_size;             // 'c'
    int32_t floor_size;            // 'd'
    int32_t wall_width;            // 'e'
    int32_t wall_height;           // 'f'
    int32_t param_g;               // 'g', stored only
    int32_t param_h;               // 'h', stored only
    int32_t perspective_distance;  // 'i'
    int32_t background_scale_h;    // 'j'
    int32_t background_scale_v;
};

// The view; set_view_size sets all but pitch and rows_drawn.
struct LEVEL_VIEW {
    int32_t maxx;
    int32_t maxy;
    int32_t centre_x;
    int32_t centre_y;
    int32_t pitch;
    int32_t hproj;
    int32_t vproj;
    int32_t rows_drawn;
    uint8_t *row_lengths;  // 31 entries, the renderer's block
};

struct LEVEL_LIGHTING {
    uint8_t face_lighting;
    uint8_t sprite_lighting;
    int32_t fog_start;
    double fog_factor;
    const uint8_t *default_light_row;  // light table row 15 (tint 0, brightness 15); counts as no light
};

// The colour tables of transp.tab: 0..3 blend tables (foreground * 256 + background), 4 the
// light table (row tint * 16 + brightness).
enum : int { TRANSP_TABLE_SIZE = 65536, TRANSP_LIGHT_TABLE = 4, TRANSP_MIN_TABLES = 5 };
struct TRANSP_TABLES {
    uint8_t count;
    uint8_t *table[256];
};

// An 8-bit picture.
struct IMAGE_8 {
    int32_t height;
    int32_t width;
    uint8_t *pixels;  // rows top-down, width bytes each
};

// ---------------------------------------------------------------------------------------------
// Tables and parameters (valid between Load_Level and free_level)

extern TILE_DEF *tiles;
extern SPRITE_DEF *sprites;
extern LEVEL_OBJECT *objects;
extern OBJECT_ESTUFF *Object_EStuff;
extern BITMAP_ENTRY *g_bitmap_index;
extern SPRITE_BITMAP *g_sprite_bitmap_index;
extern ANIM_BITMAP *g_anim_bitmaps;
extern MOVING_CELL *mov_cell_index;
extern OBJECT_PATH *Ani_Objects_Index;
extern uint8_t *g_tile_buffer;
extern int32_t g_tile_buffer_size;  // bytes
extern WORLD_CELL *world;
extern GRID_ENTRY *tiles_obj;

extern int32_t g_bitmap_count;
extern int32_t g_sprite_bitmap_count;
extern int32_t g_anim_count;
extern int32_t g_moving_cell_count;
extern int32_t g_object_path_count;
extern int32_t g_last_object;

extern LEVEL_PARAMS g_level_params;
extern LEVEL_VIEW g_view;
extern LEVEL_LIGHTING g_lighting;
extern TRANSP_TABLES g_transp_tables;
extern uint8_t *g_back_buffer;  // maxx + 1 bytes per row
extern uint8_t g_sprite_smoothing;

// ---------------------------------------------------------------------------------------------
// Level definition loader

// Loads a level: the definition file, then the world map. 1 when the definition file cannot be
// opened, 0 when the level is loaded; every other failure is fatal.
int Load_Level(const char *def_path, const char *map_path, uint8_t add_path_objects);

// Reads one line (up to a carriage return; characters below 0x20 dropped; the line feed after the
// carriage return skipped) into buffer, which holds at least LEVEL_LINE_MAX + 1 bytes. 1 at the
// end of the file, else 0. A line longer than LEVEL_LINE_MAX characters is fatal.
int read_text_line(ZR_IO_FILE *file, char *buffer);

// The leading decimal integer of text as atoi reads it (white space, a sign, digits; no digits
// give 0), held within the int range instead of overflowing.
int level_atoi(const char *text);

// Upper-cases name in place; -1 for "NULL", else the entry's index, else -10.
int find_bitmap(char *name);
int find_sprite_bitmap(char *name);
// The anim field of the named sprite bitmap, -1 for "NULL" or an unknown name.
int sprite_bitmap_anim_by_name(char *name);

// Copies min(height, max_height) rows of min(width, max_width) bytes into page at offset (rows 256
// bytes apart); 1 when a copied byte was 0.
int copy_block_to_page(int height, int width, const uint8_t *source, uint8_t *page, int32_t offset,
                       int max_width, int max_height);

void upper_in_place(char *text);

// ---------------------------------------------------------------------------------------------
// World map file, level set-up and release

// Writes a world map in the current layout; the counts given go to the header, world_width x
// world_height cells follow.
void save_map(const char *path, const WORLD_CELL *cells, int rows, int columns,
              const LEVEL_OBJECT *object_array, int last);

// Serialised forms of the two stored records (little-endian, packed).
void level_cell_to_bytes(const WORLD_CELL &cell, uint8_t out[WORLD_CELL_FILE_SIZE]);
void level_cell_from_bytes(const uint8_t in[WORLD_CELL_FILE_SIZE], WORLD_CELL &cell);
void level_object_to_bytes(const LEVEL_OBJECT &object, uint8_t out[LEVEL_OBJECT_FILE_SIZE]);
void level_object_from_bytes(const uint8_t in[LEVEL_OBJECT_FILE_SIZE], LEVEL_OBJECT &object);

void reset_world_tables();
void free_level();

// ---------------------------------------------------------------------------------------------
// Objects and cell grid

int create_object(int sprite, double x, double y, double z);
void set_object_sprite(int object);
void place_object(int object, double x, double y, double z);
void rebuild_object_grid(int first);
void asign_animation_to_object(int object, int animation, int loops, int start_frame);

// ---------------------------------------------------------------------------------------------
// World animation (dt in the level's time units; the game passes its tick step)

void update_animated_bitmaps(double dt);
// Gives an entry the look of an animation frame: its texels or pixels and how they are drawn. The
// entry keeps its name, and a sprite entry its animation and ownership.
void set_entry_look(BITMAP_ENTRY &entry, const BITMAP_ENTRY &frame);
void set_entry_look(SPRITE_BITMAP &entry, const SPRITE_BITMAP &frame);
void update_moving_cells(double dt);
void update_object_paths(double dt);

// ---------------------------------------------------------------------------------------------
// 8-bit 2-D utilities

// Reads an 8-bit PCX picture into image (pixels from the heap, freed by the owner with
// free_checked). Failures are fatal. Returns 1.
int load_pcx(const char *name, int colours, int first_source, int first_target, IMAGE_8 *image);
// Decodes one run-length line of count bytes, adding shift to every pixel; runs are cut at the
// line's end. 1 when the line was complete, 0 when the file ended first.
int pcx_decode_line(uint8_t *buffer, ZR_IO_FILE *file, int count, int shift);

int load_editor_font(const char *path);
void free_editor_font();
void draw_font_char(int character, int x, int y, int colour, int target);
void draw_font_text(const char *text, int x, int y, int colour, int target);

int load_transparency_tables(const char *path);
void free_transparency_tables();

void load_background(const char *name);
void free_background();
void free_background_scaled();
void resize_background(int rows, int columns);
void draw_background(double cam_x, double cam_y);

// ---------------------------------------------------------------------------------------------
// Host hooks

// What the level engine needs of its host. Every member has a default; a test may install its
// own. end_process never returns (when it does, the process ends at once). A host with a display
// must install the display's quit request, zr_dsp_quit, as request_quit, so that fatal_error closes
// the program; the default, for a host without a display, ends the process at once through
// level_end_process(0).
struct LEVEL_HOST_HOOKS {
    int (*show_message)(const char *text, const char *caption, unsigned style);  // zr_dsp_error
    void (*request_quit)();          // zr_dsp_quit, installed by the host
    void (*play_sound)(int effect);  // the game's play_sound; none by default
    void (*end_process)(int code);   // the platform's process exit
};
extern LEVEL_HOST_HOOKS g_level_hooks;
// Puts the default hooks back.
void level_hooks_reset();

// Shows "Error: " and the formatted text (504 bytes at most, longer texts are cut) and requests
// the program's end. Returns to the caller.
void fatal_error(const char *format, ...) __attribute__((format(printf, 1, 2)));
// Ends the process at once through the host hook, releasing first what a load in progress holds.
[[noreturn]] void level_end_process(int code);

void *alloc_named(int size, const char *name);
int free_checked(void *pointer);
// Frees the block pointer holds, when it holds one (free_checked reports a NULL), and clears it.
template <typename T>
void free_and_clear(T *&pointer) {
    if (pointer) free_checked(pointer);
    pointer = nullptr;
}
void request_quit();
void play_sound_hook(int effect);

// ---------------------------------------------------------------------------------------------
// Between the engine's own files

// x truncated toward zero, held within the int range (NaN gives INT_MIN): positions that the game
// or a file makes huge stay outside the grid instead of overflowing.
inline int level_trunc(double x) {
    if (!(x >= -2147483648.0)) return INT_MIN;
    if (x >= 2147483647.0) return INT_MAX;
    return static_cast<int>(x);
}

// The steps that complete a level after its definition file: world map, lighting, path objects,
// sprites and grid.
void level_after_load(const char *map_path, uint8_t add_path_objects);
// Frees every level table that exists, without reports (a load that cannot go on).
void level_release_partial();
// The routine that level_end_process runs first; NULL for none.
void level_set_abort_cleanup(void (*cleanup)());
