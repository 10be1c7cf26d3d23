// WAVE streaming: one long WAVE file played from disk through a buffer of six blocks (a fifth of
// a second each, in whole frames) that a 50 ms timer refills one block at a time behind the play
// cursor. Only the timer reads the stream's state while it runs; a start and the shutdown kill the
// timer first (a kill waits for a running call).
#include <atomic>
#include <cstring>
#include <string>

#include "platform/pl_timer.h"
#include "sound/module/snd_internal.h"

namespace {

constexpr int kBlocks = 6;

struct WaveStream {
    pl::WaveFormat *format = nullptr;
    ZR_SND_MMIO *file = nullptr;
    ZR_SND_CHUNK data{}, riff{};
    pl::SoundBuffer buffer;
    std::uint32_t buffer_bytes = 0, block_bytes = 0, write_offset = 0, last_cursor = 0, bytes_played = 0;
    int finished = 0, ending = 0;
    int countdown = 0;  // while ending: blocks from the write offset on still to be silenced
    std::string name;
    bool start_request = false;
    bool timer_running = false;
    std::uint32_t timer_id = 0;
    std::atomic<bool> busy{false};
};

WaveStream g_ws;

std::uint8_t silence_of(const pl::WaveFormat *f) {
    return f && f->bits == 8 ? 0x80 : 0;
}

// Fills [p, p + n) from the file; the part past the data's end becomes silence. Returns the bytes
// that came from the file.
std::uint32_t fill(std::uint8_t *p, std::uint32_t n) {
    unsigned got = 0;
    if (!g_ws.finished) zr_snd_mmio_read(g_ws.file, n, p, &g_ws.data, &got);
    if (got < n) std::memset(p + got, silence_of(g_ws.format), n - got);
    return got;
}

// Fills the whole buffer from the current file position; a file shorter than the buffer starts
// ending at once, with its blocks that hold data still to be silenced.
bool fill_whole() {
    pl::LockedRegion r;
    if (pl::audio().lock(g_ws.buffer, 0, g_ws.buffer_bytes, &r) != pl::DsResult::ok) return false;
    std::uint32_t got = fill(static_cast<std::uint8_t *>(r.p1), r.n1);
    if (got < g_ws.buffer_bytes) {
        g_ws.ending = 1;
        g_ws.countdown = static_cast<int>((got + g_ws.block_bytes - 1) / g_ws.block_bytes);
    }
    pl::audio().unlock(g_ws.buffer, r);
    g_ws.write_offset = g_ws.last_cursor = g_ws.bytes_played = 0;
    g_ws.finished = 0;
    return true;
}

void release_state() {
    if (g_ws.timer_id) pl::timer().kill(g_ws.timer_id);
    g_ws.timer_id = 0;
    g_ws.timer_running = false;
    if (g_ws.buffer.v) {
        pl::audio().stop(g_ws.buffer);
        pl::audio().release(g_ws.buffer);
    }
    g_ws.buffer = pl::SoundBuffer{};
    zr_snd_mmio_close(&g_ws.file, &g_ws.format);
    g_ws.buffer_bytes = g_ws.block_bytes = g_ws.write_offset = g_ws.last_cursor = g_ws.bytes_played = 0;
    g_ws.finished = g_ws.ending = g_ws.countdown = 0;
    g_ws.busy = false;
}

}  // namespace

int zr_snd_wave_stream_open() {
    if (zr_snd_mmio_open_wave(g_ws.name.c_str(), &g_ws.file, &g_ws.format, &g_ws.riff) != 0) return 0;
    if (!snd_pcm_format_ok(g_ws.format) || zr_snd_mmio_seek_data(&g_ws.file, &g_ws.data, &g_ws.riff) != 0 ||
        !g_snd.device) {
        zr_snd_mmio_close(&g_ws.file, &g_ws.format);
        return 0;
    }
    // A fifth of a second in whole frames.
    g_ws.block_bytes = g_ws.format->rate / 5 * g_ws.format->block_align;
    g_ws.buffer_bytes = g_ws.block_bytes * kBlocks;
    if (pl::audio().create_buffer(pl::dsb::ctrl_frequency | pl::dsb::ctrl_pan | pl::dsb::ctrl_volume,
                                  g_ws.buffer_bytes, g_ws.format, &g_ws.buffer) != pl::DsResult::ok) {
        zr_snd_mmio_close(&g_ws.file, &g_ws.format);
        return 0;
    }
    g_ws.ending = g_ws.countdown = 0;
    if (!fill_whole()) {
        release_state();
        return 0;
    }
    return 1;
}

