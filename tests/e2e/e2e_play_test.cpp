// A game played through the whole program: a key opens the menu over the attract mode, Enter
// starts a game, the held arrow moves the ship, P pauses while the ticks go on, Ctrl+Shift+L skips
// the level, and the last life lost leads to the hi-score name entry.
#include "tests/e2e/e2e_support.h"

using namespace e2e;
namespace dik = pl::dik;

namespace {

using Play = Program;

TEST_F(Play, AGameFromTheMenuToTheNameEntry) {
    start_ok();
    run(500);
    ASSERT_EQ(g_flags.attract_mode, 1);
    ASSERT_EQ(g_flags.menu_open, 0);

    tap(dik::space);  // any input opens the menu
    ASSERT_EQ(g_flags.menu_open, 1);
    run(1500);
    tap(dik::return_);  // "New game", the first line
    ASSERT_EQ(g_flags.attract_mode, 0);
    EXPECT_EQ(g_flags.menu_open, 0);
    EXPECT_EQ(g_player.lives, 3);
    EXPECT_EQ(g_level_state.level, 1);
    run(4000);  // past the get-ready text

    const float x0 = g_player.x;
    hold(dik::left, true);
    run(400);
    hold(dik::left, false);
    run(100);
    EXPECT_LT(g_player.x, x0 - 1.0f) << "a held Left moves the ship left";

    // Paused: the ticks are still taken, the game stands still.
    key_message('P');
    run(50);
    ASSERT_EQ(g_flags.paused, 1);
    const float x1 = g_player.x;
    hold(dik::right, true);
    run(300);
    hold(dik::right, false);
    EXPECT_EQ(g_player.x, x1);
    EXPECT_LE(g_timing.pending_ticks.load(), 1);
    key_message('P');
    run(50);
    ASSERT_EQ(g_flags.paused, 0);

    // Ctrl+Shift+L: the next level.
    hl::set_key_down(pl::vk::control, true);
    hl::set_key_down(pl::vk::shift, true);
    key_message('L');
    run(50);
    hl::set_key_down(pl::vk::control, false);
    hl::set_key_down(pl::vk::shift, false);
    EXPECT_EQ(g_level_state.level_won, 1);
    for (int i = 0; i < 200 && g_level_state.level == 1; ++i) run(100);
    EXPECT_EQ(g_level_state.level, 2);
    run(4000);

    // The last life lost with a score that enters the table.
    g_player.score = 50000;
    g_player.lives = 1;
    g_player.died = 1;
    run(8000);
    EXPECT_EQ(g_front.name_entry, 1);
    EXPECT_GE(g_hiscores.edit_row, 0);
    EXPECT_TRUE(hl::boxes().empty()) << boxes();
}

}  // namespace

namespace {

TEST_F(Play, ANameEnteredIsInTheTableOfTheNextRun) {
    start_ok();
    run(300);
    tap(dik::space);
    run(1500);
    tap(dik::return_);
    run(4000);
    g_player.score = 76543;
    g_player.lives = 1;
    g_player.died = 1;
    for (int i = 0; i < 100 && !g_front.name_entry; ++i) run(100);
    ASSERT_EQ(g_front.name_entry, 1);
    const int row = g_hiscores.edit_row;
    ASSERT_GE(row, 0);
    // Up twice on each letter, then take it; the fourth press confirms.
    for (int letter = 0; letter < 4 && g_front.name_entry; ++letter) {
        // A short press, then long enough for the entry's input delay to pass.
        const auto press = [&](int key) {
            tap(key, 15);
            run(700);
        };
        if (letter < 3) {
            press(dik::up);
            press(dik::up);
        }
        press(dik::space);
    }
    for (int i = 0; i < 50 && g_front.name_entry; ++i) run(100);
    ASSERT_EQ(g_front.name_entry, 0) << "the entry was confirmed";
    close_and_finish();
    ASSERT_TRUE(quit);

    // The next run of the program finds the score and its name on disk.
    hl::display_reset();
    hl::input_reset();
    zr_dsp_reset_state();
    quit = false;
    sim_reset();
    front_reset();
    start_ok();
    load_hiscores();
    int found = -1;
    for (int i = 0; i < HISCORE_ROWS; ++i)
        if (g_hiscores.score[i] == 76543) found = i;
    ASSERT_GE(found, 0);
    EXPECT_STREQ(g_hiscores.name[found], "CCC");
    free_hiscore_names();
}

}  // namespace

namespace {

TEST_F(Play, TheMouseAndAJoystickOpenTheMenuFromTheAttractMode) {
    struct Case {
        const char *device;
        bool mouse;
    };
    for (const Case &c : {Case{"mouse", true}, Case{"joystick", false}}) {
        SCOPED_TRACE(c.device);
        SetUp();
        if (!c.mouse) hl::set_joysticks(1);
        start_ok();
        run(500);
        ASSERT_EQ(g_flags.menu_open, 0);
        if (c.mouse) {
            pl::input::MouseState m;
            m.buttons[0] = 0x80;
            hl::queue_mouse(m);
            run(30);
            hl::queue_mouse(pl::input::MouseState{});
        } else {
            pl::input::JoyState j;
            j.buttons[0] = 0x80;
            hl::queue_joystick(0, j);
            run(30);
            hl::queue_joystick(0, pl::input::JoyState{});
        }
        run(30);
        EXPECT_EQ(g_flags.menu_open, 1);
        close_and_finish();
        quit = false;
    }
}

}  // namespace

namespace {

// The game's own menu open in play, the menu bar's "Back to Game" picked with Enter: that Enter
// is the menu bar's and does not choose the game menu's first line (END GAME); once let go, the
// next Enter does.
TEST_F(Play, TheEnterThatPicksBackToGameStaysTheMenuBars) {
    ASSERT_NO_FATAL_FAILURE(start_new_game(300));
    key_message(pl::vk::escape);
    run(1500);
    ASSERT_EQ(g_flags.menu_open, 1);
    ASSERT_EQ(g_front.menu_page, MENU_MAIN);
    ASSERT_EQ(g_front.menu_cursor, 0);

    hl::menu_click(0);  // the Game popup, nothing highlighted
    ASSERT_TRUE(hl::menu_state().active);
    run(200);
    EXPECT_EQ(g_state.active, 0) << "the game waits while the menu bar is open";
    hold(dik::return_, true);
    hl::menu_key(pl::vk::down);  // the Language popup
    hl::menu_key(pl::vk::down);  // "&Back to Game"
    hl::menu_key(pl::vk::return_);
    ASSERT_FALSE(hl::menu_state().active);
    run(600);  // Enter still held
    EXPECT_EQ(g_state.active, 1);
    EXPECT_EQ(g_front.menu_page, MENU_MAIN);
    hold(dik::return_, false);
    run(300);
    EXPECT_EQ(g_front.menu_page, MENU_MAIN);
    tap(dik::return_);
    EXPECT_EQ(g_front.menu_page, MENU_END_GAME);
}

}  // namespace
