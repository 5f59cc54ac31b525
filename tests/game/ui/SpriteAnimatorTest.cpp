/*
 * Checks which sprites a SpriteAnimator shows and for how long, on a one-object scene built from
 * JSON and stepped frame by frame. A test that has sprites seeds the shared random generator first
 * and builds second, because the starting frame is drawn as the component is enabled. Record then
 * folds the stepped frames into runs of equal sprites, so that a test can compare whole runs
 * instead of single frames.
 */
#include "game/ui/SpriteAnimator.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "tests/support/TestWorld.h"

namespace Vellicor::testing {
namespace {

using Json = nlohmann::json;

const Json kFiveSprites = Json::array({"s0", "s1", "s2", "s3", "s4"});

class SpriteAnimatorTest : public TestWorld {
  protected:
    // Seeds the generator so the next draw from [0, count) is `start`.
    static void SeedForStart(int start, int count) {
        // Tries seeds from 0 upwards until one gives the wanted draw. `start` must lie in [0,
        // count), or no seed can match and the search does not end.
        for (int seed = 0;; ++seed) {
            engine::Random::Seed(seed);
            if (engine::Random::Range(0, count) != start) continue;
            // The trial draw has already advanced the generator, so the same seed is set again to
            // make that draw the next one.
            engine::Random::Seed(seed);
            return;
        }
    }

    SpriteAnimator* BuildFlipBook(const Json& sprites, float speed, float delay) {
        Build({{"id", "flip"},
               {"name", "Flip"},
               {"components",
                Json::array({{{"type", "Image"}},
                             {{"type", "SpriteRenderer"}},
                             {{"type", "Vellicor::SpriteAnimator"},
                              {"fields",
                               {{"_targetImage", {{"ref", "flip"}, {"component", "Image"}}},
                                {"_targetRenderer", {{"ref", "flip"}, {"component", "SpriteRenderer"}}},
                                {"_sprites", sprites},
                                {"_speed", speed},
                                {"_delay", delay}}}}})}});
        // Record reads these two pointers, so BuildFlipBook has to run before it. The world owns
        // the components.
        image = FindComponent<engine::Image>("Flip");
        renderer = FindComponent<engine::SpriteRenderer>("Flip");
        return FindComponent<SpriteAnimator>("Flip");
    }

    // Runs of the image's sprite over `frames` frames: (sprite, frames shown), the state before
    // the first frame included.
    std::vector<std::pair<std::string, int>> Record(int frames) {
        std::vector<std::pair<std::string, int>> runs{{image->sprite, 1}};
        for (int i = 0; i < frames; ++i) {
            world.Step(kFrame);
            // Both targets must carry the same sprite after each step, so recording the image
            // alone is enough.
            EXPECT_EQ(renderer->sprite, image->sprite);
            if (runs.back().first == image->sprite)
                ++runs.back().second;
            else
                runs.push_back({image->sprite, 1});
        }
        return runs;
    }

    engine::Image* image = nullptr;
    engine::SpriteRenderer* renderer = nullptr;
};

TEST_F(SpriteAnimatorTest, FirstPassStartsAtTheRandomFrameLaterPassesAtZero) {
    SeedForStart(3, 5);
    BuildFlipBook(kFiveSprites, 10, 0.5f);
    // 150 steps and the state before them make 151 samples. The first eleven expected runs take
    // 126 of them, so the closing s4 is cut short by the end of the recording.
    const auto runs = Record(150);
    // 0.1 s a frame is 6 frames; the last frame of a pass stays through the 0.5 s pause.
    const std::vector<std::pair<std::string, int>> expected{{"s3", 6}, {"s4", 36}, {"s0", 6},  {"s1", 6},
                                                            {"s2", 6}, {"s3", 6},  {"s4", 36}, {"s0", 6},
                                                            {"s1", 6}, {"s2", 6},  {"s3", 6},  {"s4", 0}};
    ASSERT_EQ(runs.size(), expected.size());
    for (size_t i = 0; i < runs.size(); ++i) {
        EXPECT_EQ(runs[i].first, expected[i].first) << "run " << i;
        // The last run has no full length to compare; its 0 in the table is never read. The others
        // may be one frame off, as summed frame times can cross a 0.1 s boundary a step early or
        // late.
        if (i + 1 < runs.size()) {
            EXPECT_NEAR(runs[i].second, expected[i].second, 1) << "run " << i;
        }
    }
}

TEST_F(SpriteAnimatorTest, WithoutSpritesItOnlyWaits) {
    BuildFlipBook(Json::array(), 10, 0);
    const auto runs = Record(120);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].first, "");
    EXPECT_TRUE(engine::Log::Lines().empty()) << LogText();
}

TEST_F(SpriteAnimatorTest, DisablingStopsAndEnablingStartsOverAtANewRandomFrame) {
    SeedForStart(0, 5);
    SpriteAnimator* flipBook = BuildFlipBook(kFiveSprites, 10, 0);
    // Seven frames are about 0.117 s, just past the first change at 0.1 s and well before the
    // second at 0.2 s.
    world.StepFrames(7, kFrame);
    ASSERT_EQ(image->sprite, "s1");
    flipBook->SetEnabled(false);
    world.StepFrames(30, kFrame);
    EXPECT_EQ(image->sprite, "s1");

    // Enabling draws again, so the seed must be set before it. The check right after it, with no
    // step between, shows that the sprite changes within the call itself.
    SeedForStart(3, 5);
    flipBook->SetEnabled(true);
    EXPECT_EQ(image->sprite, "s3");
    world.StepFrames(7, kFrame);
    EXPECT_EQ(image->sprite, "s4");
}

TEST_F(SpriteAnimatorTest, ANonPositiveSpeedShowsOneFrameAndSaysSo) {
    SeedForStart(2, 5);
    BuildFlipBook(kFiveSprites, 0, 0.5f);
    // Sixty frames also prove that the message is logged once, not once a frame.
    const auto runs = Record(60);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].first, "s2");
    EXPECT_EQ(CountLogLines("SpriteAnimator on \"Flip\": _speed"), 1u) << LogText();
}

}  // namespace
}  // namespace Vellicor::testing
