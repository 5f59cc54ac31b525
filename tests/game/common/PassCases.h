#pragma once
// Where a component acting in one pass (0 frame, 1 late frame, 2 physics step) shows a change
// made by an earlier Update: to a later Update of the same frame, and at the end of the frame.

namespace Vellicor::testing {

struct PassCase {
    const char* loopType;
    bool seenByLaterUpdate;
    bool seenAtFrameEnd;
};
inline constexpr PassCase kPassCases[] = {
    {"Frame", true, true}, {"LateFrame", false, true}, {"PhysicsStep", false, false}};

}  // namespace Vellicor::testing
