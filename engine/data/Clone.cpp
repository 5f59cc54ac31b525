// Clone: copies a live subtree in the original's world. Each component's field list is walked
// once on the original, recording its values in binary form (no text, nothing parsed), then
// once on the copy, reading them back by name, in the same modes as data goes through them: a
// component's Fields sees a write on the original and a read on the copy, just as when its
// data is loaded, so whatever a list does on reading (checks, derived state) happens here too.
// References into the subtree are recorded by position and land on the copies; references
// outside it keep their target; assets are shared.

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/data/DataInternal.h"
#include "engine/data/Template.h"

namespace engine {

namespace detail {

namespace {

// Stands for "no entry" where an index into the tape's entries is expected.
constexpr uint32_t kNone = std::numeric_limits<uint32_t>::max();

enum class Kind : uint8_t {
    Null,  // also a field entered but never written, as JSON holds it
    Bool,
    Signed,
    Unsigned,
    Number,
    Floats,
    String,
    List,
    Struct,
    InnerRef,  // an object (and component) of the copied subtree, by position
    OuterRef,  // anything else, by handle
    Asset,
};

const char* KindText(Kind k) {
    switch (k) {
        case Kind::Null:
            return "null";
        case Kind::Bool:
            return "a boolean";
        case Kind::Signed:
        case Kind::Unsigned:
        case Kind::Number:
            return "a number";
        case Kind::Floats:
            return "an array of numbers";
        case Kind::String:
            return "a string";
        case Kind::List:
            return "an array";
        case Kind::Struct:
            return "an object";
        case Kind::InnerRef:
        case Kind::OuterRef:
            return "a reference";
        case Kind::Asset:
            return "an asset";
    }
    return "an unsupported value";
}

// One recorded value. Lists and structs are followed by their items, `end` past the last.
struct Entry {
    // Only the pointer is kept, so the text must live until the copy has been read.
    const char* name = nullptr;  // null for a list item
    Kind kind = Kind::Null;
    uint8_t count = 0;  // floats held inline
    // Index just past this value and all it contains, so k = entries[k].end steps to the next
    // sibling. A list of two numbers at entry 5 has items at 6 and 7 with ends 7 and 8, and its
    // own end is 8.
    uint32_t end = 0;
    // kind tells which member is in use; Null and Struct use none.
    union {
        bool b;
        int64_t i = 0;
        uint64_t u;
        double d;
        float f[4];
        struct {
            uint32_t offset, size;  // characters or floats out of line; a list's item count
        } span;
        struct {
            int32_t object, component;  // component -1: the object itself
        } inner;
        struct {
            uint32_t index, generation;
        } handle;
        uint32_t slot;
    };
};

// The whole recording as flat arrays. Entries refer to characters, long float runs and assets by
// offset, so the arrays can grow while recording goes on without anything having to be patched.
struct Tape {
    std::vector<Entry> entries;
    std::string chars;
    std::vector<float> floats;  // runs of more than four
    std::vector<std::shared_ptr<void>> assets;
    std::vector<uint8_t> read;  // per entry: the copy's list named it
    // The buffers keep their capacity for the next clone. The read flags are not touched here:
    // Record sizes and zeroes them once the entries are complete.
    void Clear() {
        entries.clear();
        chars.clear();
        floats.clear();
        assets.clear();
    }
};

// What a clone works with; kept between clones so a clone allocates little of its own.
struct Scratch {
    Tape tape;
    std::vector<SceneObject*> order;  // the original's objects, parents first
    // Index into order of each object's parent, -1 for the root; a parent's index is lower than
    // its children's.
    std::vector<int> parents;
    // The original's objects by address, sorted: where a reference into the subtree points.
    std::vector<std::pair<const SceneObject*, int>> indexOf;
    struct Part {
        Component* original;
        ComponentRegistry::Factory factory;
        uint32_t begin, end;  // its entries
    };
    std::vector<Part> parts;
    // Two objects with 2 and 1 components give {0, 2, 3}: the parts of object i run from
    // firstPart[i] up to firstPart[i + 1], and the extra last value spares the last object a
    // special case.
    std::vector<uint32_t> firstPart;  // per object, then one past the last
    // The copies, under the same index as their originals in order.
    std::vector<SceneObject*> created;
    // The copies' components, per object in the order of its parts. The outer vector grows but
    // never shrinks, so slots past the current object count hold leftovers of earlier clones and
    // must not be read.
    std::vector<std::vector<Component*>> components;
    bool busy = false;
};

// The address check settles the case where both walks pass the same literal. List items have no
// name, and null matches only null.
bool SameName(const char* a, const char* b) {
    return a == b || (a && b && std::strcmp(a, b) == 0);
}

// What the recording and the replaying walk share: the first fault, with the field it was met at.
class CopyVisitor : public FieldVisitor {
  public:
    using FieldVisitor::FieldVisitor;
    bool IsCloning() const override { return true; }
    void Fail(std::string_view fault) override {
        if (failed_) return;
        failed_ = true;
        // The path is taken here, at the first fault, because the open fields are gone once the
        // walk has unwound.
        error_ = Path() + ": " + std::string(fault);
    }
    bool Failed() const override { return failed_; }
    const std::string& Error() const { return error_; }

