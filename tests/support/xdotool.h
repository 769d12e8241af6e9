#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

namespace fwtest {

// Runs xdotool with arguments against the X server of $DISPLAY: input that goes through the
// server as a real pointer's does. Its standard output, trimmed.
inline QString xdotool(const QStringList& arguments) {
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    process.waitForFinished(10000);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

} // namespace fwtest
