// The front end over the data tree, frame by frame as the main loop runs it: the attract cycle
// through its seven entries (three recorded demos among them) and back to the first demo, the
// menu opened by a key, a new game, a game over whose score enters the shipped table with its name
// entered, the table written and read back, the texts of another language, and the heap empty
// once the game's data are freed.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "display/zr_dsp.h"
#include "foundation/zr_io.h"
#include "foundation/zr_mem.h"
#include "input/zr_input.h"
#include "input/zr_play.h"
#include "platform/headless/hl.h"
#include "platform/headless/hl_display.h"
#include "platform/pl_input.h"
#include "tests/game/front_driver.h"
#include "tests/game/sim_support.h"
#include "tests/tools/datatree_support.h"

namespace {

std::vector<std::string> g_music;
std::vector<int> g_effects;

class FrontTree : public dtt::TreeTest {
  protected:
    void SetUp() override {
        dtt::TreeTest::SetUp();
        // The file layer keeps the settings file open from its first read until it ends.
        load_preferences();
        heap_start_ = zr_mem_get_allocated();
        game_seams_reset();
        g_game_seams.present_and_flip = [] {};
        g_game_seams.play_sound = [](int e) { g_effects.push_back(e); };
        g_game_seams.play_music = [](const char *name) { g_music.push_back(name); };
        g_game_seams.stop_music = [] {};
        g_music.clear();
        g_effects.clear();
        gs::reset_game_state();
        screen_.assign(320 * 200, 0);
        g_back_buffer = screen_.data();
        g_view = {319, 199, 160, 100, 0, 200, 166, 15, nullptr};
        g_game_screen = ZR_BITMAP{};
        g_game_screen.width = g_game_screen.w = 320;
        g_game_screen.height = g_game_screen.h = 200;
        g_game_screen.bpp = 8;
        g_game_screen.pixels = screen_.data();
        g_level_hooks.play_sound = [](int e) { g_effects.push_back(e); };
        game_init(0);
        for (int i = 0; i < 2; ++i)
            languages_[i] = ZR_LANG{nullptr, abbreviations_[i], nullptr, nullptr, i + 1, 0};
        entries_[0] = &languages_[0];
        entries_[1] = &languages_[1];
        list_ = ZR_LANG_LIST{2, 0, 1, entries_};
        g_languages = &list_;
        front_reset();
        g_flags.stars_on = g_flags.planets_on = 1;
    }
    void TearDown() override {
        if (g_picture_state) zr_flic_close(&g_picture);
        g_picture_state = 0;
        g_languages = nullptr;
        g_game_screen = ZR_BITMAP{};
        g_front = GAME_FRONT{};
        free_hiscore_names();
        free_game_messages();
        free_game_data();
        free_credits();
        game_seams_reset();
        dtt::TreeTest::TearDown();
        g_back_buffer = nullptr;
    }
    // Passes until the attract list moves on to the entry after `entry`; false after `limit`.
    bool run_until_next(fd::Driver &d, int pending, int limit) {
        const int32_t index = g_demo_index;
        for (int i = 0; i < limit; ++i) {
            if (g_picture_state) hl::advance(100);
            d.frame(pending);
            if (g_demo_index != index) return true;
        }
        return false;
    }
    int32_t heap_start_ = 0;
    std::vector<uint8_t> screen_;
    char abbreviations_[2][4] = {"ENG", "FRA"};
    ZR_LANG languages_[2] = {};
    ZR_LANG *entries_[2] = {};
    ZR_LANG_LIST list_{};
};

std::vector<uint8_t> read_disk(const char *name) {
    std::ifstream in(name, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST_F(FrontTree, TheAttractCycleTheMenuAGameTheHiScoresAndAnotherLanguage) {
    reload_texts_for_language();
    ASSERT_GT(game_message_count, 40);
    ASSERT_GT(game_credit_count, 0);
    const std::string english = game_message(21);
    fd::Driver d;

    // The attract mode starts on the recorded demo of level 1 with its get-ready text.
    g_front.attract_music = 1;
    g_front.attract_started = 1;
    Demo_Init();
    ASSERT_TRUE(dtt::g_messages.empty()) << dtt::g_messages.front();
    EXPECT_EQ(g_demo_index, 1);
    EXPECT_EQ(g_flags.attract_mode, 1);
    EXPECT_EQ(g_level_state.level, 1);
    EXPECT_EQ(g_level_state.get_ready, 1);
    EXPECT_EQ(get_ready_text(), std::string(game_message(22)) + " 1");
    EXPECT_EQ(g_music, std::vector<std::string>{"SND\\DEMOS.S3M"});
    const int32_t moves = g_demo.movement_count;
    EXPECT_GE(moves, 4000);
    const int lives = g_player.lives;
    const int32_t randoms = g_demo.random_count;
    int won = 0;
    GAME_DEMO last{};
    int play_ticks = 0;
    // Play ticks as the builder counts them: begun after the glide, and not the one that ends
    // the demo.
    bool playing = false;
    d.after_tick = [&] {
        if (last.done) return;
        play_ticks += playing && !g_demo.done;
        playing = !g_level_state.get_ready;
        last = g_demo;
    };
    for (int i = 0; i < 2000 && g_demo_index == 1; ++i) {
        d.frame(20);
        won |= g_level_state.level_won;
        ASSERT_EQ(g_player.lives, lives) << "the recorded pilot never dies";
    }
    ASSERT_EQ(g_demo_index, 2);
    EXPECT_EQ(won, 0);
    EXPECT_GE(d.ticks, moves);
    // The replay took every recorded move and every recorded random value, none missing.
    EXPECT_EQ(last.movement_index, moves);
    EXPECT_EQ(last.random_index, randoms);
    EXPECT_EQ(last.fallback_state, 1u);
    EXPECT_EQ(last.done, 1);
    EXPECT_EQ(play_ticks, moves);
    d.after_tick = [] {};

    // Entry 1: the menu level's background alone for 600 frame-ticks.
    EXPECT_EQ(g_flags.no_aliens, 1);
    EXPECT_EQ(g_level_def_name, "LEVEL\\WMENU.def");
    int frames = 0;
    for (; frames < 100 && g_demo_index == 2; ++frames) d.frame(19);  // f = 20
    EXPECT_EQ(frames, 30);

    // Entries 2 to 5: the recorded demos of levels 3 and 6, each followed by one of the two
    // animations, which play in place of frames at their own speed.
    for (const int level : {3, 6}) {
        SCOPED_TRACE(level);
        ASSERT_EQ(g_flags.no_aliens, 0);
        EXPECT_EQ(g_level_state.level, level);
        EXPECT_EQ(g_flags.attract_mode, 1);
        ASSERT_TRUE(run_until_next(d, 20, 2000));
        EXPECT_EQ(g_player.lives, lives) << "the recorded pilot never dies";
        ASSERT_EQ(g_picture_state, 1);
        const int pictures = d.pictures;
        ASSERT_TRUE(run_until_next(d, 1, 5000));
        EXPECT_GT(d.pictures - pictures, 10);
    }
    // Entry 6: the world's background for 450 frame-ticks, then the first demo again.
    EXPECT_EQ(g_flags.no_aliens, 1);
    EXPECT_EQ(g_flags.showing_countdown, 450.0f);
    ASSERT_TRUE(run_until_next(d, 9, 100));
    EXPECT_EQ(g_demo_index, 1);
    EXPECT_EQ(g_level_state.level, 1);
    EXPECT_EQ(g_flags.no_aliens, 0);
    EXPECT_EQ(g_level_state.get_ready, 1);
    EXPECT_EQ(g_music.size(), 1u) << "the attract music is asked for once per return";

    // A key opens the menu over the demo; Enter on the first line starts a game.
    d.any_input = true;
    d.frame(1);
    d.any_input = false;
    EXPECT_EQ(g_flags.menu_open, 1);
    EXPECT_EQ(g_flags.attract_mode, 1);
    for (int i = 0; i < 60 && g_flags.input_delay > 0.0f; ++i) d.frame(1);
    d.controls[CONTROL_ACTION8] = 0x80;
    d.frame(1);
    d.controls[CONTROL_ACTION8] = 0;
    EXPECT_EQ(g_flags.menu_open, 0);
    EXPECT_EQ(g_flags.attract_mode, 0);
    EXPECT_EQ(g_level_state.level, 1);
    EXPECT_EQ(g_level_state.get_ready, 1);
    EXPECT_EQ(get_ready_text(), std::string(game_message(22)) + " 1");
    EXPECT_EQ(g_player.lives, 3);
    EXPECT_TRUE(dtt::g_messages.empty()) << dtt::g_messages.front();

    // A game to its end: 6,000 points, then the last life lost.
    for (int i = 0; i < 20; ++i) d.frame(20);
    EXPECT_EQ(g_level_state.get_ready, 0);
    g_player.score = 6000;
    for (int life = 0; life < 3; ++life) {
        g_player.died = 1;
        d.frame(1);
    }
    EXPECT_EQ(g_player.lives, 0);
    EXPECT_EQ(g_front.game_over_countdown, 150.0f);
    for (int i = 0; i < 100 && !g_front.name_entry; ++i) d.frame(1);
    ASSERT_EQ(g_front.name_entry, 1);
    EXPECT_EQ(g_hiscores.edit_row, 8) << "below 7,500 and above 5,000: ninth";
    int rows[HISCORE_SHOWN];
    hiscore_shown_rows(rows);
    EXPECT_EQ(rows[4], 8) << "the edited row is shown fifth";
    // Four presses of fire take the three letters and the confirmation.
    for (int press = 0; press < 4; ++press) {
        for (int i = 0; i < 60 && g_flags.input_delay > 0.0f; ++i) d.frame(1);
        d.controls[CONTROL_FIRE] = 0x80;
        d.frame(1);
        d.controls[CONTROL_FIRE] = 0;
    }
    const std::vector<uint8_t> file = read_disk(HISCORE_FILE);
    ASSERT_EQ(file.size(), 80u);
    EXPECT_EQ(file[64] | file[65] << 8, 6000);
    EXPECT_EQ(file[56] | file[57] << 8, 7500);
    EXPECT_EQ(file[72] | file[73] << 8, 5000);
    EXPECT_FALSE(std::filesystem::exists("highscor.dat.tmp"));

    // Attract mode again with the menu open, and the table read back for the hi-score page.
    EXPECT_EQ(g_front.name_entry, 0);
    EXPECT_EQ(g_flags.menu_open, 1);
    EXPECT_EQ(g_flags.attract_mode, 1);
    EXPECT_EQ(g_music, (std::vector<std::string>{"SND\\DEMOS.S3M", "SND\\1.s3m", "SND\\HISCORE.S3M",
                                                 "SND\\DEMOS.S3M"}));
    load_hiscores();
    EXPECT_EQ(g_hiscores.score[8], 6000);
    // The page draws over the frame: the same frame without the menu differs in its rows.
    g_front.menu_page = MENU_HISCORES;
    g_flags.menu_open = 0;
    pl::crt_srand(5);
    d.frame(1);
    const std::vector<uint8_t> plain = screen_;
    g_flags.menu_open = 1;
    g_front.menu_idle = 1000.0f;
    pl::crt_srand(5);
    d.frame(1);
    EXPECT_EQ(g_front.menu_page, MENU_HISCORES);
    int changed = 0;
    for (size_t i = 0; i < plain.size(); ++i) changed += plain[i] != screen_[i];
    EXPECT_GT(changed, 500);
    EXPECT_TRUE(dtt::g_messages.empty()) << dtt::g_messages.front();

    // The About box from the tree's texts, and the help file through the desktop's opener.
    hl::script_dialog_answer(pl::id::ok);
    EXPECT_EQ(pl::win().run_dialog("AboutBox", g_zr_dsp_window, about_box_proc), 1);
    ASSERT_FALSE(hl::dialogs().empty());
    EXPECT_NE(hl::dialogs().back().caption.find("Zrvanto"), std::string::npos);
    char help[260] = {};
    zr_io_ini_get_string("Application", "HLPFile", help, sizeof help, GAME_TEXTS_FILE);
    g_help_file = help;
    ASSERT_EQ(g_help_file, "ZRVANTO.HTM");
    const size_t shell_calls = hl::shell_calls().size();
    hl::script_shell_result(42);
    EXPECT_EQ(show_help(110), 0);
    ASSERT_EQ(hl::shell_calls().size(), shell_calls + 1);
    EXPECT_EQ(hl::shell_calls().back().file, "ZRVANTO.HTM");
    EXPECT_TRUE(dtt::g_messages.empty()) << dtt::g_messages.front();

    // Another language: both files read again.
    list_.current = 1;
    reload_texts_for_language();
    EXPECT_NE(english, game_message(21));
    EXPECT_GT(game_credit_count, 0);

    // Everything given back.
    free_hiscore_names();
    free_game_messages();
    free_credits();
    free_game_data();
    if (objects) free_level();
    free_background();
    EXPECT_EQ(zr_mem_get_allocated(), heap_start_);
}

// Player 1's eighth control: Enter while the menu or the name entry is open, Up otherwise, bound
// again at every opening and closing.
TEST_F(FrontTree, PlayerOnesEighthControlFollowsWhatIsOpen) {
    ZR_PLAYER_CONFIG config{0};
    ASSERT_EQ(zr_play_init(&config), 1);
    ZR_PLAYER player{};
    ASSERT_EQ(zr_play_register(&player), 1);
    g_player1 = &player;
    // Which key, Up or Enter, now drives the eighth control.
    auto action8 = [&] {
        auto drives = [&](int code) {
            zr_input_set_key(static_cast<unsigned short>(code), 0x80);
            zr_play_update();
            const bool on = player.control[CONTROL_ACTION8] != 0;
            zr_input_set_key(static_cast<unsigned short>(code), 0);
            zr_play_update();
            return on;
        };
        const bool up = drives(pl::dik::up), enter = drives(pl::dik::return_);
        return up && !enter   ? std::string("up")
               : enter && !up ? std::string("enter")
                              : std::string("both or none");
    };
    auto settle = [](fd::Driver &d) {
        for (int i = 0; i < 60 && g_flags.input_delay > 0.0f; ++i) d.frame(1);
    };
    reload_texts_for_language();
    fd::Driver d;
    g_front.attract_started = 1;
    bind_player1_keys();
    Demo_Init();
    EXPECT_EQ(action8(), "up");
    d.any_input = true;  // the menu opens over the demo
    d.frame(1);
    d.any_input = false;
    ASSERT_EQ(g_flags.menu_open, 1);
    EXPECT_EQ(action8(), "enter");
    for (int i = 0; i < 60 && g_flags.menu_open; ++i) d.frame(20);  // closes by itself
    ASSERT_EQ(g_flags.menu_open, 0);
    EXPECT_EQ(action8(), "up");

    new_game();
    EXPECT_EQ(action8(), "up");
    settle(d);
    g_key_map[KEY_ESC] = 1;  // Esc in play opens the menu
    d.frame(1);
    ASSERT_EQ(g_flags.menu_open, 1);
    EXPECT_EQ(action8(), "enter");
    settle(d);
    g_key_map[KEY_ESC] = 1;  // and on the first page closes it
    d.frame(1);
    ASSERT_EQ(g_flags.menu_open, 0);
    EXPECT_EQ(action8(), "up");

    g_player.score = 60000;
    g_player.lives = 1;
    g_player.died = 1;
    d.frame(1);
    EXPECT_EQ(action8(), "up");
    for (int i = 0; i < 100 && !g_front.name_entry; ++i) d.frame(1);
    ASSERT_EQ(g_front.name_entry, 1);
    EXPECT_EQ(g_hiscores.edit_row, 0);
    EXPECT_EQ(action8(), "enter");
    for (int press = 0; press < 4; ++press) {
        settle(d);
        d.controls[CONTROL_ACTION8] = 0x80;
        d.frame(1);
        d.controls[CONTROL_ACTION8] = 0;
    }
    EXPECT_EQ(g_front.name_entry, 0);
    EXPECT_EQ(g_flags.menu_open, 1);
    EXPECT_EQ(action8(), "enter");
    EXPECT_TRUE(dtt::g_messages.empty()) << dtt::g_messages.front();
    g_player1 = nullptr;
    zr_play_remove(&player);
    zr_play_deinit();
}

}  // namespace
