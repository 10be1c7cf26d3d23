// The tree played by the game simulation: the game's own readers take the level table, the
// messages and credits of every language, and every level of the table plays in the world with a
// scripted pilot; a moment of play is drawn to a picture as the frame drawing does.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <set>

#include "display/picture/zr_bit.h"
#include "display/picture/zr_pal.h"
#include "game/front/front.h"
#include "level/render/render3d.h"
#include "tests/game/sim_support.h"
#include "tests/tools/datatree_support.h"

using namespace dtt;

namespace {

std::vector<int> g_sounds;

class Game : public TreeTest {
  protected:
    void SetUp() override {
        TreeTest::SetUp();
        g_sounds.clear();
        game_seams_reset();
        g_game_seams.present_and_flip = nullptr;
        g_game_seams.play_sound = [](int e) { g_sounds.push_back(e); };
        g_game_seams.stop_music = nullptr;
        gs::reset_game_state();
        screen_.assign(320 * 200, 0);
        g_back_buffer = screen_.data();
        g_view = {319, 199, 160, 100, 0, 200, 166, 15, nullptr};
        game_init(0);
        g_level_hooks.play_sound = [](int e) { g_sounds.push_back(e); };
    }
    void TearDown() override {
        free_game_data();
        free_credits();
        game_seams_reset();
        TreeTest::TearDown();
        g_back_buffer = nullptr;
    }
    void tick(int n) {
        for (int i = 0; i < n; ++i) {
            g_timing.tick_step = GAME_TICK_STEP;
            game_update();
            decay_analog_keys();
        }
    }
    // The frame as the game draws it: background, the 3-D view with the camera's lean.
    void draw_frame() {
        draw_background(g_level_state.cam_x, g_level_state.cam_y);
        double d = g_level_state.cam_x - g_level_state.cam_target;
        double lean_y = g_level_state.level_won ? 0 : -std::clamp(2.5 * d, -18.0, 18.0);
        double lean_z = g_level_state.level_won ? 0 : -std::abs(0.8333333 * d);
        double j = g_player.jump_height;
        render_3d_view(g_level_state.cam_x, g_level_state.cam_y + j + lean_y,
                       g_level_state.cam_z + j + lean_z, 0);
    }
    // Draws the frame and saves it as a picture file.
    void save_frame(const char *name) {
        draw_frame();
        save_frame_as_is(name);
    }
    // Rows of the screen whose pixels differ from `before`.
    std::vector<int> rows_changed(const std::vector<uint8_t> &before) const {
        std::vector<int> rows;
        for (int y = 0; y < 200; ++y)
            if (!std::equal(before.begin() + y * 320, before.begin() + y * 320 + 320,
                            screen_.begin() + y * 320))
                rows.push_back(y);
        return rows;
    }
    // Saves the screen as it stands.
    void save_frame_as_is(const char *name) {
        ZR_BITMAP shot{};
        ZR_BIT_RECT r{0, 0, 320, 200};
        ASSERT_EQ(zr_bit_alloc(&shot, &r, 8), 1);
        std::copy(screen_.begin(), screen_.end(), shot.pixels);
        shot.palette = zr_pal_load("DATA\\GAME.PAL");
        ASSERT_EQ(zr_bit_save(&shot, name, nullptr, 0), 1);
        zr_bit_free(&shot);
        keep_picture(name);
    }
    std::vector<uint8_t> screen_;
};

const char *const kAbbreviations[] = {"ENG", "FRA", "ESP", "DEU", "ITA", "POR"};

}  // namespace

TEST_F(Game, ReadsTheLevelTableMessagesAndCreditsOfEveryLanguage) {
    EXPECT_TRUE(g_messages.empty()) << g_messages.front();
    EXPECT_EQ(g_levels.count, 17);
    std::set<int> types;
    for (int l = 1; l < g_levels.count; ++l) types.insert(g_levels.type[l]);
    EXPECT_EQ(types, (std::set<int>{1, 2}));
    for (const char *abbr : kAbbreviations) {
        char file[300] = {};
        zr_io_ini_get_string("Messages", (std::string("Messages_") + abbr).c_str(), file, sizeof file,
                             "DATA\\TEXTS.TXT");
        free_game_messages();
        Load_Game_Messages(file);
        EXPECT_EQ(game_message_count, 47) << abbr;
        zr_io_ini_get_string("Messages", (std::string("Credits_") + abbr).c_str(), file, sizeof file,
                             "DATA\\TEXTS.TXT");
        free_credits();
        Load_Credits(file);
        EXPECT_GT(game_credit_count, 10) << abbr;
    }
    EXPECT_TRUE(g_messages.empty()) << g_messages.front();
}

