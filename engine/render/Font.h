#pragma once
// The interface's font, read from a TrueType file: metrics for laying out text labels and
// distance-field glyph images for the renderer. Sizes are in ems (multiply by the font size).

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace engine {

class Font {
  public:
    // Shipped with the content (the browser has no system fonts to read).
    static constexpr const char* kDefaultPath = VELLICOR_CONTENT_DIR "/Fonts/DejaVuSans-Bold.ttf";

    // DejaVu Sans Bold, loaded once; null (with one warning naming the file) when it is missing
    // or not a font, and labels then fall back to a fixed-width layout.
    static const Font* Default();
    static std::unique_ptr<Font> Load(const std::string& path, std::string& error);
    ~Font();

    float Advance(char32_t code) const;
    float Kerning(char32_t left, char32_t right) const;
    float Ascent() const { return ascent_; }
    float Descent() const { return descent_; }  // positive, below the baseline
    bool HasGlyph(char32_t code) const;

    // A signed distance image of one glyph at `pixelsPerEm`, 128 on the outline, rising inward
    // by 128 / padding per pixel. Offsets place its top-left corner from the pen position
    // (x right, y down). False for a glyph with no outline (a space).
    struct Glyph {
        int width = 0, height = 0;
        int xOffset = 0, yOffset = 0;
        std::vector<std::uint8_t> pixels;
    };
    bool DistanceGlyph(char32_t code, float pixelsPerEm, int padding, Glyph& out) const;

  private:
    Font() = default;
    struct Impl;
    std::unique_ptr<Impl> impl_;
    float ascent_ = 0.8f;
    float descent_ = 0.2f;
    mutable std::unordered_map<char32_t, float> advances_;
};

}  // namespace engine
