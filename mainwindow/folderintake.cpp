#include "folderintake.h"

#include "Progressfrm.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <memory>

namespace fw {

namespace {

const QString kWalkCaption = QStringLiteral("フォルダを検索中");
// Events are processed this often while the dialog shows: it repaints and hears Cancel.
constexpr qint64 kPumpMilliseconds = 30;
int walkDialogDelay = 400;

} // namespace

void setWalkDialogDelay(int milliseconds) {
    walkDialogDelay = milliseconds;
}

FolderWalk findVideosShowingProgress(QWidget* owner, const QString& folder) {
    std::unique_ptr<TProgressForm> dialog;
    QElapsedTimer clock;
    clock.start();
    qint64 lastPump = -kPumpMilliseconds;
    FolderWalk walk = findVideosIn(folder, [&](const QString& current, qsizetype found) {
        const qint64 now = clock.elapsed();
        if (now < walkDialogDelay || now - lastPump < kPumpMilliseconds) {
            return true;
        }
        lastPump = now;
        if (!dialog) {
            // Modal: events are processed during the walk, and the list must not change.
            dialog = std::make_unique<TProgressForm>(owner);
            dialog->setWindowModality(Qt::ApplicationModal);
            dialog->ProgressBar->setRange(0, 0); // a count with no end known
            dialog->showModeless();
        }
        dialog->setWindowTitle(QStringLiteral("%1 %2").arg(kWalkCaption).arg(found));
        dialog->setLabelText(current);
        QCoreApplication::processEvents();
        return !dialog->CancelRequested;
    });
    if (dialog) {
        dialog->closeByOperation();
    }
    return walk;
}

} // namespace fw
