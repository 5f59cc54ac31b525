/*
 * Builds the level's road by placing each chunk at the end point of the last one laid, then gives
 * the tank the first chunk's spline. _roadSegment carries the chain: it names the latest chunk's
 * segment, whose end point fixes where the next one goes. Broken data is logged, and as much road
 * as possible is still laid. ReportJoin only reports a bad joint and changes nothing.
 */
#include "game/shooter/LevelCreator.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/data/Template.h"
#include "engine/spline/Spline.h"
#include "game/shooter/BezierMover.h"
#include "game/shooter/RoadSegment.h"

namespace Vellicor {

void LevelCreator::Fields(engine::FieldVisitor& v) {
    v("_roadChunks", _roadChunks);
    v("_firstChunk", _firstChunk);
}

void LevelCreator::Start() {
    // Looked up first, because CreateRoadChuncks ends by handing this mover its spline.
    _tankBezierMover = GetWorld().FindComponent<BezierMover>();
    CreateRoadChuncks();
}

void LevelCreator::ReportJoin(const RoadSegment& before, const engine::SceneObject& made,
                              size_t index) const {
    const engine::Spline* from = before.getRoadSpline();
    const RoadSegment* segment = made.GetComponent<RoadSegment>();
    const engine::Spline* to = segment ? segment->getRoadSpline() : nullptr;
    // Fewer than two points give no direction to compare, so such a joint is not judged.
    if (!from || !to || from->PointCount() < 2 || to->PointCount() < 2) return;
    const engine::SplineSample end = from->Evaluate(from->Length());
    const engine::SplineSample start = to->Evaluate(0);
    const float gap = glm::length(start.position - end.position);
    // Rounding can push the dot product of two unit tangents just past 1, where acos gives NaN.
    // NaN fails the test below, so without the clamp a straight joint could be reported as bad.
    const float turn = glm::degrees(std::acos(std::clamp(glm::dot(end.tangent, start.tangent), -1.0f, 1.0f)));
    // Both limits must hold: a gap of 0.3 with a turn of 2 degrees passes, while the same gap with
    // 8 degrees is reported.
    if (gap <= kJoinGap && turn <= kJoinTurn) return;
    char what[96];
    std::snprintf(what, sizeof what, "its road starts %.2f m from where that one ends, turned %.1f degrees",
                  static_cast<double>(gap), static_cast<double>(turn));
    engine::Log::Error(
        MessagePrefix() + "_roadChunks[" + std::to_string(index) + "] (\"" + made.Name() +
        "\") does not join the chunk before it (\"" + before.Object().Name() + "\"): " + what +
        " (its end point should stand where its spline ends, the next spline start at its origin)");
}

void LevelCreator::CreateRoadChuncks() {
    const std::string who = MessagePrefix();
    if (_roadChunks.empty()) {
        engine::Log::Error(who + "_roadChunks is empty; the level has no road");
        return;
    }
    if (_roadChunks.size() > kMaxChunks) {
        engine::Log::Error(who + "_roadChunks lists " + std::to_string(_roadChunks.size()) +
                           " chunks, more than " + std::to_string(kMaxChunks) + "; only the first " +
                           std::to_string(kMaxChunks) + " are laid");
    }
    engine::World& world = GetWorld();
    const size_t count = std::min(_roadChunks.size(), kMaxChunks);
    for (size_t i = 0; i < count; ++i) {
        const engine::Template* chunk = _roadChunks[i].get();
        if (!chunk) {
            engine::Log::Error(who + "_roadChunks[" + std::to_string(i) + "] is not set; skipped");
            // _roadSegment is untouched, so the next chunk joins the last one laid and no hole is
            // left.
            continue;
        }
        engine::SceneObject* made = nullptr;
        // A flag rather than a test for index 0, because unset entries may come first: the first
        // chunk that is set goes to the origin.
        if (_firstChunk) {
            _firstChunk = false;
            made = world.Instantiate(*chunk, engine::Vec3(0), engine::Quat(1, 0, 0, 0));
            _firstBlock = made;
        } else {
            const RoadSegment* previous = _roadSegment.Get();
            const engine::SceneNode* end = previous ? previous->getEndPoint() : nullptr;
            if (!end) {
                engine::Log::Error(
                    who + "the chunk before _roadChunks[" + std::to_string(i) +
                    "] has no RoadSegment with an _endPoint; the rest of the road is not laid");
                // Without an end point there is no place for this chunk or those after it. The
                // chunk that lacks the end point has itself been laid already.
                break;
            }
            made = world.Instantiate(*chunk, end->Position(), end->Rotation());
            _lastBlock = made;
            if (made) ReportJoin(*previous, *made, i);
        }
        if (!made) continue;
        _chunks.emplace_back(made);
        // Null when the chunk has no RoadSegment, which stops the loop at the next chunk that is
        // set.
        _roadSegment = made->GetComponent<RoadSegment>();
    }

    // Reached even when the loop stopped early, so the tank still gets the first chunk's road. If
    // both the tank and the segment are missing, only the tank is reported.
    const engine::SceneObject* first = _firstBlock.Get();
    const RoadSegment* segment = first ? first->GetComponent<RoadSegment>() : nullptr;
    BezierMover* tank = _tankBezierMover.Get();
    if (segment && tank)
        tank->setSpline(segment->getRoadSpline());
    else if (!tank)
        engine::Log::Error(who + "the level has no tank (BezierMover) to put on the road");
    else
        engine::Log::Error(who + "the first chunk has no RoadSegment; the tank has no road to follow");
}

}  // namespace Vellicor
