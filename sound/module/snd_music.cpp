// Music: the table of loaded music behind small ids, the operations the game uses on them, and the
// per-type operations for tracker songs and MP3 streams.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "display/zr_dsp.h"
#include "foundation/zr_io.h"
#include "foundation/zr_mem.h"
#include "foundation/zr_sink.h"
#include "platform/pl.h"
#include "sound/module/snd_internal.h"
#include "sound/mp3/mp3.h"

// Keeps loaded songs in a growing table, where an id is the index plus one, and plays one of them
// at a time through a looping stream buffer. Loading picks the type by file name and stores the
// handle; playing renders the whole output buffer and restarts the stream; each update then
// renders the blocks the cursor has left behind. The play list's advance flag works as a gate:
// while it is 0, load, play, stop and free mostly report success without acting. When a list song
// ends, the refill raises the flag, lets the buffered sound run out and posts a message, and the
// list advance swaps in the next song.
ZR_SND_MP3_OPS g_zr_snd_mp3 = {mp3_open, mp3_read, mp3_set_volume, mp3_set_pan, mp3_close, mp3_rewind};
ZR_MP3_LIST g_zr_snd_list = {nullptr, 0, 0, -1, 1, 0, 0, zr_snd_mp3_list_next};

namespace {

// mod_free_song takes a slot number, not a pointer, so a song has to sit in some slot to be freed.
// Using slot 0 for that would displace the song being played.
constexpr int kSpareSlot = 1;  // a song that is not in slot 0 is freed through this slot

bool list_loaded() {
    return g_zr_snd_list.count > 0 && g_zr_snd_list.next;
}

// True from the start of a list song until the refill sees its end and sets advance to 1.
bool list_holds() {
    return list_loaded() && !g_zr_snd_list.advance;
}

// Text beyond 255 characters is cut off, and a null name prints as nothing.
std::string with_name(const char *format, const char *file) {
    char text[256];
    std::snprintf(text, sizeof text, format, file ? file : "");
    return text;
}

// The result of the reallocation is checked before it is stored, so a failure leaves the old table
// and capacity usable. A success may move the table, so entry pointers taken earlier must not be
// used afterwards.
bool grow_music_table() {
    int n = g_snd.music_capacity + 10;
    auto *t = static_cast<ZR_MUSIC_SLOT *>(zr_mem_realloc(g_snd.music, n * sizeof(ZR_MUSIC_SLOT)));
    if (!t) {
        snd_box("Modules buffer reallocation error", "Music Disabled");
        return false;
    }
    for (int i = g_snd.music_capacity; i < n; ++i) t[i] = ZR_MUSIC_SLOT{0, nullptr};
    g_snd.music = t;
    g_snd.music_capacity = n;
    return true;
}

// The lowest free index wins, so the id of freed music is soon given out again. Returns -1 when
// the table is full or still has no capacity.
int first_free() {
    for (int i = 0; i < g_snd.music_capacity; ++i)
        if (g_snd.music[i].type == ZR_MUSIC_FREE) return i;
    return -1;
}

bool valid_id(int id) {
    return id >= 1 && id <= g_snd.music_capacity && g_snd.music;
}

}  // namespace

// Id 1 is index 0. A free entry is returned like a used one, so callers have to look at its type.
ZR_MUSIC_SLOT *snd_music_entry(int id) {
    return valid_id(id) ? &g_snd.music[id - 1] : nullptr;
}

int zr_snd_music_playing() {
    return g_snd.playing_id;
}
int zr_snd_music_requested() {
    return g_snd.requested_id;
}
int zr_snd_music_capacity() {
    return g_snd.music_capacity;
}
int zr_snd_block_size() {
    return static_cast<int>(g_snd.block_size);
}
pl::SoundBuffer zr_snd_stream_buffer() {
    return g_snd.stream;
}

