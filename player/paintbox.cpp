#include "paintbox.h"

#include <QMouseEvent>
#include <QPainter>

TPaintBox::TPaintBox(QWidget* owner)
    : QWidget(owner) {}

void TPaintBox::paintSplit(int split, const QColor& done, const QColor& rest) {
    m_split = split;
    m_done = done;
    m_rest = rest;
    repaint();
}

void TPaintBox::paintEvent(QPaintEvent*) {
    if (m_split < 0) {
        return;
    }
    QPainter painter(this);
    painter.fillRect(QRect(0, 0, m_split, height()), m_done);
    painter.fillRect(QRect(m_split, 0, width() - m_split, height()), m_rest);
}

void TPaintBox::mousePressEvent(QMouseEvent* event) {
    if (OnMouseDown) {
        OnMouseDown(event->buttons(), event->position().toPoint().x());
    }
}

void TPaintBox::mouseMoveEvent(QMouseEvent* event) {
    if (OnMouseMove) {
        OnMouseMove(event->buttons(), event->position().toPoint().x());
    }
}
