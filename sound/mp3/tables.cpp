// The decoder's computed tables and its Huffman form, built once before the first stream opens.
#include <algorithm>
#include <cmath>

#include "sound/mp3/mp3_internal.h"

// Builds the lookup tables that the decoder shares across streams and holds the storage for them
// and for the working areas. mp3_init_tables computes the numeric tables, then the band and
// reorder maps, then the Huffman words, and sets ready last, so later calls return at once. Both
// open functions call it before any frame is decoded, and the published tables serve as input.
Mp3Tables mp3_tab;
Mp3Work mp3_work;
Mp3HuffmanTable mp3_huffman[34];

namespace {

// Words of the tables that have codes: 15 big-values tables and the two count1 tables.
uint32_t g_words[34][256];

void build_huffman() {
    for (int t = 0; t < 34; ++t) {
        const Mp3HuffmanCodeList &list = mp3_huffman_code_lists[t];
        if (!list.codes) continue;
        int n = 0;
        for (int i = 0; i < list.count; ++i) {
            const Mp3HuffmanCode &c = list.codes[i];
            // Left-aligns the code in a 19-bit field. Code 001 of length 3 becomes 1 << 16 and,
            // after the shift by 13, fills the top three bits of the word.
            uint32_t aligned = c.code << (19 - c.length);
            g_words[t][n++] =
                (aligned << 13) | (uint32_t(c.length) << 8) | (uint32_t(c.x & 15) << 4) | (c.y & 15);
        }
        // The code sits in the highest bits, so sorting the words as numbers sorts them by code,
        // which the index below depends on.
        std::sort(g_words[t], g_words[t] + n);
    }
    // Table 0: one word of length 0 with x = y = 0.
    g_words[0][0] = 0;
    for (int t = 0; t < 34; ++t) {
        int source = t;
        // Tables 4 and 14 have no codes of their own and borrow a neighbour's, so each entry has
        // valid words. Tables 17 to 23 share the codes of 16, and 25 to 31 those of 24, differing
        // in their linbits.
        if (t == 4) source = 5;
        if (t == 14) source = 15;
        if (t > 16 && t < 24) source = 16;
        if (t > 24 && t < 32) source = 24;
        Mp3HuffmanTable &h = mp3_huffman[t];
        h.words = g_words[source];
        h.count = source == 0 ? 1 : mp3_huffman_code_lists[source].count;
        // index[g]: the first word whose first 4 bits are g, or whose shorter code is a prefix of g.
        for (int g = 0; g < 16; ++g) {
            int i = 0;
            while (i < h.count) {
                uint32_t w = h.words[i];
                int len = (w >> 8) & 31;
                uint32_t top = w >> 28;
                // A code shorter than 4 bits is compared by its own length: 01 matches g = 5
                // (0101), since 4 >> 2 and 5 >> 2 are both 1. The word of length 0 in table 0
                // matches every g.
                if (len >= 4 ? top == uint32_t(g) : (top >> (4 - len)) == (uint32_t(g) >> (4 - len))) break;
                // No code begins with g, so the search stops at the next higher word.
                if (top > uint32_t(g)) break;
                ++i;
            }
            h.index[g] = uint16_t(i);
        }
        h.index[16] = uint16_t(h.count);
    }
}

void build_bands() {
    for (int id = 0; id < 2; ++id) {
        for (int r = 0; r < 3; ++r) {
            const int16_t *ls = mp3_long_band_start[id][r];
            const int16_t *ss = mp3_short_band_start[id][r];
            for (int b = 0; b < 22; ++b) {
                mp3_tab.long_band_end[id][r][b] = int16_t(ls[b + 1] - 1);
                for (int l = ls[b]; l < ls[b + 1]; ++l) mp3_tab.long_band_of_line[id][r][l] = uint8_t(b);
            }
            for (int b = 0; b < 13; ++b) {
                mp3_tab.short_band_end[id][r][b] = int16_t(ss[b + 1] - 1);
                // Short bands are counted in lines of one window, 0 to 191, not in positions of
                // the granule.
                for (int l = ss[b]; l < ss[b + 1]; ++l) mp3_tab.short_band_of_line[id][r][l] = uint8_t(b);
            }
            // Short blocks arrive band by band, window by window; the transform wants each
            // frequency's three windows side by side.
            uint16_t *ro = mp3_tab.reorder[id][r];
            for (int b = 0; b < 13; ++b) {
                int width = ss[b + 1] - ss[b];
                for (int w = 0; w < 3; ++w) {
                    for (int j = 0; j < width; ++j) {
                        ro[3 * ss[b] + w * width + j] = uint16_t(3 * (ss[b] + j) + w);
                    }
                }
            }
        }
    }
}

}  // namespace

