#pragma once

#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/core/FieldVisitor.h"

namespace engine {
class Template;
}

namespace Vellicor {

class BezierMover;
class RoadSegment;

// Lays the whole road once at level start: every chunk in list order, each at the end point of
// the one before, and puts the tank on the first chunk's spline.
class LevelCreator : public engine::Behaviour {
    ENGINE_COMPONENT(LevelCreator, "Vellicor::LevelCreator")
  public:
    // A level longer than this is taken for broken data rather than laid.
    static constexpr size_t kMaxChunks = 500;
    // A chunk whose road starts further than this from the end of the one before, or turned
    // more, does not join it: the tank would jump or cut a corner.
    static constexpr float kJoinGap = 0.5f;
    static constexpr float kJoinTurn = 5.0f;

    void Fields(engine::FieldVisitor& v) override;
    void Start() override;

    const std::vector<engine::Ref<engine::SceneObject>>& Chunks() const { return _chunks; }

  private:
    void CreateRoadChuncks();
    void ReportJoin(const RoadSegment& before, const engine::SceneObject& made, size_t index) const;

    std::vector<engine::Asset<engine::Template>> _roadChunks;
    bool _firstChunk = true;
    engine::Ref<engine::SceneObject> _lastBlock;
    engine::Ref<engine::SceneObject> _firstBlock;
    engine::Ref<RoadSegment> _roadSegment;
    engine::Ref<BezierMover> _tankBezierMover;
    std::vector<engine::Ref<engine::SceneObject>> _chunks;
};

}  // namespace Vellicor
