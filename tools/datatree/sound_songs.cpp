#include "tools/datatree/sound_songs.h"

#include <algorithm>

#include "tools/datatree/sound_samples.h"
#include "tools/datatree/sound_synth.h"

namespace {

using writers::s3m_cmd;
using writers::S3mCell;

// Channels of every song; the two control channels carry only song-wide commands.
enum Channel {
    CH_KICK,
    CH_SNARE,
    CH_HAT,
    CH_BASS,
    CH_ARP,
    CH_LEAD,
    CH_PAD,
    CH_ECHO,
    CH_CTRL,
    CH_CTRL2,
    CH_COUNT
};

// Default pans (0..15) and, for modules whose pans come from the channel settings, left or right.
const uint8_t kPan[CH_COUNT] = {7, 8, 11, 7, 3, 9, 5, 12, 7, 7};
const uint8_t kSetting[CH_COUNT] = {0, 8, 9, 1, 2, 10, 3, 11, 4, 12};

struct Key {
    int tonic;  // MIDI note of the tonic, in the octave below middle C's
    int scale[7];
};

constexpr Key minor(int tonic) {
    return Key{tonic, {0, 2, 3, 5, 7, 8, 10}};
}
constexpr Key dorian(int tonic) {
    return Key{tonic, {0, 2, 3, 5, 7, 9, 10}};
}
constexpr Key harmonic(int tonic) {
    return Key{tonic, {0, 2, 3, 5, 7, 8, 11}};
}
constexpr Key major(int tonic) {
    return Key{tonic, {0, 2, 4, 5, 7, 9, 11}};
}

// The pitch of a scale degree (any integer; 7 is the tonic an octave up).
int pitch(const Key &k, int degree) {
    int octave = degree >= 0 ? degree / 7 : -((6 - degree) / 7);
    return k.tonic + 12 * octave + k.scale[degree - 7 * octave];
}

enum Section { INTRO, GROOVE, MELODY_A, MELODY_B, BREAKDOWN, FINALE };

// What sets one song apart; the fields with a value here are the common case, and a song names
// them only where it differs.
struct Plan {
    const char *name;
    const char *title;
    uint16_t version;  // picks the effect rules: below 0x1310, below 0x1400, or newer
    uint16_t flags = 0;
    uint8_t speed = 6, tempo;
    Key key;
    int prog_a[4], prog_b[4];  // chord degrees, one per bar
    int drums, bass;           // styles 0..2
    int colour;                // timbre of the bass and the leads
    uint32_t seed;
    bool calm = false;  // no kick drive, no snare: for the name entry
    std::vector<Section> form;
    int loop_order;             // > 0: the last pattern jumps back to this order entry
    bool skip_marker = false;   // the order list holds a skip marker and an end marker
    int break_row = 0;          // > 0: the breakdown ends with a pattern break at this row
    bool pattern_loop = false;  // the breakdown repeats its third bar
    bool double_time = false;   // the finale's last bar runs at speed 3
    bool packed = true;
};

class Composer {
  public:
    Composer(const Plan &plan) : p_(plan), rng_(plan.seed) {
        type_ = plan.version < 0x1310 ? 1 : plan.version < 0x1400 ? 2 : 3;
    }

    writers::S3mSong compose() {
        writers::S3mSong &s = song_;
        s.title = p_.title;
        s.version = p_.version;
        s.flags = p_.flags;
        s.sample_format = p_.version >= 0x1400 ? 1 : 2;  // the newer modules store signed samples
        s.speed = p_.speed;
        s.tempo = p_.tempo;
        s.global_volume = 64;
        s.master = 0x80 | 27;  // the mixing level: room above the music for the effects it meets
        for (int i = 0; i < 32; ++i) s.channels[i] = i < CH_COUNT ? kSetting[i] : 0xFF;
        s.write_pans = p_.version >= 0x1320;
        for (int i = 0; i < CH_COUNT; ++i) s.pans[i] = static_cast<uint8_t>(0x20 | kPan[i]);
        s.instruments = dt_song_instruments(p_.colour);
        int made[6] = {-1, -1, -1, -1, -1, -1};
        for (size_t i = 0; i < p_.form.size(); ++i) {
            Section sec = p_.form[i];
            if (made[sec] < 0) {
                made[sec] = static_cast<int>(s.patterns.size());
                s.patterns.emplace_back();
                build(made[sec], sec);
            }
            s.orders.push_back(static_cast<uint8_t>(made[sec]));
            if (p_.skip_marker && i == 0) s.orders.push_back(0xFE);
        }
        if (p_.skip_marker) s.orders.push_back(0xFF);
        if (p_.loop_order > 0) {
            // The last pattern returns to the loop entry (its order index in the written list).
            int target = p_.loop_order + (p_.skip_marker ? 1 : 0);
            fx(made[p_.form.back()], 63, CH_CTRL, 'B', static_cast<uint8_t>(target));
        }
        return s;
    }

