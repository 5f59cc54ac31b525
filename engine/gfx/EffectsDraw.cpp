#include <algorithm>
#include <cmath>
#include <glm/gtc/constants.hpp>

#include "engine/core/SceneNode.h"
#include "engine/core/SceneObject.h"
#include "engine/gfx/Internal.h"
#include "engine/render/Effects.h"

namespace engine::gfx {

namespace {

// A fixed pseudo-random number in [0, 1) per particle and channel, so a particle keeps its
// path from frame to frame and runs draw the same.
float Hash(std::uint32_t id, std::uint32_t channel) {
    // The products wrap modulo 2^32 as unsigned arithmetic. Adding 1 to the channel keeps id 0,
    // channel 0 from hashing to plain zero.
    std::uint32_t x = id * 0x9E3779B1u ^ (channel + 1) * 0x85EBCA77u;
    x ^= x >> 15;
    x *= 0x2C1B3C6Du;
    x ^= x >> 12;
    x *= 0x297A2D39u;
    x ^= x >> 15;
    // 24 bits fit a float exactly, so the largest result is 16777215 / 16777216 and 1 is not
    // reached.
    return static_cast<float>(x & 0xFFFFFFu) / static_cast<float>(0x1000000u);
}

// A particle layer no more opaque than this is not drawn.
constexpr float kFaint = 0.06f;

}  // namespace

void DrawParticles(const ParticleEffect& effect, const ParticleSpace& space, FlatBatch& batch,
                   TextureCache& textures) {
    const std::vector<float>& ages = effect.Ages();
    if (ages.empty()) return;
    const Texture* texture = textures.Get(effect.texture);
    batch.Use(texture ? *texture : textures.Dot(), FlatBatch::kTextured, effect.additive);
    const SceneNode& node = effect.Node();
    const Vec3 origin = node.Position();
    const Quat rotation = node.Rotation();
    const float lifetime = std::max(effect.startLifetime, 1e-3f);
    const int first = effect.EmittedCount() - effect.ParticleCount();
    const float cone = glm::radians(std::clamp(effect.spread, 0.0f, 180.0f));
    // The space's own pull is along its down; the effect's along the world's.
    const Vec3 pull = space.up * space.gravity + Vec3(0, effect.gravity, 0);
    const float fadeStart = std::clamp(effect.fadeStart, 0.0f, 0.999f);
    for (size_t i = 0; i < ages.size(); ++i) {
        const auto id = static_cast<std::uint32_t>(first + static_cast<int>(i));
        const float age = ages[i];
        // Out along the cone around the node's up, at 50..100 % of the start speed.
        const float spread = cone * std::sqrt(Hash(id, 0));
        const float around = glm::two_pi<float>() * Hash(id, 1);
        const Vec3 local(std::sin(spread) * std::cos(around), std::cos(spread),
                         std::sin(spread) * std::sin(around));
        const Vec3 direction = rotation * local;
        const float speed = effect.startSpeed * (0.5f + 0.5f * Hash(id, 2));
        // Out fast, then slowing: a burst that billows rather than flies apart.
        const float travel =
            effect.endSize > 1.0f ? age * (1.0f - 0.35f * std::min(age / lifetime, 1.0f)) : age;
        Vec3 p = origin + (direction * speed * travel - pull * (0.5f * age * age)) * space.unit;
        const float life = std::min(age / lifetime, 1.0f);
        const float grown = 1.0f + (effect.endSize - 1.0f) * (1.0f - (1.0f - life) * (1.0f - life));
        const float size = effect.startSize * space.unit * (0.6f + 0.8f * Hash(id, 3)) * grown;
        Color c = effect.startColor;
        if (effect.colorOverLifetime) {
            const Color& e = effect.endColor;
            c = Color(c.r + (e.r - c.r) * life, c.g + (e.g - c.g) * life, c.b + (e.b - c.b) * life,
                      c.a + (e.a - c.a) * life);
        }
        const float shade = 0.8f + 0.4f * Hash(id, 4);
        c.r = std::min(c.r * shade, 1.0f);
        c.g = std::min(c.g * shade, 1.0f);
        c.b = std::min(c.b * shade, 1.0f);
        // In over the first few percent of the life, out after fadeStart.
        const float fade = std::clamp((1.0f - life) / (1.0f - fadeStart), 0.0f, 1.0f);
        c.a *= space.alpha * fade * std::min(life * 25.0f + 0.2f, 1.0f);
        // The faintest layers are left out: they hardly show, and they are the largest (grown
        // and fading at the end of their life), each paid for at every pixel it covers. The
        // alpha is taken down by that much and stretched back, so a particle still fades out
        // smoothly, a little sooner.
        c.a = (c.a - kFaint) / (1.0f - kFaint);
        if (c.a <= 0) continue;
        const float spin = glm::two_pi<float>() * Hash(id, 5) + age * (Hash(id, 6) * 8 - 4);
        const Vec3 r = (space.right * std::cos(spin) + space.up * std::sin(spin)) * (size * 0.5f);
        const Vec3 u = (space.up * std::cos(spin) - space.right * std::sin(spin)) * (size * 0.5f);
        const Vec3 corners[4] = {p - r - u, p + r - u, p + r + u, p - r + u};
        static const Vec2 uvs[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        batch.Quad(corners, uvs, c);
    }
}

void DrawTrail(const Trail& trail, const Vec3& camera, FlatBatch& batch, TextureCache& textures) {
    std::vector<Trail::Point> points = trail.Points();
    points.push_back({trail.Node().Position(), 0});
    if (points.size() < 2) return;
    const Texture* texture = trail.texture.empty() ? nullptr : textures.Get(trail.texture);
    batch.Use(texture ? *texture : textures.White(), FlatBatch::kTextured, trail.additive);
    const float life = std::max(trail.time, 1e-3f);
    auto width = [&](float age) {
        const float t = std::clamp(age / life, 0.0f, 1.0f);
        return trail.startWidth + (trail.endWidth - trail.startWidth) * t;
    };
    for (size_t i = 0; i + 1 < points.size(); ++i) {
        const Trail::Point& a = points[i];
        const Trail::Point& b = points[i + 1];
        const Vec3 along = b.position - a.position;
        if (glm::dot(along, along) < 1e-10f) continue;
        // Across the segment and facing the camera.
        Vec3 side = glm::cross(along, camera - (a.position + b.position) * 0.5f);
        if (glm::dot(side, side) < 1e-10f) continue;
        side = glm::normalize(side);
        const Vec3 sa = side * (width(a.age) * 0.5f), sb = side * (width(b.age) * 0.5f);
        Color ca = trail.color, cb = trail.color;
        ca.a *= 1.0f - std::clamp(a.age / life, 0.0f, 1.0f);
        cb.a *= 1.0f - std::clamp(b.age / life, 0.0f, 1.0f);
        // Across the width the texture's middle column, edge to edge.
        const Vec2 low(0.5f, 0.0f), high(0.5f, 1.0f);
        batch.Vertex(a.position - sa, low, ca);
        batch.Vertex(b.position - sb, low, cb);
        batch.Vertex(b.position + sb, high, cb);
        batch.Vertex(a.position - sa, low, ca);
        batch.Vertex(b.position + sb, high, cb);
        batch.Vertex(a.position + sa, high, ca);
    }
}

}  // namespace engine::gfx
