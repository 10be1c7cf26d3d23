// Scale factors and the Huffman-coded spectrum of one granule and channel.
#include <cstring>

#include "sound/mp3/mp3_internal.h"

namespace {

const int kMask = MP3_RING_BYTES * 8 - 1;

// The masked difference stays right when the reader has wrapped: from 32760 to 10 is 18 bits. It
// holds for distances below the ring's 32768 bits.
int used_since(const MP3_STREAM *stream, int start) {
    return (stream->reservoir_bit - start) & kMask;
}

// Returns the bits read, which mp3_decode_spectrum takes off part2_3_length. Granule 0 must be
// read before granule 1, which may copy its factors.
int read_mpeg1(MP3_STREAM *stream, MP3_SIDE_INFO *side, int gr, int ch) {
    const MP3_GRANULE_INFO &g = side->gr[gr][ch];
    Mp3ScaleFactors &sf = mp3_work.sf[gr][ch];
    int slen1 = mp3_slen[g.scalefac_compress & 15][0];
    int slen2 = mp3_slen[g.scalefac_compress & 15][1];
    int bits = 0;
    if (g.window_switching_flag && g.block_type == 2) {
        int first_short = 0;
        if (g.mixed_block_flag) {
            for (int b = 0; b < 8; ++b) sf.l[b] = uint8_t(mp3_get_bits(stream, slen1));
            bits += 8 * slen1;
            // The eight long bands cover the same lines as short bands 0 to 2, so the short ones
            // start at 3.
            first_short = 3;
        }
        for (int b = first_short; b < 12; ++b) {
            int len = b < 6 ? slen1 : slen2;
            for (int w = 0; w < 3; ++w) sf.s[b][w] = uint8_t(mp3_get_bits(stream, len));
            bits += 3 * len;
        }
        // Band 12 has no factor in the stream. It is set to zero because the work area still holds
        // the values of earlier frames.
        for (int w = 0; w < 3; ++w) sf.s[12][w] = 0;
    } else {
        static const int group_start[5] = {0, 6, 11, 16, 21};
        for (int group = 0; group < 4; ++group) {
            int len = group < 2 ? slen1 : slen2;
            for (int b = group_start[group]; b < group_start[group + 1]; ++b) {
                // A shared group is copied from granule 0 and takes no bits from the stream, so
                // bits does not grow here.
                if (gr == 1 && side->scfsi[ch][group]) {
                    sf.l[b] = mp3_work.sf[0][ch].l[b];
                } else {
                    sf.l[b] = uint8_t(mp3_get_bits(stream, len));
                    bits += len;
                }
            }
        }
        sf.l[21] = 0;
    }
    return bits;
}

// Splits scalefac_compress into up to four field widths, reads the values into one flat list, then
// deals them out to long or short bands. It also sets preflag in the side information, since
// MPEG-2 streams carry no bit for it.
int read_mpeg2(MP3_STREAM *stream, MP3_SIDE_INFO *side, int gr, int ch) {
    MP3_GRANULE_INFO &g = side->gr[gr][ch];
    Mp3ScaleFactors &sf = mp3_work.sf[gr][ch];
    int sfc = int(g.scalefac_compress);
    int slen[4] = {0, 0, 0, 0};
    int which;
    g.preflag = 0;
    sf.intensity_scale = 0;
    // For an intensity-coded right channel the lowest bit is the intensity scale, and only the
    // upper eight bits choose the widths.
    if (ch == 1 && (stream->header.mode_extension & 1)) {
        sf.intensity_scale = uint8_t(sfc & 1);
        int c = sfc >> 1;
        if (c < 180) {
            which = 3;
            // Mixed-radix digits: scalefac_compress 300 gives c = 150, hence widths 4, 1 and 0.
            slen[0] = c / 36, slen[1] = (c % 36) / 6, slen[2] = (c % 36) % 6;
        } else if (c < 244) {
            which = 4;
            c -= 180;
            slen[0] = (c % 64) >> 4, slen[1] = (c % 16) >> 2, slen[2] = c % 4;
        } else {
            which = 5;
            c -= 244;
            slen[0] = c / 3, slen[1] = c % 3;
        }
    } else if (sfc < 400) {
        which = 0;
        // For example 250 splits into 15 and 10, which gives widths 3, 0, 2 and 2.
        slen[0] = (sfc >> 4) / 5, slen[1] = (sfc >> 4) % 5, slen[2] = (sfc % 16) >> 2, slen[3] = sfc % 4;
    } else if (sfc < 500) {
        which = 1;
        sfc -= 400;
        slen[0] = (sfc >> 2) / 5, slen[1] = (sfc >> 2) % 5, slen[2] = sfc % 4;
    } else {
        which = 2;
        sfc -= 500;
        // The field has 9 bits, so the remainder is at most 11 and the widths at most 3 and 2.
        slen[0] = sfc / 3, slen[1] = sfc % 3;
        g.preflag = 1;
    }
    int kind = 0;
    if (g.window_switching_flag && g.block_type == 2) kind = g.mixed_block_flag ? 2 : 1;
    // The row depends on the range chosen above and on the block kind: 0 long, 1 short, 2 mixed.
    const uint8_t *counts = mp3_mpeg2_band_counts[which][kind];
    uint8_t values[54], maxes[54];
    int n = 0, bits = 0;
    for (int p = 0; p < 4; ++p) {
        for (int i = 0; i < counts[p] && n < 54; ++i, ++n) {
            values[n] = uint8_t(mp3_get_bits(stream, slen[p]));
            // The largest value the field can hold is kept beside each value: 7 for three bits, 0
            // for an empty field.
            maxes[n] = uint8_t((1 << slen[p]) - 1);
            bits += slen[p];
        }
    }
    // Bands the list does not reach must read as zero, not as what an earlier granule left there.
    std::memset(sf.l, 0, sizeof sf.l);
    std::memset(sf.s, 0, sizeof sf.s);
    std::memset(sf.is_max_l, 0, sizeof sf.is_max_l);
    std::memset(sf.is_max_s, 0, sizeof sf.is_max_s);
    int k = 0;
    if (kind == 0) {
        for (int b = 0; b < 21 && k < n; ++b, ++k) sf.l[b] = values[k], sf.is_max_l[b] = maxes[k];
        // The last band has no value of its own: its factor stays 0 and it takes the maximum of
        // the band below. Short band 12 is treated the same way.
        sf.is_max_l[21] = sf.is_max_l[20];
    } else {
        int first_short = 0;
        if (kind == 2) {
            // Mixed blocks have six long bands here, against eight in read_mpeg1, and the short
            // bands again start at 3.
            for (int b = 0; b < 6 && k < n; ++b, ++k) sf.l[b] = values[k], sf.is_max_l[b] = maxes[k];
            first_short = 3;
        }
        for (int b = first_short; b < 12; ++b) {
            for (int w = 0; w < 3 && k < n; ++w, ++k) sf.s[b][w] = values[k], sf.is_max_s[b] = maxes[k];
        }
        sf.is_max_s[12] = sf.is_max_s[11];
    }
    return bits;
}

}  // namespace