void mp3_init_tables() {
    if (mp3_tab.ready) return;
    const double pi = 3.14159265358979323846;
    for (int i = 0; i < 8192; ++i) mp3_tab.pow43[i] = float(std::pow(double(i), 4.0 / 3.0));
    for (int k = 0; k < 4; ++k) {
        mp3_tab.pow2_quarter[k] = float(std::pow(2.0, k / 4.0));
        mp3_tab.pow2_neg_quarter[k] = float(std::pow(2.0, -k / 4.0));
    }
    for (int i = 0; i < 8; ++i) {
        double c = mp3_alias_ci[i];
        double s = std::sqrt(1.0 + c * c);
        // The pair satisfies cs^2 + ca^2 = 1, so the alias butterflies keep the energy. A c of
        // 0.75 would give 0.8 and 0.6.
        mp3_tab.cs[i] = float(1.0 / s);
        mp3_tab.ca[i] = float(c / s);
    }
    for (int p = 0; p < 7; ++p) {
        double a = p * pi / 12.0;
        // Equal to 1/(1 + tan a), but written without the tangent, which grows without limit at
        // position 6, where a is pi/2.
        mp3_tab.is_ratio[p] = float(std::cos(a) / (std::cos(a) + std::sin(a)));
    }
    for (int k = 0; k < 32; ++k) {
        mp3_tab.is_factor[0][k] = float(std::pow(2.0, -k / 4.0));
        mp3_tab.is_factor[1][k] = float(std::pow(2.0, -k / 2.0));
    }
    for (int i = 0; i < 36; ++i) {
        double sin36 = std::sin(pi / 36.0 * (i + 0.5));
        mp3_tab.imdct_window[0][i] = float(sin36);
        // Window 1 leads from long to short blocks: a long sine rise, a flat part, a short fall
        // and zeros. Window 3 is its mirror image, and window 2 uses only 12 values.
        double w1 = i < 18 ? sin36 : i < 24 ? 1.0 : i < 30 ? std::sin(pi / 12.0 * (i - 18 + 0.5)) : 0.0;
        double w3 = i < 6 ? 0.0 : i < 12 ? std::sin(pi / 12.0 * (i - 6 + 0.5)) : i < 18 ? 1.0 : sin36;
        mp3_tab.imdct_window[1][i] = float(w1);
        mp3_tab.imdct_window[3][i] = float(w3);
        mp3_tab.imdct_window[2][i] = i < 12 ? float(std::sin(pi / 12.0 * (i + 0.5))) : 0.0f;
        // Only 18 of the 36 outputs are stored because the others follow by symmetry: output 17 -
        // i is the negative of output i, and output 53 - i equals output i.
        int column = i < 9 ? i : (i >= 18 && i < 27) ? i - 9 : -1;
        for (int k = 0; k < 18 && column >= 0; ++k) {
            mp3_tab.imdct36_cos[k][column] = float(std::cos(pi / 72.0 * (2 * i + 1 + 18) * (2 * k + 1)));
        }
    }
    for (int i = 0; i < 12; ++i) {
        for (int k = 0; k < 6; ++k)
            mp3_tab.imdct12_cos[k][i] = float(std::cos(pi / 24.0 * (2 * i + 1 + 6) * (2 * k + 1)));
    }
    // Coefficients of the recursive DCT: 1 / (2 cos((2n + 1) pi / 2N)) for N = 32, 16, 8, 4, 2.
    int at = 0;
    // The stages follow each other in one array with 16, 8, 4, 2 and 1 entries, 31 in all, so they
    // start at 0, 16, 24, 28 and 30.
    for (int n = 32; n >= 2; n /= 2) {
        for (int i = 0; i < n / 2; ++i)
            mp3_tab.dct_coef[at++] = float(0.5 / std::cos((2 * i + 1) * pi / (2.0 * n)));
    }
    // The factor 32768 brings the synthesis output to the range of 16-bit samples.
    for (int i = 0; i < 512; ++i) mp3_tab.window_d[i] = float(mp3_synthesis_window_d[i] * 32768.0);
    build_bands();
    build_huffman();
    mp3_tab.ready = 1;
}
