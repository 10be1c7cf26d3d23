// The OpenGL copies, read from the headless call log: the quad's vertices and texture coordinates
// for the straight, doubled and scaled copies, translucency and blending, the transparent copy's
// alpha test, the state left behind, the source's conversion to 32 bits and the texture upload.
#include <cmath>

#include "display/picture/zr_gl.h"
#include "platform/headless/hl_gl.h"
#include "platform/pl_gl.h"
#include "tests/display/picture/pic_support.h"

namespace {

using pic::Bytes;

// One corner of the logged polygon: its position together with the texture coordinate that was
// current when the vertex was issued, as OpenGL pairs them.
struct Vertex {
    double s, t, x, y, z;
};

// The polygon of the last draw: four texture coordinates, each followed by its vertex.
std::vector<Vertex> quad() {
    std::vector<Vertex> out;
    // Lives outside the loop because glTexCoord2f only sets the current coordinate; the glVertex3f
    // that follows picks it up and completes the corner.
    Vertex v{};
    bool inside = false;
    for (const hl::GlCall &c : hl::gl_calls()) {
        if (c.name == "glBegin") {
            inside = true;
            // Each glBegin drops the corners gathered so far, so after several draws only the last
            // polygon is returned. A log without any draw gives an empty vector, which tests use
            // to show that nothing was drawn.
            out.clear();
        } else if (c.name == "glEnd") {
            inside = false;
        } else if (inside && c.name == "glTexCoord2f") {
            v.s = c.args[0];
            v.t = c.args[1];
        } else if (inside && c.name == "glVertex3f") {
            v.x = c.args[0];
            v.y = c.args[1];
            v.z = c.args[2];
            out.push_back(v);
        }
    }
    return out;
}

// Keeps the order of the log, so a position in this list is also a position in hl::gl_calls().
std::vector<std::string> names() {
    std::vector<std::string> out;
    for (const hl::GlCall &c : hl::gl_calls()) out.push_back(c.name);
    return out;
}

// Position of the first call with this name and, when arg0 is 0 or more, this first argument. The
// default of -1 accepts any argument, and args[0] is then not read at all, which suits calls
// without arguments such as glEnd. The result is -1 when no call matches, so callers test for
// presence with >= 0.
int index_of(const std::string &name, double arg0 = -1) {
    const auto &calls = hl::gl_calls();
    for (std::size_t i = 0; i < calls.size(); i++)
        if (calls[i].name == name && (arg0 < 0 || calls[i].args[0] == arg0)) return static_cast<int>(i);
    return -1;
}

class GlCopy : public pic::Fixture {
  protected:
    void SetUp() override {
        pic::Fixture::SetUp();
        hl::gl_reset();
        // At 640x480 one unit of OpenGL's -1..1 range is 320 pixels across and 240 down. The
        // expected corners of the quad test are built on these two divisors.
        frame.width = 640;
        frame.height = 480;
        frame.bpp = 8;
    }
    // The destination gives only the frame's size; it has no pixels.
    ZR_BITMAP frame{};
};

// x0, y0 (top-left) and x1, y1 (bottom-right) of the quad, and its texture's s0, t0, s1, t1.
struct Expected {
    const char *what;
    int src_w, src_h;
    // When false the copy is given a null pointer and d is ignored; src_rect does the same for s.
    // Both rectangles are written as x, y, width, height.
    bool dst_rect;
    ZR_BIT_RECT d;
    bool src_rect;
    ZR_BIT_RECT s;
    uint8_t flags;
    double x0, y0, x1, y1, s0, t0, s1, t1;
};

// Pixel positions turn into corners as x = -1 + px / 320 and y = 1 - py / 240, with y pointing up.
// A centred 320x200 picture starts at column (640 - 320) / 2 = 160 and row (480 - 200) / 2 = 140,
// which gives x0 = -0.5 and y0 = 1 - 140 / 240.
TEST_F(GlCopy, QuadCornersAndTextureCoordinatesFollowTheCopyMode) {
    // The y of pixel row 200, the lower edge of a picture 200 rows high that starts at the top of
    // the frame.
    const double b200 = 1 - 200.0 / 240;
    // clang-format off
    const Expected cases[] = {
        {"straight 320x200 into 640x480", 320, 200, false, {}, false, {}, 0,
         -1, 1, 0, b200, 0, 0, 1, 1},
        {"straight, centred", 320, 200, false, {}, false, {}, ZR_BIT_CENTER,
         -0.5, 1 - 140.0 / 240, 0.5, 1 - 340.0 / 240, 0, 0, 1, 1},
        // Cut by the right edge: one frame pixel per source pixel, the source's right part unused.
        {"straight, cut on the right", 320, 200, true, {480, 0, 320, 200}, false, {}, 0,
         0.5, 1, 1, b200, 0, 0, 0.5, 1},
        {"straight, cut on the left", 320, 200, true, {-80, 0, 320, 200}, false, {}, 0,
         -1, 1, -0.25, b200, 0.25, 0, 1, 1},
        {"scaled onto the whole frame", 320, 200, false, {}, false, {}, ZR_BIT_STRETCH,
         -1, 1, 1, -1, 0, 0, 1, 1},
        {"scaled, cut on the right", 320, 200, true, {320, 0, 640, 400}, false, {}, ZR_BIT_STRETCH,
         0, 1, 1, 1 - 400.0 / 240, 0, 0, 0.5, 1},
        {"scaled part, plain", 320, 200, true, {0, 0, 640, 400}, true, {0, 0, 160, 200}, ZR_BIT_STRETCH,
         -1, 1, 1, 1 - 400.0 / 240, 0, 0, 0.5, 1},
        // The vertical extent serves both axes ...
        {"scaled part, keep aspect", 320, 200, true, {0, 0, 640, 400}, true, {0, 0, 160, 200},
         ZR_BIT_STRETCH | ZR_BIT_KEEP_ASPECT, -1, 1, 1, 1 - 400.0 / 240, 0, 0, 1, 1},
        // ... less the source columns that the right edge cut off.
        {"keep aspect, cut on the right", 320, 200, true, {320, 0, 640, 400}, false, {},
         ZR_BIT_STRETCH | ZR_BIT_KEEP_ASPECT, 0, 1, 1, 1 - 400.0 / 240, 0, 0, 0.5, 1},
        {"doubled", 160, 100, false, {}, false, {}, ZR_BIT_DOUBLE,
         -1, 1, 0, b200, 0, 0, 1, 1},
        {"doubled, centred", 160, 100, false, {}, false, {}, ZR_BIT_DOUBLE | ZR_BIT_CENTER,
         -0.5, 1 - 140.0 / 240, 0.5, 1 - 340.0 / 240, 0, 0, 1, 1},
        // A source too large for the frame shows its middle part at double size.
        {"doubled, centred, larger than the frame", 400, 300, false, {}, false, {}, ZR_BIT_DOUBLE | ZR_BIT_CENTER,
         -1, 1, 1, -1, 0.1, 0.1, 0.9, 0.9},
        // Half the hidden part moves the source.
        {"doubled, cut on the left", 160, 100, true, {-40, 0, 320, 200}, false, {}, ZR_BIT_DOUBLE,
         -1, 1, -0.125, b200, 0.125, 0, 1, 1},
    };
    // clang-format on
    for (const Expected &c : cases) {
        SCOPED_TRACE(c.what);
        // Without this a case that draws nothing would be judged by the quad of the case before
        // it.
        hl::gl_clear_calls();
        ZR_BITMAP src = pic::make(c.src_w, c.src_h, 32);
        zr_bit_copy_gl(&frame, &src, c.dst_rect ? &c.d : nullptr, c.src_rect ? &c.s : nullptr, c.flags);
        std::vector<Vertex> q = quad();
        // Has to stop the test on failure, since the loop below indexes all four corners.
        ASSERT_EQ(q.size(), 4u);
        // The coordinates pass through OpenGL's float calls, so they match the double values only
        // up to rounding.
        const double eps = 1e-6;
        // Bottom-left, bottom-right, top-right, top-left, all at z = -1.
        const double want[4][4] = {{c.x0, c.y1, c.s0, c.t1},
                                   {c.x1, c.y1, c.s1, c.t1},
                                   {c.x1, c.y0, c.s1, c.t0},
                                   {c.x0, c.y0, c.s0, c.t0}};
        for (int i = 0; i < 4; i++) {
            SCOPED_TRACE(i);
            EXPECT_NEAR(q[i].x, want[i][0], eps);
            EXPECT_NEAR(q[i].y, want[i][1], eps);
            EXPECT_NEAR(q[i].s, want[i][2], eps);
            EXPECT_NEAR(q[i].t, want[i][3], eps);
            // Compared exactly, because -1 has no rounding error in a float.
            EXPECT_EQ(q[i].z, -1);
        }
        zr_bit_free(&src);
    }
}

// The level is a percentage of transparency, kept within 0..100, and the quad's alpha is 1 - level
// / 100: level 25 gives 0.75. It counts only with ZR_BIT_TRANSLUCENT; ZR_BIT_SCANLINES fixes alpha
// at 0.5 even when both flags are set.
TEST_F(GlCopy, TranslucencyIsClampedAndFadesOrHidesTheQuad) {
    const struct { int set, stored; } clamps[] = {{150, 100}, {-5, 0}, {0, 0}, {100, 100}, {25, 25}};
    for (auto c : clamps) {
        zr_dsp_set_translucency(c.set);
        EXPECT_EQ(zr_dsp_get_translucency(), c.stored) << c.set;
    }
    ZR_BITMAP src = pic::make(32, 32, 32);
    const struct {
        int level;
        uint8_t flags;
        // Level 100 with the flag would be invisible, so it is not drawn; level 0 with the flag is
        // opaque, so it is drawn without blending.
        bool drawn, blended;
        double alpha;
    } cases[] = {
        {25, ZR_BIT_TRANSLUCENT, true, true, 0.75},
        {100, ZR_BIT_TRANSLUCENT, false, false, 0},
        {0, ZR_BIT_TRANSLUCENT, true, false, 1},
        {25, 0, true, false, 1},
        {100, 0, true, false, 1},
        {0, ZR_BIT_SCANLINES, true, true, 0.5},
        {25, ZR_BIT_SCANLINES | ZR_BIT_TRANSLUCENT, true, true, 0.5},
    };
    for (auto c : cases) {
        SCOPED_TRACE(testing::Message() << "level " << c.level << " flags " << int(c.flags));
        hl::gl_clear_calls();
        // Set for the cases without the flag too: they show that a stored level of 25 or 100
        // leaves an unflagged copy opaque.
        zr_dsp_set_translucency(c.level);
        zr_bit_copy_gl(&frame, &src, nullptr, nullptr, c.flags);
        if (!c.drawn) {
            // The whole log must be empty, so a hidden copy changes no OpenGL state either.
            EXPECT_TRUE(hl::gl_calls().empty());
            continue;
        }
        auto colours = hl::gl_calls_named("glColor4f");
        ASSERT_EQ(colours.size(), 1u);
        EXPECT_NEAR(colours[0].args[3], c.alpha, 1e-6);
        // The argument is needed to tell this glEnable from the one that switches texturing on.
        EXPECT_EQ(index_of("glEnable", pl::gl::blend) >= 0, c.blended);
        if (c.blended) {
            auto f = hl::gl_calls_named("glBlendFunc");
            ASSERT_EQ(f.size(), 1u);
            // With these factors the result is alpha times the source plus 1 - alpha times the
            // frame: at level 25, three quarters source and one quarter frame.
            EXPECT_EQ(f[0].args[0], pl::gl::src_alpha);
            EXPECT_EQ(f[0].args[1], pl::gl::one_minus_src_alpha);
            // Switched off again once the quad is drawn.
            EXPECT_GT(index_of("glDisable", pl::gl::blend), index_of("glEnd"));
        }
    }
    zr_bit_free(&src);
}

TEST_F(GlCopy, PlainAndTransparentCopiesSetTheAlphaTestAndLeaveTexturingOn) {
    ZR_BITMAP src = pic::make(16, 16, 32);
    // A name other than 0 makes it visible in the log that the copy binds the source's own
    // texture.
    src.texture = 9;  // a texture made before
    for (bool transparent : {false, true}) {
        SCOPED_TRACE(transparent);
        hl::gl_clear_calls();
        (transparent ? zr_bit_copy_transp_gl : zr_bit_copy_gl)(&frame, &src, nullptr, nullptr, 0);
        std::vector<std::string> n = names();
        ASSERT_FALSE(n.empty());
        EXPECT_EQ(n[0], "glBindTexture");
        EXPECT_EQ(hl::gl_calls()[0].args[0], pl::gl::texture_2d);
        EXPECT_EQ(hl::gl_calls()[0].args[1], 9);
        EXPECT_EQ(n[1], "glEnable");
        EXPECT_EQ(hl::gl_calls()[1].args[0], pl::gl::texture_2d);
        // These two positions bracket the quad; the state changes below are judged by which side
        // of it they fall on.
        const int begin = index_of("glBegin"), end = index_of("glEnd");
        EXPECT_EQ(hl::gl_calls()[begin].args[0], pl::gl::polygon);
        if (transparent) {
            auto f = hl::gl_calls_named("glAlphaFunc");
            ASSERT_EQ(f.size(), 1u);
            // Greater than 0 drops just the fragments whose alpha is 0, the value that the
            // conversion to 32 bits gives to pixels of the transparent index.
            EXPECT_EQ(f[0].args[0], pl::gl::greater);
            EXPECT_EQ(f[0].args[1], 0);
            EXPECT_LT(index_of("glEnable", pl::gl::alpha_test), begin);
            EXPECT_GT(index_of("glDisable", pl::gl::alpha_test), end);
        } else {
            EXPECT_LT(index_of("glDisable", pl::gl::alpha_test), begin);
            // A plain copy must draw pixels of alpha 0 as well, so the alpha test may not be
            // switched on anywhere in it.
            EXPECT_EQ(index_of("glEnable", pl::gl::alpha_test), -1);
        }
        // Nothing after the quad touches texturing: it stays on, the source's texture bound.
        EXPECT_EQ(index_of("glDisable", pl::gl::texture_2d), -1);
        // A single bind means that the texture is not replaced by name 0 after the drawing.
        EXPECT_EQ(hl::gl_calls_named("glBindTexture").size(), 1u);
    }
    zr_bit_free(&src);
}

TEST_F(GlCopy, AnEightBitSourceBecomes32BitWithAlphaZeroAtItsTransparentIndex) {
    for (int i = 0; i < 256; i++) {
        // Entry i becomes (i, 255 - i, 7), so each converted pixel shows which index it came from.
        g_zr_dsp_state.palette.colors[3 * i] = static_cast<uint8_t>(i);
        g_zr_dsp_state.palette.colors[3 * i + 1] = static_cast<uint8_t>(255 - i);
        g_zr_dsp_state.palette.colors[3 * i + 2] = 7;
    }
    ZR_BITMAP src = pic::make(4, 1, 8, {3, 10, 3, 200});
    src.transparent_index = 3;
    zr_bit_copy_transp_gl(&frame, &src, nullptr, nullptr, 0);
    // The conversion happens in the source itself, which stays a 32-bit bitmap after the copy.
    ASSERT_EQ(src.bpp, 32);
    // Index 10 becomes 10, 245, 7 with alpha 255. Index 3 keeps its colour 3, 252, 7 and is marked
    // by alpha 0 alone.
    EXPECT_EQ(pic::pixels_of(src), (Bytes{3, 252, 7, 0, 10, 245, 7, 255, 3, 252, 7, 0, 200, 55, 7, 255}));
    EXPECT_EQ(src.has_transparency, 1);
    EXPECT_EQ(quad().size(), 4u);
    // With the upload switch off no texture is made: the quad uses texture name 0.
    EXPECT_EQ(src.texture, 0u);
    EXPECT_EQ(hl::gl_calls_named("glBindTexture")[0].args[1], 0);
    zr_bit_free(&src);
}

// At namespace scope because the hook lambdas below capture nothing and still have to report back
// to the test.
uint32_t g_next_name = 0;
int g_uploads = 0;
ZR_GL_TEXTURE g_uploaded;

TEST_F(GlCopy, TheUploadSwitchMakesOneTexturePerSourceThroughTheHooks) {
    g_next_name = 41;
    g_uploads = 0;
    g_zr_dsp_state.texture_upload = 1;
    // Counts up with each request, so a second allocation would hand out 42 and show up in
    // src.texture or in the binds.
    g_zr_dsp_state.gl_hooks.texture_alloc = [] { return g_next_name++; };
    g_zr_dsp_state.gl_hooks.texture_upload = [](uint32_t, const ZR_GL_TEXTURE *d) {
        g_uploads++;
        // Copied, because the description is examined only after the hook has returned.
        g_uploaded = *d;
    };
    ZR_BITMAP src = pic::make(20, 10, 8);
    zr_bit_copy_gl(&frame, &src, nullptr, nullptr, 0);
    // A different copy mode on the same source must reuse the texture: the upload count stays at
    // 1.
    zr_bit_copy_gl(&frame, &src, nullptr, nullptr, ZR_BIT_STRETCH);
    EXPECT_EQ(src.texture, 41u);
    EXPECT_EQ(g_uploads, 1);
    EXPECT_EQ(g_uploaded.width, 20);
    EXPECT_EQ(g_uploaded.height, 10);
    EXPECT_EQ(g_uploaded.bpp, 32);
    // The source began at 8 bits, so 32 bits and the same pixel pointer show that conversion comes
    // before the upload and that the source's own buffer is handed over.
    EXPECT_EQ(g_uploaded.pixels, src.pixels);
    for (const hl::GlCall &c : hl::gl_calls_named("glBindTexture")) EXPECT_EQ(c.args[1], 41);
    zr_bit_free(&src);
}

// Each case leaves no visible area or has a frame side of one pixel. Column 640 is the first one
// past the frame, and a rectangle of 16 rows starting at -16 ends just above row 0.
TEST_F(GlCopy, DegenerateFramesSourcesAndRectanglesDrawNothing) {
    const struct {
        const char *what;
        int frame_w, frame_h, src_w, src_h;
        bool dst_rect;
        ZR_BIT_RECT d;
        uint8_t flags;
    } cases[] = {
        {"frame one pixel wide", 1, 480, 16, 16, false, {}, 0},
        {"frame one pixel high", 640, 1, 16, 16, false, {}, ZR_BIT_STRETCH},
        {"empty destination rectangle", 640, 480, 16, 16, true, {0, 0, 0, 10}, 0},
        {"destination right of the frame", 640, 480, 16, 16, true, {640, 0, 16, 16}, 0},
        {"destination above the frame", 640, 480, 16, 16, true, {0, -16, 16, 16}, ZR_BIT_DOUBLE},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        hl::gl_clear_calls();
        frame.width = static_cast<int16_t>(c.frame_w);
        frame.height = static_cast<int16_t>(c.frame_h);
        // Made with 8 bits so that a conversion done before the size checks would be noticed.
        ZR_BITMAP src = pic::make(c.src_w, c.src_h, 8);
        zr_bit_copy_gl(&frame, &src, c.dst_rect ? &c.d : nullptr, nullptr, c.flags);
        EXPECT_TRUE(hl::gl_calls().empty());
        EXPECT_EQ(src.bpp, 8);  // nothing converted either
        zr_bit_free(&src);
    }
    // A source without pixels (width 0) has no texture coordinates.
    ZR_BITMAP empty{};
    // At 32 bits the source needs no conversion, and the frame gets its normal size back below, so
    // the empty source is the only reason left to draw nothing.
    empty.bpp = 32;
    frame.width = 640;
    frame.height = 480;
    zr_bit_copy_gl(&frame, &empty, nullptr, nullptr, 0);
    EXPECT_TRUE(hl::gl_calls().empty());
}

TEST_F(GlCopy, AConversionWithoutMemoryDrawsNothingAndKeepsTheSource) {
    ZR_BITMAP src = pic::make(8, 8, 8, Bytes(64, 5));
    // The failure is set after the source is made and cleared right after the copy, so it covers
    // only allocations made by the copy.
    hl::fail("crt.malloc");
    zr_bit_copy_gl(&frame, &src, nullptr, nullptr, 0);
    hl::clear_faults();
    EXPECT_EQ(src.bpp, 8);
    // The old pixels must still be there, so the 8-bit buffer may be given up only once the 32-bit
    // one has been obtained.
    EXPECT_EQ(pic::pixels_of(src), Bytes(64, 5));
    EXPECT_TRUE(quad().empty());
    zr_bit_free(&src);
}

}  // namespace
