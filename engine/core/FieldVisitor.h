#pragma once
// Every component lists its data fields once, in declaration order:
//
//   void Fields(FieldVisitor& v) override {
//       v("_testLevel", _testLevel);
//       v("coinManager", coinManager);     // Ref<CurrencyManager>
//       v("_winScreen", _winScreen);       // Ref<LevelEndScreenBase>
//       v("collectableTemplate", collectableTemplate);  // Asset<Template>
//   }
//
// The same list reads scene data, writes it back (cloning goes through it) and lets tools
// enumerate fields. Supported kinds: bool, every integer type, float, double, std::string,
// Vec2, Vec3, Vec4, Quat (as Euler degrees), Color, enums (by name, see EnumNames.h), std::vector of any of
// these, structs with their own `void Fields(FieldVisitor&)` (a JSON object), Ref<T> (object,
// node or component; {"ref": "id", "component": "Type"}), Asset<T> ({"asset": "Path/Name"}
// loaded through Resources) and BoundCalls (operations bound to a control:
// [{"target": {"ref": "id", "component": "Type"}, "call": "Name", "argument": 100}], the
// integer argument optional).
//
// A field missing from the data keeps the value the constructor gave it. Other kinds can be
// added by specialising FieldTraits<T> with `static void Visit(FieldVisitor&, T&)`.
//
// This is the vocabulary every facility lists its fields in; the visitors that read and write
// JSON (and load the assets named) are the data layer's (engine/data/JsonFieldVisitor.h).

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/DataAsset.h"
#include "engine/core/EnumNames.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Types.h"

namespace engine {

class Behaviour;
class Template;

// A shared, loaded-once asset (a template, a data asset such as a level, a material...).
template <class T>
using Asset = std::shared_ptr<T>;

// An operation bound to a control in data: a named call on a behaviour (see
// Behaviour::RegisterInvokable). Instead of a target, `find` may name a component type: the
// call goes to the first active behaviour of that type in the world when the control fires,
// and is skipped when there is none (a scene's control reaching into whichever level is placed).
// A target, when set, wins.
struct BoundCall {
    Ref<Behaviour> target;
    std::string call;
    int argument = 0;  // for calls that take an integer
    std::string find = {};
    void Fields(class FieldVisitor& v);
};

struct BoundCalls {
    std::vector<BoundCall> calls;
    // Calls every live target; a name the target does not know is logged as a warning.
    void Invoke() const;
    bool Empty() const { return calls.empty(); }
};

template <class T, class Enable = void>
struct FieldTraits;

namespace detail {
template <class T>
bool IsComponentOfType(const Component* c) {
    return dynamic_cast<const T*>(c) != nullptr;
}
}  // namespace detail

// What an asset field holds: a Template or a data asset of one type.
struct AssetType {
    const char* name = nullptr;  // for messages: "Template", "Vellicor::LevelData"
    bool isTemplate = false;
    // Data assets only: whether a loaded asset is of the type, and the casts between the
    // asset and the field's own pointer.
    bool (*accepts)(const DataAsset*) = nullptr;
    void* (*fromDataAsset)(DataAsset*) = nullptr;
    const DataAsset* (*toDataAsset)(const void*) = nullptr;
};

template <class T>
const AssetType& AssetTypeOf() {
    using U = std::remove_const_t<T>;
    if constexpr (std::is_same_v<U, Template>) {
        static const AssetType type{"Template", true};
        return type;
    } else {
        static_assert(std::is_base_of_v<DataAsset, U>, "an asset field holds a Template or a data asset");
        static const AssetType type{
            detail::FieldTypeName<U>(), false, &detail::IsDataAssetOfType<U>,
            [](DataAsset* a) -> void* { return static_cast<U*>(a); },
            [](const void* p) -> const DataAsset* { return static_cast<const U*>(p); }};
        return type;
    }
}

// Reads or writes the fields a list names; one implementation per direction and format.
class FieldVisitor {
  public:
    enum class Mode { Read, Write };

