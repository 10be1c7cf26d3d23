// The surface model both back ends share: surfaces and the flipping chain in memory, clipped blits
// and fills, locks, restores and the palette, and the visible picture handed to the back end once
// per change.
#include "platform/video_memory.h"

#include <algorithm>
#include <cstring>

#include "platform/handle_table.h"

namespace pl {

namespace {
// Rounds up to whole bytes, so a depth of 15 takes 2 bytes per pixel just as 16 does, and 8 takes
// 1.
int bytes_per_pixel(std::int32_t bpp) {
    return (bpp + 7) / 8;
}

// Intersects r with (0, 0, w, h).
Rect clip_to(Rect r, std::int32_t w, std::int32_t h) {
    // A rectangle wholly outside comes back inverted rather than as zeros: left -20, right -10
    // turns into left 0, right -10. Callers must test the result with empty() or use it only in
    // loops that then do not run.
    r.left = std::max(r.left, 0);
    r.top = std::max(r.top, 0);
    r.right = std::min(r.right, w);
    r.bottom = std::min(r.bottom, h);
    return r;
}
// The comparison is <= rather than == because clipping can leave right below left.
bool empty(const Rect &r) {
    return r.right <= r.left || r.bottom <= r.top;
}
}  // namespace

// Only a 16-bit mode gets colour masks: five bits of red at the top, six of green, five of blue.
// At other depths they stay zero.
VideoMode memory_mode(std::int32_t width, std::int32_t height, std::int32_t bpp) {
    VideoMode m{width, height, bpp, 60, 0, 0, 0, 0};
    if (bpp == 16) {
        m.rmask = 0xF800;
        m.gmask = 0x07E0;
        m.bmask = 0x001F;
    }
    return m;
}

MemoryVideo::Mem *MemoryVideo::get(Surface s) {
    return handle_find(mems_, s.v);
}

// A null handle means failure, and callers test for it. The depth is that of mode_ at this moment
// and stays with the surface, so one made before a change of depth no longer matches those made
// after it, and blt refuses the pair.
Surface MemoryVideo::make(std::int32_t w, std::int32_t h, bool video_memory) {
    if (w <= 0 || h <= 0 || w > 16384 || h > 16384) return Surface{};
    std::uint32_t handle = handle_add(mems_);
    Mem *m = handle_find(mems_, handle);
    if (!m) return Surface{};
    m->video_memory = video_memory;
    m->w = w;
    m->h = h;
    m->bpp = mode_.bpp;
    // The pitch may be larger than a row of pixels: 640 pixels at 16 bits take 1280 bytes plus the
    // back end's padding. Code that walks the rows must step by pitch, never by width.
    m->pitch = w * bytes_per_pixel(mode_.bpp) + pitch_padding();
    m->bytes.assign(static_cast<std::size_t>(m->pitch) * static_cast<std::size_t>(h), 0);
    return Surface{handle};
}

// The failure check comes first, so a refused call leaves the earlier device and its surfaces as
// they were. After it, the old device's surfaces are dropped, but a mode chosen earlier stays in
// force; the desktop's mode is taken only when none has been set since the last reset_model.
DdResult MemoryVideo::create_device() {
    if (fail("dd.create")) return DdResult::failed;
    release_device();
    device_ = true;
    upgraded_ = false;
    if (!mode_set_) {
        mode_ = desktop_mode();
        mode_set_ = true;
    }
    return DdResult::ok;
}

DdResult MemoryVideo::query_interface2() {
    if (!device_ || fail("dd.interface2")) return DdResult::failed;
    upgraded_ = true;
    return DdResult::ok;
}

DdResult MemoryVideo::set_cooperative(Wnd w, std::uint32_t) {
    if (!device_ || fail("dd.cooperative")) return DdResult::failed;
    coop_ = w;
    return DdResult::ok;
}

DdResult MemoryVideo::caps(bool *standard_vga_modes) {
    if (!device_ || fail("dd.caps")) return DdResult::failed;
    if (standard_vga_modes) *standard_vga_modes = standard_vga_caps();
    return DdResult::ok;
}

// The modes are gathered in a local list before the first callback. A callback that returns false
// ends the listing early, which still counts as success.
DdResult MemoryVideo::enum_modes(bool standard_vga, const std::function<bool(const VideoMode &)> &each) {
    if (!device_ || fail("dd.enum_modes")) return DdResult::failed;
    std::vector<VideoMode> modes;
    list_modes(modes);
    for (const VideoMode &m : modes) {
        if ((m.flags & ddmode::standard_vga) && !standard_vga) continue;
        if (!each(m)) break;
    }
    return DdResult::ok;
}

// Reports the desktop's mode, not the mode_ that set_display_mode chose.
DdResult MemoryVideo::display_mode(VideoMode *out) {
    if (!device_ || fail("dd.display_mode")) return DdResult::failed;
    if (out) *out = desktop_mode();
    return DdResult::ok;
}

// Handles given out earlier are void after this. The mode, the cooperative window and the
// palette's colours survive, so the next device starts with them; only reset_model clears those
// too.
void MemoryVideo::release_device() {
    mems_.clear();
    primary_ = back_ = 0;
    flip_chain_ = false;
    clipper_made_ = clipper_set_ = false;
    clipper_ = Wnd{};
    erased_ = Rect{};
    palette_made_ = false;
    device_ = upgraded_ = false;
}

void MemoryVideo::reset_model() {
    release_device();
    mode_set_ = false;
    mode_ = VideoMode{};
    coop_ = Wnd{};
    std::fill(std::begin(palette_), std::end(palette_), Rgb{});
}

// A refresh of 0 accepts any rate, while the standard VGA flag must match exactly. The desktop's
// own mode is accepted even when the list lacks it, whatever refresh or flag was asked for.
// Surfaces in video memory are then lost until restore; those in system memory keep their pixels
// and their old depth.
DdResult MemoryVideo::set_display_mode(std::int32_t w, std::int32_t h, std::int32_t bpp, std::int32_t refresh,
                                       bool standard_vga) {
    if (!device_ || fail("dd.set_mode")) return DdResult::failed;
    std::vector<VideoMode> modes;
    list_modes(modes);
    const VideoMode *found = nullptr;
    for (const VideoMode &m : modes) {
        if (m.width == w && m.height == h && m.bpp == bpp && (refresh == 0 || m.refresh == refresh) &&
            ((m.flags & ddmode::standard_vga) != 0) == standard_vga) {
            found = &m;
            break;
        }
    }
    VideoMode d = desktop_mode();
    if (!found && !(d.width == w && d.height == h && d.bpp == bpp)) return DdResult::failed;
    mode_ = found ? *found : d;
    mode_set_ = true;
    // Surfaces of the previous mode no longer match the screen.
    for (Mem &m : mems_)
        if (m.alive && m.video_memory) m.lost = true;
    return DdResult::ok;
}

// A flipping chain has two surfaces of the chosen mode's size. In window mode the single primary
// covers the whole desktop, because blits onto it use screen coordinates.
DdResult MemoryVideo::create_primary(bool flip_chain, Surface *out) {
    if (!device_ || fail("dd.create_primary")) return DdResult::failed;
    if (primary_ != 0) return DdResult::failed;  // one primary per device
    Surface s;
    if (flip_chain) {
        s = make(mode_.width, mode_.height, true);
        if (!s.v) return DdResult::failed;
        Surface b = make(mode_.width, mode_.height, true);
        if (!b.v) {
            // primary_ is still 0 here, so release frees just this one surface and leaves the
            // chain's state alone.
            release(s);
            return DdResult::failed;
        }
        back_ = b.v;
    } else {
        VideoMode d = desktop_mode();
        s = make(d.width, d.height, true);
        if (!s.v) return DdResult::failed;
    }
    primary_ = s.v;
    flip_chain_ = flip_chain;
    mode_set(mode_, flip_chain);
    if (out) *out = s;
    return DdResult::ok;
}

DdResult MemoryVideo::query_interface3(Surface s) {
    if (!get(s) || fail("dd.interface3")) return DdResult::failed;
    return DdResult::ok;
}

DdResult MemoryVideo::attached_back(Surface primary, Surface *out) {
    if (primary.v != primary_ || !get(primary) || back_ == 0 || fail("dd.attached_back"))
        return DdResult::failed;
    if (out) *out = Surface{back_};
    return DdResult::ok;
}

// Made outside video memory, so neither a mode change nor lose_surfaces marks it lost.
DdResult MemoryVideo::create_offscreen(std::int32_t w, std::int32_t h, Surface *out) {
    if (!device_ || fail("dd.create_surface")) return DdResult::failed;
    Surface s = make(w, h, false);
    if (!s.v) return DdResult::failed;
    if (out) *out = s;
    return DdResult::ok;
}

// Only notes the window; blits are not cut to it until set_clipper attaches the clipper to the
// primary.
DdResult MemoryVideo::create_clipper(Wnd w) {
    if (!device_ || fail("dd.create_clipper")) return DdResult::failed;
    clipper_made_ = true;
    clipper_ = w;
    return DdResult::ok;
}

DdResult MemoryVideo::set_clipper(Surface primary) {
    if (!clipper_made_ || primary.v != primary_ || !get(primary) || fail("dd.set_clipper"))
        return DdResult::failed;
    clipper_set_ = true;
    return DdResult::ok;
}

// Releasing the primary ends the whole chain. Releasing only the back buffer leaves the primary in
// place, and flip and attached_back fail from then on.
void MemoryVideo::release(Surface s) {
    Mem *m = get(s);
    if (!m) return;
    m->alive = false;
    m->bytes.clear();
    m->bytes.shrink_to_fit();
    if (s.v == primary_) {
        // The attached back buffer goes with its chain.
        if (back_) {
            if (Mem *b = get(Surface{back_})) {
                b->alive = false;
                b->bytes.clear();
            }
        }
        primary_ = back_ = 0;
        flip_chain_ = false;
        clipper_set_ = false;
        // Forgetting the erased area makes the first clipped blit onto the next primary blacken
        // the client area again.
        erased_ = Rect{};
    } else if (s.v == back_) {
        back_ = 0;
    }
}

DdResult MemoryVideo::describe(Surface s, SurfaceDesc *out) {
    Mem *m = get(s);
    if (!m) return DdResult::failed;
    if (out) {
        out->width = m->w;
        out->height = m->h;
        out->bpp = m->bpp;
        out->rmask = m->bpp == 16 ? mode_.rmask : 0;
        out->gmask = m->bpp == 16 ? mode_.gmask : 0;
        out->bmask = m->bpp == 16 ? mode_.bmask : 0;
    }
    return DdResult::ok;
}

// The caller gets a pointer straight into the surface's bytes. Until unlock, a second lock, blt,
// fill and flip on this surface are refused, so the memory is not swapped away under the caller. A
// busy answer changes nothing, and the call can simply be repeated.
DdResult MemoryVideo::lock(Surface s, Locked *out) {
    Mem *m = get(s);
    if (!m || m->locked || fail("dd.lock")) return DdResult::failed;
    if (m->lost) return DdResult::surface_lost;
    if (busy("dd.lock_busy")) return DdResult::still_drawing;
    m->locked = true;
    if (out) {
        out->bits = m->bytes.data();
        out->pitch = m->pitch;
        out->width = static_cast<std::uint32_t>(m->w);
        out->height = static_cast<std::uint32_t>(m->h);
    }
    return DdResult::ok;
}

DdResult MemoryVideo::unlock(Surface s) {
    Mem *m = get(s);
    if (!m || !m->locked) return DdResult::failed;
    m->locked = false;
    // Writing straight onto the primary changes the picture.
    if (s.v == primary_) show_primary();
    return DdResult::ok;
}

// Without a destination rectangle the copy lands at 0,0 in the source's size. A blit that is
// clipped away entirely still succeeds.
DdResult MemoryVideo::blt(Surface dst, const Rect *dst_rect, Surface src, const Rect *src_rect) {
    Mem *d = get(dst);
    Mem *s = get(src);
    if (!d || !s || d->locked || s->locked || d->bpp != s->bpp || fail("dd.blt")) return DdResult::failed;
    if (d->lost || s->lost) return DdResult::surface_lost;
    if (busy("dd.blt_busy")) return DdResult::still_drawing;
    Rect sr = src_rect ? *src_rect : Rect{0, 0, s->w, s->h};
    Rect dr = dst_rect ? *dst_rect : Rect{0, 0, width(sr), height(sr)};
    if (width(sr) != width(dr) || height(sr) != height(dr)) return DdResult::failed;  // no scaling here
    bool window_primary = dst.v == primary_ && !flip_chain_;
    if (window_primary && clipper_set_ && win().is_window(clipper_)) {
        // Screen coordinates: only the clipper window's client area receives pixels.
        Point o = win().client_to_screen(clipper_, Point{0, 0});
        Rect c = win().client_rect(clipper_);
        Rect limit{o.x, o.y, o.x + width(c), o.y + height(c)};
        // A window that moved or changed size is erased first, as its class's black background
        // would be: nothing shown at its earlier place or size stays beside the new picture.
        if (limit != erased_) {
            fill_rect(*d, limit, 0);
            erased_ = limit;
        }
        Rect cut{std::max(dr.left, limit.left), std::max(dr.top, limit.top), std::min(dr.right, limit.right),
                 std::min(dr.bottom, limit.bottom)};
        // The source shrinks by what the destination lost. With a limit starting at x 100, a
        // destination of 90 to 154 and a source of 0 to 64 become 100 to 154 and 10 to 64. If
        // nothing overlaps, both turn inverted and the empty() test below skips the copy.
        sr.left += cut.left - dr.left;
        sr.top += cut.top - dr.top;
        sr.right -= dr.right - cut.right;
        sr.bottom -= dr.bottom - cut.bottom;
        dr = cut;
    }
    // Clip both rectangles to their surfaces, moving the other one along.
    Rect sc = clip_to(sr, s->w, s->h);
    // A source of -8 to 24 is cut to 0 to 24, so a destination of 50 to 82 becomes 58 to 82.
    dr.left += sc.left - sr.left;
    dr.top += sc.top - sr.top;
    dr.right -= sr.right - sc.right;
    dr.bottom -= sr.bottom - sc.bottom;
    Rect dc = clip_to(dr, d->w, d->h);
    // From here only the source's left and top are used; the size of the copy comes from dc, so
    // its right and bottom need no adjusting.
    sc.left += dc.left - dr.left;
    sc.top += dc.top - dr.top;
    if (!empty(dc)) {
        int bpp = bytes_per_pixel(d->bpp);
        std::size_t row = static_cast<std::size_t>(width(dc)) * static_cast<std::size_t>(bpp);
        // Within one surface a copy downwards goes bottom row first, so that no row is overwritten
        // before it is read.
        const bool bottom_first = d == s && dc.top > sc.top;
        for (std::int32_t i = 0; i < height(dc); i++) {
            const std::int32_t y = bottom_first ? height(dc) - 1 - i : i;
            // memmove rather than memcpy, because a sideways copy within one surface overlaps
            // inside the row itself.
            std::memmove(&d->bytes[static_cast<std::size_t>(dc.top + y) * d->pitch + dc.left * bpp],
                         &s->bytes[static_cast<std::size_t>(sc.top + y) * s->pitch + sc.left * bpp], row);
        }
    }
    if (dst.v == primary_) show_primary();
    return DdResult::ok;
}

// Without a rectangle the whole surface is filled. The clipper plays no part here, so on a
// window-mode primary the rectangle is in plain desktop coordinates.
DdResult MemoryVideo::fill(Surface dst, const Rect *dst_rect, std::uint32_t value) {
    Mem *d = get(dst);
    if (!d || d->locked || fail("dd.fill")) return DdResult::failed;
    if (d->lost) return DdResult::surface_lost;
    fill_rect(*d, dst_rect ? *dst_rect : Rect{0, 0, d->w, d->h}, value);
    if (dst.v == primary_) show_primary();
    return DdResult::ok;
}

// The value is written low byte first: 0xF800 on a 16-bit surface gives the bytes 00 F8, and an
// 8-bit surface takes only the lowest byte.
void MemoryVideo::fill_rect(Mem &m, Rect r, std::uint32_t value) {
    r = clip_to(r, m.w, m.h);
    int bpp = bytes_per_pixel(m.bpp);
    for (std::int32_t y = r.top; y < r.bottom; y++) {
        std::uint8_t *p = &m.bytes[static_cast<std::size_t>(y) * m.pitch + r.left * bpp];
        for (std::int32_t x = r.left; x < r.right; x++)
            for (int b = 0; b < bpp; b++) *p++ = static_cast<std::uint8_t>(value >> (8 * b));
    }
}

DdResult MemoryVideo::flip(Surface primary) {
    Mem *p = get(primary);
    if (!p || primary.v != primary_ || !back_ || fail("dd.flip")) return DdResult::failed;
    Mem *b = get(Surface{back_});
    if (!b) return DdResult::failed;
    if (p->lost || b->lost) return DdResult::surface_lost;
    if (p->locked || b->locked) return DdResult::failed;
    if (busy("dd.flip_busy")) return DdResult::still_drawing;
    // The contents change places, not the handles: the caller goes on drawing into the same back
    // surface, which now holds the picture shown before. Pointers from earlier locks no longer
    // belong to the same surface.
    p->bytes.swap(b->bytes);
    show_primary();
    return DdResult::ok;
}

// A lost surface comes back black at its old size and depth, so its picture must be drawn again;
// one that was not lost keeps its pixels. Nothing is shown by this call.
DdResult MemoryVideo::restore(Surface s) {
    Mem *m = get(s);
    if (!m || fail("dd.restore") || !may_restore()) return DdResult::failed;
    auto mend = [](Mem *x) {
        if (!x->lost) return;
        x->lost = false;
        std::fill(x->bytes.begin(), x->bytes.end(), 0);
    };
    mend(m);
    // A chain is restored as a whole.
    if (s.v == primary_ && back_)
        if (Mem *b = get(Surface{back_})) mend(b);
    return DdResult::ok;
}

DdResult MemoryVideo::flip_to_gdi() {
    if (!device_ || fail("dd.flip_to_gdi")) return DdResult::failed;
    return DdResult::ok;
}

DdResult MemoryVideo::set_palette(std::int32_t first, std::int32_t count, const Rgb *colours) {
    if (!device_ || !colours) return DdResult::failed;
    if (!palette_made_) {
        if (fail("dd.create_palette")) return DdResult::failed;
        palette_made_ = true;
    }
    // Comparing count with 256 - first avoids an overflowing sum: first 250 with count 10 is
    // refused, since only 6 entries remain.
    if (first < 0 || count < 0 || first > 256 || count > 256 - first) return DdResult::failed;
    std::copy(colours, colours + count, palette_ + first);
    // An 8-bit screen changes colour at once.
    if (primary_ && mode_.bpp == 8) show_primary();
    return DdResult::ok;
}

bool MemoryVideo::has_palette() {
    return palette_made_;
}

void MemoryVideo::lose_surfaces() {
    for (Mem &m : mems_)
        if (m.alive && m.video_memory) m.lost = true;
}

bool MemoryVideo::represent() {
    return show_primary();
}

// Hands the back end a view into the primary's own bytes and palette, without copying them here.
// False means that nothing was presented: no primary, a lost one, or in window mode a window that
// is gone or wholly off the screen.
bool MemoryVideo::show_primary() {
    Mem *p = get(Surface{primary_});
    if (!p || p->lost) return false;
    FrameView f;
    f.bpp = p->bpp;
    f.pitch = p->pitch;
    f.rmask = mode_.rmask;
    f.gmask = mode_.gmask;
    f.bmask = mode_.bmask;
    f.palette = palette_;
    f.fullscreen = flip_chain_;
    if (flip_chain_) {
        f.bits = p->bytes.data();
        f.width = p->w;
        f.height = p->h;
    } else {
        // Window mode: the client area of the window that the device works for.
        if (!win().is_window(coop_)) return false;
        Point o = win().client_to_screen(coop_, Point{0, 0});
        Rect c = win().client_rect(coop_);
        Rect r = clip_to(Rect{o.x, o.y, o.x + width(c), o.y + height(c)}, p->w, p->h);
        if (empty(r)) return false;
        // With the client area starting at screen x -30 and 320 wide, r runs from 0 to 290, so x
        // is 30 and the width 290.
        f.x = r.left - o.x;  // a window partly off the screen shows the part that is on it
        f.y = r.top - o.y;
        // Points at the first visible pixel, while pitch stays that of the whole desktop surface,
        // so stepping by it still reaches the next row.
        f.bits =
            p->bytes.data() + static_cast<std::size_t>(r.top) * p->pitch + r.left * bytes_per_pixel(p->bpp);
        f.width = width(r);
        f.height = height(r);
    }
    present(f);
    return true;
}

}  // namespace pl
