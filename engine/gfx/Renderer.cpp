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
#include "engine/gfx/Meshes.h"
#include "engine/gfx/Shaders.h"
#include "engine/render/Font.h"
#include "engine/render/Render.h"

namespace engine::gfx {

namespace {

// One drawn mesh: model matrix, colour, texture offset and scale, emission.
struct Instance {
    float model[16];
    float color[4];
    float uv[4];
    float emission[4];
};

struct Batch {
    const GpuMesh* mesh = nullptr;
    const Texture* texture = nullptr;
    bool transparent = false;
    std::vector<Instance> instances;
    std::vector<float> depths;  // of each instance's centre, along the view
    std::vector<Instance> casters;
    float nearest = 1e30f;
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
constexpr float kShadowReach = 45.0f;  // half the side of the square the shadow covers

// The light reads well on flat colours: the top of a shape shows about its own colour, the
// side away from the sun is darker but not black.
const Vec3 kTowardsSun = glm::normalize(Vec3(-0.45f, 1.0f, -0.55f));
const Vec3 kSunColor(0.62f, 0.60f, 0.55f);
const Vec3 kGroundAmbient(0.30f, 0.30f, 0.28f);

}  // namespace

struct Renderer::Impl {
    Shader mesh, depth;
    std::map<std::string, GpuMesh, std::less<>> meshes;
    StreamBuffer instances;
    DepthTarget shadow;
    bool shadowOk = false;
    FlatBatch flat;
    TextureCache textures;
    GlyphAtlas glyphs;
    InterfacePainter painter;
    std::set<std::string, std::less<>> warnedMeshes;

    ~Impl() {
        for (auto& [name, m] : meshes) {
            glDeleteVertexArrays(1, &m.vao);
            glDeleteBuffers(1, &m.vbo);
            glDeleteBuffers(1, &m.ibo);
        }
    }

    bool Make(std::string& error) {
        if (!mesh.Make({.name = "mesh", .vertex = shaders::kMeshVertex, .fragment = shaders::kMeshFragment},
                       error))
            return false;
        if (!depth.Make(
                {.name = "depth", .vertex = shaders::kDepthVertex, .fragment = shaders::kDepthFragment},
                error))
            return false;
        instances.Make(GL_ARRAY_BUFFER);
        for (const char* name : {"Cube", "Sphere", "Capsule", "Cylinder", "Plane", "Quad", "Cone", "Wedge"})
            MakeMesh(name);
        shadowOk = shadow.Make(kShadowSize);
        if (!shadowOk) Log::Warning("renderer: no shadow framebuffer; drawing without shadows");
        flat.Make();
        textures.Make();
        glyphs.Make(Font::Default());
        return true;
    }

