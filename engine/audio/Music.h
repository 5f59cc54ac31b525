#pragma once
// A music loop as a data asset: tracks of notes on a grid of steps, each track played by a
// Sound as its instrument, rendered once into one seamless loop.
//
//   {"type": "Music", "fields": {"tempo": 112, "stepsPerBeat": 2, "volume": 0.5, "tracks": [
//     {"instrument": {"asset": "Sounds/Instruments/Bass"}, "notes": "C2 . C2 . G1 . A#1 ."},
//     {"instrument": {"asset": "Sounds/Instruments/Hat"}, "notes": "x x x x", "volume": 0.4}]}}
//
// A note is a name and an octave (C4, F#3, Bb2: the instrument's own pitch is taken as its
// note), "x" plays the instrument as it is, "." rests. The loop is as long as the longest
// track; shorter tracks repeat within it. A note rings over the steps after it as long as its
// sound lasts, wrapping round the loop's end.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/audio/Sound.h"
#include "engine/core/DataAsset.h"
#include "engine/core/FieldVisitor.h"

namespace engine {

class Music : public DataAsset {
    ENGINE_DATA_ASSET(Music, "Music")
  public:
    static constexpr size_t kMaxTracks = 8;
    static constexpr size_t kMaxSteps = 256;
    static constexpr double kMaxSeconds = 60;

    struct Track {
        Asset<Sound> instrument;
        std::string notes;
        float volume = 1;
        void Fields(FieldVisitor& v);
    };

    float tempo = 120;  // beats per minute
    int stepsPerBeat = 2;
    float volume = 1;
    std::vector<Track> tracks;

    void Fields(FieldVisitor& v) override;

    // Rendered on the first call and kept; never null (silence when there are no notes).
    std::shared_ptr<const SampleBuffer> Samples() const;

    // The frequency of a note name ("A4" is 440 Hz); 0 when it is not one.
    static double NoteFrequency(std::string_view note);
    // The tokens of a notes text, split at spaces.
    static std::vector<std::string_view> Steps(std::string_view notes);

  private:
    mutable std::shared_ptr<const SampleBuffer> rendered_;
};

}  // namespace engine
