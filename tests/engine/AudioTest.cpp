// Sound: the synthesizer, music loops, the mixer's voices, fades, stealing and buses, world
// sounds placed by the listener, the headless capture, and the faults a sound file can have.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/Audio.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/data/Data.h"

using namespace engine;

namespace {

// Crossings of zero from below per second: a tone's frequency.
double RisingCrossings(const std::vector<float>& s, size_t from, size_t to) {
    // A crossing needs a negative sample followed by one at or above zero, so silence counts none.
    // The count is scaled by the sample rate over the window length, which makes one crossing
    // worth kAudioSampleRate / (to - from) Hz. Over a tenth of a second that is 10 Hz, so a
    // tolerance must be wider than one such step. The caller must pass to greater than from.
    int n = 0;
    for (size_t i = from + 1; i < to; ++i)
        if (s[i - 1] < 0 && s[i] >= 0) ++n;
    return n * static_cast<double>(kAudioSampleRate) / static_cast<double>(to - from);
}

// Sum of squares, not divided by the length, so only buffers of similar length compare fairly. It
// is exactly zero only when each sample is zero, or too small to register.
double Energy(const std::vector<float>& s) {
    double e = 0;
    for (float x : s)
        e += static_cast<double>(x) * x;
    return e;
}

// Sample-to-sample change: how hard the signal jumps (a click is one big jump).
float LargestStep(const std::vector<float>& s, size_t from, size_t to, int stride = 1) {
    // In interleaved stereo a stride of 2 compares a channel with itself. With a stride of 1 the
    // difference between left and right would be taken for a jump.
    float m = 0;
    for (size_t i = from + static_cast<size_t>(stride); i < to; i += static_cast<size_t>(stride))
        m = std::max(m, std::fabs(s[i] - s[i - static_cast<size_t>(stride)]));
    return m;
}

// With a flat buffer the output at any frame is simply value times gain, so the tests can read
// fades, panning and bus levels straight off the mix. The peak is filled in by hand because no
// renderer has measured this buffer.
std::shared_ptr<const SampleBuffer> Constant(float value, double seconds, bool loop = false) {
    auto b = std::make_shared<SampleBuffer>();
    b->samples.assign(static_cast<size_t>(seconds * kAudioSampleRate), value);
    b->loop = loop;
    b->peak = std::fabs(value);
    return b;
}

// Mix counts stereo frames while the vector counts values, hence the doubling. Each call moves the
// mixer on in time, so successive calls hear successive stretches of the same voices.
std::vector<float> MixFrames(Mixer& mixer, int frames) {
    std::vector<float> out(static_cast<size_t>(frames) * 2);
    mixer.Mix(out.data(), frames);
    return out;
}

float Left(const std::vector<float>& out, int frame) {
    return out[2 * static_cast<size_t>(frame)];
}
float Right(const std::vector<float>& out, int frame) {
    return out[2 * static_cast<size_t>(frame) + 1];
}

TEST(Synth, ToneLastsItsEnvelopeAndSoundsItsPitch) {
    Tone t;
    t.pitch = 440;
    t.attack = 0.01f;
    t.decay = 0.2f;
    t.sustain = 0.5f;
    t.hold = 0.3f;
    t.release = 0.1f;
    const auto b = Sound::Render(t, {}, false, 1);
    // The length is the sum of the envelope's parts: 0.01 attack + 0.2 decay + 0.3 hold + 0.1
    // release = 0.61 seconds.
    EXPECT_NEAR(b->Seconds(), 0.61, 0.001);
    EXPECT_NEAR(RisingCrossings(b->samples, 0, b->samples.size()), 440, 3);
    EXPECT_NEAR(b->peak, 1.0f, 0.02f);
    // At the sustain level halfway through the hold, silent at the end.
    const size_t mid = static_cast<size_t>(0.36 * kAudioSampleRate);
    // The hold runs from 0.21 to 0.51 seconds, so its middle is 0.36. The 200 samples cover a full
    // cycle of the tone, so their maximum finds the crest and not some point on the slope.
    float around = 0;
    for (size_t i = mid; i < mid + 200; ++i)
        around = std::max(around, std::fabs(b->samples[i]));
    EXPECT_NEAR(around, 0.5f, 0.02f);
    EXPECT_LT(std::fabs(b->samples.back()), 1e-3f);
    // The same parameters render the same samples (noise included).
    t.noise = 0.3f;
    EXPECT_EQ(Sound::Render(t, {}, false, 1)->samples, Sound::Render(t, {}, false, 1)->samples);
}

TEST(Synth, SlideVibratoAndFiltersShapeTheTone) {
    Tone t;
    t.pitch = 200;
    t.slide = 12;  // an octave a second
    t.decay = 2;
    t.sustain = 1;
    const auto up = Sound::Render(t, {}, false, 1);
    const size_t second = kAudioSampleRate;
    // The pitch climbs during the window, so the expected value is the one at its middle: 200 *
    // 2^0.05 is about 207, and a second later 400 * 2^0.05 is about 414.
    EXPECT_NEAR(RisingCrossings(up->samples, 0, second / 10), 207, 12);
    EXPECT_NEAR(RisingCrossings(up->samples, second, second + second / 10), 414, 15);

    Tone noise;
    noise.wave = Wave::Noise;
    noise.pitch = 8000;
    noise.decay = 0.5f;
    noise.sustain = 1;
    const double open = Energy(Sound::Render(noise, {}, false, 1)->samples);
    noise.lowpass = 300;
    const double dark = Energy(Sound::Render(noise, {}, false, 1)->samples);
    EXPECT_LT(dark, open * 0.2);
    noise.lowpass = 0;
    noise.highpass = 6000;
    EXPECT_LT(Energy(Sound::Render(noise, {}, false, 1)->samples), open * 0.8);
}

TEST(Synth, LayersStartAfterTheirDelayAndLoopsJoinWithoutAJump) {
    Tone first;
    first.decay = 0.1f;
    first.release = 0;
    Tone second = first;
    second.pitch = 880;
    second.delay = 0.3f;
    const auto b = Sound::Render(first, {second}, false, 1);
    // The second layer decides the length: 0.3 delay + 0.1 decay, with the last 0.005 left to the
    // envelope parts that keep their defaults.
    EXPECT_NEAR(b->Seconds(), 0.405, 0.002);
    // The first layer is over soon after 0.1 seconds and the second begins at 0.3. The window
    // keeps clear of both edges, so it must hold exact zeros.
    const size_t gapFrom = static_cast<size_t>(0.15 * kAudioSampleRate),
                 gapTo = static_cast<size_t>(0.29 * kAudioSampleRate);
    EXPECT_EQ(*std::max_element(b->samples.begin() + gapFrom, b->samples.begin() + gapTo), 0.0f);
    // The window is only a twentieth of a second long, so one crossing more or less moves the
    // result by 20 Hz. That explains the tolerance of 25.
    EXPECT_NEAR(RisingCrossings(b->samples, static_cast<size_t>(0.3 * kAudioSampleRate),
                                static_cast<size_t>(0.35 * kAudioSampleRate)),
                880, 25);

    Tone siren;
    siren.wave = Wave::Saw;
    siren.pitch = 600;
    siren.vibratoDepth = 4;
    siren.vibratoRate = 0.7f;
    siren.sustain = 0.8f;
    siren.hold = 0.55f;  // not a whole number of periods: the seam needs the crossfade
    siren.lowpass = 2000;
    const auto loop = Sound::Render(siren, {}, true, 1);
    ASSERT_TRUE(loop->loop);
    // A loop is as long as its hold. Attack, decay and release add nothing, since they would be
    // heard again on each pass.
    EXPECT_EQ(loop->samples.size(), static_cast<size_t>(0.55 * kAudioSampleRate));
    // When the loop wraps, the first sample follows the last, so this difference is the jump a
    // listener would hear. It is measured against the steps inside the loop, because a saw has
    // steep edges of its own.
    const float seam = std::fabs(loop->samples.front() - loop->samples.back());
    EXPECT_LE(seam, 2 * LargestStep(loop->samples, 1, loop->samples.size()) + 1e-4f);
}

TEST(MusicLoop, NotesNameTheirFrequencies) {
    struct Case {
        const char* note;
        double hz;
    };
    const Case cases[] = {{"A4", 440},     {"A3", 220},   {"C4", 261.63},  {"C#4", 277.18},
                          {"Db4", 277.18}, {"B0", 30.87}, {"Bb2", 116.54}, {"H4", 0},
                          {"A", 0},        {"A9", 0},     {"A#", 0},       {"c4", 0}};
    // Zero is the answer for text that is not a playable note: an unknown letter (H4), a missing
    // octave (A, A#), an octave out of range (A9) or a lower-case letter (c4). A sharp and the
    // flat above it must agree, as C#4 and Db4 do.
    for (const Case& c : cases)
        EXPECT_NEAR(Music::NoteFrequency(c.note), c.hz, 0.01) << c.note;
    // Runs of spaces separate steps and produce no empty ones, at the ends either. The results are
    // views into the text passed in, so that text has to outlive them.
    EXPECT_EQ(Music::Steps("  C4 .  x "), (std::vector<std::string_view>{"C4", ".", "x"}));
}

TEST(MusicLoop, TracksPlayTheirNotesOnTheGridAndShorterOnesRepeat) {
    auto blip = std::make_shared<Sound>();
    blip->tone.pitch = 440;
    blip->tone.attack = 0.001f;
    blip->tone.decay = 0.05f;
    blip->tone.release = 0;
    Music m;
    m.tempo = 120;
    m.stepsPerBeat = 2;  // a step is a quarter second
    Music::Track melody;
    melody.instrument = blip;
    melody.notes = "A4 . A5 . . . . .";
    Music::Track hits;
    hits.instrument = blip;
    hits.notes = "x .";  // every other step, four times over the loop
    hits.volume = 0;     // silent here; its repeats are checked below
    m.tracks = {melody, hits};
    const auto loop = m.Samples();
    ASSERT_TRUE(loop->loop);
    // At 120 beats a minute a beat is half a second and a step a quarter. The longest track has 8
    // steps, which gives 2 seconds.
    EXPECT_EQ(loop->samples.size(), static_cast<size_t>(2 * kAudioSampleRate));
    const size_t step = kAudioSampleRate / 4;
    // The window must end before the blip does, at about 0.051 seconds. A sixth of a step is 1/24
    // second, so one crossing is worth 24 Hz; the twelfth of a step used for A5 makes it 48 Hz.
    // The tolerances follow from that.
    EXPECT_NEAR(RisingCrossings(loop->samples, 0, step / 6), 440, 30);
    EXPECT_NEAR(RisingCrossings(loop->samples, 2 * step, 2 * step + step / 12), 880, 50);
    // A quarter step is 0.0625 seconds, after the first blip has ended. From there to the A5 on
    // step 2 the loop must be exactly silent.
    EXPECT_EQ(Energy({loop->samples.begin() + static_cast<long>(step / 4),
                      loop->samples.begin() + static_cast<long>(2 * step)}),
              0);

    Music drums;
    Music::Track only = hits;
    only.volume = 1;
    // The melody stays in at volume 0 because the longest track sets the loop length: its 8 steps
    // make the two-step track repeat four times. Tempo and grid are left at their defaults, and
    // the sampling below relies on those giving the same quarter-second step.
    drums.tracks = {only, melody};
    drums.tracks[1].volume = 0;
    const auto d = drums.Samples();
    int onsets = 0;
    // Reading 100 samples into the step gets past the attack, where the level is still near zero,
    // while the blip is still sounding.
    for (size_t s = 0; s < 8; ++s)
        if (std::fabs(d->samples[s * step + 100]) > 0.05f) ++onsets;
    EXPECT_EQ(onsets, 4);
}

TEST(MixerVoices, StartAndStopFadeWithoutClicks) {
    Mixer mixer;
    mixer.Play(Constant(0.5f, 1), {});
    auto out = MixFrames(mixer, 2000);
    // The buffer is at 0.5 from its first sample, so an output near zero here can only come from
    // the fade-in.
    EXPECT_LT(std::fabs(Left(out, 0)), 0.01f);
    EXPECT_NEAR(Left(out, 1999), 0.5f, 1e-4f);
    // Ramping up over the fade: no step larger than a few hundredths.
    EXPECT_LT(LargestStep(out, 0, out.size(), 2), 0.01f);
    mixer.StopAll();
    out = MixFrames(mixer, 2000);
    EXPECT_LT(LargestStep(out, 0, out.size(), 2), 0.01f);
    // A stopped voice goes on sounding until its fade has run out, and only then leaves the count
    // of playing voices.
    EXPECT_EQ(Left(out, 1999), 0.0f);
    EXPECT_EQ(mixer.PlayingVoices(), 0);
}

TEST(MixerVoices, PanVolumeAndPitch) {
    Mixer mixer;
    VoiceSettings left;
    left.pan = -1;
    left.volume = 0.5f;
    const VoiceId id = mixer.Play(Constant(0.4f, 2), left);
    auto out = MixFrames(mixer, 1000);
    // Panning keeps the power constant with a gain of 1 at the centre, so a voice hard to one side
    // gets the square root of 2 there and nothing on the other: 0.4 * 0.5 * 1.414 is about 0.283.
    EXPECT_NEAR(Left(out, 999), 0.4f * 0.5f * std::sqrt(2.0f), 1e-3f);
    EXPECT_NEAR(Right(out, 999), 0.0f, 1e-4f);
    mixer.Set(id, 0.5f, 1, 0);
    out = MixFrames(mixer, 1000);
    EXPECT_NEAR(Left(out, 999), Right(out, 999), 1e-5f);
    EXPECT_NEAR(Left(out, 999), 0.2f, 1e-3f);

    // Twice the pitch plays out in half the time.
    Mixer fast;
    VoiceSettings twice;
    twice.pitch = 2;
    fast.Play(Constant(0.3f, 0.1), twice);
    // At double pitch the 0.1 second buffer is used up after 0.05. Frame rate / 40 is 0.025
    // seconds in and still sounds, while the last frame of the same call is already silent.
    out = MixFrames(fast, kAudioSampleRate / 10);
    EXPECT_EQ(fast.PlayingVoices(), 0);
    EXPECT_NEAR(Left(out, kAudioSampleRate / 40), 0.3f, 1e-3f);
    EXPECT_EQ(Left(out, kAudioSampleRate / 10 - 1), 0.0f);
}

// With three voices allowed, the fourth replaces one, and the sum shows which. In the first case
// 0.02 goes, leaving 0.18. In the second the negative level is as loud as the others, and the sum
// would be 0.15 if that voice had been taken. In the third the loop at 0.01 is the quietest but
// stays, and the 0.05 one-shot goes, leaving 0.14.
TEST(MixerVoices, PastTheCapTheQuietestThenTheOldestIsTaken) {
    struct Case {
        const char* name;
        std::vector<float> levels;  // a constant buffer each, in order of play
        std::vector<bool> loops;
        float expected;  // the sum once the new voice has taken its place
    };
    const Case cases[] = {
        {"quietest", {0.09f, 0.02f, 0.05f, 0.04f}, {false, false, false, false}, 0.09f + 0.05f + 0.04f},
        {"oldest among equals", {0.05f, -0.05f, 0.05f, 0.05f}, {false, false, false, false}, 0.05f},
        {"loops kept while one-shots remain",
         {0.01f, 0.05f, 0.06f, 0.07f},
         {true, false, false, false},
         0.01f + 0.06f + 0.07f},
    };
    for (const Case& c : cases) {
        Mixer mixer(3);
        for (size_t i = 0; i < c.levels.size(); ++i) {
            mixer.Play(Constant(c.levels[i], 2, c.loops[i]), {});
            // Mixing between plays lets each voice finish fading in before the next one arrives,
            // so the voices differ in age and have reached their own levels.
            MixFrames(mixer, 500);
        }
        // This second stretch after the last play gives the voice that was taken time to fade out
        // of the sum.
        const auto out = MixFrames(mixer, 500);
        EXPECT_NEAR(Left(out, 499), c.expected, 1e-4f) << c.name;
        EXPECT_EQ(mixer.PlayingVoices(), 3) << c.name;
    }
}

TEST(MixerBuses, MusicIsNeverTakenDucksUnderEffectsAndMuteSilencesAll) {
    Mixer mixer(2);
    VoiceSettings music;
    music.bus = AudioBus::Music;
    mixer.Play(Constant(0.2f, 5, true), music);
    auto out = MixFrames(mixer, 4800);
    EXPECT_NEAR(Left(out, 4799), 0.2f, 1e-4f);
    mixer.SetDucking(0.5f);
    mixer.Play(Constant(0.3f, 0.2), {});
    mixer.Play(Constant(0.3f, 0.2), {});
    mixer.Play(Constant(0.3f, 0.2), {});  // past the cap: an effect is taken, not the music
    out = MixFrames(mixer, 4800);
    // Both places hold effects, 0.3 each, and the music still sounds at half its 0.2, for 0.7 in
    // total. So a music voice does not use up one of the mixer's two places.
    EXPECT_NEAR(Left(out, 4799), 0.6f + 0.2f * 0.5f, 0.01f);
    // After the effects end the music comes back up within about a second.
    MixFrames(mixer, kAudioSampleRate);
    out = MixFrames(mixer, 100);
    EXPECT_NEAR(Left(out, 99), 0.2f, 0.01f);

    mixer.SetBusVolume(AudioBus::Music, 0.5f);
    // A bus volume is approached gradually, so the level is read after a second: 0.2 * 0.5 = 0.1.
    MixFrames(mixer, kAudioSampleRate);
    out = MixFrames(mixer, 1000);
    EXPECT_NEAR(Left(out, 999), 0.1f, 1e-3f);
    mixer.SetMuted(true);
    out = MixFrames(mixer, 1000);
    EXPECT_LT(LargestStep(out, 0, out.size(), 2), 0.01f);
    // Muting is a short fade, complete by value 400, which is frame 200. All the buffers here are
    // positive, so a maximum of zero means silence.
    EXPECT_EQ(*std::max_element(out.begin() + 400, out.end()), 0.0f);
    // A voice started while muted must be silent from its very first frame, with no fade left over
    // to let it through.
    mixer.Play(Constant(0.3f, 0.2), {});
    out = MixFrames(mixer, 1000);
    EXPECT_EQ(*std::max_element(out.begin(), out.end()), 0.0f);
}

TEST(MixerBuses, ManyLoudVoicesStayWithinFullScale) {
    Mixer mixer(32);
    for (int i = 0; i < 32; ++i)
        mixer.Play(Constant(0.9f, 1), {});
    // The plain sum would be 32 * 0.9 = 28.8. The output has to stay within 1 and yet come out
    // above 0.95, so neither overflow nor turning everything far down would pass.
    const auto out = MixFrames(mixer, 2000);
    for (float x : out)
        ASSERT_LE(std::fabs(x), 1.0f);
    EXPECT_GT(Left(out, 1999), 0.95f);
}

class AudioWorld : public ::testing::Test {
  protected:
    void SetUp() override {
        world.MakeCurrent();
        ear = &world.CreateObject("Ear");
        audio().SetListener(ear);
        // A square wave with full sustain keeps its amplitude for the whole half second, so the
        // peak of any stretch of it shows the gain applied.
        beep.tone.wave = Wave::Square;
        beep.tone.decay = 0.5f;
        beep.tone.sustain = 1;
        beep.tone.release = 0;
    }
    Audio& audio() { return Audio::Of(world); }
    // Left and right levels over the last of a few frames, read from the capture.
    std::pair<float, float> Levels(int frames = 6) {
        world.StepFrames(frames);
        const auto& c = audio().Captured();
        float l = 0, r = 0;
        // One world frame is 800 stereo frames, or 1600 values, so only the last world frame is
        // measured. The capture must be running and hold at least that much, otherwise the
        // unsigned subtraction wraps around.
        for (size_t i = c.size() - 1600; i + 1 < c.size(); i += 2) {
            l = std::max(l, std::fabs(c[i] / 32767.0f));
            r = std::max(r, std::fabs(c[i + 1] / 32767.0f));
        }
        return {l, r};
    }
    World world;
    // The object belongs to the world; this pointer only refers to it.
    SceneObject* ear = nullptr;
    Sound beep;
};

TEST_F(AudioWorld, WorldSoundsPanAndFadeByTheListenerInterfaceSoundsDoNot) {
    audio().StartCapture();
    audio().PlayAt(beep, {5, 0, 0}, 0.5f);  // close on the right
    auto [l, r] = Levels();
    EXPECT_GT(r, 2 * l);
    // A sound straight to the side reaches 0.85 of the quarter turn between the ears, not all of
    // it. The right gets sin 76.5 degrees, 0.97, and the left still hears cos 76.5, 0.23. Five
    // units away there is no loss by distance yet.
    EXPECT_NEAR(std::max(l, r), 0.5f * std::sqrt(2.0f) * std::sin(0.85f * 3.14159265f / 2), 0.05f);
    // Lets the half-second beep run out, so the next measurement hears only the next sound.
    world.StepFrames(40);
    audio().PlayAt(beep, {0, 0, 60}, 0.5f);  // ahead, far
    std::tie(l, r) = Levels();
    EXPECT_NEAR(l, r, 0.01f);
    // Beyond 8 units the level falls in proportion to the distance: 0.5 * 8 / 60 is about 0.067.
    EXPECT_NEAR(l, 0.5f * 8.0f / 60.0f, 0.02f);
    world.StepFrames(40);
    audio().PlayAt(beep, {0, 0, 500}, 1);  // out of earshot
    std::tie(l, r) = Levels();
    EXPECT_EQ(l + r, 0.0f);
    ear->Node().SetPosition({0, 0, 490});  // an interface sound does not care where the ear is
    audio().Play(beep, 0.5f);
    std::tie(l, r) = Levels();
    EXPECT_NEAR(l, 0.5f, 0.02f);
    EXPECT_NEAR(r, 0.5f, 0.02f);
}

TEST_F(AudioWorld, ASoundOnAnObjectMovesWithItAndStopsWhenItGoes) {
    beep.loop = true;
    beep.tone.hold = 0.2f;
    SceneObject& car = world.CreateObject("Car");
    car.Node().SetPosition({-4, 0, 0});
    audio().StartCapture();
    audio().PlayOn(beep, car, 0.5f);
    auto [l, r] = Levels();
    EXPECT_GT(l, 2 * r);
    car.Node().SetPosition({4, 0, 0});
    std::tie(l, r) = Levels();
    EXPECT_GT(r, 2 * l);
    EXPECT_EQ(audio().TrackedVoices(), 1u);
    world.Destroy(car);
    // The extra frames give the voice time to notice that its object is gone and to fade out. The
    // car reference must not be used after the Destroy.
    Levels(10);
    EXPECT_EQ(audio().TrackedVoices(), 0u);
    std::tie(l, r) = Levels();
    EXPECT_EQ(l + r, 0.0f);
}

TEST_F(AudioWorld, SlowMotionLowersWorldSoundsButNeverBelowHalf) {
    EXPECT_EQ(Audio::SlowMotionPitch(1), 1.0f);
    // These values follow the scale raised to the power 0.35: 0.5 gives 0.785 and 0.15 gives
    // 0.515. At 0.05 that would be 0.35, so the floor of one half takes over.
    EXPECT_NEAR(Audio::SlowMotionPitch(0.5f), 0.785f, 0.01f);
    EXPECT_NEAR(Audio::SlowMotionPitch(0.15f), 0.515f, 0.01f);
    EXPECT_EQ(Audio::SlowMotionPitch(0.05f), 0.5f);
    EXPECT_EQ(Audio::SlowMotionPitch(0), 0.5f);
    // A loop's voice follows the scale as it changes.
    beep.loop = true;
    beep.tone.hold = 0.5f;
    beep.tone.wave = Wave::Square;
    beep.tone.pitch = 400;
    audio().StartCapture();
    audio().PlayAt(beep, {0, 0, 1});
    world.StepFrames(30);
    // Measures the pitch over the last 9600 stereo frames, twelve world frames, using the left
    // channel alone. Only signs matter to the count, so the 16-bit values need no scaling.
    auto rate = [&] {
        const auto& c = audio().Captured();
        std::vector<float> left;
        for (size_t i = c.size() - 2 * 9600; i < c.size(); i += 2)
            left.push_back(c[i]);
        return RisingCrossings(left, 0, left.size());
    };
    EXPECT_NEAR(rate(), 400, 8);
    world.GetClock().timeScale = 0.5f;
    // Thirty frames are more than the twelve that rate() looks back over, so nothing from before
    // the change is counted. The expected pitch is about 314 Hz.
    world.StepFrames(30);
    EXPECT_NEAR(rate(), 400 * Audio::SlowMotionPitch(0.5f), 8);
}

TEST_F(AudioWorld, TheCaptureHoldsEachFramesSpanAndRepeatsToTheBit) {
    // Plays one fixed script in the given world and returns a copy of its capture, so the first
    // result stays intact while the second world runs.
    auto run = [this](World& w) {
        Audio& a = Audio::Of(w);
        a.StartCapture();
        w.StepFrames(10);
        a.PlayAt(beep, {3, 0, 2});
        w.StepFrames(20);
        a.Play(beep, 0.3f, 1.5f);
        w.StepFrames(30);
        return a.Captured();
    };
    World other;
    Audio::Of(other).SetListener(&other.CreateObject("Ear"));
    const auto first = run(world);
    const auto second = run(other);
    EXPECT_EQ(first.size(), 60u * 800u * 2u);
    EXPECT_EQ(first, second);
    // Silent before the first sound, which starts in its frame's span.
    for (size_t i = 0; i < 10u * 800u * 2u; ++i)
        ASSERT_EQ(first[i], 0) << i;
    // Each world frame is 1600 values, so this range covers frames 9 and 10. Frame 9 was just
    // shown to be silent, so the sound must begin in frame 10.
    EXPECT_NE(*std::max_element(first.begin() + 9 * 1600, first.begin() + 11 * 1600), 0);

    WavData wav;
    wav.samples = first;
    WavData back;
    std::string error;
    ASSERT_TRUE(DecodeWav(EncodeWav(wav), back, error)) << error;
    EXPECT_EQ(back.samples, first);
    EXPECT_EQ(back.sampleRate, kAudioSampleRate);
    // The data chunk claims 0x7fffffff bytes and none follow, so the decoder has to check the
    // claim against what is really there. The text contains zero bytes, so the string is built
    // with an explicit length, less the literal's own terminator.
    const char truncated[] = "RIFF\x10\0\0\0WAVEdata\xff\xff\xff\x7f";
    EXPECT_FALSE(DecodeWav(std::string(truncated, sizeof truncated - 1), back, error));
    EXPECT_NE(error.find("past the end"), std::string::npos) << error;
}

TEST_F(AudioWorld, WithNothingMixingSoundsAreDroppedNotKeptForLater) {
    // A headless run that writes no sound: thousands of plays leave nothing behind...
    for (int i = 0; i < 2000; ++i) {
        audio().PlayAt(beep, {1, 0, 1});
        audio().Play(beep, 0.5f);
        world.StepFrames(1);
    }
    audio().SetMuted(true);  // ...while a setting still takes effect once something mixes
    audio().StartCapture();
    audio().Play(beep);
    world.StepFrames(5);
    for (int16_t x : audio().Captured())
        ASSERT_EQ(x, 0);
    // Unmuted, the beep played while muted is heard going on: muting silences, it stops nothing.
    audio().SetMuted(false);
    // The capture still includes the five silent frames from before, so a non-zero value can only
    // come from these three.
    world.StepFrames(3);
    EXPECT_NE(*std::max_element(audio().Captured().begin(), audio().Captured().end()), 0);
}

// One broken file: its type picks the loader, its fields are pasted into the file as raw JSON, and
// fault is a piece of the message the log must contain.
struct BadSound {
    const char* name;
    const char* type;
    const char* fields;
    const char* fault;
};
// Found by the test framework through the argument's type, so a failing case prints its name
// instead of the raw bytes of the struct.
void PrintTo(const BadSound& c, std::ostream* os) {
    *os << c.name;
}
class SoundFile : public ::testing::TestWithParam<BadSound> {};

TEST_P(SoundFile, RefusesABrokenOneNamingTheFileAndTheFault) {
    namespace fs = std::filesystem;
    // The process id keeps test processes running side by side from writing to or deleting each
    // other's directory.
    const fs::path root = fs::temp_directory_path() / ("vellicor-sounds-" + std::to_string(getpid()));
    fs::create_directories(root / "Sounds");
    // Each stream is a temporary, closed at the end of its statement, so the files are complete on
    // disk before anything is loaded.
    std::ofstream(root / "Sounds" / "Good.json") << R"({"type": "Sound", "fields": {"pitch": 220}})";
    // A valid looping sound, needed by the music case that must refuse a looping instrument.
    std::ofstream(root / "Sounds" / "Loop.json")
        << R"({"type": "Sound", "fields": {"loop": true, "hold": 0.5, "sustain": 1}})";
    std::ofstream(root / "Sounds" / "Bad.json")
        << "{\"type\": \"" << GetParam().type << "\", \"fields\": " << GetParam().fields << "}";
    RegisterEngineComponents();
    const fs::path before = Resources::Root();
    Log::SetEcho(false);
    // Emptied first, so the text searched below comes from this case alone.
    Log::Clear();
    Resources::SetRoot(root.string());
    // A sound file loading from the same directory shows that the root and the files work, so a
    // null for the bad one is down to its own fault.
    ASSERT_NE(Resources::Load<Sound>("Sounds/Good"), nullptr) << Log::Text();
    if (std::string(GetParam().type) == "Sound")
        EXPECT_EQ(Resources::Load<Sound>("Sounds/Bad"), nullptr);
    else
        EXPECT_EQ(Resources::Load<Music>("Sounds/Bad"), nullptr);
    EXPECT_NE(Log::Text().find("Sounds/Bad.json"), std::string::npos) << Log::Text();
    EXPECT_NE(Log::Text().find(GetParam().fault), std::string::npos) << Log::Text();
    // The resource root and the log's echo are shared by the whole process, so both are put back
    // for the tests that follow.
    Resources::SetRoot(before);
    Log::SetEcho(true);
    fs::remove_all(root);
}

// Each entry is meant to break one rule, with the other fields set so that a different message
// does not come first. TooLong adds 8 and 5 to 13 seconds against a limit of 10, and
// LoopWithoutHold sets a sustain so that only the hold is at fault. The names become part of the
// test names, so they must be unique and purely alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    Engine, SoundFile,
    ::testing::Values(
        BadSound{"UnknownWave", "Sound", R"({"wave": "Organ"})", "Organ"},
        BadSound{"PitchTooHigh", "Sound", R"({"pitch": 50000})", "pitch must be 20 to 20000 Hz"},
        BadSound{"TooLong", "Sound", R"({"hold": 8, "decay": 5})", "at most 10 seconds"},
        BadSound{"NegativeAttack", "Sound", R"({"attack": -1})", "attack, decay"},
        BadSound{"BrokenLayer", "Sound", R"({"layers": [{"duty": 1.5}]})", "duty"},
        BadSound{"LoopWithoutHold", "Sound", R"({"loop": true, "sustain": 1})", "hold of at least"},
        BadSound{"SilentLoop", "Sound", R"({"loop": true, "hold": 1})", "sustain level"},
        BadSound{"Distances", "Sound", R"({"minDistance": 50, "maxDistance": 10})", "maxDistance the larger"},
        BadSound{"NotANote", "Music",
                 R"({"tracks": [{"instrument": {"asset": "Sounds/Good"}, "notes": "C4 Q7 ."}]})", "\"Q7\""},
        BadSound{"NoSteps", "Music", R"({"tracks": [{"instrument": {"asset": "Sounds/Good"}, "notes": ""}]})",
                 "1 to 256 steps"},
        BadSound{"LoopingInstrument", "Music",
                 R"({"tracks": [{"instrument": {"asset": "Sounds/Loop"}, "notes": "C4"}]})", "must not loop"},
        BadSound{"Tempo", "Music", R"({"tempo": 1000})", "tempo must be"},
        BadSound{"MissingInstrument", "Music",
                 R"({"tracks": [{"instrument": {"asset": "Sounds/Nothing"}, "notes": "C4"}]})",
                 "Sounds/Nothing"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
