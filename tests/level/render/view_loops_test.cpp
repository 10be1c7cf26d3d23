// The rasterisers' fast loops, with and without byte shuffles, against the plain per-pixel ones
// they stand in for: the game's world rendered at the design size, at 1280 x 800 and at an odd
// size, plain and with lit cells, mirrored and blended sprites, gives the same bytes through all
// of them; so do single level faces, walls and sprites over a table of sizes, steps and modes, on
// textures whose every row and column differs.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <iterator>
#include <vector>

#include "tests/level/render/game_world.h"

namespace {

// The loop builds: the plain loops, the fast ones in their portable forms, the fast ones with
// shuffles where the processor has them.
struct Loops {
    bool fast, shuffles;
};
std::vector<Loops> loop_builds() {
    const bool shuffles = g_render_shuffles;
    std::vector<Loops> builds{{false, false}, {true, false}};
    if (shuffles) builds.push_back({true, true});
    return builds;
}

void use(const Loops &l) {
    g_render_fast_loops = l.fast;
    g_render_shuffles = l.shuffles;
}

std::vector<uint8_t> frame(game_world::GameWorld &w, const Loops &loops) {
    const bool shuffles = g_render_shuffles;
    use(loops);
    std::memset(g_back_buffer, 0, w.screen.size());
    render_3d_view(w.cam_x, w.cam_y, w.cam_z, 0);
    g_render_fast_loops = true;
    g_render_shuffles = shuffles;
    return w.screen;
}

TEST(ViewLoops, TheGamesWorldRendersToTheSameBytesThroughEveryLoop) {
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
            const std::vector<Loops> builds = loop_builds();
            std::vector<uint8_t> reference = frame(w, builds[0]);
            size_t drawn = 0;
            for (uint8_t p : reference) drawn += p != 0;
            EXPECT_GT(drawn, reference.size() / 2);
            for (size_t b = 1; b < builds.size(); ++b) {
                SCOPED_TRACE(testing::Message() << "shuffles " << builds[b].shuffles);
                EXPECT_TRUE(frame(w, builds[b]) == reference);
            }
        }
}

// Renders through every loop build into a frame of one colour and compares.
void expect_same(game_world::GameWorld &w, const std::function<void()> &draw) {
    const bool shuffles = g_render_shuffles;
    const std::vector<Loops> builds = loop_builds();
    std::vector<std::vector<uint8_t>> out;
    for (const Loops &l : builds) {
        use(l);
        std::memset(w.screen.data(), 0x5A, w.screen.size());
        draw();
        out.push_back(w.screen);
    }
    g_render_fast_loops = true;
    g_render_shuffles = shuffles;
    for (size_t b = 1; b < out.size(); ++b) {
        SCOPED_TRACE(testing::Message() << "shuffles " << builds[b].shuffles);
        EXPECT_TRUE(out[b] == out[0]);
    }
}

