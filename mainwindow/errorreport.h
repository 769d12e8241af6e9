#pragma once

#include <QString>

#include <exception>

namespace fw {

// The application title: the caption of the error report and the About box. Qt's own
// application display name is left unset, since the X11 platform appends it to every window
// title (" — Framewick").
inline const QString kApplicationTitle = QStringLiteral("Framewick");

// The application's standard error report: a message box with the error's message, the
// application title as caption, an error icon and an OK button.
void showStandardError(const QString& message);

// The message of an error as the report shows it (before the "." rule).
QString errorMessage(const std::exception& error);

// Runs a handler's work and hands any error to the standard report, so that no exception ever
// leaves a slot or an event handler.
template <class Work> void guarded(Work&& work) noexcept {
    try {
        work();
    } catch (const std::exception& error) {
        showStandardError(errorMessage(error));
    } catch (...) {
        showStandardError(QStringLiteral("Unknown error"));
    }
}

// Replaces the message box, for tests: receives the text the box would show.
using ErrorSink = void (*)(const QString& text);
void setErrorSink(ErrorSink sink);

} // namespace fw
