#pragma once

// Internal (Qt): the web views of browser controls, placed by their form's widget.

#include <QRect>

class QWidget;

namespace kit {

class Control;

// Creates the control's web view inside `parent` on first use and moves it to `rect`; other controls
// are left alone.
void PlaceBrowserView(Control& control, QWidget* parent, const QRect& rect, bool shown);
// The control's web view (a QWebEngineView of the engine module), null before it exists.
QWidget* BrowserViewOf(Control& control);

}  // namespace kit
