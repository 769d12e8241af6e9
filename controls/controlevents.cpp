/*
 * Relays Qt key and drag events to the controls' handlers. fireKeyEvents lets onKey see and change
 * the key before onPress gets the first character of the event's text. fireDragEvents answers
 * enter, move and drop events and tells the caller whether the event was one of them.
 */
#include "controlevents.h"

#include <QDropEvent>
#include <QKeyEvent>
#include <QWidget>

namespace fw {

void fireKeyEvents(QObject* sender, QKeyEvent* event, const KeyEvent& onKey,
                   const KeyPressEvent* onPress) {
    int key = event->key();
    if (onKey) {
        onKey(sender, key, event->modifiers());
    }
    // A key that onKey cleared to 0 is accepted and never reaches onPress.
    if (key == 0) {
        event->accept();
        return;
    }
    if (onPress != nullptr && *onPress && !event->text().isEmpty()) {
        QChar character = event->text().front();
        (*onPress)(sender, character);
    }
}

bool fireDragEvents(QWidget* sender, QEvent* event, const DragOverEvent& onOver,
                    const DragDropEvent& onDrop) {
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* drag = static_cast<QDragMoveEvent*>(event);
        bool accept = false;
        if (onOver) {
            onOver(sender, drag->mimeData(), drag->position().toPoint(), accept);
        }
        // accept stays false without onOver, so the drag is refused.
        drag->setAccepted(accept);
        return true;
    }
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        if (onDrop) {
            onDrop(sender, drop->mimeData(), drop->position().toPoint());
        }
        drop->setDropAction(Qt::CopyAction);
        drop->accept();
        return true;
    }
    default:
        return false;
    }
}

} // namespace fw
