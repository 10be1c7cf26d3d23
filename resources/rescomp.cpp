// The resource compiler: reads the resource sources (UTF-8 text, one statement a line) and writes
// one C++ source that defines the program's resource table (platform/pl_resources.h) with every
// text in Windows-1252. A source that does not parse stops the build with "file:line: what".
//
//   zr_rescomp OUT.cpp SOURCE...
//
// Statements ('#' starts a comment line; texts are in double quotes with the escapes \t, \\ and \"):
//   menu NAME LANGUAGE            a menu; its lines follow up to the end of the file
//     popup "text" ... end        a popup and its items
//     item ID "text"              a command
//     separator
//   string ID "text"
//   dialog NAME "caption" X Y W H, then control ID "text" X Y W H lines, then end
//   icon NAME W H, then colour C RRGGBB lines (C one character; '.' is transparent when it is the
//     first colour), then H lines of row "..." with W characters each, then end
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/cp1252.h"

namespace {

struct Fail {
    std::string what;
};

struct Line {
    std::vector<std::string> words;  // texts keep their quotes off and are already Windows-1252
    std::vector<bool> quoted;
};

// Splits one line into words and quoted texts.
Line split(const std::string &s) {
    Line l;
    std::size_t i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (std::isspace(c)) {
            i++;
            continue;
        }
        if (c == '"') {
            std::string utf8;
            i++;
            bool closed = false;
            while (i < s.size()) {
                char d = s[i++];
                if (d == '"') {
                    closed = true;
                    break;
                }
                if (d == '\\') {
                    if (i >= s.size()) throw Fail{"a '\\' ends the line"};
                    char e = s[i++];
                    if (e == 't')
                        utf8 += '\t';
                    else if (e == '\\' || e == '"')
                        utf8 += e;
                    else
                        throw Fail{std::string("unknown escape \\") + e};
                } else {
                    utf8 += d;
                }
            }
            if (!closed) throw Fail{"a text is not closed"};
            if (i < s.size() && !std::isspace(static_cast<unsigned char>(s[i])))
                throw Fail{"a text runs into the next word"};
            std::string text;
            if (!pl::utf8_to_cp1252(utf8, &text))
                throw Fail{"a text is not UTF-8 that Windows-1252 can hold"};
            l.words.push_back(text);
            l.quoted.push_back(true);
            continue;
        }
        std::size_t j = i;
        while (j < s.size() && !std::isspace(static_cast<unsigned char>(s[j]))) {
            if (s[j] == '"') throw Fail{"a quote inside a word"};
            j++;
        }
        l.words.push_back(s.substr(i, j - i));
        l.quoted.push_back(false);
        i = j;
    }
    return l;
}

long number(const Line &l, std::size_t k, long lo, long hi) {
    if (l.quoted[k]) throw Fail{"a number is expected, not a text"};
    const std::string &w = l.words[k];
    char *end = nullptr;
    long v = std::strtol(w.c_str(), &end, 10);
    if (w.empty() || *end || v < lo || v > hi)
        throw Fail{"'" + w + "' is not a number from " + std::to_string(lo) + " to " + std::to_string(hi)};
    return v;
}
const std::string &name(const Line &l, std::size_t k) {
    if (l.quoted[k]) throw Fail{"a name is expected, not a text"};
    for (char c : l.words[k])
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_')
            throw Fail{"'" + l.words[k] + "' is no name"};
    return l.words[k];
}
const std::string &text(const Line &l, std::size_t k) {
    if (!l.quoted[k]) throw Fail{"a text in double quotes is expected"};
    return l.words[k];
}
void arity(const Line &l, std::size_t n) {
    if (l.words.size() != n)
        throw Fail{"'" + l.words[0] + "' takes " + std::to_string(n - 1) + " arguments, not " +
                   std::to_string(l.words.size() - 1)};
}

// A C++ string literal of Windows-1252 bytes (octal escapes cannot swallow the next character).
std::string literal(const std::string &s) {
    std::string out = "\"";
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c >= 0x20 && c < 0x7F && c != '?') {
            out += static_cast<char>(c);
        } else {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\%03o", c);
            out += buf;
        }
    }
    return out + "\"";
}

