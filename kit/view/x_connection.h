#pragma once

// Internal (Qt): the X connection Qt already holds, for what Qt does not say of a window on X.

#include <QtGui/qguiapplication_platform.h>
#include <QGuiApplication>

#include <xcb/xcb.h>

namespace kit {

// Null where the application does not run on X.
inline xcb_connection_t* QtXConnection() {
    auto* x11 = qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 != nullptr ? x11->connection() : nullptr;
}

}  // namespace kit
