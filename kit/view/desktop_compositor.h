#pragma once

// Internal (Qt): whether the desktop under a top-level widget blends translucent windows over what lies
// beneath them.

class QWidget;

namespace kit {

// False only on an X screen whose compositing manager selection (_NET_WM_CM_S<n>) has no owner: there the
// see-through parts of a window show black. True elsewhere (other platforms composite, or draw nothing).
bool DesktopComposites(const QWidget& widget);

}  // namespace kit
