#pragma once

#include <QString>

#include <stdexcept>

namespace fw {

// A file that cannot be opened or created. The message names the file and says why; it is what
// the standard error report shows.
class FileError : public std::runtime_error {
public:
    explicit FileError(const QString& message)
        : std::runtime_error(message.toStdString())
        , m_message(message) {}

    const QString& message() const { return m_message; }

    static FileError cannotOpen(const QString& path, const QString& reason);
    static FileError cannotCreate(const QString& path, const QString& reason);

private:
    QString m_message;
};

} // namespace fw
