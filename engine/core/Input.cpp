/*
 * Turns a JSON timeline into time-sorted input events, replays them, and condenses raw pointer and
 * key calls into one state per frame. Parse checks events through TimelineReader, and SetScript
 * hands them to Input. Sample first plays the due events through the same press, move and release
 * methods that live input calls, then latches the edges gathered since the previous sample. Those
 * methods also call Record, whose events wait in unsampled_ until Sample stamps them with the
 * frame's time. RecordedTimeline prints the stamped events in the form Parse reads.
 */
#include "engine/core/Input.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <limits>
#include <nlohmann/json.hpp>

#include "engine/core/JsonText.h"
#include "engine/core/Limits.h"
#include "engine/core/Log.h"

namespace engine {

namespace {

using Json = nlohmann::json;

// A number a float can hold: 1e308 or a NaN are refused, not turned into inf or nan.
bool FloatNumber(const Json& j) {
    if (!j.is_number()) return false;
    const double v = j.get<double>();
    // Compared as a double, before any narrowing: 1e39 is finite here but above the float maximum
    // of about 3.4e38, so it is refused.
    return std::isfinite(v) && std::fabs(v) <= std::numeric_limits<float>::max();
}

// The fault text in Event spells this number out, so the two have to change together.
constexpr int64_t kMaxScreenSide = 16384;

class TimelineReader {
  public:
    std::string error;

    bool Fail(const std::string& pointer, const std::string& fault) {
        error = pointer.empty() ? fault : pointer + ": " + fault;
        return false;
    }

