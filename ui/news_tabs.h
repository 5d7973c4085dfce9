#pragma once

#include <string>

#include "kit/model/box.h"
#include "kit/model/text_controls.h"

namespace MainComponents {

// One news tab header: its name and the line under it (shown while the tab is selected).
class TabLabel : public kit::ListItem {
public:
    void BindControls();
    kit::Label* tabName = nullptr;
    kit::Control* tabLine = nullptr;
};

// One news list: the last four lines of its tab.
class TabPage : public kit::ListBox {
public:
    // One news line; a press on its text opens its link.
    class NewsItem : public kit::ListItem {
    public:
        void BindControls();
        kit::Label* newsContent = nullptr;
        kit::Label* newsDate = nullptr;
        std::string linkKey;

    private:
        bool OnClick(const kit::Event& event);
    };

    TabPage() : kit::ListBox(true) {}
    void AddNewsItem(const std::string& content, const std::string& date, const std::string& toolTip,
                     const std::string& linkKey);
};

}  // namespace MainComponents
