/*
 * Builds Qt mouse and key events at panel coordinates and delivers them at once to a form's widget
 * with QApplication::sendEvent, so tests reach the model through the same handlers the desktop
 * uses. WidgetPoint adds the widget's panel offset to a point. SendMouse and Click are built on
 * it, and ClickControl finds the control by name. SendKey sends straight to the widget.
 */
#pragma once

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>

#include <string>

#include "kit/view/qt_access.h"

namespace test {

// Mouse and key input as the desktop delivers it to a form's widget, at panel coordinates.
inline QPoint WidgetPoint(const kit::Form& form, int x, int y) {
    return QPoint(x, y) + kit::WidgetOf(form)->PanelOffset();
}

inline void SendMouse(const kit::Form& form, QEvent::Type type, int x, int y, Qt::MouseButton button = Qt::LeftButton) {
    QWidget* widget = kit::WidgetOf(form);
    QPoint local = WidgetPoint(form, x, y);
    // A press reports its button held; a release or a plain move reports none, since the button is
    // up or untouched.
    Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease || type == QEvent::MouseMove ? Qt::NoButton : button;
    // A move given a button reports that button held, which is how a drag is sent.
    if (type == QEvent::MouseMove && button != Qt::NoButton) buttons = button;
    QMouseEvent event(type, QPointF(local), QPointF(widget->mapToGlobal(local)),
                      type == QEvent::MouseMove ? Qt::NoButton : button, buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

inline void Click(const kit::Form& form, const kit::Rect& r) {
    int x = (r.left + r.right) / 2;
    int y = (r.top + r.bottom) / 2;
    SendMouse(form, QEvent::MouseMove, x, y, Qt::NoButton);
    SendMouse(form, QEvent::MouseButtonPress, x, y);
    SendMouse(form, QEvent::MouseButtonRelease, x, y);
}

inline void ClickControl(const kit::Form& form, const char* name) { Click(form, form.FindControl(name)->GetRect()); }

inline void SendKey(const kit::Form& form, int key, const QString& text = QString(),
                    Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QKeyEvent event(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(kit::WidgetOf(form), &event);
}

}  // namespace test
