#pragma once
// Sound in a world: plays sounds through the mixer, as interface sounds (centred, real pitch)
// or world sounds (panned and faded by their place relative to the listener, the main camera;
// their pitch follows the time scale in slow motion), and music on its own bus.
//
// Each frame, after routines, world voices are moved with the objects they follow (a voice on
// an object stops when the object is destroyed or switched off) and their pan, volume and pitch
// posted to the mixer. Headless, StartCapture makes the frame mix the sound of its own span of
// real time on the virtual clock, so the captured sound repeats to the byte.

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/audio/Mixer.h"
#include "engine/audio/Music.h"
#include "engine/audio/Sound.h"
#include "engine/core/SceneObject.h"
#include "engine/core/World.h"

namespace engine {

class Audio : public WorldSystem {
  public:
    explicit Audio(World& world);
    ~Audio() override;
    static Audio& Of(World& world) { return world.System<Audio>(); }

    Mixer& GetMixer() { return mixer_; }

    // An interface sound: centred, at real pitch, after `delay` seconds of real time (then it
    // reaches the mixer only in the frame it starts, and no id is returned).
    VoiceId Play(const Sound& sound, float volume = 1, float pitch = 1, float delay = 0);
    // A world sound at a point.
    VoiceId PlayAt(const Sound& sound, const Vec3& position, float volume = 1, float pitch = 1);
    // A world sound that moves with an object and stops when the object goes.
    VoiceId PlayOn(const Sound& sound, SceneObject& object, float volume = 1, float pitch = 1);
    void Stop(VoiceId voice, float fadeSeconds = 0.05f);
    // Crossfades to this loop; null fades the music out. The same music again goes on playing.
    void PlayMusic(const Music* music, float fadeSeconds = 0.4f);
    const Music* CurrentMusic() const { return music_; }

    // The object whose node hears world sounds. Without one, world sounds play centred and
    // undimmed.
    void SetListener(SceneObject* listener);
    void SetMuted(bool muted);
    bool Muted() const { return muted_; }
    void SetEffectsVolume(float volume) { mixer_.SetBusVolume(AudioBus::Effects, volume); }
    void SetMusicVolume(float volume) { mixer_.SetBusVolume(AudioBus::Music, volume); }

    // A world sound's playback rate at a time scale: lower in slow motion, but never below half,
    // so a sound slowed to a sixth stays the sound it is.
    static float SlowMotionPitch(float timeScale);
    // Gain and pan of a world sound at `position` for a listener at `ear` facing with `right`.
    static void Place(const Vec3& position, const Vec3& ear, const Vec3& right, float minDistance,
                      float maxDistance, float& gain, float& pan);

    // ---- Headless capture ----
    static constexpr double kMaxCaptureSeconds = 1200;
    static constexpr float kHoldBack = 0.05f;  // later sounds wait here, not in the mixer
    void StartCapture();
    bool Capturing() const { return capturing_; }
    // Interleaved stereo 16-bit samples at kAudioSampleRate, mixed so far.
    const std::vector<int16_t>& Captured() const { return captured_; }

    // World voices being followed, for tests.
    size_t TrackedVoices() const { return tracked_.size(); }

    void AfterRoutines() override;

  private:
    struct Tracked {
        VoiceId id = 0;
        Vec3 position{0};
        Ref<SceneObject> follow;
        bool follows = false;
        float volume = 1, pitch = 1;
        float minDistance = 8, maxDistance = 120;
        bool loop = false;
        double endsAt = 0;  // real time after which a one-shot has surely played out
        float sentVolume = -1, sentPitch = -1, sentPan = 2;
    };

    struct Scheduled {
        std::shared_ptr<const SampleBuffer> samples;
        float volume, pitch;
        double at;  // real time
    };

    VoiceId PlayWorld(const Sound& sound, const Vec3& position, SceneObject* follow, float volume,
                      float pitch);
    void Update(Tracked& t, float pitchScale);
    void Capture();

    World& world_;
    Mixer mixer_;
    std::vector<Tracked> tracked_;
    std::vector<Scheduled> scheduled_;  // in order of their time
    Ref<SceneObject> listener_;
    const Music* music_ = nullptr;
    std::shared_ptr<const SampleBuffer> musicSamples_;  // keeps the playing loop alive
    VoiceId musicVoice_ = 0;
    bool muted_ = false;
    bool capturing_ = false;
    int64_t capturedFrames_ = 0;
    double captureStart_ = 0;
    std::vector<int16_t> captured_;
    std::vector<float> block_;
};

}  // namespace engine
