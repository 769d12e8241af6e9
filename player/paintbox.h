#pragma once

#include <QColor>
#include <QWidget>

#include <functional>

// A surface that the player paints by code: the progress bar, split into a done and a to-do
// colour at a column. It reports presses and moves with the buttons held and the x coordinate.
class TPaintBox : public QWidget {
    Q_OBJECT

public:
    explicit TPaintBox(QWidget* owner = nullptr);

    // Paints [0, split) in done and [split, width) in rest, now.
    void paintSplit(int split, const QColor& done, const QColor& rest);
    int split() const { return m_split; }

    std::function<void(Qt::MouseButtons buttons, int x)> OnMouseDown;
    std::function<void(Qt::MouseButtons buttons, int x)> OnMouseMove;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    int m_split = 0;
    bool m_painted = false; // nothing painted yet
    QColor m_done;
    QColor m_rest;
};
