// Clone's first walk: the original's field lists, recorded in binary form.

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/data/CloneTape.h"
#include "engine/data/DataInternal.h"
#include "engine/data/Template.h"

namespace engine::detail::clone {

namespace {

// Records a field list walked on the original.
class CopyWriter final : public CopyVisitor {
  public:
    // Both arguments are held by reference and must outlive the writer. indexOf must already be
    // sorted by object pointer, because WriteRef searches it by halves.
    CopyWriter(Tape& tape, const std::vector<std::pair<const SceneObject*, int>>& indexOf)
        : CopyVisitor(Mode::Write), tape_(tape), indexOf_(indexOf) {}

    // Only ever written.
    bool ReadBool(bool&) override { return Unread(); }
    bool ReadSigned(int64_t&, int64_t, int64_t) override { return Unread(); }
    bool ReadUnsigned(uint64_t&, uint64_t) override { return Unread(); }
    bool ReadNumber(double&) override { return Unread(); }
    bool ReadString(std::string&) override { return Unread(); }
    bool ReadFloats(float*, int) override { return Unread(); }
    bool ReadColor(Color&) override { return Unread(); }
    bool ReadEnum(int64_t&, EnumNameList) override { return Unread(); }
    bool ReadArray(size_t&) override { return Unread(); }
    bool EnterStruct() override { return Unread(); }
    void LeaveStruct() override {}
    bool ReadRef(bool, bool (*)(const Component*), const char*, SceneObject*&, Component*&) override {
        return Unread();
    }
    bool ReadAsset(const AssetType&, std::shared_ptr<void>&) override { return Unread(); }

    // A list element is an entry without a name, which Path shows as "[]".
    void EnterIndex(size_t) override { Open(nullptr); }
    void LeaveIndex() override { Close(); }

