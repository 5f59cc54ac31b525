/*
 * Carries commands from the posting thread to the mixing thread and sums the voices they start
 * into stereo. The public commands only append to pending_ under mutex_; Mix swaps that list out
 * and applies it, so after construction the voices, buses and levels belong to the mixing thread
 * alone. Mix then works block by block: MixVoice adds each voice to its bus, the effects' peak
 * sets how far the music is ducked, and the sum passes the master level and the soft ceiling. A
 * voice slot is free when its id is 0.
 */
#include "engine/audio/Mixer.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {

float Clamp01(float x) {
    // The finite test comes first because clamp would let NaN through; infinity gives 0 as well,
    // not 1.
    return std::isfinite(x) ? std::clamp(x, 0.0f, 1.0f) : 0.0f;
}

// Soft ceiling: untouched below 0.8, approaching 1 above, so many loud voices do not wrap.
float Limit(float x) {
    const float a = std::fabs(x);
    if (a <= 0.8f) return x;
    // The curve leaves 0.8 with slope 1, so there is no kink: an input of 1.0 comes out as 0.8 +
    // 0.2 * tanh(1), about 0.95.
    const float y = 0.8f + 0.2f * std::tanh((a - 0.8f) / 0.2f);
    return x < 0 ? -y : y;
}

float FadeStep(float seconds) {
    // The share of a full fade made per frame. The lower limit on the time also keeps a fade of 0
    // seconds from dividing by zero.
    return 1.0f / (std::max(seconds, Mixer::kFadeSeconds) * kAudioSampleRate);
}

}  // namespace

Mixer::Mixer(int voiceCap) : cap_(std::max(voiceCap, 1)) {
    // A cap of 32 gives 32 + 8 + 2 = 42 slots. The vector is not resized again, so pointers to
    // voices hold while commands are applied.
    voices_.resize(static_cast<size_t>(cap_ + kTailVoices + kMusicVoices));
    effects_.resize(kBlock * kChannels);
    music_.resize(kBlock * kChannels);
    pending_.reserve(64);
    taken_.reserve(64);
}

void Mixer::Post(Command command) {
    const bool voice = command.op == Op::Play || command.op == Op::Set || command.op == Op::Stop ||
                       command.op == Op::StopAll;
    // Relaxed order is enough, as the flag announces no other data; pending_ has its own lock.
    if (voice && !running_.load(std::memory_order_relaxed)) return;
    std::lock_guard<std::mutex> lock(mutex_);
    pending_.push_back(std::move(command));
}

void Mixer::SetOutputRunning(bool running) {
    running_.store(running, std::memory_order_relaxed);
}

VoiceId Mixer::Play(std::shared_ptr<const SampleBuffer> samples, const VoiceSettings& settings) {
    if (!samples || samples->samples.empty()) return 0;
    VoiceId id = nextId_.fetch_add(1, std::memory_order_relaxed);
    // Skips 0, which means no voice, when the counter wraps round. The id is usable at once:
    // commands are applied in the order posted, so a later Set or Stop comes after this start.
    if (id == 0) id = nextId_.fetch_add(1, std::memory_order_relaxed);
    Command c{Op::Play, id, std::move(samples), settings, 0};
    Post(std::move(c));
    return id;
}

void Mixer::Set(VoiceId voice, float volume, float pitch, float pan) {
    if (voice == 0) return;
    VoiceSettings s;
    s.volume = volume;
    s.pitch = pitch;
    s.pan = pan;
    Post({Op::Set, voice, nullptr, s, 0});
}

void Mixer::Stop(VoiceId voice, float fadeSeconds) {
    if (voice != 0) Post({Op::Stop, voice, nullptr, {}, fadeSeconds});
}
void Mixer::StopAll(float fadeSeconds) {
    Post({Op::StopAll, 0, nullptr, {}, fadeSeconds});
}
void Mixer::SetBusVolume(AudioBus bus, float volume) {
    VoiceSettings s;
    s.bus = bus;
    Post({Op::BusVolume, 0, nullptr, s, volume});
}
void Mixer::SetMuted(bool muted) {
    Post({Op::Mute, 0, nullptr, {}, muted ? 1.0f : 0.0f});
}
void Mixer::SetDucking(float level) {
    Post({Op::Ducking, 0, nullptr, {}, level});
}

// Returns null for a voice that has ended, so late commands for it do nothing. An id of 0 would
// match a free slot, which is why Set and Stop turn it away before posting.
Mixer::Voice* Mixer::Find(VoiceId id) {
    for (Voice& v : voices_)
        if (v.id == id) return &v;
    return nullptr;
}

