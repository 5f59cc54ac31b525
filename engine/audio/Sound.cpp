/*
 * Synthesizes sound effects from numeric parameters into mono float samples. Reading the fields
 * checks their ranges and drops the cached render; the next Samples call runs Render, which sizes
 * a buffer, has RenderTone add the top tone and then each layer into it, crossfades the ends of a
 * loop and records the peak. RenderTone takes its loudness over time from Envelope and its
 * randomness from a seeded Noise. Once a render is cached, a field changed directly is heard only
 * after Invalidate.
 */
#include "engine/audio/Sound.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/core/FieldVisitor.h"

namespace engine {

namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr double kLoopCrossfade = 0.03;  // seconds of a loop's end faded into its start

// Both ends are allowed; NaN and infinities fail whatever the bounds.
bool InRange(float x, float lo, float hi) {
    return std::isfinite(x) && x >= lo && x <= hi;
}

// Deterministic white noise in [-1, 1]: renders repeat to the bit.
struct Noise {
    uint32_t state;
    float Next() {
        // The unsigned arithmetic wraps modulo 2^32. Only the top 24 bits are used: they fit a
        // float exactly and vary better than the low ones. Scaled by 2 / 2^24 they run from -1 to
        // just under 1.
        state = state * 1664525u + 1013904223u;
        return static_cast<float>(state >> 8) * (2.0f / 16777216.0f) - 1.0f;
    }
};

// The level `time` seconds after the tone's start, found by taking off one stage's length after
// another. The strict < skips a stage of length zero, so nothing is divided by it. With attack
// 0.01, decay 0.1 and sustain 0.5, time 0.06 is halfway down the decay: 1 - 0.5 * 0.5 = 0.75.
float Envelope(const Tone& t, double time, bool loop) {
    if (loop) return t.sustain;
    if (time < t.attack) return static_cast<float>(time / t.attack);
    time -= t.attack;
    if (time < t.decay) return static_cast<float>(1.0 - (1.0 - t.sustain) * (time / t.decay));
    time -= t.decay;
    if (time < t.hold) return t.sustain;
    time -= t.hold;
    if (time < t.release) return static_cast<float>(t.sustain * (1.0 - time / t.release));
    return 0;
}

// Adds one tone into `out` from sample `start`.
void RenderTone(const Tone& t, bool loop, float gain, uint32_t seed, std::vector<float>& out) {
    const double rate = kAudioSampleRate;
    // A loop ignores the delay: its tones sound through the whole repeating span.
    const size_t start = loop ? 0 : static_cast<size_t>(std::lround(t.delay * rate));
    Noise noise{seed};
    double phase = 0;
    float held = noise.Next();  // the noise wave's current value
    float lp1 = 0, lp2 = 0, hp = 0;
    const auto hpA = static_cast<float>(1 - std::exp(-kTwoPi * t.highpass / rate));
    // Pitch, cutoff and tremolo move slowly: worked out every kControl samples, not every sample.
    constexpr size_t kControl = 16;
    double step = 0;
    float lpA = 1, tremolo = 1;
    size_t control = 0;
    float env = 0, envStep = 0;  // the envelope is straight lines: followed between control points
    for (size_t i = start; i < out.size(); ++i) {
        const double time = static_cast<double>(i - start) / rate;
        // Starting at 0 makes the first sample set everything up; after that there is one refresh
        // every 16 samples, a third of a millisecond.
        if (control-- == 0) {
            control = kControl - 1;
            env = Envelope(t, time, loop);
            // Past the attack a level of 0 is final, since with sustain 0 the hold and release are
            // 0 as well. The time test keeps a tone alive whose attack is only starting from 0.
            if (env <= 0 && !loop && time > t.attack) break;
            envStep = (Envelope(t, time + kControl / rate, loop) - env) / static_cast<float>(kControl);
            double semis = t.slide * time;
            if (t.vibratoDepth != 0) semis += t.vibratoDepth * std::sin(kTwoPi * t.vibratoRate * time);
            // Twelve semitones double or halve the pitch: 880 Hz sliding at -24 a second reaches
            // 440 Hz after half a second. The 20000 Hz ceiling keeps step below 0.42 cycles, so
            // one subtraction wraps the phase and the noise wave cannot skip a half period.
            step = std::clamp(t.pitch * std::exp2(semis / 12.0), 10.0, 20000.0) / rate;
            if (t.lowpass > 0) {
                const double cut =
                    std::clamp(t.lowpass * std::exp2(t.lowpassSlide * time / 12.0), 10.0, 20000.0);
                // The share of the remaining difference the filter closes per sample: a 4000 Hz
                // cutoff gives 1 - exp(-0.52), about 0.41.
                lpA = static_cast<float>(1 - std::exp(-kTwoPi * cut / rate));
            }
            // Swings between 1 and 1 - tremoloDepth, starting at 1, so tremolo only ever lowers
            // the level.
            if (t.tremoloDepth > 0)
                tremolo = static_cast<float>(1 - t.tremoloDepth * 0.5 *
                                                     (1 - std::cos(kTwoPi * t.tremoloRate * time)));
        }
        const double previous = phase;
        phase += step;
        if (phase >= 1) phase -= 1;  // a step is under one cycle: pitches stay below the rate
        float s = 0;
        switch (t.wave) {
            case Wave::Sine:
                s = static_cast<float>(std::sin(kTwoPi * phase));
                break;
            case Wave::Square:
                s = phase < t.duty ? 1.0f : -1.0f;
                break;
            case Wave::Triangle:
                s = static_cast<float>(phase < 0.5 ? 4 * phase - 1 : 3 - 4 * phase);
                break;
            case Wave::Saw:
                s = static_cast<float>(2 * phase - 1);
                break;
            case Wave::Noise:
                // A new value twice a period: the pitch colours the noise, low rumbles, high hisses.
                if ((previous < 0.5) != (phase < 0.5)) held = noise.Next();
                s = held;
                break;
        }
        if (t.noise > 0) s = s * (1 - t.noise) + noise.Next() * t.noise;
        s *= tremolo;
        if (t.lowpass > 0) {
            // Two smoothing stages in a row cut more steeply above the cutoff than one would.
            lp1 += lpA * (s - lp1);
            lp2 += lpA * (lp1 - lp2);
            s = lp2;
        }
        if (t.highpass > 0) {
            // hp follows the slow part of the signal; taking it away leaves the fast part.
            hp += hpA * (s - hp);
            s -= hp;
        }
        out[i] += s * env * t.volume * gain;
        env += envStep;
    }
}

}  // namespace

