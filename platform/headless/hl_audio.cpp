// The headless audio service: the shared mixer driven by the virtual clock, with scripted caps
// and rates, fault injection by call name ("ds.play", "ds.lock_lost", ...) and a capture of all
// that was played.
#include "platform/headless/hl_audio.h"

#include <algorithm>

#include "platform/audio_mixer.h"
#include "platform/headless/hl.h"

namespace {

using namespace pl;

// Drives the shared mixer from the virtual clock, with no sound device behind it. The overrides
// answer the mixer's questions from scripted caps, rates and faults, while catch_up turns elapsed
// milliseconds into mixed frames at the end of capture_. The public methods take the inherited
// mutex_ before they call catch_up, which takes no lock itself. One static instance serves both
// headless_audio_service and the hl functions, so the controls act on the very object that the
// back end is given.
class HeadlessAudio final : public MixerAudio {
  public:
    void reset() {
        std::lock_guard<std::mutex> g(mutex_);
        forget_all_locked();
        capture_.clear();
        produced_ = 0;
        ref_frames_ = 0;
        ref_ms_ = hl::now();
        caps_ = dscaps::primary_16bit | dscaps::primary_stereo;
        any_rate_ = true;
        rates_.clear();
        open_ = false;
    }
    void set_caps(std::uint32_t flags) {
        std::lock_guard<std::mutex> g(mutex_);
        caps_ = flags;
    }
    void set_rates(const std::vector<std::uint32_t> &rates, bool any) {
        std::lock_guard<std::mutex> g(mutex_);
        rates_ = rates;
        any_rate_ = any;
    }
    std::vector<std::int16_t> capture() {
        std::lock_guard<std::mutex> g(mutex_);
        catch_up();
        return capture_;
    }
    std::uint64_t frames() {
        std::lock_guard<std::mutex> g(mutex_);
        catch_up();
        return produced_;
    }
    // Mixes up to the present first, so that sound already due is dropped here and does not turn
    // up in the next capture.
    void clear_capture() {
        std::lock_guard<std::mutex> g(mutex_);
        catch_up();
        capture_.clear();
    }
    bool is_open() {
        std::lock_guard<std::mutex> g(mutex_);
        return open_;
    }

  protected:
    bool fault(const char *call) override { return hl::should_fail(call); }
    // Anchors the clock at the moment of opening, so time spent closed yields no frames. It locks
    // mutex_ itself, so the caller must not hold it.
    bool device_open() override {
        std::lock_guard<std::mutex> g(mutex_);
        open_ = true;
        ref_ms_ = hl::now();
        ref_frames_ = produced_;
        return true;
    }
    void device_close() override {
        std::lock_guard<std::mutex> g(mutex_);
        open_ = false;
    }
    void device_run(bool) override {}
    std::uint32_t caps_bits() override { return caps_; }
    bool accepts_rate(std::uint32_t rate) override {
        return any_rate_ || std::find(rates_.begin(), rates_.end(), rate) != rates_.end();
    }
    // Mixes every frame due by the virtual clock; while the primary is stopped the clock runs on
    // without output.
    void catch_up() override {
        std::uint32_t now = hl::now();
        if (!open_ || !primary_playing_locked()) {
            ref_ms_ = now;
            ref_frames_ = produced_;
            return;
        }
        // Counts from the anchor, not from the last call, so rounding never adds up: at 44100 Hz
        // ten 1 ms steps end at 441 frames, not 10 x 44 = 440. The product is widened first
        // because 32 bits would overflow after some 97 seconds.
        std::uint64_t due = ref_frames_ + static_cast<std::uint64_t>(now - ref_ms_) * kDeviceRate / 1000;
        if (due <= produced_) return;
        std::size_t n = static_cast<std::size_t>(due - produced_);
        std::size_t at = capture_.size();
        // Two samples per frame, left and right interleaved: 441 frames add 882 entries.
        capture_.resize(at + 2 * n);
        mix_locked(capture_.data() + at, static_cast<std::uint32_t>(n));
        produced_ = due;
    }

  private:
    std::vector<std::int16_t> capture_;
    std::uint64_t produced_ = 0, ref_frames_ = 0;
    std::uint32_t ref_ms_ = 0;
    std::uint32_t caps_ = dscaps::primary_16bit | dscaps::primary_stereo;
    bool any_rate_ = true;
    std::vector<std::uint32_t> rates_;
    bool open_ = false;
};

HeadlessAudio &service() {
    static HeadlessAudio s;
    return s;
}

}  // namespace

namespace pl {
AudioService *headless_audio_service() {
    return &service();
}
// Answers the installed back end's service, whereas the hl functions below always address the
// headless instance.
AudioService &audio() {
    Backend *b = backend();
    if (!b->audio) missing_service("audio");
    return *b->audio;
}
}  // namespace pl

namespace hl {
void audio_reset() {
    service().reset();
}
void audio_set_caps(std::uint32_t flags) {
    service().set_caps(flags);
}
void audio_set_rates(const std::vector<std::uint32_t> &rates) {
    service().set_rates(rates, false);
}
void audio_accept_any_rate() {
    service().set_rates({}, true);
}
std::vector<std::int16_t> audio_capture() {
    return service().capture();
}
std::uint64_t audio_frames_played() {
    return service().frames();
}
void audio_clear_capture() {
    service().clear_capture();
}
bool audio_device_open() {
    return service().is_open();
}
int audio_buffer_count() {
    return service().buffer_count();
}
}  // namespace hl
