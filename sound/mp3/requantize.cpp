// Requantisation of the decoded spectrum and the stereo processing of joint-stereo granules.
#include <cmath>
#include <cstring>

#include "sound/mp3/mp3_internal.h"

namespace {

// Turns the Huffman-decoded integers of a granule into frequency values and then rebuilds left and
// right of joint-stereo granules. Each channel first passes through mp3_requantize_channel, which
// applies the 4/3 power and the band gains and puts short-block lines into the transform's order.
// The stereo step then works in place on mp3_work.xr, while the intensity bounds are still taken
// from the integer spectrum in Huffman order. The band rows, line counts, scale factors and
// spectrum in mp3_work must already belong to the granule when these functions run.
float pow2_quarters(int e) {
    if (e < -127) return 0.0f;
    if (e >= 0) return std::ldexp(mp3_tab.pow2_quarter[e & 3], e >> 2);
    // The exponent counts quarter powers of two. Negative ones are split by magnitude: e = -6
    // gives m = 6, so 2^(-2/4) x 2^-1 = 0.354.
    int m = -e;
    return std::ldexp(mp3_tab.pow2_neg_quarter[m & 3], -(m >> 2));
}

bool short_block(const MP3_GRANULE_INFO &g) {
    return g.window_switching_flag && g.block_type == 2;
}

}  // namespace

float mp3_long_gain(int band, int global_gain, int scalefac_scale, int scalefac, int preflag) {
    // One scale factor step is two quarter powers, or four when scalefac_scale is 1. With
    // global_gain 210, scalefac 3, scale 0 and no preflag, e = -(3 << 1) = -6, a gain of 0.354.
    int e = global_gain - 210 - ((scalefac + preflag * mp3_pretab[band]) << (scalefac_scale + 1));
    return pow2_quarters(e);
}

float mp3_short_gain(int global_gain, int subblock_gain, int scalefac_scale, int scalefac) {
    // Each step of subblock_gain takes off eight quarter powers, which divides the window's gain
    // by 4. The pretab boost of the long bands has no part here.
    int e = global_gain - 210 - 8 * subblock_gain - (scalefac << (scalefac_scale + 1));
    return pow2_quarters(e);
}

float mp3_pow43(int value, float gain) {
    int m = value < 0 ? -value : value;
    // The table ends at 8191, but an escape value can reach 15 + 8191 = 8206, so the few larger
    // magnitudes are computed as m x cbrt(m). The sign is put back afterwards.
    float p = m < 8192 ? mp3_tab.pow43[m] : float(std::cbrt(double(m)) * double(m));
    return (value < 0 ? -p : p) * gain;
}

void mp3_requantize_channel(int granule, int channel, const MP3_SIDE_INFO *side, MP3_STREAM *) {
    const MP3_GRANULE_INFO &g = side->gr[granule][channel];
    const Mp3ScaleFactors &sf = mp3_work.sf[granule][channel];
    const int id = mp3_work.id, r = mp3_work.sampling_index;
    const int16_t *ls = mp3_long_band_start[id][r];
    const int16_t *ss = mp3_short_band_start[id][r];
    const int32_t *quantised = mp3_work.spectrum[channel];
    float *xr = mp3_work.xr[channel];
    int n = mp3_work.lines[channel];
    int gg = int(g.global_gain), scale = int(g.scalefac_scale);
    // The loops below stop at n, so this clear is what gives the lines above it their zero value.
    std::memset(xr, 0, sizeof mp3_work.xr[0]);
    mp3_work.subbands[channel] = 32;
    if (!short_block(g)) {
        for (int b = 0; b < 22 && ls[b] < n; ++b) {
            float gain = mp3_long_gain(b, gg, scale, sf.l[b], int(g.preflag));
            // n may fall inside a band, so the end of the last band is cut to it.
            int end = ls[b + 1] < n ? ls[b + 1] : n;
            for (int l = ls[b]; l < end; ++l) xr[l] = quantised[l] ? mp3_pow43(quantised[l], gain) : 0.0f;
        }
        return;
    }
    int first_short = 0;
    if (g.mixed_block_flag) {
        for (int b = 0; ls[b] < 36; ++b) {
            float gain = mp3_long_gain(b, gg, scale, sf.l[b], int(g.preflag));
            int end = ls[b + 1] < n ? ls[b + 1] : n;
            for (int l = ls[b]; l < end; ++l) xr[l] = quantised[l] ? mp3_pow43(quantised[l], gain) : 0.0f;
        }
        // Short bands 0 to 2 lie in the 36 lines already done as long bands, so the short part
        // begins with band 3.
        first_short = 3;
    }
    const uint16_t *reorder = mp3_tab.reorder[id][r];
    for (int b = first_short; b < 13 && 3 * ss[b] < n; ++b) {
        int width = ss[b + 1] - ss[b];
        for (int w = 0; w < 3; ++w) {
            float gain = mp3_short_gain(gg, int(g.subblock_gain[w]), scale, sf.s[b][w]);
            // Huffman order holds the three windows of a band one after another. With a band start
            // of 4 and a width of 4, window 1 begins at 3 x 4 + 4 = 16.
            int src = 3 * ss[b] + w * width;
            for (int j = 0; j < width && src + j < n; ++j) {
                int v = quantised[src + j];
                // The result goes to the interleaved position, so xr is in a different order from
                // the spectrum for short blocks.
                xr[reorder[src + j]] = v ? mp3_pow43(v, gain) : 0.0f;
            }
        }
    }
}

