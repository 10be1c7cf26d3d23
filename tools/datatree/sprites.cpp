// The sprites every level shares: the ship and its lean frames, the mothership, shots, alien
// bullets, the alien squadrons, bonus items, particles, planets, the attract logo, the menu marker,
// the sprite font and the head-up display words. Drawn as pixel art in the game palette.
#include <algorithm>
#include <cmath>
#include <functional>
#include <stdexcept>
#include <string>

#include "level/render/render3d.h"
#include "tools/datatree/art.h"
#include "tools/datatree/datatree.h"
#include "tools/datatree/world.h"

namespace dt {

namespace {

constexpr double kPi = 3.14159265358979;

// A point in canvas pixels, with y growing downwards. Pixel centres lie at half values, which is
// why the drawing code adds 0.5.
struct Pt {
    double x, y;
};

// Fills a triangle; `shade` gives the colour of each pixel inside.
void tri(Canvas &c, Pt a, Pt b, Pt d, const std::function<uint8_t(int, int)> &shade) {
    // The bounding box is rounded outwards, so pixels that the triangle only partly covers are
    // tested too.
    int x0 = (int)std::floor(std::min({a.x, b.x, d.x})), x1 = (int)std::ceil(std::max({a.x, b.x, d.x}));
    int y0 = (int)std::floor(std::min({a.y, b.y, d.y})), y1 = (int)std::ceil(std::max({a.y, b.y, d.y}));
    // The sign tells on which side of the line from p to q the point lies; zero means exactly on
    // it.
    auto edge = [](Pt p, Pt q, double x, double y) {
        return (q.x - p.x) * (y - p.y) - (q.y - p.y) * (x - p.x);
    };
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            double px = x + 0.5, py = y + 0.5;
            double e0 = edge(a, b, px, py), e1 = edge(b, d, px, py), e2 = edge(d, a, px, py);
            // Accepting both signs makes the order of the corners irrelevant. The ship needs this,
            // since its right wing is the left one mirrored and so runs the other way round.
            // Counting zero as inside leaves no gap between triangles that share an edge.
            if ((e0 >= 0 && e1 >= 0 && e2 >= 0) || (e0 <= 0 && e1 <= 0 && e2 <= 0)) c.set(x, y, shade(x, y));
        }
}

// A sphere lit from the upper left: ramp steps from `dark` to `light`.
void sphere(Canvas &c, double cx, double cy, double r, Ramp ramp, int dark, int light) {
    for (int y = (int)(cy - r - 1); y <= (int)(cy + r + 1); ++y)
        for (int x = (int)(cx - r - 1); x <= (int)(cx + r + 1); ++x) {
            double dx = (x + 0.5 - cx) / r, dy = (y + 0.5 - cy) / r;
            double d2 = dx * dx + dy * dy;
            if (d2 > 1.0) continue;
            // Height of the ball's surface above this pixel. Together with dx and dy it forms the
            // unit normal used for the lighting.
            double z = std::sqrt(1.0 - d2);
            // Dot product of the normal and a light direction of nearly unit length; parts turned
            // away clamp to 0 and get `dark`. The centre gives 0.62, so a ramp from 5 to 15 shows
            // step 11 there.
            double l = std::clamp(-0.5 * dx - 0.6 * dy + 0.62 * z, 0.0, 1.0);
            c.set(x, y, col(ramp, dark + (int)std::lround(l * (light - dark))));
        }
}

// A soft glow: bright core fading out along the ramp, with ordered dither at the rim.
void glow(Canvas &c, double cx, double cy, double r, Ramp ramp, int core) {
    static const int bayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    for (int y = (int)(cy - r - 1); y <= (int)(cy + r + 1); ++y)
        for (int x = (int)(cx - r - 1); x <= (int)(cx + r + 1); ++x) {
            double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy) / r;
            if (d > 1.0) continue;
            double v = 1.0 - d;
            // Outside 70% of the radius the pattern drops more and more pixels. At d = 0.85 the
            // threshold is 0.5, so 9 of the 16 cells are kept. Masking with 3 keeps the indices in
            // range for negative coordinates as well.
            if (d > 0.7 && (bayer[y & 3][x & 3] / 16.0) > (1.0 - d) / 0.3) continue;
            // The factor 1.2 makes the core a spot rather than a point: with core 15, step 15 is
            // reached at v = 0.83, before the centre.
            c.set(x, y, col(ramp, std::clamp((int)std::lround(3 + v * (core - 3) * 1.2), 2, 15)));
        }
}

// Ties a picture file to the definition lines that use it. Pictures go into the tree, bitmap and
// animation lines into `bitmaps`, numbered sprites into `sprites`. The members are references, so
// the three objects must outlive it.
struct Art {
    DataTree &tree;
    writers::LevelDef &bitmaps;
    writers::LevelDef &sprites;

