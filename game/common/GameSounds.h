#pragma once
// The game's sounds by event: each cue is the sound asset Sounds/<Name> under content/, played
// as an interface sound (centred, real pitch) or a world sound (placed by the main camera,
// lowered in slow motion). A missing or broken file is reported once by the loader, naming the
// file and its fault, and the cue stays silent. Music is a loop per level kind and per end
// screen. The muted setting is kept in the store.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/audio/Mixer.h"
#include "engine/core/Types.h"

namespace engine {
class SceneObject;
class World;
}  // namespace engine

namespace Vellicor {

enum class Cue : uint8_t {
    Button,
    DragHint,
    CannonFire,
    ShellHit,
    Explosion,
    CoinBurst,
    CoinTick,
    TankHit,
    TankBurning,
    TankDestroyed,
    TurretShot,
    Siren,
    Rotor,
    RocketLaunch,
    RocketWhoosh,
    SlowMotionIn,
    SlowMotionOut,
    PickupGood,
    PickupBad,
    GatePass,
    CarpetTick,
    PowerUp,
    PowerDown,
    Ramp,
    Balloons,
    FinishTap,
    TapBarFull,
    Kick,
    BossHit,
    ScoreBlock,
    WinJingle,
    LoseSting,
    Transition,
};
inline constexpr int kCueCount = static_cast<int>(Cue::Transition) + 1;

enum class MusicTrack : uint8_t { Shooter, Runner, Win, Lose };

class GameSounds {
  public:
    static constexpr const char* kMutedKey = "SoundMuted";

    // "CannonFire": the file is Sounds/CannonFire.json.
    static std::string_view Name(Cue cue);
    static std::string_view Name(MusicTrack track);

    // Loads and renders every cue and loop, so the first play of each costs nothing.
    static void Preload();

    static engine::VoiceId Play(Cue cue, float volume = 1, float pitch = 1);
    static engine::VoiceId PlayAt(Cue cue, const engine::Vec3& position, float volume = 1, float pitch = 1);
    // A world sound riding on an object (loops: a siren, a rotor); stops when the object goes.
    static engine::VoiceId PlayOn(Cue cue, engine::SceneObject& object, float volume = 1);
    static void Stop(engine::VoiceId voice, float fadeSeconds = 0.1f);
    // One coin reaching the counter: ticks within a burst rise in pitch, and ticks of coins
    // arriving together follow one another so each is heard.
    static void CoinTick();
    static void PlayMusic(MusicTrack track);
    static void StopMusic();

    // The stored setting, applied to the world's sound; --mute forces silence for a session
    // without touching the store.
    static bool Muted();
    static void SetMuted(bool muted);
    static void ForceMute(bool forced);
    static void ApplyMuted(engine::World& world);

    // What was played, for tests: the cue and the frame it was asked for in.
    struct Played {
        Cue cue;
        int64_t frame;
    };
    static const std::vector<Played>& History();
    // Only this cue is heard (a designer listening to one sound, a test counting one).
    static void Solo(std::optional<Cue> cue);
    // Forgets the history, the solo and the coin burst; keeps the forced mute.
    static void Reset();
};

}  // namespace Vellicor
