#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

#include <algorithm>
#include <cmath>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <set>

#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/gfx/InterfacePainter.h"
#include "engine/gfx/Internal.h"
#include "engine/gfx/MeshStream.h"
#include "engine/gfx/Meshes.h"
#include "engine/gfx/Shaders.h"
#include "engine/render/Font.h"
#include "engine/render/Render.h"

namespace engine::gfx {

namespace {

// One drawn mesh, and where it stands in the view.
struct Item {
    MeshInstance instance;
    const Texture* texture = nullptr;
    float groupDepth = 0;  // the nearest depth of the opaque meshes with this texture
    bool transparent = false;
    bool smooth = false;                           // its light is interpolated across faces
    bool shadowFree = false;                       // no caster stands between it and the sun
    float depth = 0;                               // of its centre, along the view
    Vec3 sunCentre{0, 0, 0}, sunHalf{-1, -1, -1};  // a box about it in the sun's clip space; none yet
};

// Triangles of the mesh stream drawn with one texture, blended or not, smooth or flat: those a
// shadow may fall on, and those it cannot (the stream's second list).
struct Run {
    const Texture* texture = nullptr;
    bool transparent = false;
    bool smooth = false;
    GLsizei first = 0, count = 0;
    GLsizei unshadowedFirst = 0, unshadowedCount = 0;
};

// A primitive's triangles and the radius of a sphere about its origin holding them.
struct Primitive {
    MeshData data;
    // Round shapes with fewer segments, for when they stand small in the picture; `data` else.
    MeshData coarser[2];
    float radius = 0;
    Vec3 half{0, 0, 0};   // of a box about the origin holding every vertex
    bool closed = true;   // a solid, whose faces towards the sun are always its nearest
    bool smooth = false;  // curved, with normals that differ across a face
    // The mesh that draws it `pixels` across its round part's radius: the polygon's sides stay
    // within about a pixel of the circle (by r * (1 - cos(pi / n)), 8 sides do to 10 pixels, 12
    // to 22).
    const MeshData& Detail(float pixels) const {
        if (!smooth || pixels > 22.0f) return data;
        return pixels > 10.0f ? coarser[0] : coarser[1];
    }
};

// The six planes of a view-projection, pointing inwards, for culling spheres.
struct Frustum {
    Vec4 planes[6];
    explicit Frustum(const Mat4& m) {
        const Mat4 t = glm::transpose(m);
        planes[0] = t[3] + t[0];
        planes[1] = t[3] - t[0];
        planes[2] = t[3] + t[1];
        planes[3] = t[3] - t[1];
        planes[4] = t[3] + t[2];
        planes[5] = t[3] - t[2];
        for (Vec4& p : planes)
            p /= glm::length(Vec3(p));
    }
    bool Sees(const Vec3& centre, float radius) const {
        for (const Vec4& p : planes)
            if (glm::dot(Vec3(p), centre) + p.w < -radius) return false;
        return true;
    }
};

constexpr int kShadowSize = 1024;
constexpr float kShadowReach = 45.0f;   // half the side of the square the shadow covers
constexpr float kLowestGround = 10.0f;  // how far below y = 0 a shadow may still fall on something
// The shadow depth bias is at least 0.0015 of the sun's 199-unit depth range, 0.3 units along
// the light: a caster no higher than this darkens nothing standing on y = 0.
constexpr float kFlatOnTheGround = 0.2f;

// The light reads well on flat colours: the top of a shape shows about its own colour, the
// side away from the sun is darker but not black.
const Vec3 kTowardsSun = glm::normalize(Vec3(-0.45f, 1.0f, -0.55f));
const Vec3 kSunColor(0.62f, 0.60f, 0.55f);
const Vec3 kGroundAmbient(0.30f, 0.30f, 0.28f);

// What the sun's pass draws, coarsely: over a grid across the sun's box, the nearest depth of
// any caster's box covering each cell. A mesh whose own box lies behind all of it there (the
// ground between the casters' shadows) can draw without looking the shadow up.
class CasterGrid {
  public:
    void Clear() { nearest_.fill(kNone); }
    // Boxes in the sun's clip space: a centre and half sizes.
    void Add(const Vec3& centre, const Vec3& half) {
        int x0, x1, y0, y1;
        if (!Cells(centre, half, x0, x1, y0, y1)) return;
        const float z = centre.z - half.z;
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                nearest_[y * kSize + x] = std::min(nearest_[y * kSize + x], z);
    }
    bool Shades(const Vec3& centre, const Vec3& half) const {
        // Widened by two texels of the map: the filtered lookup reads its neighbours.
        const Vec3 widened = half + Vec3(4.0f / kShadowSize, 4.0f / kShadowSize, 0);
        int x0, x1, y0, y1;
        if (!Cells(centre, widened, x0, x1, y0, y1)) return false;
        const float z = centre.z + half.z;
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                if (nearest_[y * kSize + x] < z) return true;
        return false;
    }

