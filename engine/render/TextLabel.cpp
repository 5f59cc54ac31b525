/*
 * Turns a label's tagged text into a flat list of characters, then measures and places them.
 * EnsureParsed does the scan and fills the plain text, sprite indices, links and characters, while
 * Advances adds widths on top of that result. Both are lazy caches refreshed from const getters,
 * so setters only store values and each reader must go through one of them before touching the
 * cached members. CharacterRects combines advances, line widths, alignment and node scale into
 * screen rectangles, and link hit testing works on those rectangles.
 */
#include "engine/render/TextLabel.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>

#include "engine/core/FieldVisitor.h"
#include "engine/core/SceneObject.h"
#include "engine/render/Font.h"

namespace engine {

namespace {

constexpr float kCharacterWidth = 0.5f;  // of the font size

std::string Lower(std::string_view s) {
    std::string out(s);
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // bytes from 0x80 up become where char is signed. The length stays the same, so offsets found
    // in the result also fit the source.
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front())))
        s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back())))
        s.remove_suffix(1);
    return s;
}

std::string_view Unquote(std::string_view s) {
    s = Trim(s);
    // The size test keeps a lone quote character from counting as both its own opening and closing
    // quote. Spaces are trimmed only outside the quotes.
    if (s.size() >= 2 && (s.front() == '"' || s.front() == '\'') && s.back() == s.front())
        return s.substr(1, s.size() - 2);
    return s;
}

bool ParseIndex(std::string_view s, int& out) {
    s = Unquote(s);
    if (s.empty()) return false;
    int value = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    // The whole text must be a number: "3x" stops early, an oversized value sets ec, and "-1"
    // parses but is refused as negative. On each failure out keeps its old value.
    if (ec != std::errc() || end != s.data() + s.size() || value < 0) return false;
    out = value;
    return true;
}

bool IsStyleTag(const std::string& name) {
    static const std::array<const char*, 11> kStyles{"b",     "i",    "u",   "s",   "color", "size",
                                                     "alpha", "mark", "sup", "sub", "font"};
    std::string_view n = name;
    // Dropping one leading slash lets a single table serve both forms, so "/color" matches
    // "color". Opening and closing tags are not paired up.
    if (!n.empty() && n.front() == '/') n.remove_prefix(1);
    return std::any_of(kStyles.begin(), kStyles.end(), [&](const char* s) { return n == s; });
}

// Decodes one UTF-8 code point at s[i]; invalid bytes count as one character each.
char32_t DecodeUtf8(std::string_view s, size_t& i) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    auto cont = [&](size_t k) {
        return i + k < s.size() && (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80;
    };
    // Takes the six payload bits of a continuation byte. It has no bounds check, so call it only
    // after cont(k) has returned true.
    auto at = [&](size_t k) { return static_cast<char32_t>(static_cast<unsigned char>(s[i + k]) & 0x3F); };
    if (b0 < 0x80) {
        i += 1;
        return b0;
    }
    if ((b0 & 0xE0) == 0xC0 && cont(1)) {
        // For the bytes C3 A9 the lead gives 3, shifted to 0xC0, and the second byte gives 0x29,
        // which together make U+00E9.
        const char32_t c = (static_cast<char32_t>(b0 & 0x1F) << 6) | at(1);
        i += 2;
        return c;
    }
    if ((b0 & 0xF0) == 0xE0 && cont(1) && cont(2)) {
        const char32_t c = (static_cast<char32_t>(b0 & 0x0F) << 12) | (at(1) << 6) | at(2);
        i += 3;
        return c;
    }
    if ((b0 & 0xF8) == 0xF0 && cont(1) && cont(2) && cont(3)) {
        const char32_t c = (static_cast<char32_t>(b0 & 0x07) << 18) | (at(1) << 12) | (at(2) << 6) | at(3);
        i += 4;
        return c;
    }
    // A stray or cut-off byte still moves i forward by one, which is what guarantees that the
    // caller's loop ends.
    i += 1;
    return 0xFFFD;
}

}  // namespace

void TextLabel::Fields(FieldVisitor& v) {
    v("text", text_);
    Graphic::Fields(v);
    v("font", font);
    v("fontSize", fontSize);
    v("richText", richText);
    v("alignment", alignment);
    v("sprites", sprites);
    v("shadowColor", shadowColor);
    v("shadowOffset", shadowOffset);
    if (!v.IsReading()) return;
    // Written as a negated comparison so that NaN is refused as well as zero and negative sizes.
    if (!(fontSize > 0)) v.Fail("fontSize must be above 0");
}

void TextLabel::SetText(std::string text) {
    text_ = std::move(text);
}