void Mixer::Start(Command& c) {
    // The cap counts effects: music has its own voices and is never taken.
    int sounding = 0;
    // Voices already fading out do not count towards the cap, so a taken voice makes room at once.
    for (const Voice& v : voices_)
        if (v.id != 0 && !v.Stopping() && v.bus == AudioBus::Effects) ++sounding;
    if (c.settings.bus == AudioBus::Effects && sounding >= cap_) {
        // Take the quietest effect, the oldest among equals; loops only when nothing else is left.
        Voice* victim = nullptr;
        // Loudness is judged by volume and the sample's peak: 0.5 * 0.8 = 0.4 is taken before 1.0
        // * 0.6 = 0.6.
        auto rank = [](const Voice& v) { return v.volume * v.samples->peak; };
        for (Voice& v : voices_) {
            if (v.id == 0 || v.Stopping() || v.bus == AudioBus::Music) continue;
            if (!victim) {
                victim = &v;
                continue;
            }
            const bool loop = v.samples->loop, victimLoop = victim->samples->loop;
            // A one-shot replaces a looping candidate however loud it is; loudness and age decide
            // only between two of a kind.
            if (loop != victimLoop) {
                if (!loop) victim = &v;
                continue;
            }
            if (rank(v) < rank(*victim) || (rank(v) == rank(*victim) && v.order < victim->order)) victim = &v;
        }
        if (!victim) return;  // only music sounds: the new voice is dropped
        // The victim keeps its slot while it fades, and the new voice takes another; the tail
        // slots exist for this.
        victim->fadeStep = -FadeStep(kFadeSeconds);
    }
    Voice* slot = nullptr;
    for (Voice& v : voices_)
        if (v.id == 0) {
            slot = &v;
            break;
        }
    if (!slot) {
        // Every tail is still fading: cut the one nearest silence.
        for (Voice& v : voices_)
            if (v.Stopping() && (!slot || v.fade < slot->fade)) slot = &v;
        if (!slot) return;
    }
    const VoiceSettings& s = c.settings;
    *slot = Voice{};
    slot->id = c.id;
    slot->samples = std::move(c.samples);
    slot->volume = std::isfinite(s.volume) ? std::clamp(s.volume, 0.0f, 4.0f) : 0.0f;
    // The lower bound keeps the position moving, so a one-shot reaches its end and frees its slot.
    slot->pitch = std::isfinite(s.pitch) ? std::clamp(s.pitch, 0.05f, 8.0f) : 1.0f;
    slot->pan = std::isfinite(s.pan) ? std::clamp(s.pan, -1.0f, 1.0f) : 0.0f;
    slot->bus = s.bus;
    slot->fade = 0;
    // Positive from the start: a negative step is what marks a voice as stopping.
    slot->fadeStep = FadeStep(s.fadeIn);
    if (std::isfinite(s.delay) && s.delay > 0)
        slot->wait = static_cast<int>(std::lround(std::min(s.delay, 2.0f) * kAudioSampleRate));
    slot->order = ++order_;
}

void Mixer::Apply(Command& c) {
    switch (c.op) {
        case Op::Play:
            Start(c);
            break;
        case Op::Set:
            if (Voice* v = Find(c.id)) {
                v->volume =
                    std::isfinite(c.settings.volume) ? std::clamp(c.settings.volume, 0.0f, 4.0f) : 0.0f;
                v->pitch = std::isfinite(c.settings.pitch) ? std::clamp(c.settings.pitch, 0.05f, 8.0f) : 1.0f;
                v->pan = std::isfinite(c.settings.pan) ? std::clamp(c.settings.pan, -1.0f, 1.0f) : 0.0f;
            }
            break;
        case Op::Stop:
            // The fade turns round from its present level, so a voice only half faded in is gone
            // in half the given time.
            if (Voice* v = Find(c.id)) v->fadeStep = -FadeStep(c.value);
            break;
        case Op::StopAll:
            for (Voice& v : voices_)
                if (v.id != 0) v.fadeStep = -FadeStep(c.value);
            break;
        case Op::BusVolume:
            busVolume_[static_cast<int>(c.settings.bus)] = Clamp01(c.value);
            break;
        case Op::Mute:
            muted_ = c.value != 0;
            // With nothing sounding there is nothing to click: the level jumps, so a run that
            // starts muted is silent from its first sample.
            if (std::all_of(voices_.begin(), voices_.end(), [](const Voice& v) { return v.id == 0; }))
                master_ = muted_ ? 0.0f : 1.0f;
            break;
        case Op::Ducking:
            duckLevel_ = Clamp01(c.value);
            break;
    }
}