TEST(ViewLoops, FacesWallsAndSpritesDrawTheSameBytesThroughEveryLoop) {
    game_world::GameWorld w(1279, 799);
    // A texture of the caller's own: every texel differs from its neighbours in both directions.
    std::vector<uint8_t> texture(256 * 72);
    for (size_t i = 0; i < texture.size(); ++i)
        texture[i] = static_cast<uint8_t>(1 + (i % 256) * 3 + (i / 256) * 11);
    const uint8_t *light = w.tables[4].data() + 3 * 256;
    for (int lit = 0; lit < 2; ++lit)
        for (int width : {9, 14, 25, 40, 300, 1279, 2000})
            for (int near : {0, 1}) {
                SCOPED_TRACE(testing::Message()
                             << "face width " << width << " near " << near << " lit " << lit);
                // A floor (near edge below the far one) and a ceiling.
                for (int near_row : {500, 300})
                    expect_same(w, [&] {
                        draw_level_face(-width / 3, 100, width, 700, near_row, 800 - near_row, 2000, 9000,
                                        12 << 16, 30 << 16, texture.data(), near, lit ? light : nullptr);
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
        {120, 300, 32, 32, 0, 0, 1, 0, 0},  // anchored at the bottom
        {-40, 500, 16, 16, 0, 0, 0, 1, 0},  // transparent texels
        {50, 90, 64, 64, 0, 0, 1, 1, 3},    // anchored, transparent and blended
        {400, 420, 24, 24, 0, 0, 0, 0, 1},  // blended, texel 0 blended too
    };
    for (int lit = 0; lit < 2; ++lit)
        for (int sloped = 0; sloped < 2; ++sloped)
            for (const Wall &c : walls) {
                SCOPED_TRACE(testing::Message() << "wall " << c.top << ".." << c.bottom << " lit " << lit
                                                << " sloped " << sloped);
                // Level edges run row by row; sloped ones column by column. u runs backwards too,
                // and across more than a texel a pixel.
                for (int32_t u2 : {200 << 16, 240 << 16, -3 << 16, 255 << 16})
                    expect_same(w, [&] {
                        for (int x2 : {1200, 60})
                            draw_wall_face(c.top, c.top + 20 * sloped, c.bottom, c.bottom - 30 * sloped, 5,
                                           x2, 900, 4000, 3 << 16, u2, c.height1, c.height2, texture.data(),
                                           c.near, c.transparent, c.blend, c.anchor, lit ? light : nullptr,
                                           c.stretch);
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

// Sprites of every size from a tenth of their bitmap to ten times it, with transparent texels at
// their edges and inside, plain, lit and blended, mirrored either way, cut by clip columns and
// by the view's edges (the bottom right corner, where a block of sixteen pixels would pass the
// picture's end), narrow and wide.
TEST(ViewLoops, SpritesOfEverySizeDrawTheSameBytesThroughEveryLoop) {
    game_world::GameWorld w(319, 199);
    struct Bitmap {
        int w, h;
    } bitmaps[] = {{16, 16}, {70, 9}, {5, 40}, {48, 48}};
    std::vector<std::vector<uint8_t>> pixels;
    for (const Bitmap &b : bitmaps) {
        std::vector<uint8_t> p(static_cast<size_t>(b.w) * b.h);
        for (int y = 0; y < b.h; ++y)
            for (int x = 0; x < b.w; ++x)
                p[static_cast<size_t>(y) * b.w + x] = (x * 7 + y * 3) % 5 == 0 || x == 0 || y == b.h - 1
                                                          ? 0
                                                          : static_cast<uint8_t>(1 + (x * 13 + y * 29) % 250);
        pixels.push_back(std::move(p));
    }
    const uint8_t *light = w.tables[4].data() + 7 * 256;
    LEVEL_OBJECT &o = objects[1];
    for (size_t b = 0; b < std::size(bitmaps); ++b) {
        w.sprite_bitmaps[3].width = static_cast<int16_t>(bitmaps[b].w);
        w.sprite_bitmaps[3].height = static_cast<int16_t>(bitmaps[b].h);
        w.sprite_bitmaps[3].pixels = pixels[b].data();
        w.sprite_bitmaps[3].anim = -1;
        o.sprite_bitmap = 3;
        o.width = 8;
        o.height = 6;
        for (double distance : {5.0, 9.0, 20.0, 45.0, 110.0, 400.0})
            for (int mode = 0; mode < 3; ++mode)
                for (int mirror = 0; mirror < 4; ++mirror)
                    for (int place = 0; place < 3; ++place) {
                        SCOPED_TRACE(testing::Message() << "bitmap " << bitmaps[b].w << " x " << bitmaps[b].h
                                                        << " at " << distance << " mode " << mode
                                                        << " mirror " << mirror << " place " << place);
                        o.mirror_h = static_cast<uint8_t>(mirror & 1);
                        o.mirror_v = static_cast<uint8_t>(mirror >> 1);
                        o.blend = static_cast<uint8_t>(mode == 2 ? 2 : 0);
                        o.z = w.cam_z - distance;
                        // Near the centre, a little off it, and at the bottom right corner.
                        const double across[] = {0.0, 0.2, 156.0 / 198.0}, down[] = {0.1, 0.3, 105.0 / 164.0};
                        o.x = w.cam_x + across[place] * distance;
                        o.y = w.cam_y - down[place] * distance;
                        const uint8_t *row = mode == 1 ? light : g_lighting.default_light_row;
                        expect_same(w, [&] {
                            draw_object_sprite(1, w.cam_x, w.cam_y, w.cam_z, 0, 319, 100, -100, row);
                            draw_object_sprite(1, w.cam_x, w.cam_y, w.cam_z, 150.7, 171.2, 100, -100, row);
                        });
                    }
    }
}

// A tile buffer that ends where a page no one may read begins: the last texture rows of a wall
// that starts part-way into a row end with the buffer, and no loop reads past them (a read there
// ends the process).
TEST(ViewLoops, WallsAtTheTileBuffersEndReadNothingPastIt) {
    game_world::GameWorld w(319, 199);
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    const size_t rows = 64, bytes = rows * 256;
    const size_t span = (bytes + page - 1) / page * page;
    void *map = mmap(nullptr, span + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(map, MAP_FAILED);
    ASSERT_EQ(mprotect(static_cast<uint8_t *>(map) + span, page, PROT_NONE), 0);
    uint8_t *buffer = static_cast<uint8_t *>(map) + span - bytes;
    for (size_t i = 0; i < bytes; ++i) buffer[i] = static_cast<uint8_t>(1 + (i % 256) * 3 + (i / 256) * 11);
    uint8_t *const saved = g_tile_buffer;
    const int32_t saved_size = g_tile_buffer_size;
    g_tile_buffer = buffer;
    g_tile_buffer_size = static_cast<int32_t>(bytes);
    const int wall_height = g_level_params.wall_height;
    const uint8_t *light = w.tables[4].data() + 5 * 256;
    for (int column : {0, 32, 200, 250})
        for (int lit = 0; lit < 2; ++lit)
            for (int transparent = 0; transparent < 2; ++transparent) {
                SCOPED_TRACE(testing::Message() << "texture at column " << column << " lit " << lit
                                                << " transparent " << transparent);
                const uint8_t *texture = buffer + (rows - wall_height) * 256 + column;
                // Across the texture's columns up to the buffer's end, magnified and reduced.
                const int32_t last = (255 - column) << 16;
                for (int x2 : {300, 40, 12})
                    expect_same(w, [&] {
                        draw_wall_face(10, 10, 190, 190, 5, x2, 900, 900, 0, last, 32, 32, texture, 0,
                                       transparent, 0, 0, lit ? light : nullptr, 0);
                    });
            }
    g_tile_buffer = saved;
    g_tile_buffer_size = saved_size;
    munmap(map, span + page);
}

}  // namespace
