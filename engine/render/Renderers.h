#pragma once
// What a renderer draws with. Every slot of a renderer's list holds a shared material; the
// first GetMaterial / GetMaterials call replaces the slots with copies the renderer owns, so
// changes through them touch this renderer only. GetSharedMaterial leaves the slots alone.

#include <memory>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Types.h"
#include "engine/render/Material.h"

namespace engine {

class Renderer : public Component {
  public:
    void Fields(FieldVisitor& v) override;

    // First slot; null when the list is empty.
    std::shared_ptr<Material> GetSharedMaterial() const;
    void SetSharedMaterial(std::shared_ptr<Material> material);
    const std::vector<std::shared_ptr<Material>>& GetSharedMaterials() const { return materials_; }
    // Replaces the whole list.
    void SetSharedMaterials(std::vector<std::shared_ptr<Material>> materials);

    // The first slot as this renderer's own copy (made on first access). With an empty list a
    // new material is made for the slot.
    std::shared_ptr<Material> GetMaterial();
    // Every slot as this renderer's own copy.
    const std::vector<std::shared_ptr<Material>>& GetMaterials();
    // Assigning keeps the material shared; a later GetMaterial copies it again.
    void SetMaterial(std::shared_ptr<Material> material) { SetSharedMaterial(std::move(material)); }

    bool IsInstance(const std::shared_ptr<Material>& material) const;

  private:
    std::shared_ptr<Material> Instanced(size_t slot);

    std::vector<std::shared_ptr<Material>> materials_;
    std::vector<std::shared_ptr<Material>> instances_;  // copies made by this renderer
};

class MeshRenderer : public Renderer {
    ENGINE_COMPONENT(MeshRenderer, "MeshRenderer")
  public:
    // A primitive ("Cube", "BevelCube": the cube with cut edges, "Sphere", "Capsule",
    // "Cylinder", "Plane", "Quad", "Cone", "Wedge": a ramp in the unit cube, full height at +z,
    // down to nothing at -z) or a mesh file path; empty draws nothing.
    std::string mesh;
    bool castShadows = true;
    bool receiveShadows = true;
    // 0..1: how far the drawn colour is lifted to a glowing white (a hit's flash). Not saved:
    // it is set and tweened back to 0 while playing; the materials are left alone.
    float flash = 0;

    void Fields(FieldVisitor& v) override;

    static bool IsPrimitive(const std::string& mesh);
};

class SpriteRenderer : public Renderer {
    ENGINE_COMPONENT(SpriteRenderer, "SpriteRenderer")
  public:
    std::string sprite;  // content path; empty draws nothing
    Color color = Color::White();
    bool flipX = false;
    bool flipY = false;
    int sortingOrder = 0;

    void Fields(FieldVisitor& v) override;
};

}  // namespace engine
