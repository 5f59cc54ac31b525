#pragma once
// Content seen live: while the game runs in a window, saved content files are read again.
//
// A saved material changes in place, so what is drawn with it shows the change at once; any
// other file (a level, a template, a scene, another data asset) restarts the scene being
// played, which places its level again from the files as they are now. A file that does not
// load changes nothing: the game keeps its last good state and shows the file's message on
// screen until a later save loads.

#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/core/Handle.h"

namespace engine {

class SceneObject;
class World;

class LiveContent {
  public:
    // Looks at most this often (seconds of real time), so a save shows within a second.
    static constexpr double kInterval = 0.25;

    explicit LiveContent(World& world);

    // Looks for saved files when kInterval has passed since the last look (or `now` is set)
    // and applies them. The first look only learns what is there.
    void Update(double realSeconds, bool now = false);

    // The message of the last save that did not load; empty when every file loads.
    const std::string& Error() const { return error_; }
    // Saves applied: materials changed in place and scene restarts.
    int InPlaceCount() const { return inPlace_; }
    int RestartCount() const { return restarts_; }

  private:
    struct Stamp {
        std::filesystem::file_time_type time;
        uintmax_t size = 0;
        bool operator!=(const Stamp& o) const { return time != o.time || size != o.size; }
    };
    std::vector<std::string> Changed();
    void ShowError();

    World& world_;
    std::filesystem::path root_;
    std::map<std::string, Stamp> seen_;
    bool looked_ = false;
    double lastLook_ = 0;
    std::map<std::string, std::string> broken_;  // resource path -> its message
    std::string error_;
    Ref<SceneObject> overlay_;
    int inPlace_ = 0;
    int restarts_ = 0;
};

}  // namespace engine
