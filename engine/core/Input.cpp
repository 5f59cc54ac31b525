#include "engine/core/Input.h"

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

namespace engine {

namespace {
bool ReadXY(const nlohmann::json& j, Vec2& out) {
    if (!j.is_array() || j.size() != 2 || !j[0].is_number() || !j[1].is_number()) return false;
    out = {j[0].get<float>(), j[1].get<float>()};
    return true;
}
}  // namespace

bool InputScript::Parse(std::string_view text, std::string& error) {
    events.clear();
    nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
    if (doc.is_discarded()) {
        error = "not valid JSON";
        return false;
    }
    if (!doc.is_array()) {
        error = "expected an array of events";
        return false;
    }
    for (size_t i = 0; i < doc.size(); ++i) {
        const auto& e = doc[i];
        const std::string where = "event " + std::to_string(i) + ": ";
        if (!e.is_object() || !e.contains("t") || !e["t"].is_number()) {
            error = where + "needs a number \"t\" (seconds)";
            return false;
        }
        InputEvent ev;
        ev.time = e["t"].get<double>();
        if (ev.time < 0) {
            error = where + "\"t\" must not be negative";
            return false;
        }
        if (e.contains("press")) {
            ev.kind = InputEvent::Kind::Press;
            if (!ReadXY(e["press"], ev.position)) {
                error = where + "\"press\" needs [x, y]";
                return false;
            }
        } else if (e.contains("move")) {
            ev.kind = InputEvent::Kind::Move;
            if (!ReadXY(e["move"], ev.position)) {
                error = where + "\"move\" needs [x, y]";
                return false;
            }
            if (e.contains("duration")) {
                if (!e["duration"].is_number() || e["duration"].get<double>() < 0) {
                    error = where + "\"duration\" must be a non-negative number";
                    return false;
                }
                ev.duration = e["duration"].get<double>();
            }
        } else if (e.contains("release")) {
            ev.kind = InputEvent::Kind::Release;
        } else if (e.contains("key")) {
            if (!e["key"].is_string()) {
                error = where + "\"key\" must be a text";
                return false;
            }
            ev.key = e["key"].get<std::string>();
            const bool down = !e.contains("down") || (e["down"].is_boolean() && e["down"].get<bool>());
            ev.kind = down ? InputEvent::Kind::KeyDown : InputEvent::Kind::KeyUp;
        } else {
            error = where + "needs one of \"press\", \"move\", \"release\" or \"key\"";
            return false;
        }
        events.push_back(std::move(ev));
    }
    std::stable_sort(events.begin(), events.end(),
                     [](const InputEvent& a, const InputEvent& b) { return a.time < b.time; });
    return true;
}

bool InputScript::LoadFile(const std::string& path, std::string& error) {
    std::ifstream in(path);
    if (!in) {
        error = path + ": cannot be read";
        return false;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    std::string inner;
    if (!Parse(ss.str(), inner)) {
        error = path + ": " + inner;
        return false;
    }
    return true;
}

void Input::PressPointer(const Vec2& position) {
    rawPosition_ = position;
    if (!rawHeld_) pressedSinceSample_ = true;
    rawHeld_ = true;
}

void Input::MovePointer(const Vec2& position) {
    rawPosition_ = position;
}

void Input::ReleasePointer() {
    if (rawHeld_) releasedSinceSample_ = true;
    rawHeld_ = false;
}

void Input::PressKey(std::string_view key) {
    std::string k(key);
    if (!rawKeys_.count(k)) keysPressedSinceSample_.insert(k);
    rawKeys_.insert(k);
}

void Input::ReleaseKey(std::string_view key) {
    std::string k(key);
    if (rawKeys_.erase(k)) keysReleasedSinceSample_.insert(k);
}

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

void Input::ApplyScript(double realTime) {
    if (gliding_) {
        const double t = glideDuration_ > 0 ? std::min(1.0, (realTime - glideStart_) / glideDuration_) : 1.0;
        MovePointer(glideFrom_ + (glideTo_ - glideFrom_) * static_cast<float>(t));
        if (t >= 1.0) gliding_ = false;
    }
    while (scriptCursor_ < script_.events.size() && script_.events[scriptCursor_].time <= realTime + 1e-6) {
        const InputEvent& e = script_.events[scriptCursor_++];
        switch (e.kind) {
            case InputEvent::Kind::Press:
                PressPointer(e.position);
                break;
            case InputEvent::Kind::Move:
                if (e.duration > 0) {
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
        }
    }
}

void Input::Sample(double realTime) {
    ApplyScript(realTime);
    down_ = pressedSinceSample_;
    up_ = releasedSinceSample_;
    held_ = rawHeld_ || (down_ && up_);
    // A press starts a drag from where the finger lands, not from the last position.
    if (down_) lastSampledPosition_ = rawPosition_;
    position_ = rawPosition_;
    delta_ = (held_ || up_) ? position_ - lastSampledPosition_ : Vec2(0, 0);
    lastSampledPosition_ = position_;
    pressedSinceSample_ = releasedSinceSample_ = false;

    keysDown_ = std::move(keysPressedSinceSample_);
    keysUp_ = std::move(keysReleasedSinceSample_);
    keysHeld_ = rawKeys_;
    keysPressedSinceSample_.clear();
    keysReleasedSinceSample_.clear();
}

}  // namespace engine
