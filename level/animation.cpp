// World animation by elapsed time: animated bitmaps switch the look of an entry, moving cells raise
// and lower cell surfaces, object paths move objects along closed paths of key frames.
#include "level/level.h"

namespace {

// Each update routine walks its own global table once per call and keeps all progress in the
// records, so the tables must be loaded first and time passes only through dt. A bitmap animation
// copies a frame's look over its target entry, so whatever draws through that entry changes
// without being touched. Moving cells and object paths alternate between travelling and waiting.
// However large dt is, one call takes a record forward by at most one frame.
void count_down_loops(ANIM_BITMAP &a) {
    if (a.loops > 0) {
        --a.loops;
        if (a.owner >= 0 && a.owner < LEVEL_MAX_OBJECTS) Object_EStuff[a.owner].loops = a.loops;
    }
}

void show_frame(const ANIM_BITMAP &a) {
    const int entry = a.frame_entry[a.frame];
    if (a.kind == ANIM_KIND_BITMAP)
        set_entry_look(g_bitmap_index[a.target], g_bitmap_index[entry]);
    else
        set_entry_look(g_sprite_bitmap_index[a.target], g_sprite_bitmap_index[entry]);
}

}  // namespace

void set_entry_look(BITMAP_ENTRY &entry, const BITMAP_ENTRY &frame) {
    entry.offset = frame.offset;
    entry.has_transparent = frame.has_transparent;
    entry.blend = frame.blend;
    entry.anchor_bottom = frame.anchor_bottom;
}

// The pixel pointer is shared rather than the block duplicated, so a frame's pixels must outlive
// each entry that shows them.
void set_entry_look(SPRITE_BITMAP &entry, const SPRITE_BITMAP &frame) {
    entry.height = frame.height;
    entry.width = frame.width;
    entry.pixels = frame.pixels;
    entry.blend = frame.blend;
}

void update_animated_bitmaps(double dt) {
    for (int i = 0; i < g_anim_count; ++i) {
        ANIM_BITMAP &a = g_anim_bitmaps[i];
        if (!a.active) continue;
        const double t = a.timer - dt;
        if (t >= 0) {
            a.timer = t;
            continue;
        }
        const int last = a.frame_count - 1;
        const int next = a.backward ? a.frame - 1 : a.frame + 1;
        int frame;
        if (next > last) {
            if (a.ping_pong) {
                a.backward = 1;
                // Turning back skips the end frame so that it is not shown twice in a row: four
                // frames run 0, 1, 2, 3, 2, 1, 0.
                frame = last - 1 < 0 ? 0 : last - 1;
            } else {
                count_down_loops(a);
                // Loops that have run out hold the last frame: three frames with loops 2 show 0,
                // 1, 2, 0, 1, 2 and then stay on 2. A negative count is never lowered, so it wraps
                // to 0 endlessly.
                frame = a.loops == 0 ? last : 0;
            }
        } else if (next < 0) {
            a.backward = 0;
            // A ping-pong pass is counted here and not at the far end, so there and back costs one
            // loop.
            count_down_loops(a);
            // A single frame has no second frame to bounce to.
            frame = a.loops != 0 && a.frame_count > 1 ? 1 : 0;
        } else {
            frame = next;
        }
        a.frame = static_cast<uint8_t>(frame);
        show_frame(a);
        a.timer = a.delay[frame] - t;
    }
}

void update_moving_cells(double dt) {
    const int W = g_level_params.world_width;
    for (int i = 0; i < g_moving_cell_count; ++i) {
        MOVING_CELL &m = mov_cell_index[i];
        WORLD_CELL &cell = world[(size_t)m.z * W + m.x];
        if (m.wait != LEVEL_NOT_SET) {
            m.wait -= dt;
            // The test is strictly below zero, so even a delay of 0 spends a call here, and travel
            // to the next height starts on the call after.
            if (m.wait < 0) {
                m.wait = LEVEL_NOT_SET;
                m.frame = static_cast<uint8_t>((m.frame + 1) % m.frame_count);
            }
            continue;
        }
        // The first call only levels all four corners to the start heights; movement begins with
        // the next one.
        if (m.current_height == LEVEL_NOT_SET) {
            m.current_height = m.kind == 2 ? m.down : m.up;
            for (int k = 0; k < 4; ++k) {
                cell.up[k] = m.up;
                cell.down[k] = m.down;
            }
            continue;
        }
        const double target = m.height[m.frame];
        // Speed is in tenths of a height unit per time unit: speed 5 with dt 1 gives 0.5. The
        // height is kept as a double because the cell's whole numbers would lose such steps.
        const double step = m.speed[m.frame] * dt * 0.1;
        bool reached;
        if (m.current_height > target) {
            m.current_height -= step;
            reached = m.current_height <= target;
        } else {
            m.current_height += step;
            reached = m.current_height >= target;
        }
        if (reached) {
            // Overshoot is cut off: going from 10 to 15 in steps of 2 gives 12, 14, then 15
            // instead of 16.
            m.current_height = target;
            m.wait = m.delay[m.frame];
        }
        cell.tile = m.tile;
        if (m.kind == 0 || m.kind == 1) {
            const int16_t h = static_cast<int16_t>(level_trunc(m.current_height));
            for (int k = 0; k < 4; ++k) cell.up[k] = h;
        }
        if (m.kind == 0 || m.kind == 2) {
            const int span = m.up - m.down;
            const int16_t h = static_cast<int16_t>(level_trunc(m.current_height - span));
            for (int k = 0; k < 4; ++k) cell.down[k] = h;
            // Said once per cell: the message box would otherwise come back on every tick.
            if (span < 0 && !m.height_reported) {
                m.height_reported = 1;
                fatal_error("The height of a moving cell is wrong!");
            }
        }
    }
}

void update_object_paths(double dt) {
    for (int i = 0; i < g_object_path_count; ++i) {
        OBJECT_PATH &p = Ani_Objects_Index[i];
        const int object = p.sprite;
        if (object < 0 || object >= LEVEL_MAX_OBJECTS) continue;
        // Both 0 and the not-set value mean travelling; a finished wait is stored as 0, and the
        // object moves again on the following call.
        if (p.wait != 0.0 && p.wait != LEVEL_NOT_SET) {
            p.wait -= dt;
            if (p.wait < 0) p.wait = 0.0;
            continue;
        }
        p.time_left -= dt;
        const LEVEL_OBJECT &o = objects[object];
        if (p.time_left > 0) {
            place_object(object, o.x + p.vx[p.frame] * dt, o.y + p.vy[p.frame] * dt,
                         o.z + p.vz[p.frame] * dt);
            continue;
        }
        // The pause belongs to the leg just finished, so it must be read before the frame
        // advances. The modulo closes the path: with four key frames, leg 3 ends at key frame 0.
        p.wait = p.delay[p.frame];
        p.frame = static_cast<uint8_t>((p.frame + 1) % p.frame_count);
        p.time_left = p.seg_time[p.frame];
        // Placing the object exactly on the key frame removes the error that the small velocity
        // steps have added up.
        place_object(object, p.x[p.frame], p.y[p.frame], p.z[p.frame]);
    }
}