int mp3_read_scale_factors(MP3_STREAM *stream, MP3_SIDE_INFO *side, int granule, int channel) {
    return stream->header.ID ? read_mpeg1(stream, side, granule, channel)
                             : read_mpeg2(stream, side, granule, channel);
}

// Table words are sorted and hold the code left-aligned in the top 19 bits, its length in bits 8
// to 12, x in bits 4 to 7 and y in bits 0 to 3. The top four peeked bits pick a first guess, and a
// binary search within that group follows if it fails. Stream bits are consumed only on a match.
int mp3_huffman_pair(MP3_STREAM *stream, int table, int *x, int *y) {
    const Mp3HuffmanTable &h = mp3_huffman[table];
    uint32_t peek = mp3_peek_bits(stream, 19);
    int g = int(peek >> 15);
    int i = h.index[g];
    uint32_t w = i < h.count ? h.words[i] : 0xFFFFFFFFu;
    int len = (w >> 8) & 31;
    // The count test must come first: the all-ones filler word has length 31, which would make the
    // shift counts negative.
    if (i >= h.count || ((w >> 13) >> (19 - len)) != (peek >> (19 - len))) {
        // The largest word not above the peeked bits is the only one that can match.
        int lo = h.index[g], hi = h.index[g + 1];
        // The 13 low bits are set so that a word whose code equals the peeked bits never compares
        // as larger because of its length or values.
        uint32_t key = (peek << 13) | 0x1FFF;
        while (hi - lo > 1) {
            int mid = (lo + hi) / 2;
            if (h.words[mid] <= key)
                lo = mid;
            else
                hi = mid;
        }
        if (lo >= h.count) return -1;
        w = h.words[lo];
        len = (w >> 8) & 31;
        // The search can end on a word that is still above the key or only a near neighbour, so
        // the code's own bits are compared again.
        if (w > key || ((w >> 13) >> (19 - len)) != (peek >> (19 - len))) return -1;
    }
    mp3_skip_bits(stream, len);
    *x = int((w >> 4) & 15);
    *y = int(w & 15);
    return len;
}