int zr_snd_wave_stream_rewind() {
    if (!g_ws.file || !g_ws.buffer.v) return 0;
    if (zr_snd_mmio_seek_data(&g_ws.file, &g_ws.data, &g_ws.riff) != 0) return 0;
    g_ws.ending = g_ws.countdown = 0;
    return fill_whole() ? 1 : 0;
}

int zr_snd_wave_stream_start(const char *file) {
    release_state();
    if (!file || !g_snd.initialised) return 15;
    g_ws.name = file;
    g_ws.start_request = true;
    if (!zr_snd_wave_stream_open()) return 15;
    pl::audio().set_position(g_ws.buffer, 0);
    pl::audio().play(g_ws.buffer, true);
    g_ws.timer_id = pl::timer().start_periodic(50, zr_snd_wave_stream_timer, nullptr);
    if (!g_ws.timer_id) {
        release_state();
        return 15;
    }
    g_ws.timer_running = true;
    return 0;
}

void zr_snd_wave_stream_timer(std::uint32_t, void *) {
    if (g_ws.busy.exchange(true)) return;
    struct Clear {
        ~Clear() { g_ws.busy = false; }
    } clear;
    pl::AudioService &a = pl::audio();
    std::uint32_t cursor = 0;
    if (!g_ws.buffer.v || a.position(g_ws.buffer, &cursor) != pl::DsResult::ok) return;
    // The block being played is never written, the cursor at its very start included.
    if (g_ws.write_offset <= cursor && cursor < g_ws.write_offset + g_ws.block_bytes) return;
    if (g_ws.ending && g_ws.countdown == 0) {
        g_ws.finished = 1;
        return;
    }
    g_ws.bytes_played += (cursor + g_ws.buffer_bytes - g_ws.last_cursor) % g_ws.buffer_bytes;
    g_ws.last_cursor = cursor;
    pl::LockedRegion r;
    if (g_ws.ending) {
        // Every block the cursor leaves after the data becomes silence, so that no old block
        // sounds again on a later lap; once the last one is silent the stream has finished. A
        // failed lock is tried again on the next call.
        if (a.lock(g_ws.buffer, g_ws.write_offset, g_ws.block_bytes, &r) != pl::DsResult::ok) return;
        std::memset(r.p1, silence_of(g_ws.format), r.n1);
        if (r.p2) std::memset(r.p2, silence_of(g_ws.format), r.n2);
        a.unlock(g_ws.buffer, r);
        g_ws.write_offset = (g_ws.write_offset + g_ws.block_bytes) % g_ws.buffer_bytes;
        if (--g_ws.countdown == 0) g_ws.finished = 1;
        return;
    }
    if (a.lock(g_ws.buffer, g_ws.write_offset, g_ws.block_bytes, &r) != pl::DsResult::ok) return;
    std::uint32_t got = fill(static_cast<std::uint8_t *>(r.p1), r.n1);
    if (got == r.n1 && r.p2)
        got += fill(static_cast<std::uint8_t *>(r.p2), r.n2);
    else if (r.p2)
        std::memset(r.p2, silence_of(g_ws.format), r.n2);
    if (got < g_ws.block_bytes) {
        // The data has ended: every block, the one just written last, still holds sound that is
        // either to be heard or already heard and would come round again.
        g_ws.ending = 1;
        g_ws.countdown = kBlocks;
    }
    a.unlock(g_ws.buffer, r);
    g_ws.write_offset = (g_ws.write_offset + g_ws.block_bytes) % g_ws.buffer_bytes;
}

ZR_WAVE_STREAM_STATE zr_snd_wave_stream_state() {
    return ZR_WAVE_STREAM_STATE{g_ws.buffer_bytes, g_ws.block_bytes, g_ws.write_offset, g_ws.last_cursor,
                                g_ws.bytes_played, g_ws.finished,    g_ws.ending,       g_ws.countdown};
}

pl::SoundBuffer zr_snd_wave_stream_buffer() {
    return g_ws.buffer;
}

void snd_wave_stream_shutdown() {
    release_state();
    g_ws.name.clear();
    g_ws.start_request = false;
}
