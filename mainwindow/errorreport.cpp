/*
 * Formats the standard error report and shows it in a critical message box, or hands its text to
 * the sink set by setErrorSink.
 */
#include "errorreport.h"

#include "fileerror.h"

#include <QGuiApplication>
#include <QMessageBox>

namespace fw {

namespace {

ErrorSink errorSink = nullptr;

} // namespace

void setErrorSink(ErrorSink sink) {
    errorSink = sink;
}

QString errorMessage(const std::exception& error) {
    // The program's own Error supplies its message; any other exception's what() is read as local
    // 8-bit text.
    if (const auto* own = dynamic_cast<const Error*>(&error)) {
        return own->message();
    }
    return QString::fromLocal8Bit(error.what());
}

void showStandardError(const QString& message) {
    const QString text = standardErrorText(message);
    if (errorSink != nullptr) {
        errorSink(text);
        return;
    }
    QMessageBox box(QMessageBox::Critical, kApplicationTitle, text, QMessageBox::Ok);
    box.exec();
}

} // namespace fw
