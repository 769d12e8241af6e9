/*
 * Builds FileError messages from a template that names the path, plus an optional reason, and
 * finishes messages for the standard error report.
 */
#include "fileerror.h"

namespace fw {

namespace {

QString describe(const QString& what, const QString& path, const QString& reason) {
    // For example, cannotOpen("a.mpg", "Permission denied") gives "Cannot open file \"a.mpg\".
    // Permission denied"; an empty reason adds nothing.
    QString text = what.arg(path);
    if (!reason.isEmpty()) {
        text += QStringLiteral(". ") + reason;
    }
    return text;
}

} // namespace

FileError FileError::cannotOpen(const QString& path, const QString& reason) {
    return FileError(describe(QStringLiteral("Cannot open file \"%1\""), path, reason));
}

FileError FileError::cannotCreate(const QString& path, const QString& reason) {
    return FileError(describe(QStringLiteral("Cannot create file \"%1\""), path, reason));
}

FileError FileError::cannotMakeFolder(const QString& path, const QString& reason) {
    return FileError(describe(QStringLiteral("Cannot create folder \"%1\""), path, reason));
}

} // namespace fw

namespace fw {

QString standardErrorText(const QString& message) {
    // "Failed" gains a "."; "Done." stays as it is, and so do messages ending in characters that
    // sort before ".", such as "!" or ")".
    if (!message.isEmpty() && message.back() > u'.') {
        return message + u'.';
    }
    return message;
}

} // namespace fw
