/*
 * Loads animation states and samples their bone tracks at a given time. A state holds motions
 * ordered by blend threshold, and a motion holds one track of keys per bone. The Fields methods
 * check the data as it is read, and sampling relies on those checks: Locate needs at least one key
 * time in ascending order, and the samplers index positions and rotations with the indices it
 * finds in times.
 */
#include "engine/render/AnimationSet.h"

#include <algorithm>
#include <cmath>

#include "engine/core/FieldVisitor.h"
#include "engine/core/Math.h"

namespace engine {

namespace {

// The key pair around t and the share of the way from the first to the second.
void Locate(const std::vector<float>& times, float t, size_t& i, size_t& j, float& w) {
    // Before the first key and after the last the pose is held, not extrapolated or looped.
    if (t <= times.front()) {
        i = j = 0;
        w = 0;
        return;
    }
    if (t >= times.back()) {
        i = j = times.size() - 1;
        w = 0;
        return;
    }
    // upper_bound finds the first key later than t: times 0, 1, 3 and t = 2 give j = 2, i = 1 and
    // w = 0.5. Where two keys share a time, the later one wins from that time on, which makes a
    // jump.
    j = static_cast<size_t>(std::upper_bound(times.begin(), times.end(), t) - times.begin());
    i = j - 1;
    const float span = times[j] - times[i];
    w = span > 0 ? (t - times[i]) / span : 0.0f;
}

}  // namespace

void AnimationSet::Track::Fields(FieldVisitor& v) {
    v("bone", bone);
    v("times", times);
    v("positions", positions);
    v("rotations", rotations);
    // The checks apply to reading alone, and an earlier failure is left as it is.
    if (!v.IsReading() || v.Failed()) return;
    // The order matters: the last test calls front() and back(), which need the list to be
    // non-empty.
    if (bone.empty())
        v.Fail("a track needs the path of its bone");
    else if (times.empty() || times.size() > kMaxKeys)
        v.Fail("a track needs 1 to 256 key times");
    else if (!positions.empty() && positions.size() != times.size())
        v.Fail("positions must have one entry per key time");
    else if (!rotations.empty() && rotations.size() != times.size())
        v.Fail("rotations must have one entry per key time");
    else if (!std::is_sorted(times.begin(), times.end()) || !std::isfinite(times.front()) ||
             !std::isfinite(times.back()))
        v.Fail("key times must be finite and ascending");
}

void AnimationSet::Motion::Fields(FieldVisitor& v) {
    v("threshold", threshold);
    v("length", length);
    v("tracks", tracks);
    if (!v.IsReading() || v.Failed()) return;
    if (!(length > 0) || !std::isfinite(length))
        v.Fail("a motion's length must be a positive number of seconds");
    else if (tracks.size() > kMaxTracks)
        v.Fail("a motion has at most 64 tracks");
}

void AnimationSet::State::Fields(FieldVisitor& v) {
    v("name", name);
    v("loop", loop);
    v("fade", fade);
    v("blendParameter", blendParameter);
    v("motions", motions);
    if (!v.IsReading() || v.Failed()) return;
    if (name.empty())
        v.Fail("a state needs a name");
    else if (motions.empty())
        v.Fail("a state needs at least one motion");
    else if (!(fade >= 0) || !std::isfinite(fade))
        v.Fail("fade must be 0 or more seconds");
    else
        for (size_t i = 1; i < motions.size(); ++i)
            if (motions[i].threshold <= motions[i - 1].threshold) {
                v.Fail("blended motions need ascending thresholds");
                break;
            }
}

void AnimationSet::Fields(FieldVisitor& v) {
    v("states", states);
}

// If two states share a name, the first is found. The pointer leads into `states` and is invalid
// once that vector reallocates.
const AnimationSet::State* AnimationSet::Find(std::string_view name) const {
    for (const State& s : states)
        if (s.name == name) return &s;
    return nullptr;
}

// False means the track has no position keys; `out` is then untouched, so the caller's value
// stands.
bool AnimationSet::SamplePosition(const Track& track, float t, Vec3& out) {
    if (track.positions.empty()) return false;
    size_t i, j;
    float w;
    Locate(track.times, t, i, j, w);
    out = track.positions[i] + (track.positions[j] - track.positions[i]) * w;
    return true;
}

bool AnimationSet::SampleRotation(const Track& track, float t, Quat& out) {
    if (track.rotations.empty()) return false;
    size_t i, j;
    float w;
    Locate(track.times, t, i, j, w);
    // Keys are Euler angles, but the blend runs between quaternions, so it takes the shorter way
    // round even where the angles differ by more than half a turn.
    out = glm::slerp(EulerToQuat(track.rotations[i]), EulerToQuat(track.rotations[j]), w);
    return true;
}

}  // namespace engine
