/*
 * Turns control points into a smooth world-space curve that can be addressed by distance, and
 * moves nodes along it. Edits bump content_, and queries compare that and the node's pose version
 * with the values stored at the last Rebuild, which refills world_ (cleaned control points) and
 * samples_ (parameter against arc length). Evaluate wraps or clamps a distance, ParameterAt turns
 * it into a curve parameter and SegmentPosition computes the point. A SplineFollower keeps
 * distance_ as its position, advances it in Update and lets ApplyPose write the resulting pose to
 * its node.
 */
#include "engine/spline/Spline.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "engine/core/FieldVisitor.h"
#include "engine/core/Math.h"
#include "engine/core/SceneObject.h"
#include "engine/core/World.h"

namespace engine {

namespace {

constexpr float kDuplicateEpsilon = 1e-6f;
// Keeps the divisors in SegmentPosition above zero: a chord of 1e-6 gives an interval of 1e-3, and
// a chord of zero gives this floor.
constexpr float kMinKnotInterval = 1e-4f;

float KnotInterval(const Vec3& a, const Vec3& b) {
    // Centripetal parametrisation: the square root of the chord length.
    return std::max(std::sqrt(glm::length(b - a)), kMinKnotInterval);
}

// The fallback is returned as it stands, so callers must pass a unit vector.
Vec3 SafeNormalize(const Vec3& v, const Vec3& fallback) {
    const float len = glm::length(v);
    return len > 1e-7f ? v / len : fallback;
}

}  // namespace

// ---- Spline ----

void Spline::Fields(FieldVisitor& v) {
    v("points", points_);
    v("closed", closed_);
    v("sampleRate", sampleRate_);
    if (!v.IsReading()) return;
    if (sampleRate_ < kMinSampleRate || sampleRate_ > kMaxSampleRate)
        v.Fail("sampleRate " + std::to_string(sampleRate_) + " is outside 1..1000");
    // Reading writes the fields directly, past the setters, so the cache has to be marked stale
    // here.
    ++content_;
}

void Spline::SetPoints(std::vector<Vec3> points) {
    points_ = std::move(points);
    ++content_;
}

void Spline::SetPoint(int index, const Vec3& localPoint) {
    if (index < 0 || index >= PointCount()) return;
    points_[static_cast<size_t>(index)] = localPoint;
    ++content_;
}

void Spline::SetClosed(bool closed) {
    // An unchanged value must not bump content_, which would force a needless rebuild at the next
    // query.
    if (closed_ == closed) return;
    closed_ = closed;
    ++content_;
}

void Spline::SetSampleRate(int samplesPerSegment) {
    const int rate = std::clamp(samplesPerSegment, kMinSampleRate, kMaxSampleRate);
    if (rate == sampleRate_) return;
    sampleRate_ = rate;
    ++content_;
}

bool Spline::Stale() const {
    return !built_ || builtContent_ != content_ || builtPose_ != Node().PoseVersion();
}

void Spline::EnsureBuilt() const {
    // Const queries refresh the cache through this cast, so even a call such as Length() may
    // rewrite world_ and samples_.
    if (Stale()) const_cast<Spline*>(this)->Rebuild();
}

// Fills world_ before samples_, since SegmentPosition reads world_. It must use RawSegmentCount
// and SegmentPosition, not the public queries: those call EnsureBuilt, which would enter Rebuild
// again while the cache is still stale.
void Spline::Rebuild() {
    // Settings may have been written straight into the fields by scene data.
    sampleRate_ = std::clamp(sampleRate_, kMinSampleRate, kMaxSampleRate);
    const SceneNode& node = Node();
    const Mat4 toWorld = node.LocalToWorld();
    world_.clear();
    for (const Vec3& p : points_) {
        const Vec3 w = Vec3(toWorld * Vec4(p, 1));
        // Repeated points would give a zero-length segment with no direction.
        if (world_.empty() || glm::length(w - world_.back()) > kDuplicateEpsilon) world_.push_back(w);
    }
    // A closed curve adds its own last segment, so A, B, C, A is reduced to A, B, C. The size test
    // keeps at least two points.
    if (closed_ && world_.size() > 2 && glm::length(world_.front() - world_.back()) <= kDuplicateEpsilon)
        world_.pop_back();

    samples_.clear();
    const int segments = RawSegmentCount();
    if (segments > 0) {
        // One sample for the start plus sampleRate_ per segment: 3 segments at rate 16 make 49.
        samples_.reserve(static_cast<size_t>(segments * sampleRate_ + 1));
        float total = 0;
        Vec3 previous = SegmentPosition(0, 0, nullptr);
        samples_.push_back({0, 0});
        for (int s = 0; s < segments; ++s) {
            // Starts at 1 because t = 0 repeats the previous segment's end. At rate 16, k = 8 in
            // segment 2 stores u = 2.5.
            for (int k = 1; k <= sampleRate_; ++k) {
                const float t = static_cast<float>(k) / static_cast<float>(sampleRate_);
                const Vec3 p = SegmentPosition(s, t, nullptr);
                // Sums straight chords between samples, so a higher sample rate brings the total
                // closer to the true arc length.
                total += glm::length(p - previous);
                previous = p;
                samples_.push_back({static_cast<float>(s) + t, total});
            }
        }
    }
    builtContent_ = content_;
    builtPose_ = node.PoseVersion();
    built_ = true;
}

int Spline::RawSegmentCount() const {
    const int n = static_cast<int>(world_.size());
    if (n < 2) return 0;
    return closed_ ? n : n - 1;
}

int Spline::SegmentCount() const {
    EnsureBuilt();
    return RawSegmentCount();
}

// Needs at least two points on an open curve, because the mirrored ends read two neighbours;
// callers check the segment count first.
Vec3 Spline::WorldPoint(int i) const {
    const int n = static_cast<int>(world_.size());
    // The second modulo handles negative indices: with n = 4, i = -1 gives -1, then 3, the last
    // point.
    if (closed_) return world_[static_cast<size_t>(((i % n) + n) % n)];
    if (i < 0) return world_[0] * 2.0f - world_[1];  // mirror the second point about the first
    if (i >= n) return world_[static_cast<size_t>(n - 1)] * 2.0f - world_[static_cast<size_t>(n - 2)];
    return world_[static_cast<size_t>(i)];
}

// Segment s runs from p[1] to p[2]; p[0] and p[3] are neighbours that just shape the tangents.
void Spline::SegmentPoints(int segment, Vec3 p[4]) const {
    for (int k = 0; k < 4; ++k)
        p[k] = WorldPoint(segment - 1 + k);
}

// The derivative is taken with respect to t, not distance, so its length varies and callers
// normalise it. Pass null when it is not needed.
Vec3 Spline::SegmentPosition(int segment, float t, Vec3* derivative) const {
    Vec3 p[4];
    SegmentPoints(segment, p);
    const float d01 = KnotInterval(p[0], p[1]);
    const float d12 = KnotInterval(p[1], p[2]);
    const float d23 = KnotInterval(p[2], p[3]);
    // The centripetal segment as a cubic Hermite curve on t in [0, 1].
    const Vec3 m1 = ((p[1] - p[0]) / d01 - (p[2] - p[0]) / (d01 + d12) + (p[2] - p[1]) / d12) * d12;
    // The factor d12 converts the tangent from knot units to t, which crosses the whole interval
    // from 0 to 1.
    const Vec3 m2 = ((p[2] - p[1]) / d12 - (p[3] - p[1]) / (d12 + d23) + (p[3] - p[2]) / d23) * d12;
    const float t2 = t * t, t3 = t2 * t;
    if (derivative) {
        *derivative = (6 * t2 - 6 * t) * p[1] + (3 * t2 - 4 * t + 1) * m1 + (-6 * t2 + 6 * t) * p[2] +
                      (3 * t2 - 2 * t) * m2;
    }
    // At t = 0 the weights are 1, 0, 0, 0 and the result is p[1]; at t = 1 it is p[2].
    return (2 * t3 - 3 * t2 + 1) * p[1] + (t3 - 2 * t2 + t) * m1 + (-2 * t3 + 3 * t2) * p[2] + (t3 - t2) * m2;
}

Vec3 Spline::EvaluateParameter(float u) const {
    const int segments = SegmentCount();
    if (segments == 0) return world_.empty() ? Node().Position() : world_[0];
    u = std::clamp(u, 0.0f, static_cast<float>(segments));
    // The end of the curve belongs to the last segment: with 3 segments, u = 3 gives s = 2 and t =
    // 1.
    const int s = std::min(static_cast<int>(u), segments - 1);
    return SegmentPosition(s, u - static_cast<float>(s), nullptr);
}

float Spline::Length() const {
    EnsureBuilt();
    return samples_.empty() ? 0.0f : samples_.back().distance;
}

// Needs a non-empty table, which MakeSample ensures by testing the segment count. Between samples
// (u 2.0, distance 10) and (u 2.5, distance 12), distance 11 gives k = 0.5 and u = 2.25.
float Spline::ParameterAt(float distance) const {
    // First sample at or beyond the distance, then interpolate the parameter within the step.
    auto it = std::lower_bound(samples_.begin(), samples_.end(), distance,
                               [](const Sample& s, float d) { return s.distance < d; });
    if (it == samples_.begin()) return samples_.front().u;
    if (it == samples_.end()) return samples_.back().u;
    const Sample& b = *it;
    const Sample& a = *(it - 1);
    const float span = b.distance - a.distance;
    const float k = span > 0 ? (distance - a.distance) / span : 0.0f;
    return a.u + (b.u - a.u) * k;
}

// Expects a distance already wrapped or clamped by Evaluate. With fewer than two distinct points
// it falls back to the single point, or the node's position, facing the node's forward direction.
SplineSample Spline::MakeSample(float distance) const {
    SplineSample out;
    const int segments = SegmentCount();
    const float length = Length();
    if (segments == 0) {
        out.position = world_.empty() ? Node().Position() : world_[0];
        out.tangent = SafeNormalize(Node().Forward(), Vec3(0, 0, 1));
    } else {
        const float u = ParameterAt(distance);
        const int s = std::min(static_cast<int>(u), segments - 1);
        Vec3 derivative;
        out.position = SegmentPosition(s, u - static_cast<float>(s), &derivative);
        // Where the derivative vanishes the direction comes from the segment's chord, and from +z
        // if that is zero too.
        out.tangent =
            SafeNormalize(derivative, SafeNormalize(WorldPoint(s + 1) - WorldPoint(s), Vec3(0, 0, 1)));
    }
    out.rotation = LookRotation(out.tangent, Vec3(0, 1, 0));
    out.up = out.rotation * Vec3(0, 1, 0);
    out.distance = distance;
    out.fraction = length > 0 ? (distance >= length ? 1.0f : distance / length) : 0.0f;
    return out;
}

SplineSample Spline::Evaluate(float distance) const {
    const float length = Length();
    if (closed_ && length > 0) {
        // fmod keeps the sign, hence the correction: on a length of 10, -3 becomes 7, 12 becomes 2
        // and exactly 10 becomes 0.
        distance = std::fmod(distance, length);
        if (distance < 0) distance += length;
    } else {
        distance = std::clamp(distance, 0.0f, length);
    }
    // NaN passes through both fmod and clamp, so it is replaced here, before the table search.
    if (std::isnan(distance)) distance = 0;
    return MakeSample(distance);
}

SplineSample Spline::EvaluateAtFraction(float fraction) const {
    if (std::isnan(fraction)) fraction = 0;
    const float length = Length();
    if (!closed_) fraction = std::clamp(fraction, 0.0f, 1.0f);
    // The exact end, not length * 1.0f rounded below it.
    return Evaluate(fraction >= 1.0f && !closed_ ? length : fraction * length);
}

// Tests every chord between neighbouring samples, so the cost grows with segments times sample
// rate, and the precision depends on the sample spacing. On a tie the earlier distance wins.
float Spline::Project(const Vec3& worldPoint) const {
    EnsureBuilt();
    if (samples_.size() < 2) return 0;
    float bestDistance = 0;
    float bestSq = std::numeric_limits<float>::max();
    Vec3 a = EvaluateParameter(samples_[0].u);
    for (size_t i = 1; i < samples_.size(); ++i) {
        const Vec3 b = EvaluateParameter(samples_[i].u);
        const Vec3 ab = b - a;
        const float lenSq = glm::dot(ab, ab);
        const float k = lenSq > 0 ? std::clamp(glm::dot(worldPoint - a, ab) / lenSq, 0.0f, 1.0f) : 0.0f;
        const Vec3 closest = a + ab * k;
        const float dSq = glm::dot(worldPoint - closest, worldPoint - closest);
        if (dSq < bestSq) {
            bestSq = dSq;
            bestDistance = samples_[i - 1].distance + (samples_[i].distance - samples_[i - 1].distance) * k;
        }
        a = b;
    }
    return bestDistance;
}

// ---- SplineFollower ----

void SplineFollower::Fields(FieldVisitor& v) {
    v("spline", spline_);
    v("follow", follow);
    v("followSpeed", followSpeed);
    v("automaticStartPosition", automaticStartPosition);
    v("applyRotation", applyRotation);
    v("motionOffset", motionOffset);
}

void SplineFollower::SetSpline(Spline* spline, bool restart) {
    Spline* current = spline_.Get();
    // Taken from the old spline before the swap, so Fraction() still has an answer when the new
    // spline is null.
    if (current) lastFraction_ = Fraction();
    spline_ = spline;
    if (!spline) return;
    if (restart) {
        SetDistance(0, false);
    } else if (placed_ && spline != current) {
        SetDistance(distance_, false);  // clamps to the new length
    }
}

void SplineFollower::Rebuild() {
    if (Spline* s = spline_.Get()) s->Rebuild();
}

float SplineFollower::Fraction() const {
    const Spline* s = spline_.Get();
    if (!s) return lastFraction_;
    // Calling Length() first also refreshes a stale spline. The finished_ test must precede the
    // zero-length test to keep a finished follower at 1.
    const float length = s->Length();
    // A follower that reached the end stays at the end, even if the curve shrinks to a point.
    if (finished_) return 1.0f;
    if (length <= 0) return 0;
    if (distance_ >= length) return 1.0f;
    return std::clamp(distance_ / length, 0.0f, 1.0f);
}

void SplineFollower::SetDistance(float distance, bool fireEvents) {
    if (std::isnan(distance)) distance = 0;
    Spline* s = spline_.Get();
    // Marks an explicit position, so Start and Update do not replace it through Place. Without a
    // spline the distance is kept, and SetSpline clamps it when one arrives.
    placed_ = true;
    if (!s) {
        distance_ = std::max(distance, 0.0f);
        return;
    }
    const float length = s->Length();
    distance_ = std::clamp(distance, 0.0f, length);
    if (length > 0 && distance_ >= length)
        ReachEnd(fireEvents);
    else
        finished_ = false;
    // Must follow the end check, because Fraction() reads finished_. An inactive follower records
    // its distance but leaves the node alone.
    lastFraction_ = Fraction();
    if (IsActiveAndEnabled()) ApplyPose();
}

void SplineFollower::SetFraction(float fraction, bool fireEvents) {
    Spline* s = spline_.Get();
    if (!s) return;
    fraction = std::clamp(std::isnan(fraction) ? 0.0f : fraction, 0.0f, 1.0f);
    const float length = s->Length();
    // Uses the exact length for 1, so rounding cannot leave the follower just short of the end
    // test in SetDistance.
    SetDistance(fraction >= 1.0f ? length : fraction * length, fireEvents);
}

void SplineFollower::ReachEnd(bool fireEvents) {
    if (finished_) return;
    // Set before the callbacks run, so one that moves the follower to the end again returns at the
    // test above instead of recursing.
    finished_ = true;
    if (!fireEvents) return;
    auto callbacks = onEndReached;  // a callback may add or remove callbacks
    for (auto& cb : callbacks)
        if (cb) cb();
}

void SplineFollower::Place() {
    Spline* s = spline_.Get();
    if (!s) return;
    const float d = automaticStartPosition ? 0.0f : s->Project(Node().Position());
    SetDistance(d, false);
}

void SplineFollower::Start() {
    if (spline_ && !placed_) Place();
}

void SplineFollower::Update() {
    Spline* s = spline_.Get();
    if (!s) return;
    // Covers a spline that was assigned after Start had already run.
    if (!placed_) Place();
    const float length = s->Length();
    if (distance_ < length) finished_ = false;  // the spline may have grown
    if (follow && followSpeed != 0) {
        // A speed of 2 over a 0.5 second frame adds 1 unit. Overshoot is cut to the length, and
        // running backwards stops at 0.
        const float d = distance_ + followSpeed * GetWorld().GetClock().deltaTime;
        if (d >= length) {
            distance_ = length;
            if (length > 0) ReachEnd(true);
        } else {
            distance_ = std::max(d, 0.0f);
        }
        lastFraction_ = Fraction();
    }
    // Runs even when follow is off, so the node keeps up with a spline that moves. It reads
    // spline_ again, since an end callback may have changed it.
    ApplyPose();
}

void SplineFollower::ApplyPose() {
    Spline* s = spline_.Get();
    if (!s) return;
    const SplineSample sample = s->Evaluate(distance_);
    const Vec3 position = sample.position + sample.rotation * motionOffset;
    SceneNode& node = Node();
    if (applyRotation)
        node.SetPositionAndRotation(position, sample.rotation);
    else
        node.SetPosition(position);
}

}  // namespace engine
