// Resize lists: rectangles (int16) and points (float) registered in design coordinates and
// rescaled whenever the virtual screen changes size.
#include <cmath>
#include <cstdio>

#include "display/dsp_core.h"
#include "foundation/zr_error.h"
#include "foundation/zr_mem.h"
#include "foundation/zr_sink.h"

namespace {

// Keeps rectangles and points that belong to callers in step with the size of the virtual screen.
// Each node pairs a pointer to the caller's live values with a copy in design coordinates, and a
// resize computes the live values from that copy, so rounding does not add up over several
// resizes. Nodes sit in g_dsp.rects or g_dsp.points, and the list decides which union member is
// valid. The nodes do not own their targets: a target must be removed before its memory goes away,
// because the next resize writes through the pointer.
struct ZR_RESIZE_NODE {
    void *target;
    union {
        int16_t rect[4];
        float point[2];
    } design;
};

bool debug() {
    return g_dsp.params && g_dsp.params->debug;
}

// Horizontal and vertical scale; false while there is nothing to scale by.
bool scales(double *sx, double *sy) {
    ZR_DSP_APP *app = g_dsp.app;
    if (!app || app->design_width <= 0 || app->design_height <= 0 || g_dsp.screen.width <= 0 ||
        g_dsp.screen.height <= 0)
        return false;
    *sx = static_cast<double>(g_dsp.screen.width) / app->design_width;
    *sy = static_cast<double>(g_dsp.screen.height) / app->design_height;
    // With a 640 x 480 design and a 1024 x 768 screen both factors are 1.6. On a false return
    // neither output is written, so callers may use them only after true.
    return true;
}

// Nearest integer, held inside the int16 range.
int16_t round16(double v) {
    // Halves go away from zero: 2.5 becomes 3 and -2.5 becomes -3. The limits are applied before
    // the cast, since converting a double outside the int16 range is undefined.
    double r = std::round(v);
    if (r > 32767.0) return 32767;
    if (r < -32768.0) return -32768;
    return static_cast<int16_t>(r);
}

// Compares addresses, not contents, so two rectangles with equal values are separate entries. A
// null list simply finds nothing.
ZR_RESIZE_NODE *find(ZR_LIST *list, const void *target) {
    if (!list) return nullptr;
    for (ZR_LIST_NODE *n = list->head; n; n = n->next) {
        auto *node = static_cast<ZR_RESIZE_NODE *>(n->data);
        if (node && node->target == target) return node;
    }
    return nullptr;
}

// The format has to take a string and then an int. The text goes through the shared
// g_zr_error_detail buffer, replacing what it held, and is cut to its size.
void warn(const char *format, const char *file, int line, const char *caption) {
    std::snprintf(g_zr_error_detail, sizeof g_zr_error_detail, format, file ? file : "", line);
    zr_dsp_error(g_zr_error_detail, caption, 0);
}

// Reads only the design copy and overwrites the target. A design value of 10 at scale 1.6 gives 16
// however often this runs.
void scale_rect(ZR_RESIZE_NODE *n, double sx, double sy) {
    auto *r = static_cast<int16_t *>(n->target);
    r[0] = round16(n->design.rect[0] * sx);
    r[1] = round16(n->design.rect[1] * sy);
    r[2] = round16(n->design.rect[2] * sx);
    r[3] = round16(n->design.rect[3] * sy);
}

void scale_point(ZR_RESIZE_NODE *n, double sx, double sy) {
    auto *p = static_cast<float *>(n->target);
    p[0] = static_cast<float>(n->design.point[0] * sx);
    p[1] = static_cast<float>(n->design.point[1] * sy);
}

// Takes the target's present values as design coordinates and at once replaces them with scaled
// ones. At scale 1.6 a rectangle of 10, 20, 100, 50 turns into 16, 32, 160, 80. Without a valid
// scale the target stays as it is until a later resize.
int add_node(ZR_LIST *list, void *target, bool rect, const char *file, int line) {
    auto *node = static_cast<ZR_RESIZE_NODE *>(zr_mem_malloc(sizeof(ZR_RESIZE_NODE)));
    if (!node) return 0;
    if (debug()) zr_mem_name(node, rect ? "zr_dsp_rect_add" : "zr_dsp_point_float_add");
    node->target = target;
    double sx, sy;
    bool scaled = scales(&sx, &sy);
    if (rect) {
        auto *r = static_cast<int16_t *>(target);
        for (int i = 0; i < 4; i++) node->design.rect[i] = r[i];
        if (scaled) scale_rect(node, sx, sy);
    } else {
        auto *p = static_cast<float *>(target);
        node->design.point[0] = p[0];
        node->design.point[1] = p[1];
        if (scaled) scale_point(node, sx, sy);
    }
    // The list holds the node only after a successful append, so on failure it must be freed here.
    if (!zr_list_append(list, node)) {
        zr_mem_free(node);
        return 0;
    }
    zr_mem_name_located(node, "", file ? file : "", line);
    return 1;
}

// Bit 0 of flags tells which coordinates the caller has just written. When set, they are design
// values, which are stored and then scaled in place. When clear, they are screen values, and only
// the design copy is computed by dividing: 160 at scale 1.6 is stored as 100.
int modify_node(ZR_RESIZE_NODE *node, bool rect, uint8_t flags) {
    double sx, sy;
    bool scaled = scales(&sx, &sy);
    if (rect) {
        auto *r = static_cast<int16_t *>(node->target);
        if (flags & 1) {
            for (int i = 0; i < 4; i++) node->design.rect[i] = r[i];
            if (scaled) scale_rect(node, sx, sy);
        } else if (scaled) {
            // The design copy holds whole numbers, so this way back can round. At scale 1.6 a
            // screen value of 17 is stored as 11, and the next resize at that scale gives 18.
            node->design.rect[0] = round16(r[0] / sx);
            node->design.rect[1] = round16(r[1] / sy);
            node->design.rect[2] = round16(r[2] / sx);
            node->design.rect[3] = round16(r[3] / sy);
        }
    } else {
        auto *p = static_cast<float *>(node->target);
        if (flags & 1) {
            node->design.point[0] = p[0];
            node->design.point[1] = p[1];
            if (scaled) scale_point(node, sx, sy);
        } else if (scaled) {
            node->design.point[0] = static_cast<float>(p[0] / sx);
            node->design.point[1] = static_cast<float>(p[1] / sy);
        }
    }
    return 1;
}

// The node is unlinked before it is freed, so the list never points at freed memory. The target
// keeps its last scaled values.
int remove_node(ZR_LIST *list, void *target) {
    ZR_RESIZE_NODE *node = find(list, target);
    if (!node) return 0;
    zr_list_remove(list, node);
    zr_mem_free(node);
    return 1;
}

// Empties the list but keeps the list itself, so new entries can still be added.
void free_all(ZR_LIST *list) {
    if (!list) return;
    while (void *node = zr_list_pop_front(list)) zr_mem_free(node);
}

}  // namespace