// Every level of the table: the formation is placed in the world, the glide ends, and a pilot who
// sweeps the strip firing meets alien fire and scores, with no report from the engine or the game.
TEST_F(Game, EveryLevelPlaysInTheWorld) {
    std::set<int> bullets;
    for (int level = 1; level < g_levels.count; ++level) {
        g_level_state.level = level;
        g_level_state.world = 0;
        g_player = GAME_PLAYER{};
        g_player.lives = 3;
        g_player.jumps_left = 3;
        g_player.invulnerable = 1;
        start_level(g_view.maxx, g_view.maxy);
        ASSERT_TRUE(g_flags.level_loaded);
        EXPECT_GT(g_formation.count, 0) << level;
        int glide = 0;
        while (g_level_state.get_ready && glide < 5000) tick(1), ++glide;
        EXPECT_LT(glide, 5000) << level;
        if (level == 3) save_frame("world_rings.pcx");
        for (int t = 0; t < 1500 && !g_level_state.level_won; ++t) {
            g_key_map[0x39] = 1;
            g_key_map[(t / 150) % 2 ? 0x4B : 0x4D] = 1;
            g_key_map[(t / 150) % 2 ? 0x4D : 0x4B] = 0;
            tick(1);
            for (uint16_t o : g_pools.falling)
                if (!object_free(o) && objects[o].extra[0] <= 5) bullets.insert(objects[o].sprite);
            if (level == 1 && t == 700) save_frame("world_play.pcx");
        }
        EXPECT_GT(g_player.score, 0) << level;
        ASSERT_TRUE(g_messages.empty()) << "level " << level << ": " << g_messages.front();
    }
    EXPECT_GE(bullets.size(), 5u) << "the pilot meets most bullet kinds";
}

// The front end over the tree's first level: the get-ready text with the head-up display, the
// menu over the attract mode and the hi-score page, each checked against the same frame without
// the overlay in the region the overlay draws into.
TEST_F(Game, TheFrontEndDrawsOverTheFrameWhereItsTextsGo) {
    char file[300] = {};
    zr_io_ini_get_string("Messages", "Messages_ENG", file, sizeof file, "DATA\\TEXTS.TXT");
    Load_Game_Messages(file);
    g_flags.stars_on = g_flags.planets_on = 1;
    g_front = GAME_FRONT{};
    g_level_state.level = 1;
    g_player.lives = 3;
    g_player.jumps_left = 3;
    start_level(g_view.maxx, g_view.maxy);
    ASSERT_TRUE(g_messages.empty()) << g_messages.front();
    // Rows of the screen whose pixels differ between the frame with and without the overlay.
    auto changed_rows = [&](auto overlay) {
        pl::crt_srand(3);
        render_frame();
        const std::vector<uint8_t> plain = screen_;
        overlay();
        return rows_changed(plain);
    };
    const auto ready = changed_rows([] { update_overlay(2.0); });
    const auto row_of = [](double y) { return static_cast<int>(y * 166 / 100); };
    EXPECT_TRUE(std::count_if(ready.begin(), ready.end(),
                              [&](int y) { return y >= row_of(45) && y < row_of(55); }) > 0);
    save_frame_as_is("front_get_ready.png");

    g_flags.attract_mode = 1;
    g_flags.menu_open = 1;
    g_front.menu_idle = 1000.0f;
    const auto menu = changed_rows([] { run_menu(2.0); });
    EXPECT_GT(menu.size(), 40u);
    EXPECT_GE(menu.front(), row_of(14) - 2);
    save_frame_as_is("front_menu.png");

    load_hiscores();
    g_front.menu_page = MENU_HISCORES;
    const auto scores = changed_rows([] { draw_hiscores(); });
    EXPECT_GE(scores.front(), row_of(2) - 2);
    EXPECT_LE(scores.back(), row_of(23 + 19 * 4 + 15) + 2);
    save_frame_as_is("front_hiscores.png");
    free_hiscore_names();
    free_game_messages();
    g_front = GAME_FRONT{};
    g_flags.menu_open = 0;
    EXPECT_TRUE(g_messages.empty()) << g_messages.front();
}

