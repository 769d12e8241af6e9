#pragma once

#include <QString>

#include <stdexcept>

namespace fw {

// An error an operation does not handle itself: its message is what the standard error report
// shows.
class Error : public std::runtime_error {
public:
    explicit Error(const QString& message)
        : std::runtime_error(message.toStdString())
        , m_message(message) {}

    const QString& message() const { return m_message; }

private:
    QString m_message;
};

// A file that cannot be opened or created. The message names the file and says why.
class FileError : public Error {
public:
    using Error::Error;

    static FileError cannotOpen(const QString& path, const QString& reason);
    static FileError cannotCreate(const QString& path, const QString& reason);
    static FileError cannotMakeFolder(const QString& path, const QString& reason);
};

} // namespace fw

namespace fw {

// The text the standard error report shows for an error message: the message with a "."
// appended when it is not empty and its last character sorts after ".".
QString standardErrorText(const QString& message);

} // namespace fw