    static std::string file(const std::string &name) { return "LEVEL\\GFX\\" + name + ".PCX"; }
    // A sprite bitmap line and its picture.
    void bitmap(const std::string &name, const Canvas &c, int blend = -1) {
        // The path stored here and the path in the bitmap line come from the same helper, so they
        // cannot drift apart.
        tree.put(file(name), pcx_bytes(c), true);
        bitmaps.sprite_bitmap(name, file(name), blend);
    }
    // Frames NAME00.. read by a super animated bitmap line.
    void super(const std::string &name, const std::vector<Canvas> &frames, int delay, bool ping_pong) {
        for (size_t k = 0; k < frames.size(); ++k) {
            // Two digits are built by hand, which holds for up to 100 frames; frame 7 of ALIENA
            // would be ALIENA07.
            char dd[3] = {char('0' + k / 10), char('0' + k % 10), 0};
            tree.put("LEVEL\\GFX\\" + name + dd + ".PCX", pcx_bytes(frames[k]), true);
        }
        // The line names the shared start of the path and the frame count, without the digits.
        bitmaps.super_animation(name, "LEVEL\\GFX\\" + name, (int)frames.size(), delay, ping_pong);
    }
    // Separate frame bitmaps and a sprite animation over them.
    void anim(const std::string &name, const std::vector<Canvas> &frames, int delay, bool ping_pong) {
        std::vector<std::pair<std::string, int>> list;
        for (size_t k = 0; k < frames.size(); ++k) {
            // Here the frames are bitmaps in their own right, such as SHOT4F0 and SHOT4F1, and the
            // animation lists them by name with the same delay.
            std::string f = name + "F" + std::to_string(k);
            bitmap(f, frames[k]);
            list.push_back({f, delay});
        }
        bitmaps.sprite_animation(name, list, ping_pong);
    }
    // Height comes before width. `bm` may name a plain bitmap or either kind of animation, as all
    // are defined by name.
    void sprite(int n, const std::string &bm, int h, int w, int blend = 0, const std::array<int, 8> &e = {}) {
        sprites.sprite(n, bm, h, w, blend, e);
    }
};

// The player's fighter rolled by `angle` radians (positive banks to the left). `pad` transparent
// rows below it lift the picture above the object's lowest point.
Canvas ship_picture(double angle, int scale_pct = 100, int pad = 0) {
    // The padding only lengthens the canvas downwards. The ship keeps its origin at column 16, row
    // 11, so padded and plain pictures show the hull in the same place.
    Canvas c(32, 20 + pad);
    double s = scale_pct / 100.0;
    double ca = std::cos(angle), sa = std::sin(angle);
    // Maps ship coordinates, with the nose at negative y, to the canvas: rotate, scale, then move
    // to the origin. A positive angle lifts the right side; at 0.42 radians the point (15, 0)
    // rises by about 6 pixels.
    auto P = [&](double x, double y) { return Pt{16 + (x * ca + y * sa) * s, 11 + (-x * sa + y * ca) * s}; };
    auto metal = [&](Ramp r, int base) {
        // The shade depends on the canvas row, not on the turned hull, so the light keeps coming
        // from above while the ship banks. Base 8 gives step 11 at row 2 and step 6 at row 17. The
        // copies captured here are needed because the inner function outlives this call's
        // parameters.
        return [=](int, int y) { return col(r, std::clamp(base + (11 - y) / 3, 2, 14)); };
    };
    // Wings, then the fuselage over them, cockpit, engines and wing-tip lights.
    tri(c, P(-15, 4), P(-3, -3), P(-3, 5), metal(kBlue, 8));
    // One step darker than the left wing, in keeping with light from the left; the strips along
    // the rear edges below differ in the same way.
    tri(c, P(15, 4), P(3, -3), P(3, 5), metal(kBlue, 7));
    tri(c, P(-15, 4), P(-3, 5), P(-9, 6), metal(kBlue, 4));
    tri(c, P(15, 4), P(3, 5), P(9, 6), metal(kBlue, 3));
    // The fuselage has four corners, so it is drawn as two triangles that share the diagonal from
    // (-3, -9) to (4, 6).
    tri(c, P(-3, -9), P(3, -9), P(4, 6), metal(kSteel, 10));
    tri(c, P(-3, -9), P(4, 6), P(-4, 6), metal(kSteel, 9));
    tri(c, P(-1, -11), P(1, -11), P(0, -8), metal(kSteel, 12));
    // The cockpit, engines and lights pass through P as well, so they stay attached to the hull
    // when it rolls; their radii only need the scale.
    Pt k = P(0, -3);
    sphere(c, k.x, k.y, 2.4 * s, kCyan, 5, 15);
    Pt e1 = P(-2, 7), e2 = P(2, 7);
    glow(c, e1.x, e1.y, 2.2 * s, kOrange, 15);
    glow(c, e2.x, e2.y, 2.2 * s, kOrange, 15);
    Pt l = P(-14, 4), r = P(14, 4);
    c.set((int)l.x, (int)l.y, col(kRed, 14));
    c.set((int)r.x, (int)r.y, col(kGreen, 14));
    c.outline(col(kBlue, 1));
    return c;
}

