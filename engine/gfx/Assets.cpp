/*
 * Collects coloured, textured triangles on the CPU, draws them in as few GL calls as their order
 * allows, and supplies textures for them: images loaded from disk, two generated ones and an atlas
 * of font glyphs. A batch runs Begin, then Use followed by geometry as often as needed, then Draw.
 * It holds plain pointers to its shaders and textures, so both must outlive Draw. Glyphs are
 * rasterised into CPU memory on first request and reach GL in a separate upload, which has to come
 * before the draw that samples them.
 */
#include <stb/stb_image.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <glm/gtc/type_ptr.hpp>

#include "engine/core/Log.h"
#include "engine/data/Resources.h"
#include "engine/gfx/Internal.h"
#include "engine/gfx/Shaders.h"
#include "engine/render/Font.h"

namespace engine::gfx {

// ---- FlatBatch ----

void FlatShaders::Make() {
    std::string error;
    // Builds one program per pairing of mode and fog from the same two sources, told apart only by
    // the defines placed ahead of them. A variant that fails is logged and the rest are still
    // built.
    for (int mode : {0, 1})
        for (int fog : {0, 1}) {
            const std::string head = std::string(kShaderPreamble) + (mode ? "#define TEXT 1\n" : "") +
                                     (fog ? "#define FOG 1\n" : "");
            const std::string vertex = head + shaders::kFlatVertex, fragment = head + shaders::kFlatFragment;
            if (!shaders_[mode][fog].Make(
                    {.name = "flat", .vertex = vertex.c_str(), .fragment = fragment.c_str()}, error))
                Log::Error("renderer: " + error);
        }
}

FlatBatch::~FlatBatch() {
    if (vao_) glDeleteVertexArrays(1, &vao_);
}

void FlatBatch::Make(const FlatShaders& shaders) {
    shaders_ = &shaders;
    glGenVertexArrays(1, &vao_);
    glBindVertexArray(vao_);
    vbo_.Make(GL_ARRAY_BUFFER);
    // Copies nothing, but binds vbo_, which its Make only names. glVertexAttribPointer records the
    // buffer bound at that moment, so this must precede the attribute setup.
    vbo_.Upload(nullptr, 0);
    const auto stride = static_cast<GLsizei>(sizeof(FlatVertex));
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(FlatVertex, x)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(FlatVertex, u)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(FlatVertex, r)));
    glBindVertexArray(0);
}

void FlatBatch::Begin(const Mat4& viewProjection, const FogSettings& fog) {
    viewProjection_ = viewProjection;
    fog_ = fog;
    vertices_.clear();
    calls_.clear();
}

// Opens a new call only when the state changes after geometry was added. Use(A), Quad, Use(B),
// Use(C), Quad leaves two calls, A from vertex 0 and C from vertex 6, because B's empty call is
// overwritten.
void FlatBatch::Use(const Texture& texture, Mode mode, bool additive) {
    if (!calls_.empty()) {
        Call& last = calls_.back();
        if (last.texture == &texture && last.mode == mode && last.additive == additive) return;
        if (last.first == vertices_.size()) {  // nothing drawn with it yet
            last.texture = &texture;
            last.mode = mode;
            last.additive = additive;
            return;
        }
    }
    calls_.push_back({&texture, mode, additive, vertices_.size()});
}

void FlatBatch::Quad(const Vec3 corners[4], const Vec2 uvs[4], const Color& c) {
    // Splits the quad along the diagonal from corner 0 to corner 2, so corners must be given in
    // order around the edge.
    for (int i : {0, 1, 2, 0, 2, 3})
        Vertex(corners[i], uvs[i], c);
}

