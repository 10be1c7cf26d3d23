// The error registry: slots and ids, long names, the 100-module limit, report texts and flags.
#include <cstring>

#include "foundation/zr_sink.h"
#include "platform/pl.h"
#include "tests/foundation/base_support.h"

using namespace base_test;

namespace {

// A message code is an index into this table, so code 0 reports "First message" and code 1 "Second
// message".
const char *const k_table[] = {"First message", "Second message"};

class Registry : public ::testing::Test {
  protected:
    void SetUp() override {
        hl::reset();
        // A nonzero value shows reports even under a quiet configuration, so a value carried over
        // from another test would change the box counts.
        g_zr_error_always = 0;
    }
    void TearDown() override { g_zr_error_always = 0; }
    // The two configurations differ only in their report flag: 0 keeps reports quiet, 1 shows them
    // in a box.
    ZR_MODULE_CONFIG quiet_{0};
    ZR_MODULE_CONFIG loud_{1};
};

TEST_F(Registry, InitRegistersItselfFirst) {
    // Both texts start out stale so that the empty strings below can only come from the init call.
    // The registry takes slot 0 for itself, which is why the first client gets id 1.
    std::strcpy(g_zr_error_detail, "stale");
    std::strcpy(g_zr_error_location, "stale");
    EXPECT_EQ(zr_error_init(&quiet_), 1);
    EXPECT_EQ(g_zr_error_registry.count, 1);
    EXPECT_EQ(g_zr_error_registry.id, 0);
    EXPECT_STREQ(g_zr_error_registry.name[0], "Error");
    EXPECT_STREQ(g_zr_error_detail, "");
    EXPECT_STREQ(g_zr_error_location, "");
    EXPECT_EQ(zr_error_register("Next", k_table), 1);
    EXPECT_EQ(zr_error_register("Next", k_table), 2);  // a second registration gets a slot of its own
    EXPECT_EQ(zr_error_exit(), 1);
}

TEST_F(Registry, InitWithReportsDeletesTheWarningLog) {
    for (ZR_MODULE_CONFIG *config : {&quiet_, &loud_}) {
        // The file is made anew for each configuration, since the loud one deletes it and the
        // quiet one must find it still there.
        std::FILE *f = pl::fopen("Warning.txt", "wt");
        ASSERT_NE(f, nullptr);
        std::fclose(f);
        zr_error_init(config);
        EXPECT_EQ(pl::file_exists("Warning.txt"), config == &quiet_);
    }
}

TEST_F(Registry, NamesAreCutAtFortyCharacters) {
    const std::string forty(40, 'n');
    struct Case {
        std::string name;
        ZR_MODULE_CONFIG *config;
        std::string stored;
        std::size_t boxes;
    } cases[] = {
        {forty, &loud_, forty, 0},
        {forty + "x", &loud_, forty, 1},
        {forty + "xyz", &quiet_, forty, 0},
    };
    for (const Case &c : cases) {
        hl::clear_boxes();
        // Each init empties the registry again, so the name lands in slot 1 in every case.
        zr_error_init(c.config);
        const int id = zr_error_register(c.name.c_str(), k_table);
        ASSERT_EQ(id, 1);
        EXPECT_EQ(g_zr_error_registry.name[id], c.stored);
        EXPECT_EQ(g_zr_error_registry.name[id][ZR_ERROR_NAME_LENGTH], '\0');
        // The cut itself does not depend on the flag, only the warning does: 41 characters under
        // the loud configuration give one box, 43 under the quiet one give none.
        ASSERT_EQ(hl::boxes().size(), c.boxes);
        if (c.boxes) {
            EXPECT_EQ(hl::boxes()[0].text,
                      "In module Error \n\n Warning!  Module name over 40 characters.  Tisk Tisk.\n\n");
        }
    }
}

TEST_F(Registry, TheHundredAndFirstModuleGetsNoSlot) {
    zr_error_init(&loud_);
    // Slot 0 already belongs to the registry, so the loop starts at 1 and fills the table with one
    // registration fewer than the limit.
    for (int i = 1; i < ZR_ERROR_MAX_MODULES; ++i) ASSERT_EQ(zr_error_register("M", k_table), i);
    EXPECT_TRUE(hl::boxes().empty());
    EXPECT_EQ(zr_error_register("Late", k_table), -1);
    EXPECT_EQ(g_zr_error_registry.count, ZR_ERROR_MAX_MODULES);
    ASSERT_EQ(hl::boxes().size(), 1u);
    EXPECT_EQ(hl::boxes()[0].text, "In module Error \n\n Warning!  Too many modules in zr_error\n\n");

    // A module holding -1 has no slot: its reports are dropped.
    hl::clear_boxes();
    // Set beforehand to show that a dropped report still empties the detail, so it cannot turn up
    // in a later module's report.
    strcpy(g_zr_error_detail, "detail");
    zr_error_raise(&loud_, -1, 0);
    EXPECT_TRUE(hl::boxes().empty());
    EXPECT_STREQ(g_zr_error_detail, "");
}

TEST_F(Registry, ReportTexts) {
    zr_error_init(&quiet_);
    const int id = zr_error_register("Sound", k_table);
    const std::string detail(300, 'd');
    struct Case {
        const char *location;  // NULL: none set
        std::string detail;
        int code;
        std::string text;
    } cases[] = {
        {nullptr, "file.wav", 1, "In module Sound \n\n Second message\n\nfile.wav"},
        {nullptr, "", 0, "In module Sound \n\n First message\n\n"},
        {"heap.cpp", "x", 0, "In module Sound \n\n First message\n\nx\n\n(File: heap.cpp, Line: 12)"},
    };
    for (const Case &c : cases) {
        hl::clear_boxes();
        // The case with a location stands last because a location, once set, stays on later
        // reports; placed earlier it would add its line to the cases that expect none.
        if (c.location) zr_error_set_location(c.location, 12);
        zr_error_set_detail("%s", c.detail.c_str());
        // The report takes its module and code from these globals, the same two that a raise fills
        // in. Calling it directly leaves the flags out, so a box appears although the
        // configuration is quiet.
        g_zr_error_module = id;
        g_zr_error_code = c.code;
        zr_error_report();
        ASSERT_EQ(hl::boxes().size(), 1u);
        EXPECT_EQ(hl::boxes()[0].text, c.text);
        EXPECT_EQ(hl::boxes()[0].caption, "Alert");
        EXPECT_EQ(hl::boxes()[0].style & 0xFFu, unsigned(ZR_MB_ICONEXCLAMATION));
        EXPECT_STREQ(g_zr_error_detail, "");  // emptied by every report
    }
    // The detail text is cut to 255 characters and the whole report to 511.
    zr_error_set_detail("%s", detail.c_str());
    EXPECT_EQ(std::strlen(g_zr_error_detail), 255u);
    // With a 255-character detail already in place, a filled location makes the report longer than
    // it can hold, so the cut at 511 is reached.
    std::memset(g_zr_error_location, 'l', ZR_ERROR_TEXT_SIZE - 1);
    hl::clear_boxes();
    zr_error_report();
    ASSERT_EQ(hl::boxes().size(), 1u);
    EXPECT_EQ(hl::boxes()[0].text.size(), 511u);
}

TEST_F(Registry, ReportsFollowTheFlags) {
    zr_error_init(&quiet_);
    const int id = zr_error_register("Input", k_table);
    struct Case {
        ZR_MODULE_CONFIG *config;
        int always;
        std::size_t boxes;
    } cases[] = {{&quiet_, 0, 0}, {nullptr, 0, 0}, {&loud_, 0, 1}, {&quiet_, 1, 1}, {nullptr, 1, 1}};
    // A box needs either the configuration's flag or the global one; a null configuration counts
    // as quiet. Module and code are recorded in all five cases, shown or not.
    for (const Case &c : cases) {
        hl::clear_boxes();
        g_zr_error_always = c.always;
        zr_error_raise(c.config, id, 0);
        EXPECT_EQ(g_zr_error_module, id);
        EXPECT_EQ(g_zr_error_code, 0);
        EXPECT_EQ(hl::boxes().size(), c.boxes);
    }
    // Alerts are shown whatever the flags say.
    g_zr_error_always = 0;
    hl::clear_boxes();
    zr_error_alert("Look");
    ASSERT_EQ(hl::boxes().size(), 1u);
    EXPECT_EQ(hl::boxes()[0].text, "Look");
    EXPECT_EQ(hl::boxes()[0].caption, "Alert");
}

}  // namespace