    void WriteBool(bool value) override {
        // Values go into the innermost open entry. With none open, Current records the failure and
        // the value is dropped.
        if (Entry* e = Current()) {
            e->kind = Kind::Bool;
            e->b = value;
        }
    }
    void WriteSigned(int64_t value) override {
        if (Entry* e = Current()) {
            e->kind = Kind::Signed;
            e->i = value;
        }
    }
    void WriteUnsigned(uint64_t value) override {
        if (Entry* e = Current()) {
            e->kind = Kind::Unsigned;
            e->u = value;
        }
    }
    // Floats go through a double exactly as data holds them; the copy casts back to the same float.
    void WriteFloat(float value) override { WriteDouble(static_cast<double>(value)); }
    void WriteDouble(double value) override {
        if (Entry* e = Current()) {
            e->kind = Kind::Number;
            e->d = value;
        }
    }
    void WriteString(const std::string& value) override {
        if (Entry* e = Current()) {
            e->kind = Kind::String;
            // The span holds start and length in the shared character buffer: "door" written after
            // 5 characters gives {5, 4}.
            e->span = {static_cast<uint32_t>(tape_.chars.size()), static_cast<uint32_t>(value.size())};
            tape_.chars += value;
        }
    }
    void WriteFloats(const float* values, int count) override {
        Entry* e = Current();
        if (!e) return;
        if (count < 0) return Fail("a negative count of numbers");
        e->kind = Kind::Floats;
        // Up to four numbers fit in the entry itself; longer runs go to the shared buffer. Six
        // values written after ten others get the span {10, 6}.
        if (count <= 4) {
            e->count = static_cast<uint8_t>(count);
            for (int k = 0; k < count; ++k)
                e->f[k] = values[k];
        } else {
            e->count = 0;
            e->span = {static_cast<uint32_t>(tape_.floats.size()), static_cast<uint32_t>(count)};
            tape_.floats.insert(tape_.floats.end(), values, values + count);
        }
    }
    void WriteColor(const Color& value) override {
        const float f[4] = {value.r, value.g, value.b, value.a};
        WriteFloats(f, 4);
    }
    // The value itself: a copy needs no name for it.
    void WriteEnum(int64_t value, EnumNameList) override { WriteSigned(value); }
    // Only the count is kept here; the elements follow as nested entries, opened by EnterIndex.
    void WriteArray(size_t count) override {
        if (Entry* e = Current()) {
            e->kind = Kind::List;
            e->span = {0, static_cast<uint32_t>(count)};
        }
    }
    void WriteStructBegin() override {
        if (Entry* e = Current()) e->kind = Kind::Struct;
    }
    // Chooses between three forms: null when there is no object, a position when the target lies
    // in the copied subtree, and otherwise the target's handle. The position lets the copy refer
    // to its own counterpart instead of the original.
    void WriteRef(const SceneObject* obj, const Component* comp) override {
        Entry* e = Current();
        if (!e) return;
        if (!obj) {
            e->kind = Kind::Null;
            return;
        }
        auto it = std::lower_bound(indexOf_.begin(), indexOf_.end(), obj,
                                   [](const auto& entry, const SceneObject* o) { return entry.first < o; });
        if (it != indexOf_.end() && it->first == obj) {
            if (!comp) {
                e->kind = Kind::InnerRef;
                // -1 stands for the object itself rather than one of its components.
                e->inner = {it->second, -1};
                return;
            }
            // Its place among the components that get copied (the live ones).
            int n = 0;
            // Destroyed components are not counted, matching what Record skips. With A live, B
            // destroyed and C live, a reference to C gets n = 1.
            for (const auto& c : obj->Components()) {
                if (c.get() == comp) break;
                if (!c->IsDestroyed()) ++n;
            }
            // A destroyed component has no counterpart in the copy, so the reference falls through
            // to the handle below.
            if (!comp->IsDestroyed() && n < static_cast<int>(obj->Components().size())) {
                e->kind = Kind::InnerRef;
                e->inner = {it->second, n};
                return;
            }
        }
        const Handle h = comp ? comp->GetHandle() : obj->GetHandle();
        e->kind = Kind::OuterRef;
        e->handle = {h.index, h.generation};
    }
    void WriteAsset(const AssetType&, const std::shared_ptr<void>& shared) override {
        Entry* e = Current();
        if (!e) return;
        if (!shared) {
            e->kind = Kind::Null;
            return;
        }
        e->kind = Kind::Asset;
        // The slot is the asset's index on the tape. The tape's shared pointer keeps the asset
        // alive until the list is cleared; each reference takes a slot of its own, even to the
        // same asset.
        e->slot = static_cast<uint32_t>(tape_.assets.size());
        tape_.assets.push_back(shared);
    }

  protected:
    bool EnterField(const char* name) override {
        // After a failure no further field is opened, so the rest of the list adds no named
        // entries.
        if (failed_) return false;
        Open(name);
        return true;
    }
    void LeaveField() override { Close(); }

  private:
    void Open(const char* name) {
        // Open entries are remembered by index, since adding to tape_.entries can move them in
        // memory.
        open_.push_back(static_cast<uint32_t>(tape_.entries.size()));
        tape_.entries.emplace_back().name = name;
    }
    void Close() {
        // One past the last entry nested in this one: a field at 3 holding entries 4 and 5 ends at
        // 6, and a plain value at 3 ends at 4. Open and Close must pair up, innermost first.
        tape_.entries[open_.back()].end = static_cast<uint32_t>(tape_.entries.size());
        open_.pop_back();
    }
    // The pointer holds only until the next Open, which may reallocate the entries.
    Entry* Current() {
        if (open_.empty()) {
            Fail("a value written outside any field");
            return nullptr;
        }
        return &tape_.entries[open_.back()];
    }
    // Any read call marks the recording as failed, which Record notices once the component's
    // Fields returns.
    bool Unread() {
        Fail("read while the original is being written");
        return false;
    }
    // Builds the place of a failure from the open entries, such as "/items/[]/name".
    std::string Path() const override {
        std::string p;
        for (uint32_t i : open_) {
            p += '/';
            p += tape_.entries[i].name ? tape_.entries[i].name : "[]";
        }
        return p;
    }

