// The SDL video service: the shared surface model with emulated modes (the usual sizes that fit
// the desktop at depths 8, 16 and 32, and the desktop mode itself), presented by writing the
// visible picture once into the window's surface where the window is drawn in software, else by
// converting it once into a streaming texture. Fullscreen is the desktop's fullscreen with the
// mode's picture scaled to the monitor, keeping its aspect; window mode never changes the desktop.
#include <SDL.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "platform/indexed_rows.h"
#include "platform/pl_sdl_display.h"
#include "platform/sdl/sdl_display.h"
#include "platform/sdl/sdl_init.h"
#include "platform/video_memory.h"

namespace pl {

namespace {

// Copies n pixels into memory that this program does not read again (a picture on its way to the
// screen) past the caches: no line of it is fetched before it is written over, and the caches keep
// what the next frame draws with. A frame's writes are complete for other readers (the X server)
// after streamed().
void stream_pixels(std::uint32_t *d, const std::uint32_t *s, int n) {
#if defined(__SSE2__)
    int x = 0;
    for (; x < n && (reinterpret_cast<std::uintptr_t>(d + x) & 15) != 0; x++) d[x] = s[x];
    for (; x + 4 <= n; x += 4)
        _mm_stream_si128(reinterpret_cast<__m128i *>(d + x),
                         _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + x)));
    for (; x < n; x++) d[x] = s[x];
#else
    std::memcpy(d, s, static_cast<std::size_t>(n) * 4);
#endif
}

// Each of n pixels stored twice side by side.
void double_pixels(std::uint32_t *d, const std::uint32_t *s, int n) {
    int x = 0;
#if defined(__SSE2__)
    for (; x + 4 <= n; x += 4) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + x));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(d + 2 * x), _mm_unpacklo_epi32(v, v));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(d + 2 * x + 4), _mm_unpackhi_epi32(v, v));
    }
#endif
    for (; x < n; x++) {
        const std::uint64_t two = s[x] | std::uint64_t(s[x]) << 32;
        std::memcpy(d + 2 * x, &two, 8);
    }
}

void streamed() {
#if defined(__SSE2__)
    _mm_sfence();
#endif
}

class SdlVideo final : public MemoryVideo {
  public:
    void focus_lost(Wnd w) {
        if (w.v == window_.v && fullscreen()) lose_surfaces();
    }
    void repaint(Wnd w) {
        if (w.v != window_.v) return;
        if (sdl_renderer_for(window_) && sdl_canvas_for(window_)) {
            // The picture is shown again from the primary; where it cannot be (no device, lost
            // surfaces) the canvas still holds the last one.
            repainting_ = true;
            const bool again = represent();
            repainting_ = false;
            if (!again) show(nullptr);
        } else if (texture_ && last_w_ > 0) {
            show(texture_);
        } else {
            represent();
        }
    }
    DdResult set_cooperative(Wnd w, std::uint32_t flags) override {
        DdResult r = MemoryVideo::set_cooperative(w, flags);
        if (r == DdResult::ok) window_ = w;
        return r;
    }
    void drop_texture(Wnd w) {
        if (w.v != window_.v || !texture_) return;
        SDL_DestroyTexture(texture_);
        texture_ = nullptr;
        texture_w_ = texture_h_ = last_w_ = last_h_ = 0;
    }
    void release_device() override {
        MemoryVideo::release_device();
        if (texture_) SDL_DestroyTexture(texture_);
        texture_ = nullptr;
        texture_w_ = texture_h_ = 0;
    }

