// Objects and the per-cell object grid. Every placed object is listed in each cell of its row that
// its sprite's width touches, so that the renderer can draw objects cell by cell in depth order.
#include "level/level.h"

namespace {

// A strip of columns in one grid row. It may lie partly or wholly outside the grid, so each cell
// has to pass inside() before it is used.
struct Footprint {
    int row, first_col, cells;
};

// The strip starts at the sprite's left edge. Of the two extra cells, one makes up for the
// remainder the division drops and one for a sprite that straddles a cell border. With cell_size
// 12, x 30 and width 20, the left edge is 20, so first_col is 1 and cells is 3: columns 1 to 3
// span 12 to 47.
Footprint footprint(double x, double z, int width) {
    const int c = g_level_params.cell_size;
    Footprint f;
    f.row = level_trunc(z / c);
    f.first_col = level_trunc((x - (width + 1) / 2) / c);
    f.cells = width / c + 2;
    return f;
}

bool inside(int row, int64_t col) {
    return row >= 0 && row < g_level_params.world_height && col >= 0 && col < g_level_params.world_width;
}

// Row-major lookup without a range check: call inside() first.
GRID_ENTRY &grid_at(int row, int64_t col) {
    return tiles_obj[(size_t)row * g_level_params.world_width + col];
}

// Every column and row of a grid fits the 16-bit fields, so a registration that lists the object
// anywhere is kept exactly; one far outside keeps the nearest end of the range.
int16_t clamp16(int v) {
    return static_cast<int16_t>(v < INT16_MIN ? INT16_MIN : v > INT16_MAX ? INT16_MAX : v);
}

// Walks the columns saved at registration, not those of the current position and width, because
// o.width may have changed since through set_object_sprite.
void unregister(int object) {
    LEVEL_OBJECT &o = objects[object];
    if (o.grid_col == LEVEL_GRID_UNREGISTERED) return;
    const int c = g_level_params.cell_size;
    const int cells = o.grid_width / c + 2;
    for (int k = 0; k < cells; ++k) {
        const int col = o.grid_col + k;
        if (!inside(o.grid_row, col)) continue;
        GRID_ENTRY &g = grid_at(o.grid_row, col);
        for (int i = 0; i < g.count; ++i) {
            if (g.object[i] != object) continue;
            // Closing the gap keeps the remaining objects in their order.
            for (int j = i + 1; j < g.count; ++j) g.object[j - 1] = g.object[j];
            --g.count;
            break;
        }
    }
    o.grid_col = LEVEL_GRID_UNREGISTERED;
}

// Does not look for an earlier listing, so the object must be unregistered first or it would be
// listed twice.
void register_object(int object) {
    LEVEL_OBJECT &o = objects[object];
    const Footprint f = footprint(o.x, o.z, o.width);
    for (int k = 0; k < f.cells; ++k) {
        // The first column of a position far outside the grid lies at the end of the int range.
        const int64_t col = (int64_t)f.first_col + k;
        if (!inside(f.row, col)) continue;
        GRID_ENTRY &g = grid_at(f.row, col);
        // A full cell leaves the object out, while its other cells still list it.
        if (g.count >= LEVEL_GRID_MAX) continue;
        g.object[g.count++] = static_cast<int16_t>(object);
    }
    o.grid_col = clamp16(f.first_col);
    o.grid_row = clamp16(f.row);
    o.grid_width = o.width;
}

}  // namespace

// Leaves the grid alone: after a change of width the cells match again only once place_object has
// run.
void set_object_sprite(int object) {
    LEVEL_OBJECT &o = objects[object];
    const int s = o.sprite;
    if (s < 0 || s >= LEVEL_MAX_SPRITES || !sprites[s].defined) {
        fatal_error("Sprite is NOT defined!!! -> %i", s);
        level_end_process(0);
    }
    const SPRITE_DEF &d = sprites[s];
    o.sprite_bitmap = d.sprite_bitmap;
    o.height = d.height;
    o.width = d.width;
    o.blend = d.blend;
    for (int k = 0; k < 8; ++k) o.extra[k] = d.extra[k];
}

