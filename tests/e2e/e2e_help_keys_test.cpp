// The help page's key table against the game: every key the page names is pressed in a running
// game, as the window system and the keyboard device give it, and must do what the page says it
// does; and every action a player needs in play has a key on the page.
#include <filesystem>
#include <functional>
#include <map>
#include <set>

#include "tests/e2e/e2e_support.h"

using namespace e2e;
namespace dik = pl::dik;
namespace vk = pl::vk;

namespace {

// A row of the page's "Controls" table: the keys of its first cell (the text of each <kbd>, with
// "keypad " in front when the cell says so) and the text of its second.
struct Row {
    std::vector<std::string> keys;
    std::string action;
};

std::string between(const std::string &text, size_t &at, const std::string &open, const std::string &close) {
    const size_t a = text.find(open, at);
    if (a == std::string::npos) return at = std::string::npos, "";
    const size_t b = text.find(close, a + open.size());
    if (b == std::string::npos) return at = std::string::npos, "";
    at = b + close.size();
    return text.substr(a + open.size(), b - a - open.size());
}

std::vector<Row> controls_table(const std::string &page) {
    std::vector<Row> rows;
    const size_t start = page.find("<h2>Controls</h2>");
    if (start == std::string::npos) return rows;
    const std::string table = page.substr(start, page.find("</table>", start) - start);
    size_t at = 0;
    while (true) {
        const std::string tr = between(table, at, "<tr>", "</tr>");
        if (at == std::string::npos) break;
        size_t c = 0;
        const std::string keys = between(tr, c, "<td>", "</td>");
        const std::string action = between(tr, c, "<td>", "</td>");
        Row r;
        r.action = action;
        const bool keypad = keys.find("keypad") != std::string::npos;
        for (size_t k = 0;;) {
            const std::string key = between(keys, k, "<kbd>", "</kbd>");
            if (k == std::string::npos) break;
            r.keys.push_back((keypad ? "keypad " : "") + key);
        }
        rows.push_back(r);
    }
    return rows;
}

// Names of keys as a page writes them, with the virtual key and the scan code of the key.
struct Key {
    int vk, dik;
};
const std::map<std::string, Key> &key_names() {
    static const std::map<std::string, Key> names = {
        {"Left", {vk::left, dik::left}},
        {"Right", {vk::right, dik::right}},
        {"Up", {vk::up, dik::up}},
        {"Down", {vk::down, dik::down}},
        {"Space", {vk::space, dik::space}},
        {"Enter", {vk::return_, dik::return_}},
        {"Esc", {vk::escape, dik::escape}},
        {"Tab", {vk::tab, dik::tab}},
        {"P", {'P', dik::p}},
        {"keypad +", {vk::add, dik::add}},
        {"keypad -", {vk::subtract, dik::subtract}},
        {"+", {vk::oem_plus, dik::equals}},
        {"-", {vk::oem_minus, dik::minus}},
        {"F1", {vk::f1, dik::f1}},
        {"F2", {vk::f2, dik::f2}},
        {"F3", {vk::f3, dik::f3}},
        {"F4", {vk::f4, dik::f4}},
        {"F5", {vk::f5, dik::f5}},
        {"F6", {vk::f6, dik::f6}},
        {"F7", {vk::f7, dik::f7}},
        {"F8", {vk::f8, dik::f8}},
        {"F9", {vk::f9, dik::f9}},
        {"F10", {vk::f10, dik::f10}},
    };
    return names;
}

int live_shots() {
    int n = 0;
    for (uint16_t o : g_pools.shots) n += !object_free(o);
    return n;
}

int snapshots() {
    int n = 0;
    for (const auto &e : std::filesystem::directory_iterator("."))
        n += e.path().filename().string().rfind("Snap", 0) == 0;
    return n;
}

class HelpKeys : public Program {
  protected:
    // A key pressed for a moment: the window system's key message and the keyboard device's state.
    void press(const Key &k) {
        key_message(k.vk);
        tap(k.dik, 40);
    }
    // Pressed twice, `wait` ms after each press: the first press changes `value`, the second puts
    // it back.
    template <class T>
    bool flips_and_back(const Key &k, const T &value, int wait) {
        const T was = value;
        press(k);
        run(wait);
        const bool flipped = value != was;
        press(k);
        run(wait);
        return flipped && value == was;
    }
    // A new game, past its get-ready glide.
    void new_game() {
        ASSERT_NO_FATAL_FAILURE(start_new_game(500));
        ASSERT_EQ(g_level_state.get_ready, 0);
    }
};

// What the page says a key does, as the game shows it: `check` presses key `index` of its row
// and tells whether the game did it
struct Action {
    const char *words;  // how the action's text begins
    bool needed;        // a player needs it in play
    std::function<bool(const Key &, size_t index)> check;
};

}  // namespace

