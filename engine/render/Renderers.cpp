/*
 * Keeps each renderer's material slots and swaps a shared material for the renderer's own copy on
 * demand. GetMaterial and GetMaterials go through Instanced, which puts the copy in the slot and
 * records it in instances_, so later calls find it and return it again. The shared setters touch
 * only the slots; a copy they displace stays recorded until the next copy is made.
 */
#include "engine/render/Renderers.h"

#include <algorithm>
#include <array>

#include "engine/core/FieldVisitor.h"

namespace engine {

void Renderer::Fields(FieldVisitor& v) {
    v("materials", materials_);
    // Forgets the earlier copies, so the next GetMaterial copies what was read.
    if (v.IsReading()) instances_.clear();
}

void MeshRenderer::Fields(FieldVisitor& v) {
    v("mesh", mesh);
    Renderer::Fields(v);
    v("castShadows", castShadows);
    v("receiveShadows", receiveShadows);
}

void SpriteRenderer::Fields(FieldVisitor& v) {
    v("sprite", sprite);
    v("color", color);
    v("flipX", flipX);
    v("flipY", flipY);
    v("sortingOrder", sortingOrder);
    Renderer::Fields(v);
}

std::shared_ptr<Material> Renderer::GetSharedMaterial() const {
    return materials_.empty() ? nullptr : materials_.front();
}

void Renderer::SetSharedMaterial(std::shared_ptr<Material> material) {
    if (materials_.empty())
        materials_.push_back(std::move(material));
    else
        materials_.front() = std::move(material);
}

void Renderer::SetSharedMaterials(std::vector<std::shared_ptr<Material>> materials) {
    materials_ = std::move(materials);
}

bool Renderer::IsInstance(const std::shared_ptr<Material>& material) const {
    // Compares pointers, not properties: another renderer's copy counts as shared here and is
    // cloned again.
    return material && std::find(instances_.begin(), instances_.end(), material) != instances_.end();
}

std::shared_ptr<Material> Renderer::Instanced(size_t slot) {
    // A reference, so the assignment below replaces the slot itself. The index is not checked;
    // callers keep it below the list's size.
    std::shared_ptr<Material>& m = materials_[slot];
    if (IsInstance(m)) return m;
    m = m ? m->CloneInstance() : std::make_shared<Material>("Default (Instance)");
    // The slot already holds the new copy, so the clean-up keeps it. With A's copy replaced by
    // shared B, copying B drops A's copy here.
    instances_.push_back(m);
    // Copies no slot uses any more are dropped.
    instances_.erase(std::remove_if(instances_.begin(), instances_.end(),
                                    [this](const std::shared_ptr<Material>& i) {
                                        return std::find(materials_.begin(), materials_.end(), i) ==
                                               materials_.end();
                                    }),
                     instances_.end());
    return m;
}

std::shared_ptr<Material> Renderer::GetMaterial() {
    // Gives Instanced a slot to fill; GetMaterials leaves an empty list empty.
    if (materials_.empty()) materials_.push_back(nullptr);
    return Instanced(0);
}

const std::vector<std::shared_ptr<Material>>& Renderer::GetMaterials() {
    for (size_t i = 0; i < materials_.size(); ++i)
        Instanced(i);
    return materials_;
}

bool MeshRenderer::IsPrimitive(const std::string& mesh) {
    static const std::array<const char*, 9> kPrimitives{"Cube",  "BevelCube", "Sphere", "Capsule", "Cylinder",
                                                        "Plane", "Quad",      "Cone",   "Wedge"};
    // Compares text exactly, case included: "Cube" matches, "cube" does not.
    return std::any_of(kPrimitives.begin(), kPrimitives.end(), [&](const char* p) { return mesh == p; });
}

}  // namespace engine
