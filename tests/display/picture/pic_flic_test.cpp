// FLIC player: every chunk type, timing on the virtual clock, looping, drawing, damaged files.
#include "display/picture/zr_flic.h"
#include "tests/display/picture/pic_support.h"
#include "tools/writers/flic.h"

namespace {

using pic::Bytes;
using writers::FlicChunk;
using writers::FlicFile;
using writers::FlicFrame;

// One player record is shared by the helpers and closed after each test, before the base fixture
// is taken down. A test that opens several animations reuses this record.
class Flic : public pic::Fixture {
  protected:
    // Zeroed, because TearDown closes it even if a test never opened anything.
    ZR_FLIC flic{};
    void TearDown() override {
        zr_flic_close(&flic);
        pic::Fixture::TearDown();
    }
    // The file bytes are a temporary that is gone when this returns, while frames are decoded
    // later, so the tests depend on the player keeping its own copy. A failed assertion ends only
    // this helper, not the calling test.
    void open(const FlicFile &f) { ASSERT_EQ(open_bytes(writers::flic_write(f)), 1); }
    int open_bytes(const Bytes &b) { return zr_flic_open_memory(&flic, b.data(), b.size(), "test.flc", 2); }
    // Copies the pixels out, because the next frame is decoded over the same buffer.
    Bytes frame() const { return Bytes(flic.pixels, flic.pixels + flic.size); }
};

FlicFrame frame_of(std::initializer_list<FlicChunk> chunks) {
    FlicFrame f;
    f.chunks = chunks;
    return f;
}

TEST_F(Flic, DecodesEveryChunkType) {
    // The two pictures differ in pixels 1 and 2 of the first row and in the last pixel of the
    // second, so the delta has to touch both lines.
    const Bytes start{1, 2, 3, 4, 5, 6, 7, 8};
    const Bytes after{1, 9, 9, 4, 5, 6, 7, 3};
    const uint8_t rgb[6] = {1, 2, 3, 63, 32, 0};
    FlicFile f;
    f.width = 4, f.height = 2;
    // The order matters: delta frames change only some pixels and build on the frame before. Type
    // 16 holds raw pixels, 15 byte runs, 13 clears the picture, 7 and 12 are deltas, and 4 and 11
    // set colours.
    f.chunks = {
        frame_of({{4, writers::flic_color(10, 2, rgb)}, {16, start}}),
        frame_of({{7, writers::flic_delta_flc(4, 2, start.data(), after.data())}}),
        // Byte delta: from line 1, one line: a run of one, two literal bytes, a run of one.
        frame_of({{12, {1, 0, 1, 0, 3, 0, 0xFF, 0xCC, 0, 2, 0xAA, 0xBB, 0, 0xFF, 0xCC}}}),
        frame_of({{13, {}}}),
        frame_of({{15, writers::flic_brun(4, 2, after.data())}, {11, writers::flic_color(0, 2, rgb)}}),
        // Word delta with a skipped line and the last-pixel word.
        frame_of({{7, {1, 0, 0xFF, 0xFF, 0x77, 0x80, 1, 0, 0, 1, 0x55, 0x66}}}),
        frame_of({{99, {1, 2, 3}}}),  // unknown sub-chunks are passed over
    };
    open(f);
    EXPECT_EQ(flic.frames, 7);
    ASSERT_EQ(zr_flic_next_frame(&flic, 1), 1);
    EXPECT_EQ(frame(), start);
    EXPECT_EQ(flic.palette_changed, 1);
    // Type 4 colours are stored as they are: the packet starts at entry 10, so its reds land at
    // indexes 30 and 33. Type 11 carries 6-bit values, which are shifted up.
    EXPECT_EQ(flic.palette->colors[30], 1);
    EXPECT_EQ(flic.palette->colors[33], 63);
    ASSERT_EQ(zr_flic_next_frame(&flic, 1), 1);
    EXPECT_EQ(frame(), after);
    ASSERT_EQ(zr_flic_next_frame(&flic, 1), 1);
    EXPECT_EQ(frame(), (Bytes{1, 9, 9, 4, 0xCC, 0xAA, 0xBB, 0xCC}));
    ASSERT_EQ(zr_flic_next_frame(&flic, 1), 1);
    EXPECT_EQ(frame(), Bytes(8, 0));
    ASSERT_EQ(zr_flic_next_frame(&flic, 1), 1);
    EXPECT_EQ(frame(), after);
    EXPECT_EQ(flic.palette->colors[3], 252);  // 6-bit 63 << 2
    ASSERT_EQ(zr_flic_next_frame(&flic, 1), 1);
    // 0xFFFF is -1 and skips one line, and the skipped line is not part of the line count. 0x8077
    // sets the row's last pixel to 0x77, then one packet copies the word 0x55, 0x66; pixel 2 keeps
    // its 7.
    EXPECT_EQ(frame(), (Bytes{1, 9, 9, 4, 0x55, 0x66, 7, 0x77}));
    ASSERT_EQ(zr_flic_next_frame(&flic, 1), 1);
    EXPECT_EQ(flic.frame, 7);
}

TEST_F(Flic, TimingFollowsTheTickCountAcrossItsWrap) {
    FlicFile f;
    // With this magic the speed counts 1/70 seconds: 5 * 1000 / 70 gives 71 ms, rounded down.
    f.magic = 0xAF11, f.width = 1, f.height = 1, f.speed = 5;
    f.chunks = {frame_of({{16, {1}}}), frame_of({{16, {2}}})};
    open(f);
    EXPECT_EQ(flic.delay, 71u);
    // Takes the 32-bit clock close to its top, so the elapsed time comes out right only as an
    // unsigned difference. 70 ms is one short of the delay, 71 is due.
    hl::advance(0xFFFFFFF0u);
    // Passing 0 makes the call wait for the delay and return 0 while the frame is not due. The
    // other tests pass 1 to get the next frame without moving the clock.
    ASSERT_EQ(zr_flic_next_frame(&flic, 0), 1);  // the first frame comes at once
    hl::advance(70);                             // the clock wraps meanwhile
    EXPECT_EQ(zr_flic_next_frame(&flic, 0), 0);
    hl::advance(1);
    ASSERT_EQ(zr_flic_next_frame(&flic, 0), 1);
    EXPECT_EQ(frame(), Bytes{2});
    zr_flic_close(&flic);

    FlicFile c;
    c.width = 1, c.height = 1, c.speed = 0;
    c.chunks = {frame_of({{16, {1}}})};
    open(c);
    // A speed of 0 is raised to 1 ms.
    EXPECT_EQ(flic.delay, 1u);
}

TEST_F(Flic, LoopsToTheFirstFrameWithoutTheRingFrameAndSkipsPrefixes) {
    FlicFile f;
    // The header counts two frames while the file holds three. The extra one is the ring frame
    // that leads from the last picture back to the first, so the value 3 must never show.
    f.width = 1, f.height = 1, f.frames = 2;
    FlicFrame prefix;
    prefix.type = 0xF100;
    f.chunks = {prefix, frame_of({{16, {1}}}), frame_of({{16, {2}}}), frame_of({{16, {3}}})};
    open(f);
    for (int expect : {1, 2, 1, 2, 1}) {
        ASSERT_EQ(zr_flic_next_frame(&flic, 1), 1);
        EXPECT_EQ(frame(), Bytes{uint8_t(expect)});
    }
    // The counter starts again with each pass: after five calls it is 1, not 5.
    EXPECT_EQ(flic.frame, 1);
    zr_flic_rewind(&flic);
    EXPECT_EQ(flic.frame, 0);
}

TEST_F(Flic, BrokenWalksEndThePassInsteadOfLeavingTheImage) {
    // More frames in the header than in the file: play goes back to the first.
    FlicFile more;
    more.width = 1, more.height = 1, more.frames = 5;
    more.chunks = {frame_of({{16, {1}}}), frame_of({{16, {2}}})};
    open(more);
    for (int expect : {1, 2, 1}) {
        ASSERT_EQ(zr_flic_next_frame(&flic, 1), 1);
        EXPECT_EQ(frame(), Bytes{uint8_t(expect)});
    }
    // A chunk of size 0 does not stall the walk.
    Bytes b = writers::flic_write(more);
    // The second frame chunk starts behind the 128-byte file header and the first frame: 16 bytes
    // of frame header, 6 of sub-chunk header and one pixel.
    size_t second = 128 + 16 + 6 + 1;
    b[second] = b[second + 1] = b[second + 2] = b[second + 3] = 0;
    ASSERT_EQ(open_bytes(b), 1);
    ASSERT_EQ(zr_flic_next_frame(&flic, 1), 1);
    // This call meets the zero size, ends the pass and decodes the first frame again, which is why
    // the counter is 1 and not 2.
    ASSERT_EQ(zr_flic_next_frame(&flic, 1), 1);
    EXPECT_EQ(flic.frame, 1);
    EXPECT_EQ(frame(), Bytes{1});
}

TEST_F(Flic, DamagedChunksStopTheFrame) {
    struct Case {
        const char *what;
        FlicChunk chunk;
    };
    const uint8_t rgb[6] = {};
    Bytes colour_overflow = writers::flic_color(255, 2, rgb);
    // The picture is 4 by 2. Two colours from entry 255 would need entry 256; a run of 5 or a skip
    // of 3 plus 6 bytes passes column 4; 0xFE asks for two literals where one byte is left; the
    // word delta skips 3 and writes 2; 0xFFF0 skips 16 lines.
    const Case cases[] = {
        {"colours past entry 255", {4, colour_overflow}},
        {"colour packet cut short", {4, {1, 0, 0, 5, 1, 2}}},
        {"byte run past the row", {15, {1, 5, 7, 1, 2, 7}}},
        {"literal run past the data", {15, {1, 0xFE, 7}}},
        {"copy shorter than the frame", {16, {1, 2, 3}}},
        {"byte delta below the last line", {12, {5, 0, 1, 0, 0}}},
        {"byte delta past the row", {12, {0, 0, 1, 0, 1, 3, 6, 1, 2, 3, 4, 5, 6}}},
        {"word delta past the row", {7, {1, 0, 1, 0, 3, 1, 1, 2}}},
        {"word delta skips below the image", {7, {1, 0, 0xF0, 0xFF, 0, 0}}},
    };
    for (const Case &c : cases) {
        FlicFile f;
        f.width = 4, f.height = 2;
        f.chunks = {frame_of({c.chunk})};
        open(f);
        EXPECT_EQ(zr_flic_next_frame(&flic, 1), 0) << c.what;
        zr_flic_close(&flic);
    }
    // A sub-chunk whose size runs past its frame.
    FlicFile f;
    f.width = 4, f.height = 2;
    f.chunks = {frame_of({{13, {}}})};
    Bytes b = writers::flic_write(f);
    // This is the low byte of the sub-chunk size. 200 is far more than the 6 bytes the frame has
    // for it.
    b[128 + 16] = 200;
    ASSERT_EQ(open_bytes(b), 1);
    EXPECT_EQ(zr_flic_next_frame(&flic, 1), 0);
}

TEST_F(Flic, OpenChecksModeHeaderAndSizeAndReopensCleanly) {
    FlicFile f;
    f.width = 2, f.height = 2;
    f.chunks = {frame_of({{13, {}}})};
    Bytes good = writers::flic_write(f);
    // Mode 3 is refused although the file is good; 1 and 2 are the modes the tests open with.
    EXPECT_EQ(zr_flic_open_memory(&flic, good.data(), good.size(), "a", 3), 0);
    EXPECT_EQ(zr_flic_open_memory(&flic, good.data(), 100, "a", 1), 0);
    Bytes magic = good;
    // Bytes 4 and 5 hold the magic, and byte 8 below is the low byte of the width, which turns 2
    // into 0.
    magic[5] = 0;
    EXPECT_EQ(open_bytes(magic), 0);
    Bytes empty = good;
    empty[8] = 0;
    EXPECT_EQ(open_bytes(empty), 0);
    EXPECT_EQ(flic.pixels, nullptr);
    pic::write_bytes("anim.flc", good);
    ASSERT_EQ(zr_flic_open(&flic, "anim.flc", 2), 1);
    ASSERT_EQ(zr_flic_open(&flic, "anim.flc", 1), 1);  // the first opening is released
    EXPECT_STREQ(flic.name, "anim.flc");
    EXPECT_EQ(zr_flic_open(&flic, "missing.flc", 1), 0);
    // A failed open has also dropped the animation that was open before; the record does not fall
    // back to it.
    EXPECT_EQ(flic.pixels, nullptr);

    // A record that was never opened may hold anything: it is cleared, not closed, and a closed
    // record opens again without releasing anything twice.
    for (std::uint8_t fill : {0x00, 0x5A, 0xFF}) {
        SCOPED_TRACE(int(fill));
        ZR_FLIC junk;
        std::memset(&junk, fill, sizeof junk);
        // No field can tell an open record from leftover bytes by being non-null, so garbage
        // pointers must not be released here.
        ASSERT_EQ(zr_flic_open(&junk, "anim.flc", 2), 1);
        EXPECT_EQ(junk.frame, 0);
        EXPECT_EQ(zr_flic_next_frame(&junk, 1), 1);
        zr_flic_close(&junk);
        ASSERT_EQ(zr_flic_open(&junk, "anim.flc", 2), 1);
        zr_flic_close(&junk);
        // Overwriting the record loses nothing, since it was closed just before.
        std::memset(&junk, fill, sizeof junk);
        EXPECT_EQ(zr_flic_open(&junk, "missing.flc", 2), 0);
        EXPECT_EQ(junk.pixels, nullptr);
    }
}

TEST_F(Flic, DrawCentresAtTheTargetSizeAndStretchesOtherwise) {
    FlicFile f;
    f.width = 320, f.height = 200;
    Bytes px(320 * 200, 4);
    // One odd pixel in the top left corner shows where the picture was placed and how far it was
    // stretched.
    px[0] = 8;
    f.chunks = {frame_of({{16, px}})};
    open(f);
    ASSERT_EQ(zr_flic_next_frame(&flic, 1), 1);
    ZR_BITMAP same = pic::make(320, 200, 8), big = pic::make(640, 480, 8);
    zr_flic_draw(&flic, &same, 2);
    EXPECT_EQ(pic::pixels_of(same), px);
    zr_flic_draw(&flic, &big, 2);
    EXPECT_EQ(big.pixels[0], 8);
    // From 320 by 200 to 640 by 480 each pixel becomes 2 wide and at least 2 high, so the corner
    // also covers row 1, column 1, while row 2, column 2 already shows its neighbour.
    EXPECT_EQ(big.pixels[641], 8);
    EXPECT_EQ(big.pixels[2 * 640 + 2], 4);
    EXPECT_EQ(big.pixels[640 * 480 - 1], 4);
    ZR_BITMAP centred = pic::make(640, 480, 8);
    zr_flic_draw(&flic, &centred, 1);
    // The margins are (640 - 320) / 2 = 160 columns and (480 - 200) / 2 = 140 rows.
    EXPECT_EQ(centred.pixels[140 * 640 + 160], 8);
    EXPECT_EQ(centred.pixels[0], 0);
    zr_flic_clear(&flic);
    EXPECT_EQ(frame(), Bytes(320 * 200, 0));
    for (ZR_BITMAP *b : {&same, &big, &centred}) zr_bit_free(b);
}

}  // namespace
