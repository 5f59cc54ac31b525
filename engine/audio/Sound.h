#pragma once
// A sound effect as a data asset: a few synthesis parameters a designer tunes by hand, rendered
// once into samples when first asked for (the game asks at load). One tone, or several layered
// with start delays (a chord, a thump under a crack, the notes of a jingle):
//
//   {"type": "Sound", "fields": {"wave": "Square", "pitch": 880, "slide": -24, "attack": 0.002,
//     "decay": 0.08, "sustain": 0, "lowpass": 4000, "volume": 0.6, "gain": 1,
//     "layers": [{"wave": "Noise", "pitch": 3000, "decay": 0.05, "delay": 0.01}]}}
//
// `volume` is the top tone's, `gain` the whole sound's. Times are seconds, pitches hertz, slides
// semitones per second. The envelope rises over
// `attack`, falls over `decay` to `sustain` (a level), holds it for `hold` and fades over
// `release`. A looping sound repeats its `hold` span at the sustain level, its ends crossfaded.

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/DataAsset.h"
#include "engine/core/EnumNames.h"

namespace engine {

inline constexpr int kAudioSampleRate = 48000;

// Rendered mono samples at kAudioSampleRate, shared by every voice that plays them.
struct SampleBuffer {
    std::vector<float> samples;
    bool loop = false;
    float peak = 0;  // largest magnitude
    double Seconds() const { return static_cast<double>(samples.size()) / kAudioSampleRate; }
};

enum class Wave : uint8_t { Sine, Square, Triangle, Saw, Noise };
inline constexpr EnumName kWaveNames[] = {{"Sine", Wave::Sine},
                                          {"Square", Wave::Square},
                                          {"Triangle", Wave::Triangle},
                                          {"Saw", Wave::Saw},
                                          {"Noise", Wave::Noise}};
constexpr EnumNameList EnumNames(Wave) {
    return kWaveNames;
}

// One voice of the synthesizer.
struct Tone {
    Wave wave = Wave::Sine;
    float pitch = 440;       // Hz at the start
    float slide = 0;         // semitones per second
    float vibratoDepth = 0;  // semitones
    float vibratoRate = 6;   // Hz
    float duty = 0.5f;       // share of a square wave's period spent high
    float noise = 0;         // 0..1: white noise mixed into the wave
    float attack = 0.005f;
    float decay = 0.1f;
    float sustain = 0;  // level after the decay, 0..1
    float hold = 0;     // seconds at the sustain level
    float release = 0.05f;
    float tremoloDepth = 0;  // 0..1
    float tremoloRate = 8;   // Hz
    float lowpass = 0;       // cutoff Hz; 0: open
    float lowpassSlide = 0;  // semitones per second
    float highpass = 0;      // cutoff Hz; 0: none
    float volume = 1;
    float delay = 0;  // start after the sound's start (layers)

    void Fields(FieldVisitor& v);
    double Length() const { return delay + attack + decay + hold + release; }
};

class Sound : public DataAsset {
    ENGINE_DATA_ASSET(Sound, "Sound")
  public:
    static constexpr double kMaxSeconds = 10;
    static constexpr size_t kMaxLayers = 16;

    Tone tone;                 // the fields at the top level
    std::vector<Tone> layers;  // more tones mixed in
    bool loop = false;
    float gain = 1;  // the whole sound, every layer
    // World sounds: full volume up to minDistance metres from the listener, silent beyond
    // maxDistance.
    float minDistance = 8;
    float maxDistance = 120;

    void Fields(FieldVisitor& v) override;

    // Rendered on the first call and kept; never null.
    std::shared_ptr<const SampleBuffer> Samples() const;
    // Renders anew (a designer's edit of the fields).
    void Invalidate() { rendered_.reset(); }

    // The synthesizer itself, for music notes and tests.
    static std::shared_ptr<SampleBuffer> Render(const Tone& tone, const std::vector<Tone>& layers, bool loop,
                                                float gain);

  private:
    mutable std::shared_ptr<const SampleBuffer> rendered_;
};

}  // namespace engine