void TextLabel::EnsureParsed() const {
    // Comparing the stored copies catches every way the inputs can change, including richText
    // being assigned directly and Fields loading text_ without SetText.
    if (parsed_ && parsedText_ == text_ && parsedRich_ == richText) return;
    parsedText_ = text_;
    parsedRich_ = richText;
    parsed_ = true;
    // The advances are indexed by character, so a new character list makes them stale even when
    // the font is the same.
    advancesValid_ = false;
    plain_.clear();
    sprites_.clear();
    links_.clear();
    characters_.clear();

    int line = 0, column = 0;
    int openLink = -1;
    // A newline is stored on the line it ends, before the counters move. For "a\nb" the positions
    // are a at (0,0), the newline at (0,1) and b at (1,0).
    auto addCharacter = [&](char32_t code, int sprite) {
        characters_.push_back({code, sprite, line, column});
        if (code == U'\n') {
            ++line;
            column = 0;
        } else {
            ++column;
        }
    };
    // The count is the number of characters added since the link opened, sprites included. With no
    // link open this does nothing, so a stray closing tag is harmless.
    auto closeLink = [&] {
        if (openLink < 0) return;
        TextLink& l = links_[static_cast<size_t>(openLink)];
        l.characterCount = static_cast<int>(characters_.size()) - l.firstCharacter;
        openLink = -1;
    };

    const std::string_view s = text_;
    size_t i = 0;
    while (i < s.size()) {
        if (richText && s[i] == '<') {
            const size_t close = s.find('>', i + 1);
            if (close != std::string_view::npos) {
                const std::string_view body = s.substr(i + 1, close - i - 1);
                // The first '=' or space ends the tag name: "sprite=3" splits into "sprite" and
                // "3", and "sprite index=3" into "sprite" and "index=3".
                const size_t split = body.find_first_of("= ");
                const std::string name = Lower(Trim(body.substr(0, split)));
                const std::string_view value =
                    split == std::string_view::npos ? std::string_view() : body.substr(split + 1);
                bool consumed = false;
                if (name == "sprite") {
                    std::string_view v;
                    if (split != std::string_view::npos && body[split] == '=') {
                        v = value;
                    } else if (split != std::string_view::npos) {
                        // "<sprite index=3>": take the index attribute's value.
                        const std::string attrs = Lower(value);
                        // The search runs on the lowered copy, but the value is cut from the
                        // original at the same offset, plus 6 for the length of "index=".
                        const size_t at = attrs.find("index=");
                        if (at != std::string::npos) {
                            v = value.substr(at + 6);
                            v = v.substr(0, v.find(' '));
                        }
                    }
                    int index = 0;
                    // Only the number's form is checked here, not whether the label has such a
                    // sprite; SpriteAt returns an empty path for an index outside the set. A tag
                    // without a usable index is not consumed and shows as text.
                    if (ParseIndex(v, index)) {
                        sprites_.push_back(index);
                        addCharacter(0, index);
                        consumed = true;
                    }
                } else if (name == "link" && (split == std::string_view::npos || body[split] == '=')) {
                    // Links do not nest: opening a second one ends the first at this character.
                    closeLink();
                    TextLink l;
                    l.id = std::string(Unquote(value));
                    l.firstCharacter = static_cast<int>(characters_.size());
                    links_.push_back(std::move(l));
                    openLink = static_cast<int>(links_.size()) - 1;
                    consumed = true;
                } else if (name == "/link") {
                    closeLink();
                    consumed = true;
                } else if (IsStyleTag(name)) {
                    consumed = true;
                }
                if (consumed) {
                    i = close + 1;
                    continue;
                }
            }
        }
        // Reached for ordinary text and for a '<' that starts no known tag. Only that one
        // character is taken, so in "<<b>" the first '<' is shown and the scan then still
        // recognises "<b>".
        const size_t start = i;
        const char32_t code = DecodeUtf8(s, i);
        // Copies the source bytes instead of re-encoding the code point, so malformed bytes stay
        // unchanged in the plain text.
        plain_.append(s.substr(start, i - start));
        if (openLink >= 0) links_[static_cast<size_t>(openLink)].text.append(s.substr(start, i - start));
        addCharacter(code, -1);
    }
    closeLink();  // an unclosed link runs to the end
    // Empty text gives one line, and a trailing newline adds an empty last line.
    lines_ = line + 1;
}

const std::string& TextLabel::PlainText() const {
    EnsureParsed();
    return plain_;
}
const std::vector<int>& TextLabel::SpriteIndices() const {
    EnsureParsed();
    return sprites_;
}
const std::vector<TextLink>& TextLabel::Links() const {
    EnsureParsed();
    return links_;
}
const std::vector<TextLabel::Character>& TextLabel::Characters() const {
    EnsureParsed();
    return characters_;
}
int TextLabel::LineCount() const {
    EnsureParsed();
    return lines_;
}

Rect TextLabel::TextArea() const {
    // Without a RectNode the area is a point at the node's position, so left-aligned text starts
    // there and centred text straddles it.
    if (const RectNode* r = Object().GetComponent<RectNode>()) return r->ScreenRect();
    const Vec3 p = Node().Position();
    return {Vec2(p.x, p.y), Vec2(p.x, p.y)};
}

