// Controls of the headless audio service, for tests only. The device has no thread: a playing
// buffer's cursor follows the virtual clock (its start plus rate x elapsed ms / 1000), and what is
// due is mixed before every call and whenever the capture is read, so the capture is exactly what a
// device would have played since the primary buffer first started.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/pl_audio.h"

namespace hl {

// Fresh audio state: no device, no buffers, an empty capture, 16-bit stereo caps, every rate
// accepted. hl::reset() calls it.
void audio_reset();

// Scripted device: capability bits (pl::dscaps) and the rates the primary buffer accepts (an
// empty list accepts none).
void audio_set_caps(std::uint32_t flags);
void audio_set_rates(const std::vector<std::uint32_t> &rates);
void audio_accept_any_rate();

// What the device has played, 44100 Hz signed 16-bit stereo, interleaved, from the first start of
// the primary buffer up to now.
std::vector<std::int16_t> audio_capture();
std::uint64_t audio_frames_played();
void audio_clear_capture();  // forgets what was captured; the frame count goes on

bool audio_device_open();
int audio_buffer_count();  // live buffers, primary included

}  // namespace hl