// The buffer gets the size and format of the output buffer, so offsets in one match offsets in the
// other. On failure the caller's handle is left empty.
int create_buffer(pl::SoundBuffer *out) {
    if (!out) return 0;
    if (!g_snd.device) {
        snd_box("m_pDirectSoundObj is NULL in create_buffer()", "Terminating");
        return 0;
    }
    pl::WaveFormat f = pl::pcm_format(g_snd.format.rate, g_snd.format.channels, g_snd.format.bits);
    if (pl::audio().create_buffer(pl::dsb::ctrl_pan | pl::dsb::ctrl_volume, g_snd.output_size, &f, out) !=
        pl::DsResult::ok) {
        snd_box("CreateSoundBuffer failed", "Terminating");
        *out = pl::SoundBuffer{};
        return 0;
    }
    return 1;
}

// `source` points at the first byte to copy, not at the start of the output buffer. Returns the
// offset after the copied bytes, or the offset unchanged when the lock fails. A lost buffer is
// restored and locked once more, with no further tries.
int zr_snd_stream_write(int offset, int bytes, const void *source) {
    pl::AudioService &a = pl::audio();
    pl::LockedRegion r;
    pl::DsResult res =
        a.lock(g_snd.stream, static_cast<std::uint32_t>(offset), static_cast<std::uint32_t>(bytes), &r);
    if (res == pl::DsResult::buffer_lost) {
        a.restore(g_snd.stream);
        res = a.lock(g_snd.stream, static_cast<std::uint32_t>(offset), static_cast<std::uint32_t>(bytes), &r);
    }
    if (res != pl::DsResult::ok) return offset;
    const auto *src = static_cast<const std::uint8_t *>(source);
    std::memcpy(r.p1, src, r.n1);
    // The buffer is circular: a lock that runs past its end comes back as two regions, and the
    // second continues the source where the first stopped.
    if (r.p2) std::memcpy(r.p2, src + r.n1, r.n2);
    a.unlock(g_snd.stream, r);
    return offset + static_cast<int>(r.n1 + r.n2);
}

// The caller must have filled the output buffer first, since all of it is copied and looped from
// position 0.
void snd_common_restart() {
    pl::AudioService &a = pl::audio();
    a.stop(g_snd.stream);
    zr_snd_stream_write(0, static_cast<int>(g_snd.output_size), g_snd.output);
    // Cursor and write block both start at 0, so nothing is due until the cursor enters block 1;
    // then block 0 is rendered anew.
    g_snd.write_block = 0;
    a.set_position(g_snd.stream, 0);
    a.play(g_snd.stream, true);
    g_snd.last_refill_ms = pl::tick_count();
    // The block in which a list song ended has just been overwritten, so waiting for the cursor to
    // pass it would mean nothing.
    g_snd.list_end_pending = false;
}

// Returns the new id, or 0 when there is no entry to give. On 0 the handle still belongs to the
// caller, and both loaders then free it themselves.
int zr_snd_module_add(void *handle, int type) {
    if (!g_snd.music_ok) return 0;
    int at = first_free();
    if (at < 0) {
        if (!grow_music_table()) return 0;
        at = first_free();
    }
    g_snd.music[at].type = static_cast<std::uint32_t>(type);
    g_snd.music[at].handle = (type == 1 || type == 2) ? handle : nullptr;
    // Taking the last entry grows the table ahead of need: with 10 entries, index 9 becomes id 10
    // and the table grows to 20. A failure here does not harm this add, as the next one tries
    // again.
    if (at == g_snd.music_capacity - 1) grow_music_table();
    return at + 1;
}

// ---------------------------------------------------------------------------------------------
// Per-type operations.

int zr_snd_load_s3m(const char *file) {
    MOD_SONG_BLOCK *song = s3m_load(file, 2, g_snd.song_pool);
    if (!song) {
        snd_box(with_name("Could not load %s", file), "Error");
        return 0;
    }
    int id = zr_snd_module_add(song, ZR_MUSIC_TRACKER);
    if (!id) {
        mod_set_song_slot(kSpareSlot, song);
        mod_free_song(kSpareSlot, g_snd.song_pool);
    }
    return id;
}

