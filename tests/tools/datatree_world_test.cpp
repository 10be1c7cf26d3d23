// The game's world as the program loads it: every sprite and tile the game uses is defined, every
// record kind of a level definition appears, and the level start renders to a picture.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>

#include "display/picture/zr_bit.h"
#include "display/picture/zr_pal.h"
#include "game/sim/sim.h"
#include "level/render/render3d.h"
#include "tests/tools/datatree_support.h"

using namespace dtt;

namespace {

constexpr int kCell = 4, kW = 100, kH = 31;

// The numbers of every sprite the game draws or creates objects with.
std::vector<int> game_sprites() {
    std::vector<int> s;
    for (int n = 1; n <= 13; ++n) s.push_back(n);
    for (int n = 15; n <= 24; ++n) s.push_back(n);
    for (int n = 30; n <= 65; ++n) s.push_back(n);
    for (int n : {70, 72, 74, 76, 78, 73, 75, 77, 79, 100, 159, 295, 296, 297, 298}) s.push_back(n);
    for (int n = 80; n <= 99; ++n) s.push_back(n);
    for (int n = 110; n <= 149; ++n) s.push_back(n);
    for (int n = 200; n <= 265; ++n) s.push_back(n);
    return s;
}

class World : public TreeTest {};

}  // namespace

TEST_F(World, BothLevelsLoadWithEverySpriteAndTileTheGameUses) {
    for (const char *level : {"level\\alien", "LEVEL\\WMENU"}) {
        std::string def = std::string(level) + ".def", map = std::string(level) + ".map";
        ASSERT_EQ(Load_Level(def.c_str(), map.c_str(), 1), 0) << level;
        EXPECT_TRUE(g_messages.empty()) << g_messages.front();
        EXPECT_EQ(g_level_params.world_width, kW);
        EXPECT_EQ(g_level_params.world_height, kH);
        EXPECT_EQ(g_level_params.cell_size, kCell);
        for (int t = 1; t <= 10; ++t) EXPECT_TRUE(tiles[t].defined) << "tile " << t;
        for (int n : game_sprites()) EXPECT_TRUE(sprites[n].defined) << "sprite " << n;
        // Plain shots take their kind from the sprite.
        EXPECT_EQ(sprites[20].extra[0], 0);
        EXPECT_EQ(sprites[21].extra[0], 0);
        // Words of the head-up display carry their layout.
        for (int n : {296, 297, 298}) EXPECT_GT(sprites[n].extra[2], 0) << n;
        EXPECT_GT(g_moving_cell_count, 0);
        EXPECT_GT(g_object_path_count, 0);
        EXPECT_GT(g_anim_count, 0);
        // Moving cells stay out of the columns that shots and bullets reach.
        for (int i = 0; i < g_moving_cell_count; ++i)
            EXPECT_TRUE(mov_cell_index[i].x < 21 || mov_cell_index[i].x > 54) << mov_cell_index[i].x;
        // The strip of bases is in the map as the game rebuilds it.
        const WORLD_CELL &base = world[(kH - 5) * kW + 31];
        EXPECT_EQ(base.tile, 3);
        EXPECT_EQ(base.up[0], -6);
        free_level();
        free_background();
    }
    // Every record kind and property of a definition file is used.
    const std::vector<uint8_t> *def = tree().get("LEVEL\\ALIEN.DEF");
    ASSERT_NE(def, nullptr);
    std::string text(def->begin(), def->end());
    std::set<char> kinds;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find("\r\n", at);
        ASSERT_NE(end, std::string::npos) << "every line ends with CR LF";
        std::string line = text.substr(at, end - at);
        EXPECT_LT(line.size(), 1000u);
        EXPECT_EQ(line.find('\t'), std::string::npos);
        if (!line.empty()) kinds.insert(line[0]);
        at = end + 2;
    }
    for (char k : std::string("@#$^><]%&*+")) EXPECT_TRUE(kinds.count(k)) << k;
    EXPECT_NE(text.find("!,"), std::string::npos) << "a stretched wall";
    EXPECT_NE(text.find(".PCX%"), std::string::npos) << "a blended bitmap";
    EXPECT_NE(text.find(".PCX#"), std::string::npos) << "an anchored bitmap";
}

