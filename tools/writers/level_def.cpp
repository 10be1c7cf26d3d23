/*
 * Builds a level definition text one record at a time. Each record method formats its fields
 * behind a leading marker and passes the result to line(), which stores it and returns the same
 * object, so calls can be chained and their order is the order of lines in the file. Nothing is
 * checked or escaped on the way. bytes() turns the collected lines into file content at the end.
 */
#include "tools/writers/level_def.h"

#include <cstddef>

namespace writers {

namespace {

// The blend comes before the anchor mark: "W.PCX" with blend 50 and anchoring gives "W.PCX%50#". A
// blend of 0 is still written, as "%0".
std::string file_field(const std::string &file, int blend, bool anchor_bottom) {
    std::string s = file;
    if (blend >= 0) s += "%" + std::to_string(blend);
    if (anchor_bottom) s += "#";
    return s;
}

// Commas go between entries only, so {A, 5} and {B, 10} give "A 5,B 10", and an empty list gives
// an empty string.
std::string frame_list(const std::vector<std::pair<std::string, int>> &frames) {
    std::string s;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        if (i) s += ",";
        s += frames[i].first + " " + std::to_string(frames[i].second);
    }
    return s;
}

}  // namespace

LevelDef &LevelDef::line(const std::string &text) {
    lines.push_back(text);
    return *this;
}

LevelDef &LevelDef::param(char letter, int value) {
    return line(std::string("@") + letter + std::to_string(value));
}

LevelDef &LevelDef::texture_sizes(int floor_size, int wall_width, int wall_height) {
    return param('d', floor_size).param('e', wall_width).param('f', wall_height);
}

LevelDef &LevelDef::background(const std::string &picture, int scale_h, int scale_v) {
    return line("@j" + picture + "," + std::to_string(scale_h) + "," + std::to_string(scale_v));
}

LevelDef &LevelDef::floor(const std::string &name, const std::string &file, int blend, bool anchor_bottom) {
    return line("#" + name + "=" + file_field(file, blend, anchor_bottom));
}

LevelDef &LevelDef::wall(const std::string &name, const std::string &file, int blend, bool anchor_bottom) {
    return line("$" + name + "=" + file_field(file, blend, anchor_bottom));
}

LevelDef &LevelDef::sprite_bitmap(const std::string &name, const std::string &file, int blend) {
    return line("^" + name + "=" + file_field(file, blend, false));
}

LevelDef &LevelDef::animation(const std::string &name, const std::vector<std::pair<std::string, int>> &frames,
                              bool ping_pong) {
    // One operand must be a std::string, because two character pointers cannot be added.
    return line(std::string(">") + (ping_pong ? "*" : "") + name + "=" + frame_list(frames));
}

LevelDef &LevelDef::sprite_animation(const std::string &name,
                                     const std::vector<std::pair<std::string, int>> &frames, bool ping_pong) {
    return line(std::string("<") + (ping_pong ? "*" : "") + name + "=" + frame_list(frames));
}

LevelDef &LevelDef::super_animation(const std::string &name, const std::string &base, int count, int delay,
                                    bool ping_pong) {
    return line(std::string("]") + (ping_pong ? "*" : "") + name + "=" + base + "," + std::to_string(count) +
                "," + std::to_string(delay));
}

LevelDef &LevelDef::tile(int number, const std::array<std::string, 6> &faces) {
    std::string s = "%" + std::to_string(number) + "=";
    for (std::size_t i = 0; i < faces.size(); ++i) s += (i ? "," : "") + faces[i];
    return line(s);
}

LevelDef &LevelDef::sprite(int number, const std::string &bitmap, int height, int width, int blend,
                           const std::array<int, 8> &extra) {
    // With the default blend and extras, sprite(1, "B", 64, 32) ends in nine zeros: the blend and
    // all eight extras are written.
    std::string s = "&" + std::to_string(number) + "=" + bitmap + "," + std::to_string(height) + "," +
                    std::to_string(width) + "," + std::to_string(blend);
    for (int e : extra) s += "," + std::to_string(e);
    return line(s);
}

LevelDef &LevelDef::moving_cell(int z, int x, int tile, int up, int down, int kind,
                                const std::vector<std::array<int, 3>> &frames) {
    std::string s = "*" + std::to_string(z) + "," + std::to_string(x) + "=" + std::to_string(tile) + " " +
                    std::to_string(up) + " " + std::to_string(down) + " " + std::to_string(kind);
    // The tile group comes first, so each frame can carry its own leading comma: frame {10, 4, 20}
    // after "7 1 0 3" gives "7 1 0 3,10 4 20".
    for (const auto &f : frames)
        s += "," + std::to_string(f[0]) + " " + std::to_string(f[1]) + " " + std::to_string(f[2]);
    return line(s);
}

LevelDef &LevelDef::object_path(int sprite, const std::vector<std::array<int, 5>> &key_frames) {
    std::string s = "+" + std::to_string(sprite) + "=";
    for (std::size_t i = 0; i < key_frames.size(); ++i) {
        // No group precedes the key frames here, so the first one must go without a comma.
        if (i) s += ",";
        const auto &k = key_frames[i];
        s += std::to_string(k[0]) + " " + std::to_string(k[1]) + " " + std::to_string(k[2]) + " " +
             std::to_string(k[3]) + " " + std::to_string(k[4]);
    }
    return line(s);
}

std::vector<uint8_t> LevelDef::bytes() const {
    std::vector<uint8_t> out;
    for (const std::string &l : lines) {
        out.insert(out.end(), l.begin(), l.end());
        // The last line gets its ending too, and a builder without lines gives an empty result.
        out.push_back('\r');
        out.push_back('\n');
    }
    return out;
}

}  // namespace writers
