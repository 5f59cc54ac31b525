/*
 * Keeps one map from type name to factory for each base type. Register fills the map; Find reads
 * it, Create calls what Find returns, and Names lists its keys.
 */
#include "engine/data/ComponentRegistry.h"

#include <map>

#include "engine/core/Log.h"

namespace engine {

namespace {

template <class Base>
std::map<std::string, typename TypeRegistry<Base>::Factory, std::less<>>& Table() {
    // Built on first use, so registration works even during static initialisation. std::less<>
    // lets find() take a string_view without building a string.
    static std::map<std::string, typename TypeRegistry<Base>::Factory, std::less<>> table;
    return table;
}

template <class Base>
const char* KindName();
template <>
const char* KindName<Component>() {
    return "component";
}
template <>
const char* KindName<DataAsset>() {
    return "data asset";
}

}  // namespace

template <class Base>
bool TypeRegistry<Base>::Register(std::string_view name, Factory factory) {
    auto& table = Table<Base>();
    auto it = table.find(name);
    if (it != table.end()) {
        // A repeated Register<T>() passes the same function pointer, since its lambda captures
        // nothing.
        if (it->second == factory) return true;
        // A subclass that inherits kTypeName arrives here: same name, different factory.
        Log::Error(std::string("two ") + KindName<Base>() + " types registered as \"" + std::string(name) +
                   "\"; the second is ignored (does a subclass lack its own type name?)");
        return false;
    }
    table.emplace(std::string(name), factory);
    return true;
}

template <class Base>
typename TypeRegistry<Base>::Factory TypeRegistry<Base>::Find(std::string_view name) {
    auto& table = Table<Base>();
    auto it = table.find(name);
    return it == table.end() ? nullptr : it->second;
}

template <class Base>
std::unique_ptr<Base> TypeRegistry<Base>::Create(std::string_view name) {
    Factory f = Find(name);
    return f ? f() : nullptr;
}

template <class Base>
std::vector<std::string> TypeRegistry<Base>::Names() {
    std::vector<std::string> out;
    for (const auto& [name, f] : Table<Base>())
        out.push_back(name);
    return out;
}

// The member templates are defined only in this file, so each base needs an instantiation here and
// a KindName specialisation.
template class TypeRegistry<Component>;
template class TypeRegistry<DataAsset>;

}  // namespace engine
