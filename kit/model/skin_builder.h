#pragma once

#include <memory>
#include <string_view>

#include "kit/model/box.h"
#include "kit/model/skin_window.h"

namespace tinyxml2 {
class XMLElement;
}

namespace kit {

class Skin;

// Turns skin XML into controls. Element names: Box, HBox, VBox, TabBox, ScrollBox, VListBox,
// HListBox, ListBox, ListContainerElement, Control, Label, Button, Option, CheckBox, Progress,
// RichEdit; any other name goes to the factory, and an element it builds nothing for is skipped with
// everything inside it. Attributes apply in the order written; "class" applies that class's set at
// its place. A missing or malformed file is reported as "Failed to load xml file <name>".
class SkinBuilder {
public:
    explicit SkinBuilder(const Skin& skin, CustomControlFactory factory = {});

    // A window's skin file, relative to the theme folder; null when it cannot be built.
    std::unique_ptr<Box> BuildWindowFile(std::string_view relativePath, WindowAttributes& attributes) const;
    std::unique_ptr<Box> BuildWindowXml(std::string_view xml, std::string_view name,
                                        WindowAttributes& attributes) const;
    // A template relative to the theme folder: the attributes of its root control go to `target`
    // and the root's children become `target`'s children.
    bool FillFromTemplate(Control& target, std::string_view relativePath) const;

    // A control for a standard element name; null for any other name.
    static std::unique_ptr<Control> CreateStandardControl(std::string_view element);

private:
    std::unique_ptr<Control> BuildElement(const tinyxml2::XMLElement& element) const;
    void ApplyAttributes(Control& control, const tinyxml2::XMLElement& element) const;
    void BuildChildren(Control& parent, const tinyxml2::XMLElement& element) const;
    // The single control element below the document root.
    const tinyxml2::XMLElement* RootControlElement(const tinyxml2::XMLElement& root) const;

    const Skin& skin_;
    CustomControlFactory factory_;
};

// Fills a control from a template through a skin without custom elements.
bool FillFromTemplate(const Skin& skin, Control& target, std::string_view relativePath);

}  // namespace kit