// An alien of the squadron: a symmetric body grown from the seed, two frames of its wing beat.
std::vector<Canvas> alien_frames(int letter) {
    static const Ramp ramps[] = {kGreen, kMagenta, kCyan, kOrange, kPurple, kYellow, kRed, kTeal, kPink};
    Ramp ramp = ramps[letter % 9];
    // An offset of 4 in a table of 9 means the accent colour differs from the main one for every
    // letter.
    Ramp second = ramps[(letter + 4) % 9];
    // The seed depends on the letter alone, so asking twice gives the same creature. The falling
    // alien relies on this to match squadron A. Adding or moving a random draw below changes the
    // bodies.
    Rng rng(0xA11E0000u + letter * 7919u);
    const int cols = 6, rows = 8;  // left half and the centre column
    int body[rows][cols] = {};
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < cols; ++x) {
            // Cells fill more readily towards the centre and in rows 2 to 5. The outermost cell of
            // row 0 has a chance of 0.18, while column 5 of row 3 reaches 1.03 and is certain.
            double keep = 0.18 + 0.12 * x + (y > 1 && y < 6 ? 0.25 : 0.0);
            if (letter >= 10) keep += 0.08;  // the elite squadrons are heavier
            body[y][x] = rng.unit() < keep ? 1 : 0;
        }
    // A solid spine and a thicker chest are forced on, so that an unlucky seed cannot leave the
    // body in loose pieces around an empty middle.
    for (int y = 1; y < 6; ++y) body[y][5] = 1;
    body[2][4] = body[3][4] = body[4][4] = 1;
    int eye_row = 2 + rng.below(2), eye_col = 3 + rng.below(2);
    std::vector<Canvas> frames;
    for (int f = 0; f < 2; ++f) {
        Canvas c(24, 18);
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < 11; ++x) {
                // Folds 11 columns onto the 6 stored ones, with column 5 as the axis: x = 7 reads
                // column 3. At two pixels a cell, plus the offset of 1, this leaves a margin for
                // the outline on the 24 by 18 canvas.
                int hx = x < 6 ? x : 10 - x;
                int sy = y;
                bool on = body[y][hx];
                // Frame 1 spreads the lower limbs and lifts the antennae.
                if (f == 1 && y >= 6) on = body[y][std::max(0, hx - 1)] && hx != 5;
                // The top row borrows the outer cells of row 1 and leaves the three middle columns
                // empty.
                if (f == 1 && y == 0) on = body[1][hx] && hx < 4;
                if (!on) continue;
                bool accent = (y == 5 || y == 6) && hx < 3;
                Ramp r = accent ? second : ramp;
                // Rows darken downwards, and within a cell the shade falls from upper left to
                // lower right. The top row uses steps 14 to 11, the bottom row 7 to 4, so the ramp
                // is not overrun.
                int step = 12 - y;
                int px = 1 + x * 2, py = 1 + sy * 2;
                c.set(px, py, col(r, step + 2));
                c.set(px + 1, py, col(r, step + 1));
                c.set(px, py + 1, col(r, step));
                c.set(px + 1, py + 1, col(r, step - 1));
            }
        // Eyes.
        for (int side = 0; side < 2; ++side) {
            int x = side ? 10 - eye_col : eye_col;
            c.rect(1 + x * 2, 1 + eye_row * 2, 2, 2, col(kYellow, 15));
            // The pupil is the lower right pixel of both eyes and is not mirrored, so the two look
            // the same way.
            c.set(2 + x * 2, 2 + eye_row * 2, grey(0));
        }
        c.outline(col(ramp, 1));
        frames.push_back(c);
    }
    return frames;
}

Canvas saucer(Ramp hull, Ramp light, int phase) {
    Canvas c(40, 18);
    for (int y = 0; y < 18; ++y)
        for (int x = 0; x < 40; ++x) {
            double dx = (x + 0.5 - 20) / 19.5, dy = (y + 0.5 - 11) / 4.5;
            // Shading drops two steps per row and a little more towards the tips. The centre of
            // the hull goes from 12 at row 7 to 4 at row 11, and the clamp holds the underside at
            // 3.
            if (dx * dx + dy * dy <= 1.0)
                c.set(x, y, col(hull, std::clamp(12 - (y - 7) * 2 - (int)(std::abs(dx) * 3), 3, 14)));
        }
    // Dome.
    for (int y = 0; y < 10; ++y)
        for (int x = 10; x < 30; ++x) {
            double dx = (x + 0.5 - 20) / 8.0, dy = (y + 0.5 - 9) / 7.0;
            // The ellipse is cut at row 9, so only its upper half stands on the hull as a dome.
            if (dx * dx + dy * dy <= 1.0 && y < 9)
                c.set(x, y, col(kCyan, std::clamp(14 - y / 2 - (int)(std::abs(dx) * 5), 5, 15)));
        }
    for (int k = 0; k < 6; ++k) {
        int x = 5 + k * 6;
        // Two of the six lamps are lit at a time: 0 and 3 in phase 0, 2 and 5 in phase 1, 1 and 4
        // in phase 2. Phase 3 equals phase 0, so three frames make a full cycle.
        bool lit = (k + phase) % 3 == 0;
        c.rect(x, 11, 2, 2, lit ? col(light, 15) : col(light, 6));
    }
    c.outline(col(hull, 1));
    return c;
}

Canvas bolt(Ramp ramp, int w, int h) {
    Canvas c(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            double dx = std::abs(x + 0.5 - w / 2.0) / (w / 2.0);
            double dy = std::abs(y + 0.5 - h / 2.0) / (h / 2.0);
            // Squaring dy lets the bright core stretch along the shot. In a 6 by 16 bolt it covers
            // columns 2 and 3 over rows 3 to 12.
            double d = std::max(dx, dy * dy);
            if (d <= 1.0) c.set(x, y, d < 0.35 ? col(ramp, 15) : col(ramp, 13 - (int)(d * 6)));
        }
    return c;
}