void mp3_requantize_joint_stereo(int granule, const MP3_SIDE_INFO *side, MP3_STREAM *stream) {
    mp3_requantize_channel(granule, 0, side, stream);
    mp3_requantize_channel(granule, 1, side, stream);
    const MP3_FRAME_HEADER &h = stream->header;
    const bool ms = (h.mode_extension & 2) != 0;
    const bool intensity = (h.mode_extension & 1) != 0;
    float *left = mp3_work.xr[0], *right = mp3_work.xr[1];
    // This branch converts mid/side without testing ms, so it relies on a nonzero mode_extension,
    // which mp3_requantize_downmix checks before calling.
    if (!intensity) {
        for (int p = 0; p < 576; ++p) {
            float m = left[p], s = right[p];
            left[p] = (m + s) * 0.707107f;
            right[p] = (m - s) * 0.707107f;
        }
        return;
    }
    int long_bound = 22, short_bound[3] = {13, 13, 13};
    mp3_intensity_bounds(granule, side, &long_bound, short_bound);
    const MP3_GRANULE_INFO &g = side->gr[granule][0];
    const bool is_short = short_block(g);
    // Positions below this limit are looked up in long bands, those from it on in interleaved
    // short bands: all 576 for long blocks, 36 for mixed and none for pure short.
    const int mixed_end = is_short ? (g.mixed_block_flag ? 36 : 0) : 576;
    for (int p = 0; p < 576; ++p) {
        if (p < mixed_end)
            mp3_stereo_line(granule, p, long_bound, ms, left, right, stream);
        else
            mp3_stereo_line_reordered(granule, p, short_bound, ms, left, right, stream);
    }
}

void mp3_intensity_bounds(int granule, const MP3_SIDE_INFO *side, int *long_bound, int short_bound[3]) {
    // The second channel sets the bounds: intensity coding may begin only above its last nonzero
    // value. A bound is the first band that may be intensity-coded, so one past the last band
    // means none.
    const MP3_GRANULE_INFO &g = side->gr[granule][1];
    const int id = mp3_work.id, r = mp3_work.sampling_index;
    const int16_t *ss = mp3_short_band_start[id][r];
    const int32_t *quantised = mp3_work.spectrum[1];
    int n = mp3_work.lines[1];
    int last = n - 1;
    while (last >= 0 && quantised[last] == 0) --last;
    if (!short_block(g)) {
        *long_bound = last < 0 ? 0 : mp3_tab.long_band_of_line[id][r][last] + 1;
        short_bound[0] = short_bound[1] = short_bound[2] = 13;
        return;
    }
    int first_short = g.mixed_block_flag ? 3 : 0;
    bool any_short = false;
    for (int w = 0; w < 3; ++w) {
        short_bound[w] = first_short;
        // Each window has its own bound, found by searching down from the top band for a nonzero
        // value.
        for (int b = 12; b >= first_short; --b) {
            int width = ss[b + 1] - ss[b];
            int src = 3 * ss[b] + w * width;
            bool nonzero = false;
            for (int j = 0; j < width && !nonzero; ++j) nonzero = quantised[src + j] != 0;
            if (nonzero) {
                short_bound[w] = b + 1;
                any_short = true;
                break;
            }
        }
    }
    if (!g.mixed_block_flag) {
        *long_bound = 22;
    } else if (any_short) {
        *long_bound = 22;
    } else {
        // With all short bands empty, the bound falls within the long part, whose last line is 35.
        int l = last < 36 ? last : 35;
        *long_bound = l < 0 ? 0 : mp3_tab.long_band_of_line[id][r][l] + 1;
    }
}

