/*
 * Builds the world the runner tests play in and drives it. SetUp instantiates the game scene and
 * picks up the game manager, wallet and end screens; Place then adds a level made by LevelJson,
 * which merges a test's extra track objects and player fields into one fixed JSON text. Place also
 * points the game manager at the new level and fills the runner, finish and boss pointers, so
 * those stay null until a test has called it. Drag plays a finger on the screen one frame at a
 * time, because input has to be spread over frames for the game to see it move.
 */
#include "tests/game/runner/RunnerTestWorld.h"

#include <nlohmann/json.hpp>

namespace Vellicor::runnertest {

namespace {

// The order inside this text matters: LevelJson patches the player by position, as the third child
// of the root and its third component, so anything new has to go after the runner or the indices
// there must change. Each ref names the id of an object in the same text, even one declared
// further down. Child positions add to their parents': the boss at z 15 under the finish at z 150
// stands at z 165. The power levels share their borders, so 10 ends the first and begins the
// second.
constexpr const char* kLevelJson = R"({"root": {
  "id": "level", "name": "Level",
  "components": [{"type": "Vellicor::LevelManager", "fields": {"spline": {"ref": "track"}, "finishSection": {"ref": "finish"}}}],
  "children": [
    {"name": "Ground", "layer": "Ground", "node": {"position": [0, -0.5, 100]},
     "components": [{"type": "BoxCollider", "fields": {"size": [20, 1, 300]}}]},
    {"id": "track", "name": "Track", "components": [{"type": "Spline", "fields": {"points": [[0, 0, 0], [0, 0, 100], [0, 0, 200]]}}]},
    {"id": "runner", "name": "Runner", "layer": "Player",
     "components": [
       {"type": "SplineFollower", "fields": {"follow": false}},
       {"type": "RigidBody", "fields": {"isKinematic": true, "useGravity": false}},
       {"type": "Vellicor::PlayerController", "fields": {
          "_follower": {"ref": "runner"}, "_playerModel": {"ref": "model"}, "_rotateObject": {"ref": "rotate"},
          "_swerveControl": {"ref": "swerve"}, "_transformationHandler": {"ref": "rotate"},
          "_animator": {"ref": "rotate"}, "_animators": [{"ref": "rotate"}], "_balloons": {"ref": "balloons"},
          "_bones": [{"ref": "hip"}, {"ref": "head"}], "_finishSectionCamera": {"ref": "finishCam"},
          "_powerTextVFX": {"asset": "Templates/PowerText"}, "_powerTextSpawnPoint": {"ref": "textPoint"},
          "_defaultSpeed": 10, "_maxSidewaysMovement": 3, "_maxRotation": 30, "_startPower": 5,
          "_powerLevels": [
            {"minPower": 0, "maxPower": 10, "text": "WEAK", "color": [1, 0, 0, 1], "ragdoll": {"asset": "Templates/RunnerRagdoll"}},
            {"minPower": 10, "maxPower": 25, "text": "FIT", "color": [1, 1, 0, 1], "ragdoll": {"asset": "Templates/RunnerRagdoll"}},
            {"minPower": 25, "maxPower": 50, "text": "STRONG", "color": [0, 1, 0, 1], "ragdoll": {"asset": "Templates/RunnerRagdoll"}},
            {"minPower": 50, "maxPower": 100, "text": "HERO", "color": [0, 0, 1, 1], "ragdoll": {"asset": "Templates/RunnerRagdoll"}}],
          "_powerDecayFactor": 0, "_powerPerTap": 0.2,
          "_powerLevelBar": {"ref": "powerBar"}, "_powerLevelFill": {"ref": "powerFill"},
          "_powerLevelSlider": {"ref": "powerBar"}, "_powerLevelText": {"ref": "powerText"},
          "tapPanel": {"ref": "tapPanel"}, "tapBarFill": {"ref": "tapFill"},
          "_raycastPoint": {"ref": "rayPoint"}, "_groundMask": 32}}],
     "children": [
       {"id": "swerve", "name": "Swerve"},
       {"id": "model", "name": "Model",
        "components": [{"type": "BoxCollider", "fields": {"size": [0.8, 1.8, 0.8], "center": [0, 0.9, 0]}}],
        "children": [
          {"id": "rotate", "name": "Rotate",
           "components": [{"type": "Animator", "fields": {"defaultState": "Idle"}},
                          {"type": "Vellicor::TransformationHandler", "fields": {"_upgradeFXTemplate": {"asset": "Templates/StageBurst"}}}],
           "children": [{"id": "hip", "name": "Hip", "node": {"position": [0, 1, 0]}},
                        {"id": "head", "name": "Head", "node": {"position": [0, 1.7, 0]}}]},
          {"id": "textPoint", "name": "TextPoint", "node": {"position": [0, 2.5, 0]}},
          {"id": "rayPoint", "name": "RayPoint", "node": {"position": [0, 0.5, 0]}}]},
       {"id": "balloons", "name": "Balloons", "active": false},
       {"id": "finishCam", "name": "FinishCam", "node": {"position": [0, 3, -6], "rotation": [15, 0, 0]}}]},
    {"id": "rig", "name": "CameraRig", "node": {"position": [0, 6, -8]},
     "components": [{"type": "Vellicor::CameraFollow", "fields": {"follow": true, "followTarget": {"ref": "runner"},
        "_xFollowRatio": 1, "_yFollowRatio": 1, "_zFollowRatio": 1}}],
     "children": [{"id": "camera", "name": "Camera", "tag": "MainCamera", "components": [{"type": "Camera"}]}]},
    {"id": "hud", "name": "HUD", "layer": "UI", "components": [{"type": "Canvas"}, {"type": "RectNode"}],
     "children": [
       {"id": "powerBar", "name": "PowerBar", "layer": "UI", "components": [{"type": "RectNode"}, {"type": "Slider"}],
        "children": [{"id": "powerFill", "name": "Fill", "layer": "UI", "components": [{"type": "RectNode"}, {"type": "Image"}]},
                     {"id": "powerText", "name": "Label", "layer": "UI", "components": [{"type": "RectNode"}, {"type": "TextLabel"}]}]},
       {"id": "tapPanel", "name": "TapPanel", "layer": "UI", "active": false, "components": [{"type": "RectNode"}],
        "children": [{"id": "tapFill", "name": "TapFill", "layer": "UI", "components": [{"type": "RectNode"}, {"type": "Image"}]}]}]},
    {"id": "finish", "name": "Finish", "node": {"position": [0, 0, 150]},
     "components": [{"type": "Vellicor::FinishSection", "fields": {
        "playerRunTarget": {"ref": "runTarget"}, "playerAttackTarget": {"ref": "attackTarget"},
        "enemy": {"ref": "boss"}, "_multiplierTemplate": {"asset": "Templates/Block"},
        "_multiplierParent": {"ref": "blocks"}, "_multiplierCount": 5, "_multiplierOffset": 2,
        "_multiplierMats": [{"asset": "Materials/BlockA"}, {"asset": "Materials/BlockB"}]}}],
     "children": [
       {"id": "line", "name": "FinishLine", "tag": "Finish", "components": [{"type": "BoxCollider", "fields": {"isTrigger": true, "size": [12, 4, 1], "center": [0, 1, 0]}}]},
       {"id": "runTarget", "name": "RunTarget", "node": {"position": [0, 0, 10]}},
       {"id": "attackTarget", "name": "AttackTarget", "node": {"position": [0, 0, 13]}},
       {"id": "boss", "name": "Boss", "layer": "Multiplier", "node": {"position": [0, 1, 15]},
        "components": [
          {"type": "RigidBody", "fields": {"mass": 3}}, {"type": "BoxCollider", "fields": {"size": [1, 2, 1]}},
          {"type": "Animator", "fields": {"defaultState": "Idle"}},
          {"type": "Vellicor::EnemyController", "fields": {"_animator": {"ref": "boss"}, "_rbs": [{"ref": "boss"}, {"ref": "bossArm"}],
             "slamVFX": {"ref": "slam"}, "multiplierColldier": {"ref": "boss"},
             "hitFaceHide": [{"ref": "calm"}], "hitFaceShow": [{"ref": "ouch"}]}}],
        "children": [
          {"id": "bossArm", "name": "Arm", "layer": "Multiplier", "node": {"position": [0.8, 0.3, 0]},
           "components": [{"type": "RigidBody", "fields": {"mass": 1}}, {"type": "BoxCollider", "fields": {"size": [0.4, 1, 0.4]}}]},
          {"id": "slam", "name": "Slam", "active": false},
          {"id": "calm", "name": "CalmFace"}, {"id": "ouch", "name": "OuchFace", "active": false}]},
       {"id": "blocks", "name": "Blocks", "node": {"position": [0, 0, 25]}}]}
  ]}})";

}  // namespace

