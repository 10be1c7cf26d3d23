// The SDL video service: the shared surface model with emulated modes (the usual sizes that fit
// the desktop at depths 8, 16 and 32, and the desktop mode itself), presented by converting the
// visible picture once into a streaming texture. Fullscreen is the desktop's fullscreen with the
// mode's picture scaled to the monitor, keeping its aspect; window mode never changes the desktop.
#include <SDL.h>

#include <algorithm>
#include <vector>

#include "platform/pl_sdl_display.h"
#include "platform/sdl/sdl_display.h"
#include "platform/sdl/sdl_init.h"
#include "platform/video_memory.h"

namespace pl {

namespace {

class SdlVideo final : public MemoryVideo {
  public:
    void focus_lost(Wnd w) {
        if (w.v == window_.v && fullscreen()) lose_surfaces();
    }
    void repaint(Wnd w) {
        if (w.v == window_.v) {
            if (texture_ && last_w_ > 0)
                show_texture();
            else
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
        if (!texture_ || texture_w_ != f.width || texture_h_ != f.height) {
            if (texture_) SDL_DestroyTexture(texture_);
            texture_ =
                SDL_CreateTexture(r, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, f.width, f.height);
            texture_w_ = f.width;
            texture_h_ = f.height;
            if (!texture_) return;
        }
        if (f.bpp == 32) {
            // The surface's 32-bit pixels are the texture's own format: handed over as they are.
            if (SDL_UpdateTexture(texture_, nullptr, f.bits, f.pitch) != 0) return;
        } else {
            void *pixels = nullptr;
            int pitch = 0;
            if (SDL_LockTexture(texture_, nullptr, &pixels, &pitch) != 0) return;
            convert(f, static_cast<std::uint8_t *>(pixels), pitch);
            SDL_UnlockTexture(texture_);
        }
        last_w_ = f.width;
        last_h_ = f.height;
        last_x_ = f.fullscreen ? 0 : f.x;
        last_y_ = f.fullscreen ? 0 : f.y;
        full_ = f.fullscreen;
        sdl_set_gdi_visible(window_, false);  // a flip or a blit to the primary covers the menu again
        show_texture();
    }

  private:
    void show_texture() {
        SDL_Renderer *r = sdl_renderer_for(window_);
        if (!r || !texture_) return;
        SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
        SDL_RenderClear(r);
        int ow = 0, oh = 0;
        SDL_GetRendererOutputSize(r, &ow, &oh);
        SDL_Rect d{last_x_, last_y_ + sdl_menu_offset(window_), last_w_, last_h_};
        if (full_ && ow > 0 && oh > 0) {
            // Scaled to the monitor, keeping the aspect: bars on two sides.
            double s = std::min(static_cast<double>(ow) / last_w_, static_cast<double>(oh) / last_h_);
            d.w = static_cast<int>(last_w_ * s);
            d.h = static_cast<int>(last_h_ * s);
            d.x = (ow - d.w) / 2;
            d.y = (oh - d.h) / 2;
        }
        SDL_RenderCopy(r, texture_, nullptr, &d);
        sdl_draw_menu(window_, r);
        if (capture_ && ow > 0 && oh > 0) {
            captured_.assign(static_cast<std::size_t>(ow) * oh, 0);
            if (SDL_RenderReadPixels(r, nullptr, SDL_PIXELFORMAT_RGB888, captured_.data(), ow * 4) == 0) {
                captured_w_ = ow;
                captured_h_ = oh;
                capture_ = false;
            }
        }
        SDL_RenderPresent(r);
    }

  public:
    bool capture_ = false;
    std::vector<std::uint32_t> captured_;
    int captured_w_ = 0, captured_h_ = 0;

  private:
    static void convert(const FrameView &f, std::uint8_t *dst, int pitch) {
        std::uint32_t table[256];
        if (f.bpp == 8)
            for (int i = 0; i < 256; i++)
                table[i] =
                    std::uint32_t(f.palette[i].r) << 16 | std::uint32_t(f.palette[i].g) << 8 | f.palette[i].b;
        // A 16-bit channel: its mask moved down to bit 0 and the shift that gets it there, found
        // once per picture.
        struct Channel {
            std::uint32_t mask = 0;
            int shift = 0;
        };
        auto channel = [](std::uint32_t mask) {
            Channel c;
            if (!mask) return c;
            while (!(mask & 1u)) {
                mask >>= 1;
                c.shift++;
            }
            c.mask = mask;
            return c;
        };
        const Channel red = channel(f.rmask), green = channel(f.gmask), blue = channel(f.bmask);
        auto expand = [](std::uint32_t v, const Channel &c) -> std::uint32_t {
            return c.mask ? ((v >> c.shift) & c.mask) * 255 / c.mask : 0;
        };
        for (std::int32_t y = 0; y < f.height; y++) {
            const std::uint8_t *s = f.bits + static_cast<std::ptrdiff_t>(y) * f.pitch;
            auto *d = reinterpret_cast<std::uint32_t *>(dst + static_cast<std::ptrdiff_t>(y) * pitch);
            switch (f.bpp) {
                case 8:
                    for (std::int32_t x = 0; x < f.width; x++) d[x] = table[s[x]];
                    break;
                case 16:
                    for (std::int32_t x = 0; x < f.width; x++) {
                        std::uint32_t v = s[2 * x] | s[2 * x + 1] << 8;
                        d[x] = expand(v, red) << 16 | expand(v, green) << 8 | expand(v, blue);
                    }
                    break;
                case 24:
                    for (std::int32_t x = 0; x < f.width; x++)
                        d[x] =
                            std::uint32_t(s[3 * x + 2]) << 16 | std::uint32_t(s[3 * x + 1]) << 8 | s[3 * x];
                    break;
                default:
                    for (std::int32_t x = 0; x < f.width; x++)
                        d[x] =
                            std::uint32_t(s[4 * x + 2]) << 16 | std::uint32_t(s[4 * x + 1]) << 8 | s[4 * x];
                    break;
            }
        }
    }

    Wnd window_;
    SDL_Texture *texture_ = nullptr;
    int texture_w_ = 0, texture_h_ = 0, last_w_ = 0, last_h_ = 0, last_x_ = 0, last_y_ = 0;
    bool full_ = false;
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

bool sdl_captured(std::vector<std::uint32_t> *pixels, int *width, int *height) {
    SdlVideo &v = service();
    if (v.captured_w_ <= 0) return false;
    if (pixels) *pixels = v.captured_;
    if (width) *width = v.captured_w_;
    if (height) *height = v.captured_h_;
    return true;
}

}  // namespace pl
