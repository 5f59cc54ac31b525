/*
 * Turns tracks of note text into one looping buffer of mono samples. Reading the fields checks the
 * tracks and the whole piece and drops the last render; the next Samples call mixes the tracks and
 * keeps the result in rendered_. Steps and NoteFrequency serve both sides, so the checks and the
 * mixer agree on what a token means. The mixer relies on the limits checked at reading, so values
 * set directly must keep to them too.
 */
#include "engine/audio/Music.h"

#include <algorithm>
#include <cmath>

namespace engine {

// Numbers the semitones so that A4 is 69, twelve to an octave from C, then takes 440 * 2^((n - 69)
// / 12). C4 gives 12 * 5 + 0 = 60, about 261.6 Hz. Lower case names and octaves above 8 give 0,
// which no valid note can produce.
double Music::NoteFrequency(std::string_view note) {
    static constexpr int kSemitone[] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
    if (note.size() < 2 || note.size() > 3 || note[0] < 'A' || note[0] > 'G') return 0;
    int semitone = kSemitone[note[0] - 'A'];
    size_t i = 1;
    // An accidental may cross the octave: Cb4 is 59, the same as B3.
    if (note[i] == '#' || note[i] == 'b') {
        semitone += note[i] == '#' ? 1 : -1;
        ++i;
    }
    // The length test has to come first: for "C#" i is already 2, one past the end of the text.
    if (i + 1 != note.size() || note[i] < '0' || note[i] > '8') return 0;
    const int midi = 12 * (note[i] - '0' + 1) + semitone;
    return 440.0 * std::exp2((midi - 69) / 12.0);
}

// The views point into the caller's text, which must outlive them. A run of spaces counts as one
// separator and no empty token comes out.
std::vector<std::string_view> Music::Steps(std::string_view notes) {
    std::vector<std::string_view> out;
    size_t i = 0;
    while (i < notes.size()) {
        while (i < notes.size() && notes[i] == ' ')
            ++i;
        size_t j = i;
        while (j < notes.size() && notes[j] != ' ')
            ++j;
        if (j > i) out.push_back(notes.substr(i, j - i));
        i = j;
    }
    return out;
}

void Music::Track::Fields(FieldVisitor& v) {
    v("instrument", instrument);
    v("notes", notes);
    v("volume", volume);
    if (!v.IsReading() || v.Failed()) return;
    const std::vector<std::string_view> steps = Steps(notes);
    if (steps.empty() || steps.size() > kMaxSteps) {
        v.Fail("a track needs 1 to 256 steps in notes");
        return;
    }
    for (std::string_view s : steps)
        if (s != "." && s != "x" && NoteFrequency(s) == 0) {
            // Built by appending: g++ 12 misreports chains of + on strings here.
            std::string fault = "\"";
            fault.append(s.substr(0, 8)).append("\" is not a note (C4, F#3, Bb2), a hit (x) or a rest (.)");
            v.Fail(fault);
            return;
        }
    if (!std::isfinite(volume) || volume < 0 || volume > 4)
        v.Fail("a track's volume must be 0 to 4");
    else if (instrument && instrument->loop)
        v.Fail("an instrument must not loop: each note plays its sound once");
}

void Music::Fields(FieldVisitor& v) {
    v("tempo", tempo);
    v("stepsPerBeat", stepsPerBeat);
    v("volume", volume);
    v("tracks", tracks);
    if (!v.IsReading() || v.Failed()) return;
    rendered_.reset();
    size_t steps = 0;
    for (const Track& t : tracks)
        steps = std::max(steps, Steps(t.notes).size());
    // The duration divides by tempo and stepsPerBeat, so their ranges are tested before it. At
    // tempo 120 with 2 steps a beat, 240 steps last exactly 60 seconds and pass; 241 fail.
    if (!std::isfinite(tempo) || tempo < 20 || tempo > 400)
        v.Fail("tempo must be 20 to 400 beats per minute");
    else if (stepsPerBeat < 1 || stepsPerBeat > 16)
        v.Fail("stepsPerBeat must be 1 to 16");
    else if (!std::isfinite(volume) || volume < 0 || volume > 4)
        v.Fail("volume must be 0 to 4");
    else if (tracks.size() > kMaxTracks)
        v.Fail("music has at most 8 tracks");
    else if (static_cast<double>(steps) * 60.0 / (tempo * stepsPerBeat) > kMaxSeconds)
        v.Fail("a music loop lasts at most 60 seconds");
}

std::shared_ptr<const SampleBuffer> Music::Samples() const {
    if (rendered_) return rendered_;
    auto buffer = std::make_shared<SampleBuffer>();
    buffer->loop = true;
    size_t steps = 0;
    for (const Track& t : tracks)
        steps = std::max(steps, Steps(t.notes).size());
    const double stepSeconds = 60.0 / (tempo * stepsPerBeat);
    const auto total =
        static_cast<size_t>(std::lround(static_cast<double>(steps) * stepSeconds * kAudioSampleRate));
    // At least one sample, so a piece without notes still gives a silent buffer.
    buffer->samples.assign(std::max<size_t>(total, 1), 0.0f);
    std::vector<float>& out = buffer->samples;
    for (const Track& track : tracks) {
        if (!track.instrument || track.instrument->loop) continue;  // reported when read
        const std::shared_ptr<const SampleBuffer> sound = track.instrument->Samples();
        const std::vector<std::string_view> notes = Steps(track.notes);
        if (notes.empty() || sound->samples.empty()) continue;
        const double own = track.instrument->tone.pitch;
        for (size_t step = 0; step < steps; ++step) {
            // Three notes in an eight-step loop play 0 1 2 0 1 2 0 1, then start again at 0 with
            // the loop.
            const std::string_view n = notes[step % notes.size()];
            if (n == ".") continue;
            // The note's sound, resampled by the ratio of its pitch to the instrument's own.
            const double ratio = n == "x" ? 1.0 : NoteFrequency(n) / own;
            // Each start is worked out from the step number, so rounding does not add up along the
            // loop. With steps of 0.25 seconds, step 3 starts at sample 36000.
            const auto at =
                static_cast<size_t>(std::lround(static_cast<double>(step) * stepSeconds * kAudioSampleRate));
            const auto gain = static_cast<float>(track.volume * volume);
            // Ends early enough that k + 1 stays inside the sound, and after one loop's length at
            // most. At ratio 2 a sound of 4801 samples plays for 2400.
            const size_t length = std::min(
                static_cast<size_t>(static_cast<double>(sound->samples.size() - 1) / ratio), out.size());
            for (size_t i = 0; i < length; ++i) {
                const double pos = static_cast<double>(i) * ratio;
                const auto k = static_cast<size_t>(pos);
                const auto f = static_cast<float>(pos - static_cast<double>(k));
                const float s = sound->samples[k] + (sound->samples[k + 1] - sound->samples[k]) * f;
                size_t to = at + i;  // at and i are each within the loop: one wrap at most
                if (to >= out.size()) to -= out.size();
                out[to] += s * gain;
            }
        }
    }
    for (float s : out)
        buffer->peak = std::max(buffer->peak, std::fabs(s));
    rendered_ = buffer;
    return rendered_;
}

}  // namespace engine
