#pragma once
// The primary pointer (touch or mouse), the movement axes and keys. Raw events are fed in by
// the window, a script or a test; the world samples them once at the start of each frame.

#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "engine/core/Types.h"

namespace engine {

struct InputEvent {
    enum class Kind { Press, Move, Release, KeyDown, KeyUp, Screen };
    double time = 0;  // seconds of real time from the start of the run
    Kind kind = Kind::Move;
    Vec2 position{0, 0};
    double duration = 0;  // a Move glides over this many seconds
    std::string key;
    int width = 0, height = 0;  // a Screen event: the screen's size from then on
};

// A timeline of pointer and key events, e.g. read from a file for headless runs.
class InputScript {
  public:
    std::vector<InputEvent> events;  // sorted by time
    // Parses JSON: [{"t":0.5,"press":[540,900]}, {"t":0.6,"move":[600,900],"duration":0.2},
    // {"t":0.9,"release":true}, {"t":1,"key":"A","down":true}] (docs/content.md has the
    // format). Checked as strictly as content: on a fault returns false, keeps no events and
    // fills error with the event's location ("/3/press: ...").
    bool Parse(std::string_view text, std::string& error);
    // A regular file within the size limit; error starts with the path.
    bool LoadFile(const std::string& path, std::string& error);
    // The screen size the timeline was recorded on, if it says: its first Screen event.
    const InputEvent* FirstScreen() const;
};

class Input {
  public:
    // Raw feed.
    void PressPointer(const Vec2& position);
    void MovePointer(const Vec2& position);
    void ReleasePointer();
    void PressKey(std::string_view key);
    void ReleaseKey(std::string_view key);
    void SetScript(InputScript script);
    bool ScriptFinished() const { return scriptCursor_ >= script_.events.size() && !gliding_; }

    // Sampled state of the current frame.
    bool PointerDown() const { return down_; }
    bool PointerHeld() const { return held_; }
    bool PointerUp() const { return up_; }
    Vec2 PointerPosition() const { return position_; }
    Vec2 PointerDelta() const { return delta_; }
    // "Mouse X" / "Mouse Y": pointer movement this frame in pixels times the sensitivity.
    float GetAxis(std::string_view name) const;
    bool KeyDown(std::string_view key) const { return keysDown_.count(std::string(key)) > 0; }
    bool KeyHeld(std::string_view key) const { return keysHeld_.count(std::string(key)) > 0; }
    bool KeyUp(std::string_view key) const { return keysUp_.count(std::string(key)) > 0; }

    float sensitivity = 0.1f;

    // Called by the world at the start of the frame.
    void Sample(double realTime);

    // Recording: every event applied from now on (fed in, or from the script), stamped with the
    // real time of the frame that samples it, so the timeline replays to the same frames.
    void StartRecording();
    void StopRecording() { recording_ = false; }
    bool IsRecording() const { return recording_; }
    size_t RecordedCount() const { return recorded_.size(); }
    // The recording as a timeline in the format InputScript reads.
    std::string RecordedTimeline() const;
    // The screen's size as the frame about to be sampled sees it; recorded when it differs from
    // the last one recorded, so a timeline starts with its screen and follows every resize.
    void RecordScreen(int width, int height);
    // Called when a timeline's Screen event comes due (a headless replay resizes the screen).
    std::function<void(int width, int height)> onScreen;

  private:
    void ApplyScript(double realTime);
    // The event recorded, for the caller to complete, or null when not recording.
    InputEvent* Record(InputEvent::Kind kind, const Vec2& position, std::string_view key = {});

    // Raw, between samples.
    bool rawHeld_ = false;
    bool pressedSinceSample_ = false;
    bool releasedSinceSample_ = false;
    Vec2 rawPosition_{0, 0};
    std::unordered_set<std::string> rawKeys_, keysPressedSinceSample_, keysReleasedSinceSample_;

    // Sampled.
    bool down_ = false, held_ = false, up_ = false;
    Vec2 position_{0, 0}, delta_{0, 0}, lastSampledPosition_{0, 0};
    std::unordered_set<std::string> keysDown_, keysHeld_, keysUp_;

    InputScript script_;
    size_t scriptCursor_ = 0;
    bool gliding_ = false;
    Vec2 glideFrom_{0, 0}, glideTo_{0, 0};
    double glideStart_ = 0, glideDuration_ = 0;

    bool recording_ = false;
    int recordedWidth_ = 0, recordedHeight_ = 0;
    std::vector<InputEvent> unsampled_;  // recorded, waiting for the sample that applies them
    std::vector<InputEvent> recorded_;
};

}  // namespace engine
