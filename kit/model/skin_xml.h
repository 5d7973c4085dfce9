#pragma once

#include <cstddef>
#include <string_view>

namespace tinyxml2 {
class XMLDocument;
}

namespace kit {

// What one skin file (a window, a template, global.xml) may hold. The real skin's files stay far
// below each bound (some KiB, under 20 attributes on an element, under 200 elements in a file), so
// the worst file costs about what a real one does: the XML reader's duplicate-attribute check grows
// with the square of an element's attributes, and every element becomes a control.
struct SkinXmlLimits {
    static constexpr std::size_t kBytes = 1u << 20;
    static constexpr std::size_t kAttributesPerElement = 256;
    static constexpr std::size_t kChildrenPerElement = 4096;
    static constexpr std::size_t kElements = 8192;
};

// Whether the text stays within the element bounds, counted before any XML reader sees it. Only
// well-formed XML needs counting right: whatever else it passes, the reader refuses.
bool WithinSkinXmlLimits(std::string_view xml);

// Parses a skin file's text; false when it passes a bound or is not well-formed.
bool ParseSkinXml(std::string_view xml, tinyxml2::XMLDocument& doc);

}  // namespace kit