  protected:
    bool fail(const char *) override { return false; }
    void list_modes(std::vector<VideoMode> &out) override {
        out.clear();
        VideoMode d = desktop_mode();
        const std::int32_t sizes[][2] = {{320, 200},  {320, 240},   {640, 400},   {640, 480},   {800, 600},
                                         {1024, 768}, {1280, 720},  {1280, 800},  {1280, 1024}, {1366, 768},
                                         {1600, 900}, {1920, 1080}, {1920, 1200}, {2560, 1440}};
        for (auto &s : sizes) {
            if (s[0] > d.width || s[1] > d.height) continue;
            for (std::int32_t bpp : {8, 16, 32}) {
                out.push_back(memory_mode(s[0], s[1], bpp));
            }
        }
        // The desktop mode is always there, so the start-up check finds it.
        bool listed = std::any_of(out.begin(), out.end(), [&](const VideoMode &m) {
            return m.width == d.width && m.height == d.height && m.bpp == d.bpp;
        });
        if (!listed) out.push_back(d);
    }
    VideoMode desktop_mode() override {
        SDL_DisplayMode m;
        if (sdl_ensure_video() && SDL_GetDesktopDisplayMode(0, &m) == 0)
            return VideoMode{m.w, m.h, 32, 60, 0, 0, 0, 0};
        return VideoMode{640, 480, 32, 60, 0, 0, 0, 0};
    }
    bool may_restore() override { return !fullscreen() || sdl_has_focus(window_); }
    void mode_set(const VideoMode &, bool full) override { sdl_set_fullscreen(window_, full); }
    DdResult flip_to_gdi() override {
        DdResult r = MemoryVideo::flip_to_gdi();
        if (r == DdResult::ok) sdl_set_gdi_visible(window_, true);
        return r;
    }

    void present(const FrameView &f) override {
        SDL_Renderer *r = sdl_renderer_for(window_);
        if (!r || f.width <= 0 || f.height <= 0) return;
        SDL_Surface *canvas = sdl_canvas_for(window_);
        if (canvas && canvas->format->format == SDL_PIXELFORMAT_RGB888 && !SDL_MUSTLOCK(canvas)) {
            draw_on(canvas, r, f);
            return;
        }
        // SDL's software renderer would stretch a fullscreen picture pixel by pixel at every show;
        // the texture is made at the size shown instead and filled scaled, row by row, so that the
        // show is a plain copy (the same pixels as SDL's nearest stretch).
        int tw = f.width, th = f.height;
        SDL_RendererInfo info;
        if (f.fullscreen && SDL_GetRendererInfo(r, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE)) {
            int ow = 0, oh = 0;
            SDL_GetRendererOutputSize(r, &ow, &oh);
            if (ow > 0 && oh > 0) {
                SDL_Rect d = fit(f.width, f.height, ow, oh);
                tw = d.w;
                th = d.h;
            }
        }
        if (tw <= 0 || th <= 0) return;
        if (!texture_ || texture_w_ != tw || texture_h_ != th) {
            if (texture_) SDL_DestroyTexture(texture_);
            texture_ = SDL_CreateTexture(r, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, tw, th);
            texture_w_ = tw;
            texture_h_ = th;
            if (!texture_) return;
        }
        const bool scaled = tw != f.width || th != f.height;
        if (f.bpp == 32 && !scaled) {
            // The surface's 32-bit pixels are the texture's own format: handed over as they are.
            if (SDL_UpdateTexture(texture_, nullptr, f.bits, f.pitch) != 0) return;
        } else {
            void *pixels = nullptr;
            int pitch = 0;
            if (SDL_LockTexture(texture_, nullptr, &pixels, &pitch) != 0) return;
            if (scaled)
                scale(f, static_cast<std::uint8_t *>(pixels), pitch, tw, th);
            else
                convert(f, static_cast<std::uint8_t *>(pixels), pitch);
            SDL_UnlockTexture(texture_);
        }
        shown(f);
        show(texture_);
    }

  private:
    void shown(const FrameView &f) {
        last_w_ = f.width;
        last_h_ = f.height;
        last_x_ = f.fullscreen ? 0 : f.x;
        last_y_ = f.fullscreen ? 0 : f.y;
        full_ = f.fullscreen;
        // A flip or a blit to the primary covers the menu again; the same picture shown again
        // leaves it.
        if (!repainting_) sdl_set_gdi_visible(window_, false);
    }

