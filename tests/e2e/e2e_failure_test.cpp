// Start-up steps that fail: each shows one box (its module's, or for a data file the file and what
// is wrong with it) and takes down what had started: no timer, no audio device, no window, and the
// tracked heap given back. A data file at fault ends the program with a status that is not 0. The
// failures that do not end the start-up leave a playable game.
#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "display/picture/zr_pal.h"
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

// The data tree written again with one file's bytes replaced, or without the file when there are
// none, on disk and in the resource file.
void write_damaged(const char *file, const char *disk_path,
                   const std::optional<std::vector<uint8_t>> &bytes) {
    DataTree damaged = tree();
    std::filesystem::remove(disk_path);
    if (bytes) {
        damaged.files[file].bytes = *bytes;
    } else {
        ASSERT_EQ(damaged.files.erase(file), 1u);
    }
    ASSERT_TRUE(dt_write(damaged, "."));
}

// Nothing of the program is left running: no timer, no audio device, no window, no heap block.
void expect_taken_down() {
    EXPECT_EQ(g_shell.started, SHELL_UP_NOTHING);
    EXPECT_EQ(hl::timers_running(), 0);
    EXPECT_FALSE(hl::audio_device_open());
    EXPECT_FALSE(g_zr_dsp_window.v && pl::win().is_window(g_zr_dsp_window));
    EXPECT_EQ(g_shell.heap_left, 0);
}

