// The SDL back end's audio service: the shared mixer behind one SDL output device (44100 Hz,
// signed 16-bit stereo in the machine's byte order, 512 frames a callback). The device starts
// paused and runs while the primary buffer plays; its callback mixes every playing buffer under the
// mixer's lock. A device that has gone away makes lock answer buffer_lost, and restore opens it
// again. A stop hook closes it when the process ends.
#include <SDL.h>

#include <atomic>

#include "platform/audio_mixer.h"
#include "platform/pl.h"
#include "platform/pl_sdl.h"
#include "platform/sdl/sdl_init.h"

namespace pl {

namespace {

class SdlAudio final : public MixerAudio {
  public:
    static void callback(void *user, Uint8 *stream, int len) {
        auto *self = static_cast<SdlAudio *>(user);
        std::lock_guard<std::mutex> g(self->mutex_);
        self->mix_locked(reinterpret_cast<std::int16_t *>(stream), static_cast<std::uint32_t>(len) / 4);
    }
    void close_at_exit() { device_close(); }

  protected:
    bool device_open() override {
        if (!sdl_ensure_audio()) return false;
        SDL_AudioSpec want{}, have{};
        want.freq = static_cast<int>(kDeviceRate);
        want.format = AUDIO_S16SYS;
        want.channels = kDeviceChannels;
        want.samples = 512;
        want.callback = callback;
        want.userdata = this;
        SDL_AudioDeviceID dev = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (!dev) return false;
        device_ = dev;
        add_stop_hook([] { static_cast<SdlAudio *>(sdl_audio_service())->close_at_exit(); });
        return true;
    }
    void device_close() override {
        SDL_AudioDeviceID dev = device_;
        device_ = 0;
        if (dev) SDL_CloseAudioDevice(dev);
    }
    void device_run(bool running) override {
        if (device_) SDL_PauseAudioDevice(device_, running ? 0 : 1);
    }
    bool device_lost() override { return device_ && SDL_GetAudioDeviceStatus(device_) == SDL_AUDIO_STOPPED; }
    bool device_reopen() override {
        device_close();
        if (!device_open()) return false;
        bool running;
        {
            std::lock_guard<std::mutex> g(mutex_);
            running = primary_playing_locked();
        }
        device_run(running);
        return true;
    }

  private:
    std::atomic<SDL_AudioDeviceID> device_{0};
};

}  // namespace

AudioService *sdl_audio_service() {
    static SdlAudio service;
    return &service;
}

}  // namespace pl