  private:
    static constexpr int kSize = 64;
    static constexpr float kNone = 1e9f;
    static bool Cells(const Vec3& centre, const Vec3& half, int& x0, int& x1, int& y0, int& y1) {
        auto cell = [](float ndc) { return static_cast<int>(std::floor((ndc + 1) * 0.5f * kSize)); };
        x0 = std::max(cell(centre.x - half.x), 0);
        x1 = std::min(cell(centre.x + half.x), kSize - 1);
        y0 = std::max(cell(centre.y - half.y), 0);
        y1 = std::min(cell(centre.y + half.y), kSize - 1);
        return x0 <= x1 && y0 <= y1;
    }
    std::array<float, kSize * kSize> nearest_{};
};

}  // namespace

struct Renderer::Impl {
    Shader litShaders[2][2][2];  // [plain colour, textured][flat, smooth][unshadowed, shadowed]
    Shader depth;
    std::map<std::string, Primitive, std::less<>> meshes;
    MeshStream drawn;
    // Solids cast from their faces towards the sun only; open shapes (planes, quads) from both.
    MeshStream solidCasters, openCasters;
    CasterGrid casterGrid;
    DepthTarget shadow;
    bool shadowOk = false;
    FlatShaders flatShaders;
    FlatBatch effectsBatch, interfaceBatch;
    // The frame being drawn, from PrepareScene to DrawScene.
    Mat4 sun{1}, viewProjection{1};
    FogSettings fog;
    TextureCache textures;
    GlyphAtlas glyphs;
    InterfacePainter painter;
    std::set<std::string, std::less<>> warnedMeshes;
    std::string lastMeshName;
    const Primitive* lastMesh = nullptr;
    std::vector<Item> items;
    std::vector<Run> runs;
    std::vector<const Item*> order;  // of `items` as drawn
    std::vector<std::pair<MeshRenderer*, Mat4>> placed;

    std::vector<SpriteRenderer*> sprites;
    std::vector<ParticleEffect*> effects;
    std::vector<Trail*> trails;

