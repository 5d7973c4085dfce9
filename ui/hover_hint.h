#pragma once

#include <vector>

#include "kit/model/control.h"

namespace kit {
class Form;
}

namespace MainComponents {

// A hint over the main window: while the mouse stays inside one of its rectangles (window client
// coordinates) its control looks hot; it goes when the mouse leaves them or MSG_POPUP_DONE names its id.
class HoverHint {
public:
    HoverHint(int id, kit::Control* control, std::vector<kit::Rect> rects, kit::Form* popup = nullptr);
    ~HoverHint();
    HoverHint(const HoverHint&) = delete;
    HoverHint& operator=(const HoverHint&) = delete;

    int Id() const { return id_; }
    bool Contains(kit::Point point) const;
    // The control in its hot look at full opacity.
    void Highlight();
    // The control back to normal, the popup closed with 0, the rectangles dropped.
    void Destroy();

private:
    int id_;
    bool active_ = true;
    kit::Control* control_;
    kit::Form* popup_;
    std::vector<kit::Rect> rects_;
};

}  // namespace MainComponents
