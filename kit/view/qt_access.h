#pragma once

// Internal (Qt): the Qt side of the kit's objects, for the kit itself and its tests.

#include <QImage>

#include "kit/view/form.h"
#include "kit/view/form_widget.h"

class QSystemTrayIcon;

namespace kit {

class TrayIcon;

FormWidget* WidgetOf(const Form& form);
QSystemTrayIcon* SystemTrayIconOf(const TrayIcon& tray);

// The form as painted: its panel and the shadow around it.
inline QImage RenderForm(const Form& form) {
    FormWidget* widget = WidgetOf(form);
    return widget != nullptr ? widget->Render() : QImage();
}

}  // namespace kit
