#include "engine/gfx/Sky.h"

#include <algorithm>
#include <cmath>
#include <glm/glm.hpp>

#include "engine/gfx/Shaders.h"

namespace engine::gfx {

SkyColors SkyFrom(const Color& background) {
    const Vec3 base(background.r, background.g, background.b);
    const Vec3 horizon = glm::mix(base, Vec3(1.0f, 0.98f, 0.94f), 0.42f);
    const Vec3 zenith = glm::clamp(base * Vec3(0.78f, 0.86f, 1.0f) - Vec3(0.04f), Vec3(0), Vec3(1));
    return {Color(horizon.x, horizon.y, horizon.z, 1), Color(zenith.x, zenith.y, zenith.z, 1)};
}

Sky::~Sky() {
    if (vao_) glDeleteVertexArrays(1, &vao_);
}

bool Sky::Make(std::string& error) {
    const std::string head = kShaderPreamble;
    const std::string vertex = head + shaders::kSkyVertex, fragment = head + shaders::kSkyFragment;
    if (!shader_.Make({.name = "sky", .vertex = vertex.c_str(), .fragment = fragment.c_str()}, error))
        return false;
    glGenVertexArrays(1, &vao_);
    glBindVertexArray(vao_);
    buffer_.Make(GL_ARRAY_BUFFER);
    buffer_.Upload(nullptr, 0);
    const auto stride = static_cast<GLsizei>(sizeof(Corner));
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(Corner, x)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(Corner, r)));
    glBindVertexArray(0);
    return true;
}

void Sky::Draw(const Mat4& viewProjection, const SkyColors& colors) {
    const Mat4 inverse = glm::inverse(viewProjection);
    const Vec3 horizon(colors.horizon.r, colors.horizon.g, colors.horizon.b);
    const Vec3 zenith(colors.zenith.r, colors.zenith.g, colors.zenith.b);
    // The colour where the view looks through (x, y); `highest` keeps the greatest elevation.
    auto colourAt = [&](float x, float y, float& highest) {
        const Vec4 nearPoint = inverse * Vec4(x, y, -1, 1), farPoint = inverse * Vec4(x, y, 1, 1);
        const Vec3 ray = Vec3(farPoint) / farPoint.w - Vec3(nearPoint) / nearPoint.w;
        const float length = glm::length(ray);
        const float up = length > 1e-6f ? ray.y / length : 0.0f;
        highest = std::max(highest, up);
        // Below the horizon the haze stays the horizon's colour: the ground's fog meets it.
        const float t = std::clamp(up / 0.55f, 0.0f, 1.0f);
        return glm::mix(horizon, zenith, t * (2.0f - t));
    };
    // Enough strips that the curve of the gradient reads smooth. Strips wholly below the
    // horizon are the horizon's colour, which the clear left there: they are not drawn, and
    // the sky costs only the pixels above the horizon.
    constexpr int kRows = 16;
    corners_.clear();
    for (int row = 0; row < kRows; ++row) {
        const float y0 = -1.0f + 2.0f * static_cast<float>(row) / kRows;
        const float y1 = -1.0f + 2.0f * static_cast<float>(row + 1) / kRows;
        float up = 0;
        const Vec3 a = colourAt(-1, y0, up), b = colourAt(1, y0, up), c = colourAt(1, y1, up),
                   d = colourAt(-1, y1, up);
        if (up <= 0) continue;
        const Corner quad[6] = {{-1, y0, a.x, a.y, a.z}, {1, y0, b.x, b.y, b.z}, {1, y1, c.x, c.y, c.z},
                                {-1, y0, a.x, a.y, a.z}, {1, y1, c.x, c.y, c.z}, {-1, y1, d.x, d.y, d.z}};
        corners_.insert(corners_.end(), std::begin(quad), std::end(quad));
    }
    if (corners_.empty()) return;
    glBindVertexArray(vao_);
    buffer_.Upload(corners_.data(), corners_.size() * sizeof(Corner));
    shader_.Use();
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_FALSE);
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(corners_.size()));
    glDepthMask(GL_TRUE);
    glDepthFunc(GL_LESS);
    glBindVertexArray(0);
}

}  // namespace engine::gfx
