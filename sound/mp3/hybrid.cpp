// Alias reduction, the hybrid IMDCT with overlap-add, and the polyphase synthesis of one granule.
#include <cstring>

#include "sound/mp3/mp3_internal.h"

namespace {

// Mixes the eight lines on each side of a subband border, pairing them outwards from it. Both
// values are read before either is written, since each result needs the two old ones.
void butterflies(float *xr, int border) {
    float *lo = xr + 18 * border - 1;
    float *hi = xr + 18 * border;
    for (int i = 0; i < 8; ++i) {
        float a = lo[-i], b = hi[i];
        lo[-i] = a * mp3_tab.cs[i] - b * mp3_tab.ca[i];
        hi[i] = b * mp3_tab.cs[i] + a * mp3_tab.ca[i];
    }
}

// Splits the transform in two: sums of mirrored inputs give the even outputs, scaled differences
// the odd ones. Each level uses N / 2 factors and passes on the rest, so 32 points need 16 + 8 + 4
// + 2 + 1 = 31. Both halves share the same factors.
template <int N>
void dct(const float *in, float *out, const float *coef) {
    if constexpr (N == 1) {
        out[0] = in[0];
    } else {
        constexpr int H = N / 2;
        float a[H], b[H], ea[H], eb[H + 1];
        for (int i = 0; i < H; ++i) {
            a[i] = in[i] + in[N - 1 - i];
            b[i] = (in[i] - in[N - 1 - i]) * coef[i];
        }
        dct<H>(a, ea, coef + H);
        dct<H>(b, eb, coef + H);
        // The extra zero lets the last odd output use the same sum as the others.
        eb[H] = 0.0f;
        for (int k = 0; k < H; ++k) {
            out[2 * k] = ea[k];
            out[2 * k + 1] = eb[k] + eb[k + 1];
        }
    }
}

}  // namespace

void mp3_dct32(const float *in, float *out) {
    dct<32>(in, out, mp3_tab.dct_coef);
}

void mp3_antialias(int channel) {
    float *xr = mp3_work.xr[channel];
    for (int border = 1; border < 32; ++border) butterflies(xr, border);
}

// Turns 18 lines of one subband into 18 time samples. It replaces the saved overlap, so it must
// run once per subband and granule, in stream order.
void mp3_imdct(MP3_STREAM *stream, int block_type, int subband, int channel) {
    const float *in = mp3_work.xr[channel] + 18 * subband;
    float *overlap = stream->overlap[channel] + 18 * subband;
    float *out = stream->imdct_out + 18 * subband;
    float y[36];
    if (block_type != 2) {
        // Outputs 0..8 and 18..26 are computed; y[17 - i] = -y[i] and y[53 - i] = y[i] give the rest.
        float h[20] = {};
        for (int k = 0; k < 18; ++k) {
            float v = in[k];
            const float *c = mp3_tab.imdct36_cos[k];
            for (int i = 0; i < 20; ++i) h[i] += v * c[i];
        }
        const float *win = mp3_tab.imdct_window[block_type];
        for (int i = 0; i < 9; ++i) {
            y[i] = h[i] * win[i];
            y[17 - i] = -h[i] * win[17 - i];
            y[18 + i] = h[9 + i] * win[18 + i];
            y[35 - i] = h[9 + i] * win[35 - i];
        }
    } else {
        const float *win = mp3_tab.imdct_window[2];
        for (int i = 0; i < 36; ++i) y[i] = 0.0f;
        for (int w = 0; w < 3; ++w) {
            float t[12] = {};
            for (int k = 0; k < 6; ++k) {
                // The three short windows are interleaved line by line: coefficient k of window w
                // sits at 3 * k + w.
                float v = in[3 * k + w];
                const float *c = mp3_tab.imdct12_cos[k];
                for (int i = 0; i < 12; ++i) t[i] += v * c[i];
            }
            // The windows start at outputs 6, 12 and 18 and overlap by half, so they add up in the
            // middle while outputs 0 to 5 and 30 to 35 stay zero.
            for (int i = 0; i < 12; ++i) y[6 + 6 * w + i] += t[i] * win[i];
        }
    }
    // The first half completes the previous granule's tail, and the second half waits for the next
    // granule.
    for (int i = 0; i < 18; ++i) {
        out[i] = y[i] + overlap[i];
        overlap[i] = y[18 + i];
    }
    // The polyphase filter bank reverses the frequency order of odd subbands, and negating every
    // second sample undoes that.
    if (subband & 1) {
        for (int i = 1; i < 18; i += 2) out[i] = -out[i];
    }
}

