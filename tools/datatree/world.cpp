// The game's world: "level\\alien.def" and "level\\alien.map", the level of the attract list's
// background showing, their textures, tiles, moving platforms, paths and placed objects.
#include "tools/datatree/world.h"

#include <algorithm>
#include <cmath>

#include "tools/datatree/art.h"
#include "tools/datatree/datatree.h"
#include "tools/writers/world_map.h"

namespace dt {

const char *const kWorldDef = "LEVEL\\ALIEN.DEF";
const char *const kWorldMap = "LEVEL\\ALIEN.MAP";
const char *const kShowLevel = "LEVEL\\WMENU.DEF";

namespace {

constexpr int kTex = 32;  // floor side, wall width and wall height

std::string tex_file(const std::string &name) {
    return "LEVEL\\TEX\\" + name + ".PCX";
}

// Riveted plates: `ramp` steps around `base`, seams every `plate` texels.
Canvas plates(Ramp ramp, int base, int plate, uint32_t seed) {
    Canvas c(kTex, kTex);
    Rng rng(seed);
    for (int y = 0; y < kTex; ++y)
        for (int x = 0; x < kTex; ++x) {
            int step = base + (rng.below(3) == 0 ? -1 : 0);
            if (x % plate == 0 || y % plate == 0) step = base - 3;
            if (x % plate == 1 || y % plate == 1) step = base + 2;
            if ((x % plate == 3 && y % plate == 3) || (x % plate == plate - 3 && y % plate == 3))
                step = base + 4;
            c.set(x, y, col(ramp, step));
        }
    return c;
}

Canvas base_roof(int variant) {
    Canvas c = plates(kTeal, 8, 16, 11 + variant);
    // A hatch and landing lights.
    c.rect(9, 9, 14, 14, col(kTeal, 4));
    c.rect(11, 11, 10, 10, col(kSteel, 9));
    for (int k = 0; k < 10; k += 3) c.rect(11 + k, 15, 2, 2, col(kSteel, 5));
    for (int k = 0; k < 4; ++k) {
        int x = k % 2 ? 29 : 2, y = k / 2 ? 29 : 2;
        c.rect(x, y, 2, 2, variant ? col(kYellow, 15) : col(kGreen, 14));
    }
    return c;
}

Canvas base_wall(int variant) {
    Canvas c = plates(kTeal, 7, 32, 21 + variant);
    for (int y = 0; y < kTex; ++y) c.set(0, y, col(kTeal, 3));
    for (int x = 0; x < kTex; ++x) {
        c.set(x, 0, col(kTeal, 12));
        c.set(x, 31, col(kTeal, 2));
    }
    // A row of lit windows near the bottom, and a warning stripe.
    for (int k = 0; k < 4; ++k) c.rect(3 + k * 7, 18, 4, 5, variant == 2 ? col(kOrange, 12) : col(kCyan, 13));
    for (int x = 0; x < kTex; ++x)
        for (int y = 26; y < 29; ++y) c.set(x, y, ((x + y) / 3) % 2 ? col(kYellow, 12) : grey(2));
    return c;
}

Canvas damaged(Canvas c, int severity, uint32_t seed) {
    Rng rng(seed);
    for (int k = 0; k < 4 + severity * 4; ++k) {
        int x = rng.below(kTex), y = rng.below(kTex);
        for (int s = 0; s < 6 + severity * 2; ++s) {
            c.set(x, y, grey(1 + rng.below(3)));
            x += rng.below(3) - 1;
            y += rng.below(3) - 1;
        }
    }
    for (int k = 0; k < severity * 3; ++k) {
        int x = rng.below(kTex - 6), y = rng.below(kTex - 6);
        for (int j = 0; j < 5; ++j)
            for (int i = 0; i < 5; ++i)
                if ((i - 2) * (i - 2) + (j - 2) * (j - 2) < 6)
                    c.set(x + i, y + j, col(kRust, 2 + rng.below(3)));
    }
    return c;
}

Canvas fire(int frame) {
    Canvas c = damaged(base_roof(0), 2, 77);
    Rng rng(300 + frame);
    for (int k = 0; k < 9; ++k) {
        double x = 4 + rng.below(24), y = 4 + rng.below(24), r = 2 + rng.below(4);
        for (int j = -5; j <= 5; ++j)
            for (int i = -5; i <= 5; ++i) {
                double d = std::hypot(i, j) / r;
                if (d < 1.0)
                    c.set((int)x + i, (int)y + j,
                          d < 0.4 ? col(kYellow, 15) : col(kOrange, 14 - (int)(d * 6)));
            }
    }
    return c;
}

Canvas rubble(bool wall, uint32_t seed) {
    Canvas c(kTex, kTex);
    Rng rng(seed);
    for (int y = 0; y < kTex; ++y)
        for (int x = 0; x < kTex; ++x) c.set(x, y, col(rng.below(2) ? kRust : kSteel, 2 + rng.below(4)));
    for (int k = 0; k < 14; ++k) {
        int x = rng.below(kTex), y = rng.below(kTex), s = 2 + rng.below(4);
        c.rect(x, y, s, s - 1, col(kSteel, 6 + rng.below(5)));
        c.set(x, y, col(kSteel, 12));
    }
    if (wall)
        for (int x = 0; x < kTex; ++x) c.set(x, 0, col(kRust, 9));
    return c;
}

Canvas ground(bool wall, int variant) {
    Canvas c = plates(kSteel, variant ? 6 : 7, 8, 41 + variant);
    if (wall)
        for (int x = 0; x < kTex; ++x)
            for (int y = 0; y < kTex; ++y)
                if ((x / 4 + y / 4) % 2 == 0) c.set(x, y, col(kSteel, 3));
    return c;
}

Canvas rock(bool wall, uint32_t seed) {
    Canvas c(kTex, kTex);
    Rng rng(seed);
    for (int y = 0; y < kTex; ++y)
        for (int x = 0; x < kTex; ++x) {
            double v = std::sin(x * 0.4 + std::sin(y * 0.3) * 2) + std::cos(y * 0.5 + x * 0.1);
            c.set(x, y, col(kRust, std::clamp(5 + (int)(v * 2) + rng.below(2) - (wall ? y / 10 : 0), 1, 12)));
        }
    for (int k = 0; k < 4; ++k) {
        int x = rng.below(kTex), y = rng.below(kTex);
        c.disc(x, y, 2.5, col(kRust, 2));
        c.set(x - 1, y - 1, col(kRust, 9));
    }
    return c;
}

Canvas crystal(bool wall) {
    Canvas c(kTex, kTex);
    for (int y = 0; y < kTex; ++y)
        for (int x = 0; x < kTex; ++x) {
            int d = (x + y) % 16, e = (x - y + 32) % 16;
            int step = 6 + (d < 2 || e < 2 ? 7 : 0) + (wall ? (kTex - y) / 8 : 0);
            c.set(x, y, col(kPurple, std::clamp(step, 1, 15)));
        }
    if (wall)  // the lower edge of a floating crystal is ragged and open
        for (int x = 0; x < kTex; ++x)
            for (int y = 24 + (x * 7) % 8; y < kTex; ++y) c.set(x, y, 0);
    return c;
}

Canvas beacon(bool lit) {
    Canvas c = base_wall(1);
    c.disc(16, 8, 4, lit ? col(kRed, 15) : col(kRed, 5));
    if (lit) c.disc(15, 7, 1.5, grey(21));
    return c;
}

struct WorldBuilder {
    DataTree &tree;
    writers::LevelDef def;