    // Where the last picture lies in the output: below the bar strip at its place in the client
    // area, or fitted into a fullscreen output.
    SDL_Rect placed(int ow, int oh) const {
        SDL_Rect d{last_x_, last_y_ + sdl_menu_offset(window_), last_w_, last_h_};
        if (full_ && ow > 0 && oh > 0) d = fit(last_w_, last_h_, ow, oh);
        return d;
    }

    // The frame written straight into the window's surface: one pass over the picture, scaled in
    // fullscreen; the renderer then draws the rest of the output and the menus over it.
    void draw_on(SDL_Surface *canvas, SDL_Renderer *r, const FrameView &f) {
        SDL_RenderFlush(r);  // nothing drawn earlier may land over the picture
        shown(f);
        const SDL_Rect d = placed(canvas->w, canvas->h);
        auto *at = static_cast<std::uint8_t *>(canvas->pixels);
        if (d.w != f.width || d.h != f.height) {
            scale(f, at + static_cast<std::ptrdiff_t>(d.y) * canvas->pitch + 4 * d.x, canvas->pitch, d.w,
                  d.h);
        } else {
            // A window partly outside its surface (its size changing) shows the part inside.
            SDL_Rect all{0, 0, canvas->w, canvas->h}, in;
            if (SDL_IntersectRect(&d, &all, &in)) {
                Rows rows(f);
                for (int y = in.y; y < in.y + in.h; y++)
                    rows.convert(y - d.y, in.x - d.x, in.w,
                                 reinterpret_cast<std::uint32_t *>(at + static_cast<std::ptrdiff_t>(y) *
                                                                            canvas->pitch) +
                                     in.x);
            }
        }
        show(nullptr);
    }

    // The output around the picture, the picture (a texture's, or what the canvas holds) and the
    // menus, shown.
    void show(SDL_Texture *texture) {
        SDL_Renderer *r = sdl_renderer_for(window_);
        if (!r || (!texture && !sdl_canvas_for(window_))) return;
        int ow = 0, oh = 0;
        SDL_GetRendererOutputSize(r, &ow, &oh);
        const SDL_Rect d = placed(ow, oh);
        SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
        clear_around(r, d, ow, oh);
        if (texture) SDL_RenderCopy(r, texture, nullptr, &d);
        sdl_draw_menu(window_, r);
        if (capture_ && ow > 0 && oh > 0) {
            captured_.assign(static_cast<std::size_t>(ow) * oh, 0);
            if (SDL_RenderReadPixels(r, nullptr, SDL_PIXELFORMAT_RGB888, captured_.data(), ow * 4) == 0) {
                captured_w_ = ow;
                captured_h_ = oh;
                capture_ = false;
            }
        }
        sdl_present(window_);
    }

  public:
    bool capture_ = false;
    std::vector<std::uint32_t> captured_;
    int captured_w_ = 0, captured_h_ = 0;

  private:
    // Black wherever the picture does not lie (it is copied over opaquely): the bars beside a
    // fullscreen picture, and what of the window the picture leaves. A whole clear of a monitor
    // sized output would cost as much again as the picture's copy.
    static void clear_around(SDL_Renderer *r, const SDL_Rect &d, int ow, int oh) {
        const SDL_Rect all{0, 0, ow, oh};
        SDL_Rect in;
        if (ow <= 0 || oh <= 0 || !SDL_IntersectRect(&d, &all, &in)) {
            SDL_RenderClear(r);
            return;
        }
        const SDL_Rect around[4] = {{0, 0, ow, in.y},
                                    {0, in.y + in.h, ow, oh - in.y - in.h},
                                    {0, in.y, in.x, in.h},
                                    {in.x + in.w, in.y, ow - in.x - in.w, in.h}};
        for (const SDL_Rect &a : around)
            if (a.w > 0 && a.h > 0) SDL_RenderFillRect(r, &a);
    }

