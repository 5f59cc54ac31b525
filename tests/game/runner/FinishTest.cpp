// The finish: the tapping phase, the kick or the counter-strike, the boss's flight and the
// score blocks.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "engine/core/Math.h"
#include "engine/render/Animator.h"
#include "engine/render/Effects.h"
#include "engine/render/Material.h"
#include "engine/render/Renderers.h"
#include "engine/render/TextLabel.h"
#include "game/common/CameraFollow.h"
#include "game/runner/Multiplier.h"
#include "game/runner/Ragdoll.h"
#include "tests/game/runner/RunnerTestWorld.h"

namespace Vellicor::runnertest {
namespace {

// The tests drive the game one frame at a time and stop on the state they wait for. Each one calls
// Place() first, because the helpers below use the runner and the world's input, then reaches the
// finish through RunIntoFinish() or calls the boss and the blocks directly.
class FinishTest : public RunnerTest {
  protected:
    // Starts the runner a few metres before the finish line and runs into the tapping phase.
    void RunIntoFinish() {
        runner->StartGame();
        runner->Follower()->SetDistance(146);
        // The cap of 200 frames turns a runner that never arrives into a failure, not a hang. The
        // assertion after the loop leaves only this helper, so the calling test goes on after a
        // failure here.
        for (int i = 0; i < 200 && !runner->IsTappingPhase(); ++i)
            Frames(1);
        ASSERT_TRUE(runner->IsTappingPhase());
    }
    // The press and the release each get a frame of their own, so the game sees both states. A tap
    // therefore also costs two frames of decay.
    void Tap() {
        world.GetInput().PressPointer({540, 900});
        Frames(1);
        world.GetInput().ReleasePointer();
        Frames(1);
    }
    // Until the runner dashes for the kick.
    void WaitForKick() {
        // This returns quietly when the 600 frames run out; the checks that follow in the caller
        // have to notice a kick that never came.
        for (int i = 0; i < 600 && runner->IsTappingPhase(); ++i)
            Frames(1);
    }
};

TEST_F(FinishTest, BuildsTheRowOfBlocksWithMaterialsInTurn) {
    Place();
    const auto& blocks = finish->Blocks();
    ASSERT_EQ(blocks.size(), 5u);
    const auto a = engine::Resources::Load<engine::Material>("Materials/BlockA");
    const auto b = engine::Resources::Load<engine::Material>("Materials/BlockB");
    // Comparing shared pointers compares addresses, so the check below also needs Load to return
    // the same object each time for one path.
    const std::shared_ptr<engine::Material> mats[] = {a, b, a, b, a};
    for (size_t i = 0; i < blocks.size(); ++i) {
        Multiplier* m = blocks[i].Get();
        std::string name = "x";
        name += std::to_string(i + 1);
        EXPECT_EQ(m->Object().Name(), name);
        EXPECT_EQ(m->value, static_cast<int>(i + 1));
        EXPECT_EQ(m->multiplierText->Text(), name);
        EXPECT_EQ(m->ActiveMaterial(), mats[i]) << name;
        // Blocks stand 2 units apart from the parent's origin: the first at z 0, the fifth at z 8.
        EXPECT_FLOAT_EQ(m->Node().LocalPosition().z, 2.0f * static_cast<float>(i));
    }
}

struct FaceCase {
    int value;
    const char* text;
};
// GoogleTest finds this by argument lookup and prints the text in failure messages in place of the
// raw bytes of the struct.
void PrintTo(const FaceCase& c, std::ostream* os) {
    *os << c.text;
}
class BlockFaceTest : public FinishTest, public ::testing::WithParamInterface<FaceCase> {};

// Each character of "xN" is a quad looking at its cell of the glyph texture, centred on the block.
TEST_P(BlockFaceTest, TheFaceSpellsTheBlockValue) {
    const FaceCase& c = GetParam();
    Place();
    Multiplier* m = finish->Blocks().front().Get();
    // The first block is set up a second time with the case's value and its own material, so
    // values outside the built row of 1 to 5 can be tried.
    m->InitMultiplier(finish, c.value, m->ActiveMaterial());
    const std::string text = c.text;
    std::string face = "x";
    face += std::to_string(c.value);
    // The face text keeps the whole value even when the quads cannot show it: for 1000 it is
    // "x1000" while the case expects no visible glyph.
    EXPECT_EQ(m->FaceText(), face);
    const float cells = static_cast<float>(Multiplier::kGlyphs.size());
    for (size_t i = 0; i < m->faceGlyphs.size(); ++i) {
        engine::Renderer* glyph = m->faceGlyphs[i].Get();
        ASSERT_NE(glyph, nullptr);
        SCOPED_TRACE(i);
        // Quads past the end of the text must be switched off, or a shorter value would show
        // leftover characters. For the empty text that means all of them.
        EXPECT_EQ(glyph->Object().ActiveSelf(), i < text.size());
        if (i >= text.size()) continue;
        const auto material = glyph->GetSharedMaterial();
        const engine::Vec2 offset = material->GetTextureOffset(engine::Material::kMainTexture);
        // The glyphs lie side by side in the texture, so a cell is 1 / cells wide and the offset
        // times the cell count gives back the character's index in kGlyphs.
        EXPECT_FLOAT_EQ(offset.x * cells, static_cast<float>(Multiplier::kGlyphs.find(text[i])));
        EXPECT_FLOAT_EQ(material->GetTextureScale(engine::Material::kMainTexture).x, 1 / cells);
        // Half a unit separates neighbours and the middle of the text lies at 0. "x7" gives -0.25
        // and 0.25; "x305" gives -0.75, -0.25, 0.25 and 0.75.
        EXPECT_FLOAT_EQ(glyph->Node().LocalPosition().x,
                        0.5f * (static_cast<float>(i) - 0.5f * static_cast<float>(text.size() - 1)));
        EXPECT_FLOAT_EQ(glyph->Node().LocalPosition().y, 0.3f);  // the template's height is kept
    }
    // Each glyph has its own copy: the blocks do not share one cell.
    EXPECT_NE(m->faceGlyphs[0]->GetSharedMaterial(), finish->Blocks()[1]->faceGlyphs[0]->GetSharedMaterial());
    if (text.empty()) {
        EXPECT_NE(engine::Log::Text().find("face shows no number"), std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(Runner, BlockFaceTest,
                         ::testing::Values(FaceCase{7, "x7"}, FaceCase{10, "x10"}, FaceCase{305, "x305"},
                                           FaceCase{1000, ""}),  // four glyphs: "x1000" does not fit
                         [](const auto& info) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names, and they must differ within the suite.
                             std::string name = "Value";
                             name += std::to_string(info.param.value);
                             return name;
                         });

// The boss lights a block once: one pop of sprites, and a punch that comes back to the slab's
// own (flat) scale, not to a unit cube.
TEST_F(FinishTest, ABlockPopsOnceAndSettlesBackToItsShape) {
    Place();
    const auto& blocks = finish->Blocks();
    Multiplier* m = blocks[1].Get();
    const engine::Vec3 rest = m->model->LocalScale();
    // Counts the effects alive at the moment of the call, so it has to be called again after each
    // touch.
    auto pops = [&] { return world.FindComponents<engine::ParticleEffect>().size(); };
    EXPECT_EQ(pops(), 0u);
    // The trigger is called directly, so the test depends on no physics step or boss flight.
    boss->OnTriggerEnter(*m->Object().GetComponent<engine::Collider>());
    EXPECT_EQ(pops(), 1u);
    Frames(3);
    EXPECT_GT(m->model->LocalScale().y, rest.y);
    // The second touch comes while the first pop is still alive, so a count of 1 proves that no
    // new one was added.
    boss->OnTriggerEnter(*m->Object().GetComponent<engine::Collider>());
    EXPECT_EQ(pops(), 1u);
    boss->OnTriggerEnter(*blocks[2]->Object().GetComponent<engine::Collider>());
    EXPECT_EQ(pops(), 2u);
    Seconds(1);
    const engine::Vec3 settled = m->model->LocalScale();
    EXPECT_NEAR(settled.x, rest.x, 1e-4f);
    EXPECT_NEAR(settled.y, rest.y, 1e-4f);
    EXPECT_NEAR(settled.z, rest.z, 1e-4f);
    Seconds(1.5);
    EXPECT_EQ(pops(), 0u);  // the sprites clear themselves away
}

TEST_F(FinishTest, TheFinishSlowsTheGameAndTheTapBarDecays) {
    // A decay of 1 per second of game time makes the expected loss equal to the game time that
    // passed.
    Place("", R"({"_powerDecayFactor": 1, "_powerPerTap": 0.4})");
    RunIntoFinish();
    Frames(2);
    EXPECT_FLOAT_EQ(world.GetClock().timeScale, 0.15f);
    EXPECT_FALSE(runner->CanMove());
    EXPECT_TRUE(Named("TapPanel").ActiveSelf());
    EXPECT_FALSE(Named("PowerBar").ActiveSelf());
    Tap();
    const float afterTap = runner->TapPower();
    // The tap's two frames may already have taken 2 / 60 * 0.15 = 0.005 off the 0.4, which the
    // tolerance covers.
    EXPECT_NEAR(afterTap, 0.4f, 0.01f);
    Frames(30);  // half a real second is 0.075 s of game time at 0.15
    EXPECT_NEAR(runner->TapPower(), afterTap - 30 * kFrame * 0.15f, 0.01f);
    EXPECT_NEAR(Named("TapFill").GetComponent<engine::Image>()->FillAmount(), runner->TapPower(), 0.01f);
    EXPECT_EQ(runner->TapCount(), 1);
}

// lands is the expected outcome after at most one tap. Exactly 0.5 is a miss, so the comparison
// with half is strict.
struct KickCase {
    const char* name;
    float perTap;
    bool lands;
};
void PrintTo(const KickCase& c, std::ostream* os) {
    *os << c.name;
}
class KickTest : public FinishTest, public ::testing::WithParamInterface<KickCase> {};

TEST_P(KickTest, TapPowerAboveHalfLandsTheKick) {
    const KickCase& c = GetParam();
    std::string fields = R"({"_powerPerTap": )";
    // to_string writes six decimals, so 0.51 goes into the JSON as 0.510000.
    fields += std::to_string(c.perTap);
    fields += "}";
    Place("", fields);
    RunIntoFinish();
    if (c.perTap > 0) Tap();
    WaitForKick();
    // Normal speed is expected one frame after the tapping phase ends. Without it the seconds
    // below would pass at 0.15 speed and be too short for the kick.
    Frames(1);
    EXPECT_FLOAT_EQ(world.GetClock().timeScale, 1);
    Seconds(3);
    if (c.lands) {
        EXPECT_TRUE(boss->IsRagdoll());
        // The camera rig hangs on the boss for the flight, and its own follow script must be off
        // or the two would both move it.
        EXPECT_EQ(Named("CameraRig").Node().Parent(), &boss->Node());
        EXPECT_FALSE(Named("CameraRig").GetComponent<CameraFollow>()->Enabled());
        EXPECT_TRUE(Named("Slam").ActiveSelf());
        EXPECT_TRUE(Named("OuchFace").ActiveSelf());
        EXPECT_FALSE(Named("CalmFace").ActiveSelf());
        // The win screen waits for the flight to end, whose length depends on physics, so the loop
        // polls for up to 1200 frames.
        for (int i = 0; i < 1200 && !win->Object().ActiveSelf(); ++i)
            Frames(1);
        EXPECT_TRUE(win->Object().ActiveSelf());
        EXPECT_FALSE(lose->Object().ActiveSelf());
        EXPECT_GE(wallet->multiplier, 1);
        // A boss that has touched no block holds 0, yet the wallet gets at least 1.
        EXPECT_EQ(wallet->multiplier, std::max(boss->multiplierValue, 1));
    } else {
        EXPECT_FALSE(runner->isAlive);
        EXPECT_FALSE(boss->IsRagdoll());
        EXPECT_FALSE(Named("OuchFace").ActiveSelf());
        EXPECT_TRUE(Named("CalmFace").ActiveSelf());
        // The counter-strike is the boss's last trigger; the model is then hidden and a ragdoll
        // takes its place.
        EXPECT_EQ(boss->Object().GetComponent<engine::Animator>()->TriggerLog().back(), "Attack");
        EXPECT_FALSE(Named("Model").ActiveSelf());
        EXPECT_NE(world.FindComponent<Ragdoll>(), nullptr);
        EXPECT_TRUE(lose->Object().ActiveSelf());
        EXPECT_EQ(CountEvents(engine::Analytics::kLevelFailed), 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Runner, KickTest,
                         ::testing::Values(KickCase{"NoTaps", 0, false}, KickCase{"ExactlyHalf", 0.5f, false},
                                           KickCase{"AboveHalf", 0.51f, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FinishTest, TheHighestBlockTouchedIsTheMultiplier) {
    Place();
    wallet->currencyEarnedThisLevel = 7;
    const auto& blocks = finish->Blocks();
    // The highest block comes in the middle, so the result 5 tells the maximum apart from the last
    // touch (3) and from the sum (10).
    for (int index : {1, 4, 2}) {  // x2, x5, x3
        Multiplier* m = blocks[static_cast<size_t>(index)].Get();
        boss->OnTriggerEnter(*m->Object().GetComponent<engine::Collider>());
    }
    EXPECT_EQ(boss->multiplierValue, 5);
    for (int index : {1, 4, 2}) {
        Multiplier* m = blocks[static_cast<size_t>(index)].Get();
        EXPECT_TRUE(m->isUsed);
        EXPECT_EQ(m->multiplierRenderer->GetSharedMaterial(), m->ActiveMaterial());
    }
    EXPECT_FALSE(blocks[0]->isUsed);
    // Touching a block again counts nothing.
    boss->OnTriggerEnter(*blocks[1]->Object().GetComponent<engine::Collider>());
    EXPECT_EQ(boss->multiplierValue, 5);
    // Such a small force hardly moves the boss, so it should reach no further block and the payout
    // uses the 5 gathered above.
    boss->HitOnMultiplier(0.01f);
    for (int i = 0; i < 600 && !win->Object().ActiveSelf(); ++i)
        Frames(1);
    EXPECT_EQ(wallet->multiplier, 5);
    EXPECT_TRUE(win->Object().ActiveSelf());
}

TEST_F(FinishTest, ABossThatTouchesNoBlockStillPaysTheEarnedCoins) {
    Place();
    wallet->currencyEarnedThisLevel = 7;
    boss->HitOnMultiplier(0.01f);
    for (int i = 0; i < 600 && !win->Object().ActiveSelf(); ++i)
        Frames(1);
    EXPECT_EQ(boss->multiplierValue, 0);
    // The boss's 0 becomes a multiplier of 1, since multiplying by 0 would wipe out the coins.
    EXPECT_EQ(wallet->multiplier, 1);
    EXPECT_TRUE(win->Object().ActiveSelf());
}

TEST_F(FinishTest, KickImpulseScalesWithTapPower) {
    Place();
    auto* body = boss->Bodies().front().Get();
    boss->HitOnMultiplier(80);  // tap power 0.8 with the default kick multiplier
    EXPECT_FALSE(body->IsKinematic());
    // The velocity is read after one physics step. 80 / 3 is about 26.7 and 12 / 3 is 4; the
    // tolerance of 0.5 leaves room for gravity.
    Frames(1);
    // (0, 12, 80) on 3 kg, less a frame of gravity.
    EXPECT_NEAR(body->Velocity().z, 80.0f / 3.0f, 0.5f);
    EXPECT_NEAR(body->Velocity().y, 12.0f / 3.0f, 0.5f);
}

TEST_F(FinishTest, ARunnerAtTheEdgeTurnsTowardsTheCentre) {
    Place();
    // The model and the swerve control keep separate positions, so both are put at the right edge
    // before the run.
    runner->PlayerModel()->SetLocalPosition({3, 0, 0});
    runner->SwerveControl()->SetLocalPosition({3, 0, 0});
    RunIntoFinish();
    // The turn peaks after 0.2 s of game time (at 0.15 speed), then goes back to straight.
    float most = 0;
    // At 0.15 speed 200 frames are about 0.5 s of game time, enough for the peak and the way back.
    for (int i = 0; i < 200; ++i) {
        Frames(1);
        // DeltaAngle gives a signed angle, so a reading of 325 degrees counts as -35 and the
        // minimum finds the strongest turn to the left.
        most = std::min(most, engine::DeltaAngle(0, runner->RotateObject()->LocalEulerAngles().y));
    }
    EXPECT_NEAR(most, -35, 1);
    EXPECT_NEAR(engine::DeltaAngle(0, runner->RotateObject()->LocalEulerAngles().y), 0, 0.5f);
    EXPECT_NEAR(runner->PlayerModel()->LocalPosition().x, 0, 1e-3f);
}

}  // namespace
}  // namespace Vellicor::runnertest
