// The renderer slots: one family of members per surface depth, installed for the pair of virtual
// and surface depth. Presentation maps 8-bit indices through 256-entry tables; every write is cut
// to the locked surface once per call, so a bitmap placed partly or wholly outside writes nothing
// outside it.
#include <algorithm>
#include <cstring>

#include "display/dsp_core.h"
#include "platform/indexed_rows.h"

// Writes pixels into a locked surface of 8, 16, 24 or 32 bits and keeps the colour tables used for
// it. zr_dsp_install_slots looks up the pair of virtual and surface depth and stores one matching
// set of functions in g_zr_dsp_slots, with the two palette functions also going to g_zr_dsp_state.
// The palette functions fill a table in g_zr_dsp_state, or the device palette for 8-bit surfaces.
// The pixel and present functions for 8-bit indices read that table at the moment they draw, so a
// palette must be set before the drawing that should use it.
ZR_DSP_SLOTS g_zr_dsp_slots;

namespace {

// The part of a w x h picture at (x, y) that lies on the surface.
struct Span {
    int x0, y0, x1, y1;  // picture coordinates, half-open
    bool empty() const { return x1 <= x0 || y1 <= y0; }
};

// Works in picture coordinates, so a negative position becomes a start offset. A picture 320 wide
// at x = -10 on a 640 surface gives x0 = 10 and x1 = 320; at x = 600 it gives 0 and 40. At x = 700
// x1 is -60, which empty() reports, so a Span must be tested before its width is used.
Span clip(const pl::Locked *s, int x, int y, int w, int h) {
    Span c;
    c.x0 = std::max(0, -x);
    c.y0 = std::max(0, -y);
    c.x1 = std::min(w, static_cast<int>(s->width) - x);
    c.y1 = std::min(h, static_cast<int>(s->height) - y);
    return c;
}

// Here bpp counts bytes per pixel, not bits. There is no range check, so callers clip or test the
// position first. Both products are widened to ptrdiff_t before they are added to the pointer.
uint8_t *row_at(const pl::Locked *s, int x, int y, int bpp) {
    return s->bits + static_cast<std::ptrdiff_t>(y) * s->pitch + static_cast<std::ptrdiff_t>(x) * bpp;
}

// The part of bitmap b that lies on the surface, when b holds the pixels the member reads: 8-bit
// members take 8-bit bitmaps, 16-bit members 15 and 16-bit ones. Empty for any other bitmap, whose
// rows would be shorter or longer than the member steps through.
Span visible(const pl::Locked *s, const ZR_BITMAP *b, int virtual_depth) {
    // A zeroed Span counts as empty, so callers need one test for a missing surface, a missing
    // bitmap, a wrong depth and a picture that lies outside.
    if (!s || !s->bits || !b || !b->pixels) return Span{};
    const bool readable = virtual_depth == 8 ? b->bpp == 8 : b->bpp == 15 || b->bpp == 16;
    if (!readable) return Span{};
    return clip(s, b->x, b->y, b->width, b->height);
}

// The upper bounds are exclusive: on a 640-wide surface x = 639 passes and x = 640 fails. The
// casts keep the comparison signed.
bool on_surface(const pl::Locked *s, int x, int y) {
    return s && s->bits && x >= 0 && y >= 0 && x < static_cast<int>(s->width) &&
           y < static_cast<int>(s->height);
}

// One colour component of a 16-bit pixel, in the top bits of a byte.
uint8_t component(uint16_t p, int16_t shift) {
    // A negative shift moves the bits up instead of down. With blue in the low five bits, 0x001F
    // at shift -3 gives 0xF8; with red in the top five, 0xF800 at shift 8 also gives 0xF8. The
    // mask keeps five bits, so a full component comes out as 248, not 255.
    uint32_t v = shift >= 0 ? static_cast<uint32_t>(p) >> shift : static_cast<uint32_t>(p) << -shift;
    return static_cast<uint8_t>(v & 0xF8);
}

}  // namespace

void zr_dsp_put_pixel_32(const pl::Locked *s, int x, int y, uint8_t index) {
    if (!on_surface(s, x, y)) return;
    // The index selects a ready-made pixel, so no colour arithmetic happens here. memcpy stores it
    // without asking for an aligned address.
    uint32_t v = g_zr_dsp_state.index_32[index];
    std::memcpy(row_at(s, x, y, 4), &v, 4);
}

void zr_dsp_put_pixel_24(const pl::Locked *s, int x, int y, uint8_t index) {
    if (!on_surface(s, x, y)) return;
    uint32_t v = g_zr_dsp_state.index_24[index];
    uint8_t *p = row_at(s, x, y, 3);
    // Three single bytes, lowest first, give blue, green, red for an entry built by
    // zr_dsp_set_palette_24. A four-byte store would overwrite the first byte of the next pixel.
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
}

