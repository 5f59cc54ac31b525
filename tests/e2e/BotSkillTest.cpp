// The bot's skills through the program (`vellicor --bot --bot-skill S --bot-seed N`): each run
// repeats exactly from its seed, the seed makes another person, and a passive player loses.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/support/Program.h"

namespace {

using Vellicor::testing::ProgramRun;
using Vellicor::testing::ReadFile;
using Vellicor::testing::RunProgram;
using Vellicor::testing::ScratchDir;

struct Played {
    ProgramRun run;
    nlohmann::json timeline;  // the pointer events the bot applied
};

Played Play(int level, const std::string& skill, int seed) {
    const std::string record = (ScratchDir() / ("skill-" + skill + "-" + std::to_string(level) + "-" +
                                                std::to_string(seed) + ".json"))
                                   .string();
    Played p;
    p.run = RunProgram({"--content", VELLICOR_CONTENT_DIR, "--memory-store", "--quiet", "--headless",
                        "--level", std::to_string(level), "--bot", "--bot-skill", skill, "--bot-seed",
                        std::to_string(seed), "--record", record});
    p.timeline = nlohmann::json::parse(ReadFile(record), nullptr, false);
    return p;
}

int Count(const nlohmann::json& timeline, const char* kind) {
    int n = 0;
    for (const auto& e : timeline)
        if (e.contains(kind)) ++n;
    return n;
}

// One level of each kind: the rail shooter aims and fires, the runner steers and taps.
TEST(BotSkill, CasualRepeatsFromItsSeedAndAnotherSeedPlaysAnotherPerson) {
    for (int level : {3, 4}) {
        SCOPED_TRACE("level " + std::to_string(level));
        const Played first = Play(level, "casual", 7);
        const Played again = Play(level, "casual", 7);
        const Played other = Play(level, "casual", 8);
        ASSERT_EQ(first.run.status, 0) << first.run.err;
        ASSERT_TRUE(first.timeline.is_array());
        EXPECT_TRUE(first.run.out.starts_with("outcome: level " + std::to_string(level) + " "))
            << first.run.out;
        EXPECT_EQ(first.run.out, again.run.out);
        EXPECT_EQ(first.timeline, again.timeline);
        EXPECT_NE(first.timeline, other.timeline);
        EXPECT_GT(Count(first.timeline, "move"), 10);
    }
}

// Pressing once to start and then holding still must not win a rail-shooter level: the cars and
// helicopters wear the tank down. The finger never lifts (that would fire) and never moves.
TEST(BotSkill, APassiveTankIsDestroyed) {
    const Played p = Play(3, "passive", 1);
    ASSERT_EQ(p.run.status, 0) << p.run.err;
    EXPECT_TRUE(p.run.out.starts_with("outcome: level 3 failed;")) << p.run.out;
    EXPECT_EQ(Count(p.timeline, "press"), 1) << p.timeline.dump();
    EXPECT_EQ(Count(p.timeline, "release"), 0) << p.timeline.dump();
    EXPECT_EQ(Count(p.timeline, "move"), 0) << p.timeline.dump();
}

TEST(BotSkill, AnUnknownSkillOrASkillWithoutTheBotIsRefused) {
    const ProgramRun unknown = RunProgram({"--bot", "--bot-skill", "sloppy"});
    EXPECT_EQ(unknown.status, 2);
    EXPECT_NE(unknown.err.find("--bot-skill needs expert, casual or passive, not \"sloppy\""),
              std::string::npos)
        << unknown.err;
    const ProgramRun alone = RunProgram({"--bot-seed", "3"});
    EXPECT_EQ(alone.status, 2);
    EXPECT_NE(alone.err.find("--bot-seed needs --bot"), std::string::npos) << alone.err;
}

}  // namespace