    // A picture of w x h scaled to an output of ow x oh, keeping the aspect: bars on two sides.
    static SDL_Rect fit(int w, int h, int ow, int oh) {
        double s = std::min(static_cast<double>(ow) / w, static_cast<double>(oh) / h);
        SDL_Rect d{0, 0, static_cast<int>(w * s), static_cast<int>(h * s)};
        d.x = (ow - d.w) / 2;
        d.y = (oh - d.h) / 2;
        return d;
    }

    // The rows of a picture as 0xRRGGBB pixels (the top byte is never shown): through the palette
    // at 8 bits, by the colour masks at 16 (worked out once per picture), by their bytes at 24, as
    // they are at 32.
    class Rows {
      public:
        explicit Rows(const FrameView &f) : f_(f), indexed_(palette_table(f).data()) {
            red_ = channel(f.rmask);
            green_ = channel(f.gmask);
            blue_ = channel(f.bmask);
        }
        void convert(std::int32_t y, std::uint32_t *d) const { convert(y, 0, f_.width, d); }
        // The n pixels of row y from column x on.
        void convert(std::int32_t y, std::int32_t x0, std::int32_t n, std::uint32_t *d) const {
            const std::uint8_t *s =
                f_.bits + static_cast<std::ptrdiff_t>(y) * f_.pitch + x0 * ((f_.bpp + 7) / 8);
            switch (f_.bpp) {
                case 8:
                    indexed_.convert(reinterpret_cast<std::uint8_t *>(d), s, n);
                    break;
                case 16: {
                    const Channel red = red_, green = green_, blue = blue_;
                    for (std::int32_t x = 0; x < n; x++) {
                        std::uint32_t v = s[2 * x] | s[2 * x + 1] << 8;
                        d[x] = expand(v, red) << 16 | expand(v, green) << 8 | expand(v, blue);
                    }
                    break;
                }
                case 24:
                    for (std::int32_t x = 0; x < n; x++)
                        d[x] =
                            std::uint32_t(s[3 * x + 2]) << 16 | std::uint32_t(s[3 * x + 1]) << 8 | s[3 * x];
                    break;
                default:
                    // b, g, r, x: the output's own layout (its unused byte is never shown).
                    std::memcpy(d, s, static_cast<std::size_t>(n) * 4);
                    break;
            }
        }

      private:
        // The 8-bit palette as 0xRRGGBB pixels (nothing at other depths).
        static std::array<std::uint32_t, 256> palette_table(const FrameView &f) {
            std::array<std::uint32_t, 256> t{};
            if (f.bpp == 8)
                for (int i = 0; i < 256; i++)
                    t[i] = std::uint32_t(f.palette[i].r) << 16 | std::uint32_t(f.palette[i].g) << 8 |
                           f.palette[i].b;
            return t;
        }
        // A 16-bit channel: its mask moved down to bit 0 and the shift that gets it there.
        struct Channel {
            std::uint32_t mask = 0;
            int shift = 0;
        };
        static Channel channel(std::uint32_t mask) {
            Channel c;
            if (!mask) return c;
            while (!(mask & 1u)) {
                mask >>= 1;
                c.shift++;
            }
            c.mask = mask;
            return c;
        }
        static std::uint32_t expand(std::uint32_t v, const Channel &c) {
            return c.mask ? ((v >> c.shift) & c.mask) * 255 / c.mask : 0;
        }
        const FrameView &f_;
        IndexedRows indexed_;
        Channel red_, green_, blue_;
    };

    static void convert(const FrameView &f, std::uint8_t *dst, int pitch) {
        Rows rows(f);
        for (std::int32_t y = 0; y < f.height; y++)
            rows.convert(y, reinterpret_cast<std::uint32_t *>(dst + static_cast<std::ptrdiff_t>(y) * pitch));
    }

