#include "videolistbox.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

class VideoListDelegate : public QStyledItemDelegate {
public:
    explicit VideoListDelegate(VideoListBox* list)
        : QStyledItemDelegate(list)
        , m_list(list) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        if (m_list->m_drawItem) {
            painter->save();
            m_list->m_drawItem(*painter, index.row(), option.rect, option.state);
            painter->restore();
        }
        if ((option.state & QStyle::State_HasFocus) != 0) {
            // The list box draws the focus rectangle itself; the row's owner does not. Styles
            // such as Fusion draw one only after keyboard navigation, so it is drawn here: a
            // dotted frame that inverts what lies under it, seen on any strip.
            painter->save();
            painter->setCompositionMode(QPainter::RasterOp_SourceXorDestination);
            painter->setPen(QPen(Qt::white, 1, Qt::DotLine));
            painter->setBrush(Qt::NoBrush);
            painter->drawRect(option.rect.adjusted(0, 0, -1, -1));
            painter->restore();
        }
    }

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
        return QSize(1, m_list->itemHeight());
    }

private:
    VideoListBox* m_list;
};

VideoListBox::VideoListBox(QWidget* parent)
    : QListWidget(parent) {
    setItemDelegate(new VideoListDelegate(this));
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QPalette p = palette();
    p.setColor(QPalette::Base, Qt::black);
    setPalette(p);
}

void VideoListBox::setItemHeight(int height) {
    if (height <= 0 || height == m_itemHeight) {
        return;
    }
    m_itemHeight = height;
    doItemsLayout();
}

int VideoListBox::clientWidth() {
    // Qt lays out windows and scroll areas lazily, on events; do it now, from the top down.
    QWidgetList chain;
    for (QWidget* w = this; w != nullptr; w = w->parentWidget()) {
        chain.prepend(w);
    }
    for (QWidget* w : chain) {
        if (w->layout() != nullptr) {
            w->layout()->activate();
        }
    }
    doItemsLayout();
    updateGeometries();
    // The scroll bars show or hide on a queued call once their range is set.
    QCoreApplication::sendPostedEvents(this);
    QCoreApplication::sendPostedEvents(verticalScrollBar());
    return viewport()->width();
}

QStringList VideoListBox::items() const {
    QStringList list;
    list.reserve(count());
    for (int i = 0; i < count(); ++i) {
        list.append(item(i)->text());
    }
    return list;
}

void VideoListBox::keyPressEvent(QKeyEvent* event) {
    if (m_keyDown) {
        m_keyDown(event);
    }
    QListWidget::keyPressEvent(event);
}

// A right click opens the pop-up menu and leaves the selection alone.
void VideoListBox::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton) {
        event->accept();
        return;
    }
    QListWidget::mousePressEvent(event);
}
