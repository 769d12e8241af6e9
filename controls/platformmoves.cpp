/*
 * Hands an interactive move or resize to the platform only when its name starts with "wayland" and
 * the widget has a native window; otherwise both return false.
 */
#include "platformmoves.h"

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

namespace fw {

namespace {

bool onlyPlatformPlacesWindows() {
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

} // namespace

bool startPlatformMove(QWidget* window) {
    return onlyPlatformPlacesWindows() && window->windowHandle() != nullptr &&
           window->windowHandle()->startSystemMove();
}

bool startPlatformResize(QWidget* window, Qt::Edges edges) {
    return onlyPlatformPlacesWindows() && window->windowHandle() != nullptr &&
           window->windowHandle()->startSystemResize(edges);
}

} // namespace fw
