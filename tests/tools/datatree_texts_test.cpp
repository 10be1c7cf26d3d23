// The text files as the game reads them: TEXTS.TXT and the language list through the INI reader,
// messages, credits, the level table and the attract list through the level engine's line reader.
#include <gtest/gtest.h>
#include <strings.h>

#include <cctype>
#include <cstring>
#include <set>

#include "tests/tools/datatree_support.h"
#include "tools/datatree/art.h"

using namespace dtt;

namespace {

// Adds nothing to the fixture: each test starts with the tree freshly written to the current
// directory and the file layer open. Checks on what the game would read go through that layer with
// names such as DATA\TEXTS.TXT, while checks on raw bytes take them from tree() in memory.
class Texts : public TreeTest {};

// The order matters: entry i - 1 is compared with the abbreviation of language number i in the
// language list.
const char *const kAbbreviations[] = {"ENG", "FRA", "ESP", "DEU", "ITA", "POR"};

// Lines of a file read as the game reads it.
std::vector<std::string> read_lines(const std::string &name) {
    std::vector<std::string> lines;
    ZR_IO_FILE *f = zr_io_fopen(name.c_str(), "rb");
    // EXPECT and a separate return, because the fatal ASSERT macros can't be used in a function
    // that returns a value.
    EXPECT_NE(f, nullptr) << name;
    if (!f) return lines;
    // The line reader is given no buffer size, so this must stay larger than the longest line; the
    // line rules test holds lines to 999 characters.
    std::vector<char> buf(11000);
    while (read_text_line(f, buf.data()) == 0) lines.push_back(buf.data());
    zr_io_fclose(f);
    return lines;
}

// The '#' lines of a messages or credits file.
std::vector<std::string> hash_lines(const std::string &name) {
    std::vector<std::string> out;
    // Indexes into the result count '#' lines alone. A line of just '#' is kept as an empty
    // string.
    for (const std::string &l : read_lines(name))
        if (!l.empty() && l[0] == '#') out.push_back(l.substr(1));
    return out;
}

std::string ini(const char *file, const std::string &section, const char *key) {
    // Zeroed, so that a buffer the reader leaves untouched comes back as an empty string.
    char buf[300] = {};
    zr_io_ini_get_string(section.c_str(), key, buf, sizeof buf, file);
    return buf;
}

// Opens the name exactly as given through the file layer, so a packed entry counts as well as a
// loose file, and so does an empty file.
bool exists(const std::string &name) {
    std::vector<uint8_t> bytes;
    return read_through_layer(name, bytes);
}

// Characters the game's sprite font has glyphs for, by the game's own character map.
bool in_sprite_font(unsigned char c) {
    return c == ' ' || dt::sprite_font_draws(c);
}

}  // namespace

TEST_F(Texts, LineRulesHoldInEveryTextFile) {
    for (const auto &[name, file] : tree().files) {
        // Names must have at least four characters, or the subtraction wraps and substr throws.
        // The comparison that follows is case-sensitive.
        std::string ext = name.substr(name.size() - 4);
        if (ext != ".TXT" && ext != ".INI" && ext != ".DAT" && ext != ".DEF") continue;
        if (name == "RESOURCE.DAT" || name == "highscor.dat" || name == "DATA\\FONT.DAT") continue;
        std::string text(file.bytes.begin(), file.bytes.end());
        // Must be fatal: the next line's size() - 2 would wrap on a shorter text.
        ASSERT_GE(text.size(), 2u) << name;
        EXPECT_EQ(text.substr(text.size() - 2), "\r\n") << name << ": the last line is ended";
        size_t at = 0;
        while (at < text.size()) {
            size_t end = text.find('\n', at);
            ASSERT_NE(end, std::string::npos) << name;
            // Guarantees a character before the line feed, which the next two statements index and
            // subtract. For "AB\r\n" at 0, end is 3, the line is the 2 characters "AB" and the
            // next line starts at 4.
            ASSERT_GT(end, at) << name;
            EXPECT_EQ(text[end - 1], '\r') << name;
            std::string line = text.substr(at, end - 1 - at);
            EXPECT_LE(line.size(), 999u) << name;
            EXPECT_EQ(line.find('\t'), std::string::npos) << name;
            EXPECT_EQ(line.find('\r'), std::string::npos) << name;
            if (ext == ".INI" || name == "DATA\\TEXTS.TXT")
                if (!line.empty() && line[0] != ';' && line[0] != '[') {
                    // The first '=' splits the line, so a value may itself contain that character.
                    size_t eq = line.find('=');
                    ASSERT_NE(eq, std::string::npos) << name << ": " << line;
                    EXPECT_NE(line[0], ' ');
                    EXPECT_NE(line[eq - 1], ' ') << line;
                    EXPECT_NE(line[eq + 1], ' ') << line;
                }
            at = end + 1;
        }
    }
}

