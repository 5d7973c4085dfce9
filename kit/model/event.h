#pragma once

#include <cstdint>
#include <functional>

#include "kit/model/geometry.h"

namespace kit {

class Control;

// The kit's UI events; the numbers are the ones the launcher's handlers are written against.
enum class EventType {
    MouseEnter = 15,
    MouseLeave = 16,
    MouseHover = 17,
    ButtonDown = 18,
    ButtonUp = 19,
    SetFocus = 36,
    KillFocus = 37,
    Click = 41,
    Select = 42,
    Unselect = 43,
    TextChange = 44,
    Return = 45,
    ScrollChange = 50,
};

struct Event {
    Event() = default;
    Event(EventType t, Control* s, Point p = {}) : type(t), sender(s), point(p) {}

    EventType type = EventType::Click;
    Control* sender = nullptr;
    Point point;  // window coordinates of the mouse, where the event has one
    int key = 0;  // key code of key events
    std::intptr_t wParam = 0;
    std::intptr_t lParam = 0;
};

// Returns true to let the event go on to further handlers, false to stop it.
using EventHandler = std::function<bool(const Event&)>;

}  // namespace kit
