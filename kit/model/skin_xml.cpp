/*
 * Checks a skin file's size and shape before tinyxml2 parses it. XmlShapeCounter walks the text
 * once, from one '<' to the next, without building a tree. A stack holds one child count per open
 * element, with a bottom entry for the top level, while a running total counts elements and each
 * start tag's attributes are counted as it is crossed. WithinSkinXmlLimits tests the byte bound
 * first and runs a fresh counter second, and ParseSkinXml hands the text to the parser only when
 * both pass.
 */
#include "kit/model/skin_xml.h"

#include <tinyxml2.h>

#include <vector>

namespace kit {
namespace {

// Counts the elements and markup nodes of an XML text by the nesting of its tags.
class XmlShapeCounter {
public:
    explicit XmlShapeCounter(std::string_view xml) : xml_(xml) {}

    bool WithinLimits() {
        // The single bottom entry counts the nodes at the top level; CloseElement never pops it,
        // so a stray end tag cannot empty the stack.
        openChildren_.assign(1, 0);
        std::size_t pos = 0;
        while ((pos = xml_.find('<', pos)) != std::string_view::npos) {
            std::string_view rest = xml_.substr(pos);
            if (rest.starts_with("<!--")) pos = SkipNode(pos, "-->");
            else if (rest.starts_with("<![CDATA[")) pos = SkipNode(pos, "]]>");
            else if (rest.starts_with("<?")) pos = Skip(pos, "?>");
            else if (rest.starts_with("<!")) pos = SkipNode(pos, ">");
            else if (rest.starts_with("</")) pos = CloseElement(pos);
            else pos = OpenElement(pos);
            // A bound passed at any node ends the scan at once; the rest of the text is not read.
            if (exceeded_) return false;
        }
        return true;
    }

private:
    std::size_t Skip(std::size_t from, std::string_view end) const {
        // The search starts after the two characters every opener begins with; with no terminator
        // the scan jumps to the end of the text, which ends the loop in WithinLimits.
        std::size_t at = xml_.find(end, from + 2);
        return at == std::string_view::npos ? xml_.size() : at + end.size();
    }
    // A comment, CDATA section or declaration is a child node of the element it lies in.
    std::size_t SkipNode(std::size_t from, std::string_view end) {
        AddChild();
        return Skip(from, end);
    }
    std::size_t CloseElement(std::size_t from) {
        if (openChildren_.size() > 1) openChildren_.pop_back();
        return Skip(from, ">");
    }
    // A start tag: its attributes are its '=' signs outside quoted values.
    std::size_t OpenElement(std::size_t from) {
        AddChild();
        if (++elements_ > SkinXmlLimits::kElements) exceeded_ = true;
        std::size_t attributes = 0;
        char quote = 0;
        // Quotes are tracked so that an '=' or '>' inside a value counts for nothing: <a x="1>2"
        // y='=' /> has 2 attributes.
        std::size_t i = from + 1;
        for (; i < xml_.size(); ++i) {
            const char c = xml_[i];
            if (quote != 0) {
                if (c == quote) quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '=') {
                ++attributes;
            } else if (c == '>') {
                break;
            }
        }
        if (attributes > SkinXmlLimits::kAttributesPerElement) exceeded_ = true;
        // An unterminated start tag ends the scan, but it has already counted as an element and a
        // child.
        if (i >= xml_.size()) return xml_.size();
        // A start tag ending in "/>" holds no children, so no count is pushed for it.
        if (xml_[i - 1] != '/') openChildren_.push_back(0);
        return i + 1;
    }
    void AddChild() {
        if (++openChildren_.back() > SkinXmlLimits::kChildrenPerElement) exceeded_ = true;
    }

    std::string_view xml_;
    std::vector<std::size_t> openChildren_;
    std::size_t elements_ = 0;
    bool exceeded_ = false;
};

}  // namespace

bool WithinSkinXmlLimits(std::string_view xml) {
    // The byte bound is tested first, so a text over it is never scanned.
    return xml.size() <= SkinXmlLimits::kBytes && XmlShapeCounter(xml).WithinLimits();
}

bool ParseSkinXml(std::string_view xml, tinyxml2::XMLDocument& doc) {
    // Only text that passed the counting reaches the parser; any tinyxml2 result but success gives
    // false.
    return WithinSkinXmlLimits(xml) && doc.Parse(xml.data(), xml.size()) == tinyxml2::XML_SUCCESS;
}

}  // namespace kit