TEST_F(Texts, ApplicationLanguagesAboutBoxesAndSplashes) {
    const char *texts = "DATA\\TEXTS.TXT";
    struct Key {
        const char *key;
        size_t size;
    } keys[] = {{"StartSplash", 30}, {"INIFile", 50}, {"LNGFile", 50}, {"Title", 30},
                {"Class", 30},       {"HLPFile", 50}, {"PALFile", 50}, {"Version", 80}};
    // Strictly less than the size leaves room for the terminating null: a Title of size 30 may
    // have 29 characters.
    for (const Key &k : keys) {
        std::string v = ini(texts, "Application", k.key);
        EXPECT_FALSE(v.empty()) << k.key;
        EXPECT_LT(v.size(), k.size) << k.key;
    }
    EXPECT_TRUE(exists(ini(texts, "Application", "PALFile")));
    EXPECT_TRUE(exists(ini(texts, "Application", "HLPFile")));
    EXPECT_EQ(ini(texts, "Application", "HLPFile").find(".hlp"), std::string::npos);
    std::string lng = ini(texts, "Application", "LNGFile");
    ASSERT_TRUE(exists(lng));
    int count = 0;
    ASSERT_EQ(zr_io_ini_get_int("Languages", "NumLanguages", &count, lng.c_str()), 1);
    // Fatal because the loop indexes the six abbreviations with i - 1 and a larger count would
    // read past them.
    ASSERT_EQ(count, 6);
    for (int i = 1; i <= count; ++i) {
        char key[32];
        std::snprintf(key, sizeof key, "Language_%02d", i);
        // The value found under Language_01, Language_02 and so on is itself the name of a section
        // in the same file, which holds that language's settings.
        std::string section = ini(lng.c_str(), "Languages", key);
        int number = 0;
        ASSERT_EQ(zr_io_ini_get_int(section.c_str(), "Number", &number, lng.c_str()), 1);
        EXPECT_EQ(number, i) << section;
        // The abbreviation then builds the other names to look up: DEU leads to Messages_DEU,
        // Credits_DEU, AboutBox_DEU and a splash section ending in _DEU.
        std::string abbr = ini(lng.c_str(), section, "Abbreviation");
        EXPECT_EQ(abbr, kAbbreviations[i - 1]);
        for (const char *k : {"Name", "Fullscreen", "Window"})
            EXPECT_FALSE(ini(lng.c_str(), section, k).empty());
        EXPECT_TRUE(exists(ini(texts, "Messages", ("Messages_" + abbr).c_str()))) << abbr;
        EXPECT_TRUE(exists(ini(texts, "Messages", ("Credits_" + abbr).c_str()))) << abbr;
        std::string about = "AboutBox_" + abbr;
        for (const char *k : {"Title", "Memory", "Copyright1", "Copyright2", "License"})
            EXPECT_FALSE(ini(texts, about, k).empty()) << about << " " << k;
        // The licence says what a player may do, once: no line beside it reserves the rights.
        EXPECT_EQ(ini(texts, about, "Reserved"), "") << about;
        EXPECT_NE(ini(texts, about, "Title").find("%s"), std::string::npos);
        EXPECT_NE(ini(texts, about, "Memory").find("%d"), std::string::npos);
        std::string splash = ini(texts, "Application", "StartSplash") + "_" + abbr;
        EXPECT_TRUE(exists(ini(texts, splash, "Bitmap"))) << splash;
        EXPECT_FALSE(ini(texts, splash, "Text").empty()) << splash;
    }
}

