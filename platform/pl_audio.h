// Sound buffers: one output device, a primary buffer that stands for the device's own format, and
// secondary buffers of PCM that the device mixes while they play. A buffer is named by a
// generation-checked handle, so a handle kept past its release finds nothing. Every call may be
// made from any thread; each takes the service's own short lock. Flag, status and capability bits
// keep their published values.
#pragma once

#include <cstdint>

#include "platform/pl_backend.h"
#include "platform/pl_window.h"

namespace pl {

enum class DsResult { ok, buffer_lost, failed };

struct SoundBuffer {
    std::uint32_t v = 0;  // 0 is no buffer
};

// PCM format: tag 1, 8-bit unsigned or 16-bit signed samples, channels interleaved.
struct WaveFormat {
    std::uint16_t tag = 1;
    std::uint16_t channels = 2;
    std::uint32_t rate = 44100;
    std::uint32_t avg_bytes = 176400;
    std::uint16_t block_align = 4;
    std::uint16_t bits = 16;
};

// The PCM format of that rate, channel count and sample width, with its frame and second sizes.
inline WaveFormat pcm_format(std::uint32_t rate, std::uint16_t channels, std::uint16_t bits) {
    WaveFormat f;
    f.rate = rate;
    f.channels = channels;
    f.bits = bits;
    f.block_align = static_cast<std::uint16_t>(channels * (bits / 8));
    f.avg_bytes = rate * f.block_align;
    return f;
}

// Buffer flags.
namespace dsb {
constexpr std::uint32_t primary = 0x1, static_ = 0x2, ctrl_frequency = 0x20, ctrl_pan = 0x40,
                        ctrl_volume = 0x80;
}
// Buffer status bits.
namespace dss {
constexpr std::uint32_t playing = 0x1, looping = 0x4;
}
// Device capability bits.
namespace dscaps {
constexpr std::uint32_t primary_mono = 0x1, primary_stereo = 0x2, primary_8bit = 0x4, primary_16bit = 0x8;
}

// Volume in hundredths of a decibel, pan likewise (negative attenuates the right channel).
constexpr std::int32_t kVolumeMin = -10000, kVolumeMax = 0;
constexpr std::int32_t kPanLeft = -10000, kPanRight = 10000;

// The device mixes at this format.
constexpr std::uint32_t kDeviceRate = 44100;
constexpr std::uint32_t kDeviceChannels = 2;

// A locked range: the second region is used when the range wraps past the buffer's end.
struct LockedRegion {
    void *p1 = nullptr;
    std::uint32_t n1 = 0;
    void *p2 = nullptr;
    std::uint32_t n2 = 0;
};

class AudioService {
  public:
    virtual ~AudioService() = default;
    virtual DsResult create_device() = 0;  // the default output device; once until released
    virtual DsResult set_cooperative(Wnd w) = 0;
    virtual DsResult caps(std::uint32_t *flags) = 0;  // dscaps bits
    // A primary buffer takes no size and no format; a secondary one needs both.
    virtual DsResult create_buffer(std::uint32_t flags, std::uint32_t bytes, const WaveFormat *format,
                                   SoundBuffer *out) = 0;
    virtual DsResult set_format(SoundBuffer primary, const WaveFormat &format) = 0;
    virtual DsResult play(SoundBuffer b, bool looping) = 0;
    virtual DsResult stop(SoundBuffer b) = 0;  // keeps the position
    virtual DsResult set_position(SoundBuffer b, std::uint32_t bytes) = 0;
    virtual DsResult position(SoundBuffer b, std::uint32_t *play_cursor) = 0;  // whole frames
    virtual DsResult lock(SoundBuffer b, std::uint32_t offset, std::uint32_t bytes, LockedRegion *out) = 0;
    virtual DsResult unlock(SoundBuffer b, const LockedRegion &region) = 0;
    virtual DsResult restore(SoundBuffer b) = 0;
    virtual DsResult set_volume(SoundBuffer b, std::int32_t hundredths_db) = 0;
    virtual DsResult set_pan(SoundBuffer b, std::int32_t pan) = 0;
    virtual DsResult set_frequency(SoundBuffer b, std::uint32_t rate) = 0;
    virtual DsResult status(SoundBuffer b, std::uint32_t *bits) = 0;
    virtual int release(SoundBuffer b) = 0;  // remaining references (0 when gone); -1 for a bad handle
    virtual int release_device() = 0;        // as release; buffers left are released with it
};

// The installed back end's audio service (the headless one when a back end has none).
AudioService &audio();
AudioService *headless_audio_service();

}  // namespace pl