int zr_snd_load_mp3(const char *file) {
    MP3_STREAM *s =
        g_zr_snd_mp3.open ? g_zr_snd_mp3.open(file, list_loaded() ? 1 : 3, &g_snd.format) : nullptr;
    if (!s) {
        snd_box(with_name("Could not load %s", file), "Error");
        return 0;
    }
    int id = zr_snd_module_add(s, ZR_MUSIC_MP3);
    if (!id && g_zr_snd_mp3.close) g_zr_snd_mp3.close(s);
    return id;
}

// The song must be in slot 0 before it is activated, and the parameters must be set before
// mod_play renders the first full buffer. The active flag is cleared first, so after a failed
// activation the refill does not mix this song.
int zr_snd_start_s3m(void *handle) {
    auto *song = static_cast<MOD_SONG_BLOCK *>(handle);
    g_snd.song_active = false;
    mod_set_song_slot(0, song);
    if (mod_activate_song(0) != 0) return 0;  // the stream keeps what it plays
    g_snd.song_active = true;
    mod_song_start();
    // The last argument is the pan. 128 is what zr_snd_music_set_pan computes for pan 0, so each
    // start puts the song back in the centre.
    mod_set_params(snd_tracker_volume(g_snd.music_volume), static_cast<std::uint16_t>(g_snd.format.rate),
                   snd_tracker_format(), MOD_SEQ_RUNNING | MOD_SEQ_LOOP_ALLOWED, 0, 0, 256, 128);
    mod_play(g_snd.output, g_snd.output_size);
    snd_common_restart();
    return 1;
}

int zr_snd_start_mp3(void *handle) {
    auto *s = static_cast<MP3_STREAM *>(handle);
    // A stream played again, after a stop, starts from its beginning as a tracker song does.
    if (g_zr_snd_mp3.rewind) g_zr_snd_mp3.rewind(s);
    if (g_zr_snd_mp3.set_volume) g_zr_snd_mp3.set_volume(s, g_snd.music_volume);
    if (g_zr_snd_mp3.read)
        g_zr_snd_mp3.read(s, g_snd.output, static_cast<int>(g_snd.output_size));
    else
        snd_fill_silence(g_snd.output, g_snd.output_size);
    snd_common_restart();
    return 1;
}

int zr_snd_stop_s3m(void *) {
    if (g_snd.song_active) mod_stop();
    g_snd.song_active = false;
    return 1;
}

// There is nothing to halt: the stream is decoded only when it is read, and it stays open so that
// it can be played again.
int zr_snd_stop_mp3(void *) {
    return 1;
}

// Only the running flag changes; the KEEP values leave volume, rate, format and pan alone. The
// whole buffer is replaced, so the change is heard at once instead of after the blocks already
// rendered.
int zr_snd_pause_s3m(void *, bool pause) {
    if (!g_snd.song_active) return 1;
    mod_set_params(MOD_KEEP32, MOD_KEEP16, MOD_KEEP8,
                   pause ? MOD_SEQ_LOOP_ALLOWED : MOD_SEQ_RUNNING | MOD_SEQ_LOOP_ALLOWED, MOD_KEEP16,
                   MOD_KEEP16, MOD_KEEP16, MOD_KEEP16);
    if (pause)
        snd_fill_silence(g_snd.output, g_snd.output_size);
    else
        mod_play(g_snd.output, g_snd.output_size);
    snd_common_restart();
    return 1;
}

int zr_snd_pause_mp3(void *handle, bool pause) {
    if (pause || !g_zr_snd_mp3.read)
        snd_fill_silence(g_snd.output, g_snd.output_size);
    else
        g_zr_snd_mp3.read(static_cast<MP3_STREAM *>(handle), g_snd.output,
                          static_cast<int>(g_snd.output_size));
    snd_common_restart();
    return 1;
}

int zr_snd_free_s3m(void *handle) {
    auto *song = static_cast<MOD_SONG_BLOCK *>(handle);
    // A stopped song stays in slot 0 until another one is started, so it is freed there if that is
    // where it still sits.
    if (mod_get_song_slot(0) == song) {
        mod_free_song(0, g_snd.song_pool);
    } else {
        mod_set_song_slot(kSpareSlot, song);
        mod_free_song(kSpareSlot, g_snd.song_pool);
    }
    return 1;
}