    Tape& tape_;
    const std::vector<std::pair<const SceneObject*, int>>& indexOf_;
    std::vector<uint32_t> open_;
};

// The factory a component type name is registered under, remembered by the name's address.
ComponentRegistry::Factory FactoryOf(const Component& c) {
    static std::vector<std::pair<const char*, ComponentRegistry::Factory>> known;
    const char* name = c.TypeName();
    // Compares addresses, not text. An equal name at another address merely costs another lookup
    // and a second entry.
    for (const auto& [n, f] : known)
        if (n == name) return f;
    ComponentRegistry::Factory f = ComponentRegistry::Find(name);
    // A missing factory is not remembered, so a type registered later is still found.
    if (f) known.emplace_back(name, f);
    return f;
}

}  // namespace

// Numbers the live objects of the subtree first, then walks each component's fields, because a
// reference may point to an object that comes later. On failure it returns false with error set
// and leaves s partly filled; the next call clears it.
bool Record(SceneObject& root, Scratch& s, std::string& error) {
    s.order.clear();
    s.parents.clear();
    s.indexOf.clear();
    s.parts.clear();
    s.firstPart.clear();
    s.tape.Clear();
    std::vector<SceneNode*> stack{&root.Node()};
    // Runs in step with stack, holding the index of each node's parent; -1 marks the root.
    std::vector<int> stackParent{-1};
    while (!stack.empty()) {
        SceneNode* n = stack.back();
        const int parent = stackParent.back();
        stack.pop_back();
        stackParent.pop_back();
        const int index = static_cast<int>(s.order.size());
        s.indexOf.emplace_back(&n->Object(), index);
        s.order.push_back(&n->Object());
        s.parents.push_back(parent);
        // Reversed, so children are numbered in their own order, each parent before its children.
        // A root with children A and B, where A has child C, gives root, A, C, B with parents -1,
        // 0, 1, 0. A destroyed child is left out with everything below it.
        for (auto it = n->Children().rbegin(); it != n->Children().rend(); ++it)
            if (!(*it)->Object().IsDestroyed()) {
                stack.push_back(*it);
                stackParent.push_back(index);
            }
    }
    // Sorted by address for WriteRef; each pair carries its index, so the numbering survives. This
    // has to precede the first Fields call.
    std::sort(s.indexOf.begin(), s.indexOf.end());
    CopyWriter writer(s.tape, s.indexOf);
    for (SceneObject* o : s.order) {
        s.firstPart.push_back(static_cast<uint32_t>(s.parts.size()));
        for (const auto& c : o->Components()) {
            // Must skip the same components as the count in WriteRef, or inner references would
            // land on the wrong copy.
            if (c->IsDestroyed()) continue;
            ComponentRegistry::Factory factory = FactoryOf(*c);
            if (!factory) {
                error = std::string("component type \"") + c->TypeName() + "\" on \"" + o->Name() +
                        "\" is not registered";
                return false;
            }
            const auto begin = static_cast<uint32_t>(s.tape.entries.size());
            c->Fields(writer);
            // Checked after each component, so the message names the one that failed.
            if (writer.Failed()) {
                error = "\"" + o->Name() + "\" " + c->TypeName() + " " + writer.Error();
                return false;
            }
            // begin and the current size bound this component's entries on the shared tape.
            s.parts.push_back({c.get(), factory, begin, static_cast<uint32_t>(s.tape.entries.size())});
        }
    }
    // A closing entry, so object i owns the parts from firstPart[i] up to firstPart[i + 1], even
    // when it is the last. Objects with 2, 0 and 3 components give 0, 2, 2, 5.
    s.firstPart.push_back(static_cast<uint32_t>(s.parts.size()));
    // One zeroed slot per entry, sized here because the number of entries is final only now.
    s.tape.read.assign(s.tape.entries.size(), 0);
    return true;
}

}  // namespace engine::detail::clone
