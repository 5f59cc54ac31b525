#pragma once
// Component and data asset types by the name scene data uses. Registration is explicit
// (static libraries drop unreferenced initialisers): engine::RegisterEngineComponents() and
// the game's Vellicor::RegisterGameComponents().

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/DataAsset.h"

namespace engine {

// Types of one base by name: a factory per name, registered once.
template <class Base>
class TypeRegistry {
  public:
    using Factory = std::unique_ptr<Base> (*)();

    template <class T>
    static void Register() {
        Register(T::kTypeName, [] { return std::unique_ptr<Base>(std::make_unique<T>()); });
    }
    // Registering the same factory again is harmless; another factory under a taken name is
    // refused with an error.
    static bool Register(std::string_view name, Factory factory);
    static std::unique_ptr<Base> Create(std::string_view name);  // null when unknown
    static Factory Find(std::string_view name);
    static bool IsRegistered(std::string_view name) { return Find(name) != nullptr; }
    static std::vector<std::string> Names();  // in name order
};

using ComponentRegistry = TypeRegistry<Component>;
using DataAssetRegistry = TypeRegistry<DataAsset>;

extern template class TypeRegistry<Component>;
extern template class TypeRegistry<DataAsset>;

// Registers every component type the engine's facilities define (physics, splines, render
// and interface models). Safe to call more than once.
void RegisterEngineComponents();

}  // namespace engine