int zr_snd_free_mp3(void *handle) {
    if (g_zr_snd_mp3.close) g_zr_snd_mp3.close(static_cast<MP3_STREAM *>(handle));
    return 1;
}

// The next unbroken run of blocks to render, stopping short of the playing block. With play 7 and
// write 3 it is blocks 3 to 6. With play 2 and write 8 it is blocks 8 and 9, and the next call,
// with write at 0, gives blocks 0 and 1. Returns 0 when both are equal.
int zr_snd_refill_span(int play, int write, int *first, int *count) {
    int n = play - write;
    if (n == 0) return 0;
    if (n < 0) n = ZR_SND_BLOCKS - write;
    if (first) *first = write;
    if (count) *count = n;
    return 1;
}

namespace {

// The blocks the cursor has left since the last refill, rendered by `render` and copied into the
// stream. A span that runs to the buffer's end is followed at once by the wrapped part, so that a
// refill that comes late never leaves a block the cursor is about to reach unrendered. A refill
// that last ran 900 ms ago or more cannot tell a full lap from none: every block but the playing
// one is then due.
template <class Render>
int refill_blocks(Render render) {
    std::uint32_t cursor = 0;
    if (pl::audio().position(g_snd.stream, &cursor) != pl::DsResult::ok || g_snd.block_size == 0) return 0;
    int play = static_cast<int>(cursor / g_snd.block_size);
    // Bytes left over after the tenth block count as part of that block.
    if (play >= ZR_SND_BLOCKS) play = ZR_SND_BLOCKS - 1;
    std::uint32_t now = pl::tick_count();
    // With the cursor in block 4, writing resumes at 5 and runs through 9 and then 0 to 3, nine
    // blocks in all. The unsigned difference stays right when the tick count wraps.
    if (now - g_snd.last_refill_ms >= 900) g_snd.write_block = (play + 1) % ZR_SND_BLOCKS;
    g_snd.last_refill_ms = now;
    int first = 0, n = 0, done = 0;
    // Two passes at most: a run to the buffer's end sets the write block to 0, and the second pass
    // then reaches the playing block.
    while (zr_snd_refill_span(play, g_snd.write_block, &first, &n)) {
        std::uint32_t offset = static_cast<std::uint32_t>(first) * g_snd.block_size;
        std::uint32_t bytes = static_cast<std::uint32_t>(n) * g_snd.block_size;
        render(g_snd.output + offset, bytes, first + n - 1);
        zr_snd_stream_write(static_cast<int>(offset), static_cast<int>(bytes), g_snd.output + offset);
        g_snd.write_block += n;
        if (g_snd.write_block > ZR_SND_BLOCKS - 1) g_snd.write_block = 0;
        done += n;
    }
    g_snd.refill_blocks = done;
    if (!done) return 0;
    // A list song that ended is heard out before the list moves on: once the cursor has left the
    // block in which it ended, the window thread is told.
    if (g_snd.list_end_pending) {
        // The ending block was rendered ahead of the cursor, so merely being outside it proves
        // nothing until the cursor has been in it. The block count covers a late refill that
        // jumped over it: more than ten blocks is over a full lap.
        if (play == g_snd.list_end_block) g_snd.list_end_entered = true;
        g_snd.list_blocks_since_end += done;
        if ((g_snd.list_end_entered && play != g_snd.list_end_block) ||
            g_snd.list_blocks_since_end > ZR_SND_BLOCKS) {
            // Cleared before posting, so one ended song posts one message.
            g_snd.list_end_pending = false;
            pl::win().post_message(g_zr_dsp_window, ZR_SND_WM_LIST_ADVANCE, 0, 0);
        }
    }
    return 1;
}

}  // namespace

int zr_snd_refill_s3m(void *) {
    if (!g_snd.song_active) return 0;
    return refill_blocks([](std::uint8_t *p, std::uint32_t bytes, int) { mod_play(p, bytes); });
}