  private:
    const Plan &p_;
    dt::Rng rng_;
    int type_;
    writers::S3mSong song_;

    S3mCell &at(int pat, int row, int ch) {
        std::vector<S3mCell> &cells = song_.patterns[pat].rows[row];
        for (S3mCell &c : cells)
            if (c.channel == ch) return c;
        cells.emplace_back();
        cells.back().channel = static_cast<uint8_t>(ch);
        return cells.back();
    }
    void note(int pat, int row, int ch, int midi, int ins, int vol = -1) {
        S3mCell &c = at(pat, row, ch);
        c.note = writers::s3m_note(midi / 12 - 1, midi % 12);
        c.instrument = static_cast<uint8_t>(ins);
        c.volume = vol;
    }
    void volume(int pat, int row, int ch, int vol) { at(pat, row, ch).volume = vol; }
    bool fx(int pat, int row, int ch, char letter, uint8_t info) {
        S3mCell &c = at(pat, row, ch);
        if (c.command >= 0) return false;
        c.command = s3m_cmd(letter);
        c.info = info;
        return true;
    }
    bool has_note(int pat, int row, int ch) {
        for (const S3mCell &c : song_.patterns[pat].rows[row])
            if (c.channel == ch && c.note >= 0) return true;
        return false;
    }
    // A pan of 0..15: the pan command of the newer modules, else the S 8x form.
    void pan(int pat, int row, int ch, int p15) {
        if (type_ == 3)
            fx(pat, row, ch, 'X', static_cast<uint8_t>(p15 * 128 / 15));
        else
            fx(pat, row, ch, 'S', static_cast<uint8_t>(0x80 | p15));
    }
    const int *prog(Section sec) const { return sec == MELODY_B || sec == BREAKDOWN ? p_.prog_b : p_.prog_a; }

    void build(int pat, Section sec) {
        const int *chords = prog(sec);
        control(pat, sec);
        if (sec != BREAKDOWN) bass(pat, chords, sec);
        if (sec != INTRO) {
            drums(pat, sec);
            arp(pat, chords, sec);
        } else {
            hats_only(pat);
        }
        pad(pat, chords, sec);
        if (sec == MELODY_A || sec == MELODY_B || sec == FINALE) lead(pat, chords, sec);
        if (sec == INTRO || sec == BREAKDOWN) bells(pat, chords);
        if (sec == FINALE) riser(pat, chords[3]);
        if (sec == INTRO) fall(pat, chords[0]);
        if (sec == BREAKDOWN) last_bar_return(pat, chords[3]);
    }

