#include "app/AudioDevice.h"

#include <SDL.h>

#include "engine/audio/Mixer.h"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

namespace app {

struct AudioDevice::Impl {
    SDL_AudioDeviceID device = 0;
    engine::Mixer* mixer = nullptr;
    bool started = false;

    ~Impl() {
        if (mixer) mixer->SetOutputRunning(false);
        if (device != 0) SDL_CloseAudioDevice(device);  // waits for the callback to return
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }

    static void Callback(void* user, Uint8* stream, int bytes) {
        auto* self = static_cast<Impl*>(user);
        const int frames = bytes / static_cast<int>(sizeof(float) * engine::Mixer::kChannels);
        self->mixer->Mix(reinterpret_cast<float*>(stream), frames);
    }
};

std::unique_ptr<AudioDevice> AudioDevice::Open(engine::Mixer& mixer, std::string& error) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        error = std::string("no sound: ") + SDL_GetError();
        return nullptr;
    }
    auto impl = std::make_unique<Impl>();
    impl->mixer = &mixer;
    SDL_AudioSpec want{};
    want.freq = engine::kAudioSampleRate;
    want.format = AUDIO_F32SYS;
    want.channels = engine::Mixer::kChannels;
    want.samples = 1024;  // about 21 ms a block: well under a frame and a half of latency
    want.callback = &Impl::Callback;
    want.userdata = impl.get();
    SDL_AudioSpec have{};
    // The mixer's own rate and format, or SDL converts: the game never resamples itself.
    impl->device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (impl->device == 0) {
        error = std::string("no sound device: ") + SDL_GetError();
        return nullptr;
    }
    std::unique_ptr<AudioDevice> d(new AudioDevice());
    d->impl_ = std::move(impl);
#ifndef __EMSCRIPTEN__
    d->OnUserGesture();  // a desktop plays at once
#endif
    return d;
}

AudioDevice::~AudioDevice() = default;

void AudioDevice::OnUserGesture() {
    if (impl_->started) return;
    impl_->started = true;
    impl_->mixer->SetOutputRunning(true);
    SDL_PauseAudioDevice(impl_->device, 0);
#ifdef __EMSCRIPTEN__
    // The page's audio context starts suspended until the first touch or click.
    EM_ASM({
        var sdl = Module["SDL2"];
        if (sdl && sdl.audioContext && sdl.audioContext.state == "suspended") sdl.audioContext.resume();
    });
#endif
}

}  // namespace app
