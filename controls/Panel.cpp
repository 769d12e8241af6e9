/*
 * A frameless QFrame that paints up to two bevels, outer then inner, with its caption in the space
 * they leave. bevelsChanged keeps the contents margins equal to the bevels' total width, and every
 * setter that touches a bevel goes through it.
 */
#include "Panel.h"

#include <QPainter>
#include <qdrawutil.h>

TPanel::TPanel(QWidget* owner)
    : QFrame(owner) {
    setFrameStyle(QFrame::NoFrame);
    bevelsChanged();
}

void TPanel::setBevelOuter(Bevel bevel) {
    m_outer = bevel;
    bevelsChanged();
}

void TPanel::setBevelInner(Bevel bevel) {
    m_inner = bevel;
    bevelsChanged();
}

void TPanel::setBevelWidth(int width) {
    // Widths below 1 become 1.
    m_width = std::max(width, 1);
    bevelsChanged();
}

void TPanel::setCaption(const QString& caption) {
    m_caption = caption;
    update();
}

void TPanel::setAlignment(Qt::Alignment alignment) {
    m_alignment = alignment;
    update();
}

// Children laid out in the panel keep clear of its bevels.
void TPanel::bevelsChanged() {
    // A bevel set to none takes no room. An outer raised bevel and an inner lowered one at width 2
    // give margins of 4; both none give 0.
    const int inset = ((m_outer != bvNone) + (m_inner != bvNone)) * m_width;
    setContentsMargins(inset, inset, inset, inset);
    update();
}

void TPanel::paintEvent(QPaintEvent* event) {
    QFrame::paintEvent(event);
    QPainter painter(this);
    QRect box = rect();
    for (const Bevel bevel : {m_outer, m_inner}) {
        if (bevel == bvNone) {
            continue;
        }
        // Raised: light above and left, dark below and right; lowered the other way round.
        qDrawShadePanel(&painter, box, palette(), bevel == bvLowered, m_width);
        // Each drawn bevel shrinks the box, so the inner bevel sits inside the outer one and the
        // caption inside both.
        box.adjust(m_width, m_width, -m_width, -m_width);
    }
    if (!m_caption.isEmpty()) {
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(box, static_cast<int>(m_alignment) | Qt::TextSingleLine, m_caption);
    }
}
