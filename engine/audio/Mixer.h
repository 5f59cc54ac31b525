#pragma once
// The mixer: many voices of rendered samples summed into stereo, each with its volume, pitch
// and pan, on an effects bus and a music bus. The game's thread only posts commands; they are
// taken at the start of the next Mix, which runs on the audio device's callback thread (or,
// headless, in the frame, so a run's sound repeats to the byte).
//
// Nothing clicks: a voice fades in and out over a few milliseconds, and changes of volume and
// pan glide over one block. Past the voice cap a new voice takes the place of the quietest
// effect (the oldest among equals; looping effects only when nothing else is left); music is
// never taken. Music is ducked while effects are loud.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/audio/Sound.h"

namespace engine {

using VoiceId = uint32_t;  // 0: none

enum class AudioBus : uint8_t { Effects, Music };

struct VoiceSettings {
    float volume = 1;
    float pitch = 1;  // playback rate
    float pan = 0;    // -1 left .. 1 right
    AudioBus bus = AudioBus::Effects;
    float fadeIn = 0;  // seconds; at least the mixer's own short fade
    float delay = 0;   // seconds of silence before it starts (at most 2)
};

class Mixer {
  public:
    static constexpr int kChannels = 2;
    static constexpr float kFadeSeconds = 0.004f;
    static constexpr int kBlock = 128;      // frames over which volume and pan changes glide
    static constexpr int kTailVoices = 8;   // voices still fading out after being stopped or taken
    static constexpr int kMusicVoices = 2;  // a loop and the one it crossfades from

    explicit Mixer(int voiceCap = 32);
    Mixer(const Mixer&) = delete;
    Mixer& operator=(const Mixer&) = delete;

    // ---- Commands (the game's thread) ----
    VoiceId Play(std::shared_ptr<const SampleBuffer> samples, const VoiceSettings& settings);
    void Set(VoiceId voice, float volume, float pitch, float pan);
    void Stop(VoiceId voice, float fadeSeconds = kFadeSeconds);
    void StopAll(float fadeSeconds = kFadeSeconds);
    void SetBusVolume(AudioBus bus, float volume);
    void SetMuted(bool muted);
    // The music's level while effects peak (1: no ducking).
    void SetDucking(float level);
    // Whether anything mixes. While nothing does (a headless run that writes no sound, a page
    // before its first touch), commands that start, change or stop voices are dropped instead of
    // piling up for a Mix that does not come; settings (volumes, mute, ducking) are kept.
    void SetOutputRunning(bool running);
    bool OutputRunning() const { return running_.load(std::memory_order_relaxed); }

    // ---- Mixing (one thread at a time) ----
    // Overwrites `frames` interleaved stereo frames.
    void Mix(float* out, int frames);
    // Voices sounding after the last Mix, for tests and the benchmark.
    int PlayingVoices() const { return playing_.load(std::memory_order_relaxed); }
    int VoiceCap() const { return cap_; }

  private:
    enum class Op : uint8_t { Play, Set, Stop, StopAll, BusVolume, Mute, Ducking };
    struct Command {
        Op op;
        VoiceId id = 0;
        std::shared_ptr<const SampleBuffer> samples;
        VoiceSettings settings;
        float value = 0;
    };
    struct Voice {
        VoiceId id = 0;  // 0: free
        std::shared_ptr<const SampleBuffer> samples;
        double position = 0;
        float volume = 1, pitch = 1, pan = 0;
        AudioBus bus = AudioBus::Effects;
        int wait = 0;                  // frames before it starts
        float fade = 0, fadeStep = 0;  // fadeStep < 0 once stopping
        float gainL = 0, gainR = 0;    // at the end of the last block
        uint64_t order = 0;
        bool Stopping() const { return fadeStep < 0; }
    };

    void Post(Command command);
    void Apply(Command& command);
    void Start(Command& command);
    Voice* Find(VoiceId id);
    void MixVoice(Voice& v, float* bus, int frames, float busGain);

    int cap_;
    std::atomic<uint32_t> nextId_{1};
    std::mutex mutex_;
    std::vector<Command> pending_;  // posted, guarded by mutex_
    std::vector<Command> taken_;    // the mixing thread's
    std::vector<Voice> voices_;
    std::vector<float> effects_, music_;
    uint64_t order_ = 0;
    float busVolume_[2] = {1, 1};
    bool muted_ = false;
    float master_ = 1;
    float duckLevel_ = 0.55f;
    float duck_ = 1;
    std::atomic<int> playing_{0};
    std::atomic<bool> running_{true};
};

}  // namespace engine
