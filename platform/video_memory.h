// The surface model both back ends share: surfaces are buffers in memory in the format of the mode
// in force, the primary is the screen (window mode) or a flipping chain of two (fullscreen), blits
// are clipped to both surfaces, and a change of the visible picture is handed to the back end once
// (present). A back end supplies the mode list, the desktop mode, fault answers and presentation.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/pl_video.h"

namespace pl {

// The visible picture at one moment: the primary's memory (window mode: the window's client area
// only), its format and the 8-bit palette.
struct FrameView {
    const std::uint8_t *bits = nullptr;
    std::int32_t pitch = 0, width = 0, height = 0, bpp = 0;
    std::int32_t x = 0, y = 0;  // window mode: where the picture starts in the client area
    std::uint32_t rmask = 0, gmask = 0, bmask = 0;
    const Rgb *palette = nullptr;  // 256 entries
    bool fullscreen = false;
};

// A mode both back ends list: 60 Hz, and 5-6-5 colour masks at 16 bits.
VideoMode memory_mode(std::int32_t width, std::int32_t height, std::int32_t bpp);

class MemoryVideo : public VideoService {
  public:
    DdResult create_device() override;
    DdResult query_interface2() override;
    DdResult set_cooperative(Wnd w, std::uint32_t flags) override;
    DdResult caps(bool *standard_vga_modes) override;
    DdResult enum_modes(bool standard_vga, const std::function<bool(const VideoMode &)> &each) override;
    DdResult display_mode(VideoMode *out) override;
    void release_device() override;
    DdResult set_display_mode(std::int32_t w, std::int32_t h, std::int32_t bpp, std::int32_t refresh,
                              bool standard_vga) override;
    DdResult create_primary(bool flip_chain, Surface *out) override;
    DdResult query_interface3(Surface s) override;
    DdResult attached_back(Surface primary, Surface *out) override;
    DdResult create_offscreen(std::int32_t w, std::int32_t h, Surface *out) override;
    DdResult create_clipper(Wnd w) override;
    DdResult set_clipper(Surface primary) override;
    void release(Surface s) override;
    DdResult describe(Surface s, SurfaceDesc *out) override;
    DdResult lock(Surface s, Locked *out) override;
    DdResult unlock(Surface s) override;
    DdResult blt(Surface dst, const Rect *dst_rect, Surface src, const Rect *src_rect) override;
    DdResult fill(Surface dst, const Rect *dst_rect, std::uint32_t value) override;
    DdResult flip(Surface primary) override;
    DdResult restore(Surface s) override;
    DdResult flip_to_gdi() override;
    DdResult set_palette(std::int32_t first, std::int32_t count, const Rgb *colours) override;
    bool has_palette() override;

    // Marks the primary chain lost (focus lost in fullscreen, a device reset).
    void lose_surfaces();
    // Shows the visible picture again (expose, resize); false when there is none to show (no
    // primary, lost surfaces, the window gone or off the screen).
    bool represent();
    bool fullscreen() const { return device_ && flip_chain_ && primary_ != 0; }
    const VideoMode &mode_in_force() const { return mode_; }
    // Drops every object without presenting (back-end reset).
    void reset_model();

  protected:
    virtual bool fail(const char *call) = 0;  // fault injection; the SDL back end never fails
    virtual bool busy(const char *call) { return fail(call); }
    virtual void list_modes(std::vector<VideoMode> &out) = 0;
    virtual VideoMode desktop_mode() = 0;
    virtual bool standard_vga_caps() { return false; }
    virtual std::int32_t pitch_padding() { return 0; }  // extra bytes per row of every surface
    virtual bool may_restore() { return true; }         // false while fullscreen has no focus
    virtual void mode_set(const VideoMode &mode, bool fullscreen) = 0;
    virtual void present(const FrameView &frame) = 0;

  private:
    struct Mem {
        std::uint32_t gen = 0;
        bool alive = false, lost = false, locked = false, video_memory = false;
        std::int32_t w = 0, h = 0, bpp = 0, pitch = 0;
        std::vector<std::uint8_t> bytes;
    };
    Mem *get(Surface s);
    Surface make(std::int32_t w, std::int32_t h, bool video_memory);
    bool show_primary();
    static void fill_rect(Mem &m, Rect r, std::uint32_t value);

    bool device_ = false, upgraded_ = false;
    Wnd coop_{};
    VideoMode mode_{};
    bool mode_set_ = false;
    std::vector<Mem> mems_;
    std::uint32_t primary_ = 0, back_ = 0;  // handle values
    bool flip_chain_ = false;
    Wnd clipper_{};
    bool clipper_made_ = false, clipper_set_ = false;
    Rect erased_{};  // the clipper window's client area (screen) when it was last erased
    bool palette_made_ = false;
    Rgb palette_[256] = {};
};

}  // namespace pl