int create_object(int sprite, double x, double y, double z) {
    const int index = g_last_object + 1;
    if (index >= LEVEL_LAST_CREATABLE + 1) {
        fatal_error("I cant create more objects\n\n");
        level_end_process(0);
    }
    LEVEL_OBJECT &o = objects[index];
    o.sprite = static_cast<int16_t>(sprite);
    set_object_sprite(index);
    // The slot may hold old values; this mark makes the unregister in place_object return at once.
    o.grid_col = LEVEL_GRID_UNREGISTERED;
    o.mirror_h = o.mirror_v = 0;
    o.tint = 0;
    o.brightness = 15;
    o.grid_width = o.width;
    g_last_object = index;
    place_object(index, x, y, z);
    return index;
}

// The old listing has to go before the new one overwrites the saved column, row and width that
// lead to it. The height y plays no part in the grid.
void place_object(int object, double x, double y, double z) {
    unregister(object);
    LEVEL_OBJECT &o = objects[object];
    o.x = x;
    o.y = y;
    o.z = z;
    register_object(object);
}

// Empties every cell, then lists objects from first upwards, so lower indices get the places in a
// crowded cell and objects below first are in none.
void rebuild_object_grid(int first) {
    const size_t cells = (size_t)g_level_params.world_width * g_level_params.world_height;
    for (size_t i = 0; i < cells; ++i) tiles_obj[i].count = 0;
    for (int i = first; i <= g_last_object; ++i) {
        LEVEL_OBJECT &o = objects[i];
        o.grid_width = o.width;
        // The lists are already empty, so there is nothing for unregister to remove.
        o.grid_col = LEVEL_GRID_UNREGISTERED;
        place_object(i, o.x, o.y, o.z);
    }
}

// Gives the object a sprite bitmap entry and an animation of its own, so it runs independently of
// the source. Arguments out of range change nothing.
void asign_animation_to_object(int object, int animation, int loops, int start_frame) {
    // Only animations of sprite bitmaps can drive an object's picture.
    if (object < 0 || object >= LEVEL_MAX_OBJECTS || animation < 0 || animation >= g_anim_count) return;
    const ANIM_BITMAP &source = g_anim_bitmaps[animation];
    if (source.kind != ANIM_KIND_SPRITE || start_frame < 0 || start_frame >= source.frame_count) return;
    OBJECT_ESTUFF &e = Object_EStuff[object];
    // Entries are taken on the first call only and reused later. With counts of 40 and 7, the
    // object gets bitmap 40 and animation 7, and the counts become 41 and 8.
    if (e.sprite_bitmap == -1) {
        e.sprite_bitmap = static_cast<int16_t>(g_sprite_bitmap_count);
        if (++g_sprite_bitmap_count >= LEVEL_MAX_SPRITE_BITMAPS) {
            fatal_error("Too many Sprite Bitmaps! ( asign_animation_to_object )");
            level_end_process(0);
        }
        e.anim = static_cast<int16_t>(g_anim_count);
        if (++g_anim_count >= LEVEL_MAX_ANIMS) {
            fatal_error("Too many animated Bitmaps! ( asign_animation_to_object )");
            level_end_process(0);
        }
    }
    e.loops = static_cast<int16_t>(loops);
    ANIM_BITMAP &a = g_anim_bitmaps[e.anim];
    // The copy must come first, since the lines below replace the fields that belong to this
    // object's run.
    a = source;
    a.kind = ANIM_KIND_SPRITE;
    a.active = 1;
    a.backward = 0;
    a.frame = static_cast<uint8_t>(start_frame);
    a.target = e.sprite_bitmap;
    a.loops = static_cast<int16_t>(loops);
    a.owner = static_cast<int16_t>(object);
    a.timer = a.delay[start_frame];
    const SPRITE_BITMAP &frame = g_sprite_bitmap_index[a.frame_entry[start_frame]];
    SPRITE_BITMAP &mine = g_sprite_bitmap_index[e.sprite_bitmap];
    // Shows the start frame at once, before the animation first advances.
    set_entry_look(mine, frame);
    mine.owns_pixels = 0;
    mine.anim = e.anim;
    mine.name[0] = 0;
    // A later set_object_sprite puts the sprite's own bitmap back here.
    objects[object].sprite_bitmap = e.sprite_bitmap;
}
