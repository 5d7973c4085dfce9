/*
 * Turns skin XML text into a control tree. BuildWindowFile reads a theme entry and passes the text
 * to BuildWindowXml, which parses it, requires a Window root, copies that root's attributes into
 * the caller's WindowAttributes and builds its first control element. BuildElement tries the
 * standard names first and then the factory, applies attributes in the order written and recurses
 * through BuildChildren, which descends only into Box controls. FillFromTemplate runs the same
 * attribute and child steps on a control that already exists. A file that cannot be read or parsed
 * is reported through the skin.
 */
#include "kit/model/skin_builder.h"

#include <tinyxml2.h>

#include "kit/model/skin.h"
#include "kit/model/skin_xml.h"
#include "kit/model/text_controls.h"
#include "kit/model/text_utils.h"

namespace kit {
namespace {

// Font, TextColor, Class and Image children describe resources rather than controls, so both child
// building and the root lookup pass over them.
bool IsDefinitionElement(std::string_view name) {
    return name == "Font" || name == "TextColor" || name == "Class" || name == "Image";
}

// Only attributes that are present are read; absent ones keep WindowAttributes' defaults, so
// shadowAttached stays true and expand stays empty. Each parsed value goes through the matching
// ClampSkin helper.
WindowAttributes ReadWindowAttributes(const tinyxml2::XMLElement& window) {
    WindowAttributes a;
    if (const char* v = window.Attribute("size")) a.size = ClampSkinSize(ParseSize(v));
    if (const char* v = window.Attribute("caption")) a.caption = ClampSkinRect(ParseRect(v));
    if (const char* v = window.Attribute("shadowattached")) a.shadowAttached = ParseBool(v);
    if (const char* v = window.Attribute("expand")) a.expand = ClampSkinSize(ParseSize(v));
    if (const char* v = window.Attribute("edging")) a.edging = ClampSkinInsets(ParseInsets(v));
    return a;
}

}  // namespace

SkinBuilder::SkinBuilder(const Skin& skin, CustomControlFactory factory) : skin_(skin), factory_(std::move(factory)) {}

// Names match case-sensitively. VListBox and ListBox build the same list (argument true), HListBox
// passes false, and ScrollBox always gets true.
std::unique_ptr<Control> SkinBuilder::CreateStandardControl(std::string_view e) {
    if (e == "Control") return std::make_unique<Control>();
    if (e == "Label") return std::make_unique<Label>();
    if (e == "Button") return std::make_unique<Button>();
    if (e == "Option") return std::make_unique<Option>();
    if (e == "CheckBox") return std::make_unique<CheckBox>();
    if (e == "Progress") return std::make_unique<Progress>();
    if (e == "RichEdit") return std::make_unique<RichEdit>();
    if (e == "Box") return std::make_unique<Box>();
    if (e == "HBox") return std::make_unique<HBox>();
    if (e == "VBox") return std::make_unique<VBox>();
    if (e == "TabBox") return std::make_unique<TabBox>();
    if (e == "ScrollBox") return std::make_unique<ScrollBox>(true);
    if (e == "VListBox" || e == "ListBox") return std::make_unique<ListBox>(true);
    if (e == "HListBox") return std::make_unique<ListBox>(false);
    if (e == "ListContainerElement") return std::make_unique<ListItem>();
    return nullptr;
}

// Attributes are walked in document order, and a "class" applies its whole set at its own position
// in that walk.
void SkinBuilder::ApplyAttributes(Control& control, const tinyxml2::XMLElement& element) const {
    for (const tinyxml2::XMLAttribute* a = element.FirstAttribute(); a != nullptr; a = a->Next()) {
        std::string_view name = a->Name();
        if (name == "class") control.ApplyClass(a->Value(), skin_.Globals());
        else control.SetAttribute(name, a->Value());
    }
}

// Standard names win over the factory. When neither yields a control, null comes back and the
// caller drops the element together with its whole subtree.
std::unique_ptr<Control> SkinBuilder::BuildElement(const tinyxml2::XMLElement& element) const {
    std::string_view name = element.Name();
    std::unique_ptr<Control> control = CreateStandardControl(name);
    if (!control && factory_) control = factory_(name);
    if (!control) return nullptr;
    ApplyAttributes(*control, element);
    BuildChildren(*control, element);
    return control;
}

// Children of a parent that is not a Box are ignored entirely, and a child that builds nothing is
// skipped without any report.
void SkinBuilder::BuildChildren(Control& parent, const tinyxml2::XMLElement& element) const {
    auto* box = dynamic_cast<Box*>(&parent);
    if (box == nullptr) return;
    for (auto* child = element.FirstChildElement(); child != nullptr; child = child->NextSiblingElement()) {
        if (IsDefinitionElement(child->Name())) continue;
        if (auto built = BuildElement(*child)) box->Add(std::move(built));
    }
}

// Returns the first child that is not a definition element; any later control siblings are never
// built.
const tinyxml2::XMLElement* SkinBuilder::RootControlElement(const tinyxml2::XMLElement& root) const {
    for (auto* child = root.FirstChildElement(); child != nullptr; child = child->NextSiblingElement()) {
        if (!IsDefinitionElement(child->Name())) return child;
    }
    return nullptr;
}

// The read is capped at SkinXmlLimits::kBytes. A missing or oversized entry is reported under its
// relative path and gives null.
std::unique_ptr<Box> SkinBuilder::BuildWindowFile(std::string_view relativePath, WindowAttributes& attributes) const {
    auto xml = skin_.ReadThemeFile(relativePath, SkinXmlLimits::kBytes);
    if (!xml) {
        skin_.ReportLoadFailure(relativePath);
        return nullptr;
    }
    return BuildWindowXml(*xml, relativePath, attributes);
}

// `attributes` is written only once the root is known to be a Window; on failure it keeps whatever
// the caller passed in.
std::unique_ptr<Box> SkinBuilder::BuildWindowXml(std::string_view xml, std::string_view name,
                                                 WindowAttributes& attributes) const {
    tinyxml2::XMLDocument doc;
    const tinyxml2::XMLElement* window = nullptr;
    if (ParseSkinXml(xml, doc)) window = doc.RootElement();
    if (window == nullptr || std::string_view(window->Name()) != "Window") {
        skin_.ReportLoadFailure(name);
        return nullptr;
    }
    attributes = ReadWindowAttributes(*window);
    auto root = std::make_unique<VBox>();
    const tinyxml2::XMLElement* rootElement = RootControlElement(*window);
    // A Window without a control element still yields an empty VBox, so a parsed window always
    // gets a root.
    if (rootElement == nullptr) return root;
    std::unique_ptr<Control> built = BuildElement(*rootElement);
    // A root that is already a Box becomes the window root directly. release() moves ownership out
    // of the Control pointer before the Box pointer takes it, so the object has exactly one owner.
    if (auto* box = dynamic_cast<Box*>(built.get())) {
        built.release();
        return std::unique_ptr<Box>(box);
    }
    // A root that is no box still gets a box to live in.
    if (built) root->Add(std::move(built));
    return root;
}

// Unlike a window file, a template's root element may have any name. A failed read, a failed parse
// and a document without a root are all reported and return false.
bool SkinBuilder::FillFromTemplate(Control& target, std::string_view relativePath) const {
    auto xml = skin_.ReadThemeFile(relativePath, SkinXmlLimits::kBytes);
    tinyxml2::XMLDocument doc;
    const tinyxml2::XMLElement* root = nullptr;
    if (xml && ParseSkinXml(*xml, doc)) root = doc.RootElement();
    if (root == nullptr) {
        skin_.ReportLoadFailure(relativePath);
        return false;
    }
    // A template is a Window holding the control, or the control element itself.
    const tinyxml2::XMLElement* element = std::string_view(root->Name()) == "Window" ? RootControlElement(*root) : root;
    // A Window template without a control element counts as success and leaves `target` unchanged.
    if (element == nullptr) return true;
    ApplyAttributes(target, *element);
    BuildChildren(target, *element);
    return true;
}

// The temporary builder has no factory, so any non-standard element in the template builds nothing
// and is skipped.
bool FillFromTemplate(const Skin& skin, Control& target, std::string_view relativePath) {
    return SkinBuilder(skin).FillFromTemplate(target, relativePath);
}

}  // namespace kit
