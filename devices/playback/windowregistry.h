#pragma once

#include <QPointer>
#include <QWidget>

namespace fw {

// Windows that the playback device may put its picture into, by number: an open command
// carries the number ("... style child parent 7"), never a pointer, and asking Qt for a native
// window id would turn the widget into a native window. Numbers are never reused; an unknown or
// destroyed one finds nothing. User-interface thread only.
class WindowRegistry {
public:
    static qint64 add(QWidget* window);
    static void remove(qint64 handle);
    static QWidget* find(qint64 handle);
};

// Registers a window for the lifetime of this object.
class WindowRegistration {
public:
    explicit WindowRegistration(QWidget* window)
        : m_handle(WindowRegistry::add(window)) {}
    ~WindowRegistration() { WindowRegistry::remove(m_handle); }
    WindowRegistration(const WindowRegistration&) = delete;
    WindowRegistration& operator=(const WindowRegistration&) = delete;

    qint64 handle() const { return m_handle; }

private:
    qint64 m_handle;
};

} // namespace fw
