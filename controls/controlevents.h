#pragma once

#include <QPoint>
#include <Qt>

#include <functional>

class QChar;
class QEvent;
class QKeyEvent;
class QMimeData;
class QObject;
class QWidget;

namespace fw {

// The events the controls publish, each in the notify shape: the control that fires it comes
// first, then what the event is about. A key handler may change or clear (0) the key it gets.
using NotifyEvent = std::function<void(QObject* sender)>;
using MouseButtonEvent =
    std::function<void(QObject* sender, Qt::MouseButton button, QPoint position)>;
using MouseMoveEvent =
    std::function<void(QObject* sender, Qt::MouseButtons buttons, QPoint position)>;
using KeyEvent = std::function<void(QObject* sender, int& key, Qt::KeyboardModifiers shift)>;
using KeyPressEvent = std::function<void(QObject* sender, QChar& key)>;
// Something dragged over the control: the handler says whether it would take it.
using DragOverEvent =
    std::function<void(QObject* sender, const QMimeData* source, QPoint position, bool& accept)>;
using DragDropEvent =
    std::function<void(QObject* sender, const QMimeData* source, QPoint position)>;

// Fires onKey (and onPress, where given and the key gives text) for a key event; a key the
// handler cleared is taken as handled.
void fireKeyEvents(QObject* sender, QKeyEvent* event, const KeyEvent& onKey,
                   const KeyPressEvent* onPress);

// Answers drag events for a control that accepts drops (it refuses them while onOver is unset);
// true when the event was one of them.
bool fireDragEvents(QWidget* sender, QEvent* event, const DragOverEvent& onOver,
                    const DragDropEvent& onDrop);

} // namespace fw