// Parses the text afresh on each call, so one test's patch can't leak into the next. Malformed
// input makes the parser throw, which fails the test at once instead of building half a level.
std::string LevelJson(std::string_view extraChildren, std::string_view playerFields) {
    nlohmann::json level = nlohmann::json::parse(kLevelJson);
    // A reference into the parsed tree, not a copy: the additions below must land in the level
    // that is dumped at the end.
    nlohmann::json& children = level["root"]["children"];
    // The brackets turn the argument into an array, so a caller may pass one object or several
    // joined by commas, as in Carpet(...) + "," + Carpet(...). Additions go to the end of the
    // child list, which keeps the runner at index 2.
    if (!extraChildren.empty()) {
        std::string list = "[";
        list += extraChildren;
        list += "]";
        // The parsed array is a temporary, but the range-for keeps it alive until the loop ends.
        for (auto& c : nlohmann::json::parse(list))
            children.push_back(c);
    }
    // Index 2 is the runner and its component 2 the PlayerController. A merge patch replaces the
    // keys it names and keeps the others, so {"_startPower": 4} changes only the start power. An
    // array such as _powerLevels is replaced whole, not item by item.
    if (!playerFields.empty())
        children[2]["components"][2]["fields"].merge_patch(nlohmann::json::parse(playerFields));
    // Goes back to text because Place feeds the result to Template::FromText.
    return level.dump();
}