void Tone::Fields(FieldVisitor& v) {
    v("wave", wave);
    v("pitch", pitch);
    v("slide", slide);
    v("vibratoDepth", vibratoDepth);
    v("vibratoRate", vibratoRate);
    v("duty", duty);
    v("noise", noise);
    v("attack", attack);
    v("decay", decay);
    v("sustain", sustain);
    v("hold", hold);
    v("release", release);
    v("tremoloDepth", tremoloDepth);
    v("tremoloRate", tremoloRate);
    v("lowpass", lowpass);
    v("lowpassSlide", lowpassSlide);
    v("highpass", highpass);
    v("volume", volume);
    v("delay", delay);
    // The checks run only on reading, and the chain reports just the first value out of range.
    if (!v.IsReading() || v.Failed()) return;
    if (!InRange(pitch, 20, 20000))
        v.Fail("pitch must be 20 to 20000 Hz");
    else if (!InRange(slide, -240, 240))
        v.Fail("slide must be -240 to 240 semitones per second");
    else if (!InRange(vibratoDepth, 0, 24) || !InRange(vibratoRate, 0, 100))
        v.Fail("vibratoDepth must be 0 to 24 semitones and vibratoRate 0 to 100 Hz");
    else if (!InRange(duty, 0.01f, 0.99f))
        v.Fail("duty must be 0.01 to 0.99");
    else if (!InRange(noise, 0, 1) || !InRange(sustain, 0, 1) || !InRange(tremoloDepth, 0, 1))
        v.Fail("noise, sustain and tremoloDepth must be 0 to 1");
    else if (!InRange(attack, 0, 10) || !InRange(decay, 0, 10) || !InRange(hold, 0, 10) ||
             !InRange(release, 0, 10) || !InRange(delay, 0, 10))
        v.Fail("attack, decay, hold, release and delay must be 0 to 10 seconds");
    else if (!InRange(tremoloRate, 0, 100))
        v.Fail("tremoloRate must be 0 to 100 Hz");
    else if (!(lowpass == 0 || InRange(lowpass, 10, 20000)) ||
             !(highpass == 0 || InRange(highpass, 10, 20000)))
        v.Fail("lowpass and highpass must be 0 (off) or 10 to 20000 Hz");
    else if (!InRange(lowpassSlide, -240, 240))
        v.Fail("lowpassSlide must be -240 to 240 semitones per second");
    else if (!InRange(volume, 0, 4))
        v.Fail("volume must be 0 to 4");
}

