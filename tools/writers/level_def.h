// Level definition files: text lines ended by CR LF, one record per line chosen by its first
// character. The builder writes each line kind from its fields; line() adds any text as it is, so
// that damaged files can be made as well.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace writers {

struct LevelDef {
    std::vector<std::string> lines;

    LevelDef &line(const std::string &text);
    // "@" letter value, e.g. param('a', 100) -> "@a100".
    LevelDef &param(char letter, int value);
    // The usual size lines: @d floor size, @e wall width, @f wall height.
    LevelDef &texture_sizes(int floor_size, int wall_width, int wall_height);
    LevelDef &background(const std::string &picture, int scale_h, int scale_v);
    // "#NAME=FILE[%blend][#]"; blend < 0 writes no blend.
    LevelDef &floor(const std::string &name, const std::string &file, int blend = -1,
                    bool anchor_bottom = false);
    LevelDef &wall(const std::string &name, const std::string &file, int blend = -1,
                   bool anchor_bottom = false);
    LevelDef &sprite_bitmap(const std::string &name, const std::string &file, int blend = -1);
    // ">[*]NAME=FRAME DELAY,FRAME DELAY,..." and the same with "<".
    LevelDef &animation(const std::string &name, const std::vector<std::pair<std::string, int>> &frames,
                        bool ping_pong = false);
    LevelDef &sprite_animation(const std::string &name,
                               const std::vector<std::pair<std::string, int>> &frames,
                               bool ping_pong = false);
    // "][*]NAME=BASE,N,DELAY".
    LevelDef &super_animation(const std::string &name, const std::string &base, int count, int delay,
                              bool ping_pong = false);
    // "%N=F1,F2,F3,F4,F5,F6" (names as given, "NULL" for none, a trailing '!' for stretch).
    LevelDef &tile(int number, const std::array<std::string, 6> &faces);
    // "&N=BITMAP,HEIGHT,WIDTH,BLEND,E1,...,E8".
    LevelDef &sprite(int number, const std::string &bitmap, int height, int width, int blend = 0,
                     const std::array<int, 8> &extra = {});
    // "*Z,X=TILE UP DOWN KIND,HEIGHT SPEED DELAY,...".
    LevelDef &moving_cell(int z, int x, int tile, int up, int down, int kind,
                          const std::vector<std::array<int, 3>> &frames);
    // "+SPRITE=X Y Z SPEED DELAY,...".
    LevelDef &object_path(int sprite, const std::vector<std::array<int, 5>> &key_frames);

    // Every line followed by CR LF.
    std::vector<uint8_t> bytes() const;
};

}  // namespace writers
