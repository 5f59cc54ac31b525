#pragma once
// A text label with rich-text tags:
//   <sprite=N> (also <sprite="N">, <sprite index=N>)  draws sprite N of the label's sprite set
//   <link="id">...</link> (also <link=id>)            marks the text between as a link
//   <b> <i> <u> <s> <color=..> <size=..> <alpha=..> <mark=..> and their closing forms are
//   styling: they take no room and are dropped from the plain text.
// Anything else in angle brackets is shown as written. With richText off nothing is a tag.
//
// Characters: every code point of the plain text and every sprite counts as one character, in
// text order; '\n' is a character that starts a new line and takes no room. Character indices
// (link ranges, CharacterRect) count this way.
//
// Layout: each line is fontSize tall (times the node's lossy scale); a character is as wide as
// its advance in the interface font (DejaVu Sans Bold, with kerning), a sprite fontSize wide.
// Lines are placed in the label's rectangle by the alignment, one line per '\n', without
// wrapping. The font "Fixed" (or a missing font file) lays every character fontSize * 0.5 wide.

#include <string>
#include <string_view>
#include <vector>

#include "engine/render/Interface.h"

namespace engine {

struct TextLink {
    std::string id;
    std::string text;        // plain text inside the link (sprites left out)
    int firstCharacter = 0;  // character index
    int characterCount = 0;
};

class TextLabel : public Graphic {
    ENGINE_COMPONENT(TextLabel, "TextLabel")
  public:
    struct Character {
        char32_t code = 0;  // 0 for a sprite
        int sprite = -1;    // sprite index, or -1
        int line = 0;
        int column = 0;
    };

    enum class Alignment { TopLeft, Top, TopRight, Left, Center, Right, BottomLeft, Bottom, BottomRight };
    friend EnumNameList EnumNames(Alignment) {
        static constexpr EnumName names[] = {
            {"TopLeft", Alignment::TopLeft},         {"Top", Alignment::Top},
            {"TopRight", Alignment::TopRight},       {"Left", Alignment::Left},
            {"Center", Alignment::Center},           {"Right", Alignment::Right},
            {"BottomLeft", Alignment::BottomLeft},   {"Bottom", Alignment::Bottom},
            {"BottomRight", Alignment::BottomRight},
        };
        return names;
    }
    static constexpr const char* kFixedFont = "Fixed";
    // Where the baseline sits in a line, as a fraction of the line height below its top.
    static constexpr float kBaseline = 0.8f;

    std::string font;  // empty: the interface font; "Fixed": fixed-width layout
    float fontSize = 36;
    bool richText = true;
    Alignment alignment = Alignment::Center;
    // A drop shadow under the glyphs (sprites cast none), for text of any colour over the world:
    // its colour (clear: none; its alpha follows the label's) and its offset as a fraction of
    // the font size, positive x right, positive y up.
    Color shadowColor = Color::Clear();
    Vec2 shadowOffset{0.05f, -0.07f};
    // <sprite=N> shows sprites[N] (a texture path); the coin is sprite 0 unless set.
    std::vector<std::string> sprites{"Textures/Coin"};

    void Fields(FieldVisitor& v) override;

    const std::string& Text() const { return text_; }
    void SetText(std::string text);

    // The text without tags and without sprites.
    const std::string& PlainText() const;
    // Sprite indices in text order.
    const std::vector<int>& SpriteIndices() const;
    const std::vector<TextLink>& Links() const;
    const std::vector<Character>& Characters() const;
    int CharacterCount() const { return static_cast<int>(Characters().size()); }
    int LineCount() const;

    // Screen rectangle of a character (empty for a newline or an index out of range).
    Rect CharacterRect(int index) const;
    // Every character's screen rectangle, in character order.
    std::vector<Rect> CharacterRects() const;
    // The texture path of sprite N; empty when the set has none.
    std::string SpriteAt(int index) const;
    // Room the text takes, in the node's local units.
    Vec2 PreferredSize() const;
    // The link with a character under the point (screen pixels), or -1.
    int FindIntersectingLink(const Vec2& screenPoint) const;

  private:
    void EnsureParsed() const;
    Rect TextArea() const;
    // Advances (in ems of the font size) of each character, and the widest line.
    const std::vector<float>& Advances() const;

    std::string text_;
    // Parse cache, keyed by the text and flag it was made from.
    mutable std::string parsedText_;
    mutable bool parsedRich_ = true;
    mutable bool parsed_ = false;
    mutable std::string plain_;
    mutable std::vector<int> sprites_;
    mutable std::vector<TextLink> links_;
    mutable std::vector<Character> characters_;
    mutable int lines_ = 1;
    mutable std::vector<float> advances_;
    mutable std::vector<float> lineWidths_;  // ems
    mutable std::string advancesFont_;
    mutable bool advancesValid_ = false;
};

}  // namespace engine