void zr_dsp_put_pixel_16(const pl::Locked *s, int x, int y, uint8_t index) {
    if (!on_surface(s, x, y)) return;
    uint16_t v = g_zr_dsp_state.index_16[index];
    std::memcpy(row_at(s, x, y, 2), &v, 2);
}

void zr_dsp_put_pixel_8(const pl::Locked *s, int x, int y, uint8_t index) {
    if (!on_surface(s, x, y)) return;
    *row_at(s, x, y, 1) = index;
}

namespace {
// The value is repeated in every byte and is not looked up as an index: 1 on a 32-bit surface
// gives pixels of 0x01010101. The fill covers whole pitches, including bytes past the visible
// width. A pitch of zero or less is refused, because a negative one would turn into a huge size in
// the cast.
void clear_all(const pl::Locked *s, uint8_t value) {
    if (s && s->bits && s->pitch > 0)
        std::memset(s->bits, value, static_cast<std::size_t>(s->pitch) * s->height);
}
}  // namespace

void zr_dsp_clear_32(const pl::Locked *s, uint8_t value) {
    clear_all(s, value);
}
void zr_dsp_clear_24(const pl::Locked *s, uint8_t value) {
    clear_all(s, value);
}
void zr_dsp_clear_16(const pl::Locked *s, uint8_t value) {
    clear_all(s, value);
}
void zr_dsp_clear_8(const pl::Locked *s, uint8_t value) {
    clear_all(s, value);
}

void zr_dsp_present_8_32(const pl::Locked *s, const ZR_BITMAP *b) {
    Span c = visible(s, b, 8);
    if (c.empty()) return;
    const pl::IndexedRows rows(g_zr_dsp_state.index_32);
    // Positive from here on, since an empty span has already returned. Source rows lie b->width
    // bytes apart without padding, while surface rows are stepped by the pitch inside row_at.
    const int n = c.x1 - c.x0;
    for (int y = c.y0; y < c.y1; y++) {
        const uint8_t *src = b->pixels + static_cast<std::ptrdiff_t>(y) * b->width + c.x0;
        rows.convert(row_at(s, b->x + c.x0, b->y + y, 4), src, n);
    }
}

void zr_dsp_present_8_24(const pl::Locked *s, const ZR_BITMAP *b) {
    Span c = visible(s, b, 8);
    if (c.empty()) return;
    const uint32_t *table = g_zr_dsp_state.index_24;
    for (int y = c.y0; y < c.y1; y++) {
        const uint8_t *src = b->pixels + static_cast<std::ptrdiff_t>(y) * b->width + c.x0;
        uint8_t *dst = row_at(s, b->x + c.x0, b->y + y, 3);
        // The source moves one byte and the target three per pixel, so both pointers stay on the
        // same picture column.
        for (int x = c.x0; x < c.x1; x++) {
            uint32_t v = table[*src++];
            dst[0] = static_cast<uint8_t>(v);
            dst[1] = static_cast<uint8_t>(v >> 8);
            dst[2] = static_cast<uint8_t>(v >> 16);
            dst += 3;
        }
    }
}

void zr_dsp_present_8_16(const pl::Locked *s, const ZR_BITMAP *b) {
    Span c = visible(s, b, 8);
    if (c.empty()) return;
    const uint16_t *table = g_zr_dsp_state.index_16;
    for (int y = c.y0; y < c.y1; y++) {
        const uint8_t *src = b->pixels + static_cast<std::ptrdiff_t>(y) * b->width + c.x0;
        uint8_t *dst = row_at(s, b->x + c.x0, b->y + y, 2);
        for (int x = c.x0; x < c.x1; x++, dst += 2) std::memcpy(dst, &table[*src++], 2);
    }
}

