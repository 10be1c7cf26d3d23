// The default mix: songs through the game's tracker player, effects through the sound device's
// mixer, as the program plays them.
#include "tests/tools/sound_mix.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "game/sim/sim.h"
#include "platform/audio_mixer.h"
#include "sound/module/snd_internal.h"
#include "sound/module/zr_snd.h"
#include "sound/tracker/mod_player.h"
#include "tools/datatree/datatree.h"
#include "tools/datatree/sound_effects.h"

namespace dt {

namespace {

constexpr int kRate = 44100;
constexpr int kTick = kRate / 100;         // device frames in a 10 ms tick
constexpr int kLongestSong = 600 * kRate;  // a song that has not ended by then is cut there
constexpr int kAround = 4 * kRate;         // frames kept on each side of a song's loudest one

using Device = pl::ManualAudio;  // the shared mixer, run by hand

// A buffer of the device holding `bytes` in `format`, at volume `hundredths` (of a decibel).
bool load_buffer(Device &d, const pl::WaveFormat &format, const uint8_t *bytes, uint32_t size, int hundredths,
                 pl::SoundBuffer &out) {
    const uint32_t flags = pl::dsb::static_ | pl::dsb::ctrl_pan | pl::dsb::ctrl_volume;
    if (d.create_buffer(flags, size, &format, &out) != pl::DsResult::ok) return false;
    pl::LockedRegion r;
    if (d.lock(out, 0, size, &r) != pl::DsResult::ok) return false;
    std::memcpy(r.p1, bytes, r.n1);
    if (d.unlock(out, r) != pl::DsResult::ok) return false;
    return d.set_volume(out, hundredths) == pl::DsResult::ok;
}

// The song as the sound module plays it at the default music volume.
bool render_song(const std::vector<uint8_t> &bytes, MixSong &out, std::string &error) {
    std::vector<int16_t> all;
    mod_init_default();
    snd_tracker_output();
    MOD_POOL_CHUNK *pool = pool_create();
    MOD_SONG_BLOCK *song = pool ? s3m_convert(bytes.data(), bytes.size(), 2, pool) : nullptr;
    bool ok = song != nullptr;
    if (ok) {
        mod_set_song_slot(0, song);
        ok = mod_activate_song(0) == 0;
    }
    if (ok) {
        mod_song_start();
        const uint8_t format = MOD_FMT_16BIT | MOD_FMT_STEREO | MOD_FMT_SIGNED;
        mod_set_params(snd_tracker_volume(kDefaultMusicVolume), kRate,
                       static_cast<uint8_t>(format + kDefaultInterpolation),
                       MOD_SEQ_RUNNING | MOD_SEQ_LOOP_ALLOWED, 0, 0, 256, 128);
        // Up to where the song first comes back to its loop, and as long again: the loop with
        // what the first pass left in the player's state.
        std::vector<int16_t> piece(2 * kTick * 10);
        MOD_STATUS_RECORD status{};
        size_t first_pass = 0;
        while (all.size() < 2u * kLongestSong && (!first_pass || all.size() < 2 * first_pass)) {
            mod_play(piece.data(), static_cast<uint32_t>(piece.size() * 2));
            all.insert(all.end(), piece.begin(), piece.end());
            mod_get_status(&status);
            if (!first_pass && (status.seq_flags & MOD_SEQ_LOOPED)) first_pass = all.size();
        }
        mod_stop();
    }
    if (song) mod_free_song(0, pool);
    if (pool) pool_destroy(pool);
    mod_release_state();
    mod_deinit();
    if (!ok) {
        error = "the tracker player refused the song";
        return false;
    }
    size_t peak = 0;
    for (size_t i = 0; i < all.size(); ++i)
        if (std::abs(all[i]) > std::abs(all[peak])) peak = i;
    const size_t frames = all.size() / 2, peak_frame = peak / 2;
    out.seconds = static_cast<double>(frames) / kRate;
    out.first_frame = peak_frame > static_cast<size_t>(kAround) ? peak_frame - kAround : 0;
    const size_t to = std::min(frames, peak_frame + kAround);
    out.samples.assign(all.begin() + 2 * out.first_frame, all.begin() + 2 * to);
    out.peak_at = peak - 2 * out.first_frame;
    return true;
}

struct Effect {
    pl::WaveFormat format;
    const uint8_t *data;
    uint32_t size;
    int start;  // device frame
};

// Mixes `frames` frames of the music window (when given) and the effects, each started at its
// frame, as the device plays them.
std::vector<int16_t> mix(const std::vector<int16_t> *music, const std::vector<Effect> &effects,
                         uint32_t frames, std::string &error) {
    Device d;
    std::vector<int16_t> out(2 * static_cast<size_t>(frames), 0);
    if (d.create_device() != pl::DsResult::ok) {
        error = "the mixer did not start";
        return {};
    }
    // An effect's own volume is 100: the sound volume alone sets its attenuation.
    const int effect_volume = zr_snd_attenuation(kDefaultSoundVolume);
    std::vector<pl::SoundBuffer> buffers(effects.size());
    for (size_t i = 0; i < effects.size(); ++i)
        if (!load_buffer(d, effects[i].format, effects[i].data, effects[i].size, effect_volume, buffers[i])) {
            error = "the mixer refused an effect";
            return {};
        }
    if (music) {
        // The music's stream buffer plays in the device's own format at full volume.
        pl::SoundBuffer stream;
        const auto *bytes = reinterpret_cast<const uint8_t *>(music->data());
        if (!load_buffer(d, pl::pcm_format(kRate, 2, 16), bytes, static_cast<uint32_t>(music->size() * 2), 0,
                         stream) ||
            d.play(stream, false) != pl::DsResult::ok) {
            error = "the mixer refused the music";
            return {};
        }
    }
    uint32_t done = 0;
    while (done < frames) {
        uint32_t next = frames;
        for (size_t i = 0; i < effects.size(); ++i) {
            const auto start = static_cast<uint32_t>(std::max(0, effects[i].start));
            if (start == done) d.play(buffers[i], false);
            if (start > done) next = std::min(next, start);
        }
        d.mix(out.data() + 2 * static_cast<size_t>(done), next - done);
        done = next;
    }
    return out;
}

}  // namespace

const std::vector<MixMoment> &mix_loud_moments() {
    static const std::vector<const char *> kLevelSongs = {
        "SND\\1.s3m", "SND\\2.s3m", "SND\\3.s3m", "SND\\4.s3m", "SND\\5.s3m", "SND\\6.s3m", "SND\\7.s3m"};
    static const std::vector<MixMoment> moments = [] {
        std::vector<MixMoment> m;
        for (const char *song : kLevelSongs) {
            // A volley of the spread shot brings down the mothership, whose hum sounds on, and a
            // bullet, as the next volley leaves; the points bring an extra life a tick later.
            m.push_back({"the mothership shot down",
                         song,
                         {{SND_MOTHERSHIP, -100},
                          {SND_WEAPON4, 0},
                          {SND_MOTHERSHIP_EXPLODES, 0},
                          {SND_BULLET_EXPLODES, 0},
                          {SND_EXTRA_LIFE, 1}}});
            // A bullet destroys the ship as its shot leaves and another a base; a falling alien
            // whistles down.
            m.push_back({"the ship destroyed",
                         song,
                         {{SND_ALIEN_FALLS, -40},
                          {SND_WEAPON1, 0},
                          {SND_PLAYER_EXPLODES, 0},
                          {SND_BASE_EXPLODES, 0}}});
            // A capsule caught in a jump as a plasma shot brings an alien down.
            m.push_back({"a capsule caught",
                         song,
                         {{SND_JUMP, 0}, {SND_NEW_WEAPON, 0}, {SND_WEAPON5, 0}, {SND_ALIEN_EXPLODES, 0}}});
            // The level is won while the mothership still passes.
            m.push_back({"the level won", song, {{SND_MOTHERSHIP, -100}, {SND_WIN_LEVEL, 0}}});
            // The last life lost: the game is over as the ship's and a base's explosions ring on.
            m.push_back({"the game over",
                         song,
                         {{SND_PLAYER_EXPLODES, -60}, {SND_BASE_EXPLODES, -60}, {SND_GAME_OVER, 0}}});
        }
        // A key opens the menu over a demo's volley that brings down the mothership.
        m.push_back(
            {"the menu over a demo",
             "SND\\DEMOS.S3M",
             {{SND_MOTHERSHIP, -100}, {SND_ESC_KEY, 0}, {SND_WEAPON1, 0}, {SND_MOTHERSHIP_EXPLODES, 0}}});
        // A letter taken and the name entered in the hi-score table.
        m.push_back({"a name entered", "SND\\HISCORE.S3M", {{SND_HISCORE_LETTER, 0}, {SND_HISCORE_NAME, 0}}});
        return m;
    }();
    return moments;
}

int MixSong::peak() const {
    return samples.empty() ? 0 : std::abs(static_cast<int>(samples[peak_at]));
}

double MixSong::peak_seconds() const {
    return static_cast<double>(first_frame + peak_at / 2) / kRate;
}

bool dt_mix_song(const DataTree &tree, const std::string &name, MixSong &out, std::string &error) {
    out = MixSong{};
    out.name = name;
    const std::vector<uint8_t> *bytes = tree.get(name);
    if (!bytes) {
        error = "no song " + name;
        return false;
    }
    return render_song(*bytes, out, error);
}

bool dt_mix_render(const DataTree &tree, const MixSong &song, const MixMoment &moment, MixRender &out,
                   std::string &error) {
    out = MixRender{};
    if (song.samples.empty()) {
        error = "no song rendered";
        return false;
    }
    const size_t channel = song.peak_at % 2;
    const bool positive = song.samples[song.peak_at] > 0;

    // The effects as the sound module reads them, started tick by tick from the earliest.
    std::vector<Effect> effects;
    int first = 0, longest = 0;
    for (const MixStart &s : moment.effects) first = std::min(first, s.tick);
    for (const MixStart &s : moment.effects) {
        const std::vector<uint8_t> *bytes =
            s.effect >= 1 && s.effect <= DT_EFFECT_COUNT ? tree.get(DT_EFFECT_NAMES[s.effect - 1]) : nullptr;
        ZR_SND_WAVE_INFO info{};
        if (!bytes || zr_snd_wav_parse(bytes->data(), static_cast<uint32_t>(bytes->size()), &info) != 0) {
            error = "no effect " + std::to_string(s.effect);
            return false;
        }
        const int start = (s.tick - first) * kTick;
        const int frames = static_cast<int>(static_cast<int64_t>(info.data_size / info.format.block_align) *
                                            kRate / info.format.rate);
        longest = std::max(longest, start + frames + 2);
        effects.push_back({info.format, bytes->data() + info.data_offset, info.data_size, start});
    }

    // The effects alone: where their sum is loudest in the song's loudest channel and sense.
    const std::vector<int16_t> alone = mix(nullptr, effects, static_cast<uint32_t>(longest), error);
    if (alone.empty()) return false;
    size_t loudest = 0;
    int best = -1;
    for (size_t f = 0; f < alone.size() / 2; ++f) {
        const int v = alone[2 * f + channel] * (positive ? 1 : -1);
        if (v > best) {
            best = v;
            loudest = f;
        }
    }
    out.effects_peak = best;

    // The song around its loudest frame, the effects placed so that their loudest frame meets it.
    const int offset = static_cast<int>(song.peak_at / 2) - static_cast<int>(loudest);
    for (Effect &e : effects) {
        e.start += offset;
        if (e.start < 0) {
            error = "an effect would start before the song's window: the song peaks too near its start";
            return false;
        }
    }
    out.samples = mix(&song.samples, effects, static_cast<uint32_t>(song.samples.size() / 2), error);
    if (out.samples.empty()) return false;
    for (int16_t v : out.samples) out.peak = std::max(out.peak, std::abs(static_cast<int>(v)));
    return true;
}

}  // namespace dt
