#pragma once
// The reference of what data may set: every field a type lists, with its kind as data writes
// it and the value a fresh instance has. Taken from the types' own field lists, so it cannot
// drift from the code.

#include <functional>
#include <string>
#include <vector>

namespace engine {

class FieldVisitor;

struct FieldInfo {
    std::string path;   // "speed", "wave.count", "waves[].delay" for fields of list items
    std::string kind;   // "number", "one of Linear, InQuad, ...", "reference to Vellicor::Car"
    std::string value;  // the default in data form ("4.5", "\"InOutSine\"", "null"); empty if none
};

// `fields` calls a fresh instance's Fields(v); it is called twice (once per pass), each time
// on an instance nobody else uses.
std::vector<FieldInfo> DescribeFields(const std::function<void(FieldVisitor&)>& kinds,
                                      const std::function<void(FieldVisitor&)>& defaults);

// Every registered component and data-asset type, each with its fields.
struct TypeInfo {
    std::string name;
    bool isDataAsset = false;
    std::vector<FieldInfo> fields;
};
std::vector<TypeInfo> DescribeRegisteredTypes();

}  // namespace engine