TEST_F(Failure, EachEndingStepTakesDownWhatStarted) {
    const Case cases[] = {
        {"directx check", "ddraw.load", false, 1, nullptr},
        {"string 101", "win.load_string", false, 1, "Couldn't load the resource strings"},
        {"display init", "win.register_class", false, -1, nullptr},
        {"display open", "dd.create_primary", false, -1, nullptr},
        {"palette", nullptr, true, 1, "DATA\\GAME.PAL can't be opened"},
        {"timer", "timer.start", false, 1, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        if (c.fault) hl::fail(c.fault, 0);
        if (c.remove_palette) {
            ASSERT_NO_FATAL_FAILURE(write_damaged("DATA\\GAME.PAL", "DATA/GAME.PAL", std::nullopt));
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
        expect_taken_down();
    }
}

// A fatal error while the game loads its data (the timer runs by then) asks the program to close:
// the entry point runs the loop, which takes the close, and the shutdown takes everything down.
TEST_F(Failure, AFatalErrorInTheGamesOwnStartEndsTheProgramCleanly) {
    const struct {
        const char *file, *path, *box;
    } cases[] = {
        {"LEVEL\\ALIEN.DEF", "LEVEL/ALIEN.DEF", "Error: Error opening the level file : level\\alien.def"},
        {"DATA\\LEVELS.TXT", "DATA/LEVELS.TXT", "Error: Cant open levels.txt file"},
        {"DATA\\DEMOS.DAT", "DATA/DEMOS.DAT", "Error: Cant open demo file"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        SetUp();
        ASSERT_NO_FATAL_FAILURE(write_damaged(c.file, c.path, std::nullopt));
        EXPECT_EQ(WinMain(&g_instance, nullptr, "", pl::sw::shownormal), 0);
        EXPECT_EQ(boxes(), std::string("[") + c.box + "]");
        EXPECT_EQ(g_shell.shut_down, 1);
        expect_taken_down();
        EXPECT_EQ(g_shell.heap_clean, 1);
    }
}

std::vector<uint8_t> text_bytes(const std::string &s) {
    return std::vector<uint8_t>(s.begin(), s.end());
}

TEST_F(Failure, ADataFileThatCannotBeUsedEndsTheStartUpWithOneBoxNamingIt) {
    const std::vector<uint8_t> texts = tree().files.at("DATA\\TEXTS.TXT").bytes;
    const std::string text(texts.begin(), texts.end());
    const std::string key = "PALFile=DATA\\GAME.PAL";
    ASSERT_NE(text.find(key), std::string::npos);
    auto with_palette_line = [&](const std::string &line) {
        std::string t = text;
        t.replace(t.find(key), key.size(), line);
        return text_bytes(t);
    };
    std::vector<uint8_t> reversed = texts, inverted = texts, junk(texts.size());
    std::reverse(reversed.begin(), reversed.end());
    for (uint8_t &b : inverted) b = static_cast<uint8_t>(~b);
    uint32_t seed = 7;
    for (uint8_t &b : junk) b = static_cast<uint8_t>((seed = seed * 1103515245u + 12345u) >> 16);
    const char *no_key = "DATA\\TEXTS.TXT is damaged: [Application] has no PALFile";

    struct Case {
        const char *what;
        const char *file;
        const char *disk_path;
        std::optional<std::vector<uint8_t>> bytes;  // none: the file is missing
        const char *box;
    };
    const Case cases[] = {
        {"empty palette", "DATA\\GAME.PAL", "DATA/GAME.PAL", std::vector<uint8_t>{},
         "DATA\\GAME.PAL is empty"},
        {"no palette", "DATA\\GAME.PAL", "DATA/GAME.PAL", std::nullopt, "DATA\\GAME.PAL can't be opened"},
        {"empty texts", "DATA\\TEXTS.TXT", "DATA/TEXTS.TXT", std::vector<uint8_t>{},
         "DATA\\TEXTS.TXT is empty"},
        {"no texts", "DATA\\TEXTS.TXT", "DATA/TEXTS.TXT", std::nullopt, "DATA\\TEXTS.TXT can't be opened"},
        {"texts reversed", "DATA\\TEXTS.TXT", "DATA/TEXTS.TXT", reversed, no_key},
        {"texts inverted", "DATA\\TEXTS.TXT", "DATA/TEXTS.TXT", inverted, no_key},
        {"texts of junk", "DATA\\TEXTS.TXT", "DATA/TEXTS.TXT", junk, no_key},
        {"texts without the palette's key", "DATA\\TEXTS.TXT", "DATA/TEXTS.TXT", with_palette_line(""),
         no_key},
        {"texts naming a missing palette", "DATA\\TEXTS.TXT", "DATA/TEXTS.TXT",
         with_palette_line("PALFile=DATA\\NONE.PAL"), "DATA\\NONE.PAL can't be opened"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        write_damaged(c.file, c.disk_path, c.bytes);
        EXPECT_EQ(WinMain(&g_instance, nullptr, "", pl::sw::shownormal), SHELL_EXIT_DATA_FILE);
        EXPECT_EQ(hl::boxes().size(), 1u) << boxes();
        if (!hl::boxes().empty()) {
            EXPECT_EQ(hl::boxes()[0].text, c.box);
        }
        EXPECT_EQ(g_shell.started, SHELL_UP_NOTHING);
        EXPECT_EQ(hl::timers_running(), 0);
        EXPECT_FALSE(g_zr_dsp_window.v && pl::win().is_window(g_zr_dsp_window));
        EXPECT_EQ(g_shell.heap_left, 0);
    }
}

TEST_F(Failure, AShortPaletteLoadsWhatItHoldsAndTheRestBlack) {
    std::vector<uint8_t> start_of = tree().files.at("DATA\\GAME.PAL").bytes;
    start_of.resize(100);
    write_damaged("DATA\\GAME.PAL", "DATA/GAME.PAL", start_of);
    start_ok();
    ASSERT_NE(g_game_palette, nullptr);
    EXPECT_TRUE(std::equal(start_of.begin(), start_of.end(), g_game_palette->colors));
    EXPECT_TRUE(std::all_of(g_game_palette->colors + 100, g_game_palette->colors + 768,
                            [](uint8_t c) { return c == 0; }));
    run(500);
    EXPECT_GT(g_shell.frames_drawn, 40);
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
