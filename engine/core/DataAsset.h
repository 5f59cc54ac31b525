#pragma once
// A shared asset made of fields only, stored as {"type": "Vellicor::LevelData", "fields": {...}}
// and loaded through Resources::Load<T>. Declare the type name with ENGINE_DATA_ASSET and
// register the type with DataAssetRegistry::Register<T>().

#include <string>
#include <typeinfo>

#include "engine/core/Component.h"

namespace engine {

class FieldVisitor;
class DataAsset;

namespace detail {
const char* Demangle(const std::type_info& type);
// The name messages use for a type: its registered name, else the C++ one.
template <class T>
const char* FieldTypeName() {
    if constexpr (requires { T::kTypeName; })
        return T::kTypeName;
    else
        return Demangle(typeid(T));
}
template <class T>
bool IsDataAssetOfType(const DataAsset* a) {
    return dynamic_cast<const T*>(a) != nullptr;
}
}  // namespace detail

#define ENGINE_DATA_ASSET(Class, Name)             \
  public:                                          \
    static constexpr const char* kTypeName = Name; \
    const char* TypeName() const override {        \
        return kTypeName;                          \
    }                                              \
                                                   \
  private:

class DataAsset {
  public:
    DataAsset() = default;
    DataAsset(const DataAsset&) = delete;
    DataAsset& operator=(const DataAsset&) = delete;
    virtual ~DataAsset() = default;

    virtual const char* TypeName() const = 0;
    virtual void Fields(FieldVisitor&) {}

    // The resource path it was loaded from ("Levels/Level_3"); empty when made in code.
    const std::string& AssetPath() const { return assetPath_; }

  private:
    friend class Resources;
    std::string assetPath_;
};

}  // namespace engine
