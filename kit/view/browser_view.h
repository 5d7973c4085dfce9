#pragma once

// Internal (Qt): the web views of browser controls, placed by their form's widget.

#include <QRect>

class QWidget;
class QWebEngineView;

namespace kit {

class Control;

// Creates the control's web view inside `parent` on first use and moves it to `rect`; other controls
// are left alone.
void PlaceBrowserView(Control& control, QWidget* parent, const QRect& rect, bool shown);
QWebEngineView* BrowserViewOf(Control& control);

}  // namespace kit