    virtual ~FieldVisitor() = default;
    FieldVisitor(const FieldVisitor&) = delete;
    FieldVisitor& operator=(const FieldVisitor&) = delete;

    template <class T>
    void operator()(const char* name, T& value) {
        if (!EnterField(name)) return;
        FieldTraits<T>::Visit(*this, value);
        LeaveField();
    }

    Mode GetMode() const { return mode_; }
    bool IsReading() const { return mode_ == Mode::Read; }
    bool IsWriting() const { return mode_ == Mode::Write; }
    // Copying a live object (engine::Clone): values need no text form and must copy exactly.
    virtual bool IsCloning() const = 0;

    // Reports a fault at the current location; the whole asset being read is rejected.
    virtual void Fail(std::string_view fault) = 0;
    virtual bool Failed() const = 0;

    // ---- Building blocks for FieldTraits: one Read/Write pair per shape of value. ----
    // Each Read returns false (after Fail) when the data has the wrong kind.
    virtual bool ReadBool(bool& out) = 0;
    virtual bool ReadSigned(int64_t& out, int64_t min, int64_t max) = 0;
    virtual bool ReadUnsigned(uint64_t& out, uint64_t max) = 0;
    virtual bool ReadNumber(double& out) = 0;
    virtual bool ReadString(std::string& out) = 0;
    virtual bool ReadFloats(float* out, int count) = 0;  // exactly `count` numbers
    virtual bool ReadColor(Color& out) = 0;
    virtual bool ReadEnum(int64_t& out, EnumNameList names) = 0;  // a name from the list
    virtual bool ReadArray(size_t& count) = 0;
    virtual void EnterIndex(size_t index) = 0;
    virtual void LeaveIndex() = 0;
    virtual bool EnterStruct() = 0;  // an object read through a nested Fields list
    virtual void LeaveStruct() = 0;
    // Reference target; obj/comp stay null for a null reference (and while only checking).
    virtual bool ReadRef(bool wantsComponent, bool (*accepts)(const Component*), const char* typeName,
                         SceneObject*& obj, Component*& comp) = 0;
    // Asset: the one the data names, loaded, or (when cloning) the very asset to share; null
    // for a null asset. For a data asset it points at the field's type (AssetType::fromDataAsset).
    virtual bool ReadAsset(const AssetType& type, std::shared_ptr<void>& shared) = 0;
    // After reading a bound call's target: while checking content, a call name the target
    // does not register is a fault.
    virtual void CheckCallName(const std::string& /*call*/) {}

    virtual void WriteBool(bool value) = 0;
    virtual void WriteSigned(int64_t value) = 0;
    virtual void WriteUnsigned(uint64_t value) = 0;
    virtual void WriteFloat(float value) = 0;  // shortest text that reads back to the same float
    virtual void WriteDouble(double value) = 0;
    virtual void WriteString(const std::string& value) = 0;
    virtual void WriteFloats(const float* values, int count) = 0;
    virtual void WriteColor(const Color& value) = 0;
    virtual void WriteEnum(int64_t value, EnumNameList names) = 0;
    virtual void WriteArray(size_t count) = 0;
    virtual void WriteStructBegin() = 0;
    virtual void WriteRef(const SceneObject* obj, const Component* comp) = 0;
    virtual void WriteAsset(const AssetType& type, const std::shared_ptr<void>& shared) = 0;

  protected:
    explicit FieldVisitor(Mode mode) : mode_(mode) {}
    // False when the field is absent from the data (reading) or the visit has failed.
    virtual bool EnterField(const char* name) = 0;
    virtual void LeaveField() = 0;

