// Texts per language: the menu hook reloading the messages and credits, and the About box filled
// from TEXTS.TXT with its values taken literally but for the one placeholder.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "display/zr_dsp.h"
#include "platform/headless/hl_display.h"
#include "tests/game/sim_support.h"

namespace {

// Drives the texts that depend on the language through a list of one language, EN, which the
// fixture installs in g_languages. Each test writes its own DATA/TEXTS.TXT with write_texts, then
// either reloads the messages and credits through the language hook or runs the About box against
// a scripted answer and reads back what the headless display recorded. The list, its entry and the
// abbreviation are members of the fixture, so the global pointer is cleared in TearDown before
// they go.
class TextsTest : public gs::SimTest {
  protected:
    void SetUp() override {
        gs::SimTest::SetUp();
        lang_ = ZR_LANG{nullptr, abbreviation_, nullptr, nullptr, 0, 0};
        entries_[0] = &lang_;
        list_ = ZR_LANG_LIST{1, 0, 0, entries_};
        g_languages = &list_;
    }
    void TearDown() override {
        g_languages = nullptr;
        free_game_messages();
        gs::SimTest::TearDown();
    }
    // Title occurs twice with different roles: the one under [Application] is the name put in for
    // the placeholder, the one under [AboutBox_EN] is the caption that holds the placeholder.
    void write_texts(const std::string &title, const std::string &memory, const std::string &extra = "") {
        gs::put_text(
            "DATA/TEXTS.TXT",
            {"[Application]", "Title=Zrvanto", "Version=1.0", "[Messages]", "Messages_EN=DATA\\MSG_EN.TXT",
             "Credits_EN=DATA\\CRED_EN.TXT" + extra, "[AboutBox_EN]", "Title=" + title, "Memory=" + memory,
             "Copyright1=C1", "Copyright2=C2", "Reserved=R", "License=L"});
    }
    char abbreviation_[3] = "EN";
    ZR_LANG lang_{};
    ZR_LANG *entries_[1] = {};
    ZR_LANG_LIST list_{};
};

TEST_F(TextsTest, TheLanguageHookReloadsBothFilesAndAMissingKeyKeepsTheTexts) {
    write_texts("About %s", "%d");
    gs::put_text("DATA/MSG_EN.TXT", {"#Hello", "#World"});
    gs::put_text("DATA/CRED_EN.TXT", {"#one"});
    // Three old lines against one new line, so a credit left over from the longer file would show
    // at index 1.
    gs::put_text("DATA/CRED_OLD.TXT", {"#a", "#b", "#c"});
    ASSERT_EQ(Load_Credits("DATA\\CRED_OLD.TXT"), 1);
    reload_texts_for_language();
    EXPECT_STREQ(game_message(1), "World");
    EXPECT_EQ(game_credit_count, 1);
    EXPECT_STREQ(game_credits[0], "one");
    EXPECT_STREQ(game_credits[1], "");  // past the new file's end

    // Neither Messages_EN nor Credits_EN is present now, so the reload has no file to turn to and
    // must not drop the loaded messages.
    gs::put_text("DATA/TEXTS.TXT", {"[Messages]", "Other=1"});
    reload_texts_for_language();
    EXPECT_STREQ(game_message(1), "World");
    g_languages = nullptr;
    reload_texts_for_language();
    EXPECT_STREQ(game_message(0), "Hello");
    EXPECT_TRUE(gs::g_messages.empty());
}

TEST_F(TextsTest, TheAboutBoxShowsItsValuesLiterallyButForOnePlaceholder) {
    struct Case {
        std::string title, memory;
        std::string caption, memory_line;  // memory_line: "#" stands for the heap's bytes
    };
    // Only the first placeholder is filled: "%s%s%n" gives "Zrvanto%s%n", with the rest kept as
    // plain characters. A lone "%" stays, and a caption of 90 characters is cut to 80.
    const std::vector<Case> cases = {
        {"About %s", "Memory: %d bytes", "About Zrvanto", "Memory: # bytes"},
        {"%s%s%n", "%d%d", "Zrvanto%s%n", "#%d"},
        {"100%", "%", "100%", "%"},
        {std::string(90, 'x'), "%d", std::string(80, 'x'), "#"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title);
        write_texts(c.title, c.memory);
        // The answer has to be queued before the box runs. Cancel here and OK in the next test
        // both end it with 1.
        hl::script_dialog_answer(pl::id::cancel);
        EXPECT_EQ(pl::win().run_dialog("AboutBox", g_zr_dsp_window, about_box_proc), 1);
        ASSERT_FALSE(hl::dialogs().empty());
        const pl::DialogView &v = hl::dialogs().back();
        EXPECT_EQ(v.caption, c.caption);
        std::string memory = c.memory_line;
        const size_t at = memory.find('#');
        // The heap is measured after the box has closed, so the match relies on the count being
        // the same as when the line was filled in.
        if (at != std::string::npos) memory.replace(at, 1, std::to_string(zr_mem_get_allocated()));
        std::vector<std::string> want(v.ids.size());
        for (size_t i = 0; i < v.ids.size(); ++i) {
            switch (v.ids[i]) {
                case 101:
                    want[i] = "Zrvanto";
                    break;
                case 102:
                    want[i] = "1.0";
                    break;
                case 103:
                    want[i] = "L";
                    break;
                case 104:
                    want[i] = "C1";
                    break;
                case 105:
                    want[i] = "C2";
                    break;
                case 106:
                    want[i] = "R";
                    break;
                case 107:
                    want[i] = memory;
                    break;
                default:
                    // Controls with other ids are compared with themselves, so only 101 to 107 are
                    // really checked.
                    want[i] = v.texts[i];
            }
        }
        EXPECT_EQ(v.texts, want);
        EXPECT_GE(v.rect.left, 0);
        EXPECT_GE(v.rect.top, 0);
    }
    EXPECT_EQ(about_box_proc(pl::Wnd{}, pl::msg::paint, 0, 0), 0);
}

// The box is centred on the game's window, but never put left of or above the screen's edge.
TEST_F(TextsTest, TheAboutBoxIsCentredOnTheWindowAndHeldOnTheScreen) {
    write_texts("About %s", "%d");
    const pl::Wnd saved = g_zr_dsp_window;
    pl::ClassDesc d{};
    d.name = "ZrvantoTest";
    d.proc = [](pl::Wnd, std::uint32_t, pl::WParam, pl::LParam) -> pl::LResult { return 0; };
    pl::win().register_class(d);
    struct Case {
        pl::Rect window;
        bool clamp_x, clamp_y;
    };
    // The box is wider and higher than the 20 by 20 window, so centring gives a negative start: a
    // width of 200 would give (20 - 200) / 2 = -90, held at 0. The last two windows have their
    // centre off the screen on one axis only, at x = -275 and y = -395, which shows that each axis
    // is held by itself.
    const Case cases[] = {{{100, 80, 900, 680}, false, false},
                          {{0, 0, 20, 20}, true, true},
                          {{-300, 200, -250, 900}, true, false},
                          {{200, -400, 1000, -390}, false, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.window.left);
        g_zr_dsp_window = pl::win().create_window("ZrvantoTest", "T", 0, c.window, false);
        hl::script_dialog_answer(pl::id::ok);
        EXPECT_EQ(pl::win().run_dialog("AboutBox", g_zr_dsp_window, about_box_proc), 1);
        ASSERT_FALSE(hl::dialogs().empty());
        const pl::Rect box = hl::dialogs().back().rect;
        // The size comes from the box as shown, so the expected position doesn't depend on fixed
        // dimensions.
        const int w = box.right - box.left, h = box.bottom - box.top;
        const int x = c.window.left + (c.window.right - c.window.left - w) / 2;
        const int y = c.window.top + (c.window.bottom - c.window.top - h) / 2;
        // Confirms that the case really reaches the edge it is meant for; without this the
        // position checks could pass with nothing held back.
        EXPECT_EQ(c.clamp_x, x < 0);
        EXPECT_EQ(c.clamp_y, y < 0);
        EXPECT_EQ(box.left, x < 0 ? 0 : x);
        EXPECT_EQ(box.top, y < 0 ? 0 : y);
        pl::win().destroy_window(g_zr_dsp_window);
    }
    pl::win().unregister_class("ZrvantoTest");
    g_zr_dsp_window = saved;
}

}  // namespace
