// The game palette, the colour tables built on it, and the canvas the pictures are drawn on.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <unordered_map>

#include "tools/datatree/art.h"
#include "tools/datatree/datatree.h"
#include "tools/writers/pcx.h"
#include "tools/writers/transp_tab.h"

namespace dt {

// Builds the single 256-colour palette that the pictures share, and works in indices into it from
// there on. col and grey compute an index straight from the palette's layout, while nearest
// searches the visible range for a free RGB value and remembers the answer. Canvas methods draw
// such indices, with 0 meaning an empty pixel to outline and blit, and pcx_bytes joins a canvas to
// the palette. put_palette stores the palette and the blending and light tables derived from it,
// so a changed colour alters the pictures and the tables together.
const char *const kPaletteFile = "DATA\\GAME.PAL";

namespace {

struct Rgb {
    int r, g, b;
};

// The hue of each ramp at its full step.
constexpr Rgb kHues[kRampCount] = {
    {220, 40, 30},  {240, 130, 20},  {240, 220, 40}, {60, 200, 60}, {40, 210, 230},
    {50, 90, 230},  {140, 60, 220},  {220, 50, 180}, {150, 85, 45}, {120, 140, 165},
    {30, 150, 130}, {240, 150, 150}, {90, 40, 140},
};
// Thirteen hues of 16 steps fill 32 to 239, which is why the spark colours start at 240. Another
// ramp would run into them.
constexpr int kRampFirst = 32;

// Runs from 6% of the hue up to the full hue at 0.7 of the way, then 85% of the way to white. A
// channel of 200 gives 12 at step 0, 191 at step 10, 205 at step 11 and 247 at step 15.
Rgb ramp_colour(const Rgb &hue, int step) {
    double t = step / 15.0;
    auto chan = [&](int c) {
        double v;
        if (t <= 0.7)
            v = c * (0.06 + 0.94 * t / 0.7);
        else
            v = c + (255 - c) * ((t - 0.7) / 0.3) * 0.85;
        return std::clamp(static_cast<int>(v + 0.5), 0, 255);
    };
    return {chan(hue.r), chan(hue.g), chan(hue.b)};
}

// Starts with 768 zero bytes, three for each of 256 entries, so an index not filled below, such as
// 246 to 255, stays black.
std::vector<uint8_t> build_palette() {
    std::vector<uint8_t> p(768, 0);
    auto put = [&](int i, Rgb c) {
        p[i * 3] = (uint8_t)c.r;
        p[i * 3 + 1] = (uint8_t)c.g;
        p[i * 3 + 2] = (uint8_t)c.b;
    };
    // The greys lean to blue, most of all at the dark end: the first is (2, 6, 16), the last (255,
    // 253, 255).
    for (int i = 0; i < kGreyCount; ++i) {
        double t = i / double(kGreyCount - 1);
        int v = static_cast<int>(8 + 247 * t);
        put(kGreyFirst + i,
            {std::min(255, v - 6 + (int)(6 * t)), std::min(255, v - 2), std::min(255, v + 8)});
    }
    for (int r = 0; r < kRampCount; ++r)
        for (int s = 0; s < 16; ++s) put(kRampFirst + r * 16 + s, ramp_colour(kHues[r], s));
    // 240..245: hot whites and pure primaries for sparks.
    put(240, {255, 255, 255});
    put(241, {255, 250, 200});
    put(242, {255, 255, 120});
    put(243, {200, 255, 255});
    put(244, {255, 90, 60});
    // Unlike its neighbours this is nearly black. Its index is not 0, so blit copies it where an
    // empty pixel would be skipped.
    put(245, {4, 4, 10});
    return p;
}

// Nearest visible colours found so far, by RGB value.
std::unordered_map<uint32_t, uint8_t> &cache() {
    static std::unordered_map<uint32_t, uint8_t> c;
    return c;
}

}  // namespace

// Built at the first call and kept, so callers may hold the reference, and no set-up call has to
// come first.
const std::vector<uint8_t> &palette_rgb() {
    static const std::vector<uint8_t> p = build_palette();
    return p;
}

// Must use the same layout as build_palette: ramp 1, step 3 is 32 + 16 + 3 = 51. The step is
// clamped, so shading sums may overshoot, but the ramp is not checked.
uint8_t col(Ramp ramp, int step) {
    return static_cast<uint8_t>(kRampFirst + ramp * 16 + std::clamp(step, 0, 15));
}

uint8_t grey(int step) {
    return static_cast<uint8_t>(kGreyFirst + std::clamp(step, 0, kGreyCount - 1));
}

// Accepts values outside 0 to 255, which the additive table and the glow of the sun produce.
// Results are cached because colour_tables alone asks four times for each of 65536 pairs.
uint8_t nearest(int r, int g, int b) {
    r = std::clamp(r, 0, 255);
    g = std::clamp(g, 0, 255);
    b = std::clamp(b, 0, 255);
    // Clamping first keeps each channel within its own eight bits; otherwise two colours could
    // share a key.
    uint32_t key = (uint32_t)r << 16 | (uint32_t)g << 8 | (uint32_t)b;
    auto hit = cache().find(key);
    if (hit != cache().end()) return hit->second;
    const std::vector<uint8_t> &p = palette_rgb();
    int best = kFirstVisible;
    long best_d = 1L << 40;
    for (int i = kFirstVisible; i <= kLastVisible; ++i) {
        long dr = p[i * 3] - r, dg = p[i * 3 + 1] - g, db = p[i * 3 + 2] - b;
        // Weighted towards green as the eye is.
        long d = 3 * dr * dr + 4 * dg * dg + 2 * db * db;
        // Being strict, the test gives a tie to the lowest index, which keeps the output
        // repeatable.
        if (d < best_d) {
            best_d = d;
            best = i;
        }
    }
    cache()[key] = static_cast<uint8_t>(best);
    return static_cast<uint8_t>(best);
}

void Canvas::rect(int x, int y, int rw, int rh, uint8_t c) {
    for (int j = y; j < y + rh; ++j)
        for (int i = x; i < x + rw; ++i) set(i, j, c);
}

void Canvas::disc(double cx, double cy, double r, uint8_t c) {
    for (int j = (int)std::floor(cy - r); j <= (int)std::ceil(cy + r); ++j)
        for (int i = (int)std::floor(cx - r); i <= (int)std::ceil(cx + r); ++i) {
            // Measures from the pixel's centre, so a disc at (1, 1) with radius 1 fills the four
            // pixels around that point.
            double dx = i + 0.5 - cx, dy = j + 0.5 - cy;
            if (dx * dx + dy * dy <= r * r) set(i, j, c);
        }
}

// Bresenham's line, with dy kept negative so that one error term serves all directions. Both ends
// are drawn: (0,0) to (3,1) sets (0,0), (1,0), (2,1), (3,1).
void Canvas::line(int x0, int y0, int x1, int y1, uint8_t c) {
    int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
    int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1, err = dx + dy;
    for (;;) {
        set(x0, y0, c);
        if (x0 == x1 && y0 == y1) break;
        int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x0 += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y0 += sy;
        }
    }
}