void Mixer::MixVoice(Voice& v, float* bus, int frames, float busGain) {
    const std::vector<float>& s = v.samples->samples;
    const auto size = static_cast<double>(s.size());
    const bool loop = v.samples->loop;
    // Equal-power pan; the gains glide from the last block's to this one's.
    const float angle = (v.pan + 1) * 0.25f * 3.14159265f;
    // The root of two lets a centred voice keep its volume on both sides: cos 45° * 1.414 = 1. At
    // pan 1 the left gets 0 and the right 1.414 times the volume.
    const float targetL = v.volume * busGain * std::cos(angle) * 1.41421356f;
    const float targetR = v.volume * busGain * std::sin(angle) * 1.41421356f;
    const float stepL = (targetL - v.gainL) / static_cast<float>(frames);
    const float stepR = (targetR - v.gainR) / static_cast<float>(frames);
    float gl = v.gainL, gr = v.gainR, fade = v.fade;
    double pos = v.position;
    const double rate = v.pitch;
    int i = 0;
    if (v.wait > 0) {
        // A wait longer than the block uses it up, and the loop below does not run.
        i = std::min(v.wait, frames);
        v.wait -= i;
    }
    for (; i < frames; ++i) {
        // Stops one sample early, since interpolation needs a next sample. In a loop of 100
        // samples, position 100.5 goes on at 0.5, keeping the fraction, while 99.4 gives -0.6 and
        // is lifted to 0 before it is used as an index.
        if (pos >= size - 1) {
            if (!loop) {
                v.id = 0;  // played out
                break;
            }
            pos -= size;
            if (pos < 0) pos = 0;
        }
        const auto k = static_cast<size_t>(pos);
        const auto f = static_cast<float>(pos - static_cast<double>(k));
        const float next = k + 1 < s.size() ? s[k + 1] : s[0];
        const float x = (s[k] + (next - s[k]) * f) * fade;
        gl += stepL;
        gr += stepR;
        bus[2 * i] += x * gl;
        bus[2 * i + 1] += x * gr;
        pos += rate;
        // Stepped before the test, so a new voice starting at 0 is not taken for a finished one. A
        // voice stopped during its wait ends after one silent frame.
        fade += v.fadeStep;
        if (fade >= 1) {
            fade = 1;
        } else if (fade <= 0) {
            v.id = 0;  // faded out
            break;
        }
    }
    v.position = pos;
    v.fade = fade;
    v.gainL = targetL;
    v.gainR = targetR;
    // Released only here, because s refers into these samples throughout the loop.
    if (v.id == 0) v.samples.reset();
}

void Mixer::Mix(float* out, int frames) {
    // The game's thread holds the lock only to append; when it does, its commands wait a block.
    if (mutex_.try_lock()) {
        // taken_ was emptied by the last call, so the game's thread gets an empty list with its
        // storage kept, and the lock is held only for the swap.
        taken_.swap(pending_);
        mutex_.unlock();
        for (Command& c : taken_)
            Apply(c);
        taken_.clear();
    }
    // Ducking recovers over about a quarter second, falls within a block.
    const float release = 1 - std::exp(-static_cast<float>(kBlock) / (0.25f * kAudioSampleRate));
    for (int done = 0; done < frames;) {
        // A request for 300 frames is mixed as 128, 128 and 44.
        const int n = std::min(kBlock, frames - done);
        std::fill(effects_.begin(), effects_.begin() + 2 * n, 0.0f);
        std::fill(music_.begin(), music_.begin() + 2 * n, 0.0f);
        for (Voice& v : voices_) {
            if (v.id == 0) continue;
            const int b = static_cast<int>(v.bus);
            MixVoice(v, v.bus == AudioBus::Music ? music_.data() : effects_.data(), n, busVolume_[b]);
        }
        float peak = 0;
        for (int i = 0; i < 2 * n; ++i)
            peak = std::max(peak, std::fabs(effects_[i]));
        // With a duck level of 0.55, a peak of 0.15 gives 1 - 0.45 * 0.5 = 0.775, and from 0.3 up
        // the music stays at 0.55. The peak includes the effects bus volume but not the master
        // level.
        const float duckTarget = 1 - (1 - duckLevel_) * std::min(1.0f, peak / 0.3f);
        const float duckFrom = duck_;
        duck_ = duckTarget < duck_ ? duckTarget : duck_ + (duckTarget - duck_) * release;
        const float masterFrom = master_;
        master_ = muted_ ? 0.0f : 1.0f;
        float* o = out + 2 * done;
        for (int i = 0; i < n; ++i) {
            // Reaches 1 on the block's last frame, so the next block starts from the level where
            // this one ended.
            const float w = static_cast<float>(i + 1) / static_cast<float>(n);
            const float duck = duckFrom + (duck_ - duckFrom) * w;
            const float master = masterFrom + (master_ - masterFrom) * w;
            o[2 * i] = Limit((effects_[2 * i] + music_[2 * i] * duck) * master);
            o[2 * i + 1] = Limit((effects_[2 * i + 1] + music_[2 * i + 1] * duck) * master);
        }
        done += n;
    }
    int playing = 0;
    for (const Voice& v : voices_)
        if (v.id != 0) ++playing;
    playing_.store(playing, std::memory_order_relaxed);
}

}  // namespace engine
