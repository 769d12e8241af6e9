#pragma once

#include <QListWidget>
#include <QStyledItemDelegate>

#include <functional>

// The catalogue's list box: single selection, owner-drawn rows all ItemHeight pixels high,
// its drawing and key presses handed to the form that owns it.
class VideoListBox : public QListWidget {
    Q_OBJECT

public:
    using DrawItem =
        std::function<void(QPainter& painter, int index, const QRect& rect, QStyle::State state)>;
    using KeyDown = std::function<void(QKeyEvent* event)>;

    explicit VideoListBox(QWidget* parent = nullptr);

    int itemHeight() const { return m_itemHeight; }
    // Values of 0 or below are ignored and the old height stays.
    void setItemHeight(int height);

    // The width of the rows' area, without a vertical scroll bar that is shown. Lays out the
    // window and the list first, so the answer holds even before the window was ever shown.
    int clientWidth();

    // The item strings, in order.
    QStringList items() const;

    void setDrawItem(DrawItem draw) { m_drawItem = std::move(draw); }
    void setKeyDown(KeyDown keyDown) { m_keyDown = std::move(keyDown); }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    friend class VideoListDelegate;

    int m_itemHeight = 100;
    DrawItem m_drawItem;
    KeyDown m_keyDown;
};