// The level start of the game drawn through the 3-D view: background, stars, a planet, the bases,
// the formation of the first level and the ship, with the head-up display words.
TEST_F(World, LevelStartRendersToAPicture) {
    ASSERT_EQ(Load_Level("level\\alien.def", "level\\alien.map", 1), 0);
    ASSERT_EQ(load_transparency_tables("data\\transp.tab"), 1);
    ZR_BITMAP screen{};
    ZR_BIT_RECT r{0, 0, 320, 200};
    ASSERT_EQ(zr_bit_alloc(&screen, &r, 8), 1);
    screen.palette = zr_pal_load("DATA\\GAME.PAL");
    ASSERT_NE(screen.palette, nullptr);
    g_back_buffer = screen.pixels;
    set_view_size(199, 319);
    init_3d_engine();
    g_lighting.fog_start = 50;
    g_lighting.fog_factor = 0.0;
    g_lighting.face_lighting = g_lighting.sprite_lighting = 1;
    g_view.pitch = -(216 * 22) / 50;

    // The bases as the game rebuilds them at the level start.
    rebuild_bases();
    // Some time passes so that the animations run.
    for (int t = 0; t < 120; ++t) {
        update_animated_bitmaps(0.9);
        update_moving_cells(0.9);
        update_object_paths(0.9);
    }
    double home = 38 * kCell - 2.6;
    int ship = create_object(1, home, -10.0, (kH - 4) * kCell + 1.5);
    const char *rows[4] = {"ABCDEFGHIJ", "KLMNOPQRST", "UVWXYZABCD", "EFGHIJKLMN"};
    for (int l = 0; l < 4; ++l)
        for (int m = 0; m < 10; ++m) {
            double z = (kH - 10 + l) * kCell;
            int a = create_object(rows[l][m] - 25, (31.0 + 1.5 * m) * kCell, -10.0, z);
            objects[a].brightness = (uint8_t)std::clamp((int)(15 - ((kH - 7) * kCell - z) * 2 / 3), 4, 15);
        }
    int bullet = create_object(33, 36 * kCell, -9.5, (kH - 7) * kCell);
    int shot = create_object(20, home, -9.5, (kH - 6) * kCell);
    int mother = create_object(15, 32 * kCell, -11.0, (kH - 11) * kCell);
    EXPECT_GT(ship, 0);
    EXPECT_GT(bullet + shot + mother, 0);

    draw_background(home, 14.0);
    // A few stars and a planet as the frame drawing puts them.
    uint32_t seed = 7;
    for (int k = 0; k < 120; ++k) {
        seed = seed * 1103515245u + 12345u;
        int x = (seed >> 8) % 320, y = (seed >> 20) % 200;
        g_back_buffer[y * 320 + x] = (uint8_t)(31 - (seed >> 4) % 20);
    }
    draw_sprite_glyph(113, 112.0, 14.0, 0, 13, 0, sprites[113].height * 0.4, sprites[113].width * 0.4, 0, 0);
    render_3d_view(home, 14.0, 123.0, 0);
    // Head-up display words and the get-ready text.
    for (int n : {298, 297, 296}) {
        const SPRITE_DEF &s = sprites[n];
        draw_sprite_glyph(n, s.extra[0], s.extra[1], 0, 15, 0, s.height, s.width, 0, 0);
    }
    draw_sprite_text("012400", 40 - 12, 2, 0, 15, 0, 5, 4, 0, 0, 4);
    draw_sprite_text("3", sprites[297].extra[2] - 2, 2, 0, 15, 0, 5, 4, 0, 0, 4);
    for (int k = 0; k < 3; ++k) draw_sprite_glyph(295, 78 + 6 * k, 2, 0, 15, 0, 5, 5, 0, 0);
    draw_sprite_glyph(70, 2, 106, 0, 15, 0, sprites[70].height, sprites[70].width, 0, 0);
    draw_sprite_text("LEVEL 1", 80 - 7 * 8 / 2, 45, 0, 15, 0, 10, 10, 0, 0, 8);
    EXPECT_TRUE(g_messages.empty()) << g_messages.front();

    ASSERT_EQ(zr_bit_save(&screen, "world_start.pcx", nullptr, 0), 1);
    keep_picture("world_start.pcx");

    // The picture holds the game: the teal bases near the bottom, many colours, and the ship.
    std::set<uint8_t> colours(screen.pixels, screen.pixels + 320 * 200);
    EXPECT_GT(colours.size(), 60u);
    int teal = 0;
    for (int y = 120; y < 200; ++y)
        for (int x = 0; x < 320; ++x) {
            uint8_t c = screen.pixels[y * 320 + x];
            if (c >= 32 + 10 * 16 && c < 32 + 11 * 16) ++teal;
        }
    EXPECT_GT(teal, 500) << "the bases are on screen";
    // The damage stages of the bases and the rubble, as hits leave them.
    struct Stage {
        int column, tile, up;
    } stages[] = {{35, 4, -7}, {36, 9, -7}, {39, 5, -8}, {40, 10, -8}, {43, 2, -10}, {44, 7, -10}};
    for (const Stage &st : stages) {
        WORLD_CELL &c = world[(kH - 5) * kW + st.column];
        c.tile = (int16_t)st.tile;
        for (int k = 0; k < 4; ++k) c.up[k] = (int16_t)st.up;
    }
    for (int t = 0; t < 40; ++t) update_animated_bitmaps(0.9);
    draw_background(home, 14.0);
    render_3d_view(home, 14.0, 123.0, 0);
    ASSERT_EQ(zr_bit_save(&screen, "world_damage.pcx", nullptr, 0), 1);
    keep_picture("world_damage.pcx");
    EXPECT_TRUE(g_messages.empty()) << g_messages.front();

    // The main page of the menu over the frame: the cursor's line plain with its marker, the other
    // lines tinted and blended as the menu draws them.
    const char *lines[] = {"NEW GAME", "OPTIONS", "HI-SCORES", "HELP", "SOUND AND DISPLAY", "QUIT"};
    for (int i = 0; i < 6; ++i) {
        int len = (int)std::strlen(lines[i]), w = 14;
        if ((len - 1) * (w - 2) > 115) w = 115 / (len - 1) + 2;
        double x = 79 - (len * (w - 2)) / 2, y = 14 + 16 * i;
        bool cursor = i == 1;
        draw_sprite_text(lines[i], x, y, cursor ? 0 : 7, 15, cursor ? 0 : 2, 14.0, w, 0, 0, w - 2);
        if (cursor) draw_sprite_glyph(100, 65 - (len * (w - 2)) / 2, y, 0, 15, 0, 14, 14, 1, 0);
    }
    ASSERT_EQ(zr_bit_save(&screen, "world_menu.pcx", nullptr, 0), 1);
    keep_picture("world_menu.pcx");
    EXPECT_TRUE(g_messages.empty()) << g_messages.front();

    ZR_BITMAP back{};
    ASSERT_EQ(zr_bit_load(&back, "world_start.pcx", 0), 1);
    EXPECT_EQ(back.width, 320);
    EXPECT_EQ(back.height, 200);
    zr_bit_free(&back);
    free_3d_engine();
    zr_bit_free(&screen);
    g_back_buffer = nullptr;
}