void FlatBatch::Draw(FrameStats& stats) {
    if (calls_.empty() || calls_.front().first == vertices_.size()) return;
    // Uniforms belong to a program, so both modes are prepared up front and the loop below can
    // switch between them freely.
    for (int mode : {0, 1}) {
        const Shader& shader = shaders_->Get(static_cast<Mode>(mode), fog_.on);
        shader.Use();
        glUniformMatrix4fv(shader.Uniform("uViewProjection"), 1, GL_FALSE, glm::value_ptr(viewProjection_));
        glUniform1i(shader.Uniform("uTexture"), 0);
        glUniform3f(shader.Uniform("uFogColor"), fog_.color.r, fog_.color.g, fog_.color.b);
        glUniform2f(shader.Uniform("uFog"), fog_.start, fog_.end);
        glUniform3f(shader.Uniform("uCamera"), fog_.camera.x, fog_.camera.y, fog_.camera.z);
        glUniform3f(shader.Uniform("uViewDirection"), fog_.direction.x, fog_.direction.y, fog_.direction.z);
    }
    glBindVertexArray(vao_);
    vbo_.Upload(vertices_.data(), vertices_.size() * sizeof(FlatVertex));
    const Shader* current = nullptr;
    bool adding = false;
    for (size_t i = 0; i < calls_.size(); ++i) {
        const Call& call = calls_[i];
        // A call runs up to where the next begins: with starts 0 and 6 and 18 vertices in all, the
        // calls draw 6 and 12. The last may be empty if nothing followed its Use.
        const size_t end = i + 1 < calls_.size() ? calls_[i + 1].first : vertices_.size();
        if (end == call.first) continue;
        const Shader& shader = shaders_->Get(call.mode, fog_.on);
        if (&shader != current) {
            shader.Use();
            current = &shader;
        }
        if (call.additive != adding) {
            adding = call.additive;
            // Alpha keeps its usual blend: the interface's target keeps coverage in it.
            if (adding)
                glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE, GL_ZERO, GL_ONE);
            else
                glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        }
        call.texture->Bind(0);
        glDrawArrays(GL_TRIANGLES, static_cast<GLint>(call.first), static_cast<GLsizei>(end - call.first));
        ++stats.drawCalls;
        stats.flatTriangles += static_cast<int>((end - call.first) / 3);
    }
    // The loop assumes the usual blend is set on entry, so it is put back for the next batch.
    if (adding) glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glBindVertexArray(0);
}

// ---- TextureCache ----

void TextureCache::Make() {
    const std::uint8_t white[4] = {255, 255, 255, 255};
    white_.Make({.width = 1, .height = 1, .pixels = white, .nearest = true});
    constexpr int n = 32;
    std::vector<std::uint8_t> dot(n * n * 4);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const float dx = (static_cast<float>(x) + 0.5f) / n * 2 - 1,
                        dy = (static_cast<float>(y) + 0.5f) / n * 2 - 1;
            const float d = std::sqrt(dx * dx + dy * dy);
            // Opaque out to two thirds of the radius, then fading linearly to nothing at the rim:
            // d = 0.75 gives a = 0.75, stored as 191. The corners have d above 1 and clamp to 0.
            const float a = std::clamp((1.0f - d) * 3.0f, 0.0f, 1.0f);
            std::uint8_t* p = &dot[static_cast<size_t>((y * n + x) * 4)];
            p[0] = p[1] = p[2] = 255;
            p[3] = static_cast<std::uint8_t>(a * 255);
        }
    dot_.Make({.width = n, .height = n, .pixels = dot.data(), .clamp = true});
}

// The cache owns the result. Null means an empty path or an image that was refused or could not be
// read.
const Texture* TextureCache::Get(const std::string& path) {
    if (path.empty()) return nullptr;
    if (auto it = images_.find(path); it != images_.end()) return it->second.get();
    // Inserted before any check, so each early return below leaves a null entry and later requests
    // neither touch the disk nor log again.
    std::unique_ptr<Texture>& slot = images_[path];  // null remembers a failure
    std::string fault;
    if (!Resources::CheckPath(path, fault)) {
        Log::Warning("texture \"" + Log::Printable(path) + "\": " + fault);
        return nullptr;
    }
    std::filesystem::path file = Resources::Root() / path;
    // "ui/icon" becomes "ui/icon.png", but a name such as "icon.v2" already counts as having an
    // extension and is left alone.
    if (!file.has_extension()) file += ".png";
    int w = 0, h = 0, channels = 0;
    stbi_set_flip_vertically_on_load(1);  // rows bottom-up, as GL reads them
    // The final 4 makes stb expand every image to RGBA; channels merely receives the file's own
    // count.
    std::uint8_t* pixels = stbi_load(file.c_str(), &w, &h, &channels, 4);
    if (!pixels) {
        Log::Warning("texture " + file.string() + " cannot be read: " + stbi_failure_reason());
        return nullptr;
    }
    if (w > 4096 || h > 4096) {
        Log::Warning("texture " + file.string() + " is larger than 4096 x 4096; not drawn");
        stbi_image_free(pixels);
        return nullptr;
    }
    slot = std::make_unique<Texture>();
    slot->Make({.width = w, .height = h, .pixels = pixels});
    stbi_image_free(pixels);
    return slot.get();
}

