// The SDL OpenGL service: a compatibility-profile context on the main window, made with SDL's
// OpenGL support (Mesa's software renderer serves under a virtual X display), its entry points
// loaded through SDL. The window's 2-D renderer gives way to the context. The display-settings
// change is emulated like the video modes: fullscreen scales to the desktop, and the desktop's mode
// never changes.
#include <SDL.h>

#include <cstdint>

#include "platform/pl_backend.h"
#include "platform/pl_gl.h"
#include "platform/sdl/sdl_display.h"
#include "platform/sdl/sdl_init.h"
#include "platform/sdl/sdl_renderer.h"

namespace pl {

namespace {

// The entry points, in the calling convention of the platform's GL library.
struct Entry {
    // Plain fixed-width types stand in for GL's typedefs, so no GL header is needed. Each
    // signature must match its GL function exactly: load casts the address without any check.
    void (*bind_texture)(std::uint32_t, std::uint32_t);
    void (*enable)(std::uint32_t);
    void (*disable)(std::uint32_t);
    void (*blend_func)(std::uint32_t, std::uint32_t);
    void (*alpha_func)(std::uint32_t, float);
    void (*color4f)(float, float, float, float);
    void (*begin)(std::uint32_t);
    void (*end)();
    void (*tex_coord2f)(float, float);
    void (*vertex3f)(float, float, float);
    void (*clear_color)(float, float, float, float);
    void (*clear_depth)(double);
    void (*clear_index)(float);
    void (*clear)(std::uint32_t);
    void (*viewport)(std::int32_t, std::int32_t, std::int32_t, std::int32_t);
    void (*finish)();
    const unsigned char *(*get_string)(std::uint32_t);
    void (*pixel_storei)(std::uint32_t, std::int32_t);
    void (*read_pixels)(std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::uint32_t, std::uint32_t,
                        void *);
    void (*gen_textures)(std::int32_t, std::uint32_t *);
    void (*delete_textures)(std::int32_t, const std::uint32_t *);
    void (*tex_parameteri)(std::uint32_t, std::uint32_t, std::int32_t);
    // The internal format is signed because GL takes it as a GLint, while the pixel format and
    // type after it are enums.
    void (*tex_image_2d)(std::uint32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                         std::uint32_t, std::uint32_t, const void *);
};

// F is deduced from the table member, so the address takes on that member's signature and the name
// string alone picks the function.
template <class F>
bool load(F *&fn, const char *name) {
    fn = reinterpret_cast<F *>(SDL_GL_GetProcAddress(name));
    return fn != nullptr;
}

// Stops at the first name not found and leaves the members after it unfilled, so a false result
// means the table must not be used. A new member of Entry needs its line here too, or it stays
// null.
bool load_all(Entry &e) {
    return load(e.bind_texture, "glBindTexture") && load(e.enable, "glEnable") &&
           load(e.disable, "glDisable") && load(e.blend_func, "glBlendFunc") &&
           load(e.alpha_func, "glAlphaFunc") && load(e.color4f, "glColor4f") && load(e.begin, "glBegin") &&
           load(e.end, "glEnd") && load(e.tex_coord2f, "glTexCoord2f") && load(e.vertex3f, "glVertex3f") &&
           load(e.clear_color, "glClearColor") && load(e.clear_depth, "glClearDepth") &&
           load(e.clear_index, "glClearIndex") && load(e.clear, "glClear") &&
           load(e.viewport, "glViewport") && load(e.finish, "glFinish") &&
           load(e.get_string, "glGetString") && load(e.pixel_storei, "glPixelStorei") &&
           load(e.read_pixels, "glReadPixels") && load(e.gen_textures, "glGenTextures") &&
           load(e.delete_textures, "glDeleteTextures") && load(e.tex_parameteri, "glTexParameteri") &&
           load(e.tex_image_2d, "glTexImage2D");
}

// Forwards GL calls through the loaded table. Each forwarding call tests context_ first, so
// drawing before create_context or after delete_context does nothing instead of calling through a
// null pointer.
class SdlGl final : public GlService {
  public:
    // The old context goes before anything is tried, so a failed call leaves the service without a
    // context rather than with the earlier one. The 2-D renderer is dropped before the window is
    // prepared for OpenGL and the context is made on it.
    bool create_context(Wnd w) override {
        delete_context();
        SDL_Window *sw = sdl_window_for(w);
        if (!sw) return false;
        sdl_drop_renderer(w);
        if (!sdl_make_opengl_window(sw)) return false;
        // Attributes count only for contexts made afterwards, so this precedes
        // SDL_GL_CreateContext. The compatibility profile keeps glBegin, glVertex3f and
        // glAlphaFunc, which the core profile lacks.
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
        SDL_GLContext c = SDL_GL_CreateContext(sw);
        if (!c) return false;
        // The context is made current before loading, since on some platforms entry points can be
        // looked up only with a current context. If either step fails the new context is deleted
        // here, as context_ does not hold it yet.
        if (SDL_GL_MakeCurrent(sw, c) != 0 || !load_all(e_)) {
            SDL_GL_DeleteContext(c);
            return false;
        }
        // Set last: a non-null context_ therefore implies that the whole table is loaded.
        context_ = c;
        return true;
    }
    // May be called at any time, also twice. The context is released from the thread before it is
    // deleted; e_ keeps its old pointers, which the context_ test shuts off.
    void delete_context() override {
        if (!context_) return;
        SDL_GL_MakeCurrent(nullptr, nullptr);
        SDL_GL_DeleteContext(context_);
        context_ = nullptr;
    }
    // Only mode 0 exists, the desktop's own, so a caller counting up from 0 ends at index 1. The
    // depth is the format's count of used bits: XRGB8888 gives 24, although a pixel takes 32.
    bool enum_display_settings(int index, DisplaySettings *out) override {
        SDL_DisplayMode m;
        if (index != 0 || !out || !sdl_ensure_video() || SDL_GetDesktopDisplayMode(0, &m) != 0) return false;
        *out = DisplaySettings{dm::bitsperpel | dm::pelswidth | dm::pelsheight,
                               static_cast<std::int32_t>(SDL_BITSPERPIXEL(m.format)), m.w, m.h};
        return true;
    }
    // The requested size and depth are ignored; only the fullscreen flag has an effect. Flags
    // without it bring the normal window back, and the call fails only for a handle without an SDL
    // window.
    std::int32_t change_display_settings(Wnd w, const DisplaySettings &, std::uint32_t flags) override {
        if (!sdl_window_for(w)) return disp_change::failed;
        sdl_set_fullscreen(w, (flags & cds::fullscreen) != 0);
        return disp_change::successful;
    }

