// Sound end to end: the real game played by the bot with its mix captured on the virtual clock,
// read back as the WAV the program writes. Each check sets the sound beside the event the game
// itself reports: the first press, each cannon shot, each coin reaching the counter, the win.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/audio/Audio.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/data/Data.h"
#include "engine/services/Analytics.h"
#include "engine/services/Haptics.h"
#include "engine/services/Platform.h"
#include "engine/services/Random.h"
#include "engine/store/KeyValueStore.h"
#include "game/GameRegistry.h"
#include "game/bot/Bot.h"
#include "game/common/GameSounds.h"
#include "game/core/GameManager.h"
#include "game/shooter/PlayerTankFire.h"
#include "tests/support/Program.h"

namespace {

using engine::World;
using Vellicor::Cue;
using Vellicor::GameManager;
using Vellicor::GameSounds;

constexpr float kFrame = 1.0f / 60.0f;
constexpr int kFrameSamples = engine::kAudioSampleRate / 60;  // per channel
constexpr int kLevelFrameLimit = 100 * 60;

// One bot run of a level with its sound, and the frames of what happened.
struct SoundRun {
    engine::WavData wav;
    int firstPress = -1;
    std::vector<int> shots;
    int won = -1;
    int success = -1;  // the win screen's pop, with its success haptic
    int lost = -1;
    int failure = -1;                  // the lose screen's pop, with its failure haptic
    std::vector<size_t> softImpacts;   // frames of soft haptic pulses: hits on the tank, wrecks
    std::vector<int> slowIn, slowOut;  // frames after which the time scale went below 1, back to 1
    int frames = 0;
    std::vector<GameSounds::Played> played;
};

bool Sent(const char* event) {
    for (const auto& e : engine::Analytics::Events())
        if (e.name == event) return true;
    return false;
}

SoundRun Play(int level, std::optional<Cue> solo = std::nullopt,
              Vellicor::bot::Skill skill = Vellicor::bot::Skill::Expert) {
    engine::KeyValueStore::SetCurrent(engine::KeyValueStore::OpenInMemory());
    engine::Platform::Reset();
    engine::Random::Reset();
    engine::Analytics::Clear();
    engine::Haptics::Reset();
    engine::Log::Clear();
    engine::Screen::SetSize(1080, 1920);
    GameSounds::Reset();
    GameSounds::Solo(solo);
    SoundRun run;
    {
        World world;
        world.MakeCurrent();
        GameManager::PlaySessionLevel(level);
        EXPECT_TRUE(engine::Scenes::Of(world).LoadScene(0));
        GameManager* gm = GameManager::Instance.Get();
        if (!gm) return run;
        engine::Audio::Of(world).StartCapture();
        Vellicor::bot::BotOptions botOptions;
        botOptions.skill = skill;
        Vellicor::bot::Bot bot(botOptions);
        std::optional<double> lastTimeout;
        bool wasSlow = false;
        for (int frame = 0; frame < kLevelFrameLimit; ++frame) {
            bot.Think(world, world.GetClock().realTime);
            world.Step(kFrame);
            run.frames = frame + 1;
            if (run.firstPress < 0 && world.GetInput().PointerDown()) run.firstPress = frame;
            if (const auto* fire = world.FindComponent<Vellicor::PlayerTankFire>()) {
                // The cannon's reload starts at each shot.
                if (lastTimeout && fire->CurrentTimeout() != *lastTimeout) run.shots.push_back(frame);
                lastTimeout = fire->CurrentTimeout();
            }
            if (run.won < 0 && Sent(engine::Analytics::kLevelCompleted)) run.won = frame;
            if (run.success < 0 && engine::Haptics::Count(engine::HapticType::Success) > 0)
                run.success = frame;
            if (run.failure < 0 && engine::Haptics::Count(engine::HapticType::Failure) > 0)
                run.failure = frame;
            if (engine::Haptics::Count(engine::HapticType::SoftImpact) > run.softImpacts.size())
                run.softImpacts.push_back(static_cast<size_t>(frame));
            if (run.lost < 0 && Sent(engine::Analytics::kLevelFailed)) run.lost = frame;
            const bool slow = world.GetClock().timeScale < 1;
            if (slow != wasSlow) (slow ? run.slowIn : run.slowOut).push_back(frame);
            wasSlow = slow;
            if (gm->levelEnded && frame >= std::max({run.won, run.lost, 0}) + 4 * 60) break;
        }
        // Through the file format the program writes.
        engine::WavData captured;
        captured.samples = engine::Audio::Of(world).Captured();
        std::string error;
        EXPECT_TRUE(engine::DecodeWav(engine::EncodeWav(captured), run.wav, error)) << error;
        run.played = GameSounds::History();
    }
    GameSounds::Reset();
    GameManager::PlaySessionLevel(0);
    return run;
}

// The loudest sample (either channel) of a frame's span.
float Peak(const SoundRun& run, int frame) {
    float peak = 0;
    const size_t from = static_cast<size_t>(frame) * kFrameSamples * 2;
    const size_t to = std::min(run.wav.samples.size(), from + kFrameSamples * 2);
    for (size_t i = from; i < to; ++i)
        peak = std::max(peak, std::fabs(run.wav.samples[i] / 32767.0f));
    return peak;
}

// Starts of sounds: frames whose peak rises past `on` after a frame below `off`.
std::vector<int> Onsets(const SoundRun& run, float on, float off, int from = 0) {
    std::vector<int> out;
    bool quiet = true;
    for (int f = from; f < run.frames; ++f) {
        // Within a frame, quarter-frame spans, so ticks close together are told apart.
        for (int q = 0; q < 4; ++q) {
            float peak = 0;
            const size_t a =
                (static_cast<size_t>(f) * kFrameSamples + static_cast<size_t>(q) * kFrameSamples / 4) * 2;
            for (size_t i = a; i < a + kFrameSamples / 2 && i < run.wav.samples.size(); ++i)
                peak = std::max(peak, std::fabs(run.wav.samples[i] / 32767.0f));
            if (quiet && peak >= on) {
                out.push_back(f);
                quiet = false;
            } else if (!quiet && peak < off) {
                quiet = true;
            }
        }
    }
    return out;
}

size_t CountPlayed(const SoundRun& run, Cue cue) {
    return static_cast<size_t>(std::count_if(run.played.begin(), run.played.end(),
                                             [cue](const GameSounds::Played& p) { return p.cue == cue; }));
}

class SoundTest : public ::testing::Test {
  protected:
    void SetUp() override {
        engine::RegisterEngineComponents();
        Vellicor::RegisterGameComponents();
        engine::Log::SetEcho(false);
    }
    void TearDown() override { engine::Log::SetEcho(true); }
};

TEST_F(SoundTest, ARailShooterRunIsSilentUntilThePressThenEachShotIsALoudOnset) {
    const SoundRun run = Play(3);
    ASSERT_GE(run.firstPress, 0);
    ASSERT_GE(run.won, 0) << "the bot did not win level 3";
    ASSERT_EQ(run.wav.samples.size(), static_cast<size_t>(run.frames) * kFrameSamples * 2);
    for (int f = 0; f < run.firstPress; ++f)
        ASSERT_EQ(Peak(run, f), 0.0f)
            << "sound in frame " << f << " before the first press in frame " << run.firstPress;
    EXPECT_GT(Peak(run, run.firstPress) + Peak(run, run.firstPress + 1), 0.0f) << "the press is not heard";
    ASSERT_GE(run.shots.size(), 3u);
    for (int shot : run.shots) {
        // The frame of the shot and the one after hold the thump, well above the frame before.
        const float at = std::max(Peak(run, shot), Peak(run, shot + 1));
        EXPECT_GE(at, 0.35f) << "shot in frame " << shot;
        EXPECT_GE(at, 1.5f * Peak(run, shot - 1)) << "shot in frame " << shot;
    }
}

TEST_F(SoundTest, EveryCoinReachingTheCounterTicksOnce) {
    const SoundRun run = Play(3, Cue::CoinTick);
    const size_t arrivals = CountPlayed(run, Cue::CoinTick);
    ASSERT_GT(arrivals, 5u) << "the bot's run of level 3 brought too few coins to the counter";
    const std::vector<int> ticks = Onsets(run, 0.1f, 0.02f);
    EXPECT_EQ(ticks.size(), arrivals);
    // With the tick alone nothing else is heard, not even the music: silence until the first coin.
    int64_t firstCoin = -1;
    for (const GameSounds::Played& p : run.played)
        if (p.cue == Cue::CoinTick) {
            firstCoin = p.frame;
            break;
        }
    ASSERT_GT(CountPlayed(run, Cue::CannonFire), 0u);
    ASSERT_GT(firstCoin, 0);
    for (int f = 0; f + 2 < firstCoin; ++f)
        ASSERT_EQ(Peak(run, f), 0.0f) << "frame " << f;
}

TEST_F(SoundTest, TheWinJingleFollowsTheWin) {
    for (const int level : {3, 2}) {
        const SoundRun run = Play(level, Cue::WinJingle);
        ASSERT_GE(run.won, 0) << "level " << level;
        for (int f = 0; f < run.won; ++f)
            ASSERT_EQ(Peak(run, f), 0.0f) << "level " << level << ", frame " << f;
        const std::vector<int> onsets = Onsets(run, 0.1f, 0.01f, run.won);
        ASSERT_EQ(onsets.size(), 1u) << "level " << level;
        // With the end screen's pop and its success haptic.
        EXPECT_GE(onsets[0], run.success) << "level " << level;
        EXPECT_LE(onsets[0], run.success + 1) << "level " << level;
        float later = 0;
        for (int f = onsets[0]; f < onsets[0] + 30; ++f)
            later = std::max(later, Peak(run, f));
        EXPECT_GT(later, 0.2f) << "level " << level;
    }
}

// A lost rail-shooter level (the bot never fires): a thud for each hit the tank takes, its fire
// crackling on from the hit that lights it, its destruction with the killing hit, then the sting.
TEST_F(SoundTest, ALostShooterLevelSoundsEachHitTheFireTheDestructionAndTheSting) {
    using Vellicor::bot::Skill;
    const SoundRun hits = Play(3, Cue::TankHit, Skill::Passive);
    ASSERT_GE(hits.lost, 0) << "the passive bot did not lose level 3";
    ASSERT_GE(hits.softImpacts.size(), 3u);  // no wreck without a shot: each is a hit on the tank
    const std::vector<int> thuds = Onsets(hits, 0.05f, 0.005f);
    ASSERT_EQ(thuds.size(), hits.softImpacts.size());
    for (size_t i = 0; i < thuds.size(); ++i)
        EXPECT_NEAR(thuds[i], static_cast<int>(hits.softImpacts[i]), 1) << "hit " << i;

    const SoundRun end = Play(3, Cue::TankDestroyed, Skill::Passive);
    const std::vector<int> blast = Onsets(end, 0.05f, 0.005f);
    ASSERT_EQ(blast.size(), 1u);
    // With the killing hit, which reports the loss 1.5 s later; hits on the wreck stay silent.
    EXPECT_NEAR(blast[0], end.lost - 90, 2);
    EXPECT_TRUE(std::find(end.softImpacts.begin(), end.softImpacts.end(), static_cast<size_t>(blast[0])) !=
                end.softImpacts.end());

    const SoundRun fire = Play(3, Cue::TankBurning, Skill::Passive);
    ASSERT_EQ(CountPlayed(fire, Cue::TankBurning), 1u);
    const std::vector<int> lit = Onsets(fire, 0.02f, 0.002f);
    ASSERT_EQ(lit.size(), 1u) << "the fire's loop should start once and not stop";
    EXPECT_TRUE(std::find(fire.softImpacts.begin(), fire.softImpacts.end(), static_cast<size_t>(lit[0])) !=
                    fire.softImpacts.end() ||
                std::find(fire.softImpacts.begin(), fire.softImpacts.end(),
                          static_cast<size_t>(lit[0] - 1)) != fire.softImpacts.end())
        << "the fire starts in frame " << lit[0] << ", with no hit there";

    const SoundRun sting = Play(3, Cue::LoseSting, Skill::Passive);
    const std::vector<int> onsets = Onsets(sting, 0.05f, 0.005f);
    ASSERT_EQ(onsets.size(), 1u);
    EXPECT_GE(onsets[0], sting.failure);
    EXPECT_LE(onsets[0], sting.failure + 1);
    for (int f = 0; f < sting.lost; ++f)
        ASSERT_EQ(Peak(sting, f), 0.0f) << "frame " << f;
}

// Slow motion heard going in and coming out, each time the time scale crosses 1 (the aiming of
// a rail shooter from its second press on, the runner's finish).
TEST_F(SoundTest, SlowMotionIsHeardGoingInAndComingOut) {
    for (const int level : {3, 2})
        for (const Cue cue : {Cue::SlowMotionIn, Cue::SlowMotionOut}) {
            const SoundRun run = Play(level, cue);
            const std::vector<int>& changes = cue == Cue::SlowMotionIn ? run.slowIn : run.slowOut;
            ASSERT_FALSE(changes.empty()) << "level " << level;
            const std::vector<int> onsets = Onsets(run, 0.05f, 0.005f);
            ASSERT_EQ(onsets.size(), changes.size()) << "level " << level << ", " << GameSounds::Name(cue);
            for (size_t i = 0; i < onsets.size(); ++i)
                EXPECT_NEAR(onsets[i], changes[i], 1) << "level " << level << ", " << GameSounds::Name(cue);
        }
}

// A runner run: silent until the start is tapped, and its events heard where they happen.
TEST_F(SoundTest, ARunnerRunIsSilentUntilTheStartAndPlaysItsEvents) {
    const SoundRun run = Play(2);
    ASSERT_GE(run.firstPress, 0);
    ASSERT_GE(run.won, 0);
    for (int f = 0; f < run.firstPress; ++f)
        ASSERT_EQ(Peak(run, f), 0.0f) << "frame " << f;
    for (const Cue cue :
         {Cue::Button, Cue::PickupGood, Cue::FinishTap, Cue::Kick, Cue::ScoreBlock, Cue::WinJingle})
        EXPECT_GT(CountPlayed(run, cue), 0u) << GameSounds::Name(cue);
    for (const GameSounds::Played& p : run.played)
        EXPECT_GE(p.frame, run.firstPress) << GameSounds::Name(p.cue);
}

// The start screen's speaker: a tap mutes and shows the cross, the choice is stored and the next
// load starts muted; the tap does not start the level.
TEST_F(SoundTest, TheSpeakerButtonMutesUnmutesAndIsRemembered) {
    engine::KeyValueStore::SetCurrent(engine::KeyValueStore::OpenInMemory());
    engine::Log::Clear();
    GameSounds::Reset();
    auto tap = [](World& world) {
        const engine::SceneObject* speaker = world.FindByName("SpeakerButton", true);
        EXPECT_NE(speaker, nullptr);
        if (!speaker) return;
        const engine::Vec3 at = speaker->Node().Position();
        world.GetInput().PressPointer({at.x, at.y});
        world.StepFrames(1);
        world.GetInput().ReleasePointer();
        world.StepFrames(20);  // the press animation, then the toggle
    };
    auto shown = [](World& world, const char* name) {
        const engine::SceneObject* o = world.FindByName(name, true);
        return o && o->ActiveInHierarchy();
    };
    for (const bool mutedBefore : {false, true}) {
        World world;
        world.MakeCurrent();
        GameManager::PlaySessionLevel(2);
        ASSERT_TRUE(engine::Scenes::Of(world).LoadScene(0));
        world.StepFrames(5);
        EXPECT_EQ(engine::Audio::Of(world).Muted(), mutedBefore);
        EXPECT_EQ(shown(world, "Cross"), mutedBefore);
        EXPECT_EQ(shown(world, "Waves"), !mutedBefore);
        tap(world);
        EXPECT_EQ(engine::KeyValueStore::Current().GetInt(GameSounds::kMutedKey), mutedBefore ? 0 : 1);
        EXPECT_EQ(engine::Audio::Of(world).Muted(), !mutedBefore);
        EXPECT_EQ(shown(world, "Cross"), !mutedBefore);
        EXPECT_FALSE(GameManager::Instance->levelStarted) << "the speaker's tap started the level";
        if (!mutedBefore) continue;
        // Once more: muted again, for the next load.
        tap(world);
        EXPECT_TRUE(engine::Audio::Of(world).Muted());
    }
    GameManager::PlaySessionLevel(0);
}

TEST_F(SoundTest, TheProgramWritesTheSameBytesTwiceAndNothingWhenMuted) {
    using Vellicor::testing::ScratchDir;
    const auto a = ScratchDir() / "a.wav", b = ScratchDir() / "b.wav", muted = ScratchDir() / "muted.wav";
    const std::vector<std::string> args = {"--level", "3",          "--bot",     "--memory-store",
                                           "--quiet", "--headless", "--seconds", "12"};
    auto with = [&](std::vector<std::string> extra) {
        std::vector<std::string> all = args;
        all.insert(all.end(), extra.begin(), extra.end());
        return Vellicor::testing::RunProgram(all);
    };
    const auto first = with({"--audio-out", a.string()});
    ASSERT_EQ(first.status, 0) << first.err;
    ASSERT_EQ(with({"--audio-out", b.string()}).status, 0);
    const std::string bytes = Vellicor::testing::ReadFile(a);
    ASSERT_EQ(bytes.size(), 44u + 12u * 60u * kFrameSamples * 4u);
    EXPECT_TRUE(bytes == Vellicor::testing::ReadFile(b)) << "two runs wrote different sound";
    engine::WavData wav;
    std::string error;
    ASSERT_TRUE(engine::DecodeWav(bytes, wav, error)) << error;
    EXPECT_GT(*std::max_element(wav.samples.begin(), wav.samples.end()), 3000);

    const auto silent = with({"--audio-out", muted.string(), "--mute"});
    ASSERT_EQ(silent.status, 0) << silent.err;
    ASSERT_TRUE(engine::DecodeWav(Vellicor::testing::ReadFile(muted), wav, error)) << error;
    ASSERT_EQ(wav.samples.size(), 12u * 60u * kFrameSamples * 2u);
    EXPECT_TRUE(std::all_of(wav.samples.begin(), wav.samples.end(), [](int16_t s) { return s == 0; }));

    const auto bad = with({"--audio-out", (ScratchDir() / "no" / "such" / "x.wav").string()});
    EXPECT_EQ(bad.status, 1);
    EXPECT_NE(bad.err.find("x.wav"), std::string::npos) << bad.err;
}

// Every level the bot plays: silent until the first press, the mix sounding with each event of
// the level's kind that happened, the ending's sound after the ending. One case a level, so they
// run side by side.
class EveryLevelSound : public SoundTest, public ::testing::WithParamInterface<int> {};

TEST_P(EveryLevelSound, TheBotsRunSoundsItsEventsWhereTheyHappen) {
    const std::vector<Cue> shooter = {Cue::Button,    Cue::CannonFire, Cue::ShellHit,
                                      Cue::Explosion, Cue::CoinBurst,  Cue::CoinTick};
    const std::vector<Cue> runner = {Cue::Button,    Cue::PickupGood, Cue::GatePass,
                                     Cue::FinishTap, Cue::Kick,       Cue::ScoreBlock};
    const int level = GetParam();
    const SoundRun run = Play(level);
    ASSERT_GE(run.firstPress, 0);
    for (int f = 0; f < run.firstPress; ++f)
        ASSERT_EQ(Peak(run, f), 0.0f) << "frame " << f;
    const bool isRunner = level % 2 == 0;
    for (const Cue cue : isRunner ? runner : shooter) {
        EXPECT_GT(CountPlayed(run, cue), 0u) << "no " << GameSounds::Name(cue);
        for (const GameSounds::Played& p : run.played) {
            if (p.cue != cue) continue;
            const int f = static_cast<int>(p.frame);
            EXPECT_GT(std::max(Peak(run, f - 1), Peak(run, f)), 0.01f)
                << GameSounds::Name(cue) << " in frame " << f << " is not heard";
        }
    }
    const Cue ending = run.won >= 0 ? Cue::WinJingle : Cue::LoseSting;
    EXPECT_EQ(CountPlayed(run, ending), 1u) << GameSounds::Name(ending);
}

INSTANTIATE_TEST_SUITE_P(Levels, EveryLevelSound, ::testing::Range(1, 11),
                         [](const auto& info) { return "level_" + std::to_string(info.param); });

// In a window the sound card pulls the mix on its own thread: here SDL's disk driver stands in
// for the card and writes what it was given.
TEST_F(SoundTest, TheWindowPlaysTheMixThroughTheAudioDevice) {
    using Vellicor::testing::ScratchDir;
    const auto raw = ScratchDir() / "device.raw";
    const auto timeline = ScratchDir() / "tap.json";
    std::ofstream(timeline) << R"([{"t": 1.0, "press": [540, 900]}, {"t": 1.2, "release": true}])";
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", raw.c_str(), 1);
    const auto run =
        Vellicor::testing::RunProgram({"--window", "--level", "3", "--memory-store", "--quiet", "--size",
                                       "270x480", "--seconds", "2.5", "--input", timeline.string()});
    unsetenv("SDL_VIDEODRIVER");
    unsetenv("SDL_AUDIODRIVER");
    unsetenv("SDL_DISKAUDIOFILE");
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string bytes = Vellicor::testing::ReadFile(raw);
    ASSERT_GT(bytes.size(), 48000u * 2 * sizeof(float)) << run.err;
    std::vector<float> samples(bytes.size() / sizeof(float));
    std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
    const auto first = std::find_if(samples.begin(), samples.end(), [](float x) { return x != 0; });
    ASSERT_NE(first, samples.end()) << "the device was given only silence";
    // Nothing before the tap at 1 s (the device starts with the window, a little after the run).
    EXPECT_GT(static_cast<double>(first - samples.begin()) / 2 / engine::kAudioSampleRate, 0.6);
    EXPECT_GT(*std::max_element(samples.begin(), samples.end()), 0.05f);
}

}  // namespace
