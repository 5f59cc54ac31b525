/*
 * Turns a distance along a curve, plus sideways and upward offsets, into a node's position and, if
 * asked, its rotation. Placement runs on waking and again when Place is called, so changing a
 * field alone moves nothing. SampleExtended stands apart: Place evaluates the curve directly.
 */
#include "engine/spline/SplinePlacement.h"

#include <cstdio>
#include <string>

#include "engine/core/FieldVisitor.h"
#include "engine/core/Log.h"
#include "engine/core/Math.h"
#include "engine/core/SceneObject.h"
#include "engine/spline/Spline.h"

namespace engine {

namespace {

std::string Metres(float value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", static_cast<double>(value));
    return text;
}

}  // namespace

SplineSample SampleExtended(const Spline& spline, float distance) {
    const float length = spline.Length();
    if (spline.Closed() || (distance >= 0 && distance <= length)) return spline.Evaluate(distance);
    const float end = distance < 0 ? 0 : length;
    SplineSample sample = spline.Evaluate(end);
    // The offset is signed: on an open 10 m spline, 12 samples the end and goes 2 forward, while
    // -3 samples the start and goes 3 back.
    sample.position += sample.tangent * (distance - end);
    sample.distance = distance;
    return sample;
}

// ---- SplinePlacement ----

void SplinePlacement::Fields(FieldVisitor& v) {
    v("spline", spline);
    v("distance", distance);
    v("fromEnd", fromEnd);
    v("lane", lane);
    v("height", height);
    v("turn", turn);
    v("alongCurve", alongCurve);
}

Spline* SplinePlacement::GetSpline() const {
    if (Spline* s = spline.Get()) return s;
    return Object().GetComponentInParent<Spline>(true);
}

void SplinePlacement::Awake() {
    Place();
}

void SplinePlacement::Place() {
    const Spline* curve = GetSpline();
    if (!curve) {
        Log::Error(MessagePrefix() +
                   "no spline to stand on (set spline or place it under one); left where it is");
        return;
    }
    const float length = curve->Length();
    const float at = fromEnd ? length - distance : distance;
    // Only reports; placement still goes ahead. On a 10 m curve, 10.0005 passes as rounding and
    // 10.01 is logged.
    if (!curve->Closed() && (at < -1e-3f || at > length + 1e-3f))
        Log::Error(MessagePrefix() + "distance " + Metres(distance) + (fromEnd ? " from the end" : "") +
                   " is past the end of its spline (" + Metres(length) + " m long)");
    const SplineSample s = curve->Evaluate(at);
    // Offsets are rotated by the curve's own rotation, without `turn`, so turning the node never
    // shifts it.
    const Vec3 position = s.position + s.rotation * Vec3(lane, height, 0);
    SceneNode& node = Node();
    if (alongCurve)
        node.SetPositionAndRotation(position, s.rotation * EulerToQuat({0, turn, 0}));
    else
        node.SetPosition(position);
}

}  // namespace engine