    // Nearest-pixel scaling to tw x th, sampling each pixel's centre in 16.16 fixed point as SDL's
    // own stretch does. Each shown row is made once in a row of its own, where the caches hold it,
    // and streamed into every output row that shows its source row.
    void scale(const FrameView &f, std::uint8_t *dst, int pitch, int tw, int th) {
        Rows rows(f);
        line_.resize(static_cast<std::size_t>(f.width));
        row_.resize(static_cast<std::size_t>(tw));
        columns_.resize(static_cast<std::size_t>(tw));
        const Uint32 step_x = (Uint32(f.width) << 16) / tw, step_y = (Uint32(f.height) << 16) / th;
        for (Uint32 x = 0, at = step_x / 2; x < Uint32(tw); x++, at += step_x) columns_[x] = at >> 16;
        std::int32_t source = -1;
        for (Uint32 y = 0, at = step_y / 2; y < Uint32(th); y++, at += step_y) {
            const auto sy = static_cast<std::int32_t>(at >> 16);
            if (sy != source) {
                rows.convert(sy, line_.data());
                const std::uint32_t *line = line_.data();
                std::uint32_t *r = row_.data();
                if (tw == 2 * f.width) {
                    double_pixels(r, line, f.width);  // twice as wide, the usual fullscreen case
                } else {
                    const std::uint32_t *columns = columns_.data();
                    for (int x = 0; x < tw; x++) r[x] = line[columns[x]];
                }
                source = sy;
            }
            stream_pixels(reinterpret_cast<std::uint32_t *>(dst + static_cast<std::ptrdiff_t>(y) * pitch),
                          row_.data(), tw);
        }
        streamed();
    }

    std::vector<std::uint32_t> line_;     // one converted source row
    std::vector<std::uint32_t> row_;      // one shown row
    std::vector<std::uint32_t> columns_;  // the source column of each shown column
    Wnd window_;
    SDL_Texture *texture_ = nullptr;
    int texture_w_ = 0, texture_h_ = 0, last_w_ = 0, last_h_ = 0, last_x_ = 0, last_y_ = 0;
    bool full_ = false;
    bool repainting_ = false;  // the primary shown again, not a new picture
};

SdlVideo &service() {
    static SdlVideo v;
    return v;
}

}  // namespace

VideoService *sdl_video_service() {
    return &service();
}

void sdl_video_focus_lost(Wnd w) {
    service().focus_lost(w);
}

void sdl_video_repaint(Wnd w) {
    service().repaint(w);
}

void sdl_video_renderer_gone(Wnd w) {
    service().drop_texture(w);
}

void sdl_capture_next() {
    service().capture_ = true;
    service().captured_w_ = service().captured_h_ = 0;
}

std::vector<std::uint32_t> sdl_stretched(const std::vector<std::uint32_t> &picture, int w, int h, int ow,
                                         int oh, int x, int y, int rw, int rh) {
    std::vector<std::uint32_t> out(static_cast<std::size_t>(ow) * oh, 0);
    SDL_Surface *from = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint32_t *>(picture.data()), w, h,
                                                           32, w * 4, SDL_PIXELFORMAT_RGB888);
    SDL_Surface *to =
        SDL_CreateRGBSurfaceWithFormatFrom(out.data(), ow, oh, 32, ow * 4, SDL_PIXELFORMAT_RGB888);
    if (from && to) {
        SDL_SetSurfaceBlendMode(from, SDL_BLENDMODE_NONE);
        SDL_Rect d{x, y, rw, rh};
        SDL_BlitScaled(from, nullptr, to, &d);
    }
    SDL_FreeSurface(from);
    SDL_FreeSurface(to);
    return out;
}

bool sdl_captured(std::vector<std::uint32_t> *pixels, int *width, int *height) {
    SdlVideo &v = service();
    if (v.captured_w_ <= 0) return false;
    if (pixels) *pixels = v.captured_;
    if (width) *width = v.captured_w_;
    if (height) *height = v.captured_h_;
    return true;
}

}  // namespace pl