  protected:
    virtual std::string Path() const = 0;  // where the walk is, for the message
    bool failed_ = false;

  private:
    std::string error_;
};

// Records a field list walked on the original.
class CopyWriter final : public CopyVisitor {
  public:
    // indexOf must be complete and sorted before the first write, because WriteRef does a binary
    // search in it; both references have to outlive the writer.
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

    // The index is not recorded: items must be entered in order, from the first on, for the reader
    // to find them by position.
    void EnterIndex(size_t) override { Open(nullptr); }
    void LeaveIndex() override { Close(); }

    void WriteBool(bool value) override {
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
            // An offset rather than a pointer, as later strings may move the buffer.
            e->span = {static_cast<uint32_t>(tape_.chars.size()), static_cast<uint32_t>(value.size())};
            tape_.chars += value;
        }
    }
    void WriteFloats(const float* values, int count) override {
        Entry* e = Current();
        if (!e) return;
        if (count < 0) return Fail("a negative count of numbers");
        e->kind = Kind::Floats;
        // Up to four numbers stay in the entry; five or more go to the shared array and leave
        // count at 0, which is how FloatCount and Floats tell the two apart. An empty run also has
        // count 0 and relies on the union starting as zero, which reads as a span of size 0.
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
    void WriteArray(size_t count) override {
        if (Entry* e = Current()) {
            e->kind = Kind::List;
            // The count is the one announced by the list; the items themselves follow as child
            // entries through EnterIndex.
            e->span = {0, static_cast<uint32_t>(count)};
        }
    }
    void WriteStructBegin() override {
        if (Entry* e = Current()) e->kind = Kind::Struct;
    }
    // Decides whether the target travels with the copy. An object of the subtree is recorded by
    // its index in order, a component of it by its place among the live ones; a target outside
    // keeps its handle.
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
                e->inner = {it->second, -1};
                return;
            }
            // Its place among the components that get copied (the live ones).
            int n = 0;
            // With components A, a destroyed B and C, a reference to C gives 1. That is the slot
            // C's copy gets in the reader's components, since Record skips destroyed ones too.
            for (const auto& c : obj->Components()) {
                if (c.get() == comp) break;
                if (!c->IsDestroyed()) ++n;
            }
            // A destroyed component has no copy to point at, so the reference falls through to its
            // handle.
            if (!comp->IsDestroyed() && n < static_cast<int>(obj->Components().size())) {
                e->kind = Kind::InnerRef;
                e->inner = {it->second, n};
                return;
            }
        }
        // A handle is used rather than an address so that a target destroyed before the copy is
        // read can be noticed; ReadRef then gives null.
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
        // The tape holds a share of the asset until the lease ends, so it cannot be freed between
        // recording and reading.
        e->slot = static_cast<uint32_t>(tape_.assets.size());
        tape_.assets.push_back(shared);
    }

  protected:
    bool EnterField(const char* name) override {
        // After a fault the remaining fields are refused, so nothing more is opened.
        if (failed_) return false;
        Open(name);
        return true;
    }
    void LeaveField() override { Close(); }

