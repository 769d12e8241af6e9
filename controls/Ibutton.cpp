/*
 * Works out and paints a rounded push button. iButtonGeometry turns the size, border width and
 * focus into the stadium's boxes and caption height, and Draw paints the ring halves, the face and
 * the outlined caption from them in the colours the setters keep. The mouse handlers hold the
 * pressed look and the left-press state that decides a click. Focus changes only repaint and
 * report, while keys and drags are handed to the shared event helpers.
 */
#include "Ibutton.h"

#include "controlevents.h"
#include "formfonts.h"
#include "hoverfocus.h"

#include <QMouseEvent>
#include <QPainter>

namespace {

// 0.7 as a double is 6305039478318694 / 2^53, a little below seven tenths. The caption height
// is that constant times H, truncated without rounding the product first.
constexpr qint64 kSevenTenthsMantissa = 6305039478318694;
constexpr int kSevenTenthsShift = 53;

// Multiplies by the mantissa in 128 bits and shifts, truncating toward zero for either sign. H =
// 40 gives 40 × 6305039478318694, which is 16 below 28 × 2^53, so the result is 27.
int sevenTenths(int height) {
    const __int128 product = static_cast<__int128>(height) * kSevenTenthsMantissa;
    const __int128 magnitude = product < 0 ? -product : product;
    const auto whole = static_cast<qint64>(magnitude >> kSevenTenthsShift);
    return static_cast<int>(product < 0 ? -whole : whole);
}

int threeQuarters(int height) {
    // Works in 64 bits so that large heights cannot overflow before the division; H = 40 gives 30.
    return static_cast<int>(static_cast<qint64>(height) * 3 / 4);
}

// A Windows-style box: from (x1, y1) to (x2, y2), the right and bottom edges excluded.
QRect box(int x1, int y1, int x2, int y2) {
    return QRect(x1, y1, x2 - x1, y2 - y1);
}

} // namespace

// For W = 120, H = 40, border 2 and focused: b = 3 and h = 20. The left face is box(3, 3, 37, 37),
// the right face box(83, 3, 117, 37) and the middle face box(20, 3, 100, 37); the ring strips take
// rows 0 to 2 and 37 to 39 between x 20 and 100.
IButtonGeometry iButtonGeometry(int width, int height, int borderWidth, bool focused,
                                bool enabled) {
    IButtonGeometry g;
    const int w = width;
    const int h2 = height;
    g.ringWidth = borderWidth + (focused ? 1 : 0);
    g.half = h2 / 2;
    const int b = g.ringWidth;
    g.leftFace = box(b, b, h2 - b, h2 - b);
    g.rightFace = box(w - h2 + b, b, w - b, h2 - b);
    g.middleFace = box(g.half, b, w - g.half, h2 - b);
    g.topRing = box(g.half, 0, w - g.half, b);
    g.bottomRing = box(g.half, h2 - b, w - g.half, h2);
    g.fontHeight = enabled && focused ? threeQuarters(h2) : sevenTenths(h2);
    return g;
}

TIButton::TIButton(QWidget* owner)
    : QWidget(owner) {
    const QPalette& p = palette();
    FColor = p.color(QPalette::Active, QPalette::Button);
    FBorderShadow = p.color(QPalette::Active, QPalette::Dark);
    FBorderHighlight = p.color(QPalette::Active, QPalette::Light);
    FFontShadow = p.color(QPalette::Disabled, QPalette::Text);
    // Mouse tracking lets moves with no button held reach mouseMoveEvent, where hovering gives the
    // focus; click focus keeps Tab away.
    setMouseTracking(true);
    setFocusPolicy(Qt::ClickFocus);
    setAcceptDrops(true);
}

void TIButton::SetCaption(const QString& caption) {
    FCaption = caption;
    repaint();
}

void TIButton::SetColor(const QColor& colour) {
    FColor = colour;
    update();
}

void TIButton::SetBorderShadow(const QColor& colour) {
    FBorderShadow = colour;
    update();
}

void TIButton::SetBorderHighlight(const QColor& colour) {
    FBorderHighlight = colour;
    update();
}

void TIButton::SetFontShadow(const QColor& colour) {
    FFontShadow = colour;
    update();
}

void TIButton::SetBorderWidth(int width) {
    FBorderWidth = width;
    update();
}

void TIButton::SetEnabled(bool enabled) {
    setEnabled(enabled);
    update();
}