// ---- GlyphAtlas ----

void GlyphAtlas::Make(const Font* font) {
    font_ = font;
    pixels_.assign(static_cast<size_t>(kSize) * kSize, 0);
    image_.Make({.width = kSize, .height = kSize, .channels = 1, .pixels = pixels_.data(), .clamp = true});
    if (!font_) return;
    // Printable ASCII is rasterised ahead, so these glyphs share a single upload.
    for (char32_t c = 32; c < 127; ++c)
        Get(c);
    Upload();
}

const GlyphAtlas::Glyph& GlyphAtlas::Get(char32_t code) {
    if (auto it = glyphs_.find(code); it != glyphs_.end()) return it->second;
    // A character the font lacks gets a copy of the '?' glyph under its own code, so the next
    // lookup hits the map. Excluding '?' itself stops endless recursion when the font has none.
    if (font_ && !font_->HasGlyph(code) && code != U'?') {
        const Glyph fallback = Get(U'?');
        return glyphs_[code] = fallback;
    }
    // The entry exists before rasterising, so blanks and characters that found no room are
    // remembered too.
    Glyph& g = glyphs_[code];
    if (!font_ || full_) return g;
    Font::Glyph bitmap;
    if (!font_->DistanceGlyph(code, kPixelsPerEm, kPadding, bitmap)) return g;  // a space: nothing drawn
    // Glyphs fill rows left to right with a one-texel gap, which keeps linear filtering from
    // picking up a neighbour. Widths 10 and 12 land at x = 0 and 11; after a row 20 high, the next
    // starts 21 lower.
    if (penX_ + bitmap.width > kSize) {
        penX_ = 0;
        penY_ += rowHeight_ + 1;
        rowHeight_ = 0;
    }
    // The width test catches a glyph too wide even for an empty row. Once full_ is set, no new
    // glyph is placed, even a smaller one.
    if (penY_ + bitmap.height > kSize || bitmap.width > kSize) {
        Log::Warning("font atlas is full; some characters are not drawn");
        full_ = true;
        return g;
    }
    for (int y = 0; y < bitmap.height; ++y)
        std::copy_n(&bitmap.pixels[static_cast<size_t>(y * bitmap.width)], bitmap.width,
                    &pixels_[static_cast<size_t>((penY_ + y) * kSize + penX_)]);
    const float s = 1.0f / kSize;
    g.visible = true;
    // Bitmap rows are stored top first while glyph coordinates point up, so uvMin takes the larger
    // v, the bitmap's bottom row. With yOffset -20 and height 24, min.y is -4 and max.y is 20,
    // each divided by kPixelsPerEm.
    g.uvMin = Vec2(static_cast<float>(penX_) * s, static_cast<float>(penY_ + bitmap.height) * s);
    g.uvMax = Vec2(static_cast<float>(penX_ + bitmap.width) * s, static_cast<float>(penY_) * s);
    g.min = Vec2(static_cast<float>(bitmap.xOffset), -static_cast<float>(bitmap.yOffset + bitmap.height)) /
            kPixelsPerEm;
    g.max = Vec2(static_cast<float>(bitmap.xOffset + bitmap.width), -static_cast<float>(bitmap.yOffset)) /
            kPixelsPerEm;
    penX_ += bitmap.width + 1;
    rowHeight_ = std::max(rowHeight_, bitmap.height);
    dirty_ = true;
    return g;
}

void GlyphAtlas::Upload() {
    // Cheap to call when no glyph was added; otherwise the whole atlas is sent again.
    if (!dirty_) return;
    glBindTexture(GL_TEXTURE_2D, image_.Id());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kSize, kSize, GL_RED, GL_UNSIGNED_BYTE, pixels_.data());
    dirty_ = false;
}

}  // namespace engine::gfx