    // Song-wide commands: speed, tempo, global volume, loops, breaks and delays.
    void control(int pat, Section sec) {
        fx(pat, 0, CH_CTRL, 'A', p_.speed);
        if (sec == INTRO) {
            fx(pat, 1, CH_CTRL, 'T', p_.tempo);
            if (type_ == 3) {
                fx(pat, 0, CH_CTRL2, 'V', 0x40);
                for (int r = 1; r <= 8; ++r) fx(pat, r, CH_CTRL2, 'W', 0x80);
            } else {
                fx(pat, 0, CH_CTRL2, 'V', 0x20);
                for (int r = 4; r <= 16; r += 4)
                    fx(pat, r, CH_CTRL2, 'V', static_cast<uint8_t>(0x20 + r * 2));
            }
        } else {
            fx(pat, 0, CH_CTRL2, 'V', type_ == 3 ? 0x80 : 0x40);
            fx(pat, 1, CH_CTRL, 'T', p_.tempo);
        }
        if (sec == BREAKDOWN) {
            if (p_.pattern_loop) {
                fx(pat, 32, CH_CTRL, 'S', 0xB0);
                fx(pat, 47, CH_CTRL, 'S', 0xB1);
            }
            if (p_.break_row > 0) fx(pat, p_.break_row - 1, CH_CTRL, 'C', 0x00);
            fx(pat, 31, CH_CTRL2, 'S', 0xE1);  // a held beat before the third bar
        }
        if (sec == FINALE) {
            if (p_.double_time) {
                fx(pat, 56, CH_CTRL, 'A', static_cast<uint8_t>(std::max(2, p_.speed / 2)));
            } else if (type_ == 3) {
                for (int r = 56; r <= 59; ++r) fx(pat, r, CH_CTRL, 'T', 0x11);  // the tempo pushes up
            }
        }
    }

    // The root of a degree in the bass register: at or above MIDI note 33.
    int bass_root(int degree) const {
        int r = pitch(p_.key, degree) - 24;
        while (r < 33) r += 12;
        return r;
    }

    void drums(int pat, Section sec) {
        bool fill = sec == FINALE || sec == MELODY_B;
        bool quiet = sec == BREAKDOWN;
        for (int bar = 0; bar < 4; ++bar) {
            int b = bar * 16;
            bool roll = fill && bar == 3;
            for (int r = 0; r < 16; ++r) {
                int row = b + r;
                // Hats: eighths, or sixteenths in the broken beat, shortened by note cuts.
                bool hat = p_.drums == 1 || r % 2 == 0;
                if (p_.calm) hat = r % 4 == 2;
                if (hat && !(r == 14 && !quiet && !p_.calm)) {
                    note(pat, row, CH_HAT, 60, DT_INS_HAT, r % 4 == 0 ? 30 : r % 2 ? 14 : 22);
                    if (!quiet && r % 2) fx(pat, row, CH_HAT, 'S', 0xC2);
                }
                if (r == 14 && !quiet && !p_.calm) note(pat, row, CH_HAT, 60, DT_INS_OPEN_HAT, 24);
            }
            if (quiet && bar < 3) continue;
            if (p_.calm) {
                note(pat, b, CH_KICK, 60, DT_INS_KICK, 30);
                continue;
            }
            static const int kicks[3][4] = {{0, 4, 8, 12}, {0, 6, 10, -1}, {0, 10, -1, -1}};
            for (int k : kicks[p_.drums]) {
                if (k < 0 || (roll && k >= 8)) continue;
                note(pat, b + k, CH_KICK, 60, DT_INS_KICK, 64);
            }
            if (p_.drums == 1 && bar % 2 == 1) note(pat, b + 3, CH_KICK, 60, DT_INS_KICK, 44);
            int snares[2] = {4, 12};
            if (p_.drums == 2) snares[0] = 8, snares[1] = -1;
            for (int s : snares)
                if (s >= 0 && !(roll && s >= 8)) note(pat, b + s, CH_SNARE, 60, DT_INS_SNARE, 64);
            if (p_.drums == 1 && !roll) {
                // A ghost note, started past the snare's attack.
                note(pat, b + 15, CH_SNARE, 60, DT_INS_SNARE, 16);
                fx(pat, b + 15, CH_SNARE, 'O', 0x04);
            }
            if (roll) {
                note(pat, b + 8, CH_SNARE, 60, DT_INS_SNARE, 30);
                for (int r = 8; r < 16; ++r) fx(pat, b + r, CH_SNARE, 'Q', r < 12 ? 0x93 : 0xA2);
                note(pat, b + 8, CH_KICK, 60, DT_INS_KICK, 64);
                note(pat, b + 12, CH_KICK, 60, DT_INS_KICK, 64);
            }
        }
        if (sec != GROOVE) note(pat, 0, CH_HAT, 60, DT_INS_OPEN_HAT, 40);  // the crash of a new part
    }

