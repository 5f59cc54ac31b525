#pragma once
// Splines and the followers that ride them.
//
// A Spline holds control points in its node's local space and runs a centripetal Catmull-Rom
// curve through every one of them (the ends are extended by mirroring their neighbours, so the
// curve starts and ends exactly on the first and last point). It keeps a table of world-space
// samples, `sampleRate` per segment, to measure arc length; positions are then evaluated on the
// curve itself at the parameter the table gives for a distance. The table is rebuilt when the
// points change, when the node (or a parent) moves, or on Rebuild().

#include <functional>
#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/core/Component.h"
#include "engine/core/Handle.h"
#include "engine/core/Types.h"

namespace engine {

struct SplineSample {
    Vec3 position{0, 0, 0};     // world
    Vec3 tangent{0, 0, 1};      // world, unit length
    Vec3 up{0, 1, 0};           // world, unit length, perpendicular to the tangent
    Quat rotation{1, 0, 0, 0};  // turns +z onto the tangent, +y towards world up
    float distance = 0;         // arc length from the start
    float fraction = 0;         // distance / length, 0..1
};

class Spline : public Component {
    ENGINE_COMPONENT(Spline, "Spline")
  public:
    static constexpr int kMinSampleRate = 1;
    static constexpr int kMaxSampleRate = 1000;

    void Fields(FieldVisitor& v) override;

    const std::vector<Vec3>& Points() const { return points_; }
    // Local to the spline's node. An empty list clears the curve.
    void SetPoints(std::vector<Vec3> points);
    void SetPoint(int index, const Vec3& localPoint);
    int PointCount() const { return static_cast<int>(points_.size()); }

    bool Closed() const { return closed_; }
    void SetClosed(bool closed);

    // Samples per segment for arc-length measurement; clamped to [1, 1000].
    int SampleRate() const { return sampleRate_; }
    void SetSampleRate(int samplesPerSegment);

    // Rebuilds the sample table now (it is also rebuilt lazily when stale).
    void Rebuild();

    // World-space arc length.
    float Length() const;
    // Distance is clamped to [0, Length()] (wrapped on a closed spline).
    SplineSample Evaluate(float distance) const;
    SplineSample EvaluateAtFraction(float fraction) const;
    // Curve parameter: segment index + local t, from 0 to SegmentCount().
    Vec3 EvaluateParameter(float u) const;
    int SegmentCount() const;
    // Distance along the curve of the sampled point nearest to a world point.
    float Project(const Vec3& worldPoint) const;

  private:
    struct Sample {
        float u;         // curve parameter
        float distance;  // cumulative arc length
    };
    void EnsureBuilt() const;
    bool Stale() const;
    int RawSegmentCount() const;
    // Control point i in world space with the ends mirrored (or wrapped when closed).
    Vec3 WorldPoint(int i) const;
    void SegmentPoints(int segment, Vec3 p[4]) const;
    Vec3 SegmentPosition(int segment, float t, Vec3* derivative) const;
    float ParameterAt(float distance) const;
    SplineSample MakeSample(float distance) const;

    std::vector<Vec3> points_;
    bool closed_ = false;
    int sampleRate_ = 16;

    // Cache, valid for the pose version and content generation recorded with it.
    mutable std::vector<Vec3> world_;  // control points without duplicates, world space
    mutable std::vector<Sample> samples_;
    mutable uint64_t builtPose_ = ~0ull;
    mutable uint64_t builtContent_ = ~0ull;
    mutable bool built_ = false;
    uint64_t content_ = 0;
};

// Moves its node along a spline every frame (game time) and turns it along the tangent.
class SplineFollower : public Behaviour {
    ENGINE_COMPONENT(SplineFollower, "SplineFollower")
  public:
    void Fields(FieldVisitor& v) override;

    Spline* GetSpline() const { return spline_.Get(); }
    // Null clears the spline (the follower then stands still and keeps its last fraction).
    // With restart the follower starts again at distance 0; otherwise it keeps its distance.
    void SetSpline(Spline* spline, bool restart = false);
    // Rebuilds the current spline's samples now.
    void Rebuild();

    bool follow = true;
    // Distance units per second of game time; negative runs backwards to the start.
    float followSpeed = 1;
    // At start (or when a spline first arrives): true places the follower at the spline's
    // start, false at the point of the spline nearest to where the node stands.
    bool automaticStartPosition = true;
    bool applyRotation = true;
    // Offset in the sample's frame (x right, y up, z along the tangent).
    Vec3 motionOffset{0, 0, 0};

    float Distance() const { return distance_; }
    // 0..1; exactly 1 once the end is reached.
    float Fraction() const;
    bool Finished() const { return finished_; }
    // Moves to a distance at once (clamped). End callbacks run only with fireEvents.
    void SetDistance(float distance, bool fireEvents = false);
    void SetFraction(float fraction, bool fireEvents = false);

    // Called once each time the follower reaches the end of its spline.
    std::vector<std::function<void()>> onEndReached;

    void Start() override;
    void Update() override;

  private:
    void Place();
    void ApplyPose();
    void ReachEnd(bool fireEvents);

    Ref<Spline> spline_;
    float distance_ = 0;
    float lastFraction_ = 0;
    bool placed_ = false;
    bool finished_ = false;
};

}  // namespace engine
