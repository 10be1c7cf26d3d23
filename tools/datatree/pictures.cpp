// Full pictures: the space backgrounds of the levels and the start-up splash of every language,
// stored as PCX, TGA and PNG so that each picture reader has a file of the game to read.
#include "tools/datatree/pictures.h"

#include <algorithm>
#include <cmath>

#include "tools/datatree/art.h"
#include "tools/datatree/datatree.h"
#include "tools/writers/png.h"
#include "tools/writers/tga.h"

namespace dt {

namespace {

// Smooth value noise over a lattice, from the seeded generator.
struct Noise {
    // Filled once, row by row, from the seed, so the same seed gives the same clouds on each run.
    std::vector<double> lattice;
    // Has to match the 64 * 64 in the constructor, since at wraps its coordinates by n.
    int n = 64;
    explicit Noise(uint32_t seed) : lattice(64 * 64) {
        Rng rng(seed);
        for (double &v : lattice) v = rng.unit();
    }
    // The second wrap handles negative coordinates: -1 % 64 is -1 in C++, and adding 64 leads to
    // column 63.
    double at(int x, int y) const { return lattice[(size_t)(((y % n) + n) % n) * n + (((x % n) + n) % n)]; }
    double smooth(double x, double y) const {
        int ix = (int)std::floor(x), iy = (int)std::floor(y);
        double fx = x - ix, fy = y - iy;
        // Eases the fraction so that slopes are flat at lattice points and no cell edges show:
        // 0.25 becomes 0.15625.
        fx = fx * fx * (3 - 2 * fx);
        fy = fy * fy * (3 - 2 * fy);
        double a = at(ix, iy) + (at(ix + 1, iy) - at(ix, iy)) * fx;
        double b = at(ix, iy + 1) + (at(ix + 1, iy + 1) - at(ix, iy + 1)) * fx;
        return a + (b - a) * fy;
    }
    // Adds five layers, each half as strong as the one before, with weights summing to 0.96875. A
    // factor of exactly 2 would make the lattice points of the layers coincide; 2.03 keeps them
    // apart.
    double fractal(double x, double y) const {
        double v = 0, amp = 0.5;
        for (int o = 0; o < 5; ++o) {
            v += smooth(x, y) * amp;
            x *= 2.03;
            y *= 2.03;
            amp *= 0.5;
        }
        return v;
    }
};

}  // namespace

// Paints clouds, then stars, then the sun, each over what is there. The variant seeds the
// generators and picks the ramps, and must not be negative because it indexes cloud_ramps through
// % 4.
Canvas space_picture(int variant, int width, int height) {
    Canvas c(width, height);
    Noise clouds(0x5EED0000u + variant * 31u), shape(0xC0FFEEu + variant * 17u);
    static const Ramp cloud_ramps[][2] = {
        {kViolet, kBlue}, {kMagenta, kViolet}, {kTeal, kBlue}, {kRust, kViolet}};
    const Ramp *ramps = cloud_ramps[variant % 4];
    const std::vector<uint8_t> &pal = palette_rgb();
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            double u = x / 48.0, v = y / 48.0;
            double d = clouds.fractal(u, v);
            double m = shape.fractal(u * 0.5 + 7, v * 0.5 + 3);
            // A bell-shaped band of clouds whose middle wavers between 35% and 55% of the height,
            // rows 56 to 88 of 160.
            double band = std::exp(
                -std::pow((y - height * (0.45 + 0.1 * std::sin(x * 0.01 + variant))) / (height * 0.28), 2));
            double density = std::clamp((d * 1.6 - 0.42) * band + (m - 0.52) * 0.9, 0.0, 1.0);
            // Deep space is a very dark blue; clouds add the two ramps' colours.
            int step = (int)(density * 10);
            const uint8_t *a = &pal[col(ramps[0], step) * 3];
            const uint8_t *b = &pal[col(ramps[1], std::min(15, step + 1)) * 3];
            double mix = clouds.smooth(u * 1.7 + 11, v * 1.7);
            int r = (int)(a[0] * (1 - mix) + b[0] * mix), g = (int)(a[1] * (1 - mix) + b[1] * mix),
                bl = (int)(a[2] * (1 - mix) + b[2] * mix);
            double k = 0.2 + 0.9 * density;
            // Density counts twice here, so thin cloud fades quickly; at density 0 the result is
            // (3, 3, 10), the dark blue of empty space.
            r = (int)(r * k * density + 3);
            g = (int)(g * k * density + 3);
            bl = (int)(bl * k * density + 10);
            c.set(x, y, nearest(r, g, bl));
        }
    // Stars: many faint, some bright with a cross.
    Rng rng(0x57A85u + variant);
    // A 256 by 160 picture gets 455 faint stars here and 16 bright ones below.
    for (int k = 0; k < width * height / 90; ++k)
        c.set(rng.below(width), rng.below(height), grey(4 + rng.below(10)));
    for (int k = 0; k < width * height / 2500; ++k) {
        int x = rng.below(width), y = rng.below(height);
        c.set(x, y, grey(21));
        for (int s = 1; s <= 2; ++s) {
            uint8_t g = grey(18 - 6 * s);
            c.set(x - s, y, g);
            c.set(x + s, y, g);
            c.set(x, y - s, g);
            c.set(x, y + s, g);
        }
    }
    if (variant % 2 == 0) {  // a distant sun high on the right, its light spilling over the clouds
        double sx = width * 0.82, sy = height * 0.16;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                double d = std::hypot(x - sx, y - sy);
                if (d < 8) {
                    c.set(x, y, d < 5 ? grey(21) : col(kYellow, 15 - (int)(d - 5)));
                } else if (d < 60) {
                    // Reads back the pixel already painted, so clouds and stars shine through the
                    // glow; this pass must come last. The strength falls from 1 at distance 8 to 0
                    // at 60.
                    const uint8_t *p = &pal[c.get(x, y) * 3];
                    double a = std::pow((60 - d) / 52, 2.2);
                    c.set(x, y, nearest(p[0] + (int)(a * 200), p[1] + (int)(a * 120), p[2] + (int)(a * 40)));
                }
            }
    }
    return c;
}