    void hats_only(int pat) {
        for (int row = 0; row < 64; row += 2)
            note(pat, row, CH_HAT, 60, DT_INS_HAT, row < 32 ? 10 + row / 2 : 26 + (row % 4 == 0 ? 4 : 0));
        for (int bar = 2; bar < 4; ++bar) note(pat, bar * 16, CH_KICK, 60, DT_INS_KICK, 40 + bar * 6);
    }

    void bass(int pat, const int *chords, Section sec) {
        for (int bar = 0; bar < 4; ++bar) {
            int root = bass_root(chords[bar]), b = bar * 16;
            static const int rows[3][12] = {{0, 2, 4, 6, 8, 10, 12, 14, -1, -1, -1, -1},
                                            {0, 2, 3, 4, 6, 7, 8, 10, 11, 12, 14, 15},
                                            {0, 3, 6, 8, 10, 11, 14, -1, -1, -1, -1, -1}};
            for (int r : rows[p_.bass]) {
                if (r < 0) continue;
                int n = root;
                if (p_.bass == 0 && r % 4 == 2) n += 12;
                if (p_.bass == 2 && (r == 6 || r == 14)) n += 12;
                if (p_.bass == 2 && r == 10) n += 7;
                int vol = r % 4 == 0 ? 44 : 34;
                if (sec == INTRO && bar < 2) vol -= 12;
                note(pat, b + r, CH_BASS, n, DT_INS_BASS, vol);
            }
            if (bar == 2 && sec != INTRO) fx(pat, b, CH_BASS, 'G', 0x30);  // glides into the third bar
        }
        if (p_.calm)
            for (int row = 1; row < 64; row += 2) fx(pat, row, CH_BASS, 'D', 0x02);
    }

    void arp(int pat, const int *chords, Section sec) {
        for (int bar = 0; bar < 4; ++bar) {
            int d = chords[bar], root = pitch(p_.key, d) + 12, b = bar * 16;
            if (root > p_.key.tonic + 19) root -= 12;  // keeps the arpeggio in one register
            int x = pitch(p_.key, d + 2) - pitch(p_.key, d), y = pitch(p_.key, d + 4) - pitch(p_.key, d);
            bool tremor = sec == BREAKDOWN && bar == 1;
            // Three-three-two accents, or plain eighths, by the song's colour.
            static const int hits[2][8] = {{0, 3, 6, 8, 11, 14, -1, -1}, {0, 2, 4, 6, 8, 10, 12, 14}};
            for (int h : hits[p_.colour % 2])
                if (h >= 0)
                    note(pat, b + h, CH_ARP, root, DT_INS_ARP, h % 8 == 0 ? 22 : h % 4 == 0 ? 17 : 14);
            for (int r = 0; r < 16; ++r) {
                if (tremor)
                    fx(pat, b + r, CH_ARP, 'I', 0x21);
                else
                    fx(pat, b + r, CH_ARP, 'J', static_cast<uint8_t>(x << 4 | y));
            }
        }
        if (sec == BREAKDOWN)  // the arpeggio drifts across the stereo field
            pan(pat, 0, CH_ARP, 2);
    }

    void pad(int pat, const int *chords, Section sec) {
        for (int bar = 0; bar < 4; ++bar) {
            int b = bar * 16, n = pitch(p_.key, chords[bar] + 2);
            note(pat, b, CH_PAD, n, DT_INS_PAD, 10);
            for (int r = 1; r <= 4; ++r) fx(pat, b + r, CH_PAD, 'D', 0x10);
            if (sec == GROOVE) {
                // Without a melody the echo channel holds the fifth under the pad.
                note(pat, b, CH_ECHO, pitch(p_.key, chords[bar] + 4) - 12, DT_INS_PAD, 8);
                for (int r = 1; r <= 4; ++r) fx(pat, b + r, CH_ECHO, 'D', 0x10);
            }
            if (sec == BREAKDOWN || p_.calm) {
                for (int r = 8; r < 16; ++r) {
                    if (type_ == 3 && bar % 2)
                        fx(pat, b + r, CH_PAD, 'Y', 0x46);
                    else
                        fx(pat, b + r, CH_PAD, 'R', 0x34);
                }
            }
        }
        pan(pat, 0, CH_PAD, kPan[CH_PAD]);
        if (sec == BREAKDOWN) {
            for (int r = 7; r < 14; ++r) fx(pat, 16 + r, CH_PAD, 'P', 0x02);
            for (int r = 7; r < 14; ++r) fx(pat, 48 + r, CH_PAD, 'P', 0x20);
        }
    }

