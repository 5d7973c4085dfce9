#include "kit/view/window_class.h"

#include <QWidget>

#include <xcb/xproto.h>

#include <algorithm>
#include <cctype>

#include "kit/view/x_connection.h"

namespace kit {

void SetWindowClass(QWidget& widget, const std::string& className) {
    xcb_connection_t* connection = QtXConnection();
    if (connection == nullptr || className.empty() || widget.internalWinId() == 0) return;
    std::string instance = className;
    std::transform(instance.begin(), instance.end(), instance.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // Two strings, each ending in its NUL: Qt set one class for the whole application when it made the
    // window, and the same connection sends this before the window is ever mapped.
    std::string value = instance + '\0' + className + '\0';
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(widget.winId()), XCB_ATOM_WM_CLASS,
                        XCB_ATOM_STRING, 8, static_cast<std::uint32_t>(value.size()), value.data());
    xcb_flush(connection);
}

}  // namespace kit