  private:
    void Open(const char* name) {
        // Indices, not pointers, because entries may move as more are added. Each Open needs its
        // Close: the innermost open entry is the one Current hands out to be filled.
        open_.push_back(static_cast<uint32_t>(tape_.entries.size()));
        tape_.entries.emplace_back().name = name;
    }
    void Close() {
        // Set last, when everything nested has been appended, so that it covers the whole value.
        tape_.entries[open_.back()].end = static_cast<uint32_t>(tape_.entries.size());
        open_.pop_back();
    }
    Entry* Current() {
        if (open_.empty()) {
            Fail("a value written outside any field");
            return nullptr;
        }
        return &tape_.entries[open_.back()];
    }
    // A list that reads while in Mode::Write makes the whole recording fail; false tells it that
    // no value came.
    bool Unread() {
        Fail("read while the original is being written");
        return false;
    }
    // Gives text such as /items/[]/name: items show as [] because their index was never recorded.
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

// Reads a recorded field list into the copy, as the data reader would read it from the
// original's data: by name, each level checked for values its list does not name.
class CopyReader final : public CopyVisitor {
  public:
    CopyReader(Tape& tape, const std::vector<SceneObject*>& created,
               const std::vector<std::vector<Component*>>& components)
        : CopyVisitor(Mode::Read), tape_(tape), created_(created), components_(components) {}

    // Reads one component's entries [begin, end) through `fields`.
    template <class Target>
    bool Read(uint32_t begin, uint32_t end, Target& target) {
        frames_.clear();
        levels_.clear();
        // The component's own fields form the outermost level, closed by hand below so that unread
        // ones are noticed there as well. A fault is not cleared between calls: after a false
        // return the reader is spent.
        levels_.push_back({begin, end, begin});
        target.Fields(*this);
        LeaveStruct();
        return !failed_;
    }

