// The program from its entry to its end: start-up into the attract mode, the loop's pace, the
// shutdown and its figures.
#include <algorithm>
#include <cstdio>

#include "sound/module/zr_snd.h"
#include "tests/e2e/e2e_support.h"

using namespace e2e;

namespace {

using Startup = Program;

TEST_F(Startup, ReachesTheAttractModeAndPresentsAtTheTimersPace) {
    start_ok();
    EXPECT_EQ(g_front.attract_started, 1);
    EXPECT_EQ(g_flags.attract_mode, 1);
    // The texts of the current language: the menus, the overlay and the credits have them.
    EXPECT_STREQ(game_message(0), "NEW GAME");
    EXPECT_GT(game_credit_count, 0);
    run(1000);
    EXPECT_TRUE(hl::boxes().empty()) << boxes();
    EXPECT_TRUE(g_state.active);
    EXPECT_TRUE(g_state.ready);
    // 100 ticks a second, one frame for each pass that found ticks pending.
    EXPECT_GE(g_shell.frames_drawn, 95);
    EXPECT_LE(g_shell.frames_drawn, 101);
    EXPECT_GT(hl::frame_count(), 90);
    // The attract music plays.
    EXPECT_NE(g_shell.music_id, 0);
    EXPECT_GT(audio_peak(hl::audio_capture()), 2000);
}

TEST_F(Startup, LoadsEverySoundEffectFromTheTree) {
    start_ok();
    for (int n = SND_WEAPON1; n <= SND_MOTHERSHIP; ++n) {
        SCOPED_TRACE(g_sound_effect_files[n - 1].file);
        EXPECT_NE(g_shell.effects[n - 1], nullptr);
    }
}

TEST_F(Startup, LoadsTheMessagesOfTheCurrentLanguage) {
    start_ok();
    run(300);
    // The attract captions, the menu and the get-ready texts all come from these messages.
    EXPECT_GT(game_message_count, 19);
    EXPECT_STRNE(game_message(19), "");
    ASSERT_NE(g_languages, nullptr);
    close_and_finish();
    EXPECT_EQ(g_languages, nullptr);
}

}  // namespace

namespace {

std::string ini_text() {
    std::FILE *f = std::fopen("ZRVANTO.INI", "rb");
    if (!f) return "";
    std::string s;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
    std::fclose(f);
    return s;
}

using Shutdown = Program;

TEST_F(Shutdown, ClosingRunsTheShutdownOnceAndLeavesNoLeak) {
    start_ok();
    run(300);
    // The menu's Exit posts a second close while the first one runs.
    pl::win().post_message(g_zr_dsp_window, pl::msg::close, 0, 0);
    pl::win().post_message(g_zr_dsp_window, pl::msg::command, CMD_EXIT, 0);
    finish();
    ASSERT_TRUE(quit);
    EXPECT_EQ(quit_code, 0);
    EXPECT_EQ(g_shell.shut_down, 1);
    EXPECT_EQ(g_shell.started, SHELL_UP_NOTHING);
    EXPECT_EQ(g_shell.heap_clean, 1);
    EXPECT_EQ(g_shell.heap_left, 0);
    EXPECT_TRUE(hl::boxes().empty()) << boxes();
    EXPECT_EQ(hl::timers_running(), 0);
    EXPECT_FALSE(hl::audio_device_open());
    const std::string ini = ini_text();
    for (const char *key : {"[Display]", "WindowPosition=", "[Preferences]", "Stars=", "[Sound]",
                            "MusicVolume=", "UsedHeap=0", "NumberAlloc=0"})
        EXPECT_NE(ini.find(key), std::string::npos) << key << " in\n" << ini;
}

TEST_F(Shutdown, HelpOpenedThroughTheViewerIsClosedAtTheEnd) {
    start_ok();
    run(50);
    g_help_used = 1;
    close_and_finish();
    int quits = 0;
    for (const hl::ShellCall &c : hl::shell_calls())
        if (c.kind == "help" && c.command == pl::help::quit) ++quits;
    EXPECT_EQ(quits, 1);
}

}  // namespace