struct MenuOut {
    std::string name;
    long language = 0;
    std::vector<std::string> lines;  // initialisers
};
struct StringOut {
    long id;
    std::string text;
};
struct DialogOut {
    std::string name, caption;
    long x, y, w, h;
    std::vector<std::string> controls;
};
struct IconOut {
    std::string name;
    std::vector<std::uint8_t> bmp;
};

struct Output {
    std::vector<MenuOut> menus;
    std::vector<StringOut> strings;
    std::vector<DialogOut> dialogs;
    std::vector<IconOut> icons;
};

void put16(std::vector<std::uint8_t> &b, unsigned v) {
    b.push_back(v & 0xFF);
    b.push_back((v >> 8) & 0xFF);
}
void put32(std::vector<std::uint8_t> &b, unsigned v) {
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}

// An 8-bit BMP file, rows bottom-up, each padded to four bytes.
std::vector<std::uint8_t> bmp8(int w, int h, const std::vector<std::uint32_t> &colours,
                               const std::vector<std::uint8_t> &pixels) {
    int stride = (w + 3) / 4 * 4;
    unsigned offset = 14 + 40 + 256 * 4;
    std::vector<std::uint8_t> b;
    b.push_back('B');
    b.push_back('M');
    put32(b, offset + stride * h);
    put32(b, 0);
    put32(b, offset);
    put32(b, 40);
    put32(b, w);
    put32(b, h);
    put16(b, 1);
    put16(b, 8);
    put32(b, 0);
    put32(b, stride * h);
    put32(b, 2835);
    put32(b, 2835);
    put32(b, 256);
    put32(b, 0);
    for (int i = 0; i < 256; i++) {
        std::uint32_t c = i < static_cast<int>(colours.size()) ? colours[i] : 0;
        b.push_back(c & 0xFF);
        b.push_back((c >> 8) & 0xFF);
        b.push_back((c >> 16) & 0xFF);
        b.push_back(0);
    }
    for (int y = h - 1; y >= 0; y--)
        for (int x = 0; x < stride; x++) b.push_back(x < w ? pixels[y * w + x] : 0);
    return b;
}

