// The language list and the main window's menu: the list's counts, default and saved choice, the
// menu rebuilt for the machine's sizes and the languages, its Display items following the state,
// and the popups that go stale at every rebuild.
#include <functional>

#include "foundation/zr_error.h"
#include "foundation/zr_list.h"
#include "foundation/zr_mem.h"
#include "tests/display/dsp_support.h"

namespace {

using dsp::DspTest;

// Drives the language list loader and the main window's menu through small settings files written
// for each case. Text builders make a [Languages] section and its [SectionN] blocks, zr_lang_load
// turns them into a list, and the list reaches the menu through app.languages, which has to be set
// before the display opens. Menu checks then go through the headless platform's menu service, by
// command id or by position. A language command rebuilds the whole menu, so popup handles taken
// before it must be fetched again. The current entry's number is what the settings file keeps.
const char kLangFile[] = "DATA\\LANGUAGE.INI";

// The language sections, Number n for section n; "-" leaves out that key.
std::string language_sections(int n = 6, const char *name = "Lang", const char *abbreviation = "L",
                              const char *fullscreen = "&Fullscreen", const char *window = "&Window") {
    // Name and Abbreviation get the section's number appended, so entry 2 is "Lang2" and "L2",
    // while the Fullscreen and Window texts are the same in each section. Number is written even
    // when the other keys are left out, because the tests identify the current entry by it.
    std::string s;
    for (int i = 1; i <= n; i++) {
        std::string id = std::to_string(i);
        s += "[Section" + id + "]\n";
        if (std::string(name) != "-") s += "Name=" + std::string(name) + id + "\n";
        if (std::string(abbreviation) != "-") s += "Abbreviation=" + std::string(abbreviation) + id + "\n";
        if (std::string(fullscreen) != "-") s += "Fullscreen=" + std::string(fullscreen) + "\n";
        if (std::string(window) != "-") s += "Window=" + std::string(window) + "\n";
        s += "Number=" + id + "\n";
    }
    return s;
}

// The [Languages] section for slots 1..n, all included unless listed in `excluded`.
std::string languages_section(const std::string &count_line, int n, const std::string &extra,
                              std::vector<int> excluded = {}) {
    // The count line is passed whole so that a case can use another key or leave it out. Text in
    // `extra` must end with its own newline, since the first slot's key follows it directly.
    std::string s = "[Languages]\n" + count_line + "\n" + extra;
    for (int i = 1; i <= n; i++) {
        char key[40];
        bool in = std::find(excluded.begin(), excluded.end(), i) == excluded.end();
        // Slot 1 gives "Included_01=1" and "Language_01=Section1", 35 characters with the two
        // newlines, which fits the 40-byte buffer. An excluded slot keeps its Language key and
        // only has Included set to 0.
        std::snprintf(key, sizeof key, "Included_%02d=%d\nLanguage_%02d=Section%d\n", i, in ? 1 : 0, i, i);
        s += key;
    }
    return s;
}

// The path uses a forward slash while the loader gets the backslash form in kLangFile; both have
// to reach the same file.
void write_languages(const std::string &text) {
    zt::write_file("DATA/LANGUAGE.INI", text);
}

int current_number(const ZR_LANG_LIST *l) {
    // A list with no current entry gives -1, which none of the expected numbers equals, so the
    // check fails instead of reading through a null pointer.
    const ZR_LANG *e = zr_lang_current(l);
    return e ? e->number : -1;
}

TEST_F(DspTest, LanguageListCountsDefaultsAndSavedChoice) {
    struct Case {
        const char *what;
        std::string file;
        std::string settings;  // the settings file's text
        int count;             // 0: no list
        int number;            // the current language's number
    };
    const std::string multi = "MultiLanguages=1\n";
    // The expected count includes excluded slots: with slot 1 of 3 excluded, the count stays 3 and
    // the choice moves on to number 2. A saved number comes before Default, but only with
    // MultiLanguages=1. A saved 9 that no entry has falls back to Default=2, and a saved 3 without
    // MultiLanguages leaves number 1.
    const Case cases[] = {
        {"NumLanguages and Default", languages_section("NumLanguages=3", 3, multi + "Default=2\n"), "", 3, 2},
        {"NbLanguages when NumLanguages is missing", languages_section("NbLanguages=2", 2, ""), "", 2, 1},
        {"neither count", languages_section("", 2, ""), "", 0, 0},
        {"count 0", languages_section("NumLanguages=0", 2, ""), "", 0, 0},
        {"count -1", languages_section("NumLanguages=-1", 2, ""), "", 0, 0},
        {"count 100", languages_section("NumLanguages=100", 2, ""), "", 0, 0},
        {"count 2^31-1", languages_section("NumLanguages=2147483647", 2, ""), "", 0, 0},
        {"Default 0", languages_section("NumLanguages=3", 3, "Default=0\n"), "", 3, 1},
        {"Default beyond the count", languages_section("NumLanguages=3", 3, "Default=4\n"), "", 3, 1},
        {"Default naming an excluded slot", languages_section("NumLanguages=3", 3, "Default=1\n", {1}), "", 3,
         2},
        {"none included", languages_section("NumLanguages=2", 2, "", {1, 2}), "", 0, 0},
        {"saved choice", languages_section("NumLanguages=3", 3, multi), "[Application]\nLanguage=3\n", 3, 3},
        {"saved choice no entry has", languages_section("NumLanguages=3", 3, multi + "Default=2\n"),
         "[Application]\nLanguage=9\n", 3, 2},
        {"saved choice without MultiLanguages", languages_section("NumLanguages=3", 3, ""),
         "[Application]\nLanguage=3\n", 3, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        write_languages(c.file + language_sections());
        // Written even when the text is empty, so that a choice saved by the previous case cannot
        // decide this one.
        zt::write_file("zrvanto.ini", c.settings);
        ZR_LANG_LIST *l = zr_lang_load(kLangFile);
        if (!c.count) {
            EXPECT_EQ(l, nullptr);
            continue;
        }
        ASSERT_NE(l, nullptr);
        EXPECT_EQ(l->count, c.count);
        EXPECT_EQ(current_number(l), c.number);
        EXPECT_EQ(zr_lang_free(l), 1);
    }
    EXPECT_EQ(zr_lang_load("DATA\\NONE.INI"), nullptr);
    EXPECT_EQ(zr_lang_load(nullptr), nullptr);
    // Checked once after the loop: neither the rejected counts nor the missing file and null path
    // may have raised a box.
    EXPECT_EQ(dsp::box_texts(), "");
    EXPECT_EQ(zr_lang_select(nullptr, 1), 0);
    EXPECT_EQ(zr_lang_free(nullptr), 0);
}

TEST_F(DspTest, LanguageListMissingSectionsAndKeys) {
    // Slot 3 is included but has no Language_03 key, and Section2 holds nothing but its number.
    // The first is reported by the key's name and leaves a null entry; the second still becomes an
    // entry, with defaults.
    write_languages(
        "[Languages]\nNumLanguages=3\nMultiLanguages=1\nIncluded_01=1\nLanguage_01=Section1\n"
        "Included_02=1\nLanguage_02=Section2\nIncluded_03=1\n" +
        language_sections(1) + "[Section2]\nNumber=2\n");
    ZR_LANG_LIST *l = zr_lang_load(kLangFile);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(dsp::box_texts(), "Sorry, I can't find language Language_03 in DATA\\LANGUAGE.INI|");
    EXPECT_EQ(l->entries[2], nullptr);
    const ZR_LANG *bare = l->entries[1];
    ASSERT_NE(bare, nullptr);
    EXPECT_STREQ(bare->name, "Section2");  // shown by its section's name
    EXPECT_STREQ(bare->abbreviation, "");
    EXPECT_EQ(bare->fullscreen_text, nullptr);
    EXPECT_EQ(bare->window_text, nullptr);
    EXPECT_EQ(bare->characters, 1);
    EXPECT_STREQ(l->entries[0]->name, "Lang1");
    EXPECT_STREQ(l->entries[0]->fullscreen_text, "&Fullscreen");
    // Selecting skips the empty slot; saving writes the current entry's number.
    EXPECT_EQ(zr_lang_select(l, 0), 0);
    // The argument is a language number, while `current` is a zero-based index into the entries:
    // number 2 is found at index 1.
    EXPECT_EQ(zr_lang_select(l, 2), 1);
    EXPECT_EQ(l->current, 1);
    zr_lang_save(l);
    EXPECT_NE(ini_text().find("Language=2"), std::string::npos);
    zr_lang_free(l);
}

TEST_F(DspTest, LanguageFreeLeavesNothing) {
    ZR_MODULE_CONFIG errors{0};
    ZR_MEM_CONFIG heap{1, 1 << 20};
    zr_error_init(&errors);
    zr_list_init(&errors);
    write_languages(languages_section("NumLanguages=6", 6, "MultiLanguages=1\n") + language_sections());
    // The file layer is closed before the heap starts and opened again on top of it, so what it
    // holds is taken and returned within the heap's life. The end of the test closes it before
    // zr_mem_exit for the same reason.
    zr_io_deinit();
    ASSERT_EQ(zr_mem_init(&heap), 1);
    zr_io_init(&io);
    zr_io_ini_path();  // the file layer keeps the settings path until its deinit
    // Taken after the settings path has been fetched; otherwise that kept path would look like
    // memory the language list had failed to return.
    std::int32_t before = zr_mem_get_allocated();
    app.languages = zr_lang_load(kLangFile);
    ASSERT_NE(app.languages, nullptr);
    EXPECT_GT(zr_mem_get_allocated(), before);
    // zr_lang_free gets only a copy of the pointer, so it needs the display's application to clear
    // app.languages as well, which is checked below.
    g_dsp.app = &app;
    EXPECT_EQ(zr_lang_free(app.languages), 1);
    EXPECT_EQ(app.languages, nullptr);
    EXPECT_EQ(zr_mem_get_allocated(), before);
    g_dsp.app = nullptr;
    zr_io_deinit();
    EXPECT_EQ(zr_mem_exit(), 1);
    zr_io_init(&io);
}

// Walks every item of a menu and its popups.
void each_item(pl::Menu m, const std::function<void(const pl::MenuItem &)> &f) {
    // Depth first: an item that opens a popup is handed to the callback itself, and then the
    // popup's items follow.
    for (int i = 0; i < pl::win().item_count(m); i++) {
        pl::MenuItem it;
        pl::win().item_info(m, static_cast<std::uint32_t>(i), pl::By::position, &it);
        f(it);
        if (it.popup.v) each_item(it.popup, f);
    }
}

// Adds a menu hook counter and a three-language file to the display fixture. Tests load the list
// themselves, because some need none or a different one.
class DspMenuTest : public DspTest {
  protected:
    // Static because the hook is a lambda without captures, which can reach no member of the
    // fixture object. SetUp therefore has to reset it for each test.
    static int hook_runs;
    void SetUp() override {
        DspTest::SetUp();
        hook_runs = 0;
        app.menu_hook = [] { hook_runs++; };
        write_languages(languages_section("NumLanguages=3", 3, "MultiLanguages=1\n") + language_sections(3) +
                        "[Section7]\nName=Seventh\nNumber=7\n");
    }
    void TearDown() override {
        DspTest::TearDown();
        // Freed after the base teardown: closing the display saves the current language from this
        // list, so the list has to outlive any close made there.
        if (app.languages) zr_lang_free(app.languages);
    }
    // The kept menu comes first because a fullscreen window may have its menu detached, and the
    // items must still be readable then.
    pl::Menu bar() { return g_dsp.kept_menu.v ? g_dsp.kept_menu : pl::win().get_menu(g_zr_dsp_window); }
    pl::MenuItem item(std::uint32_t id) {
        pl::MenuItem it;
        // A failed lookup is recorded with its id and a default item is returned, so the test goes
        // on and later checks on that item mean little.
        EXPECT_TRUE(pl::win().item_info(bar(), id, pl::By::command, &it)) << id;
        return it;
    }
    pl::MenuItem at(pl::Menu m, int pos) {
        pl::MenuItem it;
        EXPECT_TRUE(pl::win().item_info(m, static_cast<std::uint32_t>(pos), pl::By::position, &it)) << pos;
        return it;
    }
    int count_id(std::uint32_t id) {
        int n = 0;
        each_item(bar(), [&](const pl::MenuItem &it) { n += it.id == id && !it.separator; });
        return n;
    }
};
int DspMenuTest::hook_runs = 0;

TEST_F(DspMenuTest, BuildsSizesLanguagesAndTheDisplayItems) {
    app.languages = zr_lang_load(kLangFile);
    ASSERT_NE(app.languages, nullptr);
    ASSERT_TRUE(zr_dsp_init(&app));
    // The menu is built by the open, not by the init, and the hook runs once for that build.
    EXPECT_EQ(hook_runs, 0);  // not open yet
    ASSERT_EQ(zr_dsp_open(&params), 1);
    EXPECT_EQ(hook_runs, 1);
    EXPECT_EQ(count_id(59999), 0);
    EXPECT_EQ(item(ZR_CMD_FULLSCREEN).text, "&Fullscreen\tF4");
    EXPECT_EQ(item(ZR_CMD_256_COLORS).checked, g_dsp.colors_256 != 0);
    // Sizes: 320 x 200 greyed in window mode; the current 1024 x 768 checked; no default item.
    pl::Menu res = pl::win().sub_menu(pl::win().sub_menu(bar(), 1), 7);
    ASSERT_EQ(pl::win().item_count(res), 4);
    EXPECT_EQ(at(res, 0).text, "320x200");
    // Greyed means the size cannot be chosen in the present state; it does not remove the item, so
    // the positions of the sizes stay fixed.
    EXPECT_TRUE(at(res, 0).grayed);
    EXPECT_FALSE(at(res, 1).grayed);
    EXPECT_TRUE(at(res, 3).checked);
    EXPECT_EQ(count_id(ZR_CMD_SIZE_DEFAULT_ITEM), 0);
    // Languages: three items, the current one checked.
    pl::Menu langs = pl::win().sub_menu(pl::win().sub_menu(bar(), 0), 0);
    ASSERT_EQ(pl::win().item_count(langs), 3);
    // Item ids run from ZR_CMD_LANGUAGE_FIRST by list index, not by language number.
    EXPECT_EQ(at(langs, 0).id, ZR_CMD_LANGUAGE_FIRST + 0u);
    EXPECT_EQ(at(langs, 0).text, "Lang1");
    EXPECT_TRUE(at(langs, 0).checked);
    EXPECT_FALSE(at(langs, 1).checked);

    // Fullscreen: the toggle item names the way back; 320 x 200 exists at 8 bits and is enabled.
    send(pl::msg::syskeyup, pl::vk::return_);
    ASSERT_EQ(g_dsp.fullscreen, 1);
    // The text is the current language's Window entry with the key name added after a tab.
    EXPECT_EQ(item(ZR_CMD_FULLSCREEN).text, "&Window\tF4");
    EXPECT_FALSE(item(ZR_CMD_SIZE_FIRST).grayed);
    // 256 colours follows the state.
    g_dsp.colors_256 = !g_dsp.colors_256;
    // The state was changed directly, without a mode switch, so the check mark moves only through
    // this call.
    zr_dsp_update_menu();
    EXPECT_EQ(item(ZR_CMD_256_COLORS).checked, g_dsp.colors_256 != 0);
}

TEST_F(DspMenuTest, ACurrentModeOutsideTheSizesGetsADefaultItem) {
    // Screen, modes and desktop are set before the start, which picks the current mode from them.
    hl::set_screen(1280, 1024, pl::Rect{0, 0, 1280, 996});
    std::vector<pl::VideoMode> modes = {dsp::mode(640, 480, 8), dsp::mode(1024, 768, 32),
                                        dsp::mode(1280, 1024, 32)};
    hl::set_modes(modes);
    hl::set_desktop(dsp::mode(1280, 1024, 32));
    ASSERT_TRUE(start());
    pl::Menu res = pl::win().sub_menu(pl::win().sub_menu(bar(), 1), 7);
    // The four fixed sizes, a separator and the default item. 1280 x 1024 is not among the fixed
    // sizes, so it needs an item of its own to carry the check.
    ASSERT_EQ(pl::win().item_count(res), 6);
    EXPECT_TRUE(at(res, 4).separator);
    EXPECT_EQ(at(res, 5).id, static_cast<std::uint32_t>(ZR_CMD_SIZE_DEFAULT_ITEM));
    EXPECT_EQ(at(res, 5).text, "1280x1024 (Default)");
    EXPECT_TRUE(at(res, 5).checked);
}

TEST_F(DspMenuTest, SingleLanguageNoListAndMultiLanguagesOff) {
    struct Case {
        const char *what;
        std::string file;  // "" : no list
    };
    const Case cases[] = {
        {"no list", ""},
        {"MultiLanguages 0", languages_section("NumLanguages=3", 3, "") + language_sections(3)},
        {"a single language",
         languages_section("NumLanguages=1", 1, "MultiLanguages=1\n") + language_sections(1)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Only the base fixture is restarted, since this class's SetUp would write its own
        // language file. The hook and its counter therefore have to be set again here.
        DspTest::TearDown();
        DspTest::SetUp();
        hook_runs = 0;
        app.menu_hook = [] { hook_runs++; };
        if (!c.file.empty()) write_languages(c.file);
        app.languages = c.file.empty() ? nullptr : zr_lang_load(kLangFile);
        ASSERT_TRUE(start());
        EXPECT_EQ(hook_runs, 1);
        pl::Menu game = pl::win().sub_menu(bar(), 0);
        ASSERT_EQ(pl::win().item_count(game), 3);  // the Language popup is gone
        // With the popup removed, the item after it moves up to position 0.
        EXPECT_EQ(at(game, 0).id, 40004u);
        EXPECT_EQ(count_id(59999), 0);
        // The case without a list expects the same text, so it cannot depend on a language entry
        // being there.
        EXPECT_EQ(item(ZR_CMD_FULLSCREEN).text, "&Fullscreen\tF4");
        EXPECT_EQ(g_dsp.language_items, 0);
        if (app.languages) zr_lang_free(app.languages);
        // Keeps TearDown from freeing the list a second time.
        app.languages = nullptr;
    }
}

TEST_F(DspMenuTest, ALanguageCommandRebuildsAndStalePopupsFailSafely) {
    write_languages(languages_section("NumLanguages=4", 4, "MultiLanguages=1\n") + language_sections(3) +
                    "[Section4]\nName=Seventh\nNumber=7\n");
    app.languages = zr_lang_load(kLangFile);
    ASSERT_TRUE(start());
    // Handles kept from the first build on purpose, to be used after the rebuild has replaced
    // their menus.
    pl::Menu sound = pl::win().sub_menu(bar(), 2), quality = pl::win().sub_menu(sound, 3);
    ASSERT_NE(quality.v, 0u);
    int runs = hook_runs;

    send(pl::msg::command, ZR_CMD_LANGUAGE_FIRST + 1);  // the second language, French
    EXPECT_EQ(hook_runs, runs + 1);
    EXPECT_EQ(at(bar(), 0).text, "&Jeu");
    EXPECT_EQ(current_number(app.languages), 2);
    EXPECT_TRUE(at(pl::win().sub_menu(pl::win().sub_menu(bar(), 0), 0), 1).checked);
    for (pl::Menu stale : {sound, quality}) {
        // -1 is the menu service's answer for an item it cannot find; a successful call would
        // return the item's earlier state.
        EXPECT_EQ(pl::win().check_item(stale, 51001, pl::By::command, true), -1);
        EXPECT_EQ(pl::win().check_item(stale, 0, pl::By::position, true), -1);
        EXPECT_EQ(pl::win().enable_item(stale, 0, pl::By::position, false), -1);
    }
    // The stale calls must not have reached the new menu either, so its items are still unchecked
    // and its third popup is still enabled.
    EXPECT_FALSE(item(51001).checked);
    EXPECT_FALSE(item(51003).checked);
    EXPECT_FALSE(at(bar(), 2).grayed);

    // A language whose menu the resource lacks: reported, the choice stays, the hook does not run.
    hl::clear_boxes();
    // Index 3 is the entry with Number=7, which loads from the file without trouble; the failure
    // comes only when its menu is looked up.
    send(pl::msg::command, ZR_CMD_LANGUAGE_FIRST + 3);
    EXPECT_EQ(dsp::box_texts(), "Menu not found in the resource|");
    EXPECT_EQ(current_number(app.languages), 2);
    EXPECT_EQ(hook_runs, runs + 1);
    EXPECT_EQ(at(bar(), 0).text, "&Jeu");
    // The choice is saved at close.
    zr_dsp_shutdown();
    EXPECT_NE(ini_text().find("Language=2"), std::string::npos);
}

}  // namespace

namespace {

// An all-modes submenu (the game has none; here the Help popup carries it after its three items):
// one item per mode, the current one checked, the check following a switch.
TEST_F(DspMenuTest, AllModesItemsFollowTheCurrentMode) {
    // The first value is the popup's position on the bar, the second the position inside it where
    // the mode items begin. Mode n therefore sits at position 3 + n, and both must be set before
    // the start builds the menu.
    app.all_modes_menu_pos = 3;
    app.all_modes_first_pos = 3;
    ASSERT_TRUE(start());
    pl::Menu modes = pl::win().sub_menu(bar(), 3);
    ASSERT_EQ(pl::win().item_count(modes), 3 + zr_dsp_mode_count());
    // Kept because g_dsp.current changes with the switch, and the old item must be seen to lose
    // its check.
    int cur_index = g_dsp.current;
    EXPECT_TRUE(at(modes, 3 + cur_index).checked);
    EXPECT_EQ(at(modes, 3).id, static_cast<std::uint32_t>(ZR_CMD_MODE_FIRST));
    int16_t other = zr_dsp_find_mode(800, 600, 8);
    ASSERT_GE(other, 0);
    send(pl::msg::command, ZR_CMD_MODE_FIRST + other);
    EXPECT_EQ(g_dsp.current, other);
    // The popup handle from before the switch still works, so a mode change moves the check in
    // place, unlike a language change.
    EXPECT_TRUE(at(modes, 3 + other).checked);
    EXPECT_FALSE(at(modes, 3 + cur_index).checked);
    EXPECT_NE(at(modes, 3 + other).text.find("800x600x8, 60Hz"), std::string::npos);
}

}  // namespace