// Pattern bits 8, 4, 2 and 1 stand for the four lines in order, and one sign bit follows for each
// that is set. Pattern 5 gives 0, ±1, 0, ±1 and returns 2.
int mp3_count1_quad(MP3_STREAM *stream, int pattern, int out[4]) {
    int signs = 0;
    for (int i = 0; i < 4; ++i) {
        if (pattern & (8 >> i)) {
            out[i] = mp3_get_bits(stream, 1) ? -1 : 1;
            ++signs;
        } else {
            out[i] = 0;
        }
    }
    return signs;
}

// Must follow mp3_read_scale_factors for the same granule and channel, with the reader still where
// that call left it: start is taken from there. Returns -1 on a code that matches no word, and the
// reader is then not moved to the next channel.
int mp3_decode_spectrum(MP3_STREAM *stream, const MP3_SIDE_INFO *side, int granule, int channel,
                        int part2_bits) {
    const MP3_GRANULE_INFO &g = side->gr[granule][channel];
    int32_t *out = mp3_work.spectrum[channel];
    const int16_t *long_end = mp3_tab.long_band_end[mp3_work.id][mp3_work.sampling_index];
    int start = stream->reservoir_bit;
    int limit = int(g.part2_3_length) - part2_bits;

    int big = int(g.big_values) * 2;
    // The 9-bit field can ask for 1022 lines, but the output holds 576.
    if (big > 576) big = 576;
    int region1, region2;
    if (!g.window_switching_flag) {
        int b1 = int(g.region0_count);
        int b2 = int(g.region0_count + g.region1_count + 1);
        // The counts can point past the band table: 15 + 7 + 1 is 23, which is cut to the last
        // entry, 21.
        if (b1 > 21) b1 = 21;
        if (b2 > 21) b2 = 21;
        // The table holds each band's last line, so adding one gives an exclusive end.
        region1 = long_end[b1] + 1;
        region2 = long_end[b2] + 1;
    } else {
        region1 = (g.block_type == 2 && !g.mixed_block_flag) ? 36 : long_end[7] + 1;
        region2 = 576;
    }
    // With both bounds cut to big, regions beyond the coded pairs are empty and their loops do not
    // run.
    if (region1 > big) region1 = big;
    if (region2 > big) region2 = big;

    int line = 0;
    for (int region = 0; region < 3; ++region) {
        int end = region == 0 ? region1 : region == 1 ? region2 : big;
        int table = int(g.table_select[region]);
        int linbits = mp3_huffman_linbits[table];
        for (; line < end; line += 2) {
            int x, y;
            if (mp3_huffman_pair(stream, table, &x, &y) < 0) return -1;
            // The order of reads is fixed by the stream: extra bits of x, sign of x, then the same
            // for y. A zero has no sign bit, and 15 is an escape only in tables with linbits.
            if (linbits && x == 15) x += int(mp3_get_bits(stream, linbits));
            if (x && mp3_get_bits(stream, 1)) x = -x;
            if (linbits && y == 15) y += int(mp3_get_bits(stream, linbits));
            if (y && mp3_get_bits(stream, 1)) y = -y;
            out[line] = x;
            out[line + 1] = y;
        }
    }
    line = big;
    int table = g.count1table_select ? MP3_COUNT1_B : MP3_COUNT1_A;
    // The quads have no count of their own: they run until the granule's bits or its lines are
    // used up. The last one may read past the limit, which the reset of the position below
    // corrects.
    while (used_since(stream, start) < limit && line < 576) {
        int pattern, unused;
        if (mp3_huffman_pair(stream, table, &pattern, &unused) < 0) return -1;
        int v[4];
        mp3_count1_quad(stream, pattern, v);
        // Nothing is stored past the last line of the granule.
        for (int i = 0; i < 4 && line < 576; ++i) out[line++] = v[i];
    }
    // The next channel starts where part2_3_length puts it, whatever this one read.
    stream->reservoir_bit = (start + limit) & kMask;
    mp3_work.lines[channel] = line;
    // The spectrum buffer is reused for every granule, so the uncoded tail has to be cleared.
    for (int i = line; i < 576; ++i) out[i] = 0;
    return 0;
}