void Canvas::outline(uint8_t c) {
    // Neighbours are looked up in this copy; in px itself the fresh outline would count as picture
    // and spread on.
    std::vector<uint8_t> before = px;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (before[(size_t)y * w + x]) continue;
            bool near = false;
            for (int k = 0; k < 4 && !near; ++k) {
                int nx = x + (k == 0) - (k == 1), ny = y + (k == 2) - (k == 3);
                near = nx >= 0 && ny >= 0 && nx < w && ny < h && before[(size_t)ny * w + nx];
            }
            if (near) px[(size_t)y * w + x] = c;
        }
}

void Canvas::blit(const Canvas &src, int x, int y) {
    for (int j = 0; j < src.h; ++j)
        for (int i = 0; i < src.w; ++i)
            if (uint8_t c = src.get(i, j)) set(x + i, y + j, c);
}

std::vector<uint8_t> pcx_bytes(const Canvas &canvas) {
    writers::PcxImage image;
    image.width = canvas.w;
    image.height = canvas.h;
    image.depth = 8;
    image.pixels = canvas.px;
    image.palette = palette_rgb();
    return writers::pcx_write(image);
}

namespace {

// Tints 1..15 of the light table pull a colour towards these hues; tint 7 is the menu's
// highlight.
constexpr Rgb kTints[16] = {
    {0, 0, 0},      {255, 60, 40},   {255, 150, 40}, {255, 240, 80}, {80, 255, 80},   {60, 230, 255},
    {80, 110, 255}, {90, 200, 255},  {200, 90, 255}, {255, 80, 200}, {160, 160, 160}, {255, 255, 255},
    {40, 160, 120}, {255, 190, 150}, {120, 60, 200}, {60, 60, 90},
};

// Tables 0 to 2 mix 75, 50 and 25 percent of the foreground with the background, table 3 adds the
// two, and table 4 holds light rows for 16 tints by 16 brightnesses.
std::vector<writers::TranspTable> colour_tables() {
    const std::vector<uint8_t> &p = palette_rgb();
    std::vector<writers::TranspTable> t(5, writers::TranspTable(65536, 0));
    auto special = [](int c) { return c < kFirstVisible || c > kLastVisible; };
    const int weights[3] = {75, 50, 25};
    for (int fg = 0; fg < 256; ++fg)
        for (int bg = 0; bg < 256; ++bg) {
            int fr = p[fg * 3], fgg = p[fg * 3 + 1], fb = p[fg * 3 + 2];
            int br = p[bg * 3], bgg = p[bg * 3 + 1], bb = p[bg * 3 + 2];
            size_t i = (size_t)fg * 256 + bg;
            for (int k = 0; k < 3; ++k) {
                int w = weights[k];
                t[k][i] = nearest((fr * w + br * (100 - w)) / 100, (fgg * w + bgg * (100 - w)) / 100,
                                  (fb * w + bb * (100 - w)) / 100);
            }
            t[3][i] = nearest(fr + br, fgg + bgg, fb + bb);
            // Overwrites the blends just stored: when neither index is a visible colour, the
            // background stays as it is.
            if (special(fg) && special(bg))
                for (int k = 0; k < 4; ++k) t[k][i] = static_cast<uint8_t>(bg);
        }
    for (int tint = 0; tint < 16; ++tint)
        for (int bright = 0; bright < 16; ++bright) {
            size_t row = (size_t)(tint * 16 + bright) * 256;
            double scale = (bright + 1) / 16.0;
            for (int c = 0; c < 256; ++c) {
                if (special(c)) {
                    t[4][row + c] = static_cast<uint8_t>(c);
                    continue;
                }
                // Keeps untinted full light an exact identity; nearest would fold entries of equal
                // colour into the lowest index.
                if (tint == 0 && bright == 15) {
                    t[4][row + c] = static_cast<uint8_t>(c);
                    continue;
                }
                double r = p[c * 3], g = p[c * 3 + 1], b = p[c * 3 + 2];
                if (tint) {
                    // Tinting keeps 15% of the colour and adds the hue by brightness. White under
                    // tint 1 gets red 38.25 + 267.75 = 306, which nearest cuts to 255.
                    double luma = (0.3 * r + 0.55 * g + 0.15 * b) / 255.0;
                    r = r * 0.15 + kTints[tint].r * luma * 1.05;
                    g = g * 0.15 + kTints[tint].g * luma * 1.05;
                    b = b * 0.15 + kTints[tint].b * luma * 1.05;
                }
                t[4][row + c] = nearest((int)(r * scale), (int)(g * scale), (int)(b * scale));
            }
        }
    return t;
}

}  // namespace

void put_palette(DataTree &tree) {
    tree.put(kPaletteFile, palette_rgb(), true);
    tree.put("DATA\\TRANSP.TAB", writers::transp_tab_write(colour_tables()), true);
}

}  // namespace dt