namespace {

// Adding 2 to the variant turns put_splash's 0 or 1 into space pictures 2 and 3, the first with a
// sun and the second without.
Canvas splash_canvas(const std::string &subtitle, int variant) {
    Canvas c = space_picture(variant + 2, 256, 160);
    // The title in large letters with a glow underneath.
    std::string title = "ZRVANTO";
    // Each letter takes five columns and a gap, so seven letters are 7 * 6 * 4 = 168 wide and
    // start at x 44.
    int scale = 4, tw = (int)title.size() * 6 * scale;
    int x0 = (256 - tw) / 2, y0 = 30;
    for (size_t i = 0; i < title.size(); ++i) {
        std::array<uint8_t, 7> g{};
        glyph(title[i], g);
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 5; ++x)
                if (g[y] & (0x10 >> x)) {
                    int px = x0 + (int)i * 6 * scale + x * scale, py = y0 + y * scale;
                    // The shadow goes down before the letter's own block. It reaches right and
                    // down, where lit blocks are painted later and cover it.
                    c.rect(px + 2, py + 2, scale, scale, col(kViolet, 2));
                    for (int sy = 0; sy < scale; ++sy)
                        for (int sx = 0; sx < scale; ++sx)
                            c.set(px + sx, py + sy, col(kYellow, 15 - (y * scale + sy) * 6 / (7 * scale)));
                }
    }
    // The subtitle in the small font, centred.
    int sw = (int)subtitle.size() * 6;
    // Counts one byte as one character of six columns, so 42 characters fit the width. One without
    // a glyph is skipped but keeps its space.
    for (size_t i = 0; i < subtitle.size(); ++i) {
        std::array<uint8_t, 7> g{};
        if (!glyph((unsigned char)subtitle[i], g)) continue;
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 5; ++x)
                if (g[y] & (0x10 >> x)) c.set((256 - sw) / 2 + (int)i * 6 + x, 76 + y, col(kCyan, 14));
    }
    for (int x = 40; x < 216; ++x) c.set(x, 88, col(kBlue, 10));
    return c;
}

std::vector<uint8_t> as_tga(const Canvas &c) {
    writers::TgaImage t;
    t.width = c.w;
    t.height = c.h;
    t.type = 1;
    t.depth = 8;
    t.pixels = c.px;
    t.map_length = 256;
    t.map_bits = 24;
    const std::vector<uint8_t> &p = palette_rgb();
    // TGA stores colour map entries as blue, green, red, the reverse of the palette's order.
    for (int i = 0; i < 256; ++i) {
        t.color_map.push_back(p[i * 3 + 2]);
        t.color_map.push_back(p[i * 3 + 1]);
        t.color_map.push_back(p[i * 3]);
    }
    return writers::tga_write(t);
}

std::vector<uint8_t> as_png(const Canvas &c) {
    writers::PngImage p;
    p.width = c.w;
    p.height = c.h;
    // Type 3 is PNG's palette colour, so the rows hold the canvas indices unchanged.
    p.color_type = 3;
    p.bit_depth = 8;
    p.rows = c.px;
    p.palette = palette_rgb();
    p.filters = {0, 1, 2, 3, 4};
    p.level = 9;
    return writers::png_write(p);
}

}  // namespace

// The index must lie in 0 to 5. The extension matters beyond the name: put_splash picks the writer
// by it.
std::string splash_file(int language) {
    static const char *const names[] = {"DATA\\SPLASH_E.PCX", "DATA\\SPLASH_F.TGA", "DATA\\SPLASH_S.PNG",
                                        "DATA\\SPLASH_G.PCX", "DATA\\SPLASH_I.TGA", "DATA\\SPLASH_P.PNG"};
    return names[language];
}

void put_splash(DataTree &tree, int language, const std::string &subtitle) {
    Canvas c = splash_canvas(subtitle, language % 2);
    std::string name = splash_file(language);
    std::string ext = name.substr(name.size() - 3);
    if (ext == "PCX")
        tree.put(name, pcx_bytes(c), true);
    else if (ext == "TGA")
        tree.put(name, as_tga(c), true);
    else
        tree.put(name, as_png(c), language != 5);  // one picture stays loose on disk
}

}  // namespace dt