// Takes one time sample from each of the 32 subbands and gives 32 output samples. Slots must run
// in order, because each call adds to the channel's history ring and reads the 15 slots before it.
void mp3_synthesis(MP3_STREAM *stream, int channel, int slot) {
    float in[32], x[32];
    for (int k = 0; k < 32; ++k) in[k] = stream->imdct_out[18 * k + slot];
    mp3_dct32(in, x);
    int pos = stream->synth_pos[channel];
    float *ring = stream->synth[channel];
    // The 64 matrixed values follow from the 32 cosine sums: X[16 + j], 0, -X[48 - j] for the
    // first half, -X[16 - j] and -X[j - 16] for the second.
    float *v = ring + 64 * pos;
    for (int j = 0; j < 16; ++j) v[j] = x[16 + j];
    v[16] = 0.0f;
    for (int j = 17; j < 32; ++j) v[j] = -x[48 - j];
    for (int j = 0; j <= 16; ++j) v[32 + j] = -x[16 - j];
    for (int j = 17; j < 32; ++j) v[32 + j] = -x[j - 16];
    const float *d = mp3_tab.window_d;
    float out[32] = {};
    // Slot n back in time is at ring position pos + n: even ones give their first half, odd ones
    // their second.
    for (int i = 0; i < 8; ++i) {
        // With pos 14 and i = 1 the sum is 16, which wraps to slot 0, and b then reads slot 1.
        const float *a = ring + 64 * ((pos + 2 * i) & 15);
        const float *b = ring + 64 * ((pos + 2 * i + 1) & 15) + 32;
        const float *da = d + 64 * i;
        const float *db = d + 64 * i + 32;
        for (int j = 0; j < 32; ++j) out[j] += da[j] * a[j] + db[j] * b[j];
    }
    std::memcpy(mp3_work.pcm[channel] + 32 * slot, out, sizeof out);
    // The position moves down, so the next call overwrites the oldest slot and pos + n stays n
    // slots back.
    stream->synth_pos[channel] = (pos - 1) & 15;
    stream->synth_half[channel] ^= 1;
}

// Both channels use the same imdct_out, so all 18 slots of one channel are synthesized before the
// next channel may start.
void mp3_hybrid_channel(MP3_STREAM *stream, int granule, int channel) {
    const MP3_GRANULE_INFO &g = mp3_work.side.gr[granule][channel];
    int block_type = g.window_switching_flag ? int(g.block_type) : 0;
    bool is_short = block_type == 2;
    bool mixed = is_short && g.mixed_block_flag;
    float *xr = mp3_work.xr[channel];
    if (!is_short) {
        mp3_antialias(channel);
    } else if (mixed) {
        butterflies(xr, 1);  // between the long subbands 0 and 1 only
    }
    // Subbands above the last non-zero line (one more for the alias spread) transform silence.
    int last = 575;
    while (last >= 0 && xr[last] == 0.0f) --last;
    int count = last < 0 ? 0 : last / 18 + 2;
    if (count > mp3_work.subbands[channel]) count = mp3_work.subbands[channel];
    if (count > 32) count = 32;
    // This floor comes after the caps, so subbands 0 and 1 are transformed even in a silent
    // granule.
    if (count < 2) count = 2;
    // In a mixed block the two lowest subbands are long and use the normal window, type 0.
    for (int sb = 0; sb < count; ++sb) mp3_imdct(stream, (mixed && sb < 2) ? 0 : block_type, sb, channel);
    for (int sb = count; sb < 32; ++sb) {
        float *overlap = stream->overlap[channel] + 18 * sb;
        float *out = stream->imdct_out + 18 * sb;
        for (int i = 0; i < 18; ++i) {
            // With no input the result is just the saved overlap, with the same sign change as in
            // mp3_imdct. The overlap is then cleared, as silence leaves no tail.
            out[i] = (sb & 1) && (i & 1) ? -overlap[i] : overlap[i];
            overlap[i] = 0.0f;
        }
    }
    for (int slot = 0; slot < 18; ++slot) mp3_synthesis(stream, channel, slot);
}

// Runs after every decoded channel has gone through mp3_hybrid_channel. A mono source feeds both
// output channels from the same samples, each with its own gain.
void mp3_output_granule(MP3_STREAM *stream, int decoded_channels) {
    int16_t *dst = mp3_work.granule;
    const float *p0 = mp3_work.pcm[0];
    const float *p1 = mp3_work.pcm[decoded_channels == 2 ? 1 : 0];
    auto clip = [](float v) -> int16_t {
        // The limits are tested before the cast, because converting a float outside the range of
        // int16_t is undefined. The cast cuts towards zero: -3.7 becomes -3.
        if (v > 32767.0f) return 32767;
        if (v < -32768.0f) return -32768;
        return int16_t(v);
    };
    if (stream->output_channels == 1) {
        float v = stream->volume;
        if (decoded_channels == 2) {
            // Halving the sum keeps two full-scale channels within range before the volume is
            // applied.
            for (int i = 0; i < 576; ++i) dst[i] = clip((p0[i] + p1[i]) * 0.5f * v);
        } else {
            for (int i = 0; i < 576; ++i) dst[i] = clip(p0[i] * v);
        }
    } else {
        float lg = stream->left_gain, rg = stream->right_gain;
        for (int i = 0; i < 576; ++i) {
            dst[2 * i] = clip(p0[i] * lg);
            dst[2 * i + 1] = clip(p1[i] * rg);
        }
    }
}