    // The melody: chord tones on the strong rows, steps between them, a few glides; long notes
    // get vibrato and fade with a vibrato-and-slide tail.
    void lead(int pat, const int *chords, Section sec) {
        static const int rhythms[5][7] = {{0, 4, 6, 8, 14, -1, -1},
                                          {0, 6, 8, -1, -1, -1, -1},
                                          {0, 2, 4, 8, 10, 12, -1},
                                          {0, 3, 6, 8, 12, -1, -1},
                                          {0, 12, -1, -1, -1, -1, -1}};
        // A two-bar motif (rhythm and steps) is stated, then sequenced a step higher on the third
        // bar; the fourth bar falls to a long chord tone.
        int shape[4], motif[2][7];
        shape[0] = rng_.below(4);
        shape[1] = rng_.below(4);
        shape[2] = shape[0];
        shape[3] = rng_.below(2) ? 4 : 1;
        static const int steps[8] = {-3, -2, -1, -1, 1, 1, 2, 3};
        for (auto &bar : motif)
            for (int &st : bar) st = steps[rng_.below(8)];
        int degree = 9;
        std::vector<int> starts, degrees;
        for (int bar = 0; bar < 4; ++bar) {
            int d = chords[bar], k = 0;
            int anchor = bar == 0   ? 9
                         : bar == 2 ? degrees.empty() ? 9 : degrees[0] + 2
                         : bar == 3 ? 8
                                    : degree;
            for (int r : rhythms[shape[bar]]) {
                if (r < 0) continue;
                if (r == 0 || r == 8 || bar == 3) {
                    // A chord tone near where the line is heading.
                    int aim = r == 0 ? anchor : degree + motif[bar % 2][k], best = aim, dist = 99;
                    for (int c = d - 7; c <= d + 14; ++c) {
                        int m = ((c - d) % 7 + 7) % 7;
                        if (m != 0 && m != 2 && m != 4) continue;
                        if (std::abs(c - aim) < dist) dist = std::abs(c - aim), best = c;
                    }
                    degree = best;
                } else {
                    degree += motif[bar % 2][k];
                }
                if (degree < 4) degree += 7;
                if (degree > 14) degree -= 7;
                starts.push_back(bar * 16 + r);
                degrees.push_back(degree);
                ++k;
            }
        }
        starts.push_back(64);
        bool fine = type_ == 3;
        for (size_t i = 0; i + 1 < starts.size(); ++i) {
            int row = starts[i], len = starts[i + 1] - row,
                n = pitch(p_.key, degrees[i]) + (p_.key.tonic < 53 ? 12 : 0);
            note(pat, row, CH_LEAD, n, DT_INS_LEAD, 50);
            if (len == 2 && i > 0 && rng_.below(3) == 0) fx(pat, row, CH_LEAD, 'G', 0x40);
            if (len >= 6) {
                for (int r = row + 2; r < row + len - 1; ++r)
                    fx(pat, r, CH_LEAD, fine ? 'U' : 'H', fine ? 0x38 : 0x44);
                fx(pat, row + len - 1, CH_LEAD, 'K', 0x06);
            }
            // The echo: the same line a row and a half later, quieter, on the other side.
            if (row + 1 < 64) {
                note(pat, row + 1, CH_ECHO, n, DT_INS_LEAD, 16);
                fx(pat, row + 1, CH_ECHO, 'S', 0xD3);
            }
        }
        if (sec == MELODY_B) fx(pat, 0, CH_LEAD, 'S', 0x31);  // a ramp-shaped vibrato in the second melody
        if (sec == MELODY_A) fx(pat, 0, CH_LEAD, 'S', 0x30);
        if (!has_note(pat, 63, CH_LEAD) && sec != FINALE) at(pat, 63, CH_LEAD).note = writers::S3M_KEY_OFF;
        pan(pat, 0, CH_ECHO, kPan[CH_ECHO]);
    }