    bool ReadBool(bool& out) override {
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
        // A value written as unsigned is taken if it fits. The test for min <= 0 comes first
        // because a negative min cast to unsigned would be huge: -128 turns into 2^64 - 128 and
        // would refuse a 5.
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
        // The sign is tested before the cast, or -1 would pass as 2^64 - 1 against a large enough
        // limit.
        if ((e->kind == Kind::Unsigned && e->u <= max) ||
            (e->kind == Kind::Signed && e->i >= 0 && static_cast<uint64_t>(e->i) <= max)) {
            out = e->kind == Kind::Unsigned ? e->u : static_cast<uint64_t>(e->i);
            return true;
        }
        return RefuseInteger(*e);
    }
    // Integers are accepted too and widened; beyond 2^53 a double no longer holds each one
    // exactly.
    bool ReadNumber(double& out) override {
        const Entry* e = Value();
        if (!e) return false;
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
        out = Color(f[0], f[1], f[2], have == 4 ? f[3] : 1.0f);
        return true;
    }
    bool ReadEnum(int64_t& out, EnumNameList) override {
        // WriteEnum records the bare number, so Signed is expected and the name list plays no
        // part.
        const Entry* e = Want(Kind::Signed, "an enum value");
        if (e) out = e->i;
        return e;
    }
    bool ReadArray(size_t& count) override {
        const Entry* e = Want(Kind::List, "an array");
        if (e) count = e->span.size;
        return e;
    }
    // Finds item `index` of the innermost list and makes it the current value. In order this is
    // one step: a list at entry 4 with items at 5 (end 8) and 8 (end 9) gives 5 and moves next to
    // 8, then gives 8. Another index is reached by hopping over items from the first.
    void EnterIndex(size_t index) override {
        uint32_t at = kNone;
        if (!frames_.empty() && frames_.back().entry != kNone) {
            Frame& list = frames_.back();
            const uint32_t end = tape_.entries[list.entry].end;
            if (index != list.nextIndex) {  // out of order: count from the first item
                list.next = list.entry + 1;
                for (size_t k = 0; k < index && list.next < end; ++k)
                    list.next = tape_.entries[list.next].end;
            }
            if (list.next < end) {
                at = list.next;
                list.next = tape_.entries[at].end;
                list.nextIndex = static_cast<uint32_t>(index) + 1;
            }
        }
        // A frame is pushed even when the item does not exist, so LeaveIndex has one to pop;
        // reading it fails in Value.
        frames_.push_back({at, at == kNone ? kNone : at + 1, 0, static_cast<uint32_t>(index)});
    }
    void LeaveIndex() override { frames_.pop_back(); }
    bool EnterStruct() override {
        const Entry* e = Want(Kind::Struct, "an object");
        if (!e) return false;
        const uint32_t at = frames_.back().entry;
        // The struct's fields start at the entry after it and run to its end; an empty struct
        // gives an empty level.
        levels_.push_back({at + 1, e->end, at + 1});
        return true;
    }
    // Closes a level: every value recorded in it must be one its list named.
    void LeaveStruct() override {
        if (levels_.empty()) return;
        const Level level = levels_.back();
        levels_.pop_back();
        if (failed_) return;
        // Hops from sibling to sibling; nested values are checked when their own level closes. A
        // name recorded but not asked for means the two walks of the list differ, and the copy is
        // refused.
        for (uint32_t k = level.begin; k < level.end; k = tape_.entries[k].end)
            if (!tape_.read[k]) {
                const char* name = tape_.entries[k].name;
                Fail(std::string("unknown field \"") + (name ? name : "") + "\"");
                return;
            }
    }
    // Returns true with both results null for a null reference or an outside target that is gone;
    // false comes only with a fault.
    bool ReadRef(bool wantsComponent, bool (*accepts)(const Component*), const char* typeName,
                 SceneObject*& obj, Component*& comp) override {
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
                if (!p) return true;
                // What the handle stands for is decided by wantsComponent alone, so a field must
                // be read as the same sort of reference it was written as; accepts is not asked
                // here.
                if (wantsComponent) {
                    comp = static_cast<Component*>(p);
                    obj = &comp->Object();
                } else {
                    obj = static_cast<SceneObject*>(p);
                }
                return true;
            }
            case Kind::InnerRef: {
                const auto index = static_cast<size_t>(e->inner.object);
                if (!wantsComponent) {
                    if (e->inner.component >= 0) {
                        Fail("a component given for a reference to an object or node");
                        return false;
                    }
                    obj = created_[index];
                    return true;
                }
                // Inner indices lead to the copies, which all exist by now even if their fields
                // are not read yet; that is why references may point forwards or in a circle.
                const std::vector<Component*>& on = components_[index];
                Component* found = nullptr;
                if (e->inner.component >= 0) {
                    found = on[static_cast<size_t>(e->inner.component)];
                    if (!accepts(found)) {
                        Fail(std::string("component ") + found->TypeName() + " is not a " + typeName);
                        return false;
                    }
                } else {
                    // The reference named only the object, so the first of its components that
                    // fits is taken.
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
        // Shared, not duplicated: the original and the copy end up with the same asset.
        shared = tape_.assets[e->slot];
        return true;
    }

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
    // Looks the name up in the current level. A list read in the order it was written matches at
    // the cursor each time; otherwise the level is scanned from its start. Written a, b, c and
    // read a, c, b: a matches, c is scanned for and leaves the cursor at the end, so b is scanned
    // for as well.
    bool EnterField(const char* name) override {
        if (failed_ || levels_.empty()) return false;
        Level& level = levels_.back();
        uint32_t found = kNone;
        if (level.cursor < level.end && SameName(tape_.entries[level.cursor].name, name)) {
            found = level.cursor;  // lists read in the order they wrote
        } else {
            for (uint32_t k = level.begin; k < level.end; k = tape_.entries[k].end)
                if (SameName(tape_.entries[k].name, name)) {
                    found = k;
                    break;
                }
        }
        // A name that was not recorded is no fault here; false tells the list that there is
        // nothing to read.
        if (found == kNone) return false;
        tape_.read[found] = 1;
        level.cursor = tape_.entries[found].end;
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
        // entry and next index the tape, nextIndex is the item number that next stands at, and
        // index is kept for Path.
        uint32_t entry, next, nextIndex, index;
    };

    const Entry* Value() {
        if (failed_) return nullptr;
        if (frames_.empty() || frames_.back().entry == kNone) {
            Fail("no value recorded here");
            return nullptr;
        }
        return &tape_.entries[frames_.back().entry];
    }
    const Entry* Want(Kind kind, const char* what) {
        const Entry* e = Value();
        if (!e || e->kind == kind) return e;
        Fail(std::string("expected ") + what + ", got " + KindText(e->kind));
        return nullptr;
    }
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

// The factory a component type name is registered under, remembered by the name's address.
ComponentRegistry::Factory FactoryOf(const Component& c) {
    // Compared by address, so a known type costs no lookup by text. A name met at another address
    // is just looked up again and added. An unregistered type is not remembered, so it is found
    // once it has been registered.
    static std::vector<std::pair<const char*, ComponentRegistry::Factory>> known;
    const char* name = c.TypeName();
    for (const auto& [n, f] : known)
        if (n == name) return f;
    ComponentRegistry::Factory f = ComponentRegistry::Find(name);
    if (f) known.emplace_back(name, f);
    return f;
}

// Walks the original: its objects parents first, every live component's fields recorded.
bool Record(SceneObject& root, Scratch& s, std::string& error) {
    s.order.clear();
    s.parents.clear();
    s.indexOf.clear();
    s.parts.clear();
    s.firstPart.clear();
    s.tape.Clear();
    // Depth-first with an explicit stack; stackParent moves in step with it and carries each
    // node's parent index.
    std::vector<SceneNode*> stack{&root.Node()};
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
        // Pushed in reverse so that children pop in their own order, which is the order Build
        // creates the copies in. Destroyed children are left out together with what is below them.
        for (auto it = n->Children().rbegin(); it != n->Children().rend(); ++it)
            if (!(*it)->Object().IsDestroyed()) {
                stack.push_back(*it);
                stackParent.push_back(index);
            }
    }
    // After the walk and before any field is recorded: a reference may point to an object that
    // comes later in order, and WriteRef needs the addresses sorted to search them.
    std::sort(s.indexOf.begin(), s.indexOf.end());
    CopyWriter writer(s.tape, s.indexOf);
    for (SceneObject* o : s.order) {
        s.firstPart.push_back(static_cast<uint32_t>(s.parts.size()));
        for (const auto& c : o->Components()) {
            if (c->IsDestroyed()) continue;
            ComponentRegistry::Factory factory = FactoryOf(*c);
            // Leaving the component out instead would shift the places of those after it, which
            // WriteRef counts.
            if (!factory) {
                error = std::string("component type \"") + c->TypeName() + "\" on \"" + o->Name() +
                        "\" is not registered";
                return false;
            }
            const auto begin = static_cast<uint32_t>(s.tape.entries.size());
            c->Fields(writer);
            if (writer.Failed()) {
                error = "\"" + o->Name() + "\" " + c->TypeName() + " " + writer.Error();
                return false;
            }
            s.parts.push_back({c.get(), factory, begin, static_cast<uint32_t>(s.tape.entries.size())});
        }
    }
    s.firstPart.push_back(static_cast<uint32_t>(s.parts.size()));
    s.tape.read.assign(s.tape.entries.size(), 0);
    return true;
}

// Builds the copies (activation held by the caller) and reads every field into them. Null
// after a logged message, the partial copy destroyed.
SceneObject* Build(Scratch& s, World& world, SceneNode* parent) {
    const size_t count = s.order.size();
    // Null until made, so the cleanup below can tell whether there is a root to destroy.
    s.created.assign(count, nullptr);
    if (s.components.size() < count) s.components.resize(count);
    std::string error;
    try {
        for (size_t i = 0; i < count; ++i) {
            const SceneObject& from = *s.order[i];
            // Parents come first in order, so the parent's copy already exists; only the root
            // hangs under the caller's parent.
            SceneNode* p = s.parents[i] < 0 ? parent : &s.created[static_cast<size_t>(s.parents[i])]->Node();
            SceneObject& o = world.CreateObject(from.Name(), p);
            s.created[i] = &o;
            o.SetTag(from.Tag());
            o.SetLayer(from.Layer());
            if (!from.ActiveSelf()) o.SetActive(false);
            // Only the root's flag is carried over, as DestroySceneObjects asks only roots for it.
            if (i == 0 && from.SurvivesSceneLoad()) o.SetSurvivesSceneLoad(true);
            const SceneNode& n = from.Node();
            o.Node().SetLocalPosition(n.LocalPosition());
            o.Node().SetLocalRotation(n.LocalRotation());
            o.Node().SetLocalScale(n.LocalScale());
            std::vector<Component*>& comps = s.components[i];
            comps.clear();
            for (uint32_t k = s.firstPart[i]; k < s.firstPart[i + 1]; ++k) {
                std::unique_ptr<Component> component = s.parts[k].factory();
                // Set before Attach, so the component joins the object with its final enabled
                // state.
                component->SetEnabled(s.parts[k].original->Enabled());
                comps.push_back(&o.Attach(std::move(component)));
            }
        }
        // Fields are read only after all objects and components exist, since inner references can
        // point to later ones.
        CopyReader reader(s.tape, s.created, s.components);
        for (size_t i = 0; i < count && error.empty(); ++i)
            for (uint32_t k = s.firstPart[i]; k < s.firstPart[i + 1]; ++k) {
                const Scratch::Part& part = s.parts[k];
                Component& target = *s.components[i][k - s.firstPart[i]];
                if (!reader.Read(part.begin, part.end, target)) {
                    error = "\"" + s.order[i]->Name() + "\" " + target.TypeName() + " " + reader.Error();
                    break;
                }
            }
    } catch (const std::exception& e) {
        // An exception from a factory or a field list becomes an ordinary failure, so the partial
        // copy is still removed.
        error = std::string("building the copy failed: ") + e.what();
    }
    if (error.empty()) return s.created[0];
    Log::Error("cannot clone \"" + s.order[0]->Name() + "\": " + error);
    // The other copies hang under the first one, so this takes them along.
    if (s.created[0]) world.DestroyImmediate(*s.created[0]);
    return nullptr;
}

// A clone's Awake may clone again: each clone in progress has its own scratch.
class ScratchLease {
  public:
    ScratchLease() {
        // Scratches are held by pointer, so the pool can grow while others are in use.
        for (auto& s : Pool())
            if (!s->busy) {
                s_ = s.get();
                break;
            }
        if (!s_) s_ = Pool().emplace_back(std::make_unique<Scratch>()).get();
        s_->busy = true;
    }
    ~ScratchLease() {
        s_->tape.assets.clear();  // not kept alive by a finished clone
        s_->busy = false;
    }
    ScratchLease(const ScratchLease&) = delete;
    ScratchLease& operator=(const ScratchLease&) = delete;
    Scratch& operator*() const { return *s_; }

