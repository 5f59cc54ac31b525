#pragma once
// One edit of a component's own field, as the inspector makes it, put back through the
// component's field list as loading would: the list decides what the value means (ranges
// clamped, a rotation from Euler degrees), so an edit cannot drift from the data's form.

#include <cstdint>
#include <string>

namespace engine {
class Component;
}

namespace app {

struct FieldEdit {
    std::string field;  // a field of the component itself
    enum class Kind { None, Bool, Signed, Unsigned, Number, Text, Floats, Color, Enum } kind = Kind::None;
    bool b = false;
    int64_t i = 0;
    uint64_t u = 0;
    double d = 0;
    std::string text;
    float f[4] = {0, 0, 0, 0};
    int count = 0;  // Floats: how many of f
};

// False when the component has no such field or the field is of another kind.
bool ApplyFieldEdit(engine::Component& component, const FieldEdit& edit);

}  // namespace app
