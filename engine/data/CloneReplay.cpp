// Clone's second walk: the recorded values read back into the copies by name.

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "engine/data/CloneTape.h"
#include "engine/data/DataInternal.h"
#include "engine/data/Template.h"

namespace engine::detail::clone {

namespace {

// Reads a recorded field list into the copy, as the data reader would read it from the
// original's data: by name, each level checked for values its list does not name.
class CopyReader final : public CopyVisitor {
  public:
    // Both lists are held by reference and indexed when an inner reference is read, so they must
    // be filled before the first Read and stay unchanged while the reader is in use.
    CopyReader(Tape& tape, const std::vector<SceneObject*>& created,
               const std::vector<std::vector<Component*>>& components)
        : CopyVisitor(Mode::Read), tape_(tape), created_(created), components_(components) {}

    // Reads one component's entries [begin, end) through `fields`.
    template <class Target>
    bool Read(uint32_t begin, uint32_t end, Target& target) {
        // Frames and levels start afresh, so one reader serves component after component.
        // `failed_` is not reset: after one failure each later Read returns false too.
        frames_.clear();
        levels_.clear();
        levels_.push_back({begin, end, begin});
        target.Fields(*this);
        // The component's own entries form the outermost level. Closing it like a struct catches
        // recorded top-level fields that the list did not name.
        LeaveStruct();
        return !failed_;
    }