const std::vector<float>& TextLabel::Advances() const {
    EnsureParsed();
    // Advances are kept in ems, so changing fontSize does not make them stale; only the font or a
    // new parse does.
    if (advancesValid_ && advancesFont_ == font) return advances_;
    const Font* face = font == kFixedFont ? nullptr : Font::Default();
    advances_.assign(characters_.size(), 0.0f);
    lineWidths_.assign(static_cast<size_t>(lines_), 0.0f);
    char32_t previous = 0;
    for (size_t i = 0; i < characters_.size(); ++i) {
        const Character& c = characters_[i];
        float advance = 0;
        if (c.code == U'\n') {
            // Clearing previous stops kerning from being applied across a line break, or across a
            // sprite below.
            previous = 0;
        } else if (c.sprite >= 0) {
            advance = 1.0f;
            previous = 0;
        } else if (face) {
            advance = face->Advance(c.code) + (previous ? face->Kerning(previous, c.code) : 0.0f);
            previous = c.code;
        } else {
            advance = kCharacterWidth;
        }
        advances_[i] = advance;
        lineWidths_[static_cast<size_t>(c.line)] += advance;
    }
    advancesFont_ = font;
    advancesValid_ = true;
    return advances_;
}

std::vector<Rect> TextLabel::CharacterRects() const {
    // Must come first: it brings characters_, lines_ and lineWidths_ up to date, and they are read
    // directly afterwards.
    const std::vector<float>& advances = Advances();
    const auto& chars = characters_;
    std::vector<Rect> rects(chars.size());
    const Rect area = TextArea();
    const Vec3 scale = Node().LossyScale();
    const float sx = fontSize * std::abs(scale.x), h = fontSize * std::abs(scale.y);
    const int a = static_cast<int>(alignment);
    // Relies on Alignment listing its values row by row, three to a row. Right is 5, giving column
    // 2 and row 1.
    const int column = a % 3, row = a / 3;  // 0 left / top, 1 centre, 2 right / bottom
    const float blockHeight = h * static_cast<float>(lines_);
    // Screen y grows upwards, so lines are stacked down from top. Two lines of height 36 centred
    // in the area start 36 above its centre, and the second line's top is at the centre.
    const float top = row == 0   ? area.max.y
                      : row == 1 ? area.Center().y + blockHeight * 0.5f
                                 : area.min.y + blockHeight;
    int line = -1;
    float x = 0;
    for (size_t i = 0; i < chars.size(); ++i) {
        const Character& c = chars[i];
        // The pen restarts at the first character of each line, using that line's own width, so
        // lines of different length are aligned separately.
        if (c.line != line) {
            line = c.line;
            const float width = lineWidths_[static_cast<size_t>(line)] * sx;
            x = column == 0 ? area.min.x : column == 1 ? area.Center().x - width * 0.5f : area.max.x - width;
        }
        const float lineTop = top - static_cast<float>(c.line) * h;
        const float w = advances[i] * sx;
        rects[i] = c.code == U'\n' ? Rect{Vec2(x, lineTop - h), Vec2(x, lineTop - h)}
                                   : Rect{Vec2(x, lineTop - h), Vec2(x + w, lineTop)};
        x += w;
    }
    return rects;
}

Rect TextLabel::CharacterRect(int index) const {
    const auto& chars = Characters();
    if (index < 0 || index >= static_cast<int>(chars.size())) return {};
    // Lays out the whole label for one rectangle; loops over many characters should call
    // CharacterRects once instead.
    return CharacterRects()[static_cast<size_t>(index)];
}

std::string TextLabel::SpriteAt(int index) const {
    if (index < 0 || index >= static_cast<int>(sprites.size())) return {};
    return sprites[static_cast<size_t>(index)];
}

Vec2 TextLabel::PreferredSize() const {
    // Called only to refresh lineWidths_. With the "Fixed" font at size 36, "ab\nabcd" has widths
    // of 1 and 2 ems, giving 72 by 72. Node scale is left out.
    Advances();
    float widest = 0;
    for (float w : lineWidths_)
        widest = std::max(widest, w);
    return {widest * fontSize, static_cast<float>(LineCount()) * fontSize};
}

int TextLabel::FindIntersectingLink(const Vec2& screenPoint) const {
    const auto& links = Links();
    const auto& chars = Characters();
    // Testing character by character means a link that wraps over a newline does not react in the
    // empty space beside its lines. If rectangles overlap, the earlier link wins.
    const std::vector<Rect> rects = CharacterRects();
    for (size_t l = 0; l < links.size(); ++l) {
        const int end =
            std::min(links[l].firstCharacter + links[l].characterCount, static_cast<int>(chars.size()));
        for (int i = links[l].firstCharacter; i < end; ++i) {
            if (chars[static_cast<size_t>(i)].code == U'\n') continue;
            if (rects[static_cast<size_t>(i)].Contains(screenPoint)) return static_cast<int>(l);
        }
    }
    return -1;
}

}  // namespace engine