int zr_dsp_rect_add_node(const char *file, int line, int16_t *rect) {
    return add_node(g_dsp.rects, rect, true, file, line);
}

int zr_dsp_rect_add(const char *file, int line, int16_t *rect) {
    // The lists exist from the display's init on.
    if (!rect || !g_dsp.rects) return 0;
    // A second add would take values that are already scaled as design values: 10 at scale 1.6
    // becomes 16, then 26. This search runs only in debug mode; otherwise the caller must see to
    // it that each target is added once.
    if (debug() && find(g_dsp.rects, rect)) {
        warn("Warning: Rectangle already added to the resize list. file %s, line %d", file, line,
             "in zr_dsp_rect_add ()");
        return 0;
    }
    return zr_dsp_rect_add_node(file, line, rect);
}

int zr_dsp_rect_modify_node(int16_t *rect, uint8_t flags) {
    ZR_RESIZE_NODE *node = find(g_dsp.rects, rect);
    return node ? modify_node(node, true, flags) : 0;
}

int zr_dsp_rect_modify(const char *file, int line, int16_t *rect, uint8_t flags) {
    // Unlike the duplicate check on adding, this test and its warning do not depend on debug mode.
    if (!rect || !find(g_dsp.rects, rect)) {
        warn("Warning: Rectangle not in the resize list. file %s, line %d", file, line,
             "in zr_dsp_rect_modify ()");
        return 0;
    }
    return zr_dsp_rect_modify_node(rect, flags);
}

int zr_dsp_rect_remove(int16_t *rect) {
    return remove_node(g_dsp.rects, rect);
}

// File and line are accepted to match the other calls and are not used.
int zr_dsp_rect_remove_at(const char *, int, int16_t *rect) {
    return zr_dsp_rect_remove(rect);
}

// Call this after g_dsp.screen has its new size. Changes a caller made to a live rectangle without
// the modify call are overwritten here.
void zr_dsp_resize_rects() {
    double sx, sy;
    if (!g_dsp.rects || !scales(&sx, &sy)) return;
    for (ZR_LIST_NODE *n = g_dsp.rects->head; n; n = n->next)
        if (n->data) scale_rect(static_cast<ZR_RESIZE_NODE *>(n->data), sx, sy);
}

void zr_dsp_rect_free_all() {
    free_all(g_dsp.rects);
}

int zr_dsp_point_float_add_node(const char *file, int line, float *point) {
    return add_node(g_dsp.points, point, false, file, line);
}

int zr_dsp_point_float_add(const char *file, int line, float *point) {
    if (!point || !g_dsp.points) return 0;
    if (debug() && find(g_dsp.points, point)) {
        warn("Warning: Point_float already added to the resize list. file %s, line %d", file, line,
             "in zr_dsp_point_float_add ()");
        return 0;
    }
    return zr_dsp_point_float_add_node(file, line, point);
}

int zr_dsp_point_float_modify_node(float *point, uint8_t flags) {
    ZR_RESIZE_NODE *node = find(g_dsp.points, point);
    return node ? modify_node(node, false, flags) : 0;
}

int zr_dsp_point_float_modify(const char *file, int line, float *point, uint8_t flags) {
    if (!point || !find(g_dsp.points, point)) {
        warn("Warning: Point_float not in the resize list. file %s, line %d", file, line,
             "in zr_dsp_point_float_modify ()");
        return 0;
    }
    return zr_dsp_point_float_modify_node(point, flags);
}

int zr_dsp_point_float_remove(float *point) {
    return remove_node(g_dsp.points, point);
}

int zr_dsp_point_float_remove_at(const char *, int, float *point) {
    return zr_dsp_point_float_remove(point);
}

// Points follow the same rule as rectangles but stay floats, so nothing is rounded to whole pixels
// or limited to int16.
void zr_dsp_resize_points() {
    double sx, sy;
    if (!g_dsp.points || !scales(&sx, &sy)) return;
    for (ZR_LIST_NODE *n = g_dsp.points->head; n; n = n->next)
        if (n->data) scale_point(static_cast<ZR_RESIZE_NODE *>(n->data), sx, sy);
}

void zr_dsp_point_float_free_all() {
    free_all(g_dsp.points);
}