    bool ReadBool(bool& out) override {
        // On a wrong kind Want has already set the failure, and `out` keeps its old value.
        const Entry* e = Want(Kind::Bool, "true or false");
        if (e) out = e->b;
        return e;
    }
    bool ReadSigned(int64_t& out, int64_t min, int64_t max) override {
        const Entry* e = Value();
        if (!e) return false;
        if (e->kind == Kind::Signed && e->i >= min && e->i <= max) {
            out = e->i;
            return true;
        }
        // An unsigned entry fits a signed field if its value does. The lower bound is compared
        // only when `min` is positive, as a negative one would turn huge in the cast. With min
        // -128 and max 127, an unsigned 100 is taken and 200 is refused as out of range.
        if (e->kind == Kind::Unsigned && e->u <= static_cast<uint64_t>(max) &&
            (min <= 0 || e->u >= static_cast<uint64_t>(min))) {
            out = static_cast<int64_t>(e->u);
            return true;
        }
        return RefuseInteger(*e);
    }
    bool ReadUnsigned(uint64_t& out, uint64_t max) override {
        const Entry* e = Value();
        if (!e) return false;
        // The sign is tested before the cast: -1 would otherwise become the largest 64-bit value
        // and pass for a wide field.
        if ((e->kind == Kind::Unsigned && e->u <= max) ||
            (e->kind == Kind::Signed && e->i >= 0 && static_cast<uint64_t>(e->i) <= max)) {
            out = e->kind == Kind::Unsigned ? e->u : static_cast<uint64_t>(e->i);
            return true;
        }
        return RefuseInteger(*e);
    }
    bool ReadNumber(double& out) override {
        const Entry* e = Value();
        if (!e) return false;
        // Integers are accepted for a floating-point field; beyond 2^53 the conversion to double
        // may round.
        switch (e->kind) {
            case Kind::Number:
                out = e->d;
                return true;
            case Kind::Signed:
                out = static_cast<double>(e->i);
                return true;
            case Kind::Unsigned:
                out = static_cast<double>(e->u);
                return true;
            default:
                Fail(std::string("expected a number, got ") + KindText(e->kind));
                return false;
        }
    }
    bool ReadString(std::string& out) override {
        const Entry* e = Want(Kind::String, "a string");
        if (e) out.assign(tape_.chars, e->span.offset, e->span.size);
        return e;
    }
    bool ReadFloats(float* out, int count) override {
        const Entry* e = Want(Kind::Floats, "an array of numbers");
        if (!e) return false;
        // FloatCount and Floats hide whether the numbers lie in the entry or in the tape's shared
        // array. The length must match exactly; nothing is padded or cut.
        const int have = FloatCount(*e);
        if (have != count) {
            Fail("expected an array of " + std::to_string(count) + " numbers, got an array of " +
                 std::to_string(have));
            return false;
        }
        std::memcpy(out, Floats(*e), sizeof(float) * static_cast<size_t>(count));
        return true;
    }
    bool ReadColor(Color& out) override {
        const Entry* e = Want(Kind::Floats, "a colour");
        if (!e) return false;
        const int have = FloatCount(*e);
        if (have != 3 && have != 4) {
            Fail("expected a colour [r, g, b] or [r, g, b, a] of numbers");
            return false;
        }
        const float* f = Floats(*e);
        // Three numbers give an opaque colour: [1, 0, 0] reads as (1, 0, 0, 1).
        out = Color(f[0], f[1], f[2], have == 4 ? f[3] : 1.0f);
        return true;
    }
    bool ReadEnum(int64_t& out, EnumNameList) override {
        const Entry* e = Want(Kind::Signed, "an enum value");
        // Enums travel as their number, so the name list is not consulted here.
        if (e) out = e->i;
        return e;
    }
    bool ReadArray(size_t& count) override {
        const Entry* e = Want(Kind::List, "an array");
        if (e) count = e->span.size;
        return e;
    }
    void EnterIndex(size_t index) override {
        // A frame is pushed even when the item does not exist, so that LeaveIndex has one to pop.
        // Its entry stays kNone, and the fault is raised only when a value is asked for.
        uint32_t at = kNone;
        if (!frames_.empty() && frames_.back().entry != kNone) {
            Frame& list = frames_.back();
            const uint32_t end = tape_.entries[list.entry].end;
            // Say the list is entry 5, its items start at 6 and 9, and it ends at 10. Index 0
            // yields 6 and moves `next` to 9; index 1 then yields 9 without a search. Any other
            // order walks again from entry 6.
            if (index != list.nextIndex) {  // out of order: count from the first item
                list.next = list.entry + 1;
                for (size_t k = 0; k < index && list.next < end; ++k)
                    list.next = tape_.entries[list.next].end;
            }
            if (list.next < end) {
                at = list.next;
                // `end` lies past everything nested in the item, so this lands on the next sibling
                // and not on the item's first child.
                list.next = tape_.entries[at].end;
                list.nextIndex = static_cast<uint32_t>(index) + 1;
            }
        }
        frames_.push_back({at, at == kNone ? kNone : at + 1, 0, static_cast<uint32_t>(index)});
    }
    void LeaveIndex() override { frames_.pop_back(); }
    bool EnterStruct() override {
        const Entry* e = Want(Kind::Struct, "an object");
        if (!e) return false;
        // Want returned an entry, so there is a frame and its entry is valid. The struct's members
        // start right after it.
        const uint32_t at = frames_.back().entry;
        levels_.push_back({at + 1, e->end, at + 1});
        return true;
    }
    // Closes a level: every value recorded in it must be one its list named.
    void LeaveStruct() override {
        if (levels_.empty()) return;
        const Level level = levels_.back();
        // The level is popped before the failure check, so levels stay paired with EnterStruct
        // even after a fault.
        levels_.pop_back();
        if (failed_) return;
        // Stepping by `end` visits only this level's own members; those of a nested struct are
        // checked when that struct's level closes.
        for (uint32_t k = level.begin; k < level.end; k = tape_.entries[k].end)
            if (!tape_.read[k]) {
                const char* name = tape_.entries[k].name;
                Fail(std::string("unknown field \"") + (name ? name : "") + "\"");
                return;
            }
    }
    bool ReadRef(bool wantsComponent, bool (*accepts)(const Component*), const char* typeName,
                 SceneObject*& obj, Component*& comp) override {
        // Both results are cleared first, so a failed read leaves a null reference and not an old
        // target.
        obj = nullptr;
        comp = nullptr;
        const Entry* e = Value();
        if (!e) return false;
        switch (e->kind) {
            case Kind::Null:
                return true;
            case Kind::OuterRef: {
                // The same live target, if it still exists.
                void* p = HandleRegistry::Resolve(Handle{e->handle.index, e->handle.generation});
                // A target destroyed since the recording reads as null; that is no failure.
                if (!p) return true;
                // The resolved pointer carries no type. The kind of the field being read decides
                // the cast, so it must match the kind of field that was recorded.
                if (wantsComponent) {
                    comp = static_cast<Component*>(p);
                    obj = &comp->Object();
                } else {
                    obj = static_cast<SceneObject*>(p);
                }
                return true;
            }
            case Kind::InnerRef: {
                // The position in the original's object order is also the position in `created_`
                // and `components_`. Every copy exists by now, so a reference may point to an
                // object later in the order.
                const auto index = static_cast<size_t>(e->inner.object);
                if (!wantsComponent) {
                    if (e->inner.component >= 0) {
                        Fail("a component given for a reference to an object or node");
                        return false;
                    }
                    obj = created_[index];
                    return true;
                }
                const std::vector<Component*>& on = components_[index];
                Component* found = nullptr;
                if (e->inner.component >= 0) {
                    found = on[static_cast<size_t>(e->inner.component)];
                    if (!accepts(found)) {
                        Fail(std::string("component ") + found->TypeName() + " is not a " + typeName);
                        return false;
                    }
                } else {
                    // No component position was recorded, only the object, so the first component
                    // on it that the field accepts is taken, in attachment order.
                    for (Component* c : on)
                        if (accepts(c)) {
                            found = c;
                            break;
                        }
                    if (!found) {
                        Fail(std::string("dangling reference: no component of type ") + typeName);
                        return false;
                    }
                }
                obj = created_[index];
                comp = found;
                return true;
            }
            default:
                Fail(std::string("expected a reference or null, got ") + KindText(e->kind));
                return false;
        }
    }
    bool ReadAsset(const AssetType&, std::shared_ptr<void>& shared) override {
        shared.reset();
        const Entry* e = Value();
        if (!e) return false;
        if (e->kind == Kind::Null) return true;
        if (e->kind != Kind::Asset) {
            Fail(std::string("expected an asset or null, got ") + KindText(e->kind));
            return false;
        }
        // The copy shares ownership of the same asset; the asset itself is not duplicated.
        shared = tape_.assets[e->slot];
        return true;
    }

