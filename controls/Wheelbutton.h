#pragma once

#include <QColor>
#include <QWidget>

#include <array>
#include <functional>

// A jog wheel: a striped roller seen edge-on. Dragging it with the left button by 3 pixels or
// more, or one wheel notch, is one step: OnUp or OnDown fires, then the stripes move one band.
class TWheelButton : public QWidget {
    Q_OBJECT

public:
    using NotifyEvent = std::function<void(QObject* sender)>;

    explicit TWheelButton(QWidget* owner = nullptr);

    int FPhase = 0;
    int FLastY = 0;
    NotifyEvent OnUp;
    NotifyEvent OnDown;

    // One step up: OnUp, then the phase goes back by one. Does not redraw.
    virtual void Up();
    // One step down: OnDown, then the phase goes on by one. Does not redraw.
    virtual void Down();
    // Repaints the whole wheel now.
    void DrawWheel();
    void WMMouseWheel(QWheelEvent* event);

    // The rows between the 20 bands for a client height: y(0) is the height, y(20) is 0.
    static std::array<int, 21> bandBoundaries(int clientHeight);
    // The stripe colours: shadow, face, face, highlight.
    std::array<QColor, 4> stripeColours() const;
    // Paints the wheel of the given size and phase.
    void paintWheel(QPainter& painter, QSize size, int phase) const;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
};
