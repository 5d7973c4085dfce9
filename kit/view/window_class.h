#pragma once

// Internal (Qt): the X window class of a top-level widget.

#include <string>

class QWidget;

namespace kit {

// Gives the widget's native window the class `className` (WM_CLASS "classname", "ClassName": the
// instance in lower case, the class as given), so task bars and desktop entries (StartupWMClass) match
// each form by its own class. Only on X and for a widget whose native window exists; elsewhere nothing
// happens.
void SetWindowClass(QWidget& widget, const std::string& className);

}  // namespace kit
