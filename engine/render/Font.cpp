/*
 * Turns a TrueType file into em-based text metrics and distance-field glyph images through
 * stb_truetype. Load builds the parser state and the em scale that the other methods multiply by.
 * Advances are cached in a mutable map without a lock, so threads sharing one font must take
 * turns.
 */
#include "engine/render/Font.h"

#include <stb/stb_truetype.h>

#include <fstream>
#include <iterator>

#include "engine/core/Log.h"

namespace engine {

struct Font::Impl {
    // The parsed info points into these bytes, so they must live as long as it does and never be
    // resized after Load.
    std::vector<unsigned char> data;
    stbtt_fontinfo info{};
    float emScale = 1;  // font units to ems
};

Font::~Font() = default;

const Font* Font::Default() {
    // The result is kept even when null, so a failed load is not tried again.
    static const std::unique_ptr<Font> font = [] {
        std::string error;
        auto f = Load(kDefaultPath, error);
        if (!f) Log::Warning("font: " + error + "; text is laid out with a fixed width");
        return f;
    }();
    return font.get();
}

std::unique_ptr<Font> Font::Load(const std::string& path, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = path + " cannot be read";
        return nullptr;
    }
    auto impl = std::make_unique<Impl>();
    impl->data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // Index 0 picks the first font of a collection; unrecognised data gives -1, the same value
    // used for an empty file.
    const int offset = impl->data.empty() ? -1 : stbtt_GetFontOffsetForIndex(impl->data.data(), 0);
    if (offset < 0 || !stbtt_InitFont(&impl->info, impl->data.data(), offset)) {
        error = path + " is not a TrueType font";
        return nullptr;
    }
    std::unique_ptr<Font> font(new Font());
    // For a font of 2048 units per em this is 1/2048, so an advance of 1024 becomes 0.5 em.
    impl->emScale = stbtt_ScaleForMappingEmToPixels(&impl->info, 1.0f);
    int ascent = 0, descent = 0, gap = 0;
    stbtt_GetFontVMetrics(&impl->info, &ascent, &descent, &gap);
    font->ascent_ = static_cast<float>(ascent) * impl->emScale;
    // The file's descent is normally negative, below the baseline, hence the sign change.
    font->descent_ = static_cast<float>(-descent) * impl->emScale;
    font->impl_ = std::move(impl);
    return font;
}

bool Font::HasGlyph(char32_t code) const {
    // Index 0 is the font's missing-glyph entry.
    return stbtt_FindGlyphIndex(&impl_->info, static_cast<int>(code)) != 0;
}

float Font::Advance(char32_t code) const {
    // A character the font lacks gets the missing glyph's advance, cached like the others.
    if (auto it = advances_.find(code); it != advances_.end()) return it->second;
    int advance = 0, bearing = 0;
    stbtt_GetCodepointHMetrics(&impl_->info, static_cast<int>(code), &advance, &bearing);
    const float em = static_cast<float>(advance) * impl_->emScale;
    advances_.emplace(code, em);
    return em;
}

float Font::Kerning(char32_t left, char32_t right) const {
    return static_cast<float>(
               stbtt_GetCodepointKernAdvance(&impl_->info, static_cast<int>(left), static_cast<int>(right))) *
           impl_->emScale;
}

bool Font::DistanceGlyph(char32_t code, float pixelsPerEm, int padding, Glyph& out) const {
    const float scale = impl_->emScale * pixelsPerEm;
    int w = 0, h = 0, xoff = 0, yoff = 0;
    // Values reach 0 at `padding` pixels outside the outline: with padding 8 each pixel is worth
    // 16, so 4 pixels out reads 64. Padding must be above zero, since it divides.
    unsigned char* sdf = stbtt_GetCodepointSDF(&impl_->info, scale, static_cast<int>(code), padding, 128,
                                               128.0f / static_cast<float>(padding), &w, &h, &xoff, &yoff);
    if (!sdf) return false;
    out.width = w;
    out.height = h;
    out.xOffset = xoff;
    out.yOffset = yoff;
    out.pixels.assign(sdf, sdf + static_cast<size_t>(w) * static_cast<size_t>(h));
    stbtt_FreeSDF(sdf, nullptr);
    return true;
}

}  // namespace engine
