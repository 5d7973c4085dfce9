#pragma once

namespace MainComponents {

// The main window's hover hint, removed by MSG_POPUP_DONE with its id.
class HoverHint {
public:
    explicit HoverHint(int id) : id_(id) {}
    int Id() const { return id_; }

private:
    int id_;
};

}  // namespace MainComponents