Canvas orb(Ramp ramp, int size, bool ring) {
    Canvas c(size, size);
    glow(c, size / 2.0, size / 2.0, size / 2.0 - 0.5, ramp, 15);
    if (ring)
        for (int a = 0; a < 32; ++a) {
            // Steps of pi / 16 make one full turn in 32 points. The ring is drawn after the glow,
            // so it closes the dithered rim with a firm edge.
            double t = a * kPi / 16;
            c.set((int)(size / 2.0 + std::cos(t) * (size / 2.0 - 1)),
                  (int)(size / 2.0 + std::sin(t) * (size / 2.0 - 1)), col(ramp, 10));
        }
    return c;
}

Canvas needle(Ramp ramp) {
    Canvas c(8, 16);
    tri(c, {4, 0}, {7, 10}, {1, 10}, [&](int, int y) { return col(ramp, 15 - y / 2); });
    glow(c, 4, 12, 3.5, ramp, 14);
    return c;
}

Canvas zigzag(Ramp ramp) {
    Canvas c(12, 12);
    for (int y = 0; y < 12; ++y) {
        // Switches between columns 3 and 8 every three rows: rows 0 to 2 are on the left, 3 to 5
        // on the right.
        int x = 3 + ((y / 3) % 2) * 5;
        c.rect(x, y, 3, 1, col(ramp, 15 - y / 2));
    }
    c.outline(col(ramp, 4));
    return c;
}

Canvas shard(Ramp ramp, int variant) {
    Canvas c(10, 10);
    // These corners are variant 0; variants 1 and 2 replace them below.
    Pt a{5, 0}, b{9.5, 6}, d{1, 9};
    if (variant == 1) a = {1, 1}, b = {9, 3}, d = {4, 9.5};
    if (variant == 2) a = {9, 0}, b = {7, 9.5}, d = {0.5, 5};
    tri(c, a, b, d, [&](int x, int y) { return col(ramp, 8 + (x + y) % 5); });
    return c;
}

// A bonus capsule carrying its weapon's letter.
Canvas capsule(Ramp ramp, char letter, bool lit) {
    Canvas c(16, 16);
    sphere(c, 8, 8, 7.5, ramp, lit ? 5 : 3, lit ? 15 : 11);
    std::array<uint8_t, 7> g{};
    glyph(letter, g);
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 5; ++x)
            if (g[y] & (0x10 >> x)) c.set(6 + x, 4 + y, lit ? grey(21) : grey(14));
    return c;
}

Canvas weapon_icon(int weapon) {
    static const Ramp ramps[] = {kSteel, kOrange, kGreen, kPurple, kCyan};
    Canvas c(16, 16);
    c.rect(1, 1, 14, 14, col(kBlue, 2));
    for (int i = 1; i < 15; ++i) {
        c.set(i, 1, col(kBlue, 9));
        c.set(i, 14, col(kBlue, 5));
        c.set(1, i, col(kBlue, 8));
        c.set(14, i, col(kBlue, 5));
    }
    // `weapon` must lie in 0..4. The default branch below draws weapon 4, but this lookup has no
    // entry beyond it.
    Ramp r = ramps[weapon];
    switch (weapon) {
        case 0:
            c.blit(bolt(r, 4, 10), 6, 3);
            break;
        case 1:
            c.blit(bolt(r, 4, 10), 3, 3);
            c.blit(bolt(r, 4, 10), 9, 3);
            break;
        case 2:
            c.blit(orb(r, 10, true), 3, 3);
            break;
        case 3:
            c.blit(bolt(r, 3, 8), 2, 5);
            c.blit(bolt(r, 3, 8), 6, 3);
            c.blit(bolt(r, 3, 8), 10, 5);
            break;
        default:
            glow(c, 8, 6, 4, r, 15);
            glow(c, 8, 11, 2.5, r, 11);
            break;
    }
    return c;
}

// `look` runs from 0 to 19 in four groups of five, and each coloured group indexes its own table
// after subtracting its start.
Canvas particle(int look) {
    Canvas c(16, 16);
    if (look < 5) {  // fireballs of an explosion
        static const Ramp r[] = {kOrange, kYellow, kRed, kOrange, kYellow};
        glow(c, 8, 8, 7.5, r[look], 15);
        glow(c, 7 - look % 2, 7, 3, kYellow, 15);
    } else if (look < 10) {  // sparks and smoke
        static const Ramp r[] = {kYellow, kOrange, kSteel, kSteel, kRed};
        // The radius grows with the look, from 4 at look 5 to 8 at look 9. The first two are
        // bright sparks, the other three dimmer puffs.
        glow(c, 8, 8, 4 + look - 5, r[look - 5], look < 7 ? 15 : 10);
    } else if (look < 15) {  // chunks of a base
        Rng rng(500 + look);
        Ramp r = look % 2 ? kRust : kSteel;
        for (int k = 0; k < 3; ++k) {
            // Braced lists are evaluated from left to right, so the random numbers land in the
            // same coordinates with any compiler. Passing the draws as function arguments would
            // lose that order.
            Pt a{rng.unit() * 16, rng.unit() * 16}, b{rng.unit() * 16, rng.unit() * 16},
                d{rng.unit() * 16, rng.unit() * 16};
            tri(c, a, b, d, [&](int x, int y) { return col(r, 5 + (x * 3 + y) % 8); });
        }
        glow(c, 8, 8, 3, kOrange, 13);
    } else {  // the trail of the plasma shot
        static const Ramp r[] = {kCyan, kTeal, kBlue, kCyan, kPurple};
        glow(c, 8, 8, 7, r[look - 15], 15);
    }
    return c;
}