    void bind_texture(std::uint32_t target, std::uint32_t texture) override {
        if (context_) e_.bind_texture(target, texture);
    }
    void enable(std::uint32_t cap) override {
        if (context_) e_.enable(cap);
    }
    void disable(std::uint32_t cap) override {
        if (context_) e_.disable(cap);
    }
    void blend_func(std::uint32_t src, std::uint32_t dst) override {
        if (context_) e_.blend_func(src, dst);
    }
    void alpha_func(std::uint32_t func, float ref) override {
        if (context_) e_.alpha_func(func, ref);
    }
    void color4f(float r, float g, float b, float a) override {
        if (context_) e_.color4f(r, g, b, a);
    }
    void begin(std::uint32_t mode) override {
        if (context_) e_.begin(mode);
    }
    void end() override {
        if (context_) e_.end();
    }
    void tex_coord2f(float s, float t) override {
        if (context_) e_.tex_coord2f(s, t);
    }
    void vertex3f(float x, float y, float z) override {
        if (context_) e_.vertex3f(x, y, z);
    }
    void clear_color(float r, float g, float b, float a) override {
        if (context_) e_.clear_color(r, g, b, a);
    }
    void clear_depth(double depth) override {
        if (context_) e_.clear_depth(depth);
    }
    void clear_index(float index) override {
        if (context_) e_.clear_index(index);
    }
    void clear(std::uint32_t mask) override {
        if (context_) e_.clear(mask);
    }
    void viewport(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h) override {
        if (context_) e_.viewport(x, y, w, h);
    }
    void finish() override {
        if (context_) e_.finish();
    }
    // The string belongs to GL and must not be freed. Null comes back without a context, so
    // callers have to test for it.
    const char *get_string(std::uint32_t name) override {
        return context_ ? reinterpret_cast<const char *>(e_.get_string(name)) : nullptr;
    }
    void pixel_storei(std::uint32_t pname, std::int32_t param) override {
        if (context_) e_.pixel_storei(pname, param);
    }
    // Without a context the buffer keeps what it held; a caller that needs defined pixels must
    // fill it beforehand.
    void read_pixels(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h, std::uint32_t format,
                     std::uint32_t type, void *pixels) override {
        if (context_) e_.read_pixels(x, y, w, h, format, type, pixels);
    }
    void gen_textures(std::int32_t n, std::uint32_t *textures) override {
        if (context_) {
            e_.gen_textures(n, textures);
        } else {
            // Without a context the names become 0 instead of staying uninitialised. 0 is GL's
            // default texture, and glDeleteTextures ignores it, so such names can be handed back
            // later.
            for (std::int32_t i = 0; i < n; i++) textures[i] = 0;
        }
    }
    void delete_textures(std::int32_t n, const std::uint32_t *textures) override {
        if (context_) e_.delete_textures(n, textures);
    }
    void tex_parameteri(std::uint32_t target, std::uint32_t pname, std::int32_t param) override {
        if (context_) e_.tex_parameteri(target, pname, param);
    }
    void tex_image_2d(std::uint32_t target, std::int32_t level, std::int32_t internal_format, std::int32_t w,
                      std::int32_t h, std::int32_t border, std::uint32_t format, std::uint32_t type,
                      const void *pixels) override {
        if (context_) e_.tex_image_2d(target, level, internal_format, w, h, border, format, type, pixels);
    }

  private:
    SDL_GLContext context_ = nullptr;
    Entry e_{};
};

}  // namespace

// One service for the whole program, made at the first call. The pointer stays owned here and must
// not be deleted.
GlService *sdl_gl_service() {
    static SdlGl service;
    return &service;
}

}  // namespace pl