    void bells(int pat, const int *chords) {
        static const int rows[4] = {0, 24, 32, 56};
        for (int i = 0; i < 4; ++i) {
            int bar = rows[i] / 16;
            note(pat, rows[i], CH_ECHO, pitch(p_.key, chords[bar] + (i % 2 ? 4 : 7)) + 12, DT_INS_BELL, 34);
        }
        // Fine slides: the last bell bends down a little.
        fx(pat, 57, CH_ECHO, 'E', 0xF2);
        fx(pat, 58, CH_ECHO, 'E', 0xE4);
    }

    void riser(int pat, int degree) {
        note(pat, 48, CH_ECHO, pitch(p_.key, degree), DT_INS_SWEEP, 8);
        for (int r = 49; r < 64; ++r) fx(pat, r, CH_ECHO, 'F', 0x06);
        for (int r = 52; r < 64; r += 4) volume(pat, r, CH_ECHO, 8 + (r - 48) * 2);
        fx(pat, 63, CH_LEAD, 'S', 0xC3);
    }

    void fall(int pat, int degree) {
        note(pat, 0, CH_ARP, pitch(p_.key, degree) + 24, DT_INS_SWEEP, 24);
        for (int r = 1; r < 16; ++r) fx(pat, r, CH_ARP, 'E', 0x05);
        fx(pat, 16, CH_ARP, 'L', 0x04);  // a last glide while it fades
        note(pat, 16, CH_ARP, pitch(p_.key, degree) + 12, DT_INS_SWEEP, -1);
        for (int r = 17; r < 24; ++r) fx(pat, r, CH_ARP, 'D', 0x04);
        if (type_ == 3) {
            fx(pat, 0, CH_HAT, 'M', 0x30);
            for (int r = 40; r < 48; ++r) fx(pat, r + 1, CH_HAT, 'N', 0x20);
        }
    }