  private:
    static std::vector<std::unique_ptr<Scratch>>& Pool() {
        static std::vector<std::unique_ptr<Scratch>> pool;
        return pool;
    }
    Scratch* s_ = nullptr;
};

}  // namespace

// Works in three steps: Record the original, Build the copy with activation held, then release it
// so that its components come alive complete. Returns null after a logged error.
SceneObject* CopyObjects(SceneObject& original, SceneNode* parent, const Pose* pose) {
    if (original.IsDestroyed()) {
        Log::Error("cannot clone \"" + original.Name() + "\": it is destroyed");
        return nullptr;
    }
    World& world = original.GetWorld();
    SceneObject* root = nullptr;
    {
        // The lease ends with this block, before activation, so a clone made from an Awake can
        // take the same scratch again.
        ScratchLease lease;
        Scratch& s = *lease;
        std::string error;
        if (!Record(original, s, error)) {
            Log::Error("cannot clone \"" + original.Name() + "\": " + error);
            return nullptr;
        }
        // Held only after recording has succeeded, so a failure there needs no release. From here
        // each way out must release exactly once.
        world.HoldActivation();
        root = Build(s, world, parent);
        if (!root) {
            world.ReleaseActivation(nullptr);
            return nullptr;
        }
    }
    // Done before the release, so Awake and OnEnable already see the requested pose; without one
    // the original's local position and rotation stay.
    if (pose) root->Node().SetPositionAndRotation(pose->position, pose->rotation);
    world.ReleaseActivation(root);
    return root;
}

}  // namespace detail

// The copy goes under the given parent; the original's own parent is not consulted.
SceneObject* Clone(SceneObject& original, SceneNode* parent) {
    return detail::CopyObjects(original, parent, nullptr);
}

SceneObject* Clone(SceneObject& original, const Vec3& position, const Quat& rotation, SceneNode* parent) {
    const Pose pose{position, rotation};
    return detail::CopyObjects(original, parent, &pose);
}

}  // namespace engine
