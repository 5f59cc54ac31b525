/*
 * Translates between layer numbers and names through one table shared by the whole process, and
 * builds bit masks from names. The table starts with the defaults on first use. SetName and Reset
 * change later lookups, but not masks already built.
 */
#include <array>

#include "engine/core/World.h"

namespace engine {

namespace {
std::array<std::string, Layers::kCount> DefaultLayerNames() {
    std::array<std::string, Layers::kCount> n;
    n[0] = "Default";
    n[1] = "IgnoreRaycast";
    n[2] = "UI";
    n[3] = "Player";
    n[4] = "Enemy";
    n[5] = "Ground";
    n[6] = "Multiplier";
    n[7] = "Projectile";
    return n;
}

std::array<std::string, Layers::kCount>& LayerNames() {
    static std::array<std::string, Layers::kCount> names = DefaultLayerNames();
    return names;
}
}  // namespace

// The lowest index wins if two layers share a name. An empty name gives -1, as unnamed slots are
// skipped.
int Layers::NameToLayer(std::string_view name) {
    const auto& names = LayerNames();
    for (int i = 0; i < kCount; ++i)
        if (!names[i].empty() && names[i] == name) return i;
    return -1;
}

std::string Layers::LayerToName(int layer) {
    return layer >= 0 && layer < kCount ? LayerNames()[layer] : std::string();
}

void Layers::SetName(int layer, std::string name) {
    if (layer >= 0 && layer < kCount) LayerNames()[layer] = std::move(name);
}
uint32_t Layers::Mask(std::initializer_list<std::string_view> names) {
    uint32_t mask = 0;
    for (auto n : names) {
        int l = NameToLayer(n);
        // Unknown names add no bit. With the default names, "UI" and "Enemy" give 4 | 16 = 20.
        if (l >= 0) mask |= 1u << l;
    }
    return mask;
}

void Layers::Reset() {
    LayerNames() = DefaultLayerNames();
}

}  // namespace engine
