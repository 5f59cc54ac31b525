#include "engine/data/ComponentRegistry.h"

#include <map>

#include "engine/core/Log.h"

namespace engine {

namespace {

template <class Factory>
std::map<std::string, Factory, std::less<>>& Table() {
    static std::map<std::string, Factory, std::less<>> table;
    return table;
}

template <class Factory>
bool Add(std::string_view name, Factory factory, const char* what) {
    auto& table = Table<Factory>();
    auto it = table.find(name);
    if (it != table.end()) {
        if (it->second == factory) return true;
        Log::Error(std::string("two ") + what + " types registered as \"" + std::string(name) +
                   "\"; the second is ignored (does a subclass lack its own type name?)");
        return false;
    }
    table.emplace(std::string(name), factory);
    return true;
}

template <class Factory>
Factory Lookup(std::string_view name) {
    auto& table = Table<Factory>();
    auto it = table.find(name);
    return it == table.end() ? nullptr : it->second;
}

template <class Factory>
std::vector<std::string> Keys() {
    std::vector<std::string> out;
    for (const auto& [name, f] : Table<Factory>())
        out.push_back(name);
    return out;
}

}  // namespace

bool ComponentRegistry::Register(std::string_view name, Factory factory) {
    return Add(name, factory, "component");
}
ComponentRegistry::Factory ComponentRegistry::Find(std::string_view name) {
    return Lookup<Factory>(name);
}
std::unique_ptr<Component> ComponentRegistry::Create(std::string_view name) {
    Factory f = Find(name);
    return f ? f() : nullptr;
}
std::vector<std::string> ComponentRegistry::Names() {
    return Keys<Factory>();
}

bool DataAssetRegistry::Register(std::string_view name, Factory factory) {
    return Add(name, factory, "data asset");
}
DataAssetRegistry::Factory DataAssetRegistry::Find(std::string_view name) {
    return Lookup<Factory>(name);
}
std::unique_ptr<DataAsset> DataAssetRegistry::Create(std::string_view name) {
    Factory f = Find(name);
    return f ? f() : nullptr;
}
std::vector<std::string> DataAssetRegistry::Names() {
    return Keys<Factory>();
}

}  // namespace engine
