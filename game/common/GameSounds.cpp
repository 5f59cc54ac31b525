/*
 * Plays sound cues and music by name through the current world's audio, and keeps the mute
 * setting. Each cue passes through one gate that logs it, applies the solo filter and loads the
 * sound, so playing functions differ only in how they start the voice. The log, solo choice,
 * forced mute and coin-tick timing live in one static state shared by all worlds, while the
 * player's mute choice is in the key-value store.
 */
#include "game/common/GameSounds.h"

#include <algorithm>
#include <string>

#include "engine/audio/Audio.h"
#include "engine/core/World.h"
#include "engine/data/Resources.h"
#include "engine/store/KeyValueStore.h"

namespace Vellicor {

namespace {

// Indexed by the Cue value, so the order here must match the enum. The names are also the resource
// file names under Sounds/.
constexpr std::string_view kCueNames[kCueCount] = {
    "Button",       "DragHint",     "CannonFire",    "ShellHit",   "Explosion", "CoinBurst",  "CoinTick",
    "TankHit",      "TankBurning",  "TankDestroyed", "TurretShot", "Siren",     "Rotor",      "RocketLaunch",
    "RocketWhoosh", "SlowMotionIn", "SlowMotionOut", "PickupGood", "PickupBad", "GatePass",   "CarpetTick",
    "PowerUp",      "PowerDown",    "Ramp",          "Balloons",   "FinishTap", "TapBarFull", "Kick",
    "BossHit",      "ScoreBlock",   "WinJingle",     "LoseSting",  "Transition"};
// Indexed by the MusicTrack value, in the same way.
constexpr std::string_view kMusicNames[] = {"Shooter", "Runner", "Win", "Lose"};

// Coin ticks: a burst is ticks less than this apart; same-frame arrivals are spread by the gap.
constexpr double kBurstGap = 0.5;
constexpr double kTickSpacing = 0.045;
// The rate reaches the top at the 28th tick of a burst: 1 + 0.03 * 27 = 1.81, cut to 1.8.
constexpr float kTickRise = 0.03f;  // playback rate added per tick of a burst
constexpr float kTickTop = 1.8f;
constexpr size_t kMaxHistory = 4096;

struct State {
    std::vector<GameSounds::Played> history;
    std::optional<Cue> solo;
    bool forcedMute = false;
    int burst = 0;
    // Far enough in the past that the first tick starts a new burst.
    double lastTick = -1e9;
    double nextTick = 0;  // real time the next tick may start
};
State& S() {
    static State state;
    return state;
}

std::shared_ptr<engine::Sound> Load(Cue cue) {
    std::string path = "Sounds/";
    path.append(kCueNames[static_cast<int>(cue)]);
    return engine::Resources::Load<engine::Sound>(path);
}

// The sound to play for a cue now, or null when it is silent (missing, or another is solo).
std::shared_ptr<engine::Sound> Heard(Cue cue, engine::World& world) {
    State& s = S();
    // Dropping the older half at once keeps the erase rare, but shifts the index of every entry
    // that remains.
    if (s.history.size() >= kMaxHistory)
        s.history.erase(s.history.begin(), s.history.begin() + kMaxHistory / 2);
    // Logged before the solo and loading checks, so the history also holds cues that made no
    // sound.
    s.history.push_back({cue, world.GetClock().frameCount});
    if (s.solo && *s.solo != cue) return nullptr;
    return Load(cue);
}

}  // namespace

std::string_view GameSounds::Name(Cue cue) {
    return kCueNames[static_cast<int>(cue)];
}
std::string_view GameSounds::Name(MusicTrack track) {
    return kMusicNames[static_cast<int>(track)];
}

void GameSounds::Preload() {
    // A cue or track that does not load is skipped.
    for (int i = 0; i < kCueCount; ++i)
        if (auto sound = Load(static_cast<Cue>(i))) sound->Samples();
    for (std::string_view name : kMusicNames) {
        std::string path = "Sounds/Music/";
        path.append(name);
        if (auto music = engine::Resources::Load<engine::Music>(path)) music->Samples();
    }
}

// Returns 0 when the cue is silent.
engine::VoiceId GameSounds::Play(Cue cue, float volume, float pitch) {
    engine::World& world = engine::World::Current();
    auto sound = Heard(cue, world);
    return sound ? engine::Audio::Of(world).Play(*sound, volume, pitch) : 0;
}

engine::VoiceId GameSounds::PlayAt(Cue cue, const engine::Vec3& position, float volume, float pitch) {
    engine::World& world = engine::World::Current();
    auto sound = Heard(cue, world);
    return sound ? engine::Audio::Of(world).PlayAt(*sound, position, volume, pitch) : 0;
}

engine::VoiceId GameSounds::PlayOn(Cue cue, engine::SceneObject& object, float volume) {
    engine::World& world = engine::World::Current();
    auto sound = Heard(cue, world);
    return sound ? engine::Audio::Of(world).PlayOn(*sound, object, volume) : 0;
}

void GameSounds::Stop(engine::VoiceId voice, float fadeSeconds) {
    if (engine::World* world = engine::World::CurrentOrNull())
        engine::Audio::Of(*world).Stop(voice, fadeSeconds);
}

void GameSounds::CoinTick() {
    engine::World& world = engine::World::Current();
    State& s = S();
    const engine::Clock& clock = world.GetClock();
    auto sound = Heard(Cue::CoinTick, world);
    // The gap is measured from the previous call, not from when its tick was due to sound, so a
    // long run stays one burst while calls keep coming.
    if (clock.realTime - s.lastTick > kBurstGap) s.burst = 0;
    s.lastTick = clock.realTime;
    const float pitch = std::min(kTickTop, 1 + kTickRise * static_cast<float>(s.burst++));
    // Three calls at time 10 in a new burst, with nothing queued, start at 10, 10.045 and 10.09
    // with rates 1, 1.03 and 1.06; the wait is passed to the audio as a delay.
    const double at = std::max(clock.realTime, s.nextTick);
    s.nextTick = at + kTickSpacing;
    if (sound) engine::Audio::Of(world).Play(*sound, 1, pitch, static_cast<float>(at - clock.realTime));
}

void GameSounds::PlayMusic(MusicTrack track) {
    engine::World& world = engine::World::Current();
    std::string path = "Sounds/Music/";
    path.append(Name(track));
    auto music = engine::Resources::Load<engine::Music>(path);
    // Under solo, a request for music acts like StopMusic, so a track already playing does not
    // carry on.
    if (S().solo) music = nullptr;
    engine::Audio::Of(world).PlayMusic(music.get());
}

void GameSounds::StopMusic() {
    if (engine::World* world = engine::World::CurrentOrNull()) engine::Audio::Of(*world).PlayMusic(nullptr);
}

// Reports the saved choice only; a forced mute does not show here.
bool GameSounds::Muted() {
    return engine::KeyValueStore::Current().GetInt(kMutedKey, 0) != 0;
}

void GameSounds::SetMuted(bool muted) {
    engine::KeyValueStore::Current().SetInt(kMutedKey, muted ? 1 : 0);
    // With no world the choice is still saved, but reaches a later world's audio only when
    // ApplyMuted is called for it.
    if (engine::World* world = engine::World::CurrentOrNull()) ApplyMuted(*world);
}

void GameSounds::ForceMute(bool forced) {
    // Kept in memory only, so lifting it brings back whatever the player had saved.
    S().forcedMute = forced;
    if (engine::World* world = engine::World::CurrentOrNull()) ApplyMuted(*world);
}

void GameSounds::ApplyMuted(engine::World& world) {
    engine::Audio::Of(world).SetMuted(S().forcedMute || Muted());
}

// A reference to the live log: the next cue may grow or trim it, so copy what must outlast that.
const std::vector<GameSounds::Played>& GameSounds::History() {
    return S().history;
}

void GameSounds::Solo(std::optional<Cue> cue) {
    // Affects later requests only; voices and music already playing go on.
    S().solo = cue;
}

void GameSounds::Reset() {
    State& s = S();
    // The forced mute survives because the audio is not updated here, and clearing the flag alone
    // would leave the two out of step.
    const bool forced = s.forcedMute;
    s = State{};
    s.forcedMute = forced;
}

}  // namespace Vellicor
