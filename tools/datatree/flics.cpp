// The attract list's animations: an FLI of the fighter rising to the title, and an FLC of a moon
// orbiting a ringed planet while the mothership passes. Together they use every chunk kind of the
// FLIC player: colour (8- and 6-bit), black, byte run, copy, byte and word deltas, and a prefix.
#include <cmath>

#include "tools/datatree/art.h"
#include "tools/datatree/datatree.h"
#include "tools/writers/flic.h"

namespace dt {

const char *const kFliFile = "DATA\\INTRO.FLI";
const char *const kFlcFile = "DATA\\ORBIT.FLC";

namespace {

constexpr int kW = 320, kH = 200;

// `src` scaled by an integer factor onto `dst` with its centre at (cx, cy).
void blit_scaled(Canvas &dst, const Canvas &src, int scale, int cx, int cy) {
    int x0 = cx - src.w * scale / 2, y0 = cy - src.h * scale / 2;
    for (int y = 0; y < src.h * scale; ++y)
        for (int x = 0; x < src.w * scale; ++x)
            if (uint8_t c = src.get(x / scale, y / scale)) dst.set(x0 + x, y0 + y, c);
}

std::vector<uint8_t> palette6() {
    std::vector<uint8_t> p = palette_rgb();
    for (uint8_t &v : p) v = (uint8_t)(v >> 2);
    return p;
}

std::vector<uint8_t> intro_fli() {
    writers::FlicFile f;
    f.magic = 0xAF11;
    f.width = kW;
    f.height = kH;
    f.speed = 5;
    Canvas back = space_picture(3, kW, kH);
    Canvas title = title_picture();
    Canvas ship = fighter_picture(0.0);
    std::vector<Canvas> frames;
    for (int k = 0; k < 36; ++k) {
        Canvas c = back;
        // The stars stream down past the fighter.
        Rng rng(99);
        for (int s = 0; s < 90; ++s) {
            int x = rng.below(kW), y = (rng.below(kH) + k * (2 + s % 3)) % kH;
            c.set(x, y, grey(12 + s % 10));
            c.set(x, y - 1, grey(6 + s % 6));
        }
        double t = std::min(1.0, k / 24.0);
        int cy = (int)(230 - 130 * (1 - (1 - t) * (1 - t)));
        blit_scaled(c, ship, 3, kW / 2, cy);
        if (k >= 20) {
            int show = std::min(title.w, (k - 19) * 24);
            Canvas part(show, title.h);
            for (int y = 0; y < title.h; ++y)
                for (int x = 0; x < show; ++x) part.set(x, y, title.get(x, y));
            c.blit(part, (kW - title.w) / 2, 24);
        }
        frames.push_back(c);
    }
    // Frame 1: palette and a black screen; frame 2: the first picture in full; then deltas, and the
    // last picture stored as it is.
    writers::FlicFrame first;
    std::vector<uint8_t> p6 = palette6();
    first.chunks.push_back({11, writers::flic_color(0, 256, p6.data())});
    first.chunks.push_back({13, {}});
    f.chunks.push_back(first);
    writers::FlicFrame full;
    full.chunks.push_back({15, writers::flic_brun(kW, kH, frames[0].px.data())});
    f.chunks.push_back(full);
    for (size_t k = 1; k + 1 < frames.size(); ++k) {
        writers::FlicFrame d;
        d.chunks.push_back(
            {12, writers::flic_delta_fli(kW, kH, frames[k - 1].px.data(), frames[k].px.data())});
        f.chunks.push_back(d);
    }
    writers::FlicFrame last;
    last.chunks.push_back({16, frames.back().px});
    f.chunks.push_back(last);
    return writers::flic_write(f);
}

std::vector<uint8_t> orbit_flc() {
    writers::FlicFile f;
    f.magic = 0xAF12;
    f.width = kW;
    f.height = kH;
    f.speed = 70;
    Canvas back = space_picture(0, kW, kH);
    Canvas big = planet_picture(3, 0), moon = planet_picture(2, 3);
    const double kPi = 3.14159265358979;
    std::vector<Canvas> frames;
    for (int k = 0; k < 48; ++k) {
        Canvas c = back;
        double a = k * 2 * kPi / 48;
        double mx = 160 + std::cos(a) * 110, my = 100 + std::sin(a) * 26;
        bool behind = std::sin(a) < 0;
        if (behind) blit_scaled(c, moon, 1, (int)mx, (int)my);
        blit_scaled(c, big, 2, 160, 100);
        if (!behind) blit_scaled(c, moon, 1, (int)mx, (int)my);
        Canvas m = mothership_picture(k % 3);
        blit_scaled(c, m, 1, -30 + k * 8, 40);
        frames.push_back(c);
    }
    writers::FlicFrame prefix;
    prefix.type = 0xF100;
    f.chunks.push_back(prefix);
    writers::FlicFrame first;
    first.chunks.push_back({4, writers::flic_color(0, 256, palette_rgb().data())});
    first.chunks.push_back({15, writers::flic_brun(kW, kH, frames[0].px.data())});
    f.chunks.push_back(first);
    for (size_t k = 1; k < frames.size(); ++k) {
        writers::FlicFrame d;
        d.chunks.push_back(
            {7, writers::flic_delta_flc(kW, kH, frames[k - 1].px.data(), frames[k].px.data())});
        f.chunks.push_back(d);
    }
    return writers::flic_write(f);
}

}  // namespace

void put_flics(DataTree &tree) {
    tree.put(kFliFile, intro_fli(), true);
    tree.put(kFlcFile, orbit_flc(), false);  // one animation stays loose on disk
}

}  // namespace dt
