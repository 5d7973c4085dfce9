/*
 * Reads global.xml's Font, TextColor and Class elements into three name-keyed maps and answers
 * lookups on them. Parse walks the root's direct children once, ignores other element kinds and
 * registers each entry through AddFont, AddColour or AddClass, so a repeated id or name replaces
 * the earlier entry. Parse never clears first; Clear must run before a re-read to drop old
 * entries. Colour text resolves either as literal hex or through a TextColor name.
 */
#include "kit/model/skin_globals.h"

#include <tinyxml2.h>

#include "kit/model/geometry.h"
#include "kit/model/skin_xml.h"
#include "kit/model/text_utils.h"

namespace kit {
namespace {

// Gives 0..15 for a hex digit in either letter case and -1 for any other character.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A missing attribute reads as an empty string, so the parsers below never see null.
std::string Attribute(const tinyxml2::XMLElement* e, const char* name) {
    const char* v = e->Attribute(name);
    return v != nullptr ? v : "";
}

}  // namespace

// Each digit shifts in from the right, so "#FF336699" gives 0xFF336699. With eight digits the 32
// bits are filled exactly. "#336699" first gives 0x00336699 and then has alpha 0xFF ORed in. Any
// other length, or any non-hex character, gives nothing.
std::optional<Colour> ParseHexColour(std::string_view text) {
    if (!text.starts_with("#") || (text.size() != 9 && text.size() != 7)) return std::nullopt;
    std::uint32_t value = 0;
    for (char c : text.substr(1)) {
        int d = HexDigit(c);
        if (d < 0) return std::nullopt;
        value = (value << 4) | static_cast<std::uint32_t>(d);
    }
    if (text.size() == 7) value |= 0xFF000000u;
    return Colour{value};
}

bool SkinGlobals::Parse(std::string_view xml) {
    tinyxml2::XMLDocument doc;
    if (!ParseSkinXml(xml, doc)) return false;
    const tinyxml2::XMLElement* root = doc.RootElement();
    if (root == nullptr) return false;
    for (auto* e = root->FirstChildElement(); e != nullptr; e = e->NextSiblingElement()) {
        std::string_view kind = e->Name();
        if (kind == "Font") {
            FontInfo font;
            font.id = Attribute(e, "id");
            font.name = Attribute(e, "name");
            // 12 is passed to ParseInt as the fallback for a missing size.
            font.size = ClampSkinFontPixels(ParseInt(Attribute(e, "size"), 12));
            font.bold = ParseBool(Attribute(e, "bold"));
            font.underline = ParseBool(Attribute(e, "underline"));
            font.italic = ParseBool(Attribute(e, "italic"));
            // When several fonts are marked default, the last one read wins.
            bool isDefault = ParseBool(Attribute(e, "default"));
            AddFont(std::move(font), isDefault);
        } else if (kind == "TextColor") {
            // A TextColor whose value is not valid hex is skipped. The name is not checked, so an
            // empty name is registered too.
            if (auto colour = ParseHexColour(Attribute(e, "value"))) AddColour(Attribute(e, "name"), *colour);
        } else if (kind == "Class") {
            // "name" is taken out as the key; every other attribute keeps its document order with
            // one leading underscore removed. A Class without a name is stored under the empty
            // name.
            AttributeList attributes;
            std::string name;
            for (auto* a = e->FirstAttribute(); a != nullptr; a = a->Next()) {
                std::string key = a->Name();
                if (key == "name") {
                    name = a->Value();
                    continue;
                }
                if (key.starts_with("_")) key.erase(0, 1);
                attributes.emplace_back(std::move(key), a->Value());
            }
            AddClass(std::move(name), std::move(attributes));
        }
    }
    return true;
}

void SkinGlobals::Clear() {
    fonts_.clear();
    colours_.clear();
    classes_.clear();
    defaultFont_.clear();
}

// The id is copied before the font is moved into the map, because it serves as the key. A default
// font with an empty id still becomes the default.
void SkinGlobals::AddFont(FontInfo font, bool isDefault) {
    if (isDefault) defaultFont_ = font.id;
    std::string id = font.id;
    fonts_[std::move(id)] = std::move(font);
}

// Text that starts with "#" is never looked up by name, so a TextColor whose name begins with "#"
// cannot be reached here.
std::optional<Colour> SkinGlobals::ResolveColour(std::string_view text) const {
    if (text.starts_with("#")) return ParseHexColour(text);
    auto it = colours_.find(text);
    if (it == colours_.end()) return std::nullopt;
    return it->second;
}

// An unknown id falls back to the default id. If that lookup also fails (for example, no font was
// marked default and none has an empty id), the result is null.
const FontInfo* SkinGlobals::Font(std::string_view id) const {
    auto it = fonts_.find(id);
    if (it == fonts_.end()) it = fonts_.find(defaultFont_);
    return it == fonts_.end() ? nullptr : &it->second;
}

const AttributeList* SkinGlobals::Class(std::string_view name) const {
    auto it = classes_.find(name);
    return it == classes_.end() ? nullptr : &it->second;
}

}  // namespace kit
