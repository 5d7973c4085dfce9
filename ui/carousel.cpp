#include "ui/carousel.h"

#include <memory>

#include "core/carousel_ticker.h"
#include "core/launcher_data.h"
#include "kit/model/skin_builder.h"
#include "ui/main_form.h"

namespace MainComponents {

void ScrollPage::SetContent(const std::string& image, const std::string& linkKey) {
    bkImage_ = FindSubControl("bk_image");
    if (bkImage_ != nullptr) {
        bkImage_->AttachEvent(kit::EventType::ButtonDown, [this](const kit::Event& e) { return OnImageClick(e); });
        bkImage_->SetBkImage(image);
    }
    linkKey_ = linkKey;
}

void ScrollPage::Forget() {
    bkImage_ = nullptr;
    linkKey_.clear();
}

bool ScrollPage::OnImageClick(const kit::Event& event) {
    if (event.sender == bkImage_) LauncherData::Instance().OpenUrl(linkKey_, true);
    return false;
}

}  // namespace MainComponents

void MainForm::BuildCarousel() {
    scrollPages = Find<kit::ListBox>("scroll_pages");
    if (scrollPages != nullptr) {
        // It moves only under the program's control.
        scrollPages->SetScrollBarShown(false);
        scrollPages->SetKeyboardEnabled(false);
    }
    dotList = Find<kit::ListBox>("dot_list");
    if (dotList != nullptr) {
        dotList->AttachEvent(kit::EventType::Select, [this](const kit::Event& e) { return OnDotEvent(e); });
    }
    scrollLeft = Find<kit::Button>("btn_scroll_left");
    if (scrollLeft != nullptr) {
        scrollLeft->AttachEvent(kit::EventType::Click, [this](const kit::Event&) { return OnScrollLeft(); });
    }
    scrollRight = Find<kit::Button>("btn_scroll_right");
    if (scrollRight != nullptr) {
        scrollRight->AttachEvent(kit::EventType::Click, [this](const kit::Event&) { return OnScrollRight(); });
    }
    carouselIndex = -1;
    // The worker's tick reaches only the ticker's counter; its advance runs here while the form lives.
    carouselTicker = std::make_unique<CarouselTicker>(ToWeakFunction<>([this] { AdvanceCarousel(); }));
    carouselTicker->Start();
    FillCarousel();
}

void MainForm::ClearCarousel() {
    if (dotList == nullptr || scrollPages == nullptr) return;
    dotList->RemoveAll();
    for (std::size_t i = 0; i < scrollPages->Count(); ++i) {
        if (auto* page = dynamic_cast<MainComponents::ScrollPage*>(scrollPages->ItemAt(i))) page->Forget();
    }
    scrollPages->RemoveAll();
    carouselIndex = -1;
    if (carouselTicker != nullptr) carouselTicker->SetSkip(-1);
}

void MainForm::FillCarousel() {
    if (dotList == nullptr || scrollPages == nullptr) return;
    ClearCarousel();
    const kit::Skin& skin = Window()->GetSkin();
    const std::vector<CarouselEntry>& entries = LauncherData::Instance().carouselPages;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        auto madeDot = std::make_unique<MainComponents::ScrollDot>();
        kit::FillFromTemplate(skin, *madeDot, "main/scroll_dot.xml");
        auto* dot = static_cast<MainComponents::ScrollDot*>(dotList->AddAt(std::move(madeDot), i));
        dot->dot = dot->Find<kit::Button>("btn_dot");
        auto madePage = std::make_unique<MainComponents::ScrollPage>();
        kit::FillFromTemplate(skin, *madePage, "main/scroll_page.xml");
        auto* page = static_cast<MainComponents::ScrollPage*>(scrollPages->AddAt(std::move(madePage), i));
        page->SetContent(entries[i].image, entries[i].linkKey);
    }
    const bool any = !entries.empty();
    if (scrollLeft != nullptr) scrollLeft->SetFadeVisible(any);
    if (scrollRight != nullptr) scrollRight->SetFadeVisible(any);
    if (any) ShowCarouselPage(0, false);
}

void MainForm::ShowCarouselPage(int index, bool animated) {
    if (dotList == nullptr || scrollPages == nullptr) return;
    const int count = static_cast<int>(dotList->Count());
    if (index < 0 || index >= count) return;
    dotList->SelectItem(index, false);
    for (int i = 0; i < count; ++i) {
        auto* dot = dynamic_cast<MainComponents::ScrollDot*>(dotList->ItemAt(static_cast<std::size_t>(i)));
        // The current dot shows its disabled image, the filled dot.
        if (dot != nullptr && dot->dot != nullptr) dot->dot->SetEnabled(i != index);
    }
    const int target = index * scrollPages->ScrollUnit();
    if (animated) scrollPages->AnimateScrollTo(target);
    else scrollPages->SetScrollPos(target);
    carouselIndex = index;
    const bool several = count > 1;
    if (scrollLeft != nullptr) scrollLeft->SetEnabled(several && index > 0);
    if (scrollRight != nullptr) scrollRight->SetEnabled(several && index < count - 1);
}

void MainForm::AdvanceCarousel() {
    if (dotList == nullptr || scrollPages == nullptr || scrollPages->Count() == 0) return;
    ShowCarouselPage((carouselIndex + 1) % static_cast<int>(scrollPages->Count()), true);
}

bool MainForm::OnDotEvent(const kit::Event& event) {
    if (dotList == nullptr || scrollPages == nullptr) return false;
    int index = -1;
    if (event.type == kit::EventType::Select && event.sender != nullptr && event.sender->Name() == "dot_list") {
        index = dotList->CurSel();
    } else if (event.type == kit::EventType::ButtonDown &&
               dynamic_cast<MainComponents::ScrollDot*>(event.sender) != nullptr) {
        index = dotList->IndexOf(event.sender);
    }
    if (index < 0) return false;
    ShowCarouselPage(index, true);
    carouselTicker->SetSkip(3);
    return false;
}

bool MainForm::OnScrollRight() {
    if (dotList == nullptr) return true;
    const int current = dotList->CurSel();
    if (current < static_cast<int>(dotList->Count()) - 1) {
        ShowCarouselPage(current + 1, true);
        carouselTicker->SetSkip(3);
    }
    return true;
}

bool MainForm::OnScrollLeft() {
    if (dotList == nullptr) return true;
    const int current = dotList->CurSel();
    if (current > 0) {
        ShowCarouselPage(current - 1, true);
        carouselTicker->SetSkip(3);
    }
    return true;
}
