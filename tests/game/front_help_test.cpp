// The help: ".hlp" files go to the help viewer, which is missing here, any other file to the
// desktop's opener; and the opener itself, started without a shell with the absolute path.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/headless/hl.h"
#include "tests/game/sim_support.h"

namespace {

// Drives show_help against the headless platform, which records shell calls and can be told what
// to answer, and then runs pl::open_with_desktop for real against stub xdg-open scripts. The first
// part sets g_help_file and g_state.fullscreen for a case and reads back the recorded calls, the
// priority changes and the message box. The second part changes PATH for the whole process, so
// each test keeps the old value and puts it back after the calls that need the stub.
std::vector<std::string> g_help_calls;

// Stands in for the window toggle: it leaves a mark in g_help_calls and changes no window, so the
// tests can count how often help asked for it.
int record_fullscreen() {
    g_help_calls.push_back("window");
    return 1;
}

class HelpTest : public gs::SimTest {
  protected:
    void SetUp() override {
        gs::SimTest::SetUp();
        g_game_seams.toggle_fullscreen = record_fullscreen;
        g_help_calls.clear();
        g_help_used = 0;
    }
    void TearDown() override {
        g_help_file.clear();
        // These globals outlive the fixture; left set, they would start the next test in full
        // screen.
        g_state.fullscreen = 0;
        gs::SimTest::TearDown();
    }
};

TEST_F(HelpTest, HelpFilesGoToTheViewerOrTheOpenerAndFailuresShowTheBox) {
    struct Case {
        const char *file;
        bool fullscreen;
        int scripted;  // the opener's answer
        int priority_changes;
        bool box;
    };
    // Answers above 32 mean success, as with ShellExecute, so 33 passes and 32 brings up the box.
    // The ".hlp" rows script no answer, show no box and expect two priority changes where the
    // opener expects one.
    const std::vector<Case> cases = {
        {"zrvanto.hlp", false, 0, 2, false}, {"zrvanto.hlp", true, 0, 2, false},
        {"help.html", false, 42, 1, false},  {"help.html", true, 33, 1, false},
        {"help.html", false, 32, 1, true},   {"help.html", false, 2, 1, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + std::to_string(c.scripted));
        // Both records keep growing over the cases, so each case is judged by the difference from
        // these starting counts.
        const int priority_before = hl::priority_changes();
        const size_t calls_before = hl::shell_calls().size();
        gs::g_messages.clear();
        g_help_calls.clear();
        g_help_file = c.file;
        g_state.fullscreen = c.fullscreen;
        if (c.scripted) hl::script_shell_result(c.scripted);
        EXPECT_EQ(show_help(110), 0);
        // Full screen is left through one toggle, and show_help does not toggle back before it
        // returns.
        EXPECT_EQ(g_help_calls.size(), c.fullscreen ? 1u : 0u);
        EXPECT_EQ(hl::priority_changes() - priority_before, c.priority_changes);
        auto calls = hl::shell_calls();
        ASSERT_EQ(calls.size(), calls_before + 1);
        // Works on a copy of the record. The ASSERT above guarantees that exactly one call
        // remains, which makes calls[0] valid below.
        calls.erase(calls.begin(), calls.begin() + static_cast<long>(calls_before));
        const bool hlp = std::string(c.file).find(".hlp") != std::string::npos;
        EXPECT_EQ(calls[0].kind, hlp ? "help" : "open");
        EXPECT_EQ(calls[0].file, c.file);
        if (hlp) {
            EXPECT_EQ(calls[0].topic, 110u);
            EXPECT_EQ(calls[0].command, pl::help::context);
        }
        EXPECT_EQ(g_help_used, 0);
        if (c.box) {
            ASSERT_EQ(gs::g_messages.size(), 1u);
            EXPECT_EQ(
                gs::g_messages[0],
                "Sorry, an error occured while trying to launch the application to display the help file: "
                "help.html");
        } else {
            EXPECT_TRUE(gs::g_messages.empty());
        }
    }
}

TEST_F(HelpTest, TheOpenerGetsTheAbsolutePathAndAMissingFileStartsNothing) {
    const std::string dir = pl::current_directory();
    // The stub stores its first argument without a newline, so the file can be compared with the
    // path exactly.
    zt::write_file("bin/xdg-open", "#!/bin/sh\nprintf '%s' \"$1\" > \"" + dir + "/opened.txt\"\n");
    ::chmod((dir + "/bin/xdg-open").c_str(), 0755);
    // The space matters: if a shell split the path, the stub's first argument would end at
    // "doc/help".
    zt::write_file("doc/help file.html", "<html></html>");
    const char *old_path = std::getenv("PATH");
    // Copied because the pointer from getenv may no longer be valid once setenv has replaced the
    // variable.
    const std::string kept = old_path ? old_path : "";
    ::setenv("PATH", (dir + "/bin:" + kept).c_str(), 1);
    EXPECT_EQ(pl::open_with_desktop("doc/missing.html"), pl::shell::not_found);
    EXPECT_EQ(pl::open_with_desktop("doc/help file.html"), pl::shell::started);
    ::setenv("PATH", kept.c_str(), 1);
    EXPECT_EQ(zt::read_file("opened.txt"), dir + "/doc/help file.html");
    EXPECT_EQ(pl::open_with_desktop(""), pl::shell::not_found);
}

// The opener's verdict: failing (with its complaints) or missing is no viewer; ending well or
// still running after the wait is one. Nothing it writes reaches the program's own output.
TEST_F(HelpTest, AnOpenerThatFailsOrIsMissingFindsNoViewer) {
    struct Case {
        const char *what;
        const char *script;  // the opener; nullptr: none on the path
        int result;
    };
    // "exit 3" ends with a failing status and "kill -9 $$" ends by a signal with no exit status;
    // both must count as no association, like a missing opener. "sleep 4" has to outlast the
    // opener's wait, or that case would merely repeat the one that ends well.
    const std::vector<Case> cases = {
        {"fails", "echo 'no method available' >&2; echo out; exit 3", pl::shell::no_association},
        {"is killed", "kill -9 $$", pl::shell::no_association},
        {"is missing", nullptr, pl::shell::no_association},
        {"ends well", "echo 'opened' >&2; exit 0", pl::shell::started},
        {"runs its viewer", "echo 'viewer' >&2; sleep 4", pl::shell::started},
    };
    const std::string dir = pl::current_directory();
    zt::write_file("doc/help.html", "<html></html>");
    const char *old_path = std::getenv("PATH");
    const std::string kept = old_path ? old_path : "";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The index comes from the address of c, which works because c is a reference into the
        // vector. A folder per case keeps an earlier stub from being found.
        const std::string bin = dir + "/bin_" + std::to_string(&c - cases.data());
        ::mkdir(bin.c_str(), 0755);
        if (c.script) {
            // Strips the current directory and its slash, giving a relative path such as
            // "bin_0/xdg-open".
            zt::write_file(bin.substr(dir.size() + 1) + "/xdg-open",
                           std::string("#!/bin/sh\n") + c.script + "\n");
            ::chmod((bin + "/xdg-open").c_str(), 0755);
        }
        // Only the stub's folder: with none in it there is no opener at all.
        ::setenv("PATH", c.script ? (bin + ":" + kept).c_str() : bin.c_str(), 1);
        // The capture redirects the process's output descriptors, so it also catches what a child
        // inherits and writes, not just this program's own output.
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const int result = pl::open_with_desktop("doc/help.html");
        const std::string out = testing::internal::GetCapturedStdout();
        const std::string err = testing::internal::GetCapturedStderr();
        ::setenv("PATH", kept.c_str(), 1);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(out + err, "");
    }
}

}  // namespace
