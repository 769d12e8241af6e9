/*
 * Paints a ribbed wheel: twenty horizontal bands whose boundaries follow a cosine, so they narrow
 * toward the top and bottom edges, in four stripe colours shifted by a phase. A left-button drag
 * of more than two pixels, or one wheel event, is one step. Up or Down reports the step through
 * its callback and then turns the phase, and DrawWheel repaints so the stripes seem to roll.
 */
#include "Wheelbutton.h"

#include "hoverfocus.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <cmath>

namespace {

constexpr int kBands = 20;
// The drag distance in pixels that is one step, less one.
constexpr int kDragSlack = 2;

} // namespace

TWheelButton::TWheelButton(QWidget* owner)
    : QWidget(owner) {
    // Hover gives the focus, so the wheel sees moves without a button held; Tab never reaches it.
    setMouseTracking(true);
    setFocusPolicy(Qt::ClickFocus);
}

std::array<int, 21> TWheelButton::bandBoundaries(int clientHeight) {
    // p is 3.14159 held in single precision (3.14159012); the rest is worked in extended
    // precision, as the wheel's look was first computed.
    const long double p = static_cast<long double>(3.14159f);
    // Computes y[k] = trunc(H × (cos(k × p / 20) + 1) / 2), which falls from H at k = 0 to 0 at k
    // = 20; with H = 100, y[10] is 50.
    std::array<int, 21> y{};
    for (int k = 0; k <= kBands; ++k) {
        const long double angle = static_cast<long double>(k) * p * 0.05L;
        y[static_cast<size_t>(k)] =
            static_cast<int>(std::trunc(clientHeight * (std::cos(angle) + 1.0L) * 0.5L));
    }
    return y;
}

std::array<QColor, 4> TWheelButton::stripeColours() const {
    const QPalette& p = palette();
    return {p.color(QPalette::Active, QPalette::Dark), p.color(QPalette::Active, QPalette::Button),
            p.color(QPalette::Active, QPalette::Button),
            p.color(QPalette::Active, QPalette::Light)};
}

void TWheelButton::paintWheel(QPainter& painter, QSize size, int phase) const {
    const int cw = size.width();
    const int ch = size.height();
    const auto y = bandBoundaries(ch);
    const auto colours = stripeColours();
    painter.setPen(Qt::NoPen);
    for (int i = 0; i < kBands; ++i) {
        const int bottom = y[static_cast<size_t>(i)];
        const int top = y[static_cast<size_t>(i + 1)];
        // Boundaries fall as k rises, so band i runs from y[i+1] down to y[i]; a band that
        // truncates to no height is skipped.
        if (bottom > top) {
            painter.fillRect(QRect(0, top, cw, bottom - top),
                             colours[static_cast<size_t>((i + phase) % 4)]);
        }
    }
    const QPalette& p = palette();
    // A 2-pixel pen, light on the right and bottom and dark on the left and top, gives the wheel a
    // sunken edge.
    QPen pen(p.color(QPalette::Active, QPalette::Light), 2);
    painter.setPen(pen);
    painter.drawPolyline(QList<QPoint>{{cw, 0}, {cw, ch}, {0, ch}});
    pen.setColor(p.color(QPalette::Active, QPalette::Dark));
    painter.setPen(pen);
    painter.drawPolyline(QList<QPoint>{{0, ch}, {0, 0}, {cw, 0}});
}

void TWheelButton::Up() {
    if (OnUp) {
        OnUp(this);
    }
    // Adding 3 is a step back modulo 4, so Up and Down turn the stripes in opposite directions;
    // the callback runs before the phase changes.
    FPhase = (FPhase + 3) % 4;
}

void TWheelButton::Down() {
    if (OnDown) {
        OnDown(this);
    }
    FPhase = (FPhase + 1) % 4;
}

void TWheelButton::DrawWheel() {
    repaint();
}

void TWheelButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintWheel(painter, size(), FPhase);
}

void TWheelButton::mousePressEvent(QMouseEvent* event) {
    FLastY = event->position().toPoint().y();
}

void TWheelButton::mouseMoveEvent(QMouseEvent* event) {
    QWidget::mouseMoveEvent(event);
    const QPoint pos = event->position().toPoint();
    fw::focusOnHover(this, pos);
    // FLastY moves only when a step fires, so slow moves add up until they pass the slack; moving
    // down is a Down step. The wheel repaints on every move, whether or not a step fired.
    if ((event->buttons() & Qt::LeftButton) != 0 && std::abs(FLastY - pos.y()) > kDragSlack) {
        if (FLastY < pos.y()) {
            Down();
        } else {
            Up();
        }
        FLastY = pos.y();
    }
    DrawWheel();
}

void TWheelButton::WMMouseWheel(QWheelEvent* event) {
    // The begin and end of a touchpad scroll carry no notch.
    if (event->phase() == Qt::ScrollBegin || event->phase() == Qt::ScrollEnd) {
        return;
    }
    // Each wheel event is one step, whatever the size of its delta.
    if (event->angleDelta().y() > 0) {
        Up();
    } else {
        Down();
    }
    DrawWheel();
}

bool TWheelButton::event(QEvent* event) {
    // The wheel event is handled here and accepted, so it never passes on to the parent.
    if (event->type() == QEvent::Wheel) {
        WMMouseWheel(static_cast<QWheelEvent*>(event));
        event->accept();
        return true;
    }
    return QWidget::event(event);
}
