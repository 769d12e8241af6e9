#pragma once

#include <Qt>

class QWidget;

namespace fw {

// Interactive moves and resizes of a top-level window by the pointer. Where a program may place
// its own windows (X11, Windows, macOS) we follow the pointer ourselves from the press's own
// position, so a drag moves the window by exactly the pointer's movement: the window manager's
// move starts from wherever the pointer is when it gets the request, which, with the pointer
// already moving, lost part of the drag (half of it in one measured case). Only where the
// platform alone places windows (Wayland) is the move handed to it. Each returns whether the
// platform took the move; when not, the caller follows the pointer.
bool startPlatformMove(QWidget* window);
bool startPlatformResize(QWidget* window, Qt::Edges edges);

} // namespace fw
