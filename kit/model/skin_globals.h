#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kit {

// A colour as 0xAARRGGBB.
struct Colour {
    std::uint32_t argb = 0;
    int Alpha() const { return static_cast<int>(argb >> 24); }
    int Red() const { return static_cast<int>((argb >> 16) & 0xFF); }
    int Green() const { return static_cast<int>((argb >> 8) & 0xFF); }
    int Blue() const { return static_cast<int>(argb & 0xFF); }
    bool operator==(const Colour&) const = default;
};

// "#" and eight hexadecimal digits, alpha first (six digits are opaque); nothing otherwise.
std::optional<Colour> ParseHexColour(std::string_view text);

struct FontInfo {
    std::string id;
    std::string name;  // the face ("system", "button": the view maps them to real families)
    int size = 12;     // pixels, within 0..kMaxSkinFontPixels (0: the view's default)
    bool bold = false;
    bool underline = false;
    bool italic = false;
};

using AttributeList = std::vector<std::pair<std::string, std::string>>;

// Fonts, colours and classes of global.xml.
class SkinGlobals {
public:
    // Reads a Global document; false when it is not well-formed (then nothing changes).
    bool Parse(std::string_view xml);
    void Clear();

    // A colour by "#AARRGGBB" or by the name of a TextColor; nothing for an unknown name.
    std::optional<Colour> ResolveColour(std::string_view text) const;
    // A font by id; the default font for an empty or unknown id (nothing when none is defined).
    const FontInfo* Font(std::string_view id) const;
    const std::string& DefaultFontId() const { return defaultFont_; }
    // The attributes of a class in the order written, "_value" already given as "value".
    const AttributeList* Class(std::string_view name) const;

    void AddFont(FontInfo font, bool isDefault);
    void AddColour(std::string name, Colour colour) { colours_[std::move(name)] = colour; }
    void AddClass(std::string name, AttributeList attributes) { classes_[std::move(name)] = std::move(attributes); }

private:
    std::map<std::string, FontInfo, std::less<>> fonts_;
    std::map<std::string, Colour, std::less<>> colours_;
    std::map<std::string, AttributeList, std::less<>> classes_;
    std::string defaultFont_;
};

}  // namespace kit
