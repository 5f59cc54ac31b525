// Writing a field list as JSON (and, when cloning, as values only a clone can read).

#include <cmath>
#include <cstdlib>

#include "engine/core/NumberText.h"
#include "engine/data/DataInternal.h"
#include "engine/data/JsonFieldVisitor.h"
#include "engine/data/Template.h"

namespace engine {

using detail::Json;

// ---- writing ----

namespace {
// Widening 0.1f directly would give 0.10000000149011612 in the file. Going through the short text
// "0.1" gives the double 0.1, which narrows back to the same float.
double ShortestFloat(float f) {
    if (!std::isfinite(f)) return static_cast<double>(f);
    return std::strtod(ShortestText(f).c_str(), nullptr);
}
}  // namespace

// The top node is the one EnterField or EnterIndex pushed last; the assignment replaces whatever
// it held.
void JsonFieldVisitor::WriteBool(bool value) {
    *write_->nodes.back() = value;
}
void JsonFieldVisitor::WriteSigned(int64_t value) {
    *write_->nodes.back() = value;
}
void JsonFieldVisitor::WriteUnsigned(uint64_t value) {
    *write_->nodes.back() = value;
}
void JsonFieldVisitor::WriteFloat(float value) {
    // JSON has no form for NaN or infinity. The node is left as it was, and the failure stops
    // later fields from being entered.
    if (!std::isfinite(value)) {
        Fail("a float that is not finite has no JSON form");
        return;
    }
    *write_->nodes.back() = ShortestFloat(value);
}
// A double is stored unchanged, as the detour through text matters only when a float is widened.
void JsonFieldVisitor::WriteDouble(double value) {
    if (!std::isfinite(value)) {
        Fail("a number that is not finite has no JSON form");
        return;
    }
    *write_->nodes.back() = value;
}
void JsonFieldVisitor::WriteString(const std::string& value) {
    *write_->nodes.back() = value;
}
void JsonFieldVisitor::WriteFloats(const float* values, int count) {
    // The array is built aside and stored at the end, so a value that is not finite leaves no
    // partial array in the node.
    Json a = Json::array();
    for (int i = 0; i < count; ++i) {
        if (!std::isfinite(values[i])) {
            Fail("a float that is not finite has no JSON form");
            return;
        }
        a.push_back(ShortestFloat(values[i]));
    }
    *write_->nodes.back() = std::move(a);
}
// Colours are written as four numbers even if they were read from a hex string; ReadColor accepts
// both.
void JsonFieldVisitor::WriteColor(const Color& value) {
    const float f[4] = {value.r, value.g, value.b, value.a};
    WriteFloats(f, 4);
}
void JsonFieldVisitor::WriteEnum(int64_t value, EnumNameList names) {
    // The number is enough for a clone, and ReadEnum accepts it only there.
    if (write_->cloneData) {
        *write_->nodes.back() = value;
        return;
    }
    // When two names share a value, the first in the list is written.
    for (const EnumName& n : names)
        if (n.value == value) {
            *write_->nodes.back() = std::string(n.name);
            return;
        }
    Fail("enum value " + std::to_string(value) + " has no name (one of: " + detail::NameChoices(names) + ")");
}
// Fills the array with nulls so that EnterIndex has an element to point to for each item.
void JsonFieldVisitor::WriteArray(size_t count) {
    Json a = Json::array();
    for (size_t i = 0; i < count; ++i)
        a.push_back(nullptr);
    *write_->nodes.back() = std::move(a);
}
// Makes the node an object at once, so a struct that writes no fields still becomes {} and not
// null.
void JsonFieldVisitor::WriteStructBegin() {
    *write_->nodes.back() = Json::object();
}

// Tries the forms in order: null, an id for an object in the written set, then a live handle when
// cloning. Outside a clone, a reference that leaves the set is an error, because a file could not
// find the object again.
void JsonFieldVisitor::WriteRef(const SceneObject* obj, const Component* comp) {
    detail::WriteState& s = *write_;
    Json& out = *s.nodes.back();
    if (!obj) {
        out = nullptr;
        return;
    }
    if (s.ids) {
        auto it = s.ids->find(obj);
        if (it != s.ids->end()) {
            out = Json::object();
            out["ref"] = it->second;
            if (comp) {
                // Counts the live components with the same type name that stand before this one.
                // The first Light is written as "Light" and the second as "Light#1"; destroyed
                // ones are skipped so they do not shift the number.
                size_t nth = 0;
                for (const auto& c : obj->Components()) {
                    if (c.get() == comp) break;
                    if (!c->IsDestroyed() && std::string_view(c->TypeName()) == comp->TypeName()) ++nth;
                }
                std::string key = comp->TypeName();
                if (nth > 0) {
                    key += '#';
                    key += std::to_string(nth);
                }
                out["component"] = key;
            }
            return;
        }
    }
    // A clone may point to objects that were not copied, so the reference keeps the handle's index
    // and generation.
    if (s.cloneData) {
        const Handle h = comp ? comp->GetHandle() : obj->GetHandle();
        out = Json::object();
        out["handle"] = Json::array({h.index, h.generation});
        return;
    }
    Fail("reference to \"" + obj->Name() + "\", which is outside the objects written");
}

void JsonFieldVisitor::WriteAsset(const AssetType& type, const std::shared_ptr<void>& shared) {
    detail::WriteState& s = *write_;
    Json& out = *s.nodes.back();
    std::string path;
    if (shared)
        path = type.isTemplate ? Resources::PathOf(*static_cast<const Template*>(shared.get()))
                               : Resources::PathOf(*type.toDataAsset(shared.get()));
    if (!shared) {
        out = nullptr;
    } else if (s.cloneData && s.cloneAssets) {
        out = Json::object();
        // The slot is the list's size before the push, so it is the index the asset gets on the
        // next line. This case comes before the path, which lets assets made in code be cloned
        // too.
        out["assetSlot"] = s.cloneAssets->size();
        s.cloneAssets->push_back(shared);
    } else if (!path.empty()) {
        out = Json::object();
        out["asset"] = path;
    } else {
        Fail("an asset made in code has no path to write");
    }
}

}  // namespace engine
