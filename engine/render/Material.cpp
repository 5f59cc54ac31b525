/*
 * Holds a material's named colours, floats and texture slots in maps and carries them to and from
 * content. Fields works in both directions: when writing it flattens the maps into lists of small
 * records, and when reading it checks what came in and puts it back through the setters. Getters
 * never add an entry; they fall back to a default. Setters insert or overwrite, and those for
 * textures all go through Slot, which creates a missing entry.
 */
#include "engine/render/Material.h"

#include <string>
#include <vector>

#include "engine/core/FieldVisitor.h"
#include "engine/core/NumberText.h"

namespace engine {

namespace {
struct NamedColor {
    std::string name;
    Color value = Color::White();
    void Fields(FieldVisitor& v) {
        v("name", name);
        v("value", value);
    }
};
struct NamedFloat {
    std::string name;
    float value = 0;
    void Fields(FieldVisitor& v) {
        v("name", name);
        v("value", value);
    }
};
struct TextureEntry {
    std::string slot;
    std::string path;
    Vec2 offset{0, 0};
    Vec2 scale{1, 1};
    void Fields(FieldVisitor& v) {
        v("slot", slot);
        v("path", path);
        v("offset", offset);
        v("scale", scale);
    }
};
}  // namespace

// Works member by member, as CloneInstance does, so a property added to the class must be added in
// both or it is silently left behind.
void Material::TakeProperties(const Material& other) {
    name_ = other.name_;
    shader_ = other.shader_;
    colors_ = other.colors_;
    floats_ = other.floats_;
    textures_ = other.textures_;
    surface_ = other.surface_;
}

// The suffix is added to whatever the name is now: cloning "Road" gives "Road (Instance)", and
// cloning that gives "Road (Instance) (Instance)".
std::shared_ptr<Material> Material::CloneInstance() const {
    auto copy = std::make_shared<Material>(name_ + " (Instance)");
    copy->shader_ = shader_;
    copy->colors_ = colors_;
    copy->floats_ = floats_;
    copy->textures_ = textures_;
    copy->surface_ = surface_;
    return copy;
}

void Material::Fields(FieldVisitor& v) {
    Color main = GetColor();
    std::vector<NamedColor> colors;
    std::vector<NamedFloat> floats;
    std::vector<TextureEntry> textures;
    if (v.IsWriting()) {
        // The main colour goes out under "color" alone. Repeated in this list, it would overwrite
        // that field on the next read.
        for (const auto& [name, c] : colors_)
            if (name != kMainColor) colors.push_back({name, c});
        for (const auto& [name, f] : floats_)
            floats.push_back({name, f});
        for (const auto& [slot, t] : textures_)
            textures.push_back({slot, t.path, t.offset, t.scale});
    }
    v("name", name_);
    v("shader", shader_);
    v("color", main);
    v("colors", colors);
    v("textures", textures);
    v("floats", floats);
    // Read into a copy, so a value out of range leaves the current surface as it was.
    Surface surface = surface_;
    v("variation", surface.variation);
    v("litShare", surface.litShare);
    v("litColor", surface.litColor);
    if (!v.IsReading() || v.Failed()) return;
    // Written as "is not", so a NaN fails too.
    if (!(surface.variation >= 0 && surface.variation <= 1))
        return v.Fail("variation is " + ShortestText(surface.variation) + "; it must lie within 0..1");
    if (!(surface.litShare >= 0 && surface.litShare <= 1))
        return v.Fail("litShare is " + ShortestText(surface.litShare) + "; it must lie within 0..1");
    surface_ = surface;
    // Runs before the list, so a "_Color" entry in "colors" wins over "color". After it HasColor
    // is true for the main colour, even if none was set before.
    SetColor(main);
    // Entries are merged into the maps: a name the list lacks keeps its value, and of two entries
    // with one name the later wins.
    for (const NamedColor& c : colors) {
        // Stops the read here; the surface, the main colour and the entries before this one are
        // already applied.
        if (c.name.empty()) return v.Fail("a colour without a name");
        SetColor(c.name, c.value);
    }
    for (const NamedFloat& f : floats) {
        if (f.name.empty()) return v.Fail("a float without a name");
        SetFloat(f.name, f.value);
    }
    for (const TextureEntry& t : textures) {
        if (t.slot.empty()) return v.Fail("a texture without a slot name");
        TextureSlot& slot = Slot(t.slot);
        slot.path = t.path;
        slot.offset = t.offset;
        slot.scale = t.scale;
    }
}

Color Material::GetColor(std::string_view name) const {
    auto it = colors_.find(name);
    return it == colors_.end() ? Color::White() : it->second;
}

void Material::SetColor(std::string_view name, const Color& c) {
    // The maps compare with std::less<>, so a lookup takes the view as it is and a string is built
    // only for a new entry.
    auto it = colors_.find(name);
    if (it == colors_.end())
        colors_.emplace(std::string(name), c);
    else
        it->second = c;
}

bool Material::HasColor(std::string_view name) const {
    return colors_.find(name) != colors_.end();
}

Material::TextureSlot& Material::Slot(std::string_view slot) {
    auto it = textures_.find(slot);
    // A new slot starts with an empty path, offset (0, 0) and scale (1, 1), so setting only an
    // offset leaves the other two at what the getters give for an unset slot.
    if (it == textures_.end()) it = textures_.emplace(std::string(slot), TextureSlot{}).first;
    return it->second;
}

std::string Material::GetTexture(std::string_view slot) const {
    auto it = textures_.find(slot);
    // Empty both for a missing slot and for one that has only an offset or scale.
    return it == textures_.end() ? std::string() : it->second.path;
}

void Material::SetTexture(std::string_view slot, std::string path) {
    Slot(slot).path = std::move(path);
}

Vec2 Material::GetTextureOffset(std::string_view slot) const {
    auto it = textures_.find(slot);
    return it == textures_.end() ? Vec2(0, 0) : it->second.offset;
}

void Material::SetTextureOffset(std::string_view slot, const Vec2& offset) {
    Slot(slot).offset = offset;
}

Vec2 Material::GetTextureScale(std::string_view slot) const {
    auto it = textures_.find(slot);
    return it == textures_.end() ? Vec2(1, 1) : it->second.scale;
}

void Material::SetTextureScale(std::string_view slot, const Vec2& scale) {
    Slot(slot).scale = scale;
}

float Material::GetFloat(std::string_view name) const {
    auto it = floats_.find(name);
    // A stored 0 reads the same as an unset float; HasFloat tells them apart.
    return it == floats_.end() ? 0.0f : it->second;
}

void Material::SetFloat(std::string_view name, float value) {
    auto it = floats_.find(name);
    if (it == floats_.end())
        floats_.emplace(std::string(name), value);
    else
        it->second = value;
}

bool Material::HasFloat(std::string_view name) const {
    return floats_.find(name) != floats_.end();
}

}  // namespace engine
