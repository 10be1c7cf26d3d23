// Video modes and surfaces: one display device with a list of modes, a primary surface (a flipping
// chain of two in fullscreen), plain surfaces in memory, an 8-bit palette and a clipper. Surfaces
// hold their mode's pixel format (8 bits indexed, 16 by the masks, 24 as b, g, r, 32 as b, g, r,
// x). Every call reports a result that the callers branch on; a surface can be lost (fullscreen
// focus lost, another mode set) and must then be restored before it draws again.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/pl.h"
#include "platform/pl_window.h"

namespace pl {

enum class DdResult { ok, surface_lost, still_drawing, failed };

// Mode flags as the enumeration reports them.
namespace ddmode {
constexpr std::uint32_t mode_x = 1, standard_vga = 2;
}

struct VideoMode {
    std::int32_t width = 0, height = 0, bpp = 0, refresh = 0;
    std::uint32_t flags = 0;                        // ddmode bits
    std::uint32_t rmask = 0, gmask = 0, bmask = 0;  // 16-bit modes; 0 otherwise
};

struct Surface {
    std::uint32_t v = 0;  // 0 is no surface
};

struct SurfaceDesc {
    std::int32_t width = 0, height = 0, bpp = 0;
    std::uint32_t rmask = 0, gmask = 0, bmask = 0;
};

struct Locked {
    std::uint8_t *bits = nullptr;
    std::int32_t pitch = 0;
    std::uint32_t width = 0, height = 0;
};

class VideoService {
  public:
    virtual ~VideoService() = default;
    // Start-up chain (each step a call name for fault injection: "dd.create", "dd.interface2",
    // "dd.cooperative", "dd.caps", "dd.enum_modes", "dd.display_mode").
    virtual DdResult create_device() = 0;
    virtual DdResult query_interface2() = 0;
    virtual DdResult set_cooperative(Wnd w, std::uint32_t flags) = 0;
    virtual DdResult caps(bool *standard_vga_modes) = 0;
    // Calls each(mode) in enumeration order until it returns false.
    virtual DdResult enum_modes(bool standard_vga, const std::function<bool(const VideoMode &)> &each) = 0;
    virtual DdResult display_mode(VideoMode *out) = 0;  // the desktop's
    virtual void release_device() = 0;                  // releases every surface, the palette and the clipper

    // Mode and surfaces ("dd.set_mode", "dd.create_primary", "dd.interface3", "dd.attached_back",
    // "dd.create_surface", "dd.create_clipper", "dd.set_clipper").
    virtual DdResult set_display_mode(std::int32_t w, std::int32_t h, std::int32_t bpp, std::int32_t refresh,
                                      bool standard_vga) = 0;
    virtual DdResult create_primary(bool flip_chain, Surface *out) = 0;
    virtual DdResult query_interface3(Surface s) = 0;
    virtual DdResult attached_back(Surface primary, Surface *out) = 0;
    virtual DdResult create_offscreen(std::int32_t w, std::int32_t h, Surface *out) = 0;
    virtual DdResult create_clipper(Wnd w) = 0;
    virtual DdResult set_clipper(Surface primary) = 0;
    virtual void release(Surface s) = 0;

    // Drawing ("dd.lock", "dd.blt", "dd.fill", "dd.flip", "dd.restore"; "dd.lock_busy" and
    // "dd.blt_busy" answer still_drawing once per injected fault).
    virtual DdResult describe(Surface s, SurfaceDesc *out) = 0;
    virtual DdResult lock(Surface s, Locked *out) = 0;
    virtual DdResult unlock(Surface s) = 0;
    // Copies src_rect of src (whole surface when null) to dst_rect of dst (same size; no scaling).
    // A blit onto a window-mode primary takes screen coordinates through the clipper's window.
    virtual DdResult blt(Surface dst, const Rect *dst_rect, Surface src, const Rect *src_rect) = 0;
    virtual DdResult fill(Surface dst, const Rect *dst_rect, std::uint32_t value) = 0;
    virtual DdResult flip(Surface primary) = 0;
    virtual DdResult restore(Surface s) = 0;
    virtual DdResult flip_to_gdi() = 0;

    // The 8-bit palette ("dd.create_palette"): created on first use, set on the primary.
    virtual DdResult set_palette(std::int32_t first, std::int32_t count, const Rgb *colours) = 0;
    virtual bool has_palette() = 0;
};

VideoService &video();
VideoService *headless_video_service();

}  // namespace pl
