// The pieces of the game's worlds: the sprite art every level shares and the level files.
#pragma once

#include <string>

#include "tools/writers/level_def.h"

struct DataTree;

namespace dt {

// Adds the sprite pictures to the tree and their lines to the definition: sprite-bitmap and
// animation lines to `bitmaps`, sprite lines to `sprites` (they must follow every bitmap line).
void add_sprite_art(DataTree &tree, writers::LevelDef &bitmaps, writers::LevelDef &sprites);

// World size of the game's one world and of the attract showing's level.
constexpr int kWorldWidth = 100;
constexpr int kWorldHeight = 31;
constexpr int kCellSize = 4;

extern const char *const kWorldDef;  // "LEVEL\\ALIEN.DEF"
extern const char *const kWorldMap;  // "LEVEL\\ALIEN.MAP"

}  // namespace dt
