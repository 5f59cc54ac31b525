#pragma once
// A material is a shared asset: every renderer that lists it sees a change made to it. A
// renderer's own copy comes from Renderer::GetMaterial (see Renderers.h).
//
// Properties are looked up by name. The main colour is "_Color", the main texture "_MainTex".
// In content a material is a data asset:
//   {"type": "Material", "fields": {"shader": "Standard", "color": [1, 0, 0, 1],
//     "colors": [{"name": "_EmissionColor", "value": [0, 0, 0, 1]}],
//     "textures": [{"slot": "_MainTex", "path": "Textures/Track", "offset": [0, 0], "scale": [1, 1]}],
//     "floats": [{"name": "_Glossiness", "value": 0.5}],
//     "variation": 0.1, "litShare": 0.3, "litColor": "#FFD98A"}}

#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "engine/core/DataAsset.h"
#include "engine/core/Types.h"

namespace engine {

class Material : public DataAsset {
    ENGINE_DATA_ASSET(Material, "Material")
  public:
    static constexpr const char* kMainColor = "_Color";
    static constexpr const char* kMainTexture = "_MainTex";

    Material() = default;
    explicit Material(std::string name) : name_(std::move(name)) {}
    // Copies every property; the copy is named "<name> (Instance)".
    std::shared_ptr<Material> CloneInstance() const;
    // Takes every property of `other` (its file was saved again), keeping its own identity.
    void TakeProperties(const Material& other);

    void Fields(FieldVisitor& v) override;

    const std::string& Name() const { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }
    const std::string& Shader() const { return shader_; }
    void SetShader(std::string shader) { shader_ = std::move(shader); }

    // The main colour ("_Color"); white until set.
    Color GetColor() const { return GetColor(kMainColor); }
    void SetColor(const Color& c) { SetColor(kMainColor, c); }
    // An unset colour reads as white.
    Color GetColor(std::string_view name) const;
    void SetColor(std::string_view name, const Color& c);
    bool HasColor(std::string_view name) const;

    // Texture slots: a content path per slot, with an offset and a scale.
    std::string GetTexture(std::string_view slot) const;
    void SetTexture(std::string_view slot, std::string path);
    // An unset offset reads as (0, 0), an unset scale as (1, 1).
    Vec2 GetTextureOffset(std::string_view slot) const;
    void SetTextureOffset(std::string_view slot, const Vec2& offset);
    Vec2 GetTextureScale(std::string_view slot) const;
    void SetTextureScale(std::string_view slot, const Vec2& scale);

    // An unset float reads as 0.
    float GetFloat(std::string_view name) const;
    void SetFloat(std::string_view name, float value);
    bool HasFloat(std::string_view name) const;

    // Colour laid over the faces by where they stand in the world, per vertex (no texture, no
    // cost per pixel): grass and road not one flat colour, rows of lit and dark windows.
    struct Surface {
        float variation = 0;  // 0..1: how much lighter or darker each corner is, in patches
        float litShare = 0;   // 0..1: the share of meshes (picked by where they stand) in litColor
        Color litColor = Color::White();
    };
    const Surface& GetSurface() const { return surface_; }
    void SetSurface(const Surface& s) { surface_ = s; }

    const std::map<std::string, Color, std::less<>>& Colors() const { return colors_; }
    const std::map<std::string, float, std::less<>>& Floats() const { return floats_; }
    struct TextureSlot {
        std::string path;
        Vec2 offset{0, 0};
        Vec2 scale{1, 1};
    };
    const std::map<std::string, TextureSlot, std::less<>>& Textures() const { return textures_; }

  private:
    TextureSlot& Slot(std::string_view slot);

    std::string name_;
    std::string shader_ = "Standard";
    std::map<std::string, Color, std::less<>> colors_;
    std::map<std::string, float, std::less<>> floats_;
    std::map<std::string, TextureSlot, std::less<>> textures_;
    Surface surface_;
};

}  // namespace engine
