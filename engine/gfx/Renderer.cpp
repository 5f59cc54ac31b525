/*
 * Checks the GL context and creates the renderer, draws a world with its interface on top, and
 * moves images between the framebuffer, memory and PNG files. The GL state and the scene drawing
 * sit in Impl; Draw fixes the order of its steps.
 */
#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/core/FileWrite.h"
#include "engine/core/World.h"
#include "engine/gfx/SceneRenderer.h"

namespace engine::gfx {

Renderer::Renderer() : impl_(std::make_unique<Impl>()) {}
// Defaulted here because destroying the unique_ptr needs the complete Impl type.
Renderer::~Renderer() = default;

std::unique_ptr<Renderer> Renderer::Create(std::string& error) {
    // Without a current context this returns null, so it is asked before any other GL query.
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    if (!version) {
        error = "no current OpenGL context";
        return nullptr;
    }
    GLint major = 0, minor = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    glGetIntegerv(GL_MINOR_VERSION, &minor);
    // The minor version counts only when the majors are equal; a higher major passes with any
    // minor.
    if (major < kGlMajor || (major == kGlMajor && minor < kGlMinor)) {
        error = std::string(kGlNeeded) + " is needed; the context offers " + version;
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
    // glClear obeys the depth mask, so with the mask off the depth buffer would keep its old
    // values.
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
    // Counts down once per Draw. The white quad is recorded after the interface, so it lies over
    // it, at 15 percent.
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
    // Alpha uses its own factors so that it adds up as coverage: 0.5 drawn over 1 gives 0.5 + 0.5
    // = 1, where the colour factors would give 0.75.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    d.interfaceBatch.Draw(stats_);
    glDisable(GL_BLEND);
}

void Renderer::Finish() const {
    glFinish();
}

// Reads the back buffer, so it belongs after Draw and before the buffers are swapped, when its
// contents become undefined.
Pixels Renderer::ReadPixels(int width, int height) const {
    Pixels p;
    p.width = width;
    p.height = height;
    p.rgb.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    // RGBA is the one format every GL (WebGL too) reads back.
    std::vector<uint8_t> rgba(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    for (size_t i = 0, n = rgba.size() / 4; i < n; ++i)
        std::copy_n(rgba.begin() + static_cast<std::ptrdiff_t>(4 * i), 3,
                    p.rgb.begin() + static_cast<std::ptrdiff_t>(3 * i));
    // GL rows run bottom-up.
    const size_t row = static_cast<size_t>(width) * 3;
    // Swaps rows from the outside in; with an odd height the middle row stays where it is.
    for (int y = 0; y < height / 2; ++y)
        std::swap_ranges(p.rgb.begin() + static_cast<std::ptrdiff_t>(y * row),
                         p.rgb.begin() + static_cast<std::ptrdiff_t>((y + 1) * row),
                         p.rgb.begin() + static_cast<std::ptrdiff_t>((height - 1 - y) * row));
    return p;
}

bool WritePng(const std::string& path, const Pixels& pixels, std::string& error) {
    // The flip setting is global to stb, so it is set on each call.
    stbi_flip_vertically_on_write(0);
    std::string png;
    auto append = [](void* context, void* data, int size) {
        static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<size_t>(size));
    };
    if (pixels.width <= 0 || pixels.height <= 0 ||
        !stbi_write_png_to_func(append, &png, pixels.width, pixels.height, 3, pixels.rgb.data(),
                                pixels.width * 3)) {
        error = "cannot encode the PNG " + path;
        return false;
    }
    // The PNG is complete in memory by now, so a failed encoding leaves the file untouched.
    return WriteFileWhole(path, png, error);
}

bool ReadPng(const std::string& path, Pixels& pixels, std::string& error) {
    int w = 0, h = 0, channels = 0;
    stbi_set_flip_vertically_on_load(0);
    // The final 3 makes stb convert to RGB, while `channels` receives the file's own count. On
    // failure `pixels` is unchanged.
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
