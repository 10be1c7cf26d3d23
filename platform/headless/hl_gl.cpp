// The headless OpenGL service: no driver; every call is logged with its arguments, the strings,
// the read-back frame and the display-settings result are scripted.
#include "platform/headless/hl_gl.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <string>

#include "platform/headless/hl.h"
#include "platform/pl_backend.h"

namespace {

using namespace pl;

// Records OpenGL calls and answers them from a script, with no driver behind. The service's
// methods write to one static GlState, and the hl functions read or replace that same state, so a
// test sets strings and a frame beforehand and inspects the log afterwards. Most GL calls are only
// logged; texture names, the binding, uploads and the pack alignment are also kept because later
// calls depend on them. Display-settings changes go to a list of their own, not to the call log.
struct GlState {
    bool context = false;
    std::vector<hl::GlCall> calls;
    // Kept apart from the strings because std::string cannot hold a null answer, which differs
    // from an empty one.
    bool has_vendor = true, has_renderer = true;
    std::string vendor = "Headless", renderer = "Headless GL";
    std::int32_t frame_w = 0, frame_h = 0;
    std::vector<std::uint8_t> frame;
    std::int32_t change_result = disp_change::successful;
    std::vector<hl::DisplayChange> changes;
    // Starts at 1 because the GL reserves texture name 0 for the default texture.
    std::uint32_t next_texture = 1;
    // One binding for all targets: the target passed to bind_texture is logged but does not select
    // a slot.
    std::uint32_t bound = 0;
    std::map<std::uint32_t, hl::GlTexture> textures;
    // The GL's own initial value, so code that never sets it gets padded rows here too.
    std::int32_t pack_alignment = 4;
};

GlState &gs() {
    static GlState s;
    return s;
}

// A double holds every 32-bit integer exactly, so enums and sizes compare with ==. A float keeps
// its own rounding: 0.1f is logged as about 0.1000000015, so compare it with 0.1f, not 0.1.
void log(const char *name, std::initializer_list<double> args) {
    gs().calls.push_back(hl::GlCall{name, std::vector<double>(args)});
}

class HeadlessGl final : public GlService {
  public:
    // Logged before the checks, so failed attempts show as well. A null window is refused before
    // should_fail is asked and thus does not count towards a "gl.context" fault.
    bool create_context(Wnd w) override {
        log("create_context", {static_cast<double>(w.v)});
        if (!w.v || hl::should_fail("gl.context")) return false;
        gs().context = true;
        return true;
    }
    void delete_context() override {
        log("delete_context", {});
        gs().context = false;
    }
    // Offers a single mode, 1024 x 768 at 32 bits, so a loop over the indices ends at 1. Changes
    // recorded by change_display_settings do not alter this answer.
    bool enum_display_settings(int index, DisplaySettings *out) override {
        if (index != 0 || !out) return false;
        *out = DisplaySettings{dm::bitsperpel | dm::pelswidth | dm::pelsheight, 32, 1024, 768};
        return true;
    }
    // The request is recorded whatever the scripted result, so refused changes can be inspected
    // too.
    std::int32_t change_display_settings(Wnd, const DisplaySettings &s, std::uint32_t flags) override {
        gs().changes.push_back(hl::DisplayChange{s, flags});
        return gs().change_result;
    }
    void bind_texture(std::uint32_t target, std::uint32_t texture) override {
        log("glBindTexture", {double(target), double(texture)});
        gs().bound = texture;
    }
    void enable(std::uint32_t cap) override { log("glEnable", {double(cap)}); }
    void disable(std::uint32_t cap) override { log("glDisable", {double(cap)}); }
    void blend_func(std::uint32_t src, std::uint32_t dst) override {
        log("glBlendFunc", {double(src), double(dst)});
    }
    void alpha_func(std::uint32_t func, float ref) override { log("glAlphaFunc", {double(func), ref}); }
    void color4f(float r, float g, float b, float a) override { log("glColor4f", {r, g, b, a}); }
    void begin(std::uint32_t mode) override { log("glBegin", {double(mode)}); }
    void end() override { log("glEnd", {}); }
    void tex_coord2f(float s, float t) override { log("glTexCoord2f", {s, t}); }
    void vertex3f(float x, float y, float z) override { log("glVertex3f", {x, y, z}); }
    void clear_color(float r, float g, float b, float a) override { log("glClearColor", {r, g, b, a}); }
    void clear_depth(double depth) override { log("glClearDepth", {depth}); }
    void clear_index(float index) override { log("glClearIndex", {index}); }
    void clear(std::uint32_t mask) override { log("glClear", {double(mask)}); }
    void viewport(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h) override {
        log("glViewport", {double(x), double(y), double(w), double(h)});
    }
    void finish() override { log("glFinish", {}); }
    // The vendor and renderer pointers lead into GlState and hold only until gl_set_strings or
    // gl_reset replaces the strings.
    const char *get_string(std::uint32_t name) override {
        log("glGetString", {double(name)});
        GlState &s = gs();
        if (name == gl::vendor) return s.has_vendor ? s.vendor.c_str() : nullptr;
        if (name == gl::renderer) return s.has_renderer ? s.renderer.c_str() : nullptr;
        if (name == gl::version) return "1.1 Headless";
        return nullptr;
    }
    void pixel_storei(std::uint32_t pname, std::int32_t param) override {
        log("glPixelStorei", {double(pname), double(param)});
        if (pname == gl::pack_alignment) gs().pack_alignment = param;
    }
    void read_pixels(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h, std::uint32_t format,
                     std::uint32_t type, void *pixels) override {
        log("glReadPixels", {double(x), double(y), double(w), double(h), double(format), double(type)});
        // An unsupported request is still logged above but leaves the caller's buffer untouched.
        if (!pixels || w <= 0 || h <= 0 || type != gl::unsigned_byte) return;
        const int n = format == gl::rgba ? 4 : 3;
        GlState &s = gs();
        // Keeps a scripted alignment of 0 from dividing by zero in the next line.
        const std::int32_t align = std::max(1, s.pack_alignment);
        // Rounds each row up to the alignment: 3 RGB pixels take 9 bytes, which become 12 at
        // alignment 4 and stay 9 at alignment 1. The caller's buffer must have room for h such
        // rows; the padding bytes are not written.
        const std::size_t row = (static_cast<std::size_t>(w) * n + align - 1) / align * align;
        auto *out = static_cast<std::uint8_t *>(pixels);
        for (std::int32_t r = 0; r < h; r++) {
            std::uint8_t *d = out + r * row;
            for (std::int32_t c = 0; c < w; c++, d += n) {
                std::int32_t fx = x + c, fy = y + r;
                bool in = fx >= 0 && fy >= 0 && fx < s.frame_w && fy < s.frame_h;
                // The stored frame is always tightly packed RGB, whatever format and alignment the
                // caller asked for.
                const std::uint8_t *p =
                    in ? &s.frame[(static_cast<std::size_t>(fy) * s.frame_w + fx) * 3] : nullptr;
                for (int k = 0; k < 3; k++) d[k] = p ? p[k] : 0;
                // The frame has no alpha, so RGBA reads report opaque, even for pixels outside it.
                if (n == 4) d[3] = 255;
            }
        }
    }
    void gen_textures(std::int32_t n, std::uint32_t *textures) override {
        log("glGenTextures", {double(n)});
        // Names only count up, so a deleted name does not come back before gl_reset.
        for (std::int32_t i = 0; i < n; i++) textures[i] = gs().next_texture++;
    }
    void delete_textures(std::int32_t n, const std::uint32_t *textures) override {
        // Logs one entry per name, unlike glGenTextures, which logs one entry with the count.
        // Names without an upload are simply skipped by erase.
        for (std::int32_t i = 0; i < n; i++) {
            log("glDeleteTextures", {double(textures[i])});
            gs().textures.erase(textures[i]);
        }
    }
    void tex_parameteri(std::uint32_t target, std::uint32_t pname, std::int32_t param) override {
        log("glTexParameteri", {double(target), double(pname), double(param)});
    }
    void tex_image_2d(std::uint32_t target, std::int32_t level, std::int32_t internal_format, std::int32_t w,
                      std::int32_t h, std::int32_t border, std::uint32_t format, std::uint32_t type,
                      const void *pixels) override {
        log("glTexImage2D", {double(target), double(level), double(internal_format), double(w), double(h),
                             double(border), double(format), double(type)});
        hl::GlTexture t;
        t.width = w;
        t.height = h;
        t.format = format;
        // With null pixels the size and format are still recorded and bytes stays empty.
        if (pixels && w > 0 && h > 0) {
            // Rows are taken as tightly packed: a 3 x 2 RGB image reads 18 bytes, with no unpack
            // alignment applied.
            const std::size_t n = static_cast<std::size_t>(w) * h * (format == gl::rgba ? 4 : 3);
            const auto *p = static_cast<const std::uint8_t *>(pixels);
            t.bytes.assign(p, p + n);
        }
        // The level is not part of the key, so each upload replaces the one before; after a chain
        // of mipmap levels the last one remains.
        gs().textures[gs().bound] = std::move(t);
    }
};

}  // namespace