    // What active objects draw, from one walk down the hierarchy: mesh renderers with their
    // model matrices, each node's from its parent's (LocalToWorld per node climbs to the root
    // every time), and the sprites, particle effects and trails (one walk, not one search of
    // the world each).
    void Place(SceneObject& object, const Mat4& parent) {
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

    bool Make(std::string& error) {
        for (bool textured : {false, true})
            for (bool smooth : {false, true})
                for (bool shadowed : {false, true}) {
                    const std::string head =
                        std::string("#version 330 core\n") + (textured ? "#define TEXTURED 1\n" : "") +
                        (smooth ? "#define SMOOTH 1\n" : "") + (shadowed ? "#define SHADOWED 1\n" : "");
                    const std::string vertex = head + shaders::kMeshVertex,
                                      fragment = head + shaders::kMeshFragment;
                    const std::string name = std::string(smooth ? "smooth " : "flat ") +
                                             (textured ? "textured " : "") + (shadowed ? "shadowed " : "") +
                                             "mesh";
                    if (!litShaders[textured][smooth][shadowed].Make(
                            {.name = name.c_str(), .vertex = vertex.c_str(), .fragment = fragment.c_str()},
                            error))
                        return false;
                }
        if (!depth.Make(
                {.name = "depth", .vertex = shaders::kDepthVertex, .fragment = shaders::kDepthFragment},
                error))
            return false;
        drawn.Make(true);
        solidCasters.Make(false);
        openCasters.Make(false);
        for (const char* name : {"Cube", "Sphere", "Capsule", "Cylinder", "Plane", "Quad", "Cone", "Wedge"}) {
            Primitive& p = meshes[name];
            p.data = BuildPrimitive(name);
            const std::string_view n = name;
            p.closed = n != "Plane" && n != "Quad";
            p.smooth = n == "Sphere" || n == "Capsule" || n == "Cylinder" || n == "Cone";
            if (p.smooth) {
                p.coarser[0] = BuildPrimitive(name, 12);
                p.coarser[1] = BuildPrimitive(name, 8);
            }
            for (const Vertex& v : p.data.vertices) {
                const Vec3 at(v.position[0], v.position[1], v.position[2]);
                p.radius = std::max(p.radius, glm::length(at));
                p.half = glm::max(p.half, glm::abs(at));
            }
        }
        shadowOk = shadow.Make(kShadowSize);
        if (!shadowOk) Log::Warning("renderer: no shadow framebuffer; drawing without shadows");
        flatShaders.Make();
        effectsBatch.Make(flatShaders);
        interfaceBatch.Make(flatShaders);
        textures.Make();
        glyphs.Make(Font::Default());
        return true;
    }

    const Primitive& MeshFor(const std::string& name) {
        // Runs of renderers share a mesh: most of them are cubes.
        if (lastMesh && name == lastMeshName) return *lastMesh;
        if (auto it = meshes.find(name); it != meshes.end()) {
            lastMeshName = name;
            lastMesh = &it->second;
            return it->second;
        }
        // Mesh files are not loaded; a cube keeps the object visible where it stands.
        if (warnedMeshes.insert(name).second)
            Log::Warning("renderer: mesh \"" + Log::Printable(name) +
                         "\" is not a primitive; drawn as a cube");
        return meshes.find("Cube")->second;
    }

    // What is drawn: in the view and nearer, along it, than where the fog turns everything into
    // the sky colour (farther objects would draw exactly that colour over it). What casts a
    // shadow: in the sun's box. Drawn meshes go to `items`, casters straight into their stream
    // (sent, so the sun's pass can start while the drawn meshes are streamed).
    void Gather(World& world, const Camera& camera, const Mat4& sun, float fogEnd, int height,
                FrameStats& stats) {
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
            const float extent = std::max(
                {glm::length(Vec3(model[0])), glm::length(Vec3(model[1])), glm::length(Vec3(model[2]))});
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
            }
            item.transparent = transparent;
            item.smooth = m.smooth;
            item.depth = depth;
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
    void Stream(const Vec3& eye, const SunShadow* sun) {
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

    Mat4 SunViewProjection(const Camera& camera) const {
        // The square the shadow covers sits ahead of the camera, on the ground.
        const SceneNode& node = camera.Node();
        Vec3 forward = node.Rotation() * Vec3(0, 0, 1);
        forward.y = 0;
        if (glm::dot(forward, forward) < 1e-6f) forward = Vec3(0, 0, 1);
        Vec3 centre = node.Position() + glm::normalize(forward) * (kShadowReach * 0.6f);
        centre.y = 0;
        // Snap to shadow texels so edges do not crawl as the camera moves.
        const float texel = 2 * kShadowReach / kShadowSize;
        const Mat4 view = glm::lookAt(centre + kTowardsSun * 80.0f, centre, Vec3(0, 0, 1));
        Vec4 c = view * Vec4(centre, 1);
        const Vec2 snap(std::round(c.x / texel) * texel - c.x, std::round(c.y / texel) * texel - c.y);
        const Mat4 projection = glm::ortho(-kShadowReach + snap.x, kShadowReach + snap.x,
                                           -kShadowReach + snap.y, kShadowReach + snap.y, 1.0f, 200.0f);
        return projection * view;
    }

    // Gathers the scene, sends the sun's pass and streams the meshes and effects without
    // drawing them: llvmpipe rasterises the sun's pass meanwhile, and the meshes wait for it at
    // their first draw that reads its shadow.
    void PrepareScene(World& world, Camera& camera, int width, int height, FrameStats& stats) {
        sun = SunViewProjection(camera);
        const Color sky = camera.backgroundColor;
        const Vec3 eye = camera.Node().Position();
        fog = {sky, camera.farClipPlane * 0.08f + 40.0f,      camera.farClipPlane * 0.25f + 120.0f,
               eye, camera.Node().Rotation() * Vec3(0, 0, 1), true};
        Gather(world, camera, sun, fog.end, height, stats);

        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LESS);
        glDepthMask(GL_TRUE);
        glDisable(GL_BLEND);
        if (shadowOk) {
            shadow.Begin();
            depth.Use();
            glUniformMatrix4fv(depth.Uniform("uViewProjection"), 1, GL_FALSE, glm::value_ptr(sun));
            glEnable(GL_POLYGON_OFFSET_FILL);
            glPolygonOffset(1.5f, 2.0f);
            glEnable(GL_CULL_FACE);
            glCullFace(GL_BACK);
            glFrontFace(GL_CCW);
            for (MeshStream* casters : {&solidCasters, &openCasters}) {
                if (casters->IndexCount() == 0) continue;
                casters->Draw(0, casters->IndexCount());
                ++stats.drawCalls;
                glDisable(GL_CULL_FACE);
            }
            glDisable(GL_POLYGON_OFFSET_FILL);
        }
        // Cleared after the sun's pass, so the clear goes with the meshes to the rasteriser
        // rather than on its own.
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glViewport(0, 0, width, height);
        glClearColor(sky.r, sky.g, sky.b, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

        const SunShadow sunShadow{sun, kTowardsSun, shadowOk};
        Stream(eye, &sunShadow);
        viewProjection = camera.ProjectionMatrix() * camera.ViewMatrix();

        effectsBatch.Begin(viewProjection, fog);
        DrawSprites();
        const Quat turn = camera.Node().Rotation();
        ParticleSpace space{turn * Vec3(1, 0, 0), turn * Vec3(0, 1, 0), 1.0f, 0.0f};
        for (ParticleEffect* e : effects)
            if (!Canvas::RootOf(e->Object())) DrawParticles(*e, space, effectsBatch, textures);
        for (Trail* t : trails)
            DrawTrail(*t, eye, effectsBatch, textures);
    }

    // Draws what PrepareScene streamed.
    void DrawScene(FrameStats& stats) {
        glEnable(GL_DEPTH_TEST);
        glDepthMask(GL_TRUE);
        glDisable(GL_BLEND);
        const Color& sky = fog.color;
        const Vec3 sunColor = shadowOk ? kSunColor : kSunColor * 0.8f;
        const Vec3 skyAmbient = Vec3(0.42f) + Vec3(sky.r, sky.g, sky.b) * 0.18f;
        for (auto& byShading : litShaders)
            for (auto& byShadow : byShading)
                for (const Shader& mesh : byShadow) {
                    mesh.Use();
                    glUniformMatrix4fv(mesh.Uniform("uViewProjection"), 1, GL_FALSE,
                                       glm::value_ptr(viewProjection));
                    glUniformMatrix4fv(mesh.Uniform("uLightViewProjection"), 1, GL_FALSE,
                                       glm::value_ptr(sun));
                    glUniform1i(mesh.Uniform("uTexture"), 0);
                    glUniform1i(mesh.Uniform("uShadow"), 1);
                    glUniform3fv(mesh.Uniform("uSunDirection"), 1, glm::value_ptr(kTowardsSun));
                    glUniform3fv(mesh.Uniform("uSunColor"), 1, glm::value_ptr(sunColor));
                    glUniform3fv(mesh.Uniform("uSkyColor"), 1, glm::value_ptr(skyAmbient));
                    glUniform3fv(mesh.Uniform("uGroundColor"), 1, glm::value_ptr(kGroundAmbient));
                    glUniform3f(mesh.Uniform("uFogColor"), sky.r, sky.g, sky.b);
                    glUniform2f(mesh.Uniform("uFog"), fog.start, fog.end);
                    glUniform3fv(mesh.Uniform("uCamera"), 1, glm::value_ptr(fog.camera));
                    glUniform3fv(mesh.Uniform("uViewDirection"), 1, glm::value_ptr(fog.direction));
                }
        if (shadowOk)
            shadow.Depth().Bind(1);
        else
            textures.White().Bind(1);
        // The left-handed projection mirrors the winding: front faces wind clockwise on screen.
        glEnable(GL_CULL_FACE);
        glCullFace(GL_BACK);
        glFrontFace(GL_CW);
        for (const Run& run : runs) {
            const auto& shaders = litShaders[run.texture != &textures.White()][run.smooth];
            if (run.transparent) {
                glEnable(GL_BLEND);
                glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
                glDepthMask(GL_FALSE);
            }
            run.texture->Bind(0);
            // The triangles that skip the shadow first: llvmpipe rasterises the sun's pass
            // meanwhile, and the first draw reading it comes later.
            if (run.unshadowedCount > 0) {
                shaders[false].Use();
                drawn.DrawUnshadowed(run.unshadowedFirst, run.unshadowedCount);
                ++stats.drawCalls;
            }
            if (run.count > 0) {
                shaders[true].Use();
                drawn.Draw(run.first, run.count);
                ++stats.drawCalls;
            }
        }
        glBindVertexArray(0);
        glDisable(GL_CULL_FACE);
        glFrontFace(GL_CCW);
        // No flush here to start the rasteriser early: llvmpipe would close the frame's scene
        // and bin the effects and the interface into a second one, and walking every tile of
        // a second scene costs more than the overlap gains.

        // Sprites, particles and trails: blended, depth-tested, not written.
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glDepthMask(GL_FALSE);
        effectsBatch.Draw(stats);
        glDepthMask(GL_TRUE);
        glDisable(GL_DEPTH_TEST);
    }

    void DrawSprites() {
        std::stable_sort(sprites.begin(), sprites.end(),
                         [](const SpriteRenderer* a, const SpriteRenderer* b) {
                             return a->sortingOrder < b->sortingOrder;
                         });
        for (SpriteRenderer* s : sprites) {
            const Texture* texture = textures.Get(s->sprite);
            if (!texture && !s->sprite.empty()) continue;  // reported once by the cache
            effectsBatch.Use(texture ? *texture : textures.White(), FlatBatch::kTextured);
            const Mat4 m = s->Node().LocalToWorld();
            Vec3 corners[4];
            const Vec2 local[4] = {{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}};
            for (int i = 0; i < 4; ++i)
                corners[i] = Vec3(m * Vec4(local[i], 0, 1));
            Vec2 uvs[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
            for (Vec2& uv : uvs) {
                if (s->flipX) uv.x = 1 - uv.x;
                if (s->flipY) uv.y = 1 - uv.y;
            }
            Color c = s->color;
            if (auto material = s->GetSharedMaterial()) {
                const Color mc = material->GetColor();
                c = Color(c.r * mc.r, c.g * mc.g, c.b * mc.b, c.a * mc.a);
            }
            effectsBatch.Quad(corners, uvs, c);
        }
    }
};

Renderer::Renderer() : impl_(std::make_unique<Impl>()) {}
Renderer::~Renderer() = default;

std::unique_ptr<Renderer> Renderer::Create(std::string& error) {
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    if (!version) {
        error = "no current OpenGL context";
        return nullptr;
    }
    GLint major = 0, minor = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    glGetIntegerv(GL_MINOR_VERSION, &minor);
    if (major < 3 || (major == 3 && minor < 3)) {
        error = std::string("OpenGL 3.3 is needed; the context offers ") + version;
        return nullptr;
    }
    std::unique_ptr<Renderer> r(new Renderer());
    if (!r->impl_->Make(error)) return nullptr;
    return r;
}

void Renderer::Draw(World& world, int width, int height) {
    stats_ = {};
    Impl& d = *impl_;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, width, height);
    glDepthMask(GL_TRUE);
    Camera* camera = Camera::Main(world);
    if (camera) {
        d.PrepareScene(world, *camera, width, height, stats_);
    } else {
        glClearColor(0.1f, 0.1f, 0.12f, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    // The interface is recorded before anything of the scene is drawn: still while the sun's
    // pass is rasterised.
    const Mat4 screen =
        glm::ortho(0.0f, static_cast<float>(width), 0.0f, static_cast<float>(height), -1.0f, 1.0f);
    d.interfaceBatch.Begin(screen, {});
    d.painter.Paint(world, {d.interfaceBatch, d.textures, d.glyphs});
    if (flashFrames_ > 0) {
        --flashFrames_;
        d.interfaceBatch.Use(d.textures.White(), FlatBatch::kTextured);
        const auto w = static_cast<float>(width), h = static_cast<float>(height);
        const Vec3 corners[4] = {{0, 0, 0}, {w, 0, 0}, {w, h, 0}, {0, h, 0}};
        const Vec2 uvs[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        d.interfaceBatch.Quad(corners, uvs, Color(1, 1, 1, 0.15f));
    }
    if (camera) d.DrawScene(stats_);

    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    d.interfaceBatch.Draw(stats_);
    glDisable(GL_BLEND);
}

void Renderer::Finish() const {
    glFinish();
}

Pixels Renderer::ReadPixels(int width, int height) const {
    Pixels p;
    p.width = width;
    p.height = height;
    p.rgb.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, p.rgb.data());
    // GL rows run bottom-up.
    const size_t row = static_cast<size_t>(width) * 3;
    for (int y = 0; y < height / 2; ++y)
        std::swap_ranges(p.rgb.begin() + static_cast<std::ptrdiff_t>(y * row),
                         p.rgb.begin() + static_cast<std::ptrdiff_t>((y + 1) * row),
                         p.rgb.begin() + static_cast<std::ptrdiff_t>((height - 1 - y) * row));
    return p;
}

bool WritePng(const std::string& path, const Pixels& pixels, std::string& error) {
    stbi_flip_vertically_on_write(0);
    if (pixels.width <= 0 || pixels.height <= 0 ||
        !stbi_write_png(path.c_str(), pixels.width, pixels.height, 3, pixels.rgb.data(), pixels.width * 3)) {
        error = "cannot write the PNG " + path;
        return false;
    }
    return true;
}

bool ReadPng(const std::string& path, Pixels& pixels, std::string& error) {
    int w = 0, h = 0, channels = 0;
    stbi_set_flip_vertically_on_load(0);
    std::uint8_t* data = stbi_load(path.c_str(), &w, &h, &channels, 3);
    if (!data) {
        error = "cannot read the PNG " + path + ": " + stbi_failure_reason();
        return false;
    }
    pixels.width = w;
    pixels.height = h;
    pixels.rgb.assign(data, data + static_cast<size_t>(w) * static_cast<size_t>(h) * 3);
    stbi_image_free(data);
    return true;
}

}  // namespace engine::gfx
