// Message sink: recorded boxes, the display and input hooks around a box, nested reports and the
// warning log.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/zr_sink.h"
#include "platform/headless/hl.h"
#include "platform/pl.h"

namespace {

// The state a test scripts before it reports. The hooks answer from these fields and append to
// calls, so one list shows the order of everything done around a box.
struct Display {
    bool fullscreen = false;
    int toggle_result = 1;  // what a toggle answers; 0: the mode bounced back
    bool active = true;
    bool debug = false;
    bool gl = false;
    int nested = 0;  // reports to make from inside the box
    std::vector<std::string> calls;
};
Display g;

void install_hooks() {
    g_zr_sink_hooks.is_fullscreen = [] {
        g.calls.push_back("is_fullscreen");
        return g.fullscreen ? 1 : 0;
    };
    g_zr_sink_hooks.toggle_fullscreen = [] {
        g.calls.push_back("toggle");
        // The mode flips only on an answer of 1. With 0 it stays fullscreen, as after a toggle
        // that bounced, so no second toggle is due once the box closes.
        if (g.toggle_result == 1) g.fullscreen = !g.fullscreen;
        return g.toggle_result;
    };
    // The three queries about activity, debug and OpenGL are not recorded, so the expected lists
    // do not depend on how often they are asked.
    g_zr_sink_hooks.is_active = [] { return g.active ? 1 : 0; };
    g_zr_sink_hooks.set_active = [](int a) {
        g.calls.push_back("active " + std::to_string(a));
        g.active = a != 0;
    };
    g_zr_sink_hooks.input_activate = [](int on) { g.calls.push_back("input " + std::to_string(on)); };
    g_zr_sink_hooks.debug_log = [] { return g.debug ? 1 : 0; };
    g_zr_sink_hooks.log_replaces_box = [] { return g.gl ? 1 : 0; };
    // Runs while the box is up: a report from the box's message loop.
    g_zr_sink_hooks.owner = []() -> std::uint32_t {
        g.calls.push_back("box " + std::to_string(zr_dsp_error_depth()));
        while (g.nested > 0) {
            // Count down before reporting, because the inner report runs this hook again. With
            // nested at 2 the outer box leaves 1, the second leaves 0 and the third finds nothing
            // to do, which gives depths 1, 2 and 3.
            --g.nested;
            zr_dsp_error("inner", "Inner", 0);
        }
        return 7;
    };
}

class Sink : public ::testing::Test {
  protected:
    void SetUp() override {
        hl::reset();
        g = Display{};
    }
    // The hooks are global and SetUp does not touch them, so a set left here would reach a later
    // test that expects none.
    void TearDown() override { g_zr_sink_hooks = ZR_SINK_HOOKS{}; }
};

}  // namespace

TEST_F(Sink, ShowsSystemModalBoxesWithoutHooks) {
    // One answer is scripted for two boxes: the first takes it, and the second falls back to ok.
    hl::script_box_answer(pl::id::no);
    EXPECT_EQ(zr_dsp_error("text", nullptr, pl::mb::yes_no), pl::id::no);
    EXPECT_EQ(zr_dsp_error("other", "Alert", pl::mb::icon_exclamation), pl::id::ok);
    ASSERT_EQ(hl::boxes().size(), 2u);
    EXPECT_EQ(hl::boxes()[0].text, "text");
    EXPECT_EQ(hl::boxes()[0].caption, "Error");
    EXPECT_EQ(hl::boxes()[0].style, pl::mb::yes_no | pl::mb::system_modal);
    EXPECT_EQ(hl::boxes()[1].caption, "Alert");
    EXPECT_EQ(hl::boxes()[1].style, pl::mb::icon_exclamation | pl::mb::system_modal);
    EXPECT_FALSE(pl::file_exists("Warning.txt"));
}

TEST_F(Sink, KeepsDisplayAndInputOutOfTheWayOfTheBox) {
    struct Case {
        const char *name;
        bool fullscreen;
        int toggle_result;
        bool active;
        int nested;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {"windowed, active",
         false,
         1,
         true,
         0,
         {"is_fullscreen", "active 0", "input 0", "box 1", "input 1", "active 1"}},
        {"fullscreen",
         true,
         1,
         true,
         0,
         {"is_fullscreen", "toggle", "active 0", "input 0", "box 1", "input 1", "active 1", "toggle"}},
        // The toggle bounced back to fullscreen: nothing to undo afterwards.
        {"toggle bounced",
         true,
         0,
         true,
         0,
         {"is_fullscreen", "toggle", "active 0", "input 0", "box 1", "input 1", "active 1"}},
        {"inactive", false, 1, false, 0, {"is_fullscreen", "input 0", "box 1", "input 1"}},
        // A report from inside the box changes and restores nothing.
        {"nested",
         true,
         1,
         true,
         2,
         {"is_fullscreen", "toggle", "active 0", "input 0", "box 1", "box 2", "box 3", "input 1", "active 1",
          "toggle"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // SetUp runs once for the whole table, so the boxes and the display state must be cleared
        // for each case.
        hl::clear_boxes();
        g = Display{};
        g.fullscreen = c.fullscreen;
        g.toggle_result = c.toggle_result;
        g.active = c.active;
        g.nested = c.nested;
        install_hooks();
        EXPECT_EQ(zr_dsp_error("outer", "Outer", 0), pl::id::ok);
        EXPECT_EQ(g.calls, c.calls);
        // Both end as they began. The inactive case has no "active" calls at all, so the report
        // must not activate what was inactive before.
        EXPECT_EQ(g.fullscreen, c.fullscreen);
        EXPECT_EQ(g.active, c.active);
        EXPECT_EQ(zr_dsp_error_depth(), 0);
        ASSERT_EQ(hl::boxes().size(), static_cast<std::size_t>(1 + c.nested));
        // The owner hook makes the inner reports before the outer box is recorded, so the outer
        // one comes last.
        EXPECT_EQ(hl::boxes().back().text, "outer");
        EXPECT_EQ(hl::boxes().back().owner, 7u);
    }
}

TEST_F(Sink, DebugFlagAppendsOneLinePerReport) {
    install_hooks();
    zr_dsp_error("not logged", "A", 0);
    EXPECT_FALSE(pl::file_exists("Warning.txt"));
    g.debug = true;
    zr_dsp_error("first", "Alert", 0);
    zr_dsp_error("second", nullptr, 0);
    EXPECT_EQ(hl::boxes().size(), 3u);
    // Under hardware OpenGL the line replaces the box.
    g.debug = false;
    g.gl = true;
    g.calls.clear();
    // No box is shown, so nobody chooses: the answer is 1 even though the style asks yes or no.
    EXPECT_EQ(zr_dsp_error("third", "GL", pl::mb::yes_no), 1);
    EXPECT_EQ(hl::boxes().size(), 3u);
    EXPECT_TRUE(g.calls.empty());

    // Read as binary so that the line ends are compared as the bytes \r\n. The missing caption of
    // the second report is logged as "Error".
    std::FILE *f = pl::fopen("Warning.txt", "rb");
    ASSERT_NE(f, nullptr);
    std::string log;
    int ch;
    while ((ch = std::fgetc(f)) != EOF) log += static_cast<char>(ch);
    std::fclose(f);
    EXPECT_EQ(log, "Alert: first\r\nError: second\r\nGL: third\r\n");
}
