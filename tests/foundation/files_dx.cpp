// Start-up check: the decision for every platform identity and probe outcome.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "foundation/zr_dx.h"
#include "platform/headless/hl.h"
#include "platform/pl.h"

namespace {

// Names of the steps the next decision finds failing. Both globals are how a test case talks to
// fake_probe, since the probe callback takes only the step name, so each case has to set one and
// clear the other first.
std::set<std::string> g_failing;
std::vector<std::string> g_probed;

// Logs the step before answering, so a failing step counts as asked too. A step missing from
// g_failing succeeds, so an empty set means all is present.
bool fake_probe(const char *step) {
    g_probed.push_back(step);
    return g_failing.count(step) == 0;
}

}  // namespace

TEST(DxCheck, DecisionTable) {
    struct Case {
        const char *name;
        pl::OsVersion os;
        std::set<std::string> failing;
        int version, platform;
        std::size_t probes;  // steps asked
        const char *debug;   // debug text written
    };
    const pl::OsVersion win95{true, 1, 4, 0, 950}, nt4{true, 2, 4, 0, 1381};
    // In the 9x rows the failing step is the last one asked, so the probe count gives its place in
    // the order: ddraw.load 1, ddraw.create 2, ddraw.interface2 3, dinput.load 4, dinput.create 5,
    // ddraw.cooperative_level 6, ddraw.primary_surface 7, ddraw.interface3 8. A zero count means
    // the identity alone decides. The row with high build bits must match the plain 950 row.
    const Case cases[] = {
        {"no identity", {false, 0, 0, 0, 0}, {}, 0, 0, 0, ""},
        {"NT 3", {true, 2, 3, 51, 1057}, {}, 0, 0, 0, ""},
        {"NT 4 with input", nt4, {}, 0x300, 2, 2, ""},
        {"NT 4 without input library", nt4, {"dinput.load"}, 0x200, 2, 1, "Couldn't LoadLibrary DInput\r\n"},
        {"NT 4 without input entry",
         nt4,
         {"dinput.create"},
         0x200,
         2,
         2,
         "Couldn't GetProcAddress DInputCreate\r\n"},
        {"Windows 2000", {true, 2, 5, 0, 2195}, {}, 0x701, 3, 0, ""},
        {"9x build 1998", {true, 1, 4, 10, 1998}, {}, 0x501, 1, 0, ""},
        {"9x high build bits ignored", {true, 1, 4, 0, 0x040A0000u | 950}, {}, 0x500, 1, 8, ""},
        {"9x all present", win95, {}, 0x500, 1, 8, ""},
        {"9x no display library", win95, {"ddraw.load"}, 0, 0, 1, ""},
        {"9x display not created", win95, {"ddraw.create"}, 0, 0, 2, "Couldn't create DDraw\r\n"},
        {"9x no second interface", win95, {"ddraw.interface2"}, 0x100, 1, 3, "Couldn't QI DDraw2\r\n"},
        {"9x no input library", win95, {"dinput.load"}, 0x200, 1, 4, "Couldn't LoadLibrary DInput\r\n"},
        {"9x no input entry",
         win95,
         {"dinput.create"},
         0x200,
         1,
         5,
         "Couldn't GetProcAddress DInputCreate\r\n"},
        {"9x no cooperative level",
         win95,
         {"ddraw.cooperative_level"},
         0,
         1,
         6,
         "Couldn't Set coop level\r\n"},
        {"9x no primary surface", win95, {"ddraw.primary_surface"}, 0, 1, 7, "Couldn't CreateSurface\r\n"},
        {"9x no third surface interface", win95, {"ddraw.interface3"}, 0x300, 1, 8, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        hl::reset();
        g_failing = c.failing;
        g_probed.clear();
        // No row expects platform -1, so a row expecting 0 passes only if zr_dx_decide stores the
        // platform itself.
        int version = 0, platform = -1;
        zr_dx_decide(c.os, fake_probe, &version, &platform);
        EXPECT_EQ(version, c.version);
        EXPECT_EQ(platform, c.platform);
        EXPECT_EQ(g_probed.size(), c.probes);
        EXPECT_EQ(hl::debug_text(), c.debug);
    }
}

TEST(DxCheck, RefusesWithTheBoxUnlessVersionFiveIsThere) {
    struct Case {
        const char *failing;  // NULL: every probe step succeeds
        int result, version;
    };
    // Finding some version is not enough: with 0x300 the check still returns 0 and shows the box.
    const Case cases[] = {{nullptr, 1, 0x500}, {"ddraw.interface3", 0, 0x300}, {"ddraw.create", 0, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.failing ? c.failing : "none");
        hl::reset();
        if (c.failing) hl::fail(c.failing, 0);
        ZR_DX_CONFIG cfg{0, -1, -1};
        EXPECT_EQ(zr_dx_check(&cfg), c.result);
        EXPECT_EQ(cfg.directx_version, c.version);
        // Version 0 goes with the unknown platform for these three cases only; the table above
        // also has version 0 with platform 1, when the cooperative level or the primary surface
        // fails.
        EXPECT_EQ(cfg.platform, c.version ? ZR_DX_PLATFORM_9X : ZR_DX_PLATFORM_UNKNOWN);
        if (c.result) {
            EXPECT_TRUE(hl::boxes().empty());
        } else {
            // ASSERT, because the lines below index the first box.
            ASSERT_EQ(hl::boxes().size(), 1u);
            EXPECT_EQ(hl::boxes()[0].text, ZR_DX_REFUSAL);
            EXPECT_EQ(hl::boxes()[0].caption, "Error");
            EXPECT_EQ(hl::boxes()[0].style, pl::mb::system_modal);
        }
        zr_dx_exit();
    }
}