    void floor(const std::string &name, const Canvas &c, int blend = -1) {
        tree.put(tex_file(name), pcx_bytes(c), true);
        def.floor(name, tex_file(name), blend);
    }
    void wall(const std::string &name, const Canvas &c, int blend = -1, bool anchor = false) {
        tree.put(tex_file(name), pcx_bytes(c), true);
        def.wall(name, tex_file(name), blend, anchor);
    }
};

// The definition file of a level of the game's world with the given background picture.
writers::LevelDef world_definition(DataTree &tree, const std::string &background) {
    WorldBuilder b{tree, {}};
    writers::LevelDef &d = b.def;
    d.line("; The game's world: four bases on a strip in open space.");
    d.param('a', kWorldWidth).param('b', kWorldHeight).param('c', kCellSize);
    d.texture_sizes(kTex, kTex, kTex);
    d.param('i', 100);
    d.background(background, 150, 150);

    b.floor("GROUND", ground(false, 0));
    b.floor("GROUND2", ground(false, 1));
    b.floor("ROOF", base_roof(0));
    b.floor("ROOF2", base_roof(1));
    b.floor("CRACKED", damaged(base_roof(0), 1, 5));
    b.floor("CRACKED2", damaged(base_roof(1), 1, 6));
    for (int k = 0; k < 3; ++k) b.floor("FIRE" + std::to_string(k), fire(k));
    b.floor("RUBBLE", rubble(false, 8));
    b.floor("RUBBLE2", rubble(false, 9));
    b.floor("ROCK", rock(false, 10));
    b.floor("CRYSTAL", crystal(false), 2);

    b.wall("GROUNDW", ground(true, 0));
    b.wall("BASEW", base_wall(0), -1, true);
    b.wall("BASEW2", base_wall(1), -1, true);
    b.wall("DAMAGEW", damaged(base_wall(0), 1, 12));
    b.wall("BURNW", damaged(base_wall(2), 3, 13));
    b.wall("RUBBLEW", rubble(true, 14));
    b.wall("ROCKW", rock(true, 15));
    b.wall("CRYSTALW", crystal(true), 1);
    b.wall("BEACON0", beacon(false));
    b.wall("BEACON1", beacon(true));

    d.animation("BURN", {{"FIRE0", 10}, {"FIRE1", 8}, {"FIRE2", 10}}, true);
    d.animation("BEACONW", {{"BEACON0", 120}, {"BEACON1", 30}});

    writers::LevelDef sprite_lines;
    add_sprite_art(tree, d, sprite_lines);

    // Tiles: faces up, down, low x, high z, high x, low z. 1..10 are the ones the game rebuilds
    // its bases from at every level start.
    d.tile(1, {"GROUND", "GROUND", "GROUNDW!", "GROUNDW!", "GROUNDW!", "GROUNDW!"});
    d.tile(2, {"RUBBLE", "GROUND", "RUBBLEW", "RUBBLEW", "RUBBLEW", "RUBBLEW"});
    d.tile(3, {"ROOF", "GROUND", "BASEW", "BASEW", "BASEW", "BASEW"});
    d.tile(4, {"CRACKED", "GROUND", "DAMAGEW", "DAMAGEW", "DAMAGEW", "DAMAGEW"});
    d.tile(5, {"BURN", "GROUND", "BURNW", "BURNW", "BURNW", "BURNW"});
    d.tile(6, {"GROUND2", "GROUND2", "GROUNDW!", "GROUNDW!", "GROUNDW!", "GROUNDW!"});
    d.tile(7, {"RUBBLE2", "GROUND", "RUBBLEW", "RUBBLEW", "RUBBLEW", "RUBBLEW"});
    d.tile(8, {"ROOF2", "GROUND", "BASEW2", "BEACONW", "BASEW2", "BASEW2"});
    d.tile(9, {"CRACKED2", "GROUND", "DAMAGEW", "DAMAGEW", "DAMAGEW", "DAMAGEW"});
    d.tile(10, {"BURN", "GROUND", "BURNW", "BURNW", "BURNW", "BURNW"});
    d.tile(11, {"ROCK", "ROCK", "ROCKW", "ROCKW", "ROCKW", "ROCKW"});
    d.tile(12, {"CRYSTAL", "NULL", "CRYSTALW!", "CRYSTALW!", "CRYSTALW!", "CRYSTALW!"});

    for (const std::string &l : sprite_lines.lines) d.line(l);

    // Drifting platforms beside the battlefield, clear of the columns shots and bullets reach.
    d.moving_cell(20, 13, 11, -14, -20, 0, {{-9, 1, 150}, {-16, 1, 210}});
    d.moving_cell(23, 16, 11, -12, -17, 0, {{-15, 1, 180}, {-8, 1, 120}, {-12, 1, 60}});
    d.moving_cell(17, 10, 12, -6, -9, 1, {{-2, 1, 90}, {-7, 1, 90}});
    d.moving_cell(21, 60, 11, -13, -19, 0, {{-8, 1, 180}, {-15, 1, 180}});
    d.moving_cell(18, 63, 12, -5, -8, 2, {{-3, 1, 120}, {-7, 1, 120}});
    d.moving_cell(24, 58, 11, -16, -21, 0, {{-10, 2, 110}, {-18, 1, 240}});

    // A satellite drifting between two stations high behind the formation, and a comet crossing
    // the sky now and then; both stay in the rows beyond the reach of shots.
    d.object_path(150, {{132, -34, 70, 1, 400}, {176, -30, 68, 1, 500}});
    d.object_path(151, {{-40, 6, 62, 2, 1500}, {440, 2, 63, 2, 2600}});
    return d;
}

std::vector<uint8_t> world_map_bytes() {
    writers::WorldMap map;
    map.cell_size = kCellSize;
    map.rows = kWorldHeight;
    map.cols = kWorldWidth;
    map.cells.assign((size_t)kWorldWidth * kWorldHeight, writers::MapCell{});
    auto set = [&](int row, int column, int tile, int up) {
        writers::MapCell &c = map.cells[(size_t)row * kWorldWidth + column];
        c.tile = (int16_t)tile;
        for (int k = 0; k < 4; ++k) {
            c.up[k] = (int16_t)up;
            c.down[k] = -11;
        }
    };
    // The base strip as the game builds it: bases on columns 31-32, 35-36, 39-40, 43-44, low
    // ground between them, the second column of each pair in the tile set 5 above.
    const int row = kWorldHeight - 5;
    for (int column = 31; column <= 44; ++column) {
        bool base = ((column - 31) / 2) % 2 == 0;
        int tile = base ? 3 : 1;
        if (column % 2 == 0) tile += 5;
        set(row, column, tile, base ? -6 : -10);
    }
    map.objects.resize(3);
    for (int k = 1; k <= 2; ++k) {
        writers::MapObject &o = map.objects[k];
        o.sprite = 152;
        o.x = (k == 1 ? 25.5 : 50.5) * kCellSize;
        o.y = -8;
        o.z = 17.5 * kCellSize;
    }
    return writers::world_map_write(map);
}

}  // namespace

void put_worlds(DataTree &tree) {
    tree.put("LEVEL\\GFX\\SPACE.PCX", pcx_bytes(space_picture(0, 480, 300)), true);
    tree.put("LEVEL\\GFX\\NEBULA.PCX", pcx_bytes(space_picture(1, 480, 300)), true);
    std::vector<uint8_t> map = world_map_bytes();
    tree.put(kWorldDef, world_definition(tree, "LEVEL\\GFX\\SPACE.PCX").bytes(), true);
    tree.put(kWorldMap, map, true);
    tree.put(kShowLevel, world_definition(tree, "LEVEL\\GFX\\NEBULA.PCX").bytes(), true);
    tree.put("LEVEL\\WMENU.MAP", map, true);
}

}  // namespace dt