Canvas planet(int set, int k) {
    // Set and index give each planet its own seed, as long as k stays below 100. Draws further
    // down depend on the set, so a planet's look hangs on their number and order.
    Rng rng(0x9A1E7000u + set * 100 + k);
    int size = 48;
    // Rings go to lava planets 0, 3, 6 and 9 and to gas giant 7. They need the wider canvas, while
    // the globe keeps its size.
    bool ringed = (set == 3 && k % 3 == 0) || (set == 1 && k == 7);
    Canvas c(ringed ? 64 : size, size);
    double cx = c.w / 2.0, cy = size / 2.0, r = size / 2.0 - 1;
    static const Ramp rocky[] = {kRust, kSteel, kOrange, kPink};
    static const Ramp gas[] = {kOrange, kYellow, kRust, kPink, kTeal};
    static const Ramp ice[] = {kCyan, kBlue, kSteel, kTeal};
    static const Ramp lava[] = {kRed, kPurple, kViolet, kMagenta};
    Ramp base = set == 0   ? rocky[rng.below(4)]
                : set == 1 ? gas[rng.below(5)]
                : set == 2 ? ice[rng.below(4)]
                           : lava[rng.below(4)];
    // Gas giants draw their second colour at random, possibly the same as the first; the other
    // sets have a fixed one.
    Ramp band = set == 0 ? kGreen : set == 1 ? gas[rng.below(5)] : set == 2 ? kSteel : kOrange;
    double freq = 3 + rng.below(6);
    double phase = rng.unit() * 6.28;
    std::vector<std::array<double, 3>> craters;
    for (int i = 0; i < 6 + rng.below(6); ++i)
        craters.push_back({rng.unit() * 2 - 1, rng.unit() * 2 - 1, 0.08 + rng.unit() * 0.18});
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < c.w; ++x) {
            double dx = (x + 0.5 - cx) / r, dy = (y + 0.5 - cy) / r;
            double d2 = dx * dx + dy * dy;
            if (d2 > 1.0) continue;
            double z = std::sqrt(1 - d2);
            double light = std::clamp(-0.55 * dx - 0.45 * dy + 0.7 * z, 0.0, 1.0);
            Ramp use = base;
            double tex = 0;
            if (set == 1) {
                // Horizontal bands come from the sine of dy; the inner sine of dx bends them so
                // that they look like weather rather than stripes.
                double b = std::sin(dy * freq * 3 + std::sin(dx * 4 + phase) * 0.6);
                if (b > 0.3) use = band;
                tex = b * 0.15;
            } else if (set == 3) {
                // The product of two waves is high only where both are strong, which leaves
                // separate glowing patches.
                double v = std::sin(dx * freq * 2 + phase) * std::sin(dy * freq * 2.3 - phase);
                if (v > 0.55) use = kYellow, tex = 0.3;
            } else {
                for (auto &cr : craters) {
                    double e = std::hypot(dx - cr[0], dy - cr[1]);
                    // The inner 70% is a dark floor and the rest a bright rim. Where craters
                    // overlap, the later one in the list decides.
                    if (e < cr[2]) tex = (e < cr[2] * 0.7) ? -0.2 : 0.15;
                }
                if (set == 0 && std::sin(dx * freq + phase) * std::cos(dy * freq * 1.3) > 0.6) use = band;
                // The cap covers the top edge and replaces crater shading there, which is why it
                // is tested after the loop.
                if (set == 2 && dy < -0.75) use = kSteel, tex = 0.3;
            }
            // Light and texture add before scaling: at the disc centre 0.7 gives step 10, and a
            // crater rim there, 0.85, gives 12.
            int step = (int)std::lround(1 + (light + tex) * 13);
            c.set(x, y, col(use, std::clamp(step, 1, 15)));
        }
    if (ringed)
        for (int a = 0; a < 720; ++a) {
            double t = a * kPi / 360;
            for (double rr = 1.15; rr < 1.45; rr += 0.06) {
                // The factors 1.3 and 0.3 flatten the circle into an ellipse, like a ring seen at
                // a low angle.
                double px = cx + std::cos(t) * r * rr * 1.3, py = cy + std::sin(t) * r * rr * 0.3;
                // The upper half of the ellipse is the far side. Its points are left out where
                // they fall on the globe, so the ring seems to pass behind it.
                bool behind = std::sin(t) < 0 && std::hypot((px - cx) / r, (py - cy) / r) < 1.0;
                if (!behind) c.set((int)px, (int)py, col(kYellow, 6 + (int)(rr * 5) % 6));
            }
        }
    return c;
}