void compile(const std::string &path, Output &out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw Fail{path + ": cannot be read"};
    std::string raw;
    int number_of_line = 0;
    enum class In { nothing, menu, dialog, icon } state = In::nothing;
    int depth = 0;
    MenuOut *menu = nullptr;
    DialogOut *dialog = nullptr;
    IconOut *icon = nullptr;
    int icon_w = 0, icon_h = 0;
    std::vector<std::uint32_t> colours;
    std::string colour_chars;
    std::vector<std::uint8_t> pixels;
    int rows = 0;
    auto at = [&](const Fail &f) {
        return Fail{path + ":" + std::to_string(number_of_line) + ": " + f.what};
    };
    while (std::getline(in, raw)) {
        number_of_line++;
        if (!raw.empty() && raw.back() == '\r') raw.pop_back();
        try {
            Line l = split(raw);
            if (l.words.empty() || (!l.quoted[0] && l.words[0][0] == '#')) continue;
            if (l.quoted[0]) throw Fail{"a line starts with a keyword, not a text"};
            const std::string &k = l.words[0];
            switch (state) {
                case In::nothing:
                    if (k == "menu") {
                        arity(l, 3);
                        MenuOut m{name(l, 1), number(l, 2, 1, 65535), {}};
                        for (const MenuOut &e : out.menus)
                            if (e.name == m.name && e.language == m.language)
                                throw Fail{"the menu is given twice"};
                        out.menus.push_back(m);
                        menu = &out.menus.back();
                        state = In::menu;
                    } else if (k == "string") {
                        arity(l, 3);
                        StringOut t{number(l, 1, 0, 65535), text(l, 2)};
                        for (const StringOut &e : out.strings)
                            if (e.id == t.id)
                                throw Fail{"string " + std::to_string(t.id) + " is given twice"};
                        out.strings.push_back(t);
                    } else if (k == "dialog") {
                        arity(l, 7);
                        out.dialogs.push_back(DialogOut{name(l, 1),
                                                        text(l, 2),
                                                        number(l, 3, 0, 32767),
                                                        number(l, 4, 0, 32767),
                                                        number(l, 5, 1, 32767),
                                                        number(l, 6, 1, 32767),
                                                        {}});
                        dialog = &out.dialogs.back();
                        state = In::dialog;
                    } else if (k == "icon") {
                        arity(l, 4);
                        out.icons.push_back(IconOut{name(l, 1), {}});
                        icon = &out.icons.back();
                        icon_w = static_cast<int>(number(l, 2, 1, 256));
                        icon_h = static_cast<int>(number(l, 3, 1, 256));
                        colours.clear();
                        colour_chars.clear();
                        pixels.clear();
                        rows = 0;
                        state = In::icon;
                    } else {
                        throw Fail{"unknown statement '" + k + "'"};
                    }
                    break;
                case In::menu:
                    if (k == "popup") {
                        arity(l, 2);
                        menu->lines.push_back("{pl::res::ItemKind::popup, 0, " + literal(text(l, 1)) + "}");
                        depth++;
                    } else if (k == "item") {
                        arity(l, 3);
                        long id = number(l, 1, 1, 65535);
                        menu->lines.push_back("{pl::res::ItemKind::item, " + std::to_string(id) + ", " +
                                              literal(text(l, 2)) + "}");
                    } else if (k == "separator") {
                        arity(l, 1);
                        menu->lines.push_back("{pl::res::ItemKind::separator, 0, \"\"}");
                    } else if (k == "end") {
                        arity(l, 1);
                        if (depth == 0) throw Fail{"'end' without a popup"};
                        menu->lines.push_back("{pl::res::ItemKind::end, 0, \"\"}");
                        depth--;
                    } else {
                        throw Fail{"unknown menu statement '" + k + "'"};
                    }
                    break;
                case In::dialog:
                    if (k == "control") {
                        arity(l, 7);
                        dialog->controls.push_back("{" + std::to_string(number(l, 1, 0, 65535)) + ", " +
                                                   literal(text(l, 2)) + ", " +
                                                   std::to_string(number(l, 3, 0, 32767)) + ", " +
                                                   std::to_string(number(l, 4, 0, 32767)) + ", " +
                                                   std::to_string(number(l, 5, 1, 32767)) + ", " +
                                                   std::to_string(number(l, 6, 1, 32767)) + "}");
                    } else if (k == "end") {
                        arity(l, 1);
                        state = In::nothing;
                    } else {
                        throw Fail{"unknown dialog statement '" + k + "'"};
                    }
                    break;
                case In::icon:
                    if (k == "colour") {
                        arity(l, 3);
                        const std::string &c = l.words[1], &v = l.words[2];
                        char *end = nullptr;
                        unsigned long rgb = std::strtoul(v.c_str(), &end, 16);
                        if (l.quoted[1] || c.size() != 1 || v.size() != 6 || *end)
                            throw Fail{"a colour is one character and six hex digits"};
                        if (colour_chars.find(c[0]) != std::string::npos)
                            throw Fail{"a colour is given twice"};
                        if (colour_chars.size() >= 256) throw Fail{"more than 256 colours"};
                        colour_chars += c[0];
                        colours.push_back(static_cast<std::uint32_t>(rgb));
                    } else if (k == "row") {
                        arity(l, 2);
                        const std::string &r = text(l, 1);
                        if (static_cast<int>(r.size()) != icon_w || rows >= icon_h)
                            throw Fail{"a row of " + std::to_string(icon_w) + " characters, " +
                                       std::to_string(icon_h) + " rows"};
                        for (char c : r) {
                            std::size_t i = colour_chars.find(c);
                            if (i == std::string::npos) throw Fail{std::string("no colour '") + c + "'"};
                            pixels.push_back(static_cast<std::uint8_t>(i));
                        }
                        rows++;
                    } else if (k == "end") {
                        arity(l, 1);
                        if (rows != icon_h) throw Fail{"the icon has " + std::to_string(rows) + " rows"};
                        icon->bmp = bmp8(icon_w, icon_h, colours, pixels);
                        state = In::nothing;
                    } else {
                        throw Fail{"unknown icon statement '" + k + "'"};
                    }
                    break;
            }
        } catch (const Fail &f) {
            throw at(f);
        }
    }
    number_of_line++;
    if (state == In::menu && depth != 0) throw at(Fail{"a popup is not closed"});
    if (state == In::menu && menu->lines.empty()) throw at(Fail{"the menu is empty"});
    if (state == In::dialog || state == In::icon) throw at(Fail{"missing 'end'"});
}

