// The world map file (objects placed by the level designer and the cells of the grid), the steps
// that complete a level after its definition file, and the release of a level.
#include <bit>
#include <cstdio>
#include <cstring>

#include "foundation/zr_io.h"
#include "level/level.h"
#include "platform/pl.h"

namespace {

// Turns a map file into a playable level and back again, and frees what a level holds.
// level_after_load allocates the grid tables, fills them with defaults, lets read_map lay the
// file's objects and cells over these, then appends the path objects and rebuilds the object grid.
// The byte converters fix the record layout that read_map and save_map share. The open map file is
// kept here, not in read_map, so that level_release_partial can close it when loading stops
// halfway.
ZR_IO_FILE *g_map_file = nullptr;
// Borrowed from read_map's caller, not copied: the path string must outlive the reading, since
// damaged() prints it.
const char *g_map_name = "";

constexpr uint32_t k_pause_ms = 3000;

void put16(uint8_t *p, int v) {
    p[0] = static_cast<uint8_t>(v & 0xFF);
    p[1] = static_cast<uint8_t>((v >> 8) & 0xFF);
}
// The cast restores the sign: bytes FF FF give 65535, which becomes -1.
int16_t get16(const uint8_t *p) {
    return static_cast<int16_t>(p[0] | (p[1] << 8));
}
void put32(uint8_t *p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
// The top byte is widened to unsigned first, because a value of 128 or more shifted by 24 would
// not fit a signed int.
uint32_t get32(const uint8_t *p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
// Stores the bit pattern low byte first, so the file does not depend on the machine's byte order
// and the value comes back exactly.
void put_double(uint8_t *p, double d) {
    const uint64_t bits = std::bit_cast<uint64_t>(d);
    for (int i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>(bits >> (8 * i));
}
double get_double(const uint8_t *p) {
    uint64_t bits = 0;
    for (int i = 0; i < 8; ++i) bits |= static_cast<uint64_t>(p[i]) << (8 * i);
    return std::bit_cast<double>(bits);
}

[[noreturn]] void damaged() {
    fatal_error("The map file is damaged : %s", g_map_name);
    level_end_process(0);
}

// A short read ends the process through damaged(), so callers can use the bytes without a check.
void read_exact(void *out, size_t n) {
    if (zr_io_fread(out, 1, n, g_map_file) != n) damaged();
}

// Reads the map into objects and world. Returns the last object index.
int read_map(const char *map_path, uint8_t add_path_objects) {
    g_map_name = map_path;
    g_map_file = zr_io_fopen(map_path, "rb");
    if (!g_map_file) {
        pl::sleep_ms(k_pause_ms);
        // A map that cannot be opened is not fatal: the cells keep the defaults of
        // reset_world_tables, and with 0 as the last index the path objects start at 1.
        return 0;
    }
    uint8_t b[8];
    read_exact(b, 2);
    int last = get16(b);
    int32_t saved_cell_size = 0;  // unknown
    // The first number tells the formats apart. The newer header has 8 bytes: the magic, a 4-byte
    // cell size and the last object index. In the old one this number is itself the last index,
    // and no cell size is known.
    if (last == LEVEL_MAP_MAGIC) {
        read_exact(b, 6);
        saved_cell_size = static_cast<int32_t>(get32(b));
        last = get16(b + 4);
    } else {
        std::fputs("Reading a map saved in the OLD format...\n", stdout);
        std::fflush(stdout);
        pl::sleep_ms(k_pause_ms);
    }
    // Objects 1..997 can exist; the path objects follow the map's.
    const int limit = LEVEL_LAST_CREATABLE - (add_path_objects ? g_object_path_count : 0);
    // Checked before any record is stored, as last indexes objects directly. With 10 path objects
    // the limit is 987, so the appended ones end at 997.
    if (last < 0 || last > limit) {
        fatal_error("Wrong number of objects in the map ( 0..%i ) -> %i", limit, last);
        level_end_process(0);
    }
    uint8_t record[LEVEL_OBJECT_FILE_SIZE];
    // last is an index, not a count: last + 1 records are stored, including one for object 0.
    for (int i = 0; i <= last; ++i) {
        read_exact(record, sizeof record);
        level_object_from_bytes(record, objects[i]);
    }
    // A saved cell size of 0 or less is no size: the positions stay as stored.
    if (saved_cell_size > 0) {
        const int c = g_level_params.cell_size;
        for (int i = 0; i <= last; ++i) {
            // Keeps each object at the same place within its cell when the cell size changes: x =
            // 96 saved with size 64 is 1.5 cells, and becomes 192 with size 128. The height y is
            // not scaled.
            objects[i].x = objects[i].x * c / saved_cell_size;
            objects[i].z = objects[i].z * c / saved_cell_size;
        }
    }
    read_exact(b, 4);
    const int rows = get16(b), cols = get16(b + 2);
    const int W = g_level_params.world_width, H = g_level_params.world_height;
    // A different size is only a warning; the part common to both grids is loaded, and cells the
    // file lacks keep their defaults.
    if (rows != H || cols != W) {
        std::fputs("WARNING!. Height or Size of the world\nhas changed.\n", stdout);
        std::fflush(stdout);
        pl::sleep_ms(k_pause_ms);
    }
    const int rows_read = rows < H ? rows : H;
    uint8_t cell_bytes[WORLD_CELL_FILE_SIZE];
    for (int r = 0; r < rows_read; ++r) {
        for (int c = 0; c < cols; ++c) {
            read_exact(cell_bytes, sizeof cell_bytes);
            WORLD_CELL cell;
            level_cell_from_bytes(cell_bytes, cell);
            // Tile 0 means no tile. The test comes before the width test below, so an undefined
            // tile is fatal even in a column that would be dropped.
            if (cell.tile != 0 &&
                (cell.tile < 1 || cell.tile > LEVEL_MAX_TILE_NUMBER || !tiles[cell.tile].defined)) {
                fatal_error("A tile number used in the map is not defined in the def file! -> %i", cell.tile);
                level_end_process(0);
            }
            // Columns past the world's width are read but not stored, so that the next row starts
            // at the right byte. With 12 saved columns and a width of 10, cells 10 and 11 of each
            // row are dropped.
            if (c < W) world[(size_t)r * W + c] = cell;
        }
    }
    // Clearing the pointer after the close keeps level_release_partial from closing the file a
    // second time.
    zr_io_fclose(g_map_file);
    g_map_file = nullptr;
    return last;
}

}  // namespace

// ---------------------------------------------------------------------------------------------

void level_cell_to_bytes(const WORLD_CELL &cell, uint8_t out[WORLD_CELL_FILE_SIZE]) {
    // Fields go out one by one, so struct padding never reaches the file: tile 2 bytes, reserved
    // 2, up 8, down 8, tint and brightness 1 each, 22 in all.
    put16(out + 0, cell.tile);
    out[2] = cell.reserved[0];
    out[3] = cell.reserved[1];
    for (int k = 0; k < 4; ++k) put16(out + 4 + 2 * k, cell.up[k]);
    for (int k = 0; k < 4; ++k) put16(out + 12 + 2 * k, cell.down[k]);
    out[20] = cell.tint;
    out[21] = cell.brightness;
}

void level_cell_from_bytes(const uint8_t in[WORLD_CELL_FILE_SIZE], WORLD_CELL &cell) {
    cell.tile = get16(in + 0);
    cell.reserved[0] = in[2];
    cell.reserved[1] = in[3];
    for (int k = 0; k < 4; ++k) cell.up[k] = get16(in + 4 + 2 * k);
    for (int k = 0; k < 4; ++k) cell.down[k] = get16(in + 12 + 2 * k);
    cell.tint = in[20];
    cell.brightness = in[21];
}

// A packed record of 59 bytes; the doubles start at the odd offset 29, so it cannot be overlaid
// with a struct. level_object_from_bytes must use the same offsets, or saved maps become
// unreadable.
void level_object_to_bytes(const LEVEL_OBJECT &o, uint8_t out[LEVEL_OBJECT_FILE_SIZE]) {
    put16(out + 0, o.sprite);
    put16(out + 2, o.sprite_bitmap);
    put16(out + 4, o.height);
    put16(out + 6, o.width);
    put16(out + 8, o.grid_width);
    out[10] = o.blend;
    out[11] = o.mirror_h;
    out[12] = o.mirror_v;
    for (int k = 0; k < 8; ++k) put16(out + 13 + 2 * k, o.extra[k]);
    put_double(out + 29, o.x);
    put_double(out + 37, o.y);
    put_double(out + 45, o.z);
    put16(out + 53, o.grid_col);
    put16(out + 55, o.grid_row);
    out[57] = o.tint;
    out[58] = o.brightness;
}

void level_object_from_bytes(const uint8_t in[LEVEL_OBJECT_FILE_SIZE], LEVEL_OBJECT &o) {
    o.sprite = get16(in + 0);
    o.sprite_bitmap = get16(in + 2);
    o.height = get16(in + 4);
    o.width = get16(in + 6);
    o.grid_width = get16(in + 8);
    o.blend = in[10];
    o.mirror_h = in[11];
    o.mirror_v = in[12];
    for (int k = 0; k < 8; ++k) o.extra[k] = get16(in + 13 + 2 * k);
    o.x = get_double(in + 29);
    o.y = get_double(in + 37);
    o.z = get_double(in + 45);
    o.grid_col = get16(in + 53);
    o.grid_row = get16(in + 55);
    o.tint = in[57];
    o.brightness = in[58];
}

// Needs world and tiles_obj allocated, and must run before read_map, whose cells it would wipe
// out.
void reset_world_tables() {
    for (int i = 0; i < g_anim_count; ++i) {
        g_anim_bitmaps[i].active = 1;
        g_anim_bitmaps[i].loops = -1;
        g_anim_bitmaps[i].owner = -1;
    }
    const size_t cells = (size_t)g_level_params.world_width * g_level_params.world_height;
    for (size_t i = 0; i < cells; ++i) {
        WORLD_CELL &c = world[i];
        std::memset(&c, 0, sizeof c);
        c.brightness = 15;
        tiles_obj[i].count = 0;
    }
    for (int i = 0; i < LEVEL_MAX_OBJECTS; ++i) Object_EStuff[i].sprite_bitmap = -1;
}

void level_after_load(const char *map_path, uint8_t add_path_objects) {
    const int W = g_level_params.world_width, H = g_level_params.world_height;
    const int64_t cells = (int64_t)W * H;
    const int64_t world_bytes = cells * (int64_t)sizeof(WORLD_CELL);
    const int64_t grid_bytes = cells * (int64_t)sizeof(GRID_ENTRY);
    // The size is worked out in 64 bits because alloc_named is given an int. A grid of 30000 by
    // 30000 cells exceeds that range and takes the same exit as a failed allocation.
    world = world_bytes <= INT32_MAX
                ? static_cast<WORLD_CELL *>(alloc_named(static_cast<int>(world_bytes), "world in load level"))
                : nullptr;
    if (!world) {
        fatal_error("Not enough memory for 'world'");
        level_end_process(0);
    }
    tiles_obj =
        grid_bytes <= INT32_MAX
            ? static_cast<GRID_ENTRY *>(alloc_named(static_cast<int>(grid_bytes), "tiles obj in load level"))
            : nullptr;
    if (!tiles_obj) {
        fatal_error("Not enough memory for 'tiles_obj'");
        level_end_process(0);
    }
    // Moving cells were checked against the size in force when their line was read; a later '@a'
    // or '@b' line may have made the world smaller.
    for (int i = 0; i < g_moving_cell_count; ++i) {
        const MOVING_CELL &m = mov_cell_index[i];
        if (m.z >= H || m.x >= W) {
            fatal_error("A moving cell is outside the world! -> z:%i x:%i", m.z, m.x);
            level_end_process(0);
        }
    }

    reset_world_tables();
    g_last_object = read_map(map_path, add_path_objects);

    for (int64_t i = 0; i < cells; ++i) {
        // Both values are combined as tint * 16 + brightness to choose a light row, so each must
        // stay in 0..15: tint 2 with brightness 20 would give 52, the row of tint 3 with
        // brightness 4.
        if (world[i].tint > 15) world[i].tint = 0;
        if (world[i].brightness > 15) world[i].brightness = 15;
    }

    if (add_path_objects) {
        for (int i = 0; i < g_object_path_count; ++i) {
            OBJECT_PATH &p = Ani_Objects_Index[i];
            const int index = ++g_last_object;
            LEVEL_OBJECT &o = objects[index];
            o.sprite = p.sprite;
            o.x = p.x[0];
            o.y = p.y[0];
            o.z = p.z[0];
            o.mirror_h = o.mirror_v = 0;
            o.tint = 0;
            o.brightness = 15;
            // From here on p.sprite holds the object's index instead of a sprite number. It must
            // follow the copy into o.sprite, and the loop must not run twice on the same paths.
            p.sprite = static_cast<int16_t>(index);
        }
    }
    for (int i = 1; i <= g_last_object; ++i) set_object_sprite(i);
    // Comes last, when positions are scaled and the path objects have been added.
    rebuild_object_grid(1);
}

// rows and columns are only written to the header, while the number of cells comes from
// g_level_params; they must agree with the world's height and width for read_map to find the rows.
// last is inclusive, as in read_map.
void save_map(const char *path, const WORLD_CELL *cells, int rows, int columns,
              const LEVEL_OBJECT *object_array, int last) {
    std::FILE *f = pl::fopen(path, "wb");
    if (!f) {
        fatal_error("Cant create map file!");
        level_end_process(0);
    }
    uint8_t head[8];
    put16(head, LEVEL_MAP_MAGIC);
    put32(head + 2, static_cast<uint32_t>(g_level_params.cell_size));
    put16(head + 6, last);
    std::fwrite(head, 1, sizeof head, f);
    uint8_t record[LEVEL_OBJECT_FILE_SIZE];
    for (int i = 0; i <= last; ++i) {
        level_object_to_bytes(object_array[i], record);
        std::fwrite(record, 1, sizeof record, f);
    }
    // The header buffer is reused; only its first 4 bytes are written this time.
    put16(head, rows);
    put16(head + 2, columns);
    std::fwrite(head, 1, 4, f);
    const size_t count = (size_t)g_level_params.world_width * g_level_params.world_height;
    uint8_t cell[WORLD_CELL_FILE_SIZE];
    for (size_t i = 0; i < count; ++i) {
        level_cell_to_bytes(cells[i], cell);
        std::fwrite(cell, 1, sizeof cell, f);
    }
    std::fclose(f);
}

namespace {

// Frees every level table. With missing_reported a table that is not there is reported, as the
// heap's free reports a NULL (a level being released was loaded); else it is passed over.
void release_tables(bool missing_reported) {
    // Takes the pointer by reference, so the global itself becomes null and not a copy.
    auto release = [missing_reported](auto *&table) {
        if (table || missing_reported) free_checked(table);
        table = nullptr;
    };
    release(tiles_obj);
    release(world);
    if (g_sprite_bitmap_index) {
        for (int i = 0; i < LEVEL_MAX_SPRITE_BITMAPS; ++i) {
            SPRITE_BITMAP &e = g_sprite_bitmap_index[i];
            // Entries that do not own their pixels just drop the pointer. This loop must precede
            // the release of g_sprite_bitmap_index, which holds the entries.
            if (e.owns_pixels) free_and_clear(e.pixels);
            e.pixels = nullptr;
        }
    }
    free_background();
    // A file whose size lines end it never made the tile buffer.
    free_and_clear(g_tile_buffer);
    g_tile_buffer_size = 0;
    release(Ani_Objects_Index);
    release(mov_cell_index);
    release(g_anim_bitmaps);
    release(g_sprite_bitmap_index);
    release(g_bitmap_index);
    release(Object_EStuff);
    release(objects);
    release(sprites);
    release(tiles);
}

}  // namespace

// Meant for a completely loaded level. A second call would pass null tables to free_checked, since
// the first one cleared them.
void free_level() {
    release_tables(true);
}

// For a load that stopped at an arbitrary point: the map file may still be open, and some tables
// may not exist yet.
void level_release_partial() {
    if (g_map_file) zr_io_fclose(g_map_file);
    g_map_file = nullptr;
    release_tables(false);
}
