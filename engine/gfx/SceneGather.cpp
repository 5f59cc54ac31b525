#include <algorithm>
#include <cmath>
#include <glm/gtc/matrix_transform.hpp>

#include "engine/core/Log.h"
#include "engine/core/World.h"

#include "engine/gfx/SceneRenderer.h"

namespace engine::gfx {

// What active objects draw, from one walk down the hierarchy: mesh renderers with their
// model matrices, each node's from its parent's (LocalToWorld per node climbs to the root
// every time), and the sprites, particle effects and trails (one walk, not one search of
// the world each).
void Renderer::Impl::Place(SceneObject& object, const Mat4& parent) {
    if (!object.ActiveSelf() || object.IsDestroyed()) return;
    const SceneNode& node = object.Node();
    const glm::mat3 rotation = glm::mat3_cast(node.LocalRotation());
    const Vec3 scale = node.LocalScale();
    const Mat4 local(Vec4(rotation[0] * scale.x, 0), Vec4(rotation[1] * scale.y, 0),
                     Vec4(rotation[2] * scale.z, 0), Vec4(node.LocalPosition(), 1));
    const Mat4 model = parent * local;
    // One pass over the components, gathering nothing on the way (most objects hold one).
    for (const auto& c : object.Components()) {
        if (!c->Enabled()) continue;
        if (MeshRenderer* r = SceneObject::As<MeshRenderer>(*c)) {
            if (!r->mesh.empty()) placed.emplace_back(r, model);
        } else if (SpriteRenderer* sprite = SceneObject::As<SpriteRenderer>(*c)) {
            sprites.push_back(sprite);
        } else if (ParticleEffect* e = SceneObject::As<ParticleEffect>(*c)) {
            effects.push_back(e);
        } else if (Trail* t = SceneObject::As<Trail>(*c)) {
            trails.push_back(t);
        }
    }
    for (SceneNode* child : node.Children())
        Place(child->Object(), model);
}

const Primitive& Renderer::Impl::MeshFor(const std::string& name) {
    // Runs of renderers share a mesh: most of them are cubes.
    if (lastMesh && name == lastMeshName) return *lastMesh;
    if (auto it = meshes.find(name); it != meshes.end()) {
        lastMeshName = name;
        lastMesh = &it->second;
        return it->second;
    }
    // Mesh files are not loaded; a cube keeps the object visible where it stands.
    if (warnedMeshes.insert(name).second)
        Log::Warning("renderer: mesh \"" + Log::Printable(name) + "\" is not a primitive; drawn as a cube");
    return meshes.find("Cube")->second;
}

// What is drawn: in the view and nearer, along it, than where the fog turns everything into
// the sky colour (farther objects would draw exactly that colour over it). What casts a
// shadow: in the sun's box. Drawn meshes go to `items`, casters straight into their stream
// (sent, so the sun's pass can start while the drawn meshes are streamed).
void Renderer::Impl::Gather(World& world, const Camera& camera, const Mat4& sun, float fogStart, float fogEnd,
                            int height, FrameStats& stats) {
    items.clear();
    solidCasters.Clear();
    openCasters.Clear();
    casterGrid.Clear();
    const glm::mat3 sunTurn(sun);
    const Mat4 view = camera.ViewMatrix();
    const Mat4 projection = camera.ProjectionMatrix();
    const Frustum frustum(projection * view);
    // Pixels a unit spans at a view depth: the clip w there is p[2][3] * depth + p[3][3].
    const float pixelsAtUnitW = projection[1][1] * 0.5f * static_cast<float>(height);
    constexpr float kTexelsPerUnit = kShadowSize / (2 * kShadowReach);
    const Frustum sunBox(sun);
    placed.clear();
    sprites.clear();
    effects.clear();
    trails.clear();
    for (SceneObject* root : world.Roots())
        Place(*root, Mat4(1));
    for (const auto& entry : placed) {
        // Named, not a structured binding: the lambda below captures them.
        MeshRenderer* const r = entry.first;
        const Mat4& model = entry.second;
        const Primitive& m = MeshFor(r->mesh);
        const Vec3 centre(model[3]);
        const float extent =
            std::max({glm::length(Vec3(model[0])), glm::length(Vec3(model[1])), glm::length(Vec3(model[2]))});
        const float radius = m.radius * extent;
        const float round = 0.5f * extent;  // a round primitive's radius is half its unit size
        const float depth = (view * Vec4(centre, 1)).z;
        const bool seen = frustum.Sees(centre, radius) && depth - radius <= fogEnd;
        // A shadow can be seen where the mesh swept away from the sun, down to below the
        // ground, meets the view.
        const float drop = std::max(centre.y + radius + kLowestGround, 0.0f) / kTowardsSun.y;
        // Meshes lying on the ground (roads, verges, kerbs, road lines) cast nothing one can
        // see: what lies under them is hidden, and on what stands beside them their shadow
        // is shorter than the depth bias.
        const float top = centre.y + std::abs(model[0][1]) * m.half.x + std::abs(model[1][1]) * m.half.y +
                          std::abs(model[2][1]) * m.half.z;
        const bool casts = r->castShadows && top > kFlatOnTheGround && sunBox.Sees(centre, radius) &&
                           frustum.Sees(centre - kTowardsSun * (drop * 0.5f), radius + drop * 0.5f);
        if (!seen && !casts) continue;
        const auto material = r->GetSharedMaterial();
        const Color c = material ? material->GetColor() : Color::White();
        const bool transparent = c.a < 0.999f;
        // The box about the mesh in the sun's clip space (an affine map of its own box).
        auto inSun = [&](Vec3& centreOut, Vec3& halfOut) {
            const glm::mat3 a = sunTurn * glm::mat3(model);
            centreOut = Vec3(sun * Vec4(centre, 1));
            halfOut = glm::abs(a[0]) * m.half.x + glm::abs(a[1]) * m.half.y + glm::abs(a[2]) * m.half.z;
        };
        if (casts && !transparent) {
            Vec3 sunCentre, sunHalf;
            inSun(sunCentre, sunHalf);
            casterGrid.Add(sunCentre, sunHalf);
            const MeshData& detail = m.Detail(round * kTexelsPerUnit);
            if (m.closed)
                solidCasters.AddPositions(detail, model, &kTowardsSun);
            else
                openCasters.AddPositions(detail, model);
        }
        if (!seen) continue;
        Item item;
        const float w = projection[2][3] * depth + projection[3][3];
        item.instance.mesh = &m.Detail(w > 1e-3f ? round * pixelsAtUnitW / w : 1e9f);
        item.instance.model = model;
        item.instance.color = c;
        item.texture = &textures.White();
        if (material) {
            if (const Texture* t = textures.Get(material->GetTexture(Material::kMainTexture)))
                item.texture = t;
            item.instance.uvOffset = material->GetTextureOffset(Material::kMainTexture);
            item.instance.uvScale = material->GetTextureScale(Material::kMainTexture);
            if (material->HasColor("_EmissionColor")) {
                const Color e = material->GetColor("_EmissionColor");
                item.instance.emission = Vec3(e.r, e.g, e.b);
            }
            const Material::Surface& surface = material->GetSurface();
            item.instance.variation = surface.variation;
            // A lit one glows a little, so it reads lit in the shade too.
            if (surface.litShare > 0 && PlaceHash(centre) < surface.litShare) {
                const Color& lit = surface.litColor;
                item.instance.color = Color(lit.r, lit.g, lit.b, c.a);
                item.instance.emission += Vec3(lit.r, lit.g, lit.b) * 0.25f;
            }
        }
        if (r->flash > 0) {
            // Towards white and glowing: a hit reads on a dark body in shade as well as in sun.
            const float f = std::min(r->flash, 1.0f);
            Color& lit = item.instance.color;
            lit = Color(lit.r + (1 - lit.r) * f * kFlashWhite, lit.g + (1 - lit.g) * f * kFlashWhite,
                        lit.b + (1 - lit.b) * f * kFlashWhite, lit.a);
            item.instance.emission += Vec3(f * kFlashGlow);
        }
        item.transparent = transparent;
        item.smooth = m.smooth;
        item.depth = depth;
        item.half = m.half;
        // Outlines go round solids that stand up from the ground, at a width in pixels.
        // Not on thin parts (windows, stripes: lines on the face they sit on), nor where the
        // fog has begun to swallow them.
        if (detailed && m.closed && !transparent && top > kFlatOnTheGround && w > 1e-3f &&
            depth < std::min(fogStart, kOutlineReach)) {
            const Vec3 extents =
                Vec3(glm::length(Vec3(model[0])), glm::length(Vec3(model[1])), glm::length(Vec3(model[2]))) *
                m.half;
            if (std::min({extents.x, extents.y, extents.z}) > 0.09f)
                item.outline = kOutlinePixels * (static_cast<float>(height) / 960.0f) * w / pixelsAtUnitW;
        }
        // Casters shade themselves; the others are tested once every caster is known.
        if (!casts && !transparent) inSun(item.sunCentre, item.sunHalf);
        items.push_back(item);
        ++stats.meshInstances;
    }
    for (Item& item : items)
        item.shadowFree = item.sunHalf.x >= 0 && !casterGrid.Shades(item.sunCentre, item.sunHalf);
    solidCasters.Upload();
    openCasters.Upload();
}

// Streams the drawn meshes in order into `drawn`, one run per texture.
void Renderer::Impl::Stream(const Vec3& eye, const SunShadow* sun) {
    const SunShadow shadowFree{Mat4(1), Vec3(0, 1, 0), false};
    // Opaque first, a texture at a time (the one with the nearest mesh first), near to far
    // so hidden pixels fail the depth test before they are shaded; then transparent, far to
    // near.
    std::map<const Texture*, float> nearest;
    for (const Item& item : items)
        if (!item.transparent) {
            auto [it, fresh] = nearest.emplace(item.texture, item.depth);
            if (!fresh) it->second = std::min(it->second, item.depth);
        }
    for (Item& item : items)
        if (!item.transparent) item.groupDepth = nearest[item.texture];
    order.resize(items.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = &items[i];
    std::stable_sort(order.begin(), order.end(), [](const Item* a, const Item* b) {
        const Item &x = *a, &y = *b;
        if (x.transparent != y.transparent) return !x.transparent;
        if (x.transparent) return x.depth > y.depth;
        if (x.texture != y.texture) {
            if (x.groupDepth != y.groupDepth) return x.groupDepth < y.groupDepth;
            return std::less<const Texture*>()(x.texture, y.texture);
        }
        if (x.smooth != y.smooth) return !x.smooth;
        return x.depth < y.depth;
    });
    drawn.Clear();
    runs.clear();
    for (const Item* sorted : order) {
        const Item& item = *sorted;
        const GLsizei first = drawn.IndexCount(), unshadowedFirst = drawn.UnshadowedIndexCount();
        // Blended triangles keep their order, far to near: all in one list.
        drawn.Add(item.instance, &eye, item.transparent ? nullptr : item.shadowFree ? &shadowFree : sun);
        if (runs.empty() || runs.back().texture != item.texture ||
            runs.back().transparent != item.transparent || runs.back().smooth != item.smooth)
            runs.push_back({item.texture, item.transparent, item.smooth, first, 0, unshadowedFirst, 0});
        runs.back().count += drawn.IndexCount() - first;
        runs.back().unshadowedCount += drawn.UnshadowedIndexCount() - unshadowedFirst;
    }
    drawn.Upload();
}

void Renderer::Impl::StreamOutlines(const Vec3& eye) {
    bool any = false;
    for (const Item& item : items) {
        if (item.outline <= 0 || item.instance.mesh->edges.empty()) continue;
        if (!any) effectsBatch.Use(textures.White(), FlatBatch::kTextured);
        any = true;
        // Which side of a face the eye is on, worked out in the mesh's own space (an affine map
        // keeps it): the eye brought there once, not every edge taken to the world.
        const Mat4& model = item.instance.model;
        const Vec3 eyeHere = Vec3(glm::inverse(model) * Vec4(eye, 1));
        const float w = item.outline;
        for (const Edge& e : item.instance.mesh->edges) {
            const Vec3 a(e.a[0], e.a[1], e.a[2]);
            const float f1 = glm::dot(Vec3(e.n1[0], e.n1[1], e.n1[2]), eyeHere - a);
            const float f2 = glm::dot(Vec3(e.n2[0], e.n2[1], e.n2[2]), eyeHere - a);
            if ((f1 > 0) == (f2 > 0)) continue;
            // A strip along the silhouette, across the view, run on past both ends to close the
            // corners and drawn a little towards the eye so the mesh's own faces do not hide it.
            Vec3 p = Vec3(model * Vec4(a, 1)), q = Vec3(model * Vec4(e.b[0], e.b[1], e.b[2], 1));
            const Vec3 along = q - p;
            const float length = glm::length(along);
            if (length < 1e-6f) continue;
            const Vec3 dir = along / length;
            const Vec3 mid = (p + q) * 0.5f;
            Vec3 side = glm::cross(dir, eye - mid);
            const float sideLength = glm::length(side);
            if (sideLength < 1e-6f) continue;
            side *= 0.5f * w / sideLength;
            const Vec3 lift = glm::normalize(eye - mid) * w;
            p += lift - dir * (0.5f * w);
            q += lift + dir * (0.5f * w);
            const Vec3 corners[4] = {p - side, q - side, q + side, p + side};
            static const Vec2 uvs[4] = {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}};
            effectsBatch.Quad(corners, uvs, kOutlineColor);
        }
    }
}

}  // namespace engine::gfx