    // The visitor runs in read mode, so a write from a field list is a fault. It is reported
    // through Fail like a bad value and ends the read.
    void WriteBool(bool) override { Unwritten(); }
    void WriteSigned(int64_t) override { Unwritten(); }
    void WriteUnsigned(uint64_t) override { Unwritten(); }
    void WriteFloat(float) override { Unwritten(); }
    void WriteDouble(double) override { Unwritten(); }
    void WriteString(const std::string&) override { Unwritten(); }
    void WriteFloats(const float*, int) override { Unwritten(); }
    void WriteColor(const Color&) override { Unwritten(); }
    void WriteEnum(int64_t, EnumNameList) override { Unwritten(); }
    void WriteArray(size_t) override { Unwritten(); }
    void WriteStructBegin() override { Unwritten(); }
    void WriteRef(const SceneObject*, const Component*) override { Unwritten(); }
    void WriteAsset(const AssetType&, const std::shared_ptr<void>&) override { Unwritten(); }

  protected:
    bool EnterField(const char* name) override {
        // False means no frame was pushed. A name missing from the recording is not a failure
        // here, whereas a recorded value that nobody names is one in LeaveStruct.
        if (failed_ || levels_.empty()) return false;
        Level& level = levels_.back();
        uint32_t found = kNone;
        // With fields a, b, c recorded in that order, reading them in order hits the cursor each
        // time. Reading c first scans the level from its start, and the cursor then stands past c,
        // so a scans again.
        if (level.cursor < level.end && SameName(tape_.entries[level.cursor].name, name)) {
            found = level.cursor;  // lists read in the order they wrote
        } else {
            for (uint32_t k = level.begin; k < level.end; k = tape_.entries[k].end)
                if (SameName(tape_.entries[k].name, name)) {
                    found = k;
                    break;
                }
        }
        if (found == kNone) return false;
        // LeaveStruct looks at this mark. `tape_.read` needs a slot for each entry, zero before
        // the replay starts.
        tape_.read[found] = 1;
        level.cursor = tape_.entries[found].end;
        // If the value is a list, its first item is the entry right after it.
        frames_.push_back({found, found + 1, 0, 0});
        return true;
    }
    void LeaveField() override { frames_.pop_back(); }

  private:
    struct Level {
        uint32_t begin, end, cursor;
    };
    // A value being read; for a list, where its next item starts.
    struct Frame {
        uint32_t entry, next, nextIndex, index;
    };