namespace {
// Copies rows without converting colours, so the source must already be in the surface's format.
// bpp is 1 or 2 bytes and also picks the bitmap depth that visible accepts. For a 16-bit bitmap
// 320 wide, a row is 640 bytes, and a clipped x0 of 10 skips 20 of them.
void copy_rows(const pl::Locked *s, const ZR_BITMAP *b, int bpp) {
    Span c = visible(s, b, bpp == 1 ? 8 : 16);
    if (c.empty()) return;
    std::size_t row = static_cast<std::size_t>(b->width) * bpp;
    for (int y = c.y0; y < c.y1; y++)
        std::memcpy(row_at(s, b->x + c.x0, b->y + y, bpp),
                    b->pixels + y * row + static_cast<std::size_t>(c.x0) * bpp,
                    static_cast<std::size_t>(c.x1 - c.x0) * bpp);
}

// Spreads each 16-bit source pixel over three bytes in the order blue, green, red, with the shifts
// held in g_zr_dsp_state.format. bpp is only the target step, 3 or 4 bytes.
void present_16_deep(const pl::Locked *s, const ZR_BITMAP *b, int bpp) {
    Span c = visible(s, b, 16);
    if (c.empty()) return;
    const ZR_DSP_PIXEL_FORMAT &f = g_zr_dsp_state.format;
    for (int y = c.y0; y < c.y1; y++) {
        const uint8_t *src = b->pixels + (static_cast<std::ptrdiff_t>(y) * b->width + c.x0) * 2;
        uint8_t *dst = row_at(s, b->x + c.x0, b->y + y, bpp);
        for (int x = c.x0; x < c.x1; x++) {
            // Puts the pixel together low byte first, so the source needs no alignment.
            uint16_t p = static_cast<uint16_t>(src[0] | src[1] << 8);
            src += 2;
            dst[0] = component(p, f.blue_shift);
            dst[1] = component(p, f.green_shift);
            dst[2] = component(p, f.red_shift);
            dst += bpp;  // a 32-bit pixel's fourth byte stays as it was
        }
    }
}
}  // namespace

void zr_dsp_present_8_8(const pl::Locked *s, const ZR_BITMAP *b) {
    copy_rows(s, b, 1);
}
void zr_dsp_present_16_16(const pl::Locked *s, const ZR_BITMAP *b) {
    copy_rows(s, b, 2);
}
void zr_dsp_present_16_32(const pl::Locked *s, const ZR_BITMAP *b) {
    present_16_deep(s, b, 4);
}
void zr_dsp_present_16_24(const pl::Locked *s, const ZR_BITMAP *b) {
    present_16_deep(s, b, 3);
}

// Palette colours are packed as three bytes per entry, red first. An entry of 255, 128, 0 becomes
// 0x00FF8000. Pixels already on the surface keep their old colour until they are drawn again. A
// null palette leaves the table as it was.
void zr_dsp_set_palette_32(const ZR_PALETTE *p) {
    if (!p) return;
    for (int i = 0; i < 256; i++)
        g_zr_dsp_state.index_32[i] = static_cast<uint32_t>(p->colors[3 * i]) << 16 |
                                     static_cast<uint32_t>(p->colors[3 * i + 1]) << 8 | p->colors[3 * i + 2];
}

void zr_dsp_set_palette_24(const ZR_PALETTE *p) {
    if (!p) return;
    for (int i = 0; i < 256; i++)
        g_zr_dsp_state.index_24[i] = static_cast<uint32_t>(p->colors[3 * i]) << 16 |
                                     static_cast<uint32_t>(p->colors[3 * i + 1]) << 8 | p->colors[3 * i + 2];
}

void zr_dsp_set_palette_16(const ZR_PALETTE *p) {
    if (!p) return;
    for (int i = 0; i < 256; i++)
        g_zr_dsp_state.index_16[i] =
            zr_dsp_rgb_to_16(p->colors[3 * i], p->colors[3 * i + 1], p->colors[3 * i + 2]);
}

// An 8-bit surface stores the indices themselves, so the colours go to the video device instead of
// a table. Without a device the call does nothing.
void zr_dsp_set_palette_8(const ZR_PALETTE *p) {
    if (!p || !g_dsp.device) return;
    pl::Rgb c[256];
    for (int i = 0; i < 256; i++)
        c[i] = pl::Rgb{p->colors[3 * i], p->colors[3 * i + 1], p->colors[3 * i + 2]};
    pl::video().set_palette(0, 256, c);
}

void zr_dsp_set_entry_32(int index, uint8_t r, uint8_t g, uint8_t b) {
    // An index outside 0 to 255 is ignored, which keeps the write inside the table.
    if (index >= 0 && index < 256)
        g_zr_dsp_state.index_32[index] = static_cast<uint32_t>(r) << 16 | static_cast<uint32_t>(g) << 8 | b;
}
void zr_dsp_set_entry_24(int index, uint8_t r, uint8_t g, uint8_t b) {
    if (index >= 0 && index < 256)
        g_zr_dsp_state.index_24[index] = static_cast<uint32_t>(r) << 16 | static_cast<uint32_t>(g) << 8 | b;
}
void zr_dsp_set_entry_16(int index, uint8_t r, uint8_t g, uint8_t b) {
    if (index >= 0 && index < 256) g_zr_dsp_state.index_16[index] = zr_dsp_rgb_to_16(r, g, b);
}
void zr_dsp_set_entry_8(int index, uint8_t r, uint8_t g, uint8_t b) {
    // The device is tested before the video service is asked for a palette, so the order of these
    // conditions matters.
    if (index < 0 || index > 255 || !g_dsp.device || !pl::video().has_palette()) return;
    pl::Rgb c{r, g, b};
    pl::video().set_palette(index, 1, &c);
}

