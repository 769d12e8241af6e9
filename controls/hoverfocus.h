#pragma once

#include <QGuiApplication>
#include <QPoint>
#include <QWidget>

namespace fw {

// The program's buttons take the keyboard focus when the pointer moves over them, strictly
// inside their edges, while the application is the active one.
inline void focusOnHover(QWidget* control, const QPoint& pos) {
    if (pos.x() > 0 && pos.x() < control->width() && pos.y() > 0 && pos.y() < control->height() &&
        QGuiApplication::applicationState() == Qt::ApplicationActive) {
        control->setFocus(Qt::MouseFocusReason);
    }
}

} // namespace fw