    // index is the place in the file, before Parse sorts by time. On false, ev may be half filled,
    // and Parse drops it.
    bool Event(const Json& e, size_t index, InputEvent& ev) {
        std::string at(1, '/');
        at += std::to_string(index);
        if (!e.is_object()) return Fail(at, "expected an event object, got " + ShowJson(e, 40));
        static const char* kKinds[] = {"press", "move", "release", "key", "screen"};
        const char* kind = nullptr;
        // Keys are checked before values, so a misspelt key is reported ahead of a bad time.
        // Objects iterate in key order: press with move is reported as "move" and "press".
        for (auto it = e.begin(); it != e.end(); ++it) {
            const std::string& k = it.key();
            const auto named = std::find(std::begin(kKinds), std::end(kKinds), k);
            if (named != std::end(kKinds)) {
                if (kind)
                    return Fail(
                        at,
                        std::string("an event is one of press, move, release, key or screen; this one has "
                                    "both \"") +
                            kind + "\" and \"" + k + "\"");
                kind = *named;
            } else if (k != "t" && k != "duration" && k != "down") {
                return Fail(
                    at + "/" + Log::Printable(k, 60),
                    "unknown key (an event has t and one of press, move, release, key or screen; a move may "
                    "have duration, a key event needs down)");
            }
        }
        auto t = e.find("t");
        if (t == e.end()) return Fail(at, "needs \"t\", the time in seconds");
        if (!t->is_number() || !std::isfinite(t->get<double>()) || t->get<double>() < 0)
            return Fail(at + "/t", "expected a time in seconds (0 or more), got " + ShowJson(*t, 40));
        ev.time = t->get<double>();
        // Has to come before the location is built, since adding a null char pointer to a string
        // is undefined.
        if (!kind) return Fail(at, "needs one of \"press\", \"move\", \"release\", \"key\" or \"screen\"");
        const std::string where = at + "/" + kind;
        // The const operator[] needs a key that exists; the loop above found this one.
        const Json& v = e[kind];
        const std::string kindName = kind;
        if (e.contains("duration") && kindName != "move")
            return Fail(at + "/duration", "only a move has a duration");
        if (e.contains("down") && kindName != "key")
            return Fail(at + "/down", "only a key event has \"down\"");
        if (kindName == "press" || kindName == "move") {
            ev.kind = kindName == "press" ? InputEvent::Kind::Press : InputEvent::Kind::Move;
            if (!v.is_array() || v.size() != 2)
                return Fail(where, "expected a screen point [x, y] in pixels, got " + ShowJson(v, 40));
            for (size_t i = 0; i < 2; ++i)
                if (!FloatNumber(v[i]))
                    return Fail(
                        where + "/" + std::to_string(i),
                        "expected a number of pixels within the range of a float, got " + ShowJson(v[i], 40));
            ev.position = {v[0].get<float>(), v[1].get<float>()};
            if (auto d = e.find("duration"); d != e.end()) {
                if (!d->is_number() || !std::isfinite(d->get<double>()) || d->get<double>() < 0)
                    return Fail(at + "/duration",
                                "expected a number of seconds (0 or more), got " + ShowJson(*d, 40));
                ev.duration = d->get<double>();
            }
        } else if (kindName == "screen") {
            ev.kind = InputEvent::Kind::Screen;
            if (!v.is_array() || v.size() != 2)
                return Fail(where,
                            "expected a screen size [width, height] in pixels, got " + ShowJson(v, 40));
            int size[2] = {0, 0};
            for (size_t i = 0; i < 2; ++i) {
                // 1080.0 is refused, being stored as a float. An unsigned value too big for
                // int64_t turns negative in the conversion, 18446744073709551615 into -1, and so
                // fails the lower bound.
                if (!v[i].is_number_integer() || v[i].get<int64_t>() < 1 ||
                    v[i].get<int64_t>() > kMaxScreenSide)
                    return Fail(
                        where + "/" + std::to_string(i),
                        "expected a whole number of pixels from 1 to 16384, got " + ShowJson(v[i], 40));
                size[i] = static_cast<int>(v[i].get<int64_t>());
            }
            ev.width = size[0];
            ev.height = size[1];
        } else if (kindName == "release") {
            if (!v.is_boolean() || !v.get<bool>())
                return Fail(where, "expected true, got " + ShowJson(v, 40));
            ev.kind = InputEvent::Kind::Release;
        } else {
            if (!v.is_string() || v.get<std::string>().empty() || v.get<std::string>().size() > 64)
                return Fail(where, "expected a key name (a text of 1 to 64 bytes), got " + ShowJson(v, 40));
            ev.key = v.get<std::string>();
            auto down = e.find("down");
            if (down == e.end())
                return Fail(at, "a key event needs \"down\": true (pressed) or false (released)");
            if (!down->is_boolean())
                return Fail(at + "/down", "expected true or false, got " + ShowJson(*down, 40));
            ev.kind = down->get<bool>() ? InputEvent::Kind::KeyDown : InputEvent::Kind::KeyUp;
        }
        return true;
    }
};

}  // namespace

bool InputScript::Parse(std::string_view text, std::string& error) {
    // Cleared up front and filled only at the end from a local list, so a fault at the tenth event
    // does not leave the first nine behind.
    events.clear();
    Json doc;
    std::string fault;
    if (!ParseJsonText(text, doc, fault)) {
        error = fault;
        return false;
    }
    if (!doc.is_array()) {
        error = "expected an array of events, got " + ShowJson(doc, 40);
        return false;
    }
    if (doc.size() > limits::kMaxTimelineEvents) {
        error = std::to_string(doc.size()) + " events, past the limit of " +
                std::to_string(limits::kMaxTimelineEvents);
        return false;
    }
    TimelineReader reader;
    std::vector<InputEvent> read;
    read.reserve(doc.size());
    for (size_t i = 0; i < doc.size(); ++i) {
        InputEvent ev;
        if (!reader.Event(doc[i], i, ev)) {
            error = reader.error;
            return false;
        }
        read.push_back(std::move(ev));
    }
    // Stable, because events with equal times must keep their file order: a press and a release
    // both at 0.5 could otherwise swap.
    std::stable_sort(read.begin(), read.end(),
                     [](const InputEvent& a, const InputEvent& b) { return a.time < b.time; });
    events = std::move(read);
    return true;
}

const InputEvent* InputScript::FirstScreen() const {
    for (const InputEvent& e : events)
        if (e.kind == InputEvent::Kind::Screen) return &e;
    return nullptr;
}

// A file that cannot be read returns before Parse, so events stay as they were; one that fails to
// parse leaves them empty.
bool InputScript::LoadFile(const std::string& path, std::string& error) {
    std::string text, fault;
    const std::string shown = Log::Printable(path, 300);
    if (!ReadLimitedFile(path, text, fault)) {
        error = shown + ": " + fault;
        return false;
    }
    if (!Parse(text, fault)) {
        error = shown + ": " + fault;
        return false;
    }
    return true;
}

void Input::PressPointer(const Vec2& position) {
    Record(InputEvent::Kind::Press, position);
    rawPosition_ = position;
    // A second press while held moves the pointer but is no new edge. The flag stays set until
    // Sample, so a tap that ends before the next frame is still seen.
    if (!rawHeld_) pressedSinceSample_ = true;
    rawHeld_ = true;
}

void Input::MovePointer(const Vec2& position) {
    Record(InputEvent::Kind::Move, position);
    rawPosition_ = position;
}

void Input::ReleasePointer() {
    Record(InputEvent::Kind::Release, rawPosition_);
    if (rawHeld_) releasedSinceSample_ = true;
    rawHeld_ = false;
}

void Input::PressKey(std::string_view key) {
    Record(InputEvent::Kind::KeyDown, rawPosition_, key);
    std::string k(key);
    if (!rawKeys_.count(k)) keysPressedSinceSample_.insert(k);
    rawKeys_.insert(k);
}

void Input::ReleaseKey(std::string_view key) {
    Record(InputEvent::Kind::KeyUp, rawPosition_, key);
    std::string k(key);
    // erase returns 0 for a key that was not held, and such a release gives no KeyUp.
    if (rawKeys_.erase(k)) keysReleasedSinceSample_.insert(k);
}

// The events must be sorted by time, as Parse leaves them, because ApplyScript stops at the first
// not yet due.
void Input::SetScript(InputScript script) {
    script_ = std::move(script);
    scriptCursor_ = 0;
    gliding_ = false;
}

float Input::GetAxis(std::string_view name) const {
    if (name == "Mouse X") return delta_.x * sensitivity;
    if (name == "Mouse Y") return delta_.y * sensitivity;
    return 0;
}

// Moves a running glide on first, then plays the events due, so an event of this frame finds the
// pointer where the glide has brought it.
void Input::ApplyScript(double realTime) {
    if (gliding_) {
        // A glide from x 540 to 600 that starts at 0.6 and lasts 0.2 is halfway at 0.7, giving
        // 570. The cap at 1 makes a late frame land on the target instead of past it.
        const double t = glideDuration_ > 0 ? std::min(1.0, (realTime - glideStart_) / glideDuration_) : 1.0;
        MovePointer(glideFrom_ + (glideTo_ - glideFrom_) * static_cast<float>(t));
        if (t >= 1.0) gliding_ = false;
    }
    // The margin plays an event at 0.5 even when rounding has left the frame's time a hair below
    // it.
    while (scriptCursor_ < script_.events.size() && script_.events[scriptCursor_].time <= realTime + 1e-6) {
        const InputEvent& e = script_.events[scriptCursor_++];
        switch (e.kind) {
            case InputEvent::Kind::Press:
                PressPointer(e.position);
                break;
            case InputEvent::Kind::Move:
                if (e.duration > 0) {
                    // Only sets the glide up; the pointer first moves on the next call. Counting
                    // from e.time rather than realTime keeps a late frame from delaying the
                    // glide's end. A glide still running is replaced, starting from where it got
                    // to.
                    gliding_ = true;
                    glideFrom_ = rawPosition_;
                    glideTo_ = e.position;
                    glideStart_ = e.time;
                    glideDuration_ = e.duration;
                } else {
                    gliding_ = false;
                    MovePointer(e.position);
                }
                break;
            case InputEvent::Kind::Release:
                ReleasePointer();
                break;
            case InputEvent::Kind::KeyDown:
                PressKey(e.key);
                break;
            case InputEvent::Kind::KeyUp:
                ReleaseKey(e.key);
                break;
            case InputEvent::Kind::Screen:
                if (onScreen) onScreen(e.width, e.height);
                break;
        }
    }
}

void Input::Sample(double realTime) {
    ApplyScript(realTime);
    for (InputEvent& e : unsampled_) {
        // Events of one frame share one time, and the stable sort in Parse keeps their order on
        // replay. A glide is recorded as the single moves it made, without a duration.
        e.time = realTime;
        recorded_.push_back(std::move(e));
    }
    unsampled_.clear();
    down_ = pressedSinceSample_;
    up_ = releasedSinceSample_;
    // A tap that starts and ends between two samples reads as down, held and up in the same frame,
    // and as none of them in the next.
    held_ = rawHeld_ || (down_ && up_);
    // A press starts a drag from where the finger lands, not from the last position.
    if (down_) lastSampledPosition_ = rawPosition_;
    position_ = rawPosition_;
    // up_ keeps the movement of the frame in which the pointer is let go; movement with nothing
    // pressed gives zero.
    delta_ = (held_ || up_) ? position_ - lastSampledPosition_ : Vec2(0, 0);
    lastSampledPosition_ = position_;
    pressedSinceSample_ = releasedSinceSample_ = false;

    // Most frames no key is touched: then nothing is copied or cleared.
    if (!keysDown_.empty() || !keysPressedSinceSample_.empty()) {
        // Last frame's set is swapped out and emptied, so an edge lasts one frame even when no new
        // key follows.
        keysDown_.swap(keysPressedSinceSample_);
        keysPressedSinceSample_.clear();
    }
    if (!keysUp_.empty() || !keysReleasedSinceSample_.empty()) {
        keysUp_.swap(keysReleasedSinceSample_);
        keysReleasedSinceSample_.clear();
    }
    if (!keysHeld_.empty() || !rawKeys_.empty()) keysHeld_ = rawKeys_;
}

}  // namespace engine