// The German texts as the game reads and draws them: the words that need Ä, Ö, Ü or ß hold those
// letters wherever the game's sprite font draws them, and are spelt as German is spelt without
// them (AE, OE, UE, SS) wherever it does not; and every character of every German message and
// credit line draws a glyph of the world's sprite font.
TEST_F(Game, TheGermanTextsHoldTheirLettersAndDraw) {
    char file[300] = {};
    zr_io_ini_get_string("Messages", "Messages_DEU", file, sizeof file, "DATA\\TEXTS.TXT");
    Load_Game_Messages(file);
    zr_io_ini_get_string("Messages", "Credits_DEU", file, sizeof file, "DATA\\TEXTS.TXT");
    Load_Credits(file);
    std::vector<std::string> texts;
    for (int n = 0; n < game_message_count; ++n) texts.push_back(game_message(n));
    for (int n = 0; n < game_credit_count; ++n) texts.push_back(game_credits[n]);
    ASSERT_GT(texts.size(), 60u);

    g_level_state.level = 1;
    start_level(g_view.maxx, g_view.maxy);  // the world, its sprite font and the character map
    ASSERT_TRUE(g_flags.level_loaded);
    // The words in Latin-1: VORFÜHRUNG, ZURÜCK, GERÄT, FÜRS.
    const char *const words[] = {"VORF\xDCHRUNG",
                                 "ZUR\xDC"
                                 "CK",
                                 "GER\xC4T", "F\xDCRS"};
    for (const char *word : words) {
        std::string spelt;
        for (const unsigned char c : std::string(word)) {
            const bool drawn = g_sprite_font_map[c] != SPRITE_FONT_UNKNOWN;
            spelt += drawn       ? std::string(1, static_cast<char>(c))
                     : c == 0xC4 ? "AE"
                     : c == 0xD6 ? "OE"
                     : c == 0xDC ? "UE"
                     : c == 0xDF ? "SS"
                                 : std::string(1, static_cast<char>(c));
        }
        const bool found = std::any_of(texts.begin(), texts.end(), [&](const std::string &t) {
            return t.find(spelt) != std::string::npos;
        });
        EXPECT_TRUE(found) << "no German text holds " << spelt;
    }
    for (const std::string &t : texts) {
        for (const unsigned char c : t) {
            if (c == ' ') continue;
            std::fill(screen_.begin(), screen_.end(), 0);
            draw_sprite_char(c, 40.0, 40.0, 0, 15, 0, 10.0, 8.0, 0, 0);
            const auto drawn =
                std::count_if(screen_.begin(), screen_.end(), [](uint8_t p) { return p != 0; });
            EXPECT_GT(drawn, 6) << "character " << static_cast<int>(c) << " of " << t << " draws nothing";
        }
    }
    EXPECT_TRUE(g_messages.empty()) << g_messages.front();
    free_game_messages();
}

// Level 1 as play begins after the glide: the head-up display's row and the formation's top row
// do not meet. Rows are those whose pixels change when the formation is put in (against the
// frame without it) and when the display is drawn over the frame.
TEST_F(Game, TheFirstLevelsFormationStandsBelowTheHeadUpDisplay) {
    g_flags.stars_on = g_flags.planets_on = 0;
    g_level_state.level = 1;
    g_player.lives = 3;
    g_player.jumps_left = 3;
    start_level(g_view.maxx, g_view.maxy);
    ASSERT_TRUE(g_flags.level_loaded);
    while (g_level_state.get_ready) tick(1);
    struct Place {
        int object;
        double x, y, z;
    };
    std::vector<Place> formation;
    for (int i = 0; i < g_formation.count; ++i) {
        const int o = g_pools.aliens[i];
        if (!object_free(o)) formation.push_back({o, objects[o].x, objects[o].y, objects[o].z});
    }
    ASSERT_EQ(formation.size(), static_cast<size_t>(g_formation.aliens_left));
    for (const Place &p : formation) park_object(p.object);
    draw_frame();
    const std::vector<uint8_t> empty = screen_;
    for (const Place &p : formation) place_object(p.object, p.x, p.y, p.z);
    draw_frame();
    const std::vector<int> aliens = rows_changed(empty);
    const std::vector<uint8_t> frame = screen_;
    draw_hud();
    const std::vector<int> hud = rows_changed(frame);
    save_frame_as_is("level1_hud.png");
    ASSERT_FALSE(aliens.empty());
    ASSERT_FALSE(hud.empty());
    // The score, lives and jumps row: the first run of rows the display draws (the weapon icon
    // lies far below it).
    size_t run = 1;
    while (run < hud.size() && hud[run] == hud[run - 1] + 1) ++run;
    const int hud_bottom = hud[run - 1];
    EXPECT_LT(hud_bottom, 30);
    EXPECT_LT(hud_bottom, aliens.front()) << "the display reaches row " << hud_bottom
                                          << ", the formation's top row starts at row " << aliens.front();
}
