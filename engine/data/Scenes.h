#pragma once
// Scenes by build index (content/scenes.json: {"scenes": ["Scenes/Game", ...]}). A load
// replaces every object that does not survive scene loads with the new scene's objects.
// Background loads read and parse on their own thread and become active at a safe point of
// a frame (after Update), in the order they were asked for.

#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/World.h"
#include "engine/data/Template.h"

namespace engine {

enum class ThreadPriority { Low, BelowNormal, Normal, High };

namespace detail {
struct LoadJob;
}

// A background scene load. Its fields are read and written on the main thread.
struct AsyncLoad {
    float progress = 0;                // 0.9 once read and checked, 1 once active
    bool allowSceneActivation = true;  // false holds a finished load at 0.9
    bool isDone = false;
    bool failed = false;                               // missing or broken scene: the old scene stays
    ThreadPriority priority = ThreadPriority::Normal;  // of the reading thread
    int buildIndex = -1;
    std::string scenePath;
    std::string error;
};

class Scenes : public WorldSystem {
  public:
    explicit Scenes(World& world);
    ~Scenes() override;
    Scenes(const Scenes&) = delete;
    Scenes& operator=(const Scenes&) = delete;
    static Scenes& Of(World& world) { return world.System<Scenes>(); }

    int SceneCount();
    std::string ScenePath(int buildIndex);          // empty when not listed
    int BuildIndexOf(std::string_view pathOrName);  // by path or by file name; -1 when not listed

    // Replaces the active scene at once (for start-up). False, with the old scene kept, when
    // the scene is missing or broken.
    bool LoadScene(int buildIndex);
    bool LoadScene(std::shared_ptr<const SceneData> scene, int buildIndex = -1);
    // Reads at the background loading priority, or at the one given.
    std::shared_ptr<AsyncLoad> LoadSceneAsync(int buildIndex);
    std::shared_ptr<AsyncLoad> LoadSceneAsync(int buildIndex, ThreadPriority priority);
    // The priority of background scene reading; a change reaches loads under way too.
    void SetBackgroundLoadingPriority(ThreadPriority priority);
    ThreadPriority BackgroundLoadingPriority() const { return backgroundPriority_; }
    bool IsLoading() const { return !jobs_.empty(); }

    int ActiveSceneBuildIndex() const { return world_.ActiveSceneBuildIndex(); }
    const std::string& ActiveSceneName() const { return world_.ActiveSceneName(); }
    // The active scene's "settings" object (an empty object before any scene).
    const nlohmann::json& ActiveSceneSettings() const;

    void AfterUpdate() override;

  private:
    bool ReadBuildList();
    void Activate(const SceneData& scene, int buildIndex);
    void Poll(detail::LoadJob& job);

    World& world_;
    bool buildListRead_ = false;
    std::vector<std::string> buildList_;
    std::shared_ptr<const SceneData> active_;
    std::vector<std::unique_ptr<detail::LoadJob>> jobs_;
    ThreadPriority backgroundPriority_ = ThreadPriority::Normal;
};

}  // namespace engine
