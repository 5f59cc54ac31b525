#pragma once
// What a clone records of the original and replays onto the copy (Clone.cpp): the tape of
// field values, the scratch a clone works in, and the two walks over it.

#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/FieldVisitor.h"
#include "engine/core/World.h"
#include "engine/data/ComponentRegistry.h"

namespace engine::detail::clone {

inline constexpr uint32_t kNone = std::numeric_limits<uint32_t>::max();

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

inline const char* KindText(Kind k) {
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
    const char* name = nullptr;  // null for a list item
    Kind kind = Kind::Null;
    uint8_t count = 0;  // floats held inline
    uint32_t end = 0;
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

struct Tape {
    std::vector<Entry> entries;
    std::string chars;
    std::vector<float> floats;  // runs of more than four
    std::vector<std::shared_ptr<void>> assets;
    std::vector<uint8_t> read;  // per entry: the copy's list named it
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
    std::vector<int> parents;
    // The original's objects by address, sorted: where a reference into the subtree points.
    std::vector<std::pair<const SceneObject*, int>> indexOf;
    struct Part {
        Component* original;
        ComponentRegistry::Factory factory;
        uint32_t begin, end;  // its entries
    };
    std::vector<Part> parts;
    std::vector<uint32_t> firstPart;  // per object, then one past the last
    std::vector<SceneObject*> created;
    std::vector<std::vector<Component*>> components;
    bool busy = false;
};

inline bool SameName(const char* a, const char* b) {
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

// Walks the original: its objects parents first, every live component's fields recorded.
bool Record(SceneObject& root, Scratch& s, std::string& error);

// Builds the copies (activation held by the caller) and reads every field into them. Null
// after a logged message, the partial copy destroyed.
SceneObject* Build(Scratch& s, World& world, SceneNode* parent);

}  // namespace engine::detail::clone