  private:
    Mode mode_;
};

// A visitor that only reads (a look at a field, an edit put into it): nothing to write.
class FieldReader : public FieldVisitor {
  public:
    void WriteBool(bool) override {}
    void WriteSigned(int64_t) override {}
    void WriteUnsigned(uint64_t) override {}
    void WriteFloat(float) override {}
    void WriteDouble(double) override {}
    void WriteString(const std::string&) override {}
    void WriteFloats(const float*, int) override {}
    void WriteColor(const Color&) override {}
    void WriteEnum(int64_t, EnumNameList) override {}
    void WriteArray(size_t) override {}
    void WriteStructBegin() override {}
    void WriteRef(const SceneObject*, const Component*) override {}
    void WriteAsset(const AssetType&, const std::shared_ptr<void>&) override {}

  protected:
    FieldReader() : FieldVisitor(Mode::Read) {}
};

// ---- Field kinds ----

template <>
struct FieldTraits<bool> {
    static void Visit(FieldVisitor& v, bool& value) {
        if (v.IsReading())
            v.ReadBool(value);
        else
            v.WriteBool(value);
    }
};

template <class T>
struct FieldTraits<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
    static void Visit(FieldVisitor& v, T& value) {
        if constexpr (std::is_signed_v<T>) {
            if (v.IsReading()) {
                int64_t x;
                if (v.ReadSigned(x, std::numeric_limits<T>::min(), std::numeric_limits<T>::max()))
                    value = static_cast<T>(x);
            } else {
                v.WriteSigned(value);
            }
        } else {
            if (v.IsReading()) {
                uint64_t x;
                if (v.ReadUnsigned(x, std::numeric_limits<T>::max())) value = static_cast<T>(x);
            } else {
                v.WriteUnsigned(value);
            }
        }
    }
};

// Enums are written by the names their type declares (engine/core/EnumNames.h).
template <class T>
struct FieldTraits<T, std::enable_if_t<std::is_enum_v<T>>> {
    static_assert(NamedEnum<T>,
                  "an enum data field needs EnumNames() next to its type (engine/core/EnumNames.h)");
    static void Visit(FieldVisitor& v, T& value) {
        const EnumNameList names = EnumNames(T{});
        if (v.IsReading()) {
            int64_t x;
            if (v.ReadEnum(x, names)) value = static_cast<T>(x);
        } else {
            v.WriteEnum(static_cast<int64_t>(value), names);
        }
    }
};

template <>
struct FieldTraits<float> {
    static void Visit(FieldVisitor& v, float& value) {
        if (v.IsReading()) {
            double x;
            if (!v.ReadNumber(x)) return;
            // Data has no infinity; a copy holds whatever the original held.
            const bool outside =
                x > std::numeric_limits<float>::max() || x < -std::numeric_limits<float>::max();
            if (outside && !(std::isinf(x) && v.IsCloning()))
                v.Fail("number is out of range for a float");
            else
                value = static_cast<float>(x);
        } else {
            v.WriteFloat(value);
        }
    }
};

template <>
struct FieldTraits<double> {
    static void Visit(FieldVisitor& v, double& value) {
        if (v.IsReading())
            v.ReadNumber(value);
        else
            v.WriteDouble(value);
    }
};

template <>
struct FieldTraits<std::string> {
    static void Visit(FieldVisitor& v, std::string& value) {
        if (v.IsReading())
            v.ReadString(value);
        else
            v.WriteString(value);
    }
};

template <glm::length_t N>
struct FieldTraits<glm::vec<N, float, glm::defaultp>> {
    static void Visit(FieldVisitor& v, glm::vec<N, float, glm::defaultp>& value) {
        if (v.IsReading()) {
            float f[N];
            if (v.ReadFloats(f, N))
                for (int i = 0; i < N; ++i)
                    value[i] = f[i];
        } else {
            float f[N];
            for (int i = 0; i < N; ++i)
                f[i] = value[i];
            v.WriteFloats(f, N);
        }
    }
};

// Quaternions are Euler degrees in data (z, then x, then y).
template <>
struct FieldTraits<Quat> {
    static void Visit(FieldVisitor& v, Quat& value);
};

