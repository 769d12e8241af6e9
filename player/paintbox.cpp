/*
 * A widget that fills itself in two colours split at a column, and passes mouse presses and moves
 * to optional callbacks with the held buttons and the x coordinate. paintSplit stores the split
 * and the colours; paintEvent draws nothing before its first call.
 */
#include "paintbox.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

TPaintBox::TPaintBox(QWidget* owner)
    : QWidget(owner) {}

void TPaintBox::paintSplit(int split, const QColor& done, const QColor& rest) {
    m_split = split;
    m_painted = true;
    m_done = done;
    m_rest = rest;
    // repaint, unlike update, paints before returning.
    repaint();
}

void TPaintBox::paintEvent(QPaintEvent*) {
    if (!m_painted) {
        return;
    }
    // A split before the bar's start (a position before the file's) leaves it all to do.
    const int split = std::clamp(m_split, 0, width());
    QPainter painter(this);
    painter.fillRect(QRect(0, 0, split, height()), m_done);
    painter.fillRect(QRect(split, 0, width() - split, height()), m_rest);
}

void TPaintBox::mousePressEvent(QMouseEvent* event) {
    if (OnMouseDown) {
        // Qt gives a fractional position; toPoint rounds it to the nearest pixel.
        OnMouseDown(event->buttons(), event->position().toPoint().x());
    }
}

void TPaintBox::mouseMoveEvent(QMouseEvent* event) {
    if (OnMouseMove) {
        OnMouseMove(event->buttons(), event->position().toPoint().x());
    }
}
