#pragma once

#include <QObject>

class QKeyEvent;
class QMenu;
class QMenuBar;
class QWidget;

namespace fw {

// Opens a window's menu bar from the keyboard, whichever of its controls has the focus: F10,
// or Alt pressed and released with no other key or click in between, the window keeping the
// keyboard all the while. Its first menu opens with its first command picked, so Enter runs it.
// Keys count only while no modal window is up.
class MenuBarKeys : public QObject {
public:
    // Watches the application's events from now on; a child of window.
    MenuBarKeys(QWidget* window, QMenuBar* bar, QMenu* first);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void openMenuBar();

    QWidget* m_window;
    QMenuBar* m_bar;
    QMenu* m_first;
    bool m_altAlone = false; // Alt is down and no other key came with it
};

// What a key pressed in the video list does.
enum class ListKeyCommand { None, Remove, Play };
ListKeyCommand listKeyCommand(const QKeyEvent& key);

} // namespace fw
