#include "ui/hover_hint.h"

#include <utility>

#include "ui/main_form.h"

namespace MainComponents {

HoverHint::HoverHint(int id, kit::Control* control, std::vector<kit::Rect> rects, kit::Form* popup)
    : id_(id), control_(control), popup_(popup), rects_(std::move(rects)) {}

HoverHint::~HoverHint() { Destroy(); }

bool HoverHint::Contains(kit::Point point) const {
    for (const kit::Rect& rect : rects_) {
        if (rect.Contains(point)) return true;
    }
    return false;
}

void HoverHint::Highlight() {
    if (control_ == nullptr) return;
    control_->SetState(kit::ControlState::Hot);
    control_->SetHotAlpha(255);
    control_->Invalidate();
}

void HoverHint::Destroy() {
    if (!active_) return;
    active_ = false;
    if (control_ != nullptr) {
        control_->SetState(kit::ControlState::Normal);
        control_->SetHotAlpha(0);
        control_->Invalidate();
    }
    if (popup_ != nullptr) popup_->CloseWithResult(0);
    control_ = nullptr;
    popup_ = nullptr;
    rects_.clear();
}

}  // namespace MainComponents

bool MainForm::OnMouseMoveMessage(kit::Point clientPoint) {
    if (hoverHint == nullptr || clientPoint.x == -1 || clientPoint.y == -1) return false;
    if (hoverHint->Contains(clientPoint)) {
        hoverHint->Highlight();
        return true;
    }
    hoverHint.reset();
    return false;
}

void MainForm::OnPopupDone(std::uint64_t wParam, std::uint64_t) {
    if (hoverHint != nullptr && hoverHint->Id() == static_cast<int>(wParam)) hoverHint.reset();
}
