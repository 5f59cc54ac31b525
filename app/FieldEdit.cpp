/*
 * Writes one edited value into a live component by posing as the reader that loads it.
 * ApplyFieldEdit runs the component's own field list against an ApplyEdit, which opens the one
 * field the edit names and hands over the value if the list asks for the same kind.
 */
#include "app/FieldEdit.h"

#include <algorithm>

#include "engine/core/Component.h"
#include "engine/core/FieldVisitor.h"

namespace app {

namespace {

// Puts one edited value back through the component's field list, as loading would.
class ApplyEdit final : public engine::FieldReader {
  public:
    explicit ApplyEdit(const FieldEdit& e) : e_(e) {}
    bool IsCloning() const override { return false; }
    // The message is dropped; that a failure happened is enough for the result.
    void Fail(std::string_view) override { failed_ = true; }
    bool Failed() const override { return failed_; }
    bool Applied() const { return applied_; }
    bool ReadBool(bool& out) override {
        return Take(FieldEdit::Kind::Bool, [&] { out = e_.b; });
    }
    bool ReadSigned(int64_t& out, int64_t min, int64_t max) override {
        // Out-of-range input is pulled to the nearest limit: 300 for a field of 0 to 255 becomes
        // 255.
        return Take(FieldEdit::Kind::Signed, [&] { out = std::clamp(e_.i, min, max); });
    }
    bool ReadUnsigned(uint64_t& out, uint64_t max) override {
        return Take(FieldEdit::Kind::Unsigned, [&] { out = std::min(e_.u, max); });
    }
    bool ReadNumber(double& out) override {
        return Take(FieldEdit::Kind::Number, [&] { out = e_.d; });
    }
    bool ReadString(std::string& out) override {
        return Take(FieldEdit::Kind::Text, [&] { out = e_.text; });
    }
    bool ReadFloats(float* out, int count) override {
        // The length must match as well as the kind, so an edit of three floats is refused by a
        // field of four.
        if (e_.kind != FieldEdit::Kind::Floats || count != e_.count) return false;
        for (int k = 0; k < count; ++k)
            out[k] = e_.f[k];
        applied_ = true;
        return true;
    }
    bool ReadColor(engine::Color& out) override {
        return Take(FieldEdit::Kind::Color, [&] { out = engine::Color(e_.f[0], e_.f[1], e_.f[2], e_.f[3]); });
    }
    bool ReadEnum(int64_t& out, engine::EnumNameList) override {
        return Take(FieldEdit::Kind::Enum, [&] { out = e_.i; });
    }
    // Lists, structs, references and assets are refused: an edit carries one plain value.
    bool ReadArray(size_t&) override { return false; }
    void EnterIndex(size_t) override {}
    void LeaveIndex() override {}
    bool EnterStruct() override { return false; }
    void LeaveStruct() override {}
    bool ReadRef(bool, bool (*)(const engine::Component*), const char*, engine::SceneObject*&,
                 engine::Component*&) override {
        return false;
    }
    bool ReadAsset(const engine::AssetType&, std::shared_ptr<void>&) override { return false; }

  protected:
    bool EnterField(const char* name) override { return e_.field == name; }
    void LeaveField() override {}

  private:
    // On a kind mismatch the output is left untouched and the edit does not count as applied.
    template <class F>
    bool Take(FieldEdit::Kind kind, F&& set) {
        if (e_.kind != kind) return false;
        set();
        applied_ = true;
        return true;
    }
    // Held by reference, so the edit must outlive this reader.
    const FieldEdit& e_;
    bool failed_ = false;
    bool applied_ = false;
};

}  // namespace

bool ApplyFieldEdit(engine::Component& component, const FieldEdit& edit) {
    ApplyEdit apply(edit);
    component.Fields(apply);
    // Both are needed: a value can be handed over and the field list can still call Fail on it.
    return apply.Applied() && !apply.Failed();
}

}  // namespace app
