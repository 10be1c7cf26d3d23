// The level table, the help file and the starting hi-score table.
#include <cstdio>

#include "tools/datatree/datatree.h"
#include "tools/datatree/texts.h"

namespace dt {

namespace {

// Builds three text and data files of the tree: the level table as marked text lines, the help
// page as HTML, and a first hi-score table as binary records. Each put function assembles its
// whole file in memory and then stores it in the DataTree it is given; the three share no other
// state, so none depends on another having run. The level rows are plain data, and put_levels
// turns them into text in table order, so a row's place decides its level number.
struct Level {
    // Decides how many places each string in lines must have, so the two change together: 1 wants
    // ten characters in all four, 2 wants 16, 12, 8 and 4. Nothing here checks the lengths.
    int type;
    // 30 in the first row stands for 3.0, and 70 in the last for 7.0.
    int speed;     // march speed in tenths
    // Runs against the other numbers: it falls from 22 to 9 over the table while fire grows
    // heavier, so a smaller value makes a harder level.
    int interval;  // alien fire interval
    int chance;    // fire chance in percent
    const char *bullets;
    // One letter a place, with a space for an empty one. All four strings must be given, since a
    // missing one would be a null pointer that put_levels adds to a std::string.
    const char *lines[4];
};

// A progression through grids (type 1, ten places a line) and rings (type 2: 16, 12, 8 and 4
// places): speed and fire rise, new squadrons and bullet kinds join as the levels go on. The first
// line is the farthest from the ship and shows highest on the screen: the first level leaves it
// empty, so that its formation begins below the head-up display.
const Level kLevels[] = {
    {1, 30, 22, 40, "0000011", {"          ", "AAAAAAAAAA", "BBBBBBBBBB", "CCCCCCCCCC"}},
    {1, 32, 20, 50, "0011", {"AAAAAAAAAA", "DDDDDDDDDD", "BBBBBBBBBB", "CCCCCCCCCC"}},
    {2, 34, 20, 55, "00112", {"EEEEEEEEEEEEEEEE", "FFFFFFFFFFFF", "GGGGGGGG", "HHHH"}},
    {1, 36, 18, 60, "012", {" IIIIIIII ", "JJJJJJJJJJ", "AKAKAKAKAK", "BBBBBBBBBB"}},
    {2, 38, 18, 65, "0123", {"LLLLMMMMLLLLMMMM", "NNNNNNNNNNNN", "OOOOOOOO", "PPPP"}},
    {1, 40, 17, 70, "01233", {"QQQQQQQQQQ", "RRRRRRRRRR", "SSSSSSSSSS", "TTTTTTTTTT"}},
    {1, 42, 16, 72, "012334", {"UUUUUUUUUU", "VAVAVAVAVA", "WWWWWWWWWW", "XX XX XX X"}},
    {2, 44, 16, 75, "0123345", {"YYYYYYYYYYYYYYYY", "ZZZZZZZZZZZZ", "AAAAAAAA", "JJJJ"}},
    {1, 46, 15, 78, "0123334555", {"KKKKKKKKKK", "LLLLLLLLLL", "MMMMMMMMMM", "NNNNNNNNNN"}},
    {2, 48, 15, 80, "1234555", {"OPOPOPOPOPOPOPOP", "QRQRQRQRQRQR", "STSTSTST", "UVUV"}},
    {1, 50, 14, 82, "2345", {"WWWWWWWWWW", "XXXXXXXXXX", "YYYYYYYYYY", "ZZZZZZZZZZ"}},
    {2, 53, 13, 85, "0123334555", {"ABCDEFGHIJKLMNOP", "QRSTUVWXYZAB", "CDEFGHIJ", "KLMN"}},
    {1, 56, 12, 88, "3344555", {"JKLMNOPQRS", "TUVWXYZJKL", "MNOPQRSTUV", "WXYZJKLMNO"}},
    {2, 60, 11, 90, "2233445555", {"ZYXWVUTSRQPONMLK", "JIHGFEDCBAZY", "XWVUTSRQ", "PONM"}},
    {1, 64, 10, 94, "0123345555", {"ZZZZZZZZZZ", "YYYYYYYYYY", "XXXXXXXXXX", "AAAAAAAAAA"}},
    {2, 70, 9, 98, "0123445555", {"ZZZZZZZZZZZZZZZZ", "YYYYYYYYYYYY", "XXXXXXXX", "WWWW"}},
};

// Ends each line with CR LF; an empty text gives a blank line.
void line(std::string &out, const std::string &text) {
    out += text + "\r\n";
}

}  // namespace

// Writes each row as a blank line, a numbered note and nine marked lines. The demos are recorded
// on the tree made so far and play levels 1, 3 and 6, so this has to run before them, and changing
// or moving those rows changes what they show.
void put_levels(DataTree &tree) {
    std::string t;
    line(t, "; Zrvanto level table. Each level: ! type, @ speed in tenths, # fire interval,");
    line(t, "; $ fire chance, % bullet kinds, then the four enemy lines ^ & * (");
    int n = 1;
    for (const Level &l : kLevels) {
        line(t, "");
        // The number is only the row's position counted from 1, so inserting a row renumbers all
        // that follow.
        line(t, "; level " + std::to_string(n++));
        line(t, "!" + std::to_string(l.type));
        line(t, "@" + std::to_string(l.speed));
        line(t, "#" + std::to_string(l.interval));
        line(t, "$" + std::to_string(l.chance));
        line(t, std::string("%") + l.bullets);
        // Spaces are written as they stand because they hold places: level 4 gives "^ IIIIIIII ",
        // ten places with both ends empty. Trimming would shift the formation.
        line(t, std::string("^") + l.lines[0]);
        line(t, std::string("&") + l.lines[1]);
        line(t, std::string("*") + l.lines[2]);
        line(t, std::string("(") + l.lines[3]);
    }
    tree.put_text(kLevelsFile, t, true);
}

// One self-contained page with its style inline, so it needs no other file. Keys, points and
// capsules are fixed text here, not taken from the game's tables, so a change to those rules must
// be repeated in this page.
void put_help(DataTree &tree) {
    std::string h =
        "<!DOCTYPE html>\r\n<html>\r\n<head>\r\n<meta charset=\"utf-8\">\r\n<title>Zrvanto help</title>\r\n"
        "<style>body{background:#0a0a1a;color:#d8e0ff;font-family:sans-serif;max-width:46em;margin:2em auto}"
        "h1,h2{color:#ffd84a}td{padding:2px 12px}kbd{color:#7fe0ff}</style>\r\n</head>\r\n<body>\r\n"
        "<h1>Zrvanto</h1>\r\n"
        "<p>Four bases hold the line against an alien armada. Your fighter runs along the strip in front of "
        "them: shoot the formation down before it reaches the bases, dodge or jump over what falls, and "
        "catch "
        "the capsules the mothership drops.</p>\r\n"
        "<h2>Controls</h2>\r\n<table>\r\n"
        "<tr><td><kbd>Left</kbd> / <kbd>Right</kbd></td><td>fly along the strip</td></tr>\r\n"
        "<tr><td><kbd>Space</kbd></td><td>fire (hold it for a steady rate, tap it to fire "
        "faster)</td></tr>\r\n"
        "<tr><td><kbd>Up</kbd></td><td>jump over a bullet (three jumps per life)</td></tr>\r\n"
        "<tr><td><kbd>P</kbd></td><td>pause</td></tr>\r\n"
        "<tr><td><kbd>Esc</kbd></td><td>menu</td></tr>\r\n"
        "<tr><td><kbd>F7</kbd> / <kbd>F8</kbd></td><td>tilt the view</td></tr>\r\n"
        "<tr><td><kbd>F1</kbd></td><td>this help</td></tr>\r\n"
        "<tr><td><kbd>F2</kbd> / <kbd>F3</kbd></td><td>music and sound effects on or off</td></tr>\r\n"
        "<tr><td><kbd>F4</kbd></td><td>fullscreen or window</td></tr>\r\n"
        "<tr><td><kbd>F9</kbd></td><td>save a screenshot</td></tr>\r\n"
        "</table>\r\n<p>A joystick or the mouse can steer and fire as well.</p>\r\n"
        "<h2>Scoring</h2>\r\n<table>\r\n"
        "<tr><td>alien of the first squadrons</td><td>100</td></tr>\r\n"
        "<tr><td>alien of the elite squadrons</td><td>150</td></tr>\r\n"
        "<tr><td>pod carrier (drops a falling alien)</td><td>200</td></tr>\r\n"
        "<tr><td>bullet shot down</td><td>10</td></tr>\r\n"
        "<tr><td>mothership</td><td>1000</td></tr>\r\n"
        "</table>\r\n<p>Extra lives come at 15,000, 30,000, 50,000, 75,000 and 100,000 points and on up to a "
        "million. After the last level every level won starts a new world, and every score counts "
        "double.</p>\r\n"
        "<h2>Weapons</h2>\r\n<table>\r\n"
        "<tr><td>D capsule</td><td>double laser</td></tr>\r\n"
        "<tr><td>B capsule</td><td>bouncer: it comes back, so jump over it</td></tr>\r\n"
        "<tr><td>S capsule</td><td>spread of three shots</td></tr>\r\n"
        "<tr><td>P capsule</td><td>plasma that passes through every alien in its way</td></tr>\r\n"
        "</table>\r\n<p>Each capsule holds a limited number of shots; then the laser returns.</p>\r\n"
        "<h2>Menus</h2>\r\n"
        "<p><b>Options</b> turns the planets and the star field on or off. <b>Sound and display</b> sets the "
        "music and effect volumes (Left and Right) and switches between window and fullscreen. "
        "<b>Hi-scores</b> shows the best five pilots; after a good game enter your three letters with Up and "
        "Down and confirm with Space or Enter. In the menu Up and Down choose a line, Enter or Space takes "
        "it and Esc goes back. The Game menu of the window chooses the language.</p>\r\n"
        "</body>\r\n</html>\r\n";
    tree.put_text(kHelpFile, h, false);
}

// Makes ten records of eight bytes, 80 in all, with the best score first: four bytes of score,
// three letters and a zero.
void put_hiscores(DataTree &tree) {
    static const struct {
        int score;
        const char *name;
    } rows[10] = {{50000, "ZRV"}, {40000, "ACE"}, {30000, "ORB"}, {25000, "SKY"}, {20000, "MAX"},
                  {15000, "JET"}, {10000, "NOV"}, {7500, "ION"},  {5000, "RAY"},  {2500, "ZAP"}};
    std::vector<uint8_t> b;
    for (const auto &r : rows) {
        // Lowest byte first, whatever the machine's own byte order: 50000 is 0xC350 and becomes 50
        // C3 00 00.
        for (int k = 0; k < 4; ++k) b.push_back((uint8_t)((uint32_t)r.score >> (8 * k)));
        // Takes exactly three characters, so each name in the table must have three letters; the
        // zero pushed next fills the record to eight bytes.
        for (int k = 0; k < 3; ++k) b.push_back((uint8_t)r.name[k]);
        b.push_back(0);
    }
    // The entry is filled in directly, as keep_existing has to be set along with the bytes and the
    // packed flag.
    DataTree::File &f = tree.files[kHiscoreFile];
    f.bytes = std::move(b);
    f.packed = false;
    f.keep_existing = true;  // the player's own table survives a rebuild of the tree
}

}  // namespace dt
