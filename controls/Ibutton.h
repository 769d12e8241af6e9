#pragma once

#include "controlevents.h"

#include <QColor>
#include <QRect>
#include <QWidget>

#include <functional>

// The geometry of a rounded button of width W and height H: a stadium whose ends are discs of
// diameter H, its ring b pixels wide, its caption F pixels high (the whole character cell).
struct IButtonGeometry {
    int ringWidth = 0; // b
    int half = 0;      // h = H div 2
    QRect leftFace;    // the face's end discs, as boxes
    QRect rightFace;
    QRect middleFace; // the face between them
    QRect topRing;    // the straight parts of the ring
    QRect bottomRing;
    int fontHeight = 0; // F
};

// BorderWidth plus one while focused; F = trunc(H * 0.75) focused and enabled, else
// trunc(H * 0.7) with 0.7 the double constant, so H = 40 gives 27.
IButtonGeometry iButtonGeometry(int width, int height, int borderWidth, bool focused, bool enabled);

// A push button that paints itself as a raised stadium with an outlined caption, sunken while
// a mouse button is held on it. It takes the focus when the pointer passes over it, and the
// focused button draws a thicker ring and a larger caption.
class TIButton : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(QColor Color READ Color WRITE SetColor)
    Q_PROPERTY(QColor BorderShadow READ BorderShadow WRITE SetBorderShadow)
    Q_PROPERTY(QColor BorderHighlight READ BorderHighlight WRITE SetBorderHighlight)
    Q_PROPERTY(QColor FontShadow READ FontShadow WRITE SetFontShadow)
    Q_PROPERTY(int BorderWidth READ BorderWidth WRITE SetBorderWidth)
    Q_PROPERTY(bool Enabled READ isEnabled WRITE SetEnabled)

public:
    using NotifyEvent = fw::NotifyEvent;

    explicit TIButton(QWidget* owner = nullptr);

    const QString& Caption() const { return FCaption; }
    QColor Color() const { return FColor; }
    QColor BorderShadow() const { return FBorderShadow; }
    QColor BorderHighlight() const { return FBorderHighlight; }
    QColor FontShadow() const { return FFontShadow; }
    int BorderWidth() const { return FBorderWidth; }
    bool Pressed() const { return FPressed; }

    // Stores and repaints at once.
    void SetCaption(const QString& caption);
    // Store and repaint at the next paint.
    void SetColor(const QColor& colour);
    void SetBorderShadow(const QColor& colour);
    void SetBorderHighlight(const QColor& colour);
    void SetFontShadow(const QColor& colour);
    void SetBorderWidth(int width);
    void SetEnabled(bool enabled);

    // Paints the whole button with painter, as it looks now.
    void Draw(QPainter& painter) const;

    // The standard events. OnDragOver and OnDragDrop take drops while OnDragOver is set.
    NotifyEvent OnClick;
    NotifyEvent OnDblClick;
    NotifyEvent OnEnter;
    NotifyEvent OnExit;
    fw::MouseButtonEvent OnMouseDown;
    fw::MouseMoveEvent OnMouseMove;
    fw::MouseButtonEvent OnMouseUp;
    fw::KeyEvent OnKeyDown;
    fw::KeyPressEvent OnKeyPress;
    fw::KeyEvent OnKeyUp;
    fw::DragOverEvent OnDragOver;
    fw::DragDropEvent OnDragDrop;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QString FCaption = QStringLiteral("iButton");
    QColor FColor;
    QColor FBorderShadow;
    QColor FBorderHighlight;
    QColor FFontShadow;
    int FBorderWidth = 2;
    bool FPressed = false;
    bool m_leftDown = false;
};
