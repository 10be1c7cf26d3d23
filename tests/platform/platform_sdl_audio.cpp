// The SDL back end's audio service under SDL's disk driver (SDL_AUDIODRIVER=disk): an effect
// played through it is found in the file the driver writes; and a driver that cannot start fails
// the device, which the sound module reports as its first start-up step failing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "display/zr_dsp.h"
#include "platform/headless/hl.h"
#include "platform/pl_audio.h"
#include "platform/pl_backend.h"
#include "platform/pl_sdl.h"
#include "sound/module/zr_snd.h"
#include "tests/support/audio_measure.h"

namespace {

// Tests the SDL audio service under two values of SDL_AUDIODRIVER; driver_is picks the test that
// fits, so one run executes at most one and skips the rest. The first plays a 1 kHz tone through
// the service and measures it in the file the disk driver wrote. The second puts the SDL audio
// service into a copy of the headless back end and follows a failed device start up into
// zr_snd_init.
bool driver_is(const char *name) {
    const char *d = std::getenv("SDL_AUDIODRIVER");
    return d && std::strcmp(d, name) == 0;
}

TEST(SdlAudio, TheDiskDriverWritesWhatAPlayingBufferHolds) {
    if (!driver_is("disk") || !std::getenv("SDL_DISKAUDIOFILE")) GTEST_SKIP() << "needs SDL_AUDIODRIVER=disk";
    pl::install_sdl();
    pl::AudioService &a = pl::audio();
    ASSERT_EQ(a.create_device(), pl::DsResult::ok);
    pl::SoundBuffer primary, fx;
    ASSERT_EQ(a.create_buffer(pl::dsb::primary, 0, nullptr, &primary), pl::DsResult::ok);
    pl::WaveFormat f;
    f.channels = 1;
    f.rate = 22050;
    f.block_align = 2;
    // 22050 samples a second at 2 bytes each.
    f.avg_bytes = 44100;
    EXPECT_EQ(a.set_format(primary, f), pl::DsResult::ok);
    f.rate = 8000;
    EXPECT_EQ(a.set_format(primary, f), pl::DsResult::failed);
    // Restored because the same format describes the effect buffer below.
    f.rate = 22050;
    std::vector<std::int16_t> sine = zt::sine16(1000, 22050, 11025, 1);
    ASSERT_EQ(a.create_buffer(pl::dsb::static_ | pl::dsb::ctrl_volume, 22050, &f, &fx), pl::DsResult::ok);
    pl::LockedRegion r;
    ASSERT_EQ(a.lock(fx, 0, 22050, &r), pl::DsResult::ok);
    // The lock covers the buffer from its start, so the region does not wrap and the first part
    // takes all 22050 bytes.
    std::memcpy(r.p1, sine.data(), r.n1);
    ASSERT_EQ(a.unlock(fx, r), pl::DsResult::ok);
    ASSERT_EQ(a.play(primary, true), pl::DsResult::ok);
    ASSERT_EQ(a.play(fx, false), pl::DsResult::ok);
    std::uint32_t st = pl::dss::playing;
    // Waits at most 300 * 10 ms, so a buffer that never stops fails the check below instead of
    // hanging.
    for (int i = 0; i < 300 && (st & pl::dss::playing); ++i) {
        pl::sleep_ms(10);
        a.status(fx, &st);
    }
    EXPECT_EQ(st, 0u);  // the one-shot has ended
    pl::sleep_ms(50);
    EXPECT_EQ(a.release_device(), 0);

    std::ifstream in(std::getenv("SDL_DISKAUDIOFILE"), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::int16_t> pcm(bytes.size() / 2);
    std::memcpy(pcm.data(), bytes.data(), pcm.size() * 2);
    std::vector<double> left = zt::channel(pcm, 0);
    ASSERT_GT(left.size(), 22050u);
    std::size_t start = zt::onset(left, 2000);
    ASSERT_NE(start, SIZE_MAX);
    // Skips the first 100 samples after the onset and stops at 20000, short of the 22050 that half
    // a second takes at 44100, to keep the tone's edges out.
    std::vector<double> tone(left.begin() + static_cast<long>(start) + 100,
                             left.begin() + static_cast<long>(std::min(start + 20000, left.size())));
    double at_1k = zt::goertzel(tone, 1000, 44100);
    EXPECT_NEAR(at_1k, 16000 * 0.995, 16000 * 0.02);
    // A second frequency as a control: noise or a wrong pitch would put energy here too.
    EXPECT_LT(zt::goertzel(tone, 1500, 44100), at_1k * 0.05);
}

TEST(SdlAudio, ADriverThatCannotStartFailsTheDeviceAndTheModulesFirstStep) {
    if (!driver_is("none-such")) GTEST_SKIP() << "needs SDL_AUDIODRIVER=none-such";
    // The headless system (boxes recorded) with the SDL audio service.
    hl::reset();
    // A copy, so replacing the audio service leaves the shared headless back end as it was.
    pl::Backend b = *pl::headless_backend();
    b.audio = pl::sdl_audio_service();
    pl::install(&b);
    EXPECT_EQ(pl::audio().create_device(), pl::DsResult::failed);
    std::int32_t active = 1, on = 1, fx = 1, mv = 75, sv = 75, interp = 4;
    ZR_SOUND_CONFIG cfg{0, &active, &on, &fx, &mv, &sv, &interp, 0, 0};
    EXPECT_EQ(zr_snd_init(&cfg), 0);
    ASSERT_EQ(hl::boxes().size(), 1u);
    EXPECT_EQ(hl::boxes()[0].text, "DirectSoundCreate failed");
    EXPECT_EQ(hl::boxes()[0].caption, "Terminating");
    // Both volumes started at 75, so -1 shows that the failed start wrote through the pointers in
    // cfg.
    EXPECT_EQ(mv, -1);
    EXPECT_EQ(sv, -1);
    pl::install(pl::headless_backend());
}

}  // namespace
