/*
 * Leaves mouse moves unhandled and drops the hover hint when OnPopupDone's wParam equals the
 * hint's id.
 */
#include "ui/hover_hint.h"

#include "ui/main_form.h"

bool MainForm::OnMouseMoveMessage(kit::Point) { return false; }

void MainForm::OnPopupDone(std::uint64_t wParam, std::uint64_t) {
    if (hoverHint != nullptr && hoverHint->Id() == static_cast<int>(wParam)) hoverHint.reset();
}