void RunnerTest::SetUp() {
    TestWorld::SetUp();
    // The content folder has to be set before the pickup template is loaded below and before Place
    // builds a level that names assets such as Templates/PowerText.
    UseContent(std::string(VELLICOR_FIXTURES_DIR) + "/runner");
    // A fixed seed makes random choices, such as which side a gate lands on, the same in each run.
    engine::Random::Seed(7);
    auto scene = engine::Template::FromText(kSceneJson, "inline scene");
    // A fatal failure in SetUp makes the test framework skip the test body, so no test runs
    // against a scene that did not parse.
    ASSERT_TRUE(scene);
    world.Instantiate(*scene);
    // Read only after the scene is instantiated, since the game manager is one of the objects in
    // it.
    gm = GameManager::Instance.Get();
    ASSERT_TRUE(gm);
    wallet = gm->coinManager.Get();
    // Both end screens are declared inactive in kSceneJson, so the lookup has to find inactive
    // objects too; one that skipped them would give a null pointer to dereference.
    win = world.FindByName("Win", true)->GetComponent<LevelEndScreenBase>();
    lose = world.FindByName("Lose", true)->GetComponent<LevelEndScreenBase>();
    // The spawners in the track tests name no template of their own; the pickup they create is
    // handed to the game manager here.
    gm->collectableTemplate = engine::Resources::Load<engine::Template>("Templates/Pickup");
}

PlayerController& RunnerTest::Place(std::string_view extraChildren, std::string_view playerFields) {
    auto level = engine::Template::FromText(LevelJson(extraChildren, playerFields), "inline level");
    // ASSERT_TRUE can't be used in a function that returns a value, so this is an EXPECT, with the
    // engine log added to show why the text was refused.
    EXPECT_TRUE(level) << engine::Log::Text();
    engine::SceneObject* root = world.Instantiate(*level);
    // LevelManager sits on the root object of the level text, so it can be read straight from what
    // Instantiate returned.
    gm->levelManager = root->GetComponent<LevelManager>();
    // The main camera is part of the level, under CameraRig, so it exists only from here on.
    gm->mainCam = engine::Camera::Main(world);
    runner = world.FindByName("Runner", true)->GetComponent<PlayerController>();
    finish = world.FindByName("Finish", true)->GetComponent<FinishSection>();
    boss = world.FindByName("Boss", true)->GetComponent<EnemyController>();
    // Lets the new components start up before the test looks at them: tests read gate texts and a
    // pickup's signed power right after Place. Frames here is the inherited member that steps the
    // world, not the namespace function that converts seconds.
    Frames(1);
    return *runner;
}

void RunnerTest::Drag(float dx, int frames, bool release) {
    engine::Input& input = world.GetInput();
    engine::Vec2 p(540, 600);
    // The press gets a frame of its own, so that the first move is measured from x 540.
    input.PressPointer(p);
    Frames(1);
    for (int i = 0; i < frames; ++i) {
        // Equal steps add up to dx: Drag(60, 10) moves 6 pixels a frame and ends at x 600. With
        // the press and release frames it takes 12 frames. With frames at 0 the loop, and so the
        // division, is skipped.
        p.x += dx / static_cast<float>(frames);
        input.MovePointer(p);
        Frames(1);
    }
    // Without the release the pointer stays down after the call, for tests that need a finger
    // held. The extra frame lets the game see it lifted.
    if (release) {
        input.ReleasePointer();
        Frames(1);
    }
}

}  // namespace Vellicor::runnertest