std::string generate(const Output &o) {
    std::ostringstream s;
    s << "// Generated by zr_rescomp from the resource sources; do not edit.\n"
         "#include \"platform/pl_resources.h\"\n\nnamespace {\n\n";
    for (std::size_t i = 0; i < o.menus.size(); i++) {
        s << "const pl::res::MenuLine k_menu_" << i << "[] = {\n";
        for (const std::string &l : o.menus[i].lines) s << "    " << l << ",\n";
        s << "};\n";
    }
    s << "const pl::res::MenuDef k_menus[] = {\n";
    for (std::size_t i = 0; i < o.menus.size(); i++)
        s << "    {" << literal(o.menus[i].name) << ", " << o.menus[i].language << ", k_menu_" << i
          << ", sizeof k_menu_" << i << " / sizeof k_menu_" << i << "[0]},\n";
    s << "    {nullptr, 0, nullptr, 0}};\n";
    s << "const pl::res::StringDef k_strings[] = {\n";
    for (const StringOut &t : o.strings) s << "    {" << t.id << ", " << literal(t.text) << "},\n";
    s << "    {0, nullptr}};\n";
    for (std::size_t i = 0; i < o.dialogs.size(); i++) {
        s << "const pl::res::ControlDef k_controls_" << i << "[] = {\n";
        for (const std::string &c : o.dialogs[i].controls) s << "    " << c << ",\n";
        s << "    {0, nullptr, 0, 0, 0, 0}};\n";
    }
    s << "const pl::res::DialogDef k_dialogs[] = {\n";
    for (std::size_t i = 0; i < o.dialogs.size(); i++) {
        const DialogOut &d = o.dialogs[i];
        s << "    {" << literal(d.name) << ", " << literal(d.caption) << ", " << d.x << ", " << d.y << ", "
          << d.w << ", " << d.h << ", k_controls_" << i << ", " << d.controls.size() << "},\n";
    }
    s << "    {nullptr, nullptr, 0, 0, 0, 0, nullptr, 0}};\n";
    for (std::size_t i = 0; i < o.icons.size(); i++) {
        s << "const std::uint8_t k_icon_" << i << "[] = {";
        for (std::size_t j = 0; j < o.icons[i].bmp.size(); j++)
            s << (j % 24 ? "" : "\n    ") << static_cast<unsigned>(o.icons[i].bmp[j]) << ",";
        s << "\n};\n";
    }
    s << "const pl::res::IconDef k_icons[] = {\n";
    for (std::size_t i = 0; i < o.icons.size(); i++)
        s << "    {" << literal(o.icons[i].name) << ", k_icon_" << i << ", sizeof k_icon_" << i << "},\n";
    s << "    {nullptr, nullptr, 0}};\n\n";
    s << "const pl::res::Table k_table = {k_menus, " << o.menus.size() << ", k_strings, " << o.strings.size()
      << ", k_dialogs, " << o.dialogs.size() << ", k_icons, " << o.icons.size() << "};\n\n";
    s << "}  // namespace\n\nconst pl::res::Table &pl::res::program() {\n    return k_table;\n}\n";
    return s.str();
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: zr_rescomp OUT.cpp SOURCE...\n");
        return 2;
    }
    Output o;
    for (int i = 2; i < argc; i++) {
        try {
            compile(argv[i], o);
        } catch (const Fail &f) {
            std::fprintf(stderr, "%s\n", f.what.c_str());
            return 1;
        }
    }
    std::string text = generate(o);
    std::string tmp = std::string(argv[1]) + ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary);
        out << text;
        if (!out) {
            std::fprintf(stderr, "%s: cannot be written\n", argv[1]);
            return 1;
        }
    }
    if (std::rename(tmp.c_str(), argv[1]) != 0) {
        std::fprintf(stderr, "%s: cannot be written\n", argv[1]);
        return 1;
    }
    return 0;
}