// Text drawn with the 5x7 glyphs at `scale`, a gradient from `top` to `bottom` and a dark shadow.
Canvas lettering(const std::string &text, int scale, Ramp ramp, int top, int bottom, uint8_t shadow) {
    // A letter cell is five columns plus one of space, and the extra pixel in both directions
    // holds the shadow. Seven letters at scale 3 take 127 by 22 pixels.
    int w = (int)text.size() * 6 * scale + 1, h = 7 * scale + 1;
    Canvas face(w, h);
    for (size_t i = 0; i < text.size(); ++i) {
        std::array<uint8_t, 7> g{};
        // A character without a glyph leaves a blank cell, since positions follow from i.
        if (!glyph((unsigned char)text[i], g)) continue;
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 5; ++x)
                if (g[y] & (0x10 >> x))
                    for (int sy = 0; sy < scale; ++sy)
                        for (int sx = 0; sx < scale; ++sx) {
                            int py = y * scale + sy;
                            // Runs linearly from `top` in the first row to `bottom` in the last.
                            // From 15 to 9 at scale 3, row 10 of 0 to 20 gets step 12.
                            int step = top + (bottom - top) * py / std::max(1, 7 * scale - 1);
                            face.set((int)i * 6 * scale + x * scale + sx, py, col(ramp, step));
                        }
    }
    // The shadow of the whole text is laid down first and the face put over it; drawing letter by
    // letter could let a shadow fall on its neighbour. Colour 0 counts as empty in the test below.
    Canvas c(w, h);
    for (int y = 0; y < face.h; ++y)
        for (int x = 0; x < face.w; ++x)
            if (face.get(x, y)) c.set(x + 1, y + 1, shadow);
    c.blit(face, 0, 0);
    return c;
}

Canvas logo() {
    Canvas c(168, 44);
    Canvas big = lettering("ZRVANTO", 3, kYellow, 15, 9, col(kViolet, 4));
    // Thicken the strokes with an orange rim.
    big.outline(col(kOrange, 8));
    c.blit(big, (168 - big.w) / 2, 4);
    for (int x = 10; x < 158; ++x) {
        c.set(x, 34, col(kCyan, 8 + (x / 4) % 6));
        c.set(x, 36, col(kBlue, 10));
    }
    // Placed after the two lines so that it lies over their left ends. At row 24 its 20 rows end
    // exactly at the bottom of the canvas.
    Canvas ship = ship_picture(0.0);
    c.blit(ship, 2, 24);
    return c;
}

}  // namespace

// This and the next three functions open the private drawing code to other callers, so their
// pictures match the sprites.
Canvas planet_picture(int set, int k) {
    return planet(set, k);
}
Canvas fighter_picture(double roll) {
    return ship_picture(roll);
}
// Uses the colours of MOTHER0; phases 0 to 2 give the different lamp positions.
Canvas mothership_picture(int phase) {
    return saucer(kMagenta, kYellow, phase);
}
Canvas title_picture() {
    return logo();
}