template <>
struct FieldTraits<Color> {
    static void Visit(FieldVisitor& v, Color& value) {
        if (v.IsReading())
            v.ReadColor(value);
        else
            v.WriteColor(value);
    }
};

template <class T>
struct FieldTraits<std::vector<T>> {
    static void Visit(FieldVisitor& v, std::vector<T>& value) {
        if (v.IsReading()) {
            size_t n;
            if (!v.ReadArray(n)) return;
            std::vector<T> out(n);
            for (size_t i = 0; i < n && !v.Failed(); ++i) {
                v.EnterIndex(i);
                if constexpr (std::is_same_v<T, bool>) {
                    bool b = false;
                    FieldTraits<bool>::Visit(v, b);
                    out[i] = b;
                } else {
                    FieldTraits<T>::Visit(v, out[i]);
                }
                v.LeaveIndex();
            }
            if (!v.Failed()) value = std::move(out);
        } else {
            v.WriteArray(value.size());
            for (size_t i = 0; i < value.size(); ++i) {
                v.EnterIndex(i);
                if constexpr (std::is_same_v<T, bool>) {
                    bool b = value[i];
                    FieldTraits<bool>::Visit(v, b);
                } else {
                    FieldTraits<T>::Visit(v, value[i]);
                }
                v.LeaveIndex();
            }
        }
    }
};

// A struct (not a component) with its own field list.
template <class T>
concept FieldStruct =
    std::is_class_v<T> && !std::is_base_of_v<Component, T> && requires(T & t, FieldVisitor& v) {
    t.Fields(v);
};

// Any struct with its own field list is a JSON object.
template <FieldStruct T>
struct FieldTraits<T> {
    static void Visit(FieldVisitor& v, T& value) {
        if (v.IsReading()) {
            if (!v.EnterStruct()) return;
            value.Fields(v);
            v.LeaveStruct();
        } else {
            v.WriteStructBegin();
            value.Fields(v);
        }
    }
};

template <class T>
struct FieldTraits<Ref<T>> {
    static void Visit(FieldVisitor& v, Ref<T>& value) {
        constexpr bool kComponent = !std::is_same_v<T, SceneObject> && !std::is_same_v<T, SceneNode>;
        if (v.IsReading()) {
            SceneObject* obj = nullptr;
            Component* comp = nullptr;
            bool (*accepts)(const Component*) = nullptr;
            if constexpr (kComponent) accepts = &detail::IsComponentOfType<T>;
            if (!v.ReadRef(kComponent, accepts, detail::FieldTypeName<T>(), obj, comp)) return;
            if constexpr (std::is_same_v<T, SceneObject>)
                value.Set(obj);
            else if constexpr (std::is_same_v<T, SceneNode>)
                value.Set(obj ? &obj->Node() : nullptr);
            else
                value.Set(comp ? dynamic_cast<T*>(comp) : nullptr);
        } else {
            T* target = value.Get();
            if constexpr (std::is_same_v<T, SceneObject>)
                v.WriteRef(target, nullptr);
            else if constexpr (std::is_same_v<T, SceneNode>)
                v.WriteRef(target ? &target->Object() : nullptr, nullptr);
            else
                v.WriteRef(target ? &target->Object() : nullptr, target);
        }
    }
};

template <class T>
struct FieldTraits<std::shared_ptr<T>> {
    static void Visit(FieldVisitor& v, std::shared_ptr<T>& value) {
        const AssetType& type = AssetTypeOf<T>();
        if (v.IsReading()) {
            std::shared_ptr<void> shared;
            if (v.ReadAsset(type, shared)) value = std::static_pointer_cast<T>(std::move(shared));
        } else {
            v.WriteAsset(type, std::const_pointer_cast<std::remove_const_t<T>>(value));
        }
    }
};

template <>
struct FieldTraits<BoundCalls> {
    static void Visit(FieldVisitor& v, BoundCalls& value) {
        FieldTraits<std::vector<BoundCall>>::Visit(v, value.calls);
    }
};

}  // namespace engine
