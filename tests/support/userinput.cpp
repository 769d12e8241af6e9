/*
 * Turns test input into what the window system would deliver. Each helper maps a point of a widget
 * into its top-level window and hands the press, move, release, wheel, key or drag-and-drop event
 * to that QWindow, so that Qt itself finds the widget under the point. A local point of (-1, -1)
 * stands for the widget's centre. waitFor polls a condition while it runs the event loop.
 * whenModalShown polls with a timer, so its handler runs inside a modal dialog's own loop.
 */
#include "userinput.h"

#include <QAction>
#include <QApplication>
#include <QDeadlineTimer>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <QWindow>
#include <qpa/qplatformdrag.h>
#include <qpa/qwindowsysteminterface.h>

namespace fwtest {

// windowHandle() is null until the top-level widget has a native window, so the helpers here need
// a shown window.
QWindow* windowOf(QWidget* widget) {
    QWidget* top = widget->window();
    return top->windowHandle();
}

QPoint inWindow(QWidget* widget, QPoint local) {
    return widget->mapTo(widget->window(), local);
}

QPoint centreOf(QWidget* widget) {
    return widget->rect().center();
}

namespace {

// (-1, -1) is the header's default for local and stands for the centre: for a 120x40 widget that
// is (59, 19).
QPoint orCentre(QWidget* widget, QPoint local) {
    return local == QPoint(-1, -1) ? centreOf(widget) : local;
}

} // namespace

void click(QWidget* widget, Qt::MouseButton button, QPoint local, Qt::KeyboardModifiers modifiers) {
    QTest::mouseClick(windowOf(widget), button, modifiers,
                      inWindow(widget, orCentre(widget, local)));
}

void doubleClick(QWidget* widget, QPoint local) {
    const QPoint at = inWindow(widget, orCentre(widget, local));
    QTest::mouseDClick(windowOf(widget), Qt::LeftButton, {}, at);
}

void press(QWidget* widget, QPoint local, Qt::MouseButton button) {
    QTest::mousePress(windowOf(widget), button, {}, inWindow(widget, local));
}

void moveTo(QWidget* widget, QPoint local) {
    QTest::mouseMove(windowOf(widget), inWindow(widget, local));
}

void release(QWidget* widget, QPoint local, Qt::MouseButton button) {
    QTest::mouseRelease(windowOf(widget), button, {}, inWindow(widget, local));
}

void drag(QWidget* widget, QPoint from, QPoint to, int steps) {
    // The window may move under the pointer while it is dragged: the points stay where they
    // are on the screen, as a real pointer's do.
    QWindow* window = windowOf(widget);
    const QPoint screenFrom = widget->mapToGlobal(from);
    const QPoint screenTo = widget->mapToGlobal(to);
    QTest::mousePress(window, Qt::LeftButton, {}, window->mapFromGlobal(screenFrom));
    for (int i = 1; i <= steps; ++i) {
        // Step i lies i/steps of the way. From (0, 0) to (40, 20) in 4 steps, the pointer visits
        // (10, 5), (20, 10), (30, 15) and (40, 20), so the last move ends on the release point.
        const QPoint at = screenFrom + (screenTo - screenFrom) * i / steps;
        QTest::mouseMove(window, window->mapFromGlobal(at));
    }
    QTest::mouseRelease(window, Qt::LeftButton, {}, window->mapFromGlobal(screenTo));
}

void wheel(QWidget* widget, QPoint local, int delta) {
    // QTest has no wheel for windows: the event goes to the window as the platform's would, and
    // the window finds the widget under the pointer.
    QWindow* window = windowOf(widget);
    const QPointF at = inWindow(widget, local);
    // Only a vertical angle delta is set, with no pixel delta; a delta of 0 is still sent as an
    // event.
    QWheelEvent event(at, window->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QGuiApplication::sendEvent(window, &event);
}

void key(QWidget* widget, int key, Qt::KeyboardModifiers modifiers) {
    QTest::keyClick(windowOf(widget), static_cast<Qt::Key>(key), modifiers);
}

void typeText(QWidget* widget, const QString& text) {
    for (const QChar c : text) {
        // Key_unknown with c as the text: each character arrives as a press and release carrying
        // that text, whatever key would type it.
        QTest::sendKeyEvent(QTest::Click, windowOf(widget), Qt::Key_unknown, c, {});
    }
}

void chooseFromMenuBar(QMenuBar* bar, QMenu* menu, QAction* action) {
    const QRect title = bar->actionGeometry(menu->menuAction());
    click(bar, Qt::LeftButton, title.center());
    // The menu opens in answer to the click, possibly only after more events, so wait for it to
    // show; if it never does, return without clicking.
    if (!waitFor([&] { return menu->isVisible(); })) {
        return;
    }
    chooseFromMenu(menu, action);
}

void chooseFromMenu(QMenu* menu, QAction* action) {
    if (!QTest::qWaitForWindowExposed(menu)) {
        return;
    }
    const QPoint at = menu->actionGeometry(action).center();
    // A real pointer passes over the item before it clicks.
    QTest::mouseMove(menu->windowHandle(), at);
    QTest::mouseClick(menu->windowHandle(), Qt::LeftButton, {}, at);
}

void whenModalShown(std::function<void(QWidget* dialog)> handle, int timeoutMs) {
    // The modal widget already active is remembered, so that a dialog open before the call is not
    // taken for the new one.
    QWidget* const before = QApplication::activeModalWidget();
    // The timer has no parent and deletes itself with deleteLater after its last tick. It outlives
    // this call and keeps firing inside the nested loop of the dialog's exec().
    auto* timer = new QTimer;
    timer->setInterval(10);
    const QDeadlineTimer deadline(timeoutMs);
    QObject::connect(timer, &QTimer::timeout, [timer, before, handle, deadline] {
        QWidget* modal = QApplication::activeModalWidget();
        const bool shown = modal != nullptr && modal != before && modal->isVisible() &&
                           modal->windowHandle() != nullptr && modal->windowHandle()->isExposed();
        // Keep polling until a new modal is visible and its window exposed; at the deadline, stop
        // without calling handle.
        if (!shown && !deadline.hasExpired()) {
            return;
        }
        timer->stop();
        timer->deleteLater();
        if (shown) {
            handle(modal);
        }
    });
    timer->start();
}

bool waitFor(const std::function<bool()>& done, int timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs);
    // processEvents for up to 10 ms plus a 1 ms sleep delivers timers and posted events without
    // spinning. done() is asked once more at the end, so a condition met just at the deadline
    // still counts.
    while (!done() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QTest::qSleep(1);
    }
    return done();
}

Qt::DropAction dropFiles(QWidget* widget, QPoint local, const QList<QUrl>& files,
                         Qt::DropActions actions) {
    // What the platform hands Qt for a drag from another program: the drag at the point, then
    // the drop, both to the window.
    QWindow* window = windowOf(widget);
    QMimeData data;
    data.setUrls(files);
    const QPoint at = inWindow(widget, local);
    // Drag data with a point enters or moves the drag over the window; handleDrop below finishes
    // it at the same point.
    const QPlatformDragQtResponse over = QWindowSystemInterface::handleDrag(
        window, &data, at, actions, Qt::LeftButton, Qt::NoModifier);
    if (!over.isAccepted()) {
        // Null drag data makes the window see the drag leave before the refusal is returned.
        QWindowSystemInterface::handleDrag(window, nullptr, QPoint(), actions, {}, {});
        return Qt::IgnoreAction;
    }
    const QPlatformDropQtResponse dropped = QWindowSystemInterface::handleDrop(
        window, &data, at, actions, Qt::LeftButton, Qt::NoModifier);
    // An accepted drop yields the action the receiver chose from the offer, for example CopyAction
    // out of the default Copy|Move.
    return dropped.isAccepted() ? dropped.acceptedAction() : Qt::IgnoreAction;
}

} // namespace fwtest