// Registers the shared sprites. A sprite finds its picture by name, so every art.sprite call
// repeats a name defined just before it. The numbers form separate blocks, such as 1 to 13 for the
// ship and 40 to 65 for the squadrons, and icons and capsules interleave between 70 and 79.
void add_sprite_art(DataTree &tree, writers::LevelDef &bitmaps, writers::LevelDef &sprites) {
    Art art{tree, bitmaps, sprites};

    // The ship: rest, six frames banking left, six banking right.
    // The ship flies at the bottom of the view; its pictures carry clear rows below the hull so
    // that the whole hull stays in sight.
    art.bitmap("SHIP", ship_picture(0.0, 100, 6));
    art.sprite(1, "SHIP", 4, 5);
    for (int k = 0; k < 6; ++k) {
        // Banks go from 0.07 to 0.42 radians, about 4 to 24 degrees. Sprites 2 to 7 lean left and
        // 8 to 13 right, with the steepest at the end of either run.
        double a = 0.07 * (k + 1);
        art.bitmap("SHIPL" + std::to_string(k), ship_picture(a, 100, 6));
        art.bitmap("SHIPR" + std::to_string(k), ship_picture(-a, 100, 6));
        art.sprite(2 + k, "SHIPL" + std::to_string(k), 4, 5);
        art.sprite(8 + k, "SHIPR" + std::to_string(k), 4, 5);
    }

    // Mothership looks, their rim lights running.
    static const Ramp hulls[] = {kMagenta, kSteel, kRed, kGreen, kPurple};
    static const Ramp lights[] = {kYellow, kCyan, kYellow, kOrange, kGreen};
    for (int m = 0; m < 5; ++m) {
        std::vector<Canvas> f;
        for (int p = 0; p < 3; ++p) f.push_back(saucer(hulls[m], lights[m], p));
        std::string name = "MOTHER" + std::to_string(m);
        // Odd looks use a super animation and even ones a frame list, so both kinds of definition
        // occur; looks 2 and 3 play back and forth.
        if (m % 2)
            art.super(name, f, 9, m == 3);
        else
            art.anim(name, f, 12, m == 2);
        art.sprite(15 + m, name, 4, 9);
    }

    // Player shots by weapon: laser, twin laser, bouncer, spread, plasma.
    art.bitmap("SHOT0", bolt(kCyan, 6, 16));
    art.bitmap("SHOT1", bolt(kOrange, 6, 16));
    art.bitmap("SHOT2", orb(kGreen, 12, true));
    art.bitmap("SHOT3", bolt(kPurple, 6, 12));
    art.anim("SHOT4", {orb(kCyan, 14, false), orb(kTeal, 14, true)}, 6, false);
    art.sprite(20, "SHOT0", 2, 1);
    art.sprite(21, "SHOT1", 2, 1);
    art.sprite(22, "SHOT2", 1, 1);
    art.sprite(23, "SHOT3", 2, 1);
    // The closing 4 is the blend value that also makes the ship's explosion additive further down.
    art.sprite(24, "SHOT4", 2, 2, 4);

    // Alien bullets by pattern digit, split pieces and the falling alien.
    art.bitmap("BUL0", orb(kRed, 10, false));
    art.bitmap("BUL1", zigzag(kGreen));
    art.anim("BUL2", {orb(kPurple, 10, true), orb(kMagenta, 10, false)}, 8, false);
    art.bitmap("BUL3", needle(kYellow));
    art.anim("BUL4", {orb(kCyan, 12, true), orb(kBlue, 12, true)}, 8, true);
    art.bitmap("BUL5", orb(kMagenta, 14, true));
    art.sprite(30, "BUL0", 1, 1);
    art.sprite(31, "BUL1", 1, 1);
    art.sprite(32, "BUL2", 1, 1);
    art.sprite(33, "BUL3", 2, 1);
    art.sprite(34, "BUL4", 1, 1);
    art.sprite(35, "BUL5", 2, 2);
    for (int k = 0; k < 3; ++k) {
        art.bitmap("PIECE" + std::to_string(k), shard(kMagenta, k));
        art.sprite(36 + k, "PIECE" + std::to_string(k), 1, 1);
    }

    // The squadrons A..Z; A carries a pod that falls when it is shot.
    for (int letter = 0; letter < 26; ++letter) {
        std::string name = std::string("ALIEN") + char('A' + letter);
        // Delays vary from 30 to 46 by letter, so neighbouring squadrons do not beat their wings
        // in step. Only B, F, J and so on play back and forth.
        art.super(name, alien_frames(letter), 30 + (letter % 5) * 4, letter % 4 == 1);
        // From K onwards the aliens are wider, matching the denser bodies that alien_frames grows
        // for them.
        art.sprite(40 + letter, name, 3, letter >= 10 ? 5 : 4);
    }
    {
        std::vector<Canvas> tumble;
        for (int k = 0; k < 4; ++k) {
            // A quarter turn per frame, on a square picture.
            Canvas f = alien_frames(0)[k % 2];
            // A square of 24 holds the 24 by 18 picture in each position; the 3 added to y centres
            // it.
            Canvas r(24, 24);
            for (int y = 0; y < f.h; ++y)
                for (int x = 0; x < f.w; ++x) {
                    int cx = x, cy = y + 3;
                    // Clockwise turns of k quarters. The picture's corner (0, 0) lands at (0, 3),
                    // (20, 0), (23, 20) and (3, 23) in turn.
                    int rx = k == 0 ? cx : k == 1 ? 23 - cy : k == 2 ? 23 - cx : cy;
                    int ry = k == 0 ? cy : k == 1 ? cx : k == 2 ? 23 - cy : 23 - cx;
                    if (uint8_t c = f.get(x, y)) r.set(rx, ry, c);
                }
            tumble.push_back(r);
        }
        art.anim("FALLER", tumble, 10, false);
        art.sprite(39, "FALLER", 3, 3);
    }

    // Head-up display weapon icons and the bonus capsules (weapons 1..4).
    for (int w = 0; w < 5; ++w) {
        art.bitmap("ICON" + std::to_string(w), weapon_icon(w));
        // Icons take the even numbers from 70. The capsule for weapon w follows directly after its
        // icon: weapon 1 has icon 72 and capsule 73.
        art.sprite(70 + 2 * w, "ICON" + std::to_string(w), 10, 10);
    }
    // Same colours as weapons 1 to 4 in weapon_icon, so a capsule can be matched with its icon;
    // keep the two tables in step.
    static const Ramp caps[] = {kOrange, kGreen, kPurple, kCyan};
    static const char letters[] = {'D', 'B', 'S', 'P'};
    for (int w = 0; w < 4; ++w) {
        std::string name = "ITEM" + std::to_string(w + 1);
        art.anim(name, {capsule(caps[w], letters[w], true), capsule(caps[w], letters[w], false)}, 15, false);
        art.sprite(73 + 2 * w, name, 2, 2);
    }

    // Particles 80..99; the ship's explosion (look 0) is drawn additively.
    for (int look = 0; look < 20; ++look) {
        std::string name = "PART" + std::to_string(look);
        // Blend 4 is set on the bitmaps of all five fireballs, but on the sprite line below for
        // look 0 alone.
        art.bitmap(name, particle(look), look < 5 ? 4 : -1);
        art.sprite(80 + look, name, 2, 2, look == 0 ? 4 : 0);
    }

    // The menu marker: an arrow pointing left, drawn mirrored in front of the line.
    {
        Canvas c(16, 16);
        tri(c, {1, 8}, {14, 1}, {14, 15}, [](int x, int) { return col(kYellow, 15 - x / 3); });
        tri(c, {8, 8}, {14, 5}, {14, 11}, [](int, int) { return col(kOrange, 9); });
        c.outline(col(kRust, 3));
        art.bitmap("MARKER", c);
        art.sprite(100, "MARKER", 14, 14);
    }

    // Planets: four sets of ten (rocky, gas giants, ice, lava).
    for (int set = 0; set < 4; ++set)
        for (int k = 0; k < 10; ++k) {
            std::string name = "PLANET" + std::to_string(set) + std::to_string(k);
            Canvas p = planet(set, k);
            art.bitmap(name, p);
            // Spreads the heights between 40 and 82 without a simple progression: planet 6 gets 82
            // and planet 7 gets 45.
            int size = 40 + (k * 7) % 44;
            // Multiplying first keeps the picture's proportions in whole numbers: a ringed planet
            // of height 40 becomes 40 * 64 / 48 = 53 wide.
            art.sprite(110 + set * 10 + k, name, size, size * p.w / p.h);
        }

    // Props of the world: a satellite and a comet that follow paths, a blinking buoy.
    {
        Canvas sat(24, 16);
        sat.rect(0, 5, 8, 6, col(kBlue, 8));
        sat.rect(16, 5, 8, 6, col(kBlue, 8));
        for (int x = 0; x < 24; x += 2) sat.rect(x, 5, 1, 6, col(kBlue, 12));
        sat.rect(8, 7, 8, 2, col(kSteel, 6));
        sphere(sat, 12, 8, 4, kSteel, 3, 14);
        sat.set(12, 2, col(kRed, 15));
        sat.line(12, 3, 12, 5, col(kSteel, 10));
        art.bitmap("SATELLIT", sat);
        art.sprite(150, "SATELLIT", 3, 4);
        Canvas comet(32, 12);
        for (int x = 0; x < 28; ++x)
            for (int y = 0; y < 12; ++y) {
                // The tail widens towards the head on the right: its half-height is 1 pixel at x =
                // 0 and 5 at x = 20.
                double d = std::abs(y - 6 + 0.5) / (1 + x * 0.2);
                // Up to column 20 every third diagonal is left out, so the tail looks thin; beyond
                // that it is solid.
                if (d < 1.0 && ((x + y) % 3 || x > 20)) comet.set(x, y, col(kCyan, 4 + x / 3));
            }
        glow(comet, 27, 6, 4.5, kCyan, 15);
        art.bitmap("COMET", comet, 4);
        art.sprite(151, "COMET", 2, 6, 4);
        std::vector<Canvas> buoy;
        for (int k = 0; k < 2; ++k) {
            Canvas b(12, 20);
            b.rect(5, 6, 2, 14, col(kSteel, 8));
            // The two frames differ in the lamp alone, dark rust against bright red, which makes
            // it blink.
            sphere(b, 6, 5, 4.5, k ? kRed : kRust, k ? 6 : 2, k ? 15 : 8);
            buoy.push_back(b);
        }
        art.anim("BUOY", buoy, 40, false);
        art.sprite(152, "BUOY", 4, 2);
    }

    // Attract logo, life icon and the head-up display words.
    art.bitmap("LOGO", logo());
    art.sprite(159, "LOGO", 26, 100, 0, {30, 12});
    // Without the six clear rows of SHIP, so the small icon fills its height.
    art.bitmap("LIFE", ship_picture(0.0, 100));
    art.sprite(295, "LIFE", 5, 6);
    art.bitmap("WLIVES", lettering("LIVES", 1, kCyan, 15, 9, col(kBlue, 2)));
    art.bitmap("WJUMPS", lettering("JUMPS", 1, kCyan, 15, 9, col(kBlue, 2)));
    art.bitmap("WSCORE", lettering("SCORE", 1, kCyan, 15, 9, col(kBlue, 2)));
    // One row along the top edge, above the formation's front: lives at 58 with icons from 78
    // six apart, jumps and score numbers centred.
    art.sprite(296, "WLIVES", 5, 18, 0, {58, 0, 78, 0, 5, 4, 6});
    art.sprite(297, "WJUMPS", 5, 18, 0, {120, 0, 146, 0, 5, 4, 5});
    art.sprite(298, "WSCORE", 5, 18, 0, {2, 0, 40, 0, 5, 4, 5});

    // The sprite font: a glyph for every sprite the game's character map names.
    for (int s = SPRITE_FONT_FIRST; s <= sprite_font_last(); ++s) {
        // A negative result marks a sprite number that has no character. It still gets a tiny
        // empty picture below, so the run of numbers has no holes.
        const int c = sprite_font_character(s);
        std::array<uint8_t, 7> rows{};
        // A mapped character without a glyph stops the build here; lettering would silently leave
        // it blank.
        if (c >= 0 && !glyph(c, rows))
            throw std::runtime_error("zr_datatree: the sprite font has no glyph for character " +
                                     std::to_string(c));
        const std::string name = "FNT" + std::to_string(s);
        art.bitmap(name, c < 0 ? Canvas(2, 2)
                               : lettering(std::string(1, (char)c), 2, kYellow, 15, 10, col(kViolet, 2)));
        art.sprite(s, name, 10, 8);
    }
}

}  // namespace dt
