// The game's cues: each is its file under Sounds/, a broken or missing one is named in the log
// and stays silent, coin ticks climb within a burst and never pile on one another, and the
// muted setting lives in the store while --mute leaves the store alone.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "engine/audio/Audio.h"
#include "engine/core/Log.h"
#include "engine/store/KeyValueStore.h"
#include "game/common/GameSounds.h"
#include "tests/support/TestWorld.h"

namespace Vellicor {
namespace {

namespace fs = std::filesystem;

class GameSoundsTest : public testing::TestWorld {
  protected:
    void SetUp() override {
        TestWorld::SetUp();
        GameSounds::Reset();
        root = fs::temp_directory_path() / ("vellicor-cues-" + std::to_string(getpid()));
        fs::create_directories(root / "Sounds");
        std::ofstream(root / "Sounds" / "Button.json") << R"({"type": "Sound", "fields": {"decay": 0.05}})";
        std::ofstream(root / "Sounds" / "CoinTick.json")
            << R"({"type": "Sound", "fields": {"wave": "Square", "decay": 0.02, "release": 0.005}})";
        std::ofstream(root / "Sounds" / "Explosion.json")
            << R"({"type": "Sound", "fields": {"pitch": "loud"}})";
        UseContent(root);
    }
    void TearDown() override {
        GameSounds::Reset();
        GameSounds::ForceMute(false);
        TestWorld::TearDown();
        fs::remove_all(root);
    }
    fs::path root;
};

TEST_F(GameSoundsTest, ABrokenOrMissingCueIsNamedOnceAndSilent) {
    engine::Audio::Of(world).StartCapture();
    EXPECT_NE(GameSounds::Play(Cue::Button), 0u);
    EXPECT_EQ(GameSounds::PlayAt(Cue::Explosion, {0, 0, 0}), 0u);
    EXPECT_EQ(GameSounds::PlayAt(Cue::Explosion, {0, 0, 0}), 0u);
    EXPECT_EQ(GameSounds::Play(Cue::WinJingle), 0u);
    EXPECT_EQ(engine::Log::Count("Sounds/Explosion.json"), 1u) << engine::Log::Text();
    EXPECT_EQ(engine::Log::Count("Sounds/WinJingle.json"), 1u) << engine::Log::Text();
    world.StepFrames(3);
    EXPECT_EQ(GameSounds::History().size(), 4u);  // asked for, heard or not
}

TEST_F(GameSoundsTest, CoinTicksOfABurstFollowOneAnotherAndClimb) {
    engine::Audio& audio = engine::Audio::Of(world);
    audio.StartCapture();
    // Five coins in one frame, as coins arrive: inside the frame.
    auto& hook = world.CreateObject("Coins").AddComponent<testing::UpdateHook>();
    hook.onUpdate = [&hook] {
        for (int i = 0; i < 5; ++i)
            GameSounds::CoinTick();
        hook.onUpdate = nullptr;
    };
    world.StepFrames(30);
    // Five separate ticks, about 45 ms apart, each higher than the one before.
    const auto& c = audio.Captured();
    std::vector<size_t> starts;
    bool quiet = true;
    for (size_t i = 0; i < c.size(); i += 2) {
        const bool loud = std::abs(c[i]) > 1000;
        if (quiet && loud) starts.push_back(i / 2);
        if (loud) quiet = false;
        // Quiet again once 5 ms pass without a loud sample.
        if (!loud && !quiet && i / 2 > starts.back() + 1300) quiet = true;
    }
    ASSERT_EQ(starts.size(), 5u);
    // Crossings of zero over each tick's first 20 ms: its pitch.
    auto crossings = [&c](size_t start) {
        int n = 0;
        for (size_t f = start + 1; f < start + 960; ++f)
            if (c[2 * (f - 1)] < 0 && c[2 * f] >= 0) ++n;
        return n;
    };
    for (size_t i = 1; i < starts.size(); ++i) {
        EXPECT_NEAR(static_cast<double>(starts[i] - starts[i - 1]) / engine::kAudioSampleRate, 0.045, 0.002);
        EXPECT_GE(crossings(starts[i]), crossings(starts[i - 1])) << "tick " << i;
    }
    EXPECT_GT(crossings(starts.back()), crossings(starts.front()));
}

TEST_F(GameSoundsTest, TheMutedSettingIsStoredAndForcedMuteLeavesTheStoreAlone) {
    engine::Audio& audio = engine::Audio::Of(world);
    EXPECT_FALSE(GameSounds::Muted());
    GameSounds::SetMuted(true);
    EXPECT_EQ(engine::KeyValueStore::Current().GetInt(GameSounds::kMutedKey), 1);
    EXPECT_TRUE(audio.Muted());
    GameSounds::SetMuted(false);
    EXPECT_FALSE(audio.Muted());
    GameSounds::ForceMute(true);
    EXPECT_TRUE(audio.Muted());
    EXPECT_FALSE(GameSounds::Muted());
    EXPECT_EQ(engine::KeyValueStore::Current().GetInt(GameSounds::kMutedKey), 0);
    GameSounds::SetMuted(false);  // a press of the speaker does not undo the command line
    EXPECT_TRUE(audio.Muted());
}

}  // namespace
}  // namespace Vellicor
