/*
 * Turns requests for interface sounds, world sounds and music into mixer commands and keeps the
 * world voices placed frame by frame. PlayWorld works out a first gain, pan and pitch and records
 * the voice in tracked_; AfterRoutines then moves each record with its object and posts what
 * changed. Interface sounds go straight to the mixer or wait in scheduled_ until AfterRoutines
 * hands them over. Capture runs last in that step, so the frame's own commands are already in the
 * sound it mixes.
 */
#include "engine/audio/AudioSystem.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Log.h"
#include "engine/core/SceneNode.h"

namespace engine {

Audio::Audio(World& world) : world_(world) {
    // Nothing mixes until a device opens or a capture starts.
    mixer_.SetOutputRunning(false);
}

Audio::~Audio() = default;

float Audio::SlowMotionPitch(float timeScale) {
    // A scale of 0.25 gives 0.25^0.35, about 0.62; from roughly 0.14 down, zero and negative
    // scales included, the floor of 0.5 holds. A NaN scale plays at normal pitch.
    if (!std::isfinite(timeScale) || timeScale >= 1) return 1;
    return std::max(0.5f, std::pow(std::max(timeScale, 0.0f), 0.35f));
}

void Audio::Place(const Vec3& position, const Vec3& ear, const Vec3& right, float minDistance,
                  float maxDistance, float& gain, float& pan) {
    const Vec3 to = position - ear;
    const float d = glm::length(to);
    // A broken position makes the sound silent instead of sending NaN on to the mixer.
    if (!std::isfinite(d)) {
        gain = 0;
        pan = 0;
        return;
    }
    gain = d <= minDistance ? 1.0f : minDistance / d;
    // The last quarter before maxDistance fades to silence, so nothing stops with a jump.
    const float edge = 0.25f * maxDistance;
    // With distances 8 and 120, a sound 105 away has gain 8 / 105 = 0.076, and the fade halves it:
    // (120 - 105) / 30 = 0.5.
    gain *= std::clamp((maxDistance - d) / edge, 0.0f, 1.0f);
    // Never wholly in one ear: a sound beside the camera still reaches the other side a little.
    pan = d > 1e-3f ? std::clamp(glm::dot(to / d, right), -1.0f, 1.0f) * 0.7f : 0.0f;
}

VoiceId Audio::Play(const Sound& sound, float volume, float pitch, float delay) {
    // Shorter delays, and non-finite ones, go on to the mixer, which counts a short wait in sample
    // frames. Held sounds wait at most 10 seconds.
    if (std::isfinite(delay) && delay > kHoldBack) {
        // Held here until its frame, so a queue of later sounds does not fill the mixer's voices.
        const Scheduled later{sound.Samples(), volume, pitch,
                              world_.GetClock().realTime + std::min(delay, 10.0f)};
        // Inserting after equal times keeps sounds due together in the order of their calls.
        // AfterRoutines relies on the sorting to stop at the first sound not yet due.
        const auto at = std::upper_bound(scheduled_.begin(), scheduled_.end(), later.at,
                                         [](double t, const Scheduled& s) { return t < s.at; });
        scheduled_.insert(at, later);
        return 0;
    }
    VoiceSettings s;
    s.delay = delay;
    s.volume = volume;
    s.pitch = pitch;
    return mixer_.Play(sound.Samples(), s);
}

VoiceId Audio::PlayAt(const Sound& sound, const Vec3& position, float volume, float pitch) {
    return PlayWorld(sound, position, nullptr, volume, pitch);
}

VoiceId Audio::PlayOn(const Sound& sound, SceneObject& object, float volume, float pitch) {
    return PlayWorld(sound, object.Node().Position(), &object, volume, pitch);
}

VoiceId Audio::PlayWorld(const Sound& sound, const Vec3& position, SceneObject* follow, float volume,
                         float pitch) {
    std::shared_ptr<const SampleBuffer> samples = sound.Samples();
    Tracked t;
    t.position = position;
    if (follow) {
        t.follow = follow;
        // Kept apart from the reference, so that AfterRoutines can tell an object that is gone
        // from a sound that never had one.
        t.follows = true;
    }
    t.volume = volume;
    t.pitch = pitch;
    t.minDistance = sound.minDistance;
    t.maxDistance = sound.maxDistance;
    t.loop = samples->loop;
    // Played out by then even at the lowest slow-motion pitch.
    t.endsAt = world_.GetClock().realTime + samples->Seconds() / (0.5 * std::max(pitch, 0.05f)) + 0.1;
    const float scale = SlowMotionPitch(world_.GetClock().timeScale);
    float gain = 1, pan = 0;
    if (SceneObject* ear = listener_.Get())
        Place(position, ear->Node().Position(), ear->Node().Right(), t.minDistance, t.maxDistance, gain, pan);
    VoiceSettings s;
    s.volume = volume * gain;
    s.pitch = pitch * scale;
    s.pan = pan;
    // A loop far away is still started: it is heard once its object comes near.
    if (s.volume <= 0 && !t.loop) return 0;
    t.id = mixer_.Play(std::move(samples), s);
    t.sentVolume = s.volume;
    t.sentPitch = s.pitch;
    t.sentPan = s.pan;
    // No id means the mixer refused empty samples. While its output is off it still gives ids, so
    // voices are tracked then too.
    if (t.id != 0) tracked_.push_back(t);
    return t.id;
}

void Audio::Stop(VoiceId voice, float fadeSeconds) {
    if (voice == 0) return;
    mixer_.Stop(voice, fadeSeconds);
    // Forgotten at once, so the fade runs out with the last posted volume, pitch and pan.
    tracked_.erase(
        std::remove_if(tracked_.begin(), tracked_.end(), [voice](const Tracked& t) { return t.id == voice; }),
        tracked_.end());
}

void Audio::PlayMusic(const Music* music, float fadeSeconds) {
    // The same music is tried again only if its last start gave no voice.
    if (music == music_ && (music == nullptr || musicVoice_ != 0)) return;
    if (musicVoice_ != 0) mixer_.Stop(musicVoice_, fadeSeconds);
    musicVoice_ = 0;
    music_ = music;
    musicSamples_.reset();
    if (!music) return;
    musicSamples_ = music->Samples();
    VoiceSettings s;
    s.bus = AudioBus::Music;
    s.fadeIn = fadeSeconds;
    musicVoice_ = mixer_.Play(musicSamples_, s);
}

void Audio::SetListener(SceneObject* listener) {
    listener_ = listener;
}

void Audio::SetMuted(bool muted) {
    muted_ = muted;
    mixer_.SetMuted(muted);
}

void Audio::Update(Tracked& t, float pitchScale) {
    float gain = 1, pan = 0;
    if (SceneObject* ear = listener_.Get())
        Place(t.position, ear->Node().Position(), ear->Node().Right(), t.minDistance, t.maxDistance, gain,
              pan);
    const float volume = t.volume * gain, pitch = t.pitch * pitchScale;
    // Only changes worth hearing are posted: the queue stays short with many voices.
    if (std::fabs(volume - t.sentVolume) < 1e-3f && std::fabs(pitch - t.sentPitch) < 1e-3f &&
        std::fabs(pan - t.sentPan) < 1e-3f)
        return;
    mixer_.Set(t.id, volume, pitch, pan);
    // The comparison is with the last posted values, not the last frame's, so a slow drift adds up
    // until it is sent.
    t.sentVolume = volume;
    t.sentPitch = pitch;
    t.sentPan = pan;
}

void Audio::AfterRoutines() {
    const Clock& clock = world_.GetClock();
    const float pitchScale = SlowMotionPitch(clock.timeScale);
    // Kept records move down over dropped ones in the same pass; kept never runs ahead of the
    // record being read.
    size_t kept = 0;
    for (Tracked& t : tracked_) {
        if (t.follows) {
            SceneObject* o = t.follow.Get();
            if (!o || !o->ActiveInHierarchy()) {
                mixer_.Stop(t.id, 0.08f);
                continue;
            }
            t.position = o->Node().Position();
        }
        // A 2 second one-shot at pitch 1 is tracked for 2 / 0.5 + 0.1 = 4.1 seconds. It needs no
        // stop, since the mixer frees a voice that has played out.
        if (!t.loop && clock.realTime > t.endsAt) continue;
        Update(t, pitchScale);
        tracked_[kept++] = t;
    }
    tracked_.resize(kept);
    // Sounds due before the next frame ends go now, with the rest of their wait.
    size_t due = 0;
    for (; due < scheduled_.size() && scheduled_[due].at < clock.realTime + kHoldBack; ++due) {
        VoiceSettings s;
        s.volume = scheduled_[due].volume;
        s.pitch = scheduled_[due].pitch;
        s.delay = static_cast<float>(std::max(0.0, scheduled_[due].at - clock.realTime));
        mixer_.Play(std::move(scheduled_[due].samples), s);
    }
    // Exactly the entries whose samples were moved out above.
    scheduled_.erase(scheduled_.begin(), scheduled_.begin() + static_cast<long>(due));
    if (capturing_) Capture();
}

void Audio::StartCapture() {
    if (capturing_) return;
    capturing_ = true;
    // Voices started while the output was off were dropped by the mixer, so sounds meant for the
    // capture must be started after this.
    mixer_.SetOutputRunning(true);
    captureStart_ = world_.GetClock().realTime;
    capturedFrames_ = 0;
}

void Audio::Capture() {
    // This frame's span of real time, counted from the start so rounding never drifts.
    const double elapsed = std::min(world_.GetClock().realTime - captureStart_, kMaxCaptureSeconds);
    const auto due = static_cast<int64_t>(std::llround(elapsed * kAudioSampleRate));
    if (due <= capturedFrames_) return;
    // A very long frame is mixed in parts: what exceeds 1 << 20 frames stays owed, because
    // capturedFrames_ grows only by what was mixed.
    const auto frames = static_cast<int>(std::min<int64_t>(due - capturedFrames_, 1 << 20));
    block_.resize(static_cast<size_t>(frames) * Mixer::kChannels);
    mixer_.Mix(block_.data(), frames);
    for (float x : block_)
        captured_.push_back(static_cast<int16_t>(std::lround(std::clamp(x, -1.0f, 1.0f) * 32767.0f)));
    capturedFrames_ += frames;
    // Logged once, when the last owed frames are mixed; from then on the early return above is
    // taken.
    if (elapsed >= kMaxCaptureSeconds && capturedFrames_ == due)
        Log::Warning("sound capture stops after " + std::to_string(static_cast<int>(kMaxCaptureSeconds)) +
                     " seconds");
}

}  // namespace engine
