/*
 * Asks the X server whether the desktop composites: it finds the root window above the widget's
 * native window, turns that root into a screen number, interns the atom "_NET_WM_CM_S<n>" and
 * checks whether any window owns that selection. Every step that cannot be done (no X connection,
 * no native window yet, a root matching no screen, a failed reply) answers true, so only a
 * selection seen to have no owner gives false.
 */
#include "kit/view/desktop_compositor.h"

#include <QWidget>

#include <xcb/xproto.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "kit/view/x_connection.h"

namespace kit {

namespace {

// The number of the X screen whose root is `root`, or -1.
int ScreenNumberOf(xcb_connection_t* connection, xcb_window_t root) {
    int number = 0;
    // Screens are numbered in the order the setup lists them, so the first one is 0.
    for (auto it = xcb_setup_roots_iterator(xcb_get_setup(connection)); it.rem > 0; xcb_screen_next(&it), ++number) {
        if (it.data->root == root) return number;
    }
    return -1;
}

xcb_window_t RootOf(xcb_connection_t* connection, xcb_window_t window) {
    std::unique_ptr<xcb_query_tree_reply_t, decltype(&std::free)> tree(
        xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr), &std::free);
    // A failed query gives XCB_WINDOW_NONE as the root.
    return tree != nullptr ? tree->root : xcb_window_t{XCB_WINDOW_NONE};
}

}  // namespace

bool DesktopComposites(const QWidget& widget) {
    xcb_connection_t* connection = QtXConnection();
    if (connection == nullptr || widget.internalWinId() == 0) return true;
    int screen = ScreenNumberOf(connection, RootOf(connection, static_cast<xcb_window_t>(widget.internalWinId())));
    if (screen < 0) return true;
    // Screen 1, for example, gives "_NET_WM_CM_S1".
    const std::string name = "_NET_WM_CM_S" + std::to_string(screen);
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
        xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(name.size()), name.data()), nullptr),
        &std::free);
    if (atom == nullptr) return true;
    std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(&std::free)> owner(
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, atom->atom), nullptr),
        &std::free);
    return owner == nullptr || owner->owner != XCB_WINDOW_NONE;
}

}  // namespace kit
