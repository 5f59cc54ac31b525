#pragma once
// The sound card: opens SDL's audio device and lets it pull the world's mix from its own
// thread. The one place that knows how a platform plays sound; the browser build keeps the same
// calls (SDL's web port plays through the page's audio context, which starts on a touch).

#include <memory>
#include <string>

namespace engine {
class Mixer;
}

namespace app {

class AudioDevice {
  public:
    // Null (with `error` set) when there is no sound device; the game then runs silent.
    static std::unique_ptr<AudioDevice> Open(engine::Mixer& mixer, std::string& error);
    ~AudioDevice();
    AudioDevice(const AudioDevice&) = delete;
    AudioDevice& operator=(const AudioDevice&) = delete;

    // A touch or a click: where the platform holds sound back until the user acts, it starts now.
    void OnUserGesture();

  private:
    AudioDevice() = default;
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace app