// These empty functions have the same signatures as the working ones, so one of them can sit in a
// slot and be called without a test.
void zr_dsp_nop_clear(const pl::Locked *, uint8_t) {}
void zr_dsp_nop_present(const pl::Locked *, const ZR_BITMAP *) {}
void zr_dsp_nop_set_palette(const ZR_PALETTE *) {}
void zr_dsp_nop_set_entry(int, uint8_t, uint8_t, uint8_t) {}
int zr_dsp_true() {
    return 1;
}

// Returns 1 after installing a row and 0 when no row matches the two depths. On 0 the slots and
// the state keep what they held before, so the caller must check the result.
int zr_dsp_install_slots(int virtual_depth, const pl::SurfaceDesc &surface) {
    struct Row {
        // Virtual depth and surface depth, both in bits. Together they are the search key, and
        // each pair occurs once in the table.
        int v, s;
        void (*put_pixel)(const pl::Locked *, int, int, uint8_t);
        void (*present)(const pl::Locked *, const ZR_BITMAP *);
        void (*set_palette)(const ZR_PALETTE *);
        void (*set_entry)(int, uint8_t, uint8_t, uint8_t);
        void (*clear)(const pl::Locked *, uint8_t);
        // format asks for the surface's channel masks to be turned into shifts and bit counts; key
        // asks for the colour key to be set. Rows without them leave those parts of the state
        // untouched.
        bool format, key;
    };
    static const Row rows[] = {
        {8, 8, zr_dsp_put_pixel_8, zr_dsp_present_8_8, zr_dsp_set_palette_8, zr_dsp_set_entry_8,
         zr_dsp_clear_8, false, false},
        {8, 16, zr_dsp_put_pixel_16, zr_dsp_present_8_16, zr_dsp_set_palette_16, zr_dsp_set_entry_16,
         zr_dsp_clear_16, true, false},
        {8, 24, zr_dsp_put_pixel_24, zr_dsp_present_8_24, zr_dsp_set_palette_24, zr_dsp_set_entry_24,
         zr_dsp_clear_24, false, false},
        {8, 32, zr_dsp_put_pixel_32, zr_dsp_present_8_32, zr_dsp_set_palette_32, zr_dsp_set_entry_32,
         zr_dsp_clear_32, false, false},
        {16, 16, zr_dsp_put_pixel_16, zr_dsp_present_16_16, zr_dsp_set_palette_16, zr_dsp_set_entry_16,
         zr_dsp_clear_16, true, true},
        {16, 24, zr_dsp_put_pixel_24, zr_dsp_present_16_24, zr_dsp_set_palette_24, zr_dsp_set_entry_24,
         zr_dsp_clear_24, false, true},
        {16, 32, zr_dsp_put_pixel_32, zr_dsp_present_16_32, zr_dsp_set_palette_32, zr_dsp_set_entry_32,
         zr_dsp_clear_32, false, true},
    };
    for (const Row &r : rows) {
        if (r.v != virtual_depth || r.s != surface.bpp) continue;
        if (r.format) {
            ZR_DSP_PIXEL_FORMAT &f = g_zr_dsp_state.format;
            zr_dsp_mask_shift(static_cast<uint16_t>(surface.rmask), &f.red_shift, &f.red_bits);
            zr_dsp_mask_shift(static_cast<uint16_t>(surface.gmask), &f.green_shift, &f.green_bits);
            zr_dsp_mask_shift(static_cast<uint16_t>(surface.bmask), &f.blue_shift, &f.blue_bits);
        }
        // The key is full red and blue without green, packed as a 16-bit value. It is computed
        // after the format block above, so a 16-bit surface has its new shifts in place by then.
        if (r.key) g_zr_dsp_state.color_key = zr_dsp_rgb_to_16(255, 0, 255);
        g_zr_dsp_slots.put_pixel = r.put_pixel;
        g_zr_dsp_slots.present = r.present;
        g_zr_dsp_slots.set_palette = r.set_palette;
        g_zr_dsp_slots.set_entry = r.set_entry;
        g_zr_dsp_slots.clear = r.clear;
        // The palette functions are held in two places, and both must be changed together or
        // callers of one would fill the table of another depth.
        g_zr_dsp_state.set_palette = r.set_palette;
        g_zr_dsp_state.set_entry = r.set_entry;
        return 1;
    }
    return 0;
}