TEST_F(HelpKeys, EveryKeyOnTheHelpPageDoesWhatThePageSays) {
    const std::vector<uint8_t> *bytes = tree().get("ZRVANTO.HTM");
    ASSERT_NE(bytes, nullptr);
    const std::vector<Row> rows = controls_table(std::string(bytes->begin(), bytes->end()));
    ASSERT_GE(rows.size(), 8u);

    new_game();
    const std::vector<Action> actions = {
        {"fly along", true,
         [this](const Key &k, size_t i) {
             run(300);  // the ship at rest
             const float x0 = g_player.x;
             hold(k.dik, true);
             run(300);
             hold(k.dik, false);
             run(100);
             return i == 0 ? g_player.x < x0 - 1.0f : g_player.x > x0 + 1.0f;
         }},
        {"fire", true,
         [this](const Key &k, size_t) {
             run(600);  // the last volley is gone
             const int before = live_shots();
             hold(k.dik, true);
             run(60);
             const int during = live_shots();
             hold(k.dik, false);
             run(100);
             return during > before;
         }},
        {"jump", true,
         [this](const Key &k, size_t) {
             run(1500);  // a jump before has landed
             const int jumps = g_player.jumps_left;
             press(k);
             return g_player.jumps_left == jumps - 1;
         }},
        {"pause", true, [this](const Key &k, size_t) { return flips_and_back(k, g_flags.paused, 800); }},
        {"menu", true,
         [this](const Key &k, size_t) {
             run(1500);  // the menu takes keys after its delay
             return flips_and_back(k, g_flags.menu_open, 1500);
         }},
        {"tilt the view", true,
         [this](const Key &k, size_t i) {
             const int pitch = g_level_state.pitch_value;
             press(k);
             return i == 0 ? g_level_state.pitch_value < pitch : g_level_state.pitch_value > pitch;
         }},
        {"this help", true,
         [this](const Key &k, size_t) {
             const size_t calls = hl::shell_calls().size();
             hl::script_shell_result(42);
             press(k);
             const bool opened =
                 hl::shell_calls().size() == calls + 1 && hl::shell_calls().back().file == "ZRVANTO.HTM";
             activate();  // back from the viewer
             run(200);
             return opened;
         }},
        {"music and sound effects on or off", false,
         [this](const Key &k, size_t i) {
             return flips_and_back(k, i == 0 ? g_state.music_on : g_state.effects_on, 100);
         }},
        {"fullscreen or window", false,
         [this](const Key &k, size_t) { return flips_and_back(k, g_dsp.fullscreen, 200); }},
        {"save a screenshot", false,
         [this](const Key &k, size_t) {
             const int before = snapshots();
             press(k);
             return snapshots() == before + 1;
         }},
    };

    std::set<std::string> seen;
    for (const Row &r : rows) {
        SCOPED_TRACE(r.action);
        const Action *a = nullptr;
        for (const Action &c : actions)
            if (r.action.rfind(c.words, 0) == 0) a = &c;
        ASSERT_NE(a, nullptr) << "the test knows no way to check this row";
        seen.insert(a->words);
        ASSERT_FALSE(r.keys.empty());
        for (size_t i = 0; i < r.keys.size(); ++i) {
            SCOPED_TRACE(r.keys[i]);
            auto k = key_names().find(r.keys[i]);
            ASSERT_NE(k, key_names().end()) << "a key name the test does not know";
            run(1000);  // the front end takes keys again a moment after the last one
            EXPECT_TRUE(a->check(k->second, i)) << "the key does not do it";
            ASSERT_EQ(g_flags.menu_open, 0);
            ASSERT_EQ(g_flags.paused, 0);
        }
    }
    for (const Action &a : actions) {
        if (a.needed) {
            EXPECT_TRUE(seen.count(a.words)) << "no key on the page for: " << a.words;
        }
    }
    EXPECT_TRUE(hl::boxes().empty()) << boxes();
}
