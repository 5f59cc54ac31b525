/*
 * Builds the renderer's shaders, primitives and batches once, then draws a frame in two steps.
 * PrepareScene works out the sun's matrix, the fog and the quality, has Gather collect what is
 * visible, renders the casters into the shadow map, and fills the mesh stream and the effects
 * batch. DrawScene replays the sorted runs with the matching shader variants, puts the sky between
 * the opaque and the blended meshes, and ends with the effects. The two steps share the frame
 * through members such as sun, fog, runs and detailed, so DrawScene must follow PrepareScene, and
 * both need a Make that succeeded.
 */
#include <algorithm>
#include <cmath>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/gfx/Shaders.h"
#include "engine/render/CameraDepth.h"
#include "engine/render/Font.h"

#include "engine/gfx/SceneRenderer.h"

namespace engine::gfx {

// Stops at the first shader that does not build and returns false, leaving the meshes, batches and
// textures further down unmade. A shadow map that cannot be made is no failure: shadowOk records
// it and the passes work around it.
bool Renderer::Impl::Make(std::string& error) {
    for (bool textured : {false, true})
        for (bool smooth : {false, true})
            for (bool shadowed : {false, true}) {
                // The switches go ahead of the shader body so that its conditional parts see them.
                // One pair of sources thus yields all eight variants, indexed
                // [textured][smooth][shadowed].
                const std::string head =
                    std::string(kShaderPreamble) + (textured ? "#define TEXTURED 1\n" : "") +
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
                // The soft edge only changes how a shadow is read, so the unshadowed variants have
                // no soft twin. The twin shares the vertex source and differs in its fragment
                // source alone.
                if (!shadowed) continue;
                const std::string soft = head + "#define SOFT 1\n";
                const std::string softFragment = soft + shaders::kMeshFragment;
                const std::string softName = "soft " + name;
                if (!softShaders[textured][smooth].Make({.name = softName.c_str(),
                                                         .vertex = vertex.c_str(),
                                                         .fragment = softFragment.c_str()},
                                                        error))
                    return false;
            }
    if (!sky.Make(error)) return false;
    const std::string depthVertex = std::string(kShaderPreamble) + shaders::kDepthVertex,
                      depthFragment = std::string(kShaderPreamble) + shaders::kDepthFragment;
    if (!depth.Make({.name = "depth", .vertex = depthVertex.c_str(), .fragment = depthFragment.c_str()},
                    error))
        return false;
    drawn.Make(true);
    solidCasters.Make(false);
    openCasters.Make(false);
    // "Cube" must stay in this list: MeshFor falls back on it for unknown names and dereferences
    // the lookup unchecked.
    for (const char* name :
         {"Cube", "BevelCube", "Sphere", "Capsule", "Cylinder", "Plane", "Quad", "Cone", "Wedge"}) {
        // Map nodes do not move when others are inserted, so the pointers that lastMesh and the
        // items keep into these primitives stay valid.
        Primitive& p = meshes[name];
        p.data = BuildPrimitive(name);
        const std::string_view n = name;
        p.closed = n != "Plane" && n != "Quad";
        p.smooth = n == "Sphere" || n == "Capsule" || n == "Cylinder" || n == "Cone";
        // Detail picks among the three by size: a sphere 30 pixels in radius uses the full mesh,
        // one of 15 the 12-segment mesh, one of 6 the 8-segment mesh.
        if (p.smooth) {
            p.coarser[0] = BuildPrimitive(name, 12);
            p.coarser[1] = BuildPrimitive(name, 8);
        }
        // Both bounds are measured from the origin, not from the middle of the vertices, because
        // Gather centres its culling sphere and boxes on the model matrix's translation.
        for (const Vertex& v : p.data.vertices) {
            const Vec3 at(v.position[0], v.position[1], v.position[2]);
            p.radius = std::max(p.radius, glm::length(at));
            p.half = glm::max(p.half, glm::abs(at));
        }
    }
    shadowOk = shadow.Make(kShadowSize);
    if (!shadowOk) Log::Warning("renderer: no shadow framebuffer; drawing without shadows");
    // The batches are made from these shaders, so the shaders come first.
    flatShaders.Make();
    effectsBatch.Make(flatShaders);
    interfaceBatch.Make(flatShaders);
    textures.Make();
    glyphs.Make(Font::Default());
    return true;
}

// Builds the orthographic matrix that the caster culling, the shadow pass and the shadow lookup
// all share; they agree only while they use this one result.
Mat4 Renderer::Impl::SunViewProjection(const Camera& camera) const {
    // The square the shadow covers sits ahead of the camera, on the ground.
    const SceneNode& node = camera.Node();
    Vec3 forward = node.Rotation() * Vec3(0, 0, 1);
    forward.y = 0;
    // A camera looking straight up or down has no heading left once flattened, and normalising a
    // zero vector would give NaNs; +Z is used then.
    if (glm::dot(forward, forward) < 1e-6f) forward = Vec3(0, 0, 1);
    // 0.6 of the 45-unit reach puts the centre 27 units ahead, so most of the map is spent on what
    // the camera faces and some is left for what lies behind it.
    Vec3 centre = node.Position() + glm::normalize(forward) * (kShadowReach * 0.6f);
    centre.y = 0;
    // Snap to shadow texels so edges do not crawl as the camera moves.
    const float texel = 2 * kShadowReach / kShadowSize;
    // The eye stands 80 units towards the sun. With the near plane at 1 and the far one at 200,
    // depth runs from 79 units on the sun's side of the centre to 120 beyond it. The bias
    // reasoning behind kFlatOnTheGround relies on that 199-unit range.
    const Mat4 view = glm::lookAt(centre + kTowardsSun * 80.0f, centre, Vec3(0, 0, 1));
    Vec4 c = view * Vec4(centre, 1);
    const Vec2 snap(std::round(c.x / texel) * texel - c.x, std::round(c.y / texel) * texel - c.y);
    const Mat4 projection = glm::ortho(-kShadowReach + snap.x, kShadowReach + snap.x, -kShadowReach + snap.y,
                                       kShadowReach + snap.y, 1.0f, 200.0f);
    return projection * view;
}

// Gathers the scene, sends the sun's pass and streams the meshes and effects without
// drawing them: llvmpipe rasterises the sun's pass meanwhile, and the meshes wait for it at
// their first draw that reads its shadow.
void Renderer::Impl::PrepareScene(World& world, Camera& camera, int width, int height, FrameStats& stats) {
    sun = SunViewProjection(camera);
    skyColors = SkyFrom(camera.backgroundColor);
    // A level's camera takes the game scene's depth setting when it has none of its own.
    detailed = CameraDepth::RendersDepth(camera);
    // The camera's own component wins, even when it says no. Failing that, the first one found in
    // the world decides, and with none at all the answer from RendersDepth stands. This has to be
    // settled before Gather, which gives items outlines only when detailed is set.
    if (!camera.Object().GetComponent<CameraDepth>())
        if (const CameraDepth* depthSetting = world.FindComponent<CameraDepth>())
            detailed = depthSetting->IsActiveAndEnabled() && depthSetting->AppliedRenderDepth();
    const Color sky = skyColors.horizon;
    const Vec3 eye = camera.Node().Position();
    // Both distances grow with the far plane: at 1000 the fog starts at 120 and is complete at
    // 370. Gather drops meshes lying wholly beyond the end.
    fog = {sky, camera.farClipPlane * 0.08f + 40.0f,      camera.farClipPlane * 0.25f + 120.0f,
           eye, camera.Node().Rotation() * Vec3(0, 0, 1), true};
    Gather(world, camera, sun, fog.start, fog.end, height, stats);

    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    // Depth writes must be on for the clear below as well as for the draws, since glClear obeys
    // the depth mask.
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    if (shadowOk) {
        shadow.Begin();
        depth.Use();
        glUniformMatrix4fv(depth.Uniform("uViewProjection"), 1, GL_FALSE, glm::value_ptr(sun));
        glEnable(GL_POLYGON_OFFSET_FILL);
        // Pushes the stored depths away from the sun, more on steeper faces, so that lit faces do
        // not shadow themselves.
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
        shadow.End();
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

    // Outlines, sprites, particles and trails share this one batch, filled in that order and drawn
    // by a single call at the end of DrawScene.
    effectsBatch.Begin(viewProjection, fog);
    StreamOutlines(eye);
    DrawSprites();
    const Quat turn = camera.Node().Rotation();
    ParticleSpace space{turn * Vec3(1, 0, 0), turn * Vec3(0, 1, 0), 1.0f, 0.0f};
    // Effects with a canvas above them are passed over here.
    for (ParticleEffect* e : effects)
        if (!Canvas::RootOf(e->Object())) DrawParticles(*e, space, effectsBatch, textures);
    for (Trail* t : trails)
        DrawTrail(*t, eye, effectsBatch, textures);
}

// Draws what PrepareScene streamed.
void Renderer::Impl::DrawScene(FrameStats& stats) {
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    const Color& haze = fog.color;
    const Vec3 sunColor = shadowOk ? kSunColor : kSunColor * 0.8f;
    const Vec3 skyAmbient = Vec3(0.42f) + Vec3(haze.r, haze.g, haze.b) * 0.18f;
    const Vec3 rim = Vec3(haze.r, haze.g, haze.b) * 0.3f;
    const float texel = 0.75f / kShadowSize;
    // Uniforms belong to a program and reach the one in use, so each variant is bound and given
    // the full set before the runs start switching among them.
    auto setUp = [&](const Shader& mesh) {
        mesh.Use();
        glUniformMatrix4fv(mesh.Uniform("uViewProjection"), 1, GL_FALSE, glm::value_ptr(viewProjection));
        glUniformMatrix4fv(mesh.Uniform("uLightViewProjection"), 1, GL_FALSE, glm::value_ptr(sun));
        glUniform1i(mesh.Uniform("uTexture"), 0);
        glUniform1i(mesh.Uniform("uShadow"), 1);
        glUniform2f(mesh.Uniform("uShadowTexel"), texel, texel);
        glUniform3fv(mesh.Uniform("uSunDirection"), 1, glm::value_ptr(kTowardsSun));
        glUniform3fv(mesh.Uniform("uSunColor"), 1, glm::value_ptr(sunColor));
        glUniform3fv(mesh.Uniform("uSkyColor"), 1, glm::value_ptr(skyAmbient));
        glUniform3fv(mesh.Uniform("uGroundColor"), 1, glm::value_ptr(kGroundAmbient));
        glUniform3fv(mesh.Uniform("uRimColor"), 1, glm::value_ptr(rim));
        glUniform3f(mesh.Uniform("uFogColor"), haze.r, haze.g, haze.b);
        glUniform2f(mesh.Uniform("uFog"), fog.start, fog.end);
        glUniform3fv(mesh.Uniform("uCamera"), 1, glm::value_ptr(fog.camera));
        glUniform3fv(mesh.Uniform("uViewDirection"), 1, glm::value_ptr(fog.direction));
    };
    for (auto& byShading : litShaders)
        for (auto& byShadow : byShading)
            for (const Shader& mesh : byShadow)
                setUp(mesh);
    // Must test the same flag as the shader choice in the run loop, or soft variants would draw
    // with an earlier frame's uniforms.
    if (detailed)
        for (auto& byShading : softShaders)
            for (const Shader& mesh : byShading)
                setUp(mesh);
    if (shadowOk)
        shadow.Depth().Bind(1);
    else
        textures.White().Bind(1);
    // The left-handed projection mirrors the winding: front faces wind clockwise on screen.
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glFrontFace(GL_CW);
    bool skyDrawn = false;
    // Culling is off just for the sky and back on afterwards, because blended runs may follow.
    auto drawSky = [&] {
        glDisable(GL_CULL_FACE);
        sky.Draw(viewProjection, skyColors);
        ++stats.drawCalls;
        glEnable(GL_CULL_FACE);
        skyDrawn = true;
    };
    for (const Run& run : runs) {
        // Gather gives items without a texture the address of White(), so comparing pointers is
        // enough to pick the plain-colour shader.
        const bool textured = run.texture != &textures.White();
        const auto& shaders = litShaders[textured][run.smooth];
        // Stream sorts transparent runs last, so the blending state set here holds for the rest of
        // the loop and is not undone between runs. An opaque run after a transparent one would be
        // blended and leave no depth.
        if (run.transparent) {
            // The sky goes behind the blended meshes, after every opaque one.
            if (!skyDrawn) drawSky();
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
            (detailed ? softShaders[textured][run.smooth] : shaders[true]).Use();
            drawn.Draw(run.first, run.count);
            ++stats.drawCalls;
        }
    }
    // Reached with the sky still missing when no run was transparent, or when there were no runs
    // at all.
    if (!skyDrawn) drawSky();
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

// Adds quads to the effects batch and draws nothing itself. They go in by sortingOrder, not by
// distance; the stable sort keeps equal ones in the order Place met them in the hierarchy.
void Renderer::Impl::DrawSprites() {
    std::stable_sort(sprites.begin(), sprites.end(), [](const SpriteRenderer* a, const SpriteRenderer* b) {
        return a->sortingOrder < b->sortingOrder;
    });
    for (SpriteRenderer* s : sprites) {
        const Texture* texture = textures.Get(s->sprite);
        // A sprite with no name passes this test and becomes a plain quad in its own colour.
        if (!texture && !s->sprite.empty()) continue;  // reported once by the cache
        effectsBatch.Use(texture ? *texture : textures.White(), FlatBatch::kTextured);
        const Mat4 m = s->Node().LocalToWorld();
        Vec3 corners[4];
        // A unit square about the node's origin, so a scale of 2 gives a sprite 2 units wide. The
        // corners run in the same order as the texture coordinates below, which pair with them by
        // index.
        const Vec2 local[4] = {{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}};
        for (int i = 0; i < 4; ++i)
            corners[i] = Vec3(m * Vec4(local[i], 0, 1));
        Vec2 uvs[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        // Flipping mirrors the coordinates and leaves the corners alone: with flipX the first
        // corner reads (1, 0) instead of (0, 0).
        for (Vec2& uv : uvs) {
            if (s->flipX) uv.x = 1 - uv.x;
            if (s->flipY) uv.y = 1 - uv.y;
        }
        Color c = s->color;
        if (auto material = s->GetSharedMaterial()) {
            // The tints multiply, alpha included: a sprite at 0.5 alpha with a material at 0.8 is
            // drawn at 0.4.
            const Color mc = material->GetColor();
            c = Color(c.r * mc.r, c.g * mc.g, c.b * mc.b, c.a * mc.a);
        }
        effectsBatch.Quad(corners, uvs, c);
    }
}

}  // namespace engine::gfx