namespace engine {

void Input::StartRecording() {
    recording_ = true;
    unsampled_.clear();
    recorded_.clear();
    // Zero differs from a real screen size, so the next RecordScreen records the screen even if it
    // has not changed.
    recordedWidth_ = recordedHeight_ = 0;
}

void Input::RecordScreen(int width, int height) {
    if (!recording_ || (width == recordedWidth_ && height == recordedHeight_)) return;
    recordedWidth_ = width;
    recordedHeight_ = height;
    // The pointer leads into unsampled_ and holds only until the next event is added, so the size
    // is filled in at once.
    if (InputEvent* e = Record(InputEvent::Kind::Screen, {0, 0})) {
        e->width = width;
        e->height = height;
    }
}

InputEvent* Input::Record(InputEvent::Kind kind, const Vec2& position, std::string_view key) {
    if (!recording_) return nullptr;
    // Events still waiting for a sample count too. Those recorded so far are kept when the limit
    // stops the recording.
    if (recorded_.size() + unsampled_.size() >= limits::kMaxTimelineEvents) {
        // A timeline longer than a reader accepts would not replay; stop rather than write one.
        recording_ = false;
        Log::Warning("input recording stopped at " + std::to_string(limits::kMaxTimelineEvents) +
                     " events, the most a timeline may hold");
        return nullptr;
    }
    InputEvent e;
    e.kind = kind;
    e.position = position;
    e.key = std::string(key);
    unsampled_.push_back(std::move(e));
    return &unsampled_.back();
}

std::string Input::RecordedTimeline() const {
    // Times and positions are written so they read back to the very same numbers; appended piece
    // by piece, which also keeps g++ 12 free of a false -Wrestrict.
    std::string out = "[\n";
    char number[64];
    auto append = [&](const char* format, double value) {
        std::snprintf(number, sizeof number, format, value);
        out += number;
    };
    auto xy = [&](const Vec2& p) {
        append("[%.9g", static_cast<double>(p.x));
        append(", %.9g]", static_cast<double>(p.y));
    };
    for (size_t i = 0; i < recorded_.size(); ++i) {
        const InputEvent& e = recorded_[i];
        // 17 digits bring a double back exactly and 9 a float; 0.1 is written as
        // 0.10000000000000001.
        append("  {\"t\": %.17g, ", e.time);
        switch (e.kind) {
            case InputEvent::Kind::Press:
                out += "\"press\": ";
                xy(e.position);
                break;
            case InputEvent::Kind::Move:
                out += "\"move\": ";
                xy(e.position);
                break;
            case InputEvent::Kind::Release:
                out += "\"release\": true";
                break;
            case InputEvent::Kind::KeyDown:
            case InputEvent::Kind::KeyUp:
                out += "\"key\": ";
                out += nlohmann::json(e.key).dump();
                out += e.kind == InputEvent::Kind::KeyDown ? ", \"down\": true" : ", \"down\": false";
                break;
            case InputEvent::Kind::Screen:
                out += "\"screen\": [" + std::to_string(e.width) + ", " + std::to_string(e.height) + "]";
                break;
        }
        // JSON allows no comma after the last event. An empty recording skips the loop and gives
        // an empty array, which Parse accepts.
        out += i + 1 < recorded_.size() ? "},\n" : "}\n";
    }
    out += "]\n";
    return out;
}

}  // namespace engine
