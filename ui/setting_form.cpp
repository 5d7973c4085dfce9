/*
 * Builds the settings window and keeps its tab list and page list in step. BuildWindow copies the
 * environment settings and wires clicks, tab selection and page scrolling. It then adds one tab
 * label and one page per index from skin templates and selects the first. Selecting a tab scrolls
 * the page list to that page's offset; scrolling by hand moves the highlight to the page at the
 * top. Confirm applies the copy and Cancel drops it; both close only once, re-enable the owner and
 * post the callback to the UI thread.
 */
#include "ui/setting_form.h"

#include <memory>
#include <utility>

#include "core/launcher_data.h"
#include "kit/base/thread_manager.h"
#include "kit/model/language_table.h"
#include "kit/model/skin.h"
#include "kit/model/skin_builder.h"
#include "kit/model/text_controls.h"
#include "ui/setting_pages.h"

namespace {

constexpr int kTabCount = SettingComponents::SettingPageCount;
// Indexed by page number, so the order must match the SettingPage values that MakePage uses.
constexpr const char* kTabTextIds[kTabCount] = {"STRING_TAB_NORMAL", "STRING_TAB_RESOURCE", "STRING_TAB_VERSION"};

// Any index other than the normal and resource pages builds the version page.
std::unique_ptr<SettingComponents::TabPage> MakePage(int index) {
    switch (index) {
        case SettingComponents::SettingPageNormal: return std::make_unique<SettingComponents::TabPageNormal>();
        case SettingComponents::SettingPageResource: return std::make_unique<SettingComponents::TabPageResource>();
        default: return std::make_unique<SettingComponents::TabPageVersion>();
    }
}

}  // namespace

SettingForm::SettingForm(kit::DialogResultCallback resultCallback) : resultCallback_(std::move(resultCallback)) {}

void SettingForm::BuildWindow() {
    LauncherData& data = LauncherData::Instance();
    envCopy_ = data.Snapshot().envConfig;
    Window()->Root()->AttachBubbledEvent(kit::EventType::Click, [this](const kit::Event& e) { return OnClick(e); });
    tabList_ = Find<kit::ListBox>("setting_btns");
    pageList_ = Find<kit::ListBox>("setting_pages");
    // Without either list, the window stays up with no tabs and no events on them.
    if (tabList_ == nullptr || pageList_ == nullptr) return;
    tabList_->AttachEvent(kit::EventType::Select, [this](const kit::Event& e) { return OnTabSelect(e); });
    pageList_->SetKeyboardEnabled(false);
    pageList_->AttachEvent(kit::EventType::ScrollChange, [this](const kit::Event& e) { return OnPagesScroll(e); });
    // No tab counts as current until SelectTab sets one.
    currentTab_ = -1;
    for (int i = 0; i < kTabCount; ++i) AddTabAndPage(i);
    SelectTab(SettingComponents::SettingPageNormal);
}

void SettingForm::AddTabAndPage(int index) {
    const kit::Skin& skin = Window()->GetSkin();
    // The index digit names the tab, picks the page template, such as setting/tab_page2.xml, and
    // is passed to the page's Init.
    const std::string name = std::to_string(index);
    auto label = std::make_unique<SettingComponents::TabLabel>();
    kit::FillFromTemplate(skin, *label, "setting/tab_label.xml");
    auto* tab = static_cast<SettingComponents::TabLabel*>(tabList_->AddAt(std::move(label), index));
    tab->SetName(name);
    tab->tabName = tab->Find<kit::Label>("tab_name");
    if (tab->tabName != nullptr) tab->tabName->SetText(kit::LanguageTable::Current().GetText(kTabTextIds[index]));

    auto made = MakePage(index);
    kit::FillFromTemplate(skin, *made, "setting/tab_page" + name + ".xml");
    auto* page = static_cast<SettingComponents::TabPage*>(pageList_->AddAt(std::move(made), index));
    page->Init(name, this);
}

bool SettingForm::OnClick(const kit::Event& event) {
    const std::string& name = event.sender->Name();
    if (name == "btn_confirm") OnConfirm();
    else if (name == "btn_cancel" || name == "btn_close") OnCancel();
    // Every click is reported as handled, whether or not it came from a button.
    return true;
}