void TIButton::Draw(QPainter& painter) const {
    const int w = width();
    const int h = height();
    const IButtonGeometry g = iButtonGeometry(w, h, FBorderWidth, hasFocus(), isEnabled());
    // Swapping the two ring colours while pressed lights the ring from below, so the button looks
    // sunken.
    const QColor a = FPressed ? FBorderShadow : FBorderHighlight;
    const QColor b = FPressed ? FBorderHighlight : FBorderShadow;
    const QRect leftEnd = box(0, 0, h, h);
    const QRect rightEnd = box(w - h, 0, w, h);

    painter.setPen(Qt::NoPen);
    painter.setBrush(a);
    // Angles are in sixteenths of a degree, counter-clockwise from three o'clock. The highlight
    // takes the ends' arcs from 45° round to 225° plus the top strip; the shadow takes the arcs
    // from 225° round to 45° plus the bottom strip. The face painted afterwards covers all but a
    // ring b wide.
    painter.drawPie(leftEnd, 90 * 16, 135 * 16);
    painter.drawPie(rightEnd, 45 * 16, 45 * 16);
    painter.drawRect(g.topRing);
    painter.setBrush(b);
    painter.drawPie(leftEnd, 225 * 16, 45 * 16);
    painter.drawPie(rightEnd, 270 * 16, 135 * 16);
    painter.drawRect(g.bottomRing);
    painter.setBrush(FColor);
    painter.drawEllipse(g.leftFace);
    painter.drawEllipse(g.rightFace);
    painter.drawRect(g.middleFace);
    painter.setBrush(Qt::NoBrush);

    if (FCaption.isEmpty()) {
        return;
    }
    QFont font = fw::withCellHeight(this->font(), g.fontHeight);
    if (!isEnabled()) {
        font.setBold(false);
    }
    painter.setFont(font);
    const QFontMetrics metrics(font);
    // Centres both the caption's advance and its whole cell. drawText takes a baseline, which is
    // why the ascent is added in drawAt.
    const int x0 = w / 2 - metrics.horizontalAdvance(FCaption) / 2;
    const int y0 = h / 2 - g.fontHeight / 2;
    const auto drawAt = [&](int x, int y) { painter.drawText(x, y + metrics.ascent(), FCaption); };
    painter.setPen(FFontShadow);
    if (!isEnabled()) {
        drawAt(x0, y0);
        return;
    }
    // Four diagonal copies in the shadow colour outline the caption, which is drawn last in the
    // window text colour.
    drawAt(x0 - 1, y0 - 1);
    drawAt(x0 + 1, y0 - 1);
    drawAt(x0 - 1, y0 + 1);
    drawAt(x0 + 1, y0 + 1);
    painter.setPen(palette().color(QPalette::Active, QPalette::WindowText));
    drawAt(x0, y0);
}

void TIButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    Draw(painter);
}

void TIButton::mousePressEvent(QMouseEvent* event) {
    FPressed = true;
    // A press with any button shows the pressed look, but only a left press can become a click.
    m_leftDown = event->button() == Qt::LeftButton;
    if (OnMouseDown) {
        OnMouseDown(this, event->button(), event->position().toPoint());
    }
    update();
}

void TIButton::mouseReleaseEvent(QMouseEvent* event) {
    FPressed = false;
    if (OnMouseUp) {
        OnMouseUp(this, event->button(), event->position().toPoint());
    }
    update();
    // A click needs a left press that began here and a left release still inside the button;
    // OnClick runs after the repaint is queued.
    const bool click = m_leftDown && event->button() == Qt::LeftButton &&
                       rect().contains(event->position().toPoint());
    if (event->button() == Qt::LeftButton) {
        m_leftDown = false;
    }
    if (click && OnClick) {
        OnClick(this);
    }
}

void TIButton::mouseMoveEvent(QMouseEvent* event) {
    QWidget::mouseMoveEvent(event);
    if (OnMouseMove) {
        OnMouseMove(this, event->buttons(), event->position().toPoint());
    }
    fw::focusOnHover(this, event->position().toPoint());
}

// A double click is a press as well (the button looks pressed until the release), then the
// double-click event.
void TIButton::mouseDoubleClickEvent(QMouseEvent* event) {
    mousePressEvent(event);
    // Its release is no second click.
    m_leftDown = false;
    if (OnDblClick) {
        OnDblClick(this);
    }
}

// Keys reach the key events unchanged; the button has no key of its own.
void TIButton::keyPressEvent(QKeyEvent* event) {
    fw::fireKeyEvents(this, event, OnKeyDown, &OnKeyPress);
    QWidget::keyPressEvent(event);
}

void TIButton::keyReleaseEvent(QKeyEvent* event) {
    fw::fireKeyEvents(this, event, OnKeyUp, nullptr);
    QWidget::keyReleaseEvent(event);
}

// Gaining or losing the focus only repaints (the larger look follows the focus).
bool TIButton::event(QEvent* event) {
    // Returning true keeps QWidget's own focus handlers from running.
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
        update();
        if (event->type() == QEvent::FocusIn && OnEnter) {
            OnEnter(this);
        }
        if (event->type() == QEvent::FocusOut && OnExit) {
            OnExit(this);
        }
        return true;
    }
    if (fw::fireDragEvents(this, event, OnDragOver, OnDragDrop)) {
        return true;
    }
    return QWidget::event(event);
}

void TIButton::changeEvent(QEvent* event) {
    // The caption is drawn differently when disabled, so a change of the enabled state repaints.
    if (event->type() == QEvent::EnabledChange) {
        update();
    }
    QWidget::changeEvent(event);
}
