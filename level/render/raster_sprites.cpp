// The scaled object sprite: projection, clipping, mirroring, blending, lighting and edge smoothing.
#include <algorithm>
#include <cstdint>

#include "level/level.h"
#include "level/render/render3d.h"

namespace {

// Steps of the last sprite drawn; a sprite one pixel wide or high keeps the previous step.
int64_t s_step_u = 0;
int64_t s_step_v = 0;

}  // namespace

void draw_object_sprite(int object, double cam_x, double cam_y, double cam_z, double clip_left,
                        double clip_right, double clip_top, double clip_bottom, const uint8_t *light_row) {
    if (object <= 0 || object >= LEVEL_MAX_OBJECTS || !objects || !g_back_buffer || !g_sprite_bitmap_index)
        return;
    const LEVEL_OBJECT &o = objects[object];
    double d = cam_z - o.z;
    if (!(d >= RENDER_NEAR_LIMIT)) return;
    if (o.sprite_bitmap < 0 || o.sprite_bitmap >= LEVEL_MAX_SPRITE_BITMAPS) return;
    const SPRITE_BITMAP &bitmap = g_sprite_bitmap_index[o.sprite_bitmap];
    if (!bitmap.pixels || bitmap.width <= 0 || bitmap.height <= 0) return;

    const int64_t centre = g_view.centre_x + render_trunc(g_view.hproj * (o.x - cam_x) / d);
    const int64_t bottom = g_view.centre_y - render_trunc(g_view.vproj * (o.y - cam_y) / d);
    const int64_t screen_h = render_trunc(o.height * g_view.vproj / d);
    const int64_t screen_w = render_trunc(o.width * g_view.hproj / d);
    if (screen_w <= 0 || screen_h <= 0) return;
    const int64_t left = centre - screen_w / 2;
    const int64_t top = bottom - screen_h;

    if (screen_w > 1) s_step_u = ((int64_t)bitmap.width << 16) / screen_w;
    if (screen_h > 1) s_step_v = ((int64_t)bitmap.height << 16) / screen_h;
    int64_t u0 = 0, du = s_step_u;
    int64_t v0 = 0, dv = s_step_v;
    if (o.mirror_h) {
        u0 = ((int64_t)bitmap.width << 16) - 100;
        du = -du;
    }
    if (o.mirror_v) {
        v0 = ((int64_t)bitmap.height << 16) - 100;
        dv = -dv;
    }

    const int64_t clip_r = std::min<int64_t>(render_trunc(clip_right), g_view.maxx);
    const int64_t clip_l = std::max<int64_t>(render_trunc(clip_left), 0);
    const int64_t clip_t = std::max<int64_t>(g_view.centre_y - render_trunc(g_view.vproj * clip_top / d), 0);
    const int64_t clip_b =
        std::min<int64_t>(g_view.centre_y - render_trunc(g_view.vproj * clip_bottom / d), g_view.maxy);
    const int64_t x_first = std::max(left, clip_l);
    const int64_t x_last = std::min(left + screen_w - 1, clip_r);
    const int64_t y_first = std::max(top, clip_t);
    const int64_t y_last = std::min(top + screen_h - 1, clip_b);
    if (x_first > x_last || y_first > y_last) return;

    const int bw = bitmap.width;
    const int bh = bitmap.height;
    const int64_t u_start = u0 + (x_first - left) * du;
    const uint8_t *blend_table = render_blend_table(o.blend);
    const bool lit = g_lighting.sprite_lighting && render_is_lit(light_row);
    const uint8_t *smooth_table = render_blend_table(1);
    const bool smooth = !blend_table && !lit && g_sprite_smoothing && smooth_table;
    const int64_t row_pitch = g_view.maxx + 1;

    int64_t v = v0 + (y_first - top) * dv;
    for (int64_t y = y_first; y <= y_last; ++y, v += dv) {
        const uint8_t *src = bitmap.pixels + (int64_t)std::clamp<int64_t>(v >> 16, 0, bh - 1) * bw;
        uint8_t *dst = g_back_buffer + y * row_pitch;
        int64_t u = u_start;
        // Pixels from the row's start whose u lies inside the bitmap, where the texel needs no
        // clamping; the plain loops below take the rest.
        int64_t x = x_first;
        if (g_render_fast_loops && !smooth) {
            const int64_t span = (int64_t)bw << 16;
            int64_t inside = 0;
            if (du > 0 && u >= 0 && u < span)
                inside = (span - u + du - 1) / du;
            else if (du < 0 && u >= 0 && u < span)
                inside = u / -du + 1;
            const int64_t x_end = std::min(x_last, x_first + inside - 1);
            if (blend_table) {
                for (; x <= x_end; ++x, u += du) {
                    uint8_t texel = src[u >> 16];
                    if (texel) dst[x] = blend_table[texel * 256 + dst[x]];
                }
            } else if (lit) {
#pragma GCC unroll 4
                for (; x <= x_end; ++x, u += du) {
                    uint8_t texel = src[u >> 16];
                    if (texel) dst[x] = light_row[texel];
                }
            } else {
#pragma GCC unroll 4
                for (; x <= x_end; ++x, u += du) {
                    uint8_t texel = src[u >> 16];
                    if (texel) dst[x] = texel;
                }
            }
        }
        if (blend_table) {
            for (; x <= x_last; ++x, u += du) {
                uint8_t texel = src[std::clamp<int64_t>(u >> 16, 0, bw - 1)];
                if (texel) dst[x] = blend_table[texel * 256 + dst[x]];
            }
        } else if (lit) {
            for (; x <= x_last; ++x, u += du) {
                uint8_t texel = src[std::clamp<int64_t>(u >> 16, 0, bw - 1)];
                if (texel) dst[x] = light_row[texel];
            }
        } else if (smooth) {
            // The first opaque texel after a transparent one is blended with what lies under it;
            // the last opaque one before a transparent one is redrawn blended with its right side.
            bool previous_opaque = false;
            uint8_t previous_texel = 0;
            for (; x <= x_last; ++x, u += du) {
                uint8_t texel = src[std::clamp<int64_t>(u >> 16, 0, bw - 1)];
                if (texel) {
                    dst[x] = previous_opaque ? texel : smooth_table[texel * 256 + dst[x]];
                    previous_texel = texel;
                    previous_opaque = true;
                } else {
                    if (previous_opaque && x > x_first)
                        dst[x - 1] = smooth_table[previous_texel * 256 + dst[x]];
                    previous_opaque = false;
                }
            }
        } else {
            for (; x <= x_last; ++x, u += du) {
                uint8_t texel = src[std::clamp<int64_t>(u >> 16, 0, bw - 1)];
                if (texel) dst[x] = texel;
            }
        }
    }
}
