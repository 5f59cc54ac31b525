// Content seen live: a level runs from a copy of the content while its files are saved again.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/data/ContentSources.h"
#include "engine/data/Data.h"
#include "engine/data/LiveContent.h"
#include "engine/data/SplineGeometry.h"
#include "engine/render/Render.h"
#include "engine/services/Platform.h"
#include "engine/services/Random.h"
#include "engine/store/KeyValueStore.h"
#include "game/GameRegistry.h"
#include "game/core/GameManager.h"

namespace {

namespace fs = std::filesystem;
using engine::SceneObject;

constexpr float kFrame = 1.0f / 60.0f;

class LiveContentTest : public ::testing::Test {
  protected:
    void SetUp() override {
        engine::RegisterEngineComponents();
        Vellicor::RegisterGameComponents();
        engine::KeyValueStore::SetCurrent(engine::KeyValueStore::OpenInMemory());
        engine::Platform::Reset();
        engine::Random::Reset();
        engine::Log::SetEcho(false);
        engine::Log::Clear();
        engine::Screen::SetSize(1080, 1920);
        content = fs::temp_directory_path() / ("vellicor-live-" + std::to_string(getpid()));
        fs::remove_all(content);
        fs::copy(VELLICOR_CONTENT_DIR, content, fs::copy_options::recursive);
        engine::Resources::SetRoot(content);
        engine::ContentSources::SetRecording(true);  // as in a window with the inspector
        world = std::make_unique<engine::World>();
        world->MakeCurrent();
        Vellicor::GameManager::PlaySessionLevel(2);  // the first runner level: its trees
        ASSERT_TRUE(engine::Scenes::Of(*world).LoadScene(0));
        world->StepFrames(10, kFrame);
        live = std::make_unique<engine::LiveContent>(*world);
        live->Update(0);  // learns what is there
    }
    void TearDown() override {
        live.reset();
        world.reset();
        Vellicor::GameManager::PlaySessionLevel(-1);
        engine::ContentSources::SetRecording(false);
        engine::ContentSources::Clear();
        engine::Resources::SetRoot(VELLICOR_CONTENT_DIR);
        fs::remove_all(content);
        engine::Log::SetEcho(true);
    }

