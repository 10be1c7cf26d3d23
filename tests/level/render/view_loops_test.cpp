// The rasterisers' fast loops against the plain per-pixel ones they stand in for: the game's world
// rendered at the design size, at 1280 x 800 and at an odd size, plain and with lit cells,
// mirrored and blended sprites, gives the same bytes through both; so do single level faces,
// walls and sprites over a table of sizes, steps and modes, on textures whose every row and
// column differs.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "tests/level/render/game_world.h"

namespace {

std::vector<uint8_t> frame(game_world::GameWorld &w, bool fast) {
    g_render_fast_loops = fast;
    std::memset(g_back_buffer, 0, w.screen.size());
    render_3d_view(w.cam_x, w.cam_y, w.cam_z, 0);
    g_render_fast_loops = true;
    return w.screen;
}

TEST(ViewLoops, TheGamesWorldRendersToTheSameBytesThroughBothLoops) {
    struct Size {
        int w, h;
    } sizes[] = {{320, 200}, {1280, 800}, {333, 217}};
    for (const Size &size : sizes)
        for (int variant = 0; variant < 2; ++variant) {
            SCOPED_TRACE(testing::Message() << size.w << " x " << size.h << " variant " << variant);
            game_world::GameWorld w(size.w - 1, size.h - 1);
            if (variant == 1) {
                // Lit cells, and sprites mirrored either way, blended and moved off centre.
                for (int i = 0; i < game_world::kWidth * game_world::kHeight; ++i)
                    w.cells[i].brightness = static_cast<uint8_t>(i % 16);
                for (int i = 1; i <= g_last_object; ++i) {
                    objects[i].mirror_h = static_cast<uint8_t>(i % 2);
                    objects[i].mirror_v = static_cast<uint8_t>(i % 3 == 0);
                    objects[i].blend = static_cast<uint8_t>(i % 5 == 0 ? 2 : 0);
                }
                w.cam_x -= 7.5;
            }
            std::vector<uint8_t> reference = frame(w, false);
            std::vector<uint8_t> fast = frame(w, true);
            size_t drawn = 0;
            for (uint8_t p : reference) drawn += p != 0;
            EXPECT_GT(drawn, reference.size() / 2);
            EXPECT_TRUE(fast == reference);
        }
}

// Renders through both loops into a cleared frame and compares.
void expect_same(game_world::GameWorld &w, const std::function<void()> &draw) {
    std::vector<uint8_t> out[2];
    for (int fast = 0; fast < 2; ++fast) {
        g_render_fast_loops = fast != 0;
        std::memset(w.screen.data(), 0x5A, w.screen.size());
        draw();
        out[fast] = w.screen;
    }
    g_render_fast_loops = true;
    EXPECT_TRUE(out[0] == out[1]);
}

TEST(ViewLoops, FacesWallsAndSpritesDrawTheSameBytesThroughBothLoops) {
    game_world::GameWorld w(1279, 799);
    // A texture of the caller's own: every texel differs from its neighbours in both directions.
    std::vector<uint8_t> texture(256 * 72);
    for (size_t i = 0; i < texture.size(); ++i)
        texture[i] = static_cast<uint8_t>(1 + (i % 256) * 3 + (i / 256) * 11);
    const uint8_t *light = w.tables[4].data() + 3 * 256;
    for (int lit = 0; lit < 2; ++lit)
        for (int width : {40, 300, 1279, 2000})
            for (int near : {0, 1}) {
                SCOPED_TRACE(testing::Message()
                             << "face width " << width << " near " << near << " lit " << lit);
                expect_same(w, [&] {
                    draw_level_face(-width / 3, 100, width, 700, 500, 300, 2000, 9000, 12 << 16, 30 << 16,
                                    texture.data(), near, lit ? light : nullptr);
                });
            }
    struct Wall {
        int top, bottom, height1, height2, near, stretch, anchor, transparent, blend;
    } walls[] = {
        {100, 116, 16, 16, 0, 0, 0, 0, 0},  // two texel rows a pixel, wrapping exactly
        {-50, 750, 32, 32, 0, 0, 0, 0, 0},  // taller than the view
        {10, 700, 64, 640, 1, 0, 0, 0, 0},  // perspective
        {200, 260, 32, 32, 0, 1, 0, 1, 0},  // stretched, transparent texels
        {300, 390, 8, 8, 0, 0, 1, 0, 2},    // anchored at the bottom, blended
        {0, 799, 3, 5, 1, 0, 1, 1, 1},      // many wraps
    };
    for (int lit = 0; lit < 2; ++lit)
        for (int sloped = 0; sloped < 2; ++sloped)
            for (const Wall &c : walls) {
                SCOPED_TRACE(testing::Message() << "wall " << c.top << ".." << c.bottom << " lit " << lit
                                                << " sloped " << sloped);
                // Level edges run row by row; sloped ones column by column. u runs backwards too.
                for (int32_t u2 : {200 << 16, 240 << 16, -3 << 16})
                    expect_same(w, [&] {
                        draw_wall_face(c.top, c.top + 20 * sloped, c.bottom, c.bottom - 30 * sloped, 5, 1200,
                                       900, 4000, 3 << 16, u2, c.height1, c.height2, texture.data(), c.near,
                                       c.transparent, c.blend, c.anchor, lit ? light : nullptr, c.stretch);
                    });
            }
    // A sprite without transparent edges, near enough to be magnified, mirrored either way.
    std::vector<uint8_t> opaque(16 * 16);
    for (size_t i = 0; i < opaque.size(); ++i) opaque[i] = static_cast<uint8_t>(1 + i * 5 % 250);
    w.sprite_bitmaps[2].width = w.sprite_bitmaps[2].height = 16;
    w.sprite_bitmaps[2].pixels = opaque.data();
    w.sprite_bitmaps[2].anim = -1;
    LEVEL_OBJECT &o = objects[1];
    o.sprite_bitmap = 2;
    for (int mirror = 0; mirror < 4; ++mirror)
        for (double distance : {8.0, 30.0, 120.0})
            for (int blend : {0, 3}) {
                SCOPED_TRACE(testing::Message()
                             << "sprite mirror " << mirror << " at " << distance << " blend " << blend);
                o.mirror_h = static_cast<uint8_t>(mirror & 1);
                o.mirror_v = static_cast<uint8_t>(mirror >> 1);
                o.blend = static_cast<uint8_t>(blend);
                o.z = w.cam_z - distance;
                expect_same(w, [&] {
                    draw_object_sprite(1, o.x + 1.3, w.cam_y, w.cam_z, 0, 1279, 100, -100, light);
                });
            }
}

}  // namespace
