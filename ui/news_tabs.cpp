#include "ui/news_tabs.h"

#include <memory>

#include "core/launcher_data.h"
#include "kit/model/skin.h"
#include "kit/model/skin_builder.h"
#include "ui/main_form.h"

namespace MainComponents {

namespace {

constexpr std::size_t kNewsLinesShown = 4;

}  // namespace

void TabLabel::BindControls() {
    tabName = Find<kit::Label>("tab_name");
    tabLine = FindSubControl("tab_line");
    AttachEvent(kit::EventType::MouseEnter, [this](const kit::Event&) {
        if (tabLine != nullptr) {
            tabLine->SetState(kit::ControlState::Hot);
            tabLine->SetHotAlpha(255);
            tabLine->Invalidate();
        }
        return false;
    });
    AttachEvent(kit::EventType::MouseLeave, [this](const kit::Event&) {
        if (tabLine != nullptr && !IsSelected()) {
            tabLine->SetState(kit::ControlState::Normal);
            tabLine->Invalidate();
        }
        return false;
    });
}

void TabPage::NewsItem::BindControls() {
    newsContent = Find<kit::Label>("news_content");
    newsDate = Find<kit::Label>("news_date");
    if (newsContent != nullptr) {
        newsContent->AttachEvent(kit::EventType::ButtonDown, [this](const kit::Event& e) { return OnClick(e); });
    }
}

bool TabPage::NewsItem::OnClick(const kit::Event& event) {
    if (event.sender != newsContent) return true;
    LauncherData::Instance().OpenUrl(linkKey, true);
    return false;
}

void TabPage::AddNewsItem(const std::string& content, const std::string& date, const std::string& toolTip,
                          const std::string& linkKey) {
    auto made = std::make_unique<NewsItem>();
    kit::FillFromTemplate(*GetSkin(), *made, "main/news_item.xml");
    auto* item = static_cast<NewsItem*>(Add(std::move(made)));
    item->BindControls();
    item->linkKey = linkKey;
    if (item->newsContent != nullptr) {
        item->newsContent->SetText(content);
        item->newsContent->SetToolTip(toolTip);
    }
    if (item->newsDate != nullptr) item->newsDate->SetText(date);
    while (Count() > kNewsLinesShown) RemoveAt(0);
}

}  // namespace MainComponents

void MainForm::BuildNewsTabs() {
    tabLabels = Find<kit::ListBox>("tab_labels");
    if (tabLabels != nullptr) {
        tabLabels->AttachEvent(kit::EventType::Select, [this](const kit::Event& e) { return OnNewsTabEvent(e); });
    }
    tabPages = Find<kit::TabBox>("tab_pages");
    FillNewsTabs();
}

void MainForm::ClearNewsTabs() {
    if (tabLabels == nullptr || tabPages == nullptr) return;
    tabLabels->RemoveAll();
    for (std::size_t i = 0; i < tabPages->Count(); ++i) {
        if (auto* list = dynamic_cast<kit::Box*>(tabPages->ItemAt(i))) list->RemoveAll();
    }
    tabPages->RemoveAll();
}

void MainForm::FillNewsTabs() {
    if (tabLabels == nullptr || tabPages == nullptr) return;
    ClearNewsTabs();
    const kit::Skin& skin = Window()->GetSkin();
    const std::vector<NewsTab>& tabs = LauncherData::Instance().newsTabs;
    for (std::size_t i = 0; i < tabs.size(); ++i) {
        auto madeLabel = std::make_unique<MainComponents::TabLabel>();
        kit::FillFromTemplate(skin, *madeLabel, "main/tab_label.xml");
        auto* label = static_cast<MainComponents::TabLabel*>(tabLabels->AddAt(std::move(madeLabel), i));
        label->BindControls();
        if (label->tabName != nullptr) label->tabName->SetText(tabs[i].name);
        label->AttachEvent(kit::EventType::ButtonDown, [this](const kit::Event& e) { return OnNewsTabEvent(e); });
        auto madePage = std::make_unique<MainComponents::TabPage>();
        kit::FillFromTemplate(skin, *madePage, "main/tab_page.xml");
        auto* page = static_cast<MainComponents::TabPage*>(tabPages->AddAt(std::move(madePage), i));
        for (const NewsEntry& entry : tabs[i].entries) {
            page->AddNewsItem(entry.content, entry.date, entry.toolTip, entry.linkKey);
        }
    }
    if (!tabs.empty()) SelectNewsTab(0);
}

bool MainForm::OnNewsTabEvent(const kit::Event& event) {
    if (tabLabels == nullptr) return false;
    int index = -1;
    if (event.type == kit::EventType::Select && event.sender != nullptr && event.sender->Name() == "tab_labels") {
        index = tabLabels->CurSel();
    } else if (event.type == kit::EventType::ButtonDown &&
               dynamic_cast<MainComponents::TabLabel*>(event.sender) != nullptr) {
        index = tabLabels->IndexOf(event.sender);
    }
    if (index >= 0) SelectNewsTab(index);
    return false;
}

void MainForm::SelectNewsTab(int index) {
    if (tabLabels == nullptr || tabPages == nullptr) return;
    const int count = static_cast<int>(tabPages->Count());
    if (index < 0 || index >= count) return;
    tabLabels->SelectItem(index, false);
    for (int i = 0; i < count && static_cast<std::size_t>(i) < tabLabels->Count(); ++i) {
        auto* label = dynamic_cast<MainComponents::TabLabel*>(tabLabels->ItemAt(static_cast<std::size_t>(i)));
        if (label == nullptr) continue;
        // The selected name draws in its disabled colour.
        if (label->tabName != nullptr) label->tabName->SetEnabled(i != index);
        if (label->tabLine != nullptr) label->tabLine->SetFadeVisible(i == index);
    }
    tabPages->SelectItem(index);
}
