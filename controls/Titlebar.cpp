#include "Titlebar.h"

#include "platformmoves.h"

#include <QMouseEvent>

TTitleBar::TTitleBar(QWidget* owner)
    : TPanel(owner) {
    setAcceptDrops(true);
    // A panel hears the pointer pass over it, not only drags.
    setMouseTracking(true);
}

bool TTitleBar::event(QEvent* event) {
    if (event->type() == QEvent::FocusIn && OnEnter) {
        OnEnter(this);
    }
    if (event->type() == QEvent::FocusOut && OnExit) {
        OnExit(this);
    }
    if (fw::fireDragEvents(this, event, OnDragOver, OnDragDrop)) {
        return true;
    }
    if (event->type() == QEvent::MouseButtonPress) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton && childAt(mouse->position().toPoint()) == nullptr) {
            mouse->accept();
            WMLButtonDown(mouse->globalPosition());
            return true;
        }
    }
    return TPanel::event(event);
}

void TTitleBar::WMLButtonDown(const QPointF& globalPosition) {
    QWidget* target = parentWidget();
    if (target == nullptr) {
        return;
    }
    if (target->isWindow() && fw::startPlatformMove(target)) {
        return;
    }
    // Follow the pointer ourselves until the button is released, from where it was pressed.
    m_moving = true;
    m_grabOffset = globalPosition.toPoint() - target->pos();
    grabMouse();
}

void TTitleBar::mousePressEvent(QMouseEvent* event) {
    if (childAt(event->position().toPoint()) != nullptr) {
        // Passed on by a child that did not want it (a label): the child's, not the panel's.
        event->ignore();
        return;
    }
    m_clickPending = event->button() == Qt::LeftButton;
    if (OnMouseDown) {
        OnMouseDown(this, event->button(), event->position().toPoint());
    }
    TPanel::mousePressEvent(event);
}

void TTitleBar::mouseMoveEvent(QMouseEvent* event) {
    if (m_moving) {
        if (QWidget* target = parentWidget()) {
            target->move(event->globalPosition().toPoint() - m_grabOffset);
        }
        event->accept();
        return;
    }
    if (OnMouseMove) {
        OnMouseMove(this, event->buttons(), event->position().toPoint());
    }
    TPanel::mouseMoveEvent(event);
}

void TTitleBar::mouseReleaseEvent(QMouseEvent* event) {
    if (m_moving) {
        if (event->button() == Qt::LeftButton) {
            m_moving = false;
            releaseMouse();
        }
        event->accept();
        return;
    }
    if (OnMouseUp) {
        OnMouseUp(this, event->button(), event->position().toPoint());
    }
    if (m_clickPending && event->button() == Qt::LeftButton &&
        rect().contains(event->position().toPoint()) && OnClick) {
        m_clickPending = false;
        OnClick(this);
    }
    TPanel::mouseReleaseEvent(event);
}

void TTitleBar::resizeEvent(QResizeEvent* event) {
    TPanel::resizeEvent(event);
    if (OnResize) {
        OnResize(this);
    }
}

void TTitleBar::mouseDoubleClickEvent(QMouseEvent* event) {
    // The double click itself starts no move; QWidget would turn it into another press.
    if (OnDblClick) {
        OnDblClick(this);
    }
    event->ignore();
}