TEST_F(Texts, MessagesAndCreditsFitTheirRolesInEveryLanguage) {
    for (const char *abbr : kAbbreviations) {
        std::string file = ini("DATA\\TEXTS.TXT", "Messages", (std::string("Messages_") + abbr).c_str());
        std::vector<std::string> m = hash_lines(file);
        // Fatal because the fixed indexes below, up to 41, rely on the full count.
        ASSERT_EQ(m.size(), 47u) << abbr;
        for (size_t n = 0; n < m.size(); ++n) {
            EXPECT_FALSE(m[n].empty()) << abbr << " " << n;
            for (unsigned char c : m[n])
                EXPECT_TRUE(in_sprite_font(c)) << abbr << " message " << n << ": " << m[n];
        }
        for (int bar : {24, 26}) {
            size_t dash = m[bar].find('-');
            ASSERT_NE(dash, std::string::npos) << abbr << " " << bar;
            // The count starts at the first dash and includes it: a 14-character message with its
            // first dash at index 4 just passes.
            EXPECT_GE(m[bar].size() - dash, 10u) << abbr << " " << bar;
            EXPECT_LE(m[bar].size(), 25u) << abbr << " " << bar;
        }
        // Leaves 11 of 33 characters free, so these messages may have at most 22.
        for (int ready : {22, 41}) EXPECT_LE(m[ready].size() + 1 + 10, 33u) << abbr << " " << ready;
        std::vector<std::string> c =
            hash_lines(ini("DATA\\TEXTS.TXT", "Messages", (std::string("Credits_") + abbr).c_str()));
        EXPECT_GT(c.size(), 10u);
        EXPECT_LT(c.size(), 150u);
        // Unlike a message, a credit line may be empty; the inner loop then has nothing to check.
        for (const std::string &line : c)
            for (unsigned char ch : line) EXPECT_TRUE(in_sprite_font(ch)) << abbr << " credits: " << line;
    }
}

TEST_F(Texts, LevelTableIsAProgressionOfBothTypes) {
    const std::string markers = "!@#$%^&*(";
    // n is the index of the marker expected next and runs on across levels; levels counts the
    // completed ones.
    int n = 0, levels = 0, last_speed = 0;
    std::set<int> types;
    std::set<char> digits, letters;
    int type = 0;
    for (const std::string &l : read_lines("DATA\\LEVELS.TXT")) {
        // An empty line is sorted out before l[0] is looked up. Lines that start with no marker
        // are skipped and don't disturb the order.
        size_t k = l.empty() ? std::string::npos : markers.find(l[0]);
        if (k == std::string::npos) continue;
        // The fixed order also ensures that type is set by a level's '!' line before its formation
        // rows are measured against it.
        ASSERT_EQ((int)k, n) << "markers in order, level " << levels + 1;
        std::string v = l.substr(1);
        if (k == 0) {
            type = std::atoi(v.c_str());
            types.insert(type);
        }
        if (k == 1) {
            // Equal speeds on successive levels pass; only a drop fails.
            EXPECT_GE(std::atoi(v.c_str()), last_speed) << "the march speeds up";
            last_speed = std::atoi(v.c_str());
        }
        if (k == 4)
            for (char c : v) {
                EXPECT_TRUE(c >= '0' && c <= '5') << v;
                digits.insert(c);
            }
        if (k >= 5) {
            static const size_t rings[] = {16, 12, 8, 4};
            // Type 1 rows are 10 wide; otherwise the width depends on the marker, so '&' (k = 6)
            // needs rings[1] = 12. Spaces count towards the width, including trailing ones.
            EXPECT_EQ(v.size(), type == 1 ? 10u : rings[k - 5]) << "level " << levels + 1;
            for (char c : v)
                if (c != ' ') {
                    EXPECT_TRUE(c >= 'A' && c <= 'Z') << v;
                    letters.insert(c);
                }
        }
        n = (n + 1) % 9;
        if (k == 8) ++levels;
    }
    // Zero means the table ends on a complete level, not partway through the nine markers.
    EXPECT_EQ(n, 0);
    EXPECT_GE(levels, 10);
    EXPECT_LE(levels, 48);
    EXPECT_EQ(types, (std::set<int>{1, 2}));
    // With the range checks above, these sizes mean that every digit 0 to 5 and every letter A to
    // Z occurs somewhere in the table.
    EXPECT_EQ(digits.size(), 6u);
    EXPECT_EQ(letters.size(), 26u);
}

TEST_F(Texts, AttractListNamesFilesOfTheTree) {
    std::vector<std::string> entries;
    // The empty test is needed: strchr also matches the terminating null, which is what l[0] gives
    // for an empty line.
    for (const std::string &l : read_lines("data\\demos.dat"))
        if (!l.empty() && std::strchr("#$@", l[0])) entries.push_back(l);
    ASSERT_GE(entries.size(), 4u);
    EXPECT_EQ(entries[0][0], '#') << "the first entry is a recorded demo";
    int showings = 0, flics = 0;
    for (const std::string &e : entries) {
        if (e[0] == '$') {
            ++showings;
            ASSERT_GT(e.size(), 6u);
            for (int i = 1; i <= 3; ++i) EXPECT_TRUE(std::isdigit((unsigned char)e[i])) << e;
            // The name runs from index 5 to the first dot: "$123 AB.def" gives "AB", from which
            // both file names are built.
            std::string level = e.substr(5, e.find('.') - 5);
            EXPECT_TRUE(exists(level + ".def")) << e;
            EXPECT_TRUE(exists(level + ".map")) << e;
        }
        if (e[0] == '@') {
            ++flics;
            EXPECT_TRUE(exists(e.substr(1))) << e;
        }
    }
    EXPECT_GE(showings, 1);
    EXPECT_EQ(flics, 2);
}

