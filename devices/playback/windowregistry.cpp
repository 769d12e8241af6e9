/*
 * Maps rising numbers to widgets held by QPointer, so a find after the widget is destroyed yields
 * null.
 */
#include "windowregistry.h"

#include <map>

namespace fw {

namespace {

std::map<qint64, QPointer<QWidget>>& windows() {
    static std::map<qint64, QPointer<QWidget>> registered;
    return registered;
}

qint64 lastHandle = 0;

} // namespace

qint64 WindowRegistry::add(QWidget* window) {
    // The counter is pre-incremented, so the first handle is 1 and 0 is never handed out.
    windows()[++lastHandle] = window;
    return lastHandle;
}

void WindowRegistry::remove(qint64 handle) {
    windows().erase(handle);
}

QWidget* WindowRegistry::find(qint64 handle) {
    const auto it = windows().find(handle);
    return it == windows().end() ? nullptr : it->second.data();
}

} // namespace fw
