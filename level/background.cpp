// The level's background picture: loaded once per level, scaled to the view whenever the view
// changes, and copied into the back buffer by the camera position every frame.
#include <cstring>

#include "level/level.h"

namespace {

// Keeps two pictures: the one read from the file, and a copy stretched to the wanted size, from
// which drawing takes a view-sized window. Loading does not build the copy; resize_background
// does, so it has to be called after load_background and again when the view changes. Until then
// draw_background does nothing.
IMAGE_8 g_picture = {0, 0, nullptr};
bool g_loaded = false;

uint8_t *g_scaled = nullptr;
int g_scaled_w = 0, g_scaled_h = 0;
int g_wanted_rows = 0, g_wanted_cols = 0;

void make_scaled() {
    // Never narrower or shorter than the view: the window copied each frame must lie inside.
    int rows = g_wanted_rows, cols = g_wanted_cols;
    if (rows < g_view.maxy + 1) rows = g_view.maxy + 1;
    if (cols < g_view.maxx + 1) cols = g_view.maxx + 1;
    // The old copy goes first, so two scaled pictures are never held at once.
    free_background_scaled();
    const int64_t bytes = (int64_t)rows * cols;
    uint8_t *p = bytes <= INT32_MAX && rows > 0 && cols > 0
                     ? static_cast<uint8_t *>(
                           alloc_named(static_cast<int>(bytes), "background data in resize background"))
                     : nullptr;
    if (!p) {
        fatal_error("Not enough memory for background");
        level_end_process(0);
    }
    // Steps are 16.16 fixed point, rounded down so that the last index stays inside the source. A
    // width of 320 stretched to 640 gives 32768, and column 3 reads source column 1.
    const int64_t step_x = ((int64_t)g_picture.width << 16) / cols;
    const int64_t step_y = ((int64_t)g_picture.height << 16) / rows;
    for (int i = 0; i < rows; ++i) {
        const uint8_t *src = g_picture.pixels + (size_t)((i * step_y) >> 16) * g_picture.width;
        uint8_t *dst = p + (size_t)i * cols;
        for (int j = 0; j < cols; ++j) dst[j] = src[(j * step_x) >> 16];
    }
    g_scaled = p;
    g_scaled_w = cols;
    g_scaled_h = rows;
}

int clamp(int v, int low, int high) {
    return v < low ? low : v > high ? high : v;
}

}  // namespace

void load_background(const char *name) {
    // A second call is ignored, even with another name, until free_background has run.
    if (g_loaded) return;
    load_pcx(name, 236, 10, 10, &g_picture);
    g_loaded = true;
}

void free_background_scaled() {
    free_and_clear(g_scaled);
    g_scaled_w = g_scaled_h = 0;
}

void free_background() {
    free_background_scaled();
    if (g_loaded) free_checked(g_picture.pixels);
    g_picture = {0, 0, nullptr};
    g_loaded = false;
}

void resize_background(int rows, int columns) {
    // The size is remembered even without a picture, but a later load does not act on it.
    g_wanted_rows = rows;
    g_wanted_cols = columns;
    if (g_loaded) make_scaled();
}

void draw_background(double cam_x, double cam_y) {
    if (!g_scaled || !g_back_buffer) return;
    const int view_w = g_view.maxx + 1, view_h = g_view.maxy + 1;
    const double e = (double)g_level_params.world_width * g_level_params.cell_size;
    const int spare_w = g_scaled_w - view_w, spare_h = g_scaled_h - view_h;
    int col = level_trunc(cam_x / e * (g_scaled_w - 1 - view_w));
    // Camera height 0 shows the middle: with 100 spare rows the window starts at row 50, and at a
    // quarter of the world's extent it starts at row 25.
    int row = level_trunc(-cam_y / e * spare_h + spare_h / 2);
    // The window stays inside the picture whatever the camera does.
    col = clamp(col, 0, spare_w > 0 ? spare_w : 0);
    row = clamp(row, 0, spare_h > 0 ? spare_h : 0);
    // If the view has grown since the copy was built, only the part the copy covers is drawn.
    const int w = view_w < g_scaled_w ? view_w : g_scaled_w;
    const int h = view_h < g_scaled_h ? view_h : g_scaled_h;
    for (int r = 0; r < h; ++r)
        std::memcpy(g_back_buffer + (size_t)r * view_w, g_scaled + (size_t)(row + r) * g_scaled_w + col, w);
}
