#pragma once

#include "Panel.h"
#include "controlevents.h"

#include <functional>

// A panel that moves the widget it sits on: a left-button press on the panel's own bare surface
// (no child widget under the pointer, labels included) starts an interactive move of the
// immediate parent that follows the pointer until the button is released. That press gives no
// mouse-down and no click. Everything else behaves as on a plain panel.
class TTitleBar : public TPanel {
    Q_OBJECT

public:
    explicit TTitleBar(QWidget* owner = nullptr);

    // Starts moving the parent, from the press at globalPosition: a move of our own that follows
    // the pointer, or the platform's where only it may place windows (platformmoves.h).
    void WMLButtonDown(const QPointF& globalPosition);

    // The panel's standard events. OnDragOver and OnDragDrop take drops while OnDragOver is set.
    fw::NotifyEvent OnClick;
    fw::NotifyEvent OnDblClick;
    fw::NotifyEvent OnEnter;
    fw::NotifyEvent OnExit;
    fw::NotifyEvent OnResize;
    fw::MouseButtonEvent OnMouseDown;
    fw::MouseMoveEvent OnMouseMove;
    fw::MouseButtonEvent OnMouseUp;
    fw::DragOverEvent OnDragOver;
    fw::DragDropEvent OnDragDrop;

    bool isMoving() const { return m_moving; }

protected:
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    bool m_moving = false;
    QPoint m_grabOffset; // pointer minus the parent's position when the move began
    bool m_clickPending = false;
};