    // The breakdown's last bar brings the bass back with a glide and a slide together.
    void last_bar_return(int pat, int degree) {
        int root = bass_root(degree);
        note(pat, 48, CH_BASS, root + 12, DT_INS_BASS, 40);
        note(pat, 52, CH_BASS, root, DT_INS_BASS, -1);
        fx(pat, 52, CH_BASS, 'L', 0x01);
        for (int r = 53; r < 56; ++r) fx(pat, r, CH_BASS, 'G', 0x00);
        for (int r = 56; r < 64; r += 2) note(pat, r, CH_BASS, root, DT_INS_BASS, 46);
    }
};

std::vector<Plan> plans() {
    using V = std::vector<Section>;
    std::vector<Plan> p;
    p.push_back({.name = "SND\\1.s3m",
                 .title = "Outer Rim",
                 .version = 0x1320,
                 .tempo = 125,
                 .key = minor(57),
                 .prog_a = {0, 5, 2, 6},
                 .prog_b = {3, 0, 4, 4},
                 .drums = 0,
                 .bass = 0,
                 .colour = 0,
                 .seed = 101,
                 .form = V{INTRO, GROOVE, MELODY_A, MELODY_B, GROOVE, BREAKDOWN, MELODY_A, FINALE},
                 .loop_order = 1,
                 .pattern_loop = true});
    p.push_back({.name = "SND\\2.s3m",
                 .title = "Nebula Drive",
                 .version = 0x1400,
                 .tempo = 140,
                 .key = dorian(52),
                 .prog_a = {0, 3, 6, 4},
                 .prog_b = {5, 6, 0, 4},
                 .drums = 1,
                 .bass = 1,
                 .colour = 1,
                 .seed = 202,
                 .form = V{INTRO, MELODY_A, GROOVE, MELODY_B, BREAKDOWN, MELODY_A, FINALE},
                 .loop_order = 1,
                 .pattern_loop = true});
    p.push_back({.name = "SND\\3.s3m",
                 .title = "Ion Storm",
                 .version = 0x1300,
                 .tempo = 132,
                 .key = minor(50),
                 .prog_a = {0, 6, 5, 4},
                 .prog_b = {3, 5, 6, 4},
                 .drums = 0,
                 .bass = 2,
                 .colour = 2,
                 .seed = 303,
                 .form = V{INTRO, GROOVE, MELODY_A, BREAKDOWN, MELODY_B, FINALE},
                 .loop_order = 1,
                 .break_row = 48});
    p.push_back({.name = "SND\\4.s3m",
                 .title = "Star Forge",
                 .version = 0x1320,
                 .flags = 0x40,
                 .tempo = 118,
                 .key = harmonic(48),
                 .prog_a = {0, 5, 3, 4},
                 .prog_b = {5, 3, 1, 4},
                 .drums = 2,
                 .bass = 0,
                 .colour = 3,
                 .seed = 404,
                 .form = V{INTRO, GROOVE, MELODY_A, MELODY_B, BREAKDOWN, MELODY_A, FINALE},
                 .loop_order = 2,
                 .pattern_loop = true,
                 .double_time = true});
    p.push_back({.name = "SND\\5.s3m",
                 .title = "Ghost Fleet",
                 .version = 0x1400,
                 .tempo = 128,
                 .key = minor(54),
                 .prog_a = {0, 2, 5, 6},
                 .prog_b = {3, 4, 0, 6},
                 .drums = 1,
                 .bass = 2,
                 .colour = 1,
                 .seed = 505,
                 .form = V{INTRO, GROOVE, MELODY_A, BREAKDOWN, MELODY_B, FINALE},
                 .loop_order = 1,
                 .break_row = 40});
    p.push_back({.name = "SND\\6.s3m",
                 .title = "Red Giant",
                 .version = 0x1300,
                 .tempo = 150,
                 .key = minor(55),
                 .prog_a = {0, 6, 5, 6},
                 .prog_b = {5, 6, 3, 4},
                 .drums = 0,
                 .bass = 1,
                 .colour = 0,
                 .seed = 606,
                 .form = V{INTRO, GROOVE, MELODY_A, MELODY_B, BREAKDOWN, FINALE},
                 .loop_order = 1,
                 .double_time = true});
    // Old-style vibrato; the order list carries a skip marker and ends with an end marker.
    p.push_back({.name = "SND\\7.s3m",
                 .title = "Final Gate",
                 .version = 0x1320,
                 .flags = 0x01,
                 .tempo = 136,
                 .key = harmonic(59),
                 .prog_a = {0, 3, 5, 4},
                 .prog_b = {0, 5, 1, 4},
                 .drums = 1,
                 .bass = 1,
                 .colour = 2,
                 .seed = 707,
                 .form = V{INTRO, GROOVE, MELODY_A, MELODY_B, BREAKDOWN, MELODY_B, FINALE},
                 .loop_order = 0,
                 .skip_marker = true,
                 .pattern_loop = true});
    // The attract-mode theme.
    p.push_back({.name = "SND\\DEMOS.S3M",
                 .title = "Zrvanto",
                 .version = 0x1400,
                 .tempo = 120,
                 .key = minor(57),
                 .prog_a = {0, 5, 3, 4},
                 .prog_b = {5, 6, 0, 0},
                 .drums = 0,
                 .bass = 2,
                 .colour = 3,
                 .seed = 808,
                 .form = V{INTRO, GROOVE, MELODY_A, MELODY_B, BREAKDOWN, MELODY_A, MELODY_B, FINALE},
                 .loop_order = 1,
                 .pattern_loop = true,
                 .double_time = true});
    // Name entry: calm, in a major key, left loose on disk.
    p.push_back({.name = "SND\\HISCORE.S3M",
                 .title = "Hall of Fame",
                 .version = 0x1320,
                 .tempo = 100,
                 .key = major(48),
                 .prog_a = {0, 5, 3, 4},
                 .prog_b = {5, 3, 4, 4},
                 .drums = 0,
                 .bass = 0,
                 .colour = 1,
                 .seed = 909,
                 .calm = true,
                 .form = V{INTRO, GROOVE, MELODY_A, MELODY_B, MELODY_A},
                 .loop_order = 0,
                 .packed = false});
    return p;
}

}  // namespace

std::vector<DtSong> dt_sound_songs() {
    std::vector<DtSong> out;
    for (const Plan &p : plans()) {
        Composer c(p);
        out.push_back(DtSong{p.name, c.compose(), p.loop_order, p.packed});
    }
    return out;
}