    // Writes a content file as an editor saves it; its time moves on so the save is seen
    // whatever the file system's clock resolution.
    void Save(const std::string& path, const std::string& text) {
        const fs::path file = content / (path + ".json");
        const auto before = fs::last_write_time(file);
        std::ofstream(file, std::ios::trunc) << text;
        fs::last_write_time(file, before + std::chrono::seconds(2));
    }
    std::string Read(const std::string& path) {
        std::ifstream in(content / (path + ".json"));
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // A tree's crown in the placed level.
    SceneObject* Crown() { return world->FindByName("Crown"); }
    void Look() {
        seconds += 1;
        live->Update(seconds);
        world->StepFrames(3, kFrame);
    }

    fs::path content;
    std::unique_ptr<engine::World> world;
    std::unique_ptr<engine::LiveContent> live;
    double seconds = 0;
};

TEST_F(LiveContentTest, ASavedTemplateRestartsTheLevelWithItAndABrokenSaveKeepsTheLastGoodOne) {
    ASSERT_TRUE(Crown());
    EXPECT_FLOAT_EQ(Crown()->Node().LocalScale().x, 2);
    const std::string tree = Read("Templates/Runner/Tree");
    std::string wider = tree;
    wider.replace(wider.find("\"scale\": [2, 2.75, 2]"), 21, "\"scale\": [3, 2.75, 3]");
    Save("Templates/Runner/Tree", wider);

    // Not before the interval has passed; then within the next frames.
    live->Update(0.1);
    EXPECT_EQ(live->RestartCount(), 0);
    Look();
    EXPECT_EQ(live->RestartCount(), 1);
    EXPECT_EQ(live->Error(), "");
    ASSERT_TRUE(Crown());
    EXPECT_FLOAT_EQ(Crown()->Node().LocalScale().x, 3);
    EXPECT_TRUE(Vellicor::GameManager::Instance.Get() && Vellicor::GameManager::Instance->LevelPlaced());

    // A save that does not parse changes nothing and says so on screen.
    Save("Templates/Runner/Tree", "{\"root\": {\"name\": \"Tree\", ");
    Look();
    EXPECT_EQ(live->RestartCount(), 1);
    EXPECT_NE(live->Error().find("Templates/Runner/Tree.json"), std::string::npos) << live->Error();
    ASSERT_TRUE(Crown());
    EXPECT_FLOAT_EQ(Crown()->Node().LocalScale().x, 3);
    SceneObject* overlay = world->FindByName("LiveContentError");
    ASSERT_TRUE(overlay);
    SceneObject* message = world->FindByName("Message");
    ASSERT_TRUE(message);
    EXPECT_NE(message->GetComponent<engine::TextLabel>()->Text().find("Tree.json"), std::string::npos);

    // A save with a fault the loader finds (an unknown key) is refused the same way, and the
    // level is still the last good one when it restarts for another reason.
    Save("Templates/Runner/Tree", std::string(tree).replace(tree.find("\"name\""), 6, "\"nmae\""));
    Look();
    EXPECT_NE(live->Error().find("unknown key"), std::string::npos) << live->Error();

    // Fixed: the message goes and the level restarts with the file as saved.
    Save("Templates/Runner/Tree", tree);
    Look();
    EXPECT_EQ(live->Error(), "");
    EXPECT_EQ(live->RestartCount(), 2);
    EXPECT_FALSE(world->FindByName("LiveContentError"));
    ASSERT_TRUE(Crown());
    EXPECT_FLOAT_EQ(Crown()->Node().LocalScale().x, 2);
}

// The inspector's write-back: an edited field of the level's track goes to the level file,
// the only bytes that change there, and the level restarts from the file with the edit.
TEST_F(LiveContentTest, AFieldWrittenBackRestartsTheLevelWithTheEdit) {
    auto track = [&] { return world->FindByName("Track")->GetComponent<engine::SplineGeometry>(); };
    ASSERT_TRUE(track());
    const size_t pieces = track()->Pieces().size();
    const std::string level = Read("Templates/Levels/Runner_1");
    engine::ContentSources::Place place;
    std::string why;
    ASSERT_TRUE(engine::ContentSources::Where(*track(), place, why)) << why;
    EXPECT_EQ(place.file, "Templates/Levels/Runner_1.json");

    track()->to = 150;
    std::string message;
    ASSERT_TRUE(engine::ContentSources::WriteBack({{track(), "to"}}, message)) << message;
    EXPECT_EQ(Read("Templates/Levels/Runner_1"),
              std::string(level).replace(level.find("\"to\": 302"), 9, "\"to\": 150"));

    // The save is seen as any other.
    fs::last_write_time(
        content / "Templates/Levels/Runner_1.json",
        fs::last_write_time(content / "Templates/Levels/Runner_1.json") + std::chrono::seconds(2));
    Look();
    EXPECT_EQ(live->RestartCount(), 1);
    EXPECT_EQ(live->Error(), "");
    ASSERT_TRUE(track());
    EXPECT_FLOAT_EQ(track()->to, 150);
    EXPECT_LT(track()->Pieces().size(), pieces);
}

TEST_F(LiveContentTest, ASavedMaterialChangesInPlaceWithoutARestart) {
    ASSERT_TRUE(Crown());
    auto* renderer = Crown()->GetComponent<engine::MeshRenderer>();
    const std::shared_ptr<engine::Material> shared = renderer->GetSharedMaterial();
    ASSERT_TRUE(shared);
    Save("Materials/Runner/Tree", R"({"type": "Material", "fields": {"name": "Tree", "color": "#FF0000"}})");
    Look();
    EXPECT_EQ(live->RestartCount(), 0);
    EXPECT_EQ(live->InPlaceCount(), 1);
    EXPECT_EQ(Crown()->GetComponent<engine::MeshRenderer>()->GetSharedMaterial(), shared);
    EXPECT_FLOAT_EQ(shared->GetColor().r, 1);
    EXPECT_FLOAT_EQ(shared->GetColor().g, 0);
}

}  // namespace
