#include "menukeys.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>

namespace fw {

MenuBarKeys::MenuBarKeys(QWidget* window, QMenuBar* bar, QMenu* first)
    : QObject(window)
    , m_window(window)
    , m_bar(bar)
    , m_first(first) {
    qApp->installEventFilter(this);
}

// As a keyboard opens a menu: its first command is picked, so Enter runs it.
void MenuBarKeys::openMenuBar() {
    m_bar->setActiveAction(m_first->menuAction());
    if (!m_first->actions().isEmpty()) {
        m_first->setActiveAction(m_first->actions().first());
    }
}

bool MenuBarKeys::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    // Away from the window between Alt's press and its release (Alt+Tab to another program),
    // the keys in between went elsewhere: the release it may see on coming back is no press of
    // Alt alone.
    if (type == QEvent::WindowDeactivate || type == QEvent::ApplicationDeactivate) {
        m_altAlone = false;
        return false;
    }
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease &&
        type != QEvent::MouseButtonPress) {
        return false;
    }
    // Each key reaches the window system's window first, then the widget with the focus: it
    // counts once, at the widget, and only in this window while no modal window is up.
    if (!watched->isWidgetType()) {
        return false;
    }
    if (static_cast<QWidget*>(watched)->window() != m_window ||
        QApplication::activeModalWidget() != nullptr || type == QEvent::MouseButtonPress) {
        m_altAlone = false;
        return false;
    }
    const auto* key = static_cast<QKeyEvent*>(event);
    if (type == QEvent::KeyPress) {
        if (key->key() != Qt::Key_Alt) {
            m_altAlone = false;
        } else if (!key->isAutoRepeat()) {
            m_altAlone = true;
        }
        if (key->key() == Qt::Key_F10 && key->modifiers() == Qt::NoModifier) {
            openMenuBar();
            return true;
        }
        return false;
    }
    if (key->key() == Qt::Key_Alt && m_altAlone) {
        m_altAlone = false;
        openMenuBar();
        return true;
    }
    return false;
}

ListKeyCommand listKeyCommand(const QKeyEvent& key) {
    switch (key.key()) {
    case Qt::Key_Delete:
        return ListKeyCommand::Remove;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // As a double click on the row.
        return ListKeyCommand::Play;
    default:
        return ListKeyCommand::None;
    }
}

} // namespace fw
