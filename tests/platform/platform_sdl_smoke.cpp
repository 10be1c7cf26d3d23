// The SDL back end on a real (virtual) display: the start-up probes succeed, and the message box's
// button sets and text conversion. Skips itself when no display can be opened.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <string>

#include "platform/pl.h"
#include "platform/pl_sdl.h"
#include "platform/sdl/sdl_box.h"
#include "platform/sdl/sdl_init.h"

namespace {

// Runs first, before anything starts SDL video, so that the box finds no display at all.
TEST(PlatformSdl, BoxWithoutDisplayGoesToStandardError) {
    pl::install_sdl();
    // Copied into strings because unsetenv and setenv may invalidate the pointers getenv returned.
    // An empty string stands for an unset variable, so one that was set but empty stays unset
    // afterwards.
    std::string display = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
    std::string wayland = std::getenv("WAYLAND_DISPLAY") ? std::getenv("WAYLAND_DISPLAY") : "";
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    testing::internal::CaptureStderr();
    // The text is Windows-1252, where byte E9 is an e with an acute accent. With no box to click,
    // the default button has to supply the answer, here the second of yes and no.
    int answer =
        pl::message_box(pl::Wnd{}, "Caf\xe9 closed", nullptr, pl::mb::yes_no | pl::mb::default_button2);
    std::string err = testing::internal::GetCapturedStderr();
    // Put back before the checks, since the later test that needs a display skips itself when
    // DISPLAY is unset.
    if (!display.empty()) ::setenv("DISPLAY", display.c_str(), 1);
    if (!wayland.empty()) ::setenv("WAYLAND_DISPLAY", wayland.c_str(), 1);
    EXPECT_EQ(answer, pl::id::no);
    // The null title comes out as "Error", and the single byte E9 as the two UTF-8 bytes C3 A9.
    EXPECT_NE(err.find("Error: Caf\u00e9 closed"), std::string::npos) << err;
}

TEST(PlatformSdl, ProbesSucceedWithADisplay) {
    pl::install_sdl();
    if (!std::getenv("DISPLAY") || !pl::sdl_ensure_video()) GTEST_SKIP() << "no display";
    const char *steps[] = {"ddraw.load",
                           "ddraw.create",
                           "ddraw.interface2",
                           "dinput.load",
                           "dinput.create",
                           "ddraw.cooperative_level",
                           "ddraw.primary_surface",
                           "ddraw.interface3"};
    for (const char *s : steps) EXPECT_TRUE(pl::dx_probe(s)) << s;
    // An unknown step must fail, or the successes above would prove nothing.
    EXPECT_FALSE(pl::dx_probe("ddraw.interface7"));
    EXPECT_GT(pl::memory_status().total_phys, 0u);
    EXPECT_FALSE(pl::current_directory().empty());
    pl::sdl_quit();
}

TEST(PlatformSdl, BoxButtonSets) {
    // The enter and escape fields hold button ids, not positions; entries of ids past count are
    // zero and not compared.
    struct Case {
        std::uint32_t style;
        int count;
        int ids[3];
        int enter, escape;
    };
    using namespace pl;
    // Without a cancel button, escape gives the first button. A default beyond the set falls back
    // to the first too: default_button3 with retry and cancel gives retry.
    const Case cases[] = {
        {mb::ok, 1, {id::ok}, id::ok, id::ok},
        {mb::ok_cancel, 2, {id::ok, id::cancel}, id::ok, id::cancel},
        {mb::abort_retry_ignore, 3, {id::abort, id::retry, id::ignore}, id::abort, id::abort},
        {mb::yes_no_cancel | mb::default_button2, 3, {id::yes, id::no, id::cancel}, id::no, id::cancel},
        {mb::yes_no | mb::icon_question, 2, {id::yes, id::no}, id::yes, id::yes},
        {mb::retry_cancel | mb::default_button3, 2, {id::retry, id::cancel}, id::retry, id::cancel},
        {0x9 | mb::icon_hand, 1, {id::ok}, id::ok, id::ok},
    };
    for (const Case &c : cases) {
        BoxLayout l = box_layout(c.style);
        // Stops the test on a wrong count, before the loop below compares buttons by index.
        ASSERT_EQ(l.count, c.count) << c.style;
        for (int i = 0; i < c.count; ++i) EXPECT_EQ(l.buttons[i].id, c.ids[i]) << c.style;
        EXPECT_EQ(l.buttons[l.default_index].id, c.enter) << c.style;
        EXPECT_EQ(l.buttons[l.escape_index].id, c.escape) << c.style;
    }
}

TEST(PlatformSdl, Windows1252ToUtf8) {
    EXPECT_EQ(pl::cp1252_to_utf8("Level 1"), "Level 1");
    EXPECT_EQ(pl::cp1252_to_utf8("\x80 \xe9t\xe9 \x85\x99"), "\u20ac \u00e9t\u00e9 \u2026\u2122");
    // Byte 81 has no character in Windows-1252 and passes through as U+0081.
    EXPECT_EQ(pl::cp1252_to_utf8("\xff\x81"), "\u00ff\u0081");
    EXPECT_EQ(pl::cp1252_to_utf8(nullptr), "");
}

}  // namespace