void SettingForm::OnConfirm() {
    if (closing_) return;
    closing_ = true;
    LauncherData::Instance().ApplySettings(envCopy_);
    CloseWithResult(0);
    // Confirm reports 1 and Cancel reports 0 to the callback, posted so it runs after the close
    // has begun; the form itself closes with 0 either way.
    if (resultCallback_) kit::ThreadManager::PostTask(kit::kThreadUi, [callback = resultCallback_] { callback(1); });
}

void SettingForm::OnCancel() {
    if (closing_) return;
    closing_ = true;
    CloseWithResult(0);
    if (resultCallback_) kit::ThreadManager::PostTask(kit::kThreadUi, [callback = resultCallback_] { callback(0); });
}

void SettingForm::CloseWithResult(int result) {
    // The owner is enabled again before the form closes, so it can take the activation back.
    if (Form* owner = Owner()) {
        owner->EnableWindow(true);
        owner->BringToFront();
    }
    Form::CloseWithResult(result);
}

bool SettingForm::OnSystemCommand(kit::SystemCommand command) {
    if (command != kit::SystemCommand::Close) return false;
    OnCancel();
    return true;
}

bool SettingForm::OnTabSelect(const kit::Event& event) {
    if (event.sender != tabList_) return false;
    // The kit holds the animated scroll's change events back until it has ended, so no tab it passes
    // is highlighted on the way.
    SelectTab(tabList_->CurSel());
    return false;
}

void SettingForm::SelectTab(int index) {
    // The unsigned cast turns a negative index such as -1 into a huge value, so one test rejects
    // both ends.
    if (static_cast<unsigned>(index) >= static_cast<unsigned>(kTabCount) || pageList_ == nullptr) return;
    HighlightTab(index);
    const std::vector<int>& offsets = pageList_->ItemOffsets();
    // A page with no known offset scrolls to the top.
    const int target = static_cast<std::size_t>(index) < offsets.size() ? offsets[static_cast<std::size_t>(index)] : 0;
    pageList_->AnimateScrollTo(target);
    currentTab_ = index;
}

void SettingForm::HighlightTab(int index) {
    for (int i = 0; i < kTabCount && static_cast<std::size_t>(i) < tabList_->Count(); ++i) {
        auto* tab = dynamic_cast<SettingComponents::TabLabel*>(tabList_->ItemAt(static_cast<std::size_t>(i)));
        if (tab == nullptr) continue;
        tab->SetSelected(i == index);
        // The highlighted tab draws its text in the disabled colour.
        if (tab->tabName != nullptr) tab->tabName->SetEnabled(i != index);
    }
}

bool SettingForm::OnPagesScroll(const kit::Event& event) {
    if (event.sender != pageList_) return false;
    const int y = pageList_->ScrollPos();
    const std::vector<int>& offsets = pageList_->ItemOffsets();
    int index = 0;
    // The page shown is the last one whose offset is no greater than the scroll position: offsets
    // 0, 400, 900 with position 450 give page 1.
    for (int i = static_cast<int>(offsets.size()) - 1; i >= 0; --i) {
        if (offsets[static_cast<std::size_t>(i)] <= y) {
            index = i;
            break;
        }
    }
    // Only a change of page re-highlights, so scroll steps within one page do nothing.
    if (index == currentTab_) return false;
    currentTab_ = index;
    HighlightTab(index);
    return false;
}

bool SettingForm::OnKeyDownMessage(int key) {
    kit::Control* focus = Window()->GetFocus();
    const bool speedFieldFocused = focus != nullptr && focus->Name() == "text_speed";
    if (key == kit::kKeyEscape) {
        // Taking the focus away commits a speed field; Esc in the download speed field only commits.
        if (focus != nullptr) Window()->SetFocus(nullptr);
        if (speedFieldFocused) return true;
        OnCancel();
        return true;
    }
    if (key == kit::kKeyReturn) {
        // Return in the speed field goes to the field, then the focus is dropped to commit it,
        // without confirming the window.
        if (speedFieldFocused) {
            if (auto* field = dynamic_cast<kit::RichEdit*>(focus)) field->PressReturn();
            Window()->SetFocus(nullptr);
            return true;
        }
        if (focus != nullptr) Window()->SetFocus(nullptr);
        OnConfirm();
        return true;
    }
    return false;
}

void SettingForm::RefreshPages() {
    if (pageList_ == nullptr) return;
    for (std::size_t i = 0; i < pageList_->Count(); ++i) {
        if (auto* page = dynamic_cast<SettingComponents::TabPage*>(pageList_->ItemAt(i))) page->Refresh();
    }
}