namespace {

using Loop = Program;

TEST_F(Loop, APhaseRunsAtMost20PendingTicks) {
    start_ok();
    run(100);
    for (int pending : {25, 20, 3, 0, -4}) {
        SCOPED_TRACE(pending);
        g_timing.pending_ticks.store(pending);
        EXPECT_EQ(run_tick_phase(), std::clamp(pending, 0, 20));
        EXPECT_EQ(g_timing.pending_ticks.load(), 0);
    }
}

TEST_F(Loop, InactiveItDrawsNothingAndNoTicksBuildUp) {
    start_ok();
    run(200);
    pl::win().post_message(g_zr_dsp_window, pl::msg::activate, pl::wa::inactive, 0);
    run(5);
    ASSERT_FALSE(g_state.active);
    const int frames = g_shell.frames_drawn;
    run(1000);
    EXPECT_EQ(g_shell.frames_drawn, frames);
    EXPECT_EQ(g_timing.pending_ticks.load(), 0);
    activate();
    run(500);
    EXPECT_GT(g_shell.frames_drawn, frames + 40);
}

TEST_F(Loop, ATimedShowingRunsNoGameTick) {
    g_demo_index = 1;  // the attract list's second entry, the showing of a background
    start_ok();
    ASSERT_GT(g_flags.showing_countdown, 100.0f);
    ASSERT_EQ(g_picture_state, 0);
    std::vector<double> places;
    for (int o = 0; o <= g_last_object; ++o)
        places.insert(places.end(), {objects[o].x, objects[o].y, objects[o].z});
    const double cam_x = g_level_state.cam_x;
    const float countdown = g_flags.showing_countdown;
    const int frames = g_shell.frames_drawn;
    run(100);
    ASSERT_EQ(g_demo_index, 2) << "the showing still runs";
    EXPECT_GT(g_shell.frames_drawn, frames + 5);
    EXPECT_LT(g_flags.showing_countdown, countdown);
    std::vector<double> now;
    for (int o = 0; o <= g_last_object; ++o)
        now.insert(now.end(), {objects[o].x, objects[o].y, objects[o].z});
    EXPECT_EQ(now, places) << "no object moved";
    EXPECT_EQ(g_level_state.cam_x, cam_x);
    EXPECT_EQ(g_demo.movement_index, 0) << "no demo step was used";
    EXPECT_TRUE(hl::boxes().empty()) << boxes();
}

TEST_F(Loop, APassWithNoTickPendingDrawsNothing) {
    start_ok();
    run(100);
    const int frames = g_shell.frames_drawn;
    for (int i = 0; i < 50; ++i) pass();  // the clock stands still
    EXPECT_LE(g_shell.frames_drawn, frames + 1);
}

}  // namespace

namespace {

using Music = Program;

TEST_F(Music, PlayAndStopKeepOneModule) {
    start_ok();
    run(100);
    ASSERT_EQ(g_shell.music_playing, 1);  // the attract music
    shell_play_music("");                 // stops, starts nothing
    EXPECT_EQ(g_shell.music_playing, 0);
    EXPECT_EQ(g_shell.music_id, 0);
    shell_play_music("SND\\NOSUCH.S3M");  // fails to load: id 0, not playing
    EXPECT_EQ(g_shell.music_id, 0);
    EXPECT_EQ(g_shell.music_playing, 0);
    hl::clear_boxes();
    shell_play_music("SND\\HISCORE.S3M");
    EXPECT_NE(g_shell.music_id, 0);
    EXPECT_EQ(g_shell.music_playing, 1);
    shell_stop_music();
    shell_stop_music();  // the second finds nothing to stop or free
    EXPECT_EQ(g_shell.music_playing, 0);
    EXPECT_TRUE(hl::boxes().empty()) << boxes();
    close_and_finish();
    EXPECT_EQ(g_shell.heap_left, 0);
}

}  // namespace

namespace {

using SoundMenu = Program;

TEST_F(SoundMenu, DigitalMusicFromTheMenuBarSilencesAndResumesTheMusic) {
    start_ok();
    run(500);
    ASSERT_EQ(g_state.music_on, 1);
    // Each choice of the item flips the music: off is silent, on plays again.
    for (const int on : {0, 1}) {
        SCOPED_TRACE(on);
        pl::win().post_message(g_zr_dsp_window, pl::msg::command, ZR_SND_CMD_MUSIC, 0);
        run(200);
        EXPECT_EQ(g_state.music_on, on);
        hl::audio_clear_capture();
        run(1000);
        const int peak = audio_peak(hl::audio_capture());
        if (on)
            EXPECT_GT(peak, 2000);
        else
            EXPECT_LT(peak, 200);
    }
}

}  // namespace
