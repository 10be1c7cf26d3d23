// The headless video service: the shared surface model with a scripted mode list and desktop, fault
// injection by call name, and every presented picture captured.
#include <cstring>

#include "platform/headless/hl.h"
#include "platform/headless/hl_display.h"
#include "platform/headless/hl_gl.h"
#include "platform/headless/hl_input.h"
#include "platform/headless/hl_services.h"
#include "platform/video_memory.h"

namespace {

using namespace pl;

// Bounds the stored pictures only, not the count: after six presents frame_count() is 6 while the
// kept ones are the third to the sixth, oldest first.
constexpr int kKeptFrames = 4;

// Builds 18 modes, six sizes at three depths each, grouped by size with the depths rising.
std::vector<VideoMode> default_modes() {
    std::vector<VideoMode> v;
    const std::int32_t sizes[][2] = {{320, 200}, {320, 240}, {640, 400}, {640, 480}, {800, 600}, {1024, 768}};
    for (auto &s : sizes)
        for (std::int32_t bpp : {8, 16, 32}) {
            VideoMode m = memory_mode(s[0], s[1], bpp);
            // Both 320-wide sizes get this at every depth, replacing whatever flags memory_mode
            // set.
            if (s[0] == 320) m.flags = ddmode::mode_x;
            v.push_back(m);
        }
    return v;
}

// Holds the scripted answers that the overrides of HeadlessVideo read and the pictures that
// present() captures. The member initialisers are the defaults, so display_reset restores them by
// assigning a fresh object.
struct VideoState {
    std::vector<VideoMode> modes = default_modes();
    VideoMode desktop{1024, 768, 32, 60, 0, 0, 0, 0};
    bool std_vga = false;
    std::int32_t padding = 0;
    bool restore_allowed = true;
    int frames = 0;
    std::vector<hl::Frame> kept;
};

VideoState &vs() {
    static VideoState s;
    return s;
}

class HeadlessVideo final : public MemoryVideo {
  protected:
    bool fail(const char *call) override { return hl::should_fail(call); }
    void list_modes(std::vector<VideoMode> &out) override { out = vs().modes; }
    VideoMode desktop_mode() override { return vs().desktop; }
    bool standard_vga_caps() override { return vs().std_vga; }
    std::int32_t pitch_padding() override { return vs().padding; }
    bool may_restore() override { return vs().restore_allowed; }
    void mode_set(const VideoMode &, bool) override {}
    // Copies the picture, because the view's bits belong to the caller. Rows are stored without
    // the pitch gap, so a pixel of a kept frame is found from width and bpp alone.
    void present(const FrameView &f) override {
        VideoState &s = vs();
        // The oldest kept frame lends its storage to the new one once the kept ones are full.
        hl::Frame c;
        if (static_cast<int>(s.kept.size()) >= kKeptFrames) {
            c = std::move(s.kept.front());
            s.kept.erase(s.kept.begin());
        }
        c.time = hl::now();
        c.width = f.width;
        c.height = f.height;
        c.bpp = f.bpp;
        c.fullscreen = f.fullscreen;
        // Bits are rounded up to whole bytes: 640 pixels take 640 bytes at 8 bpp and 1280 at 15 or
        // 16 bpp.
        std::size_t row = static_cast<std::size_t>(f.width) * static_cast<std::size_t>((f.bpp + 7) / 8);
        // Emptying the vector leaves its capacity, which is what makes the storage taken from the
        // oldest frame worth reusing.
        c.pixels.clear();
        for (std::int32_t y = 0; y < f.height; y++) {
            const std::uint8_t *bits = f.bits + static_cast<std::size_t>(y) * f.pitch;
            c.pixels.insert(c.pixels.end(), bits, bits + row);
        }
        // Copied at every depth, so the view must point at 256 entries even for a 16 or 32 bpp
        // picture.
        c.palette.assign(f.palette, f.palette + 256);
        s.frames++;
        s.kept.push_back(std::move(c));
    }
};

HeadlessVideo &service() {
    static HeadlessVideo v;
    return v;
}

}  // namespace

namespace pl {
VideoService *headless_video_service() {
    return &service();
}
}  // namespace pl

namespace hl {

void display_reset() {
    gl_reset();
    window_reset();
    timer_reset();
    input_reset();
    service().reset_model();
    vs() = VideoState{};
}
void set_modes(const std::vector<pl::VideoMode> &modes) {
    vs().modes = modes;
}
void set_desktop(const pl::VideoMode &mode) {
    vs().desktop = mode;
}
void set_standard_vga_caps(bool caps) {
    vs().std_vga = caps;
}
void set_pitch_padding(std::int32_t bytes) {
    vs().padding = bytes;
}
void lose_surfaces() {
    service().lose_surfaces();
}
void set_restore_allowed(bool allowed) {
    vs().restore_allowed = allowed;
}
int frame_count() {
    return vs().frames;
}
// With nothing kept the answer is a shared empty frame. Otherwise the reference points into the
// kept list, so copy the frame if it is needed after the next present, clear_frames or
// display_reset.
const Frame &last_frame() {
    static const Frame none;
    return vs().kept.empty() ? none : vs().kept.back();
}
void clear_frames() {
    vs().frames = 0;
    vs().kept.clear();
}
bool video_fullscreen() {
    return service().fullscreen();
}
pl::VideoMode video_mode_in_force() {
    return service().mode_in_force();
}

}  // namespace hl