namespace hl {

// Replaces everything at once, so texture names start from 1 again and pointers from gl_texture
// become invalid.
void gl_reset() {
    gs() = GlState{};
}

// The live log, not a copy: later GL calls append to it and may move its elements. gl_calls_named
// returns copies that stay put.
const std::vector<GlCall> &gl_calls() {
    return gs().calls;
}

void gl_clear_calls() {
    gs().calls.clear();
}

std::vector<GlCall> gl_calls_named(const char *name) {
    std::vector<GlCall> out;
    for (const GlCall &c : gs().calls)
        if (c.name == name) out.push_back(c);
    return out;
}

void gl_set_strings(const char *vendor, const char *renderer) {
    GlState &s = gs();
    s.has_vendor = vendor != nullptr;
    s.has_renderer = renderer != nullptr;
    s.vendor = vendor ? vendor : "";
    s.renderer = renderer ? renderer : "";
}

void gl_set_frame(std::int32_t w, std::int32_t h, const std::vector<std::uint8_t> &rgb) {
    GlState &s = gs();
    // A frame with too few bytes is dropped whole, which keeps read_pixels inside the vector: 2 x
    // 2 needs at least 12 bytes. Surplus bytes are harmless.
    const bool fits = w > 0 && h > 0 && rgb.size() >= static_cast<std::size_t>(w) * h * 3;
    s.frame_w = fits ? w : 0;
    s.frame_h = fits ? h : 0;
    s.frame = fits ? rgb : std::vector<std::uint8_t>{};
}

// Holds for every later change until it is set again or reset; it is not a queue.
void gl_set_change_result(std::int32_t result) {
    gs().change_result = result;
}

const std::vector<DisplayChange> &gl_display_changes() {
    return gs().changes;
}

bool gl_context_current() {
    return gs().context;
}

// Null until something is uploaded under that name, since generating or binding alone stores
// nothing. The pointer holds until the texture is deleted or gl_reset runs; a new upload changes
// the record in place.
const GlTexture *gl_texture(std::uint32_t name) {
    auto it = gs().textures.find(name);
    return it == gs().textures.end() ? nullptr : &it->second;
}

}  // namespace hl

namespace pl {
// The object has no state of its own, so gl_reset need not touch it.
GlService *headless_gl_service() {
    static HeadlessGl service;
    return &service;
}
}  // namespace pl