    const Entry* Value() {
        // After the first fault each read returns null without a new message, so the reported
        // fault is the one that came first.
        if (failed_) return nullptr;
        if (frames_.empty() || frames_.back().entry == kNone) {
            Fail("no value recorded here");
            return nullptr;
        }
        return &tape_.entries[frames_.back().entry];
    }
    const Entry* Want(Kind kind, const char* what) {
        const Entry* e = Value();
        // A null entry means Value has already failed, so no second message is made.
        if (!e || e->kind == kind) return e;
        Fail(std::string("expected ") + what + ", got " + KindText(e->kind));
        return nullptr;
    }
    // Up to four numbers sit in the entry with `count` set; longer runs have count 0 and a span
    // into `tape_.floats`. The two share a union, so `count` must be checked before either is
    // read.
    int FloatCount(const Entry& e) const { return e.count > 0 ? e.count : static_cast<int>(e.span.size); }
    const float* Floats(const Entry& e) const {
        return e.count > 0 ? e.f : tape_.floats.data() + e.span.offset;
    }
    void Unwritten() { Fail("written while the copy is being read"); }
    // An entry an integer field could not take: out of its range, or not an integer at all.
    bool RefuseInteger(const Entry& e) {
        if (e.kind == Kind::Signed || e.kind == Kind::Unsigned)
            Fail("integer " + (e.kind == Kind::Signed ? std::to_string(e.i) : std::to_string(e.u)) +
                 " is out of range");
        else
            Fail(std::string("expected an integer, got ") + KindText(e.kind));
        return false;
    }
    std::string Path() const override {
        // Named entries give their name and list items their index, as in "/points/2/x". Structs
        // add no part of their own, since EnterStruct opens a level but no frame.
        std::string p;
        for (const Frame& f : frames_) {
            p += '/';
            const char* name = f.entry == kNone ? nullptr : tape_.entries[f.entry].name;
            p += name ? std::string(name) : std::to_string(f.index);
        }
        return p;
    }

    Tape& tape_;
    const std::vector<SceneObject*>& created_;
    const std::vector<std::vector<Component*>>& components_;
    std::vector<Level> levels_;
    std::vector<Frame> frames_;
};

}  // namespace

// Works in two passes: first all objects and components are made, then the fields are read,
// because a field may refer to any object of the copy. `s.order` must hold at least the root.
SceneObject* Build(Scratch& s, World& world, SceneNode* parent) {
    const size_t count = s.order.size();
    s.created.assign(count, nullptr);
    // The list only grows, so the inner vectors keep their memory between clones. Entries beyond
    // `count` may be left from a larger clone and are not used.
    if (s.components.size() < count) s.components.resize(count);
    std::string error;
    try {
        for (size_t i = 0; i < count; ++i) {
            const SceneObject& from = *s.order[i];
            // Parents come first in the order, so the parent's copy already exists. A negative
            // index marks an object that goes under the caller's `parent`.
            SceneNode* p = s.parents[i] < 0 ? parent : &s.created[static_cast<size_t>(s.parents[i])]->Node();
            SceneObject& o = world.CreateObject(from.Name(), p);
            s.created[i] = &o;
            o.SetTag(from.Tag());
            o.SetLayer(from.Layer());
            if (!from.ActiveSelf()) o.SetActive(false);
            // Only the root of the copy takes over this setting.
            if (i == 0 && from.SurvivesSceneLoad()) o.SetSurvivesSceneLoad(true);
            const SceneNode& n = from.Node();
            o.Node().SetLocalPosition(n.LocalPosition());
            o.Node().SetLocalRotation(n.LocalRotation());
            o.Node().SetLocalScale(n.LocalScale());
            std::vector<Component*>& comps = s.components[i];
            comps.clear();
            // `firstPart` has one more element than there are objects. With {0, 2, 2, 5}, object 0
            // owns parts 0 and 1, object 1 none, and object 2 parts 2 to 4.
            for (uint32_t k = s.firstPart[i]; k < s.firstPart[i + 1]; ++k) {
                std::unique_ptr<Component> component = s.parts[k].factory();
                component->SetEnabled(s.parts[k].original->Enabled());
                comps.push_back(&o.Attach(std::move(component)));
            }
        }
        CopyReader reader(s.tape, s.created, s.components);
        for (size_t i = 0; i < count && error.empty(); ++i)
            for (uint32_t k = s.firstPart[i]; k < s.firstPart[i + 1]; ++k) {
                const Scratch::Part& part = s.parts[k];
                // Components were attached in part order, so the offset from the object's first
                // part finds the copy that belongs to part `k`.
                Component& target = *s.components[i][k - s.firstPart[i]];
                if (!reader.Read(part.begin, part.end, target)) {
                    error = "\"" + s.order[i]->Name() + "\" " + target.TypeName() + " " + reader.Error();
                    break;
                }
            }
    } catch (const std::exception& e) {
        error = std::string("building the copy failed: ") + e.what();
    }
    if (error.empty()) return s.created[0];
    Log::Error("cannot clone \"" + s.order[0]->Name() + "\": " + error);
    // The root is null only if the failure came before it was created; then there is nothing to
    // destroy.
    if (s.created[0]) world.DestroyImmediate(*s.created[0]);
    return nullptr;
}

}  // namespace engine::detail::clone