namespace {

// Applies intensity stereo to the line when its band is intensity-coded; false otherwise.
bool intensity_line(int granule, int pos, int max, float *left, float *right, int p,
                    const MP3_STREAM *stream) {
    float x = left[p];
    if (stream->header.ID) {
        // Positions 0 to 6 are valid for MPEG-1. Position 0 sends the whole signal to the right, 3
        // splits it evenly and 6 sends it to the left. Others return false, and the line is then
        // treated as plain or mid/side.
        if (pos < 0 || pos >= 7) return false;
        float rr = mp3_tab.is_ratio[pos];
        left[p] = x * (1.0f - rr);
        right[p] = x * rr;
        return true;
    }
    // Position 62 is the highest that fits, since it reads the last factor, f[31].
    if (pos == max || pos < 0 || pos > 62) return false;
    const float *f = mp3_tab.is_factor[mp3_work.sf[granule][1].intensity_scale];
    // Odd positions lower the left channel and even ones the right. Position 3 with scale 0
    // multiplies left by f[2] = 2^(-2/4) = 0.707.
    if (pos & 1) {
        left[p] = x * f[(pos + 1) / 2];
        right[p] = x;
    } else {
        left[p] = x;
        right[p] = x * f[pos / 2];
    }
    return true;
}

void plain_line(bool ms, float *left, float *right, int p) {
    if (!ms) return;
    float m = left[p], s = right[p];
    left[p] = (m + s) * 0.707107f;
    right[p] = (m - s) * 0.707107f;
}

}  // namespace

void mp3_stereo_line(int granule, int p, int long_bound, bool ms, float *left, float *right,
                     MP3_STREAM *stream) {
    const int id = mp3_work.id, r = mp3_work.sampling_index;
    int band = mp3_tab.long_band_of_line[id][r][p];
    if (band >= long_bound) {
        const Mp3ScaleFactors &sf = mp3_work.sf[granule][1];
        int b = band == 21 ? 20 : band;  // the top band takes the position of the band below
        if (intensity_line(granule, sf.l[b], sf.is_max_l[band], left, right, p, stream)) return;
    }
    plain_line(ms, left, right, p);
}

void mp3_stereo_line_reordered(int granule, int p, const int short_bound[3], bool ms, float *left,
                               float *right, MP3_STREAM *stream) {
    const int id = mp3_work.id, r = mp3_work.sampling_index;
    int w = p % 3;
    int band = mp3_tab.short_band_of_line[id][r][p / 3];
    if (band >= short_bound[w]) {
        const Mp3ScaleFactors &sf = mp3_work.sf[granule][1];
        int b = band == 12 ? 11 : band;
        if (intensity_line(granule, sf.s[b][w], sf.is_max_s[band], left, right, p, stream)) return;
    }
    plain_line(ms, left, right, p);
}

int mp3_requantize_downmix(int granule, const MP3_SIDE_INFO *side, MP3_STREAM *stream) {
    // Both channels decode as for stereo output; the synthesis outputs are averaged.
    if (stream->header.mode == 1 && stream->header.mode_extension != 0) {
        mp3_requantize_joint_stereo(granule, side, stream);
    } else {
        mp3_requantize_channel(granule, 0, side, stream);
        mp3_requantize_channel(granule, 1, side, stream);
    }
    return 0;
}
