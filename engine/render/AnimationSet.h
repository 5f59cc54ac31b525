#pragma once
// Short keyframed clips for an Animator, as a data asset: per state, one motion or several
// blended by a float parameter, each a list of tracks that key the local position and rotation
// of a node below the animator, named by its path of child names ("Hips/LegL").
//
//   {"type": "AnimationSet", "fields": {"states": [
//     {"name": "Walk", "blendParameter": "WalkBlend", "motions": [
//       {"threshold": 0, "length": 0.8, "tracks": [
//         {"bone": "LegL", "times": [0, 0.4, 0.8], "rotations": [[30, 0, 0], [-30, 0, 0], [30, 0, 0]]}]},
//       {"threshold": 3, "length": 0.6, "tracks": [...]}]},
//     {"name": "Attack", "loop": false, "motions": [...]}]}}
//
// `positions` and `rotations` (Euler degrees) run parallel to `times` (seconds from the
// motion's start, ascending); either may be left out. Between keys positions are interpolated
// linearly and rotations spherically; before the first key and after the last the end key holds.

#include <string>
#include <string_view>
#include <vector>

#include "engine/core/DataAsset.h"
#include "engine/core/Types.h"

namespace engine {

class AnimationSet : public DataAsset {
    ENGINE_DATA_ASSET(AnimationSet, "AnimationSet")
  public:
    static constexpr size_t kMaxKeys = 256;
    static constexpr size_t kMaxTracks = 64;

    struct Track {
        std::string bone;
        std::vector<float> times;
        std::vector<Vec3> positions;
        std::vector<Vec3> rotations;
        void Fields(FieldVisitor& v);
    };
    struct Motion {
        float threshold = 0;
        float length = 1;  // seconds
        std::vector<Track> tracks;
        void Fields(FieldVisitor& v);
    };
    struct State {
        std::string name;
        bool loop = true;
        float fade = 0.15f;  // seconds of cross-fade from the state before
        std::string blendParameter;
        std::vector<Motion> motions;  // ascending thresholds when blended
        void Fields(FieldVisitor& v);
    };

    std::vector<State> states;

    void Fields(FieldVisitor& v) override;
    const State* Find(std::string_view name) const;

    // What a track says about its node at time t (seconds into the motion).
    static bool SamplePosition(const Track& track, float t, Vec3& out);
    static bool SampleRotation(const Track& track, float t, Quat& out);
};

}  // namespace engine
