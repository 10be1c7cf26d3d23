// The front end's flow: the menu pages with their ranges, wraps and actions, the volume bars,
// Esc and P, the get-ready text, the game over with the hi-score hand-over, and the attract
// cycle over the demo list.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tests/game/sim_support.h"

namespace {

int g_quits = 0;
std::vector<std::string> g_calls;

void count_quit() {
    ++g_quits;
}
// The fakes store the value as well as recording it, because the menu works from g_state: a step
// right from 0 has to find the 0 that the call before it set.
void fake_music_volume(int v) {
    g_calls.push_back("music " + std::to_string(v));
    g_state.music_volume = v;
}
void fake_sound_volume(int v) {
    g_calls.push_back("sound " + std::to_string(v));
    g_state.sound_volume = v;
}
// Switches between -2 and 50: any volume other than -2 becomes -2, and the level held before is
// not remembered.
int fake_toggle_music() {
    g_calls.push_back("toggle music");
    g_state.music_volume = g_state.music_volume == -2 ? 50 : -2;
    return 1;
}
int fake_toggle_effects() {
    g_calls.push_back("toggle effects");
    g_state.sound_volume = g_state.sound_volume == -2 ? 50 : -2;
    return 1;
}
int fake_fullscreen() {
    g_calls.push_back("fullscreen");
    return 1;
}

class FlowTest : public gs::SimTest {
  protected:
    void SetUp() override {
        gs::SimTest::SetUp();
        std::vector<std::string> lines;
        // Each message spells its own number, so the expected lines of a page show which messages
        // it picked.
        for (int i = 0; i < 47; ++i) lines.push_back("#M" + std::to_string(i));
        // Messages 24 and 26 need a run of dashes, since volume_bar reports an error for a text
        // without one. The eleven dashes here become "---*-------" at volume 40.
        lines[24] = "#Music -----------";
        lines[26] = "#Sound -----------";
        gs::put_text("DATA/MSG.TXT", lines);
        ASSERT_EQ(Load_Game_Messages("DATA\\MSG.TXT"), 1);
        front_reset();
        g_state.ready = 1;
        g_state.sound_active = 1;
        g_game_seams.set_music_volume = fake_music_volume;
        g_game_seams.set_sound_volume = fake_sound_volume;
        g_game_seams.toggle_music = fake_toggle_music;
        g_game_seams.toggle_effects = fake_toggle_effects;
        g_game_seams.toggle_fullscreen = fake_fullscreen;
        g_level_hooks.request_quit = count_quit;
        g_quits = 0;
        g_calls.clear();
        // Three startable showings of 100, 200 and 300 ticks after a comment line; the different
        // lengths tell a test which entry was started.
        gs::put_text("data/demos.dat", {"; the list", "$100 level\\alien.def", "$200 level\\alien.def",
                                        "$300 level\\alien.def"});
    }
    void TearDown() override {
        free_hiscore_names();
        free_game_messages();
        g_front = GAME_FRONT{};
        gs::SimTest::TearDown();
    }
    // One frame as the main loop runs it, with code pressed (0: none).
    void frame(int code = 0, double f = 2.0) {
        // The key is set before the three passes so that each can see it, and the frame's keys are
        // cleared last. The default of 2 ticks is what the driver's frame_ticks gives with one
        // tick pending. game_update is not called here, so the game itself stands still.
        if (code) hold(code);
        update_overlay(f);
        countdown_input_delay(f);
        update_lives_and_escape(f);
        clear_frame_keys();
    }
    // Opens a page directly, without the keys that lead to it. The idle count starts high so that
    // the menu does not close during the test, and the input delay is cleared so that the next key
    // counts at once.
    void menu_at(int page, int cursor) {
        g_flags.menu_open = 1;
        g_front.menu_page = page;
        g_front.menu_cursor = cursor;
        g_front.menu_idle = 1000.0f;
        g_flags.input_delay = 0.0f;
    }
    // A key such as Esc leaves an input delay behind (51 after it opens the menu). Clearing it
    // first lets a test send keys in successive frames.
    void press(int code) {
        g_flags.input_delay = 0.0f;
        frame(code);
    }
    std::vector<std::string> lines() {
        int first, last;
        return menu_lines(first, last);
    }
};

TEST_F(FlowTest, VolumeBarsPutTheirStarWithinTheText) {
    struct Case {
        const char *text;
        int volume;
        const char *bar;
    };
    // The star goes volume / 10 - 1 places after the first dash: 40 gives place 3, 10 and 19 both
    // give 0, and 100 gives 9, the last of ten. When that place lies past the end of the text, as
    // with 50 on a single dash, the text stays as it was. Texts are cut to 25 characters: a dash
    // at index 24 can still take the star, one at index 26 is gone.
    const std::vector<Case> cases = {
        {"Music ----------", 40, "Music ---*------"},
        {"Music ----------", 19, "Music *---------"},
        {"Music ----------", 10, "Music *---------"},
        {"Music ----------", 100, "Music ---------*"},
        {"Music -", 50, "Music -"},
        {"Sound ................-", 50, "Sound ................-"},
        {"abcdefghijklmnopqrstuvwx-", 10, "abcdefghijklmnopqrstuvwx*"},
        {"abcdefghijklmnopqrstuvwx-", 20, "abcdefghijklmnopqrstuvwx-"},
        {"abcdefghijklmnopqrstuvwxyz-", 10, "abcdefghijklmnopqrstuvwxy"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(volume_bar(c.text, c.volume, true), c.bar);
    }
    ASSERT_EQ(gs::g_messages.size(), 1u);  // the last: its '-' lies past the cut
    gs::g_messages.clear();
    // The last argument chooses whether the message speaks of music or of sound.
    volume_bar("no bar", 50, true);
    volume_bar("no bar", 50, false);
    EXPECT_EQ(gs::g_messages, (std::vector<std::string>{"Error: Cant find volume bar for music!",
                                                        "Error: Cant find volume bar for sound!"}));
}

TEST_F(FlowTest, PagesHoldTheirLinesAndTheCursorWrapsWithinTheSelectableRange) {
    start();
    g_flags.attract_mode = 1;
    struct Case {
        int page, first, last;
        std::vector<std::string> lines;
    };
    g_flags.planets_on = 1;
    g_flags.stars_on = 0;
    g_state.music_volume = 40;
    g_state.sound_volume = -1;
    const std::vector<Case> cases = {
        {0, 0, 5, {"M0", "M2", "M3", "M4", "M23", "M6"}},
        {1, 4, 5, {"M7", "M8", "M9", "", "M10", "M11"}},
        {3, 4, 5, {"M12", "M13", "M14", "", "M15", "M16"}},
        {4, 1, 3, {"", "M36", "M39", "M32"}},
        {6, 0, 5, {"Music ---*-------", "M43", "M28", "M31", "M30", "M32"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.page);
        // The cursor starts at 0, which lies before the range on pages 1, 3 and 4, so the frame
        // below has to move it to the first selectable line.
        menu_at(c.page, 0);
        int first, last;
        EXPECT_EQ(menu_lines(first, last), c.lines);
        EXPECT_EQ(first, c.first);
        EXPECT_EQ(last, c.last);
        frame();  // the cursor is held within the range
        EXPECT_EQ(g_front.menu_cursor, c.first);
        press(KEY_UP);
        EXPECT_EQ(g_front.menu_cursor, c.last);
        press(KEY_DOWN);
        EXPECT_EQ(g_front.menu_cursor, c.first);
    }
    // At 0 and below a message stands in place of the bar, and music and sound each have their own
    // three: 25, 45 and 46 against 27, 43 and 44.
    for (int v : {0, -1, -2}) {
        g_state.music_volume = g_state.sound_volume = v;
        menu_at(6, 0);
        const auto l = lines();
        EXPECT_EQ(l[0], v == 0 ? "M25" : v == -1 ? "M45" : "M46");
        EXPECT_EQ(l[1], v == 0 ? "M27" : v == -1 ? "M43" : "M44");
    }
    EXPECT_TRUE(gs::g_messages.empty());
}

TEST_F(FlowTest, EnterOnEachPageDoesItsAction) {
    start();
    g_flags.attract_mode = 1;
    menu_at(0, 5);
    press(KEY_ENTER);
    EXPECT_EQ(g_front.menu_page, MENU_QUIT);
    g_front.menu_cursor = 4;
    press(KEY_ENTER);
    EXPECT_EQ(g_quits, 1);
    menu_at(0, 1);
    press(KEY_SPACE);
    EXPECT_EQ(g_front.menu_page, MENU_OPTIONS);
    g_flags.stars_on = 2;  // a stored 2 turns off after one toggle
    g_front.menu_cursor = 2;
    press(KEY_ENTER);
    EXPECT_EQ(g_flags.stars_on, 0);
    press(KEY_ESC);
    EXPECT_EQ(g_front.menu_page, MENU_MAIN);
    EXPECT_EQ(g_front.menu_cursor, 1);

    menu_at(6, 0);
    g_state.music_volume = 100;
    // The arrows stop at the ends, while Enter at 100 goes round to 0. Right at 100 and left at 0
    // make no call either, which is why the recorded list below starts with "music 0" and goes
    // straight on to "music 10".
    press(KEY_RIGHT);
    EXPECT_EQ(g_state.music_volume, 100);
    press(KEY_ENTER);
    EXPECT_EQ(g_state.music_volume, 0);
    press(KEY_LEFT);
    EXPECT_EQ(g_state.music_volume, 0);
    press(KEY_RIGHT);
    EXPECT_EQ(g_state.music_volume, 10);
    g_front.menu_cursor = 1;
    // From -2, Enter goes through the toggle first, whose fake sets 50, and the volume is then set
    // to that 50. Both calls appear in the list.
    g_state.sound_volume = -2;
    press(KEY_ENTER);
    EXPECT_EQ(g_state.sound_volume, 50);
    g_front.menu_cursor = 2;
    press(KEY_ENTER);
    EXPECT_EQ(g_calls,
              (std::vector<std::string>{"music 0", "music 10", "toggle effects", "sound 50", "fullscreen"}));
    g_front.menu_cursor = 5;
    press(KEY_ENTER);
    EXPECT_EQ(g_front.menu_page, MENU_MAIN);
    EXPECT_EQ(g_front.menu_cursor, 4);

    // A new game from the attract mode.
    g_front.menu_cursor = 0;
    gs::g_sounds.clear();
    press(KEY_ENTER);
    EXPECT_EQ(g_flags.attract_mode, 0);
    EXPECT_EQ(g_flags.menu_open, 0);
    EXPECT_EQ(g_player.lives, 3);
    EXPECT_EQ(g_level_state.level, 1);
    EXPECT_EQ(g_level_state.get_ready, 1);
    EXPECT_EQ(get_ready_text(), "M22 1");
    // Changing the world alone changes both parts of the text: world 12 has message 41 in place of
    // 22, followed by its own number.
    g_level_state.world = 12;
    EXPECT_EQ(get_ready_text(), "M41 12");
}

TEST_F(FlowTest, EscPausesPlayAndResumesItAndTheLastLifeEndsInTheMenuOverTheAttractMode) {
    start();
    g_flags.attract_mode = 0;
    g_player.lives = 3;
    frame(KEY_ESC);
    EXPECT_EQ(g_flags.menu_open, 1);
    EXPECT_EQ(g_flags.paused, 1);
    EXPECT_EQ(g_flags.input_delay, 51.0f);
    // From here the keys go through press, since the delay left by the first Esc is still running.
    press(KEY_ESC);
    EXPECT_EQ(g_flags.menu_open, 0);
    EXPECT_EQ(g_flags.paused, 0);

    // P resumes a pause.
    g_flags.paused = 1;
    press(KEY_P);
    EXPECT_EQ(g_flags.paused, 0);

    g_player.died = 1;
    // A death with two lives left costs one and play goes on. The next death, with one life left,
    // starts the game over countdown.
    g_player.lives = 2;
    frame();
    EXPECT_EQ(g_player.lives, 1);
    EXPECT_EQ(g_front.game_over_countdown, 0.0f);
    g_player.died = 1;
    g_player.score = 50;  // below the defaults: no entry
    frame();
    EXPECT_EQ(g_front.game_over_countdown, 150.0f);
    EXPECT_EQ(g_flags.paused, 1);
    int frames = 0;
    // The countdown of 150 falls by 2 a frame and so takes 75 frames. The limit of 200 ends the
    // loop if the countdown never reaches 0.
    while (g_front.game_over_countdown > 0.0f && frames < 200) {
        frame();
        ++frames;
    }
    EXPECT_EQ(frames, 75);
    EXPECT_EQ(g_flags.attract_mode, 1);
    EXPECT_EQ(g_flags.menu_open, 1);
    EXPECT_EQ(g_front.menu_page, MENU_MAIN);
    EXPECT_EQ(gs::g_music.back(), "SND\\DEMOS.S3M");
    EXPECT_EQ(g_hiscores.loaded, 0);
}

TEST_F(FlowTest, EachMenuKeyAndTheGameOverPlayTheirOwnEffect) {
    start();
    g_flags.attract_mode = 0;
    g_player.lives = 1;
    gs::g_sounds.clear();
    frame(KEY_ESC);  // the menu opens
    press(KEY_DOWN);
    press(KEY_UP);
    menu_at(6, 0);
    press(KEY_RIGHT);  // the music volume
    press(KEY_ENTER);
    press(KEY_ESC);  // back to the main page
    press(KEY_ESC);  // the menu closes
    EXPECT_EQ(g_flags.menu_open, 0);
    // One life is left, so this death is the game over, and the score of 50 is too low for a name
    // entry.
    g_player.died = 1;
    g_player.score = 50;
    frame();
    EXPECT_EQ(g_front.game_over_countdown, 150.0f);
    // One effect for each of the seven keys in the order pressed, then the game over. A volume
    // step sounds like Enter, and Esc sounds the same whether it opens the menu, leaves a page or
    // closes the menu.
    EXPECT_EQ(gs::g_sounds, (std::vector<int>{SND_ESC_KEY, SND_MENU_CHANGE, SND_MENU_CHANGE, SND_MENU_ENTER,
                                              SND_MENU_ENTER, SND_ESC_KEY, SND_ESC_KEY, SND_GAME_OVER}));
}

TEST_F(FlowTest, AGameOverWithAHighScoreEntersTheNameAndReturnsToTheAttractMode) {
    start();
    g_flags.attract_mode = 0;
    g_player.lives = 1;
    g_player.died = 1;
    g_player.score = 6000;
    frame();
    // 75 frames of 2 ticks use up the countdown of 150, after which the name entry takes over from
    // the game over text. The score of 6000 earns the top row.
    for (int i = 0; i < 75; ++i) frame();
    ASSERT_EQ(g_front.name_entry, 1);
    EXPECT_EQ(g_hiscores.edit_row, 0);
    // Four spaces and one more frame complete the entry; the hi-score file is then written and the
    // attract mode returns with its menu open.
    for (int i = 0; i < 4; ++i) press(KEY_SPACE);
    frame();
    EXPECT_EQ(g_front.name_entry, 0);
    EXPECT_EQ(g_flags.attract_mode, 1);
    EXPECT_EQ(g_flags.menu_open, 1);
    EXPECT_EQ(zt::read_file(HISCORE_FILE).size(), 80u);
}

TEST_F(FlowTest, AnyKeyInAttractModeOpensTheMenuAndIdleFramesCloseIt) {
    Demo_Init();
    ASSERT_EQ(g_flags.attract_mode, 1);
    frame(KEY_A);  // mouse and joystick input arrive as key 0x1E
    EXPECT_EQ(g_flags.menu_open, 1);
    // Opened over the attract mode the menu does not pause, unlike the one that Esc opens during
    // play.
    EXPECT_EQ(g_flags.paused, 0);
    int frames = 0;
    while (g_flags.menu_open && frames < 1000) {
        frame();
        ++frames;
    }
    EXPECT_EQ(g_flags.menu_open, 0);
    // About 1000 idle ticks at 2 a frame. The range leaves room for a frame or two at either edge
    // of the count, and the loop's limit of 1000 frames ends a menu that stays open.
    EXPECT_GE(frames, 500);
    EXPECT_LE(frames, 502);
}

TEST_F(FlowTest, TheDemoListCyclesItsEntriesAndAShowingLastsItsFrameTicks) {
    std::vector<float> durations;
    // Five starts on a list of three: the fourth begins again at the first entry.
    for (int i = 0; i < 5; ++i) {
        Demo_Init();
        durations.push_back(g_flags.showing_countdown);
    }
    EXPECT_EQ(durations, (std::vector<float>{100, 200, 300, 100, 200}));
    g_demo_index = 7;  // past the end: entry 0
    Demo_Init();
    EXPECT_EQ(g_flags.showing_countdown, 100.0f);

    // With a single entry the showing that follows is the same one again, so its countdown starts
    // anew at 250.
    gs::put_text("data/demos.dat", {"$250 level\\alien.def"});
    Demo_Init();
    int frames = 0;
    // The countdown falls while a showing runs, so a rise from one frame to the next marks a new
    // start. At 2 ticks a frame, 250 ticks end in frame 125. before takes its new value after the
    // comparison, in the loop's own step.
    for (float before = g_flags.showing_countdown; frames < 300; before = g_flags.showing_countdown) {
        update_overlay(2.0);
        ++frames;
        if (g_flags.showing_countdown > before) break;  // the next showing started
    }
    EXPECT_EQ(frames, 125);
    EXPECT_TRUE(gs::g_messages.empty());
}

TEST_F(FlowTest, DemoListLinesAndListsWithoutAStartableEntry) {
    struct Case {
        const char *line;
        int entry;
        int kind;
        float duration;
        const char *name;
    };
    const std::string long_name(80, 'N');
    // The first character decides the kind: # a recorded demo, $ a showing with its ticks, @ a
    // picture, whose duration is 1. A line without a name is refused, even if its number and the
    // space after it are there, as in "$600 ".
    const std::vector<Case> cases = {
        {"#LEVEL\\LEVEL01.DEM", 1, DEMO_RECORDED, 0.0f, "LEVEL\\LEVEL01.DEM"},
        {"$600 LEVEL\\WMENU.DEF", 1, DEMO_SHOWING, 600.0f, "LEVEL\\WMENU.DEF"},
        {"@DATA\\INTRO.FLI", 1, DEMO_PICTURE, 1.0f, "DATA\\INTRO.FLI"},
        {"; comment", 0, 0, 0.0f, ""},
        {"$60", 0, 0, 0.0f, ""},
        {"$600 ", 0, 0, 0.0f, ""},
        {"#", 0, 0, 0.0f, ""},
        {"", 0, 0, 0.0f, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        DEMO_ENTRY e;
        ASSERT_EQ(demo_parse_entry(c.line, e), c.entry);
        // For a refused line the remaining columns are fillers, and e is not looked at.
        if (!c.entry) continue;
        EXPECT_EQ(e.kind, c.kind);
        EXPECT_EQ(e.duration, c.duration);
        EXPECT_EQ(e.name, c.name);
    }
    DEMO_ENTRY e;
    // A name of 80 characters comes through whole; the parser must not shorten it.
    ASSERT_EQ(demo_parse_entry("@" + long_name, e), 1);
    EXPECT_EQ(e.name, long_name);

    // Only pictures while the menu is open: an empty showing, nothing loaded.
    gs::put_text("data/demos.dat", {"@DATA\\INTRO.FLI", "@DATA\\ORBIT.FLC"});
    g_flags.menu_open = 1;
    Demo_Init();
    EXPECT_EQ(g_flags.showing_countdown, 100.0f);
    EXPECT_EQ(g_flags.level_loaded, 0);
    // Pictures that do not open are skipped the same way.
    g_flags.menu_open = 0;
    Demo_Init();
    EXPECT_EQ(g_flags.showing_countdown, 100.0f);
    EXPECT_EQ(g_front.picture_active, 0);

    gs::put_text("data/demos.dat", {"; nothing"});
    // A list of comments alone counts as empty and is reported, unlike the list of pictures above,
    // which ends in an empty showing.
    Demo_Init();
    EXPECT_EQ(gs::g_messages.back(), "Error: There should be at least 1 demo is demos.dat!");
}

TEST_F(FlowTest, AnEntryReportedAsFatalStartsNoOtherEntry) {
    const uint8_t moves[1] = {0};
    // The file is well formed except for its level number, 9, which the reader rejects by name.
    gs::put("LEVEL/BAD.DEM", demo_file_bytes(9, moves, 1, nullptr, 0));
    struct Case {
        const char *what;
        const char *entry;
        const char *message;
    };
    const Case cases[] = {
        {"a recorded demo that does not open", "#LEVEL\\NONE.DEM", "Error: Cant open demo file"},
        {"a damaged recorded demo", "#LEVEL\\BAD.DEM",
         "Error: Wrong level number in the demo file: 9 (LEVEL\\BAD.DEM)"},
        {"a showing whose level does not open", "$100 level\\none.def",
         "Error: Error opening the level file : level\\none.def"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A startable showing follows the failing entry.
        gs::put_text("data/demos.dat", {c.entry, "$200 level\\alien.def"});
        // Starts the list at the failing entry. If the search went on to the second one, its level
        // would be loaded and the countdown would stand at 200, which the checks below exclude.
        g_demo_index = 0;
        gs::g_messages.clear();
        Demo_Init();
        EXPECT_EQ(gs::g_messages, std::vector<std::string>{c.message});
        EXPECT_EQ(g_flags.level_loaded, 0);
        EXPECT_EQ(g_flags.showing_countdown, 0.0f);
        EXPECT_EQ(g_level_state.level_started, 0);
    }
}

TEST_F(FlowTest, OverlayTextsKeepTheirHeightWhenALongTextNarrowsThem) {
    enum Kind { PAUSED, GAME_OVER, EXTRA_LIFE, GET_READY };
    struct Case {
        const char *what;
        Kind kind;
        const char *text;  // the message: get-ready adds " 1"
        int height;
        int width;  // the character width the layout gives
    };
    // A character advances by its width less 2. If the whole text would pass 125 pixels, the width
    // becomes 125 / length, rounded down, plus 2: 18 characters give 6 + 2 = 8, 11 give 11 + 2 =
    // 13. Ten characters take 120 pixels and keep the full 14.
    const Case cases[] = {
        {"paused", PAUSED, "PAUSED", 14, 14},
        {"paused, long", PAUSED, "THE GAME IS PAUSED", 14, 8},  // 12 x 18 > 125
        {"game over", GAME_OVER, "GAME OVER", 14, 14},
        {"game over, long", GAME_OVER, "GAME OVER, PILOT", 14, 9},
        {"extra life", EXTRA_LIFE, "EXTRA LIFE!", 14, 13},  // 12 x 11 = 132
        {"extra life, ten characters", EXTRA_LIFE, "EXTRA LIFE", 14, 14},
        {"get ready", GET_READY, "LEVEL", 10, 10},
        {"get ready, long", GET_READY, "GET READY FOR LEVEL", 10, 7},  // 8 x 21 > 125
    };
    start();
    // Switches on at most the one text of the case and turns the other three off, then draws on a
    // cleared frame and returns a copy of it. Two calls that differ in on alone therefore differ
    // by that text.
    auto draw = [&](const Case &c, bool on) {
        g_flags.paused = on && c.kind == PAUSED;
        g_front.game_over_countdown = on && c.kind == GAME_OVER ? 100.0f : 0.0f;
        g_player.extra_life_timer = on && c.kind == EXTRA_LIFE ? 50.0 : 0.0;
        g_level_state.get_ready = on && c.kind == GET_READY;
        std::fill(screen_.begin(), screen_.end(), 0);
        update_overlay(1.0);
        return screen_;
    };
    // The pixel rows where the text changed the frame.
    auto rows = [](const std::vector<uint8_t> &without, const std::vector<uint8_t> &with) {
        // Starting values that no pixel can give: if the frames are equal, the bottom stays above
        // the top and the assertion on the span fails.
        int top = 200, bottom = -1;
        for (int i = 0; i < 320 * 200; ++i)
            if (without[i] != with[i]) {
                top = std::min(top, i / 320);
                bottom = std::max(bottom, i / 320);
            }
        return std::pair<int, int>{top, bottom};
    };
    std::map<int, std::pair<int, int>> rows_by_height;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        free_game_messages();
        std::vector<std::string> lines(47, "#M");
        // Indexed by Kind, so the order here must match the enum: paused 18, game over 21, extra
        // life 40, get ready 22.
        const int message[] = {18, 21, 40, 22};
        lines[message[c.kind]] = std::string("#") + c.text;
        gs::put_text("DATA/MSG.TXT", lines);
        ASSERT_EQ(Load_Game_Messages("DATA\\MSG.TXT"), 1);
        const std::string text = c.kind == GET_READY ? std::string(c.text) + " 1" : c.text;
        const int length = static_cast<int>(text.size());

        const std::vector<uint8_t> without = draw(c, false);
        const std::vector<uint8_t> with = draw(c, true);
        // The layout: centred on x = 80 at y = 45, advance width - 2, height kept.
        screen_ = without;
        draw_sprite_text(text.c_str(), 80 - (length * (c.width - 2)) / 2, 45.0, 0, 15, 0, c.height, c.width,
                         0, 0, c.width - 2);
        EXPECT_TRUE(with == screen_);

        const auto span = rows(without, with);
        ASSERT_GE(span.second, span.first);
        // Every text of one height covers the same rows, however narrow its characters.
        const auto known = rows_by_height.emplace(c.height, span).first->second;
        EXPECT_EQ(span, known);
    }
    // All start on the row of y = 45; the 14-high texts reach lower.
    EXPECT_EQ(rows_by_height[10].first, rows_by_height[14].first);
    EXPECT_LT(rows_by_height[10].second, rows_by_height[14].second);
    g_front.game_over_countdown = 0.0f;
}

}  // namespace

namespace {

TEST_F(FlowTest, ARecordingStartedDuringGetReadyIsWrittenWhenEscOpensTheMenu) {
    start();
    g_flags.attract_mode = 0;
    hold(KEY_S);
    tick(3);
    release(KEY_S);
    ASSERT_EQ(g_demo.recording, 1);
    // Runs long enough for moves to be recorded; the count is taken before Esc ends the recording.
    tick(300);
    const int32_t moves = g_demo.movement_index;
    ASSERT_GT(moves, 0);
    frame(KEY_ESC);
    EXPECT_EQ(g_demo.recording, 0);
    EXPECT_EQ(g_flags.menu_open, 1);
    ASSERT_TRUE(pl::file_exists("LEVEL\\LEVEL01.DEM"));
    // Cleared so that the count checked below can only come from the file that Esc wrote.
    g_demo.movement_count = 0;
    EXPECT_EQ(read_demo_file("LEVEL\\LEVEL01.DEM"), 1);
    EXPECT_EQ(g_demo.movement_count, moves);
    EXPECT_TRUE(gs::g_messages.empty());
}

}  // namespace