void Sound::Fields(FieldVisitor& v) {
    tone.Fields(v);
    if (v.Failed()) return;
    v("layers", layers);
    v("loop", loop);
    v("gain", gain);
    v("minDistance", minDistance);
    v("maxDistance", maxDistance);
    if (!v.IsReading() || v.Failed()) return;
    rendered_.reset();
    // Tones overlap, so the sound lasts until the latest one ends, delay included, not for the sum
    // of them.
    double length = tone.Length();
    for (const Tone& t : layers)
        length = std::max(length, t.Length());
    if (layers.size() > kMaxLayers)
        v.Fail("a sound has at most 16 layers");
    else if (length > kMaxSeconds)
        v.Fail("a sound lasts at most 10 seconds (delay + attack + decay + hold + release)");
    else if (loop && !(tone.hold >= 0.05f))
        v.Fail("a looping sound needs a hold of at least 0.05 seconds: the span that repeats");
    else if (loop && !(tone.sustain > 0))
        v.Fail("a looping sound plays at its sustain level, which must be above 0");
    else if (!InRange(gain, 0, 4))
        v.Fail("gain must be 0 to 4");
    else if (!InRange(minDistance, 0, 10000) || !InRange(maxDistance, 0, 10000) || maxDistance <= minDistance)
        v.Fail("minDistance and maxDistance must be 0 to 10000 metres, maxDistance the larger");
}

std::shared_ptr<SampleBuffer> Sound::Render(const Tone& tone, const std::vector<Tone>& layers, bool loop,
                                            float gain) {
    auto buffer = std::make_shared<SampleBuffer>();
    buffer->loop = loop;
    // A loop needs its hold plus a tail for the crossfade. Layers do not lengthen it: the top tone
    // alone sets the span.
    double length = loop ? tone.hold + kLoopCrossfade : tone.Length();
    if (!loop)
        for (const Tone& t : layers)
            length = std::max(length, t.Length());
    // Render can be called without the checks in Fields, so the length is capped here too. The
    // extra sample below keeps a one-shot of length 0 from being empty.
    length = std::min(length, kMaxSeconds + kLoopCrossfade);
    buffer->samples.assign(static_cast<size_t>(std::ceil(length * kAudioSampleRate)) + 1, 0.0f);
    RenderTone(tone, loop, gain, 0x5eed1u, buffer->samples);
    // Each layer gets its own seed: with a shared one, equal noise layers would add up to one
    // louder noise.
    for (size_t i = 0; i < layers.size(); ++i)
        RenderTone(layers[i], loop, gain, 0x5eed1u + 7919u * static_cast<uint32_t>(i + 1), buffer->samples);
    if (loop) {
        // The tail past the loop's span fades into its start, so the seam does not click.
        const auto span = static_cast<size_t>(std::lround(tone.hold * kAudioSampleRate));
        // A hold of 0.5 gives a span of 24000 samples and a tail of about 1440. Sample 0 becomes
        // the tail's first sample, the natural successor of the last one kept, and the tail's
        // share then falls towards nothing.
        const auto fade = std::min(buffer->samples.size() - span, span);
        for (size_t i = 0; i < fade; ++i) {
            const float w = static_cast<float>(i) / static_cast<float>(fade);
            buffer->samples[i] = buffer->samples[i] * w + buffer->samples[span + i] * (1 - w);
        }
        buffer->samples.resize(span);
    }
    for (float s : buffer->samples)
        buffer->peak = std::max(buffer->peak, std::fabs(s));
    return buffer;
}

// Buffers handed out earlier outlive a reset of rendered_: their holders share ownership, and a
// new render makes a new buffer.
std::shared_ptr<const SampleBuffer> Sound::Samples() const {
    if (!rendered_) rendered_ = Render(tone, layers, loop, gain);
    return rendered_;
}

}  // namespace engine
