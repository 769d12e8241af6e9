#pragma once

// Input as a user gives it: delivered to the top-level window at window coordinates, so that
// Qt's own hit testing picks the widget under the pointer. A control that is covered, hidden or
// too small to hit does not get the event, as it would not for a real pointer.

#include <QPoint>
#include <QString>

#include <functional>

class QAction;
class QMenu;
class QMenuBar;
class QWidget;
class QWindow;

namespace fwtest {

// The window a widget is shown in, and a point of the widget in that window's coordinates.
QWindow* windowOf(QWidget* widget);
QPoint inWindow(QWidget* widget, QPoint local);
QPoint centreOf(QWidget* widget);

// Clicks with button at local (the widget's centre when not given).
void click(QWidget* widget, Qt::MouseButton button = Qt::LeftButton, QPoint local = {-1, -1},
           Qt::KeyboardModifiers modifiers = {});
void doubleClick(QWidget* widget, QPoint local = {-1, -1});
// A drag with the left button from one point of widget to another, by steps of the pointer.
void drag(QWidget* widget, QPoint from, QPoint to, int steps = 4);
void press(QWidget* widget, QPoint local, Qt::MouseButton button = Qt::LeftButton);
void moveTo(QWidget* widget, QPoint local);
void release(QWidget* widget, QPoint local, Qt::MouseButton button = Qt::LeftButton);
// One notch of the mouse wheel (delta 120 away from the user, -120 towards) at local.
void wheel(QWidget* widget, QPoint local, int delta);
// A key pressed and released in the window that widget is in.
void key(QWidget* widget, int key, Qt::KeyboardModifiers modifiers = {});
void typeText(QWidget* widget, const QString& text);

// Opens menu from the menu bar with a click on its title, then clicks action in it.
void chooseFromMenuBar(QMenuBar* bar, QMenu* menu, QAction* action);
// Clicks action in a pop-up menu that is open.
void chooseFromMenu(QMenu* menu, QAction* action);

// Calls handle with the modal window that the next step opens (a dialog's exec() or a message
// box), once it is shown; handle must close it. Polls until timeoutMs runs out.
void whenModalShown(std::function<void(QWidget* dialog)> handle, int timeoutMs = 5000);

// Processes events until done() or timeoutMs; returns done().
bool waitFor(const std::function<bool()>& done, int timeoutMs = 5000);

} // namespace fwtest

#include <QList>
#include <QUrl>

namespace fwtest {

// Files dragged from a file manager and dropped at local: the drag enters the window, moves to
// the point and drops, offering actions with proposed as the one the source prefers. Returns
// the action the window took (Qt::IgnoreAction when it refused the drop).
Qt::DropAction dropFiles(QWidget* widget, QPoint local, const QList<QUrl>& files,
                         Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction);

} // namespace fwtest