    void MakeMesh(const char* name) {
        const MeshData data = BuildPrimitive(name);
        GpuMesh m;
        glGenVertexArrays(1, &m.vao);
        glBindVertexArray(m.vao);
        glGenBuffers(1, &m.vbo);
        glBindBuffer(GL_ARRAY_BUFFER, m.vbo);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.vertices.size() * sizeof(Vertex)),
                     data.vertices.data(), GL_STATIC_DRAW);
        const auto stride = static_cast<GLsizei>(sizeof(Vertex));
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride,
                              reinterpret_cast<void*>(offsetof(Vertex, position)));
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride,
                              reinterpret_cast<void*>(offsetof(Vertex, normal)));
        glEnableVertexAttribArray(2);
        glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride,
                              reinterpret_cast<void*>(offsetof(Vertex, uv)));
        for (GLuint a = 3; a <= 9; ++a) {
            glEnableVertexAttribArray(a);
            glVertexAttribDivisor(a, 1);
        }
        glGenBuffers(1, &m.ibo);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m.ibo);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER,
                     static_cast<GLsizeiptr>(data.indices.size() * sizeof(std::uint32_t)),
                     data.indices.data(), GL_STATIC_DRAW);
        m.indexCount = static_cast<GLsizei>(data.indices.size());
        for (const Vertex& v : data.vertices)
            m.radius = std::max(m.radius, glm::length(Vec3(v.position[0], v.position[1], v.position[2])));
        glBindVertexArray(0);
        meshes[name] = m;
    }

    const GpuMesh* MeshFor(const std::string& name) {
        if (auto it = meshes.find(name); it != meshes.end()) return &it->second;
        // Mesh files are not loaded; a cube keeps the object visible where it stands.
        if (warnedMeshes.insert(name).second)
            Log::Warning("renderer: mesh \"" + Log::Printable(name) +
                         "\" is not a primitive; drawn as a cube");
        return &meshes.find("Cube")->second;
    }

    // Points the instance attributes of a mesh at a run of the instance buffer.
    void BindInstances(const GpuMesh& m, size_t first) {
        glBindVertexArray(m.vao);
        glBindBuffer(GL_ARRAY_BUFFER, instances.Id());
        const auto stride = static_cast<GLsizei>(sizeof(Instance));
        const size_t base = first * sizeof(Instance);
        for (GLuint c = 0; c < 4; ++c)
            glVertexAttribPointer(3 + c, 4, GL_FLOAT, GL_FALSE, stride,
                                  reinterpret_cast<void*>(base + offsetof(Instance, model) + c * 16));
        glVertexAttribPointer(7, 4, GL_FLOAT, GL_FALSE, stride,
                              reinterpret_cast<void*>(base + offsetof(Instance, color)));
        glVertexAttribPointer(8, 4, GL_FLOAT, GL_FALSE, stride,
                              reinterpret_cast<void*>(base + offsetof(Instance, uv)));
        glVertexAttribPointer(9, 4, GL_FLOAT, GL_FALSE, stride,
                              reinterpret_cast<void*>(base + offsetof(Instance, emission)));
    }

    // What is drawn: in the view and nearer than where the fog turns everything into the sky
    // colour (farther objects would draw exactly that colour over it). What casts a shadow: in
    // the sun's box.
    std::vector<Batch> Gather(World& world, const Camera& camera, const Mat4& sun, float fogEnd,
                              FrameStats& stats) {
        std::vector<Batch> batches;
        const Mat4 view = camera.ViewMatrix();
        const Frustum frustum(camera.ProjectionMatrix() * view);
        const Frustum sunBox(sun);
        const Vec3 eye = camera.Node().Position();
        for (MeshRenderer* r : world.FindComponents<MeshRenderer>()) {
            if (!r->Enabled() || r->mesh.empty()) continue;
            const GpuMesh* m = MeshFor(r->mesh);
            const auto material = r->GetSharedMaterial();
            Instance in{};
            const Mat4 model = r->Node().LocalToWorld();
            std::copy_n(glm::value_ptr(model), 16, in.model);
            const Color c = material ? material->GetColor() : Color::White();
            in.color[0] = c.r;
            in.color[1] = c.g;
            in.color[2] = c.b;
            in.color[3] = c.a;
            const Texture* texture = &textures.White();
            Vec2 offset(0, 0), scale(1, 1);
            if (material) {
                if (const Texture* t = textures.Get(material->GetTexture(Material::kMainTexture)))
                    texture = t;
                offset = material->GetTextureOffset(Material::kMainTexture);
                scale = material->GetTextureScale(Material::kMainTexture);
                if (material->HasColor("_EmissionColor")) {
                    const Color e = material->GetColor("_EmissionColor");
                    in.emission[0] = e.r;
                    in.emission[1] = e.g;
                    in.emission[2] = e.b;
                }
            }
            in.uv[0] = offset.x;
            in.uv[1] = offset.y;
            in.uv[2] = scale.x;
            in.uv[3] = scale.y;
            const bool transparent = c.a < 0.999f;
            auto it = std::find_if(batches.begin(), batches.end(), [&](const Batch& b) {
                return b.mesh == m && b.texture == texture && b.transparent == transparent;
            });
            if (it == batches.end()) {
                batches.push_back({m, texture, transparent, {}, {}, {}, 1e30f});
                it = batches.end() - 1;
            }
            const Vec3 centre(model[3]);
            const float extent = std::max(
                {glm::length(Vec3(model[0])), glm::length(Vec3(model[1])), glm::length(Vec3(model[2]))});
            const float radius = m->radius * extent;
            if (r->castShadows && !transparent && sunBox.Sees(centre, radius)) it->casters.push_back(in);
            if (!frustum.Sees(centre, radius) || glm::distance(centre, eye) - radius > fogEnd) continue;
            const float depth = (view * Vec4(centre, 1)).z;
            it->instances.push_back(in);
            it->depths.push_back(depth);
            it->nearest = std::min(it->nearest, depth);
            ++stats.meshInstances;
        }
        // Opaque near to far, so hidden pixels fail the depth test before they are shaded;
        // transparent far to near, after them.
        for (Batch& b : batches) {
            std::vector<size_t> order(b.instances.size());
            for (size_t i = 0; i < order.size(); ++i)
                order[i] = i;
            std::sort(order.begin(), order.end(), [&](size_t x, size_t y) {
                return b.transparent ? b.depths[x] > b.depths[y] : b.depths[x] < b.depths[y];
            });
            std::vector<Instance> sorted;
            sorted.reserve(order.size());
            for (size_t i : order)
                sorted.push_back(b.instances[i]);
            b.instances = std::move(sorted);
        }
        std::stable_sort(batches.begin(), batches.end(), [](const Batch& x, const Batch& y) {
            if (x.transparent != y.transparent) return !x.transparent;
            return x.transparent ? x.nearest > y.nearest : x.nearest < y.nearest;
        });
        return batches;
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

    void DrawScene(World& world, Camera& camera, int width, int height, FrameStats& stats) {
        const Mat4 sun = SunViewProjection(camera);
        const Color sky = camera.backgroundColor;
        const Vec3 eye = camera.Node().Position();
        const FogSettings fog{sky, camera.farClipPlane * 0.08f + 40.0f, camera.farClipPlane * 0.25f + 120.0f,
                              eye, true};
        std::vector<Batch> batches = Gather(world, camera, sun, fog.end, stats);
        // One upload: every batch's instances, then its shadow casters.
        std::vector<Instance> all;
        std::vector<size_t> firstDrawn, firstCaster;
        for (const Batch& b : batches) {
            firstDrawn.push_back(all.size());
            all.insert(all.end(), b.instances.begin(), b.instances.end());
            firstCaster.push_back(all.size());
            all.insert(all.end(), b.casters.begin(), b.casters.end());
        }
        instances.Upload(all.data(), all.size() * sizeof(Instance));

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
            glDisable(GL_CULL_FACE);
            for (size_t i = 0; i < batches.size(); ++i) {
                if (batches[i].casters.empty()) continue;
                BindInstances(*batches[i].mesh, firstCaster[i]);
                glDrawElementsInstanced(GL_TRIANGLES, batches[i].mesh->indexCount, GL_UNSIGNED_INT, nullptr,
                                        static_cast<GLsizei>(batches[i].casters.size()));
                ++stats.drawCalls;
            }
            glDisable(GL_POLYGON_OFFSET_FILL);
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
            glViewport(0, 0, width, height);
        }

        const Mat4 viewProjection = camera.ProjectionMatrix() * camera.ViewMatrix();
        mesh.Use();
        const GLint texturedUniform = mesh.Uniform("uTextured");
        glUniformMatrix4fv(mesh.Uniform("uViewProjection"), 1, GL_FALSE, glm::value_ptr(viewProjection));
        glUniformMatrix4fv(mesh.Uniform("uLightViewProjection"), 1, GL_FALSE, glm::value_ptr(sun));
        glUniform1i(mesh.Uniform("uTexture"), 0);
        glUniform1i(mesh.Uniform("uShadow"), 1);
        glUniform3fv(mesh.Uniform("uSunDirection"), 1, glm::value_ptr(kTowardsSun));
        const Vec3 sunColor = shadowOk ? kSunColor : kSunColor * 0.8f;
        glUniform3fv(mesh.Uniform("uSunColor"), 1, glm::value_ptr(sunColor));
        const Vec3 skyAmbient = Vec3(0.42f) + Vec3(sky.r, sky.g, sky.b) * 0.18f;
        glUniform3fv(mesh.Uniform("uSkyColor"), 1, glm::value_ptr(skyAmbient));
        glUniform3fv(mesh.Uniform("uGroundColor"), 1, glm::value_ptr(kGroundAmbient));
        glUniform3f(mesh.Uniform("uFogColor"), sky.r, sky.g, sky.b);
        glUniform2f(mesh.Uniform("uFog"), fog.start, fog.end);
        glUniform3fv(mesh.Uniform("uCamera"), 1, glm::value_ptr(eye));
        if (shadowOk)
            shadow.Depth().Bind(1);
        else
            textures.White().Bind(1);
        // The left-handed projection mirrors the winding: front faces wind clockwise on screen.
        glEnable(GL_CULL_FACE);
        glCullFace(GL_BACK);
        glFrontFace(GL_CW);
        for (size_t i = 0; i < batches.size(); ++i) {
            const Batch& b = batches[i];
            if (b.instances.empty()) continue;
            if (b.transparent) {
                glEnable(GL_BLEND);
                glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
                glDepthMask(GL_FALSE);
            }
            b.texture->Bind(0);
            glUniform1i(texturedUniform, b.texture != &textures.White());
            BindInstances(*b.mesh, firstDrawn[i]);
            glDrawElementsInstanced(GL_TRIANGLES, b.mesh->indexCount, GL_UNSIGNED_INT, nullptr,
                                    static_cast<GLsizei>(b.instances.size()));
            ++stats.drawCalls;
        }
        glBindVertexArray(0);
        glDisable(GL_CULL_FACE);
        glFrontFace(GL_CCW);

        // Sprites, particles and trails: blended, depth-tested, not written.
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glDepthMask(GL_FALSE);
        flat.Begin(viewProjection, fog, stats);
        DrawSprites(world);
        const Quat turn = camera.Node().Rotation();
        ParticleSpace space{turn * Vec3(1, 0, 0), turn * Vec3(0, 1, 0), 1.0f, 0.0f};
        for (ParticleEffect* e : world.FindComponents<ParticleEffect>())
            if (e->Enabled() && !Canvas::RootOf(e->Object())) DrawParticles(*e, space, flat, textures);
        for (Trail* t : world.FindComponents<Trail>())
            if (t->Enabled()) DrawTrail(*t, eye, flat, textures);
        flat.Flush();
        glDepthMask(GL_TRUE);
        glDisable(GL_DEPTH_TEST);
    }

    void DrawSprites(World& world) {
        std::vector<SpriteRenderer*> sprites = world.FindComponents<SpriteRenderer>();
        std::stable_sort(sprites.begin(), sprites.end(),
                         [](const SpriteRenderer* a, const SpriteRenderer* b) {
                             return a->sortingOrder < b->sortingOrder;
                         });
        for (SpriteRenderer* s : sprites) {
            if (!s->Enabled()) continue;
            const Texture* texture = textures.Get(s->sprite);
            if (!texture && !s->sprite.empty()) continue;  // reported once by the cache
            flat.Use(texture ? *texture : textures.White(), FlatBatch::kTextured);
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
            flat.Quad(corners, uvs, c);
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
    Camera* camera = Camera::Main(world);
    const Color sky = camera ? camera->backgroundColor : Color(0.1f, 0.1f, 0.12f, 1);
    glClearColor(sky.r, sky.g, sky.b, 1);
    glDepthMask(GL_TRUE);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (camera) d.DrawScene(world, *camera, width, height, stats_);

    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    const Mat4 screen =
        glm::ortho(0.0f, static_cast<float>(width), 0.0f, static_cast<float>(height), -1.0f, 1.0f);
    d.flat.Begin(screen, {}, stats_);
    d.painter.Paint(world, {d.flat, d.textures, d.glyphs});
    if (flashFrames_ > 0) {
        --flashFrames_;
        d.flat.Use(d.textures.White(), FlatBatch::kTextured);
        const auto w = static_cast<float>(width), h = static_cast<float>(height);
        const Vec3 corners[4] = {{0, 0, 0}, {w, 0, 0}, {w, h, 0}, {0, h, 0}};
        const Vec2 uvs[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        d.flat.Quad(corners, uvs, Color(1, 1, 1, 0.15f));
    }
    d.flat.Flush();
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
