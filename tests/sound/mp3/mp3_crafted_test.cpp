// Crafted frames: what the encoder never writes (intensity stereo, mixed blocks, overruns, other
// layers and formats), and the stream's handling of damaged and cut streams.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "sound/mp3/mp3_internal.h"
#include "tests/sound/mp3/mp3_support.h"
#include "tools/writers/mp3_frame.h"

namespace {

using writers::Mp3Bits;
using writers::Mp3Frame;
using writers::Mp3Granule;

// Appends the code of (x, y) in table selection t, its linbits and signs.
void put_pair(Mp3Bits &b, int t, int x, int y) {
    // Several table selections can share one code list and differ only in linbits, so the code and
    // the linbits are looked up separately.
    int code_table = mp3_huffman_code_table[t];
    int linbits = mp3_huffman_linbits[t];
    int ax = std::abs(x), ay = std::abs(y);
    // With linbits, 15 in the code is an escape: a magnitude of 20 is sent as code 15 and then 5
    // in the linbits. Exactly 15 still needs linbits, holding 0. Without linbits the magnitude
    // goes unclipped and must be in the list.
    int cx = linbits && ax > 15 ? 15 : ax, cy = linbits && ay > 15 ? 15 : ay;
    // Selection 0 spends no bits at all, so whatever pair is asked for, nothing is written.
    if (code_table == 0) return;
    const Mp3HuffmanCodeList &list = mp3_huffman_code_lists[code_table];
    for (int i = 0; i < list.count; ++i) {
        const Mp3HuffmanCode &c = list.codes[i];
        if (c.x != cx || c.y != cy) continue;
        b.put(c.code, c.length);
        // The order is fixed by the format: code, x linbits, x sign, y linbits, y sign. A zero
        // value has no sign bit, and writing one would shift every later code.
        if (linbits && cx == 15) b.put(uint32_t(ax - 15), linbits);
        if (ax) b.put(x < 0, 1);
        if (linbits && cy == 15) b.put(uint32_t(ay - 15), linbits);
        if (ay) b.put(y < 0, 1);
        return;
    }
    ADD_FAILURE() << "no code for " << x << "," << y << " in table " << t;
}

// Big-values lines 0..2n-1 with the values given (the rest 0), every region with table t.
void put_lines(Mp3Granule &g, const std::vector<int> &lines, int t) {
    // The field counts pairs, so an odd number of lines is rounded up and the last pair gets a 0
    // as its second value. Ten lines give 5.
    g.big_values = uint32_t((lines.size() + 1) / 2);
    g.table_select[0] = g.table_select[1] = g.window_switching ? uint32_t(t) : uint32_t(t);
    // A granule with window switching has two regions and no third table. The caller must
    // therefore set window_switching before calling, as mixed_frame does. Scalefactor bits also
    // have to be in main_data first, since the pairs are appended after them.
    if (!g.window_switching) g.table_select[2] = uint32_t(t);
    for (size_t i = 0; i < lines.size(); i += 2)
        put_pair(g.main_data, t, lines[i], i + 1 < lines.size() ? lines[i + 1] : 0);
}

std::vector<int> one_line(int at, int value, int count) {
    std::vector<int> v(size_t(count), 0);
    v[size_t(at)] = value;
    return v;
}

std::vector<uint8_t> join(const std::vector<Mp3Frame> &frames) {
    std::vector<uint8_t> out;
    for (const Mp3Frame &f : frames) {
        std::vector<uint8_t> b = writers::mp3_frame_write(f);
        out.insert(out.end(), b.begin(), b.end());
    }
    return out;
}

// Owns the one open stream of a test. A test that opens several closes each one itself, then sets
// s to null or to the next stream, so that TearDown does not close the same stream twice.
struct Crafted : testing::Test {
    MP3_STREAM *s = nullptr;
    void TearDown() override { mp3_close(s); }
    // Opens the image and decodes its first frame; the working areas then hold the last granule.
    int decode_first(const std::vector<uint8_t> &image, int out_channels = 2, uint32_t rate = 44100) {
        ZR_SOUND_FORMAT fmt = mp3t::format(16, out_channels, rate);
        s = mp3_open_image(image.data(), int(image.size()), 1, &fmt);
        EXPECT_NE(s, nullptr);
        if (!s) return -99;
        EXPECT_EQ(mp3_find_frame(s), 0);
        // A protection bit of 0 means that a CRC follows the header. It has to be read before the
        // frame is decoded, or its two bytes would be taken for side information.
        if (s->header.protection == 0) mp3_read_crc(s);
        return mp3_decode_frame(s);
    }
    // Output bytes of each frame of the image, -1 for a frame that cannot be decoded.
    std::vector<int> per_frame(const std::vector<uint8_t> &image) {
        ZR_SOUND_FORMAT fmt = mp3t::format(16, 2, 44100);
        s = mp3_open_image(image.data(), int(image.size()), 1, &fmt);
        std::vector<int> out;
        if (!s) return out;
        while (mp3_find_frame(s) == 0) {
            // Clearing pending before each decode makes its value afterwards the byte count of
            // this frame alone. A full 44.1 kHz frame is 1152 x 2 channels x 2 bytes = 4608, and 0
            // means a frame consumed without output.
            s->pending = 0;
            if (s->header.protection == 0) mp3_read_crc(s);
            out.push_back(mp3_decode_frame(s) ? -1 : s->pending);
        }
        return out;
    }
};

Mp3Frame stereo_frame(uint32_t mode_extension) {
    Mp3Frame f;
    // Mode 1 is joint stereo, where the extension's bit 0 turns on intensity stereo and bit 1
    // mid/side. Callers pass 1 or 2 to test one tool alone, or 0 for neither.
    f.mode = 1;
    f.mode_extension = mode_extension;
    return f;
}

// The decoder raises magnitudes to the power 4/3, so a coded 3 becomes about 4.327. The expected
// values below apply no further gain to it.
const float k43_3 = float(std::pow(3.0, 4.0 / 3.0));

TEST_F(Crafted, MidSideOnlyGivesSumAndDifferenceOverRootTwo) {
    Mp3Frame f = stereo_frame(2);
    // Both granules carry the same lines because mp3_work keeps only the last one decoded.
    for (int gr = 0; gr < 2; ++gr) {
        put_lines(f.gr[gr][0], one_line(8, 3, 10), 15);
        put_lines(f.gr[gr][1], one_line(8, 1, 10), 15);
    }
    ASSERT_EQ(decode_first(join({f})), 0);
    EXPECT_NEAR(mp3_work.xr[0][8], (k43_3 + 1) * 0.707107f, 1e-4);
    EXPECT_NEAR(mp3_work.xr[1][8], (k43_3 - 1) * 0.707107f, 1e-4);
}

TEST_F(Crafted, Mpeg1IntensityPositions) {
    const double pi = 3.14159265358979323846;
    // Positions 0 to 6 divide the left channel's line between both outputs; 7 marks a band without
    // intensity, which leaves left whole and right at zero.
    for (int pos = 0; pos <= 7; ++pos) {
        SCOPED_TRACE(pos);
        Mp3Frame f = stereo_frame(1);
        for (int gr = 0; gr < 2; ++gr) {
            put_lines(f.gr[gr][0], one_line(8, 3, 10), 15);
            Mp3Granule &r = f.gr[gr][1];
            r.scalefac_compress = 4;  // slen1 3, slen2 0
            for (int b = 0; b < 11; ++b) r.main_data.put(b == 2 ? uint32_t(pos) : 7u, 3);
        }
        ASSERT_EQ(decode_first(join({f})), 0);
        // The right channel's share, written with sine and cosine because the tangent has no
        // finite value at position 6. Position 0 gives 1 (all right), 3 gives 0.5 and 6 gives 0
        // (all left).
        double ratio =
            pos < 7 ? std::cos(pos * pi / 12) / (std::cos(pos * pi / 12) + std::sin(pos * pi / 12)) : 0.0;
        EXPECT_NEAR(mp3_work.xr[0][8], k43_3 * (1 - ratio), 1e-4);
        EXPECT_NEAR(mp3_work.xr[1][8], k43_3 * ratio, 1e-4);
        // Closed inside the loop, since the next decode_first overwrites s.
        mp3_close(s);
        s = nullptr;
    }
}

TEST_F(Crafted, Mpeg2IntensityOddAndEvenPositionsAtBothScales) {
    for (int scale = 0; scale < 2; ++scale) {
        for (int pos : {0, 1, 2, 3, 6, 9}) {
            SCOPED_TRACE(scale * 100 + pos);
            Mp3Frame f = stereo_frame(1);
            f.id = 0;
            f.bitrate_index = 8;  // 64 kbit/s, 22.05 kHz: 21 header bytes, stereo, no CRC
            put_lines(f.gr[0][0], one_line(7, 3, 8), 15);
            Mp3Granule &r = f.gr[0][1];
            r.scalefac_compress = (144u << 1) | uint32_t(scale);  // slen 4, 0, 0: 7 bands of 4 bits
            for (int b = 0; b < 7; ++b) r.main_data.put(b == 1 ? uint32_t(pos) : 15u, 4);
            ASSERT_EQ(decode_first(join({f}), 2, 22050), 0);
            // The integer division makes positions 1 and 2 share one step: 0, 1, 2, 3, 6, 9 give
            // exponents 0, 1, 1, 2, 3, 5. Position 3 at scale 1 gives 2^(-0.5 x 2) = 0.5.
            double k = std::pow(2.0, -(scale ? 0.5 : 0.25) * ((pos + 1) / 2));
            // An odd position attenuates the left channel and an even one the right, while the
            // other channel keeps the full value.
            double left = pos & 1 ? k43_3 * k : k43_3;
            double right = pos & 1 ? k43_3 : k43_3 * k;
            EXPECT_NEAR(mp3_work.xr[0][7], left, 1e-4);
            EXPECT_NEAR(mp3_work.xr[1][7], right, 1e-4);
            mp3_close(s);
            s = nullptr;
        }
    }
}

Mp3Frame mixed_frame(int mode) {
    Mp3Frame f;
    f.mode = uint32_t(mode);
    f.protection = 0;  // mono with CRC: 23 header bytes
    for (int gr = 0; gr < 2; ++gr) {
        for (int ch = 0; ch < (mode == 3 ? 1 : 2); ++ch) {
            Mp3Granule &g = f.gr[gr][ch];
            // These fields are set before put_lines, which reads window_switching to decide how
            // many tables to fill.
            g.window_switching = 1;
            g.block_type = 2;
            g.mixed = 1;
            std::vector<int> v(38, 0);
            v[4] = 2;
            v[36] = 3;
            put_lines(g, v, 15);
        }
    }
    return f;
}

TEST_F(Crafted, MixedBlockKeepsItsLongPartAndReordersItsShortPart) {
    ASSERT_EQ(decode_first(join({mixed_frame(3)})), 0);
    EXPECT_NEAR(mp3_work.xr[0][4], std::pow(2.0, 4.0 / 3.0), 1e-4);
    EXPECT_NEAR(mp3_work.xr[0][36], k43_3, 1e-4);  // short band 3, window 0, frequency 12
}

TEST_F(Crafted, MixedBlockPlaysWhenDownmixed) {
    // Two mixed channels into one output channel: only the fact that output appears is checked,
    // not its values.
    ASSERT_EQ(decode_first(join({mixed_frame(0)}), 1), 0);
    EXPECT_GT(s->pending, 0);
}

TEST_F(Crafted, Count1AtLine574StoresNothingPastTheLastLine) {
    Mp3Frame f;
    for (int gr = 0; gr < 2; ++gr) {
        Mp3Granule &g = f.gr[gr][0];
        g.big_values = 287;  // table 0: no bits
        const Mp3HuffmanCode &quad = mp3_huffman_code_lists[MP3_COUNT1_A].codes[15];
        ASSERT_EQ(quad.x, 15);
        g.main_data.put(quad.code, quad.length);
        g.main_data.put(0b0101, 4);  // signs: +, -, +, -
    }
    ASSERT_EQ(decode_first(join({f})), 0);
    EXPECT_EQ(mp3_work.lines[0], 576);
    EXPECT_EQ(mp3_work.spectrum[0][574], 1);
    EXPECT_EQ(mp3_work.spectrum[0][575], -1);
}

TEST_F(Crafted, RegionCountsAndBigValuesBeyondTheGranuleStayInside) {
    struct Case {
        uint32_t region0, region1, big_values;
    };
    // 288 pairs fill the 576 lines exactly, while 511 would need 1022. Region counts 15 and 7
    // stand for 16 + 8 = 24 bands, more than the 22 of a long block. The third case has ordinary
    // regions with too many pairs.
    for (Case c : {Case{15, 7, 288}, Case{15, 7, 511}, Case{3, 2, 511}}) {
        SCOPED_TRACE(c.big_values * 100 + c.region0);
        Mp3Frame f;
        f.bitrate_index = 14;
        for (int gr = 0; gr < 2; ++gr) {
            Mp3Granule &g = f.gr[gr][0];
            g.region0_count = c.region0;
            g.region1_count = c.region1;
            g.big_values = c.big_values;
            g.table_select[0] = g.table_select[1] = g.table_select[2] = 1;
            for (int i = 0; i < 287; ++i) g.main_data.put(1, 1);  // (0, 0)
            g.main_data.put(0b001, 3);                            // (0, 1)
            g.main_data.put(1, 1);                                // sign: line 575 is -1
        }
        ASSERT_EQ(decode_first(join({f})), 0);
        EXPECT_EQ(mp3_work.lines[0], 576);
        EXPECT_EQ(mp3_work.spectrum[0][575], -1);
        mp3_close(s);
        s = nullptr;
    }
}

TEST_F(Crafted, FramesWithoutTheBytesTheyPointBackToGiveNoOutput) {
    // 144 x 32000 / 44100 gives 104 bytes; less 4 of header and 17 of side information, 83 remain.
    Mp3Frame priming;  // 32 kbit/s mono: 83 bytes of main data a frame
    priming.bitrate_index = 1;
    priming.main_data_begin = 50;
    Mp3Frame plain = priming;
    plain.main_data_begin = 0;
    Mp3Frame cut = plain;
    cut.main_data_begin = 300;
    // The first frame points before the stream's start, the third further back than the stream
    // holds: both are consumed without output.
    std::vector<int> got = per_frame(join({priming, plain, cut, plain, cut}));
    // Frames without output still add their 83 bytes. The third frame finds 2 x 83 = 166 bytes,
    // fewer than the 300 it needs; the fifth finds 4 x 83 = 332 and plays.
    EXPECT_EQ(got, (std::vector<int>{0, 4608, 0, 4608, 4608}));
}

TEST_F(Crafted, ATruncatedLastFrameEndsTheStream) {
    std::vector<uint8_t> image = join({Mp3Frame(), Mp3Frame()});
    // Of the second frame's 417 bytes 217 remain: its header is found, but decoding fails, which
    // per_frame records as -1.
    image.resize(image.size() - 200);
    std::vector<int> got = per_frame(image);
    EXPECT_EQ(got, (std::vector<int>{4608, -1}));
}

TEST_F(Crafted, ALayerIIFrameMidStreamEndsOrRestartsTheStream) {
    Mp3Frame layer2;
    // The field holds the raw header code, which runs backwards: 1 is Layer III, 2 Layer II and 3
    // Layer I.
    layer2.layer = 2;
    std::vector<uint8_t> image = join({Mp3Frame(), Mp3Frame(), layer2, Mp3Frame()});
    ZR_SOUND_FORMAT fmt = mp3t::format(16, 2, 44100);
    // Room for five frames where two can play, so the read has to run into the Layer II header.
    std::vector<uint8_t> buf(4608 * 5);
    s = mp3_open_image(image.data(), int(image.size()), 1, &fmt);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(mp3_read(s, buf.data(), int(buf.size())), 0);  // two frames, then silence
    mp3_close(s);
    s = mp3_open_image(image.data(), int(image.size()), 3, &fmt);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(mp3_read(s, buf.data(), int(buf.size())), 1);  // restarts at the first frame
}

TEST_F(Crafted, FirstFramesThatAreRefused) {
    struct Case {
        const char *what;
        int search;
    };
    Mp3Frame mpeg25;
    mpeg25.sync = 0xFFE;
    mpeg25.id = 0;
    Mp3Frame layer1;
    layer1.layer = 3;
    layer1.protection = 0;
    Mp3Frame free_format;
    free_format.bitrate_index = 0;
    Mp3Frame layer2;
    layer2.layer = 2;
    // The last value is what mp3_find_frame returns for the header. It is 0 for Layer II: the
    // search accepts that header, and the refusal comes from opening the stream.
    const std::pair<Mp3Frame, Case> cases[] = {{mpeg25, {"MPEG-2.5", MP3_FRAME_MPEG25}},
                                               {layer1, {"Layer I", MP3_FRAME_LAYER1}},
                                               {free_format, {"free format", MP3_FRAME_FREE_FORMAT}},
                                               {layer2, {"Layer II", 0}}};
    ZR_SOUND_FORMAT fmt = mp3t::format(16, 2, 44100);
    for (const auto &[frame, c] : cases) {
        SCOPED_TRACE(c.what);
        // A playable frame follows each refused one, so a null result shows that opening does not
        // search on past the first header.
        std::vector<uint8_t> image = join({frame, Mp3Frame()});
        EXPECT_EQ(mp3_open_image(image.data(), int(image.size()), 1, &fmt), nullptr);
        // The search itself: a fresh stream over the same bytes.
        MP3_STREAM *probe = mp3_open_image(join({Mp3Frame()}).data(), 417, 1, &fmt);
        ASSERT_NE(probe, nullptr);
        MP3_MEM_SOURCE *src = static_cast<MP3_MEM_SOURCE *>(probe->source);
        ASSERT_GE(src->end - src->start, 4);
        std::memcpy(src->start, image.data(), 4);
        EXPECT_EQ(mp3_find_frame(probe), c.search);
        mp3_close(probe);
    }
}

TEST_F(Crafted, JunkAndAnId3v2TagBeforeTheFirstFrameArePassedOver) {
    Mp3Frame real;
    real.bitrate_index = 9;
    Mp3Frame lookalike;  // a valid Layer III header with another bitrate, inside the tag
    lookalike.bitrate_index = 5;
    std::vector<uint8_t> look = writers::mp3_frame_write(lookalike);
    std::vector<uint8_t> body = {0xFF, 0xE2, 0x10, 0x00,
                                 0xFF, 0xFE, 0x00, 0x00};  // MPEG-2.5 and Layer I look-alikes
    body.insert(body.end(), look.begin(), look.begin() + 8);
    // The tag size is stored with 7 bits to a byte. The body is 16 bytes long, so the last byte
    // holds it all.
    std::vector<uint8_t> image = {'I', 'D', '3', 3, 0, 0, 0, 0, 0, uint8_t(body.size())};
    image.insert(image.end(), body.begin(), body.end());
    for (int i = 0; i < 5; ++i) image.push_back(0xFF);  // FF FF is never a header
    image.push_back(0x12);
    std::vector<uint8_t> frame = writers::mp3_frame_write(real);
    image.insert(image.end(), frame.begin(), frame.end());
    ASSERT_EQ(decode_first(image), 0);
    // Index 5 here would mean that the header inside the tag had been taken for the first frame.
    EXPECT_EQ(s->header.bitrate_index, 9u);
    // Without the tag, junk before the first frame: sliding passes over the look-alikes.
    std::vector<uint8_t> junk = {0x00, 0xFF, 0xE2, 0x10, 0x00, 0xFF, 0xFE, 0x00, 0x00, 0xFF, 0xFF, 0xFF};
    junk.insert(junk.end(), frame.begin(), frame.end());
    mp3_close(s);
    s = nullptr;
    ZR_SOUND_FORMAT fmt = mp3t::format(16, 2, 44100);
    s = mp3_open_image(junk.data(), int(junk.size()), 1, &fmt);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(mp3_find_frame(s), 0);
    EXPECT_EQ(s->header.bitrate_index, 9u);
}

TEST_F(Crafted, AnId3v2TagWhoseSizeLeadsToNoFrameIsSearchedFromJustAfterItsHeader) {
    const std::vector<uint8_t> frames = join({Mp3Frame(), Mp3Frame(), Mp3Frame()});
    struct Case {
        const char *what;
        uint32_t size;  // the tag's stated size
    } cases[] = {
        {"a size past the file", 0x0FFFFFFF},
        {"a size into the last frame, nothing after it", uint32_t(frames.size() - 100)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> image = {'I', 'D', '3', 4, 0, 0};
        // Seven bits to a byte, highest first: 1151 becomes 0, 0, 8, 127.
        for (int shift : {21, 14, 7, 0}) image.push_back(uint8_t((c.size >> shift) & 0x7F));
        image.insert(image.end(), frames.begin(), frames.end());
        // All three frames must play, so the search has to resume at offset 10, right after the
        // tag header.
        EXPECT_EQ(per_frame(image), (std::vector<int>{4608, 4608, 4608}));
        mp3_close(s);
        s = nullptr;
    }
}

TEST_F(Crafted, FrameLengthsAndHeaderSizes) {
    Mp3Frame f;
    // 144 x 128000 / 44100 = 417.96, cut to 417; padding adds one byte.
    EXPECT_EQ(writers::mp3_frame_length(f), 417);
    f.padding = 1;
    EXPECT_EQ(writers::mp3_frame_length(f), 418);
    Mp3Frame mono_crc;
    mono_crc.protection = 0;
    EXPECT_EQ(4 + 2 + writers::mp3_frame_side_bytes(mono_crc), 23);
    Mp3Frame mpeg2 = stereo_frame(0);
    mpeg2.id = 0;
    EXPECT_EQ(4 + writers::mp3_frame_side_bytes(mpeg2), 21);
    // Back to back, 417 and 418 bytes: both found and decoded.
    Mp3Frame a, b;
    b.padding = 1;
    // The third frame starts at 417 + 418 = 835, so ignoring the padding bit would put the decoder
    // one byte off.
    EXPECT_EQ(per_frame(join({a, b, a})), (std::vector<int>{4608, 4608, 4608}));
}

}  // namespace
