// The level engine's hooks in a host with the display: zr_dsp_quit installed as the quit request,
// so that a fatal error shows its box and then closes the main window.
#include "display/zr_dsp.h"
#include "level/level.h"
#include "tests/display/dsp_support.h"

namespace {

class HostWithDisplay : public dsp::DspTest {
  protected:
    void SetUp() override {
        dsp::DspTest::SetUp();
        level_hooks_reset();
        g_level_hooks.request_quit = zr_dsp_quit;
    }
    void TearDown() override {
        level_hooks_reset();
        dsp::DspTest::TearDown();
    }
};

TEST_F(HostWithDisplay, FatalErrorShowsItsBoxAndPostsTheClose) {
    ASSERT_TRUE(start());
    zr_dsp_set_active(1);
    ASSERT_EQ(active, 1);
    for (const char *text : {"Cant open levels.txt file", "Level type should be 1 or 2!"}) {
        SCOPED_TRACE(text);
        hl::clear_queue();
        hl::clear_boxes();
        fatal_error("%s", text);  // returns to its caller
        ASSERT_EQ(hl::boxes().size(), 1u);
        EXPECT_EQ(hl::boxes()[0].text, std::string("Error: ") + text);
        EXPECT_EQ(dsp::count_of(queue(), pl::msg::close), 1);
        EXPECT_EQ(active, 0);
    }
    // The game's own way out from its menu is the same request.
    hl::clear_queue();
    request_quit();
    EXPECT_EQ(dsp::count_of(queue(), pl::msg::close), 1);
}

}  // namespace