int zr_snd_refill_mp3(void *handle) {
    auto *s = static_cast<MP3_STREAM *>(handle);
    return refill_blocks([s](std::uint8_t *p, std::uint32_t bytes, int last_block) {
        int more = g_zr_snd_mp3.read ? g_zr_snd_mp3.read(s, p, static_cast<int>(bytes)) : 0;
        if (!g_zr_snd_mp3.read) snd_fill_silence(p, bytes);
        // Outside a play list the end of the stream is not acted on here. In a list, raising
        // advance both opens the gate and keeps later reads past the end from recording the end
        // again.
        if (!more && list_loaded() && !g_zr_snd_list.advance) {
            g_zr_snd_list.advance = 1;
            g_snd.list_end_pending = true;
            g_snd.list_end_block = last_block;
            g_snd.list_blocks_since_end = 0;
            g_snd.list_end_entered = false;
        }
    });
}

// ---------------------------------------------------------------------------------------------
// The dispatching operations.

int zr_snd_music_load(const char *file) {
    SndLock lock;
    if (!g_snd.initialised || !g_snd.music_ok) return 0;
    if (list_loaded()) {
        // The current list song is still playing, so the request is answered with a plain 1 and
        // nothing is loaded.
        if (!g_zr_snd_list.advance) return 1;
        for (int tries = 0; tries < g_zr_snd_list.count; ++tries) {
            const char *name = g_zr_snd_list.next();
            if (!name) continue;
            // Missing files are skipped, except on the last try: that name goes to the loader
            // anyway, so a failure shows a box instead of passing silently.
            if (zr_io_exists(name, ZR_IO_VIA_DISK) || tries == g_zr_snd_list.count - 1) {
                int id = zr_snd_load_mp3(name);
                if (id) return id;
            }
        }
        return 0;
    }
    if (!file) return 0;
    if (!zr_io_exists(file, ZR_IO_VIA_LAYER | ZR_IO_VIA_DISK)) {
        snd_box(with_name("File not found %s", file), "Error");
        return 0;
    }
    // The upper-case copy serves only the type test; the loaders get the name as given. The match
    // may be anywhere in the path, and .S3M is tested first.
    std::string upper = file;
    for (char &c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (upper.find(".S3M") != std::string::npos) return zr_snd_load_s3m(file);
    if (upper.find(".MP3") != std::string::npos) return zr_snd_load_mp3(file);
    return 0;
}

int zr_snd_music_play(int id, int) {
    SndLock lock;
    if (!g_snd.initialised) return 0;
    ZR_MUSIC_SLOT *e = snd_music_entry(id);
    if (e && e->type == ZR_MUSIC_FREE) return 0;  // a free entry is never requested nor played
    // Recorded before the checks below, so a request refused because music is switched off is
    // still remembered. Id 0 clears it.
    g_snd.requested_id = id;
    if (!g_snd.music_ok || !g_snd.digital_music || id == 0 || g_snd.playing_id) return 0;
    if (list_holds()) return 1;
    if (!e) return 0;
    int started = e->type == ZR_MUSIC_TRACKER ? zr_snd_start_s3m(e->handle) : zr_snd_start_mp3(e->handle);
    if (!started) return 0;
    g_snd.playing_id = id;
    // Closes the gate: from here the list song holds until the refill sees its end.
    if (list_loaded()) g_zr_snd_list.advance = 0;
    if (g_snd.config) {
        if (g_snd.config->output_active) *g_snd.config->output_active = g_snd.window_active;
    }
    return 1;
}

// The id only has to be nonzero; what goes silent is the song in playing_id. The stream itself
// keeps looping, on silence, and requested_id is kept.
int zr_snd_music_stop(int id) {
    SndLock lock;
    if (!g_snd.initialised || id == 0 || !g_snd.playing_id) return 0;
    // With music switched off in the settings, even a list song is stopped.
    if (list_holds() && g_snd.digital_music) return 1;
    ZR_MUSIC_SLOT *e = snd_music_entry(g_snd.playing_id);
    g_snd.playing_id = 0;
    snd_fill_silence(g_snd.output, g_snd.output_size);
    snd_common_restart();
    if (valid_id(id) && e) {
        if (e->type == ZR_MUSIC_TRACKER)
            zr_snd_stop_s3m(e->handle);
        else if (e->type == ZR_MUSIC_MP3)
            zr_snd_stop_mp3(e->handle);
    }
    return 1;
}

int zr_snd_music_pause(int id, bool pause) {
    SndLock lock;
    if (!g_snd.initialised || id == 0 || !g_snd.playing_id || !valid_id(id)) return 0;
    ZR_MUSIC_SLOT *e = snd_music_entry(id);
    if (e->type == ZR_MUSIC_TRACKER) zr_snd_pause_s3m(e->handle, pause);
    if (e->type == ZR_MUSIC_MP3) zr_snd_pause_mp3(e->handle, pause);
    return 1;
}

void snd_music_free_entry(int id) {
    ZR_MUSIC_SLOT *e = snd_music_entry(id);
    if (!e) return;
    if (id == g_snd.playing_id) {
        zr_snd_music_stop(id);
        // The stop above does nothing while the list holds, so the id is cleared here in any case
        // before the handle is freed.
        g_snd.playing_id = 0;
    }
    if (e->type == ZR_MUSIC_TRACKER) {
        if (g_snd.song_active && mod_get_song_slot(0) == e->handle) zr_snd_stop_s3m(e->handle);
        zr_snd_free_s3m(e->handle);
    }
    if (e->type == ZR_MUSIC_MP3) zr_snd_free_mp3(e->handle);
    *e = ZR_MUSIC_SLOT{0, nullptr};
    if (g_snd.requested_id == id) g_snd.requested_id = 0;
}

int zr_snd_music_free(int id) {
    SndLock lock;
    if (id < 1 || id > g_snd.music_capacity) return 0;
    if (list_holds()) return 1;
    if (!g_snd.music) return 0;
    snd_music_free_entry(id);
    return 1;
}

// Gives up at once if the lock is not to be had. Nothing is lost, as the write block stays put and
// the next call renders what is due. Returns 1 only when blocks were rendered.
int zr_snd_music_update(int id) {
    if (!snd_try_lock()) return 0;
    int result = 0;
    if (g_snd.initialised && id != 0 && g_snd.playing_id && valid_id(id) && g_snd.music_ok) {
        ZR_MUSIC_SLOT *e = snd_music_entry(g_snd.playing_id);
        if (e && e->type == ZR_MUSIC_TRACKER) result = zr_snd_refill_s3m(e->handle);
        if (e && e->type == ZR_MUSIC_MP3) result = zr_snd_refill_mp3(e->handle);
    }
    snd_unlock_try();
    return result;
}

void snd_list_advance() {
    // The message arrives some time after it was posted, and the song may have been stopped or the
    // list emptied meanwhile.
    if (!list_loaded() || !g_zr_snd_list.advance || !g_snd.playing_id) return;
    int id = g_snd.playing_id;
    g_zr_snd_list.advance = 1;
    zr_snd_music_stop(id);
    snd_music_free_entry(id);
    // With a list loaded the name passed here is ignored and the list chooses the song. If none
    // loads, advance stays 1, so a later load tries the list again.
    int next = zr_snd_music_load("NoName.mp3");
    if (next) zr_snd_music_play(next);
}

int zr_snd_music_set_pan(int id, int pan) {
    SndLock lock;
    if (!g_snd.initialised || id == 0 || !g_snd.playing_id || !valid_id(id)) return 0;
    pan = pan < -100 ? -100 : (pan > 100 ? 100 : pan);
    ZR_MUSIC_SLOT *e = snd_music_entry(id);
    if (e->type == ZR_MUSIC_TRACKER && g_snd.song_active)
        mod_set_params(MOD_KEEP32, MOD_KEEP16, MOD_KEEP8, MOD_KEEP8, MOD_KEEP16, MOD_KEEP16, MOD_KEEP16,
                       static_cast<std::uint16_t>((pan * 256 + 25600) / 200));
    else if (e->type == ZR_MUSIC_MP3 && g_zr_snd_mp3.set_pan)
        g_zr_snd_mp3.set_pan(static_cast<MP3_STREAM *>(e->handle), pan);
    return 1;
}
