#pragma once

#include <string>

#include "kit/model/box.h"
#include "kit/model/text_controls.h"

namespace MainComponents {

// One dot of the carousel; its button shows the filled dot while disabled (the current page).
class ScrollDot : public kit::ListItem {
public:
    kit::Button* dot = nullptr;
};

// One picture page of the carousel; a press on the picture opens its link.
class ScrollPage : public kit::ListItem {
public:
    void SetContent(const std::string& image, const std::string& linkKey);
    // Forgets the picture control and the link before the page is removed.
    void Forget();

private:
    bool OnImageClick(const kit::Event& event);

    kit::Control* bkImage_ = nullptr;
    std::string linkKey_;
};

}  // namespace MainComponents
