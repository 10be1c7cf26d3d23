// Start-up steps that fail: each ends the program with 0, shows only the box its module shows (the
// palette none), and takes down what had started: no timer, no audio device, no window, and the
// tracked heap given back. The failures that do not end the start-up leave a playable game.
#include <filesystem>

#include "tests/e2e/e2e_support.h"
#include "tests/support/test_files.h"

using namespace e2e;

namespace {

using Failure = Program;

struct Case {
    const char *what;
    const char *fault;  // hl::fail call, or nullptr
    bool remove_palette;
    int boxes;        // -1: the module decides
    const char *box;  // text of the one box, when known
};

TEST_F(Failure, EachEndingStepTakesDownWhatStarted) {
    const Case cases[] = {
        {"directx check", "ddraw.load", false, 1, nullptr},
        {"string 101", "win.load_string", false, 1, "Couldn't load the resource strings"},
        {"display init", "win.register_class", false, -1, nullptr},
        {"display open", "dd.create_primary", false, -1, nullptr},
        {"palette", nullptr, true, 0, nullptr},
        {"timer", "timer.start", false, 1, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        if (c.fault) hl::fail(c.fault, 0);
        if (c.remove_palette) {
            DataTree without = tree();
            without.files.erase("DATA\\GAME.PAL");
            std::filesystem::remove("DATA/GAME.PAL");
            ASSERT_TRUE(dt_write(without, "."));
        }
        ASSERT_EQ(start(), 0);
        hl::clear_faults();
        if (c.boxes >= 0) {
            ASSERT_EQ(static_cast<int>(hl::boxes().size()), c.boxes) << boxes();
        }
        EXPECT_LE(hl::boxes().size(), 1u) << boxes();
        if (c.box) {
            EXPECT_EQ(hl::boxes()[0].text, c.box);
        }
        EXPECT_EQ(g_shell.started, SHELL_UP_NOTHING);
        EXPECT_EQ(hl::timers_running(), 0);
        EXPECT_FALSE(hl::audio_device_open());
        EXPECT_FALSE(g_zr_dsp_window.v && pl::win().is_window(g_zr_dsp_window));
        EXPECT_EQ(g_shell.heap_left, 0);
    }
}

TEST_F(Failure, WithoutASoundDeviceTheGameStartsSilently) {
    hl::fail("ds.create_device", 0);
    ASSERT_EQ(start(), 1);
    activate();
    run(500);
    ASSERT_EQ(hl::boxes().size(), 1u);  // the sound module's own report
    EXPECT_EQ(hl::boxes()[0].text, "DirectSoundCreate failed");
    hl::clear_boxes();
    EXPECT_GT(g_shell.frames_drawn, 40);
    EXPECT_EQ(g_state.music_volume, -1);
    EXPECT_EQ(g_state.sound_volume, -1);
    shell_play_sound(SND_JUMP);  // no device: nothing, and no box
    EXPECT_TRUE(hl::boxes().empty()) << boxes();
}

TEST_F(Failure, AMissingEffectStaysSilent) {
    std::filesystem::remove("SND/jump.wav");
    std::filesystem::remove("SND/JUMP.WAV");
    start_ok();
    EXPECT_EQ(g_shell.effects[SND_JUMP - 1], nullptr);
    EXPECT_NE(g_shell.effects[SND_WEAPON1 - 1], nullptr);
    shell_play_sound(SND_JUMP);
    run(100);
    EXPECT_TRUE(hl::boxes().empty()) << boxes();
}

TEST_F(Failure, ASecondInstanceRaisesTheFirstAndReturns0) {
    // The settings file belongs to the running copy: the second one writes nothing to it.
    const std::string settings = "[Application]\r\nLanguage=2\r\n\r\n[Sound]\r\nMusicVolume=30\r\n";
    zt::write_file("ZRVANTO.INI", settings);
    hl::set_other_instance(true);
    EXPECT_EQ(WinMain(&g_instance, nullptr, "", pl::sw::shownormal), 0);
    EXPECT_EQ(hl::raise_requests(), 1);
    EXPECT_TRUE(hl::boxes().empty()) << boxes();
    EXPECT_EQ(g_shell.heap_left, 0);
    EXPECT_EQ(zt::read_file("ZRVANTO.INI"), settings);
    // The next start that runs has its settings file again.
    SetUp();
    start_ok();
    close_and_finish();
    EXPECT_NE(zt::read_file("ZRVANTO.INI").find("MaxUsedHeap="), std::string::npos);
}

}  // namespace