TEST_F(Texts, HiscoreTableHoldsTenRowsOfTheEntryAlphabet) {
    const std::vector<uint8_t> &h = *tree().get("highscor.dat");
    ASSERT_EQ(h.size(), 80u);
    const std::string alphabet = " ABCDEFGHIJKLMNOPQRSTUVWXYZ.,;!@#$%&*()+-=";
    int32_t previous = INT32_MAX;
    for (int r = 0; r < 10; ++r) {
        // Little-endian: bytes 10 27 00 00 in hex give 10000. The top byte is widened to unsigned
        // first, since shifting a value of 128 or more by 24 would overflow int.
        int32_t score =
            (int32_t)(h[r * 8] | h[r * 8 + 1] << 8 | h[r * 8 + 2] << 16 | (uint32_t)h[r * 8 + 3] << 24);
        EXPECT_LE(score, previous);
        previous = score;
        for (int k = 0; k < 3; ++k) EXPECT_NE(alphabet.find((char)h[r * 8 + 4 + k]), std::string::npos);
        // The zero after the three letters ends them as a C string.
        EXPECT_EQ(h[r * 8 + 7], 0);
    }
}

namespace {

// The file names a text mentions: DATA, LEVEL or SND, then one or more \\-separated parts of
// letters, digits and '_', then a dot and three letters or digits (any case).
std::vector<std::string> mentioned_files(const std::string &text) {
    // The casts matter: isalnum is undefined for negative values, which a plain char may hold for
    // accented letters.
    auto part_char = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
    auto alnum = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; };
    std::vector<std::string> names;
    size_t i = 0;
    while (i < text.size()) {
        // Zero stands for no match, as a real match ends well past it.
        size_t end = 0;
        for (const char *root : {"DATA", "LEVEL", "SND"}) {
            size_t n = std::strlen(root);
            if (text.size() - i < n || strncasecmp(text.c_str() + i, root, n) != 0) continue;
            size_t j = i + n, parts = 0;
            // In "=DATA\GAME.PAL" the root matches at 1, so j starts at the backslash at 5, moves
            // to the dot at 10, and end becomes 14.
            while (j + 1 < text.size() && text[j] == '\\' && part_char(text[j + 1])) {
                j += 2;
                while (j < text.size() && part_char(text[j])) ++j;
                ++parts;
            }
            // At least one part is required, so a bare "DATA.TXT" is no match. Exactly three
            // extension characters are taken, even if more follow.
            if (parts && j + 4 <= text.size() && text[j] == '.' && alnum(text[j + 1]) && alnum(text[j + 2]) &&
                alnum(text[j + 3]))
                end = j + 4;
            // The roots start with different letters, so no other can match at this position.
            break;
        }
        if (!end) {
            ++i;
            continue;
        }
        names.push_back(text.substr(i, end - i));
        // Continues after the whole name, so a root inside it isn't reported a second time.
        i = end;
    }
    return names;
}

}  // namespace

// Every file name that a text file of the tree mentions (DATA, LEVEL or SND\\...) opens through the
// file layer. The recorded demo is made by the game simulation and has tests of its own.
TEST_F(Texts, EveryFileNamedInTheTreeOpens) {
    int checked = 0;
    for (const auto &[file, entry] : tree().files) {
        std::string ext = file.substr(file.size() - 4);
        if (ext != ".TXT" && ext != ".INI" && ext != ".DAT" && ext != ".DEF") continue;
        if (file == "RESOURCE.DAT" || file == "DATA\\FONT.DAT") continue;
        std::string text(entry.bytes.begin(), entry.bytes.end());
        for (const std::string &mentioned : mentioned_files(text)) {
            // A demo is passed over only when the tree lacks it; one that is present must open
            // like the rest.
            if (mentioned.size() > 4 && mentioned.substr(mentioned.size() - 4) == ".DEM" &&
                !tree().get(mentioned))
                continue;
            EXPECT_TRUE(exists(mentioned)) << mentioned << " named in " << file;
            ++checked;
        }
    }
    // Keeps the test from passing because the scan found little or nothing. Repeated mentions
    // count each time.
    EXPECT_GT(checked, 250);
}
